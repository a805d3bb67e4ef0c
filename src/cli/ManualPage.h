#pragma once

#include "CommandTable.h"

#include <QList>
#include <QString>

namespace mirovex {

// The parts of mirovex-cli's manual page that its command table says, as
// roff, each ending with a newline. The page's prose stays in its template.
struct ManualSections {
    QString synopsisOptions; // the "[--option VALUE]" groups of the SYNOPSIS, one macro a line
    QString commands; // COMMANDS: a tagged paragraph per help item, a command's own options under it
    QString options; // OPTIONS: the common options, the commands' others, then the program's items
    QString exitStatus; // EXIT STATUS: a tagged paragraph per code
};

// What the manual says of a help item is its manual text, else its lines,
// as roffTaggedParagraph writes them, the placeholders of its synopsis
// (ADDR, FILE) italic.
ManualSections manualSections(const QList<CliCommandEntry> &commands, const QList<CliOption> &commonOptions,
                              const QList<HelpItem> &programItems, const QList<HelpItem> &exitCodes);

// The page from its template (fillRoffTemplate): the lines
// @SYNOPSIS_OPTIONS@, @COMMANDS@, @OPTIONS@ and @EXIT_STATUS@ become those
// sections. Empty, with the reason in *error, when one is missing or another
// @NAME@ is left.
QString fillManualTemplate(const QString &templateText, const ManualSections &sections, QString *error);

} // namespace mirovex
