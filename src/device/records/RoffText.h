#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The roff of a manual page written from a program's own tables: the text
// escaped so that roff prints it as it stands, a program's options and their
// values in the page's fonts, and the template the prose stays in filled.
// Here, below the programs, so that each program's page is made the same way.

namespace mirovex {

// Hyphens as minus signs, backslashes printed as such; where the text lands
// on a line is the caller's to guard.
QString roffEscaped(const QString &text);
// A text line that roff would take for a request (a leading "." or "'")
// kept as text.
QString roffGuardedLine(const QString &line);
// Plain text as a roff text line: both of the above.
QString roffText(const QString &text);

QString roffBold(const QString &text);
QString roffItalic(const QString &text);

// ADDR, FILE, N: a word in capitals that stands for a value.
bool isRoffPlaceholder(const QString &word);
// The placeholders a synopsis or a value names ("HOST:PORT": HOST, PORT).
QSet<QString> roffPlaceholders(const QString &synopsis);

// A synopsis ("calrom-restore [--force] ADDR FILE", "-h, --help") as a tag:
// what is typed bold, the placeholders italic, the brackets and commas
// around them roman.
QString roffSynopsisTag(const QString &synopsis);
// A value: of its alternatives ("LIST|scan") the ones in capitals italic,
// the words typed as they stand bold.
QString roffValue(const QString &value);
// "--name VALUE" as a tag: the option bold, then the value.
QString roffOptionTag(const QString &name, const QString &value);
// The same as a group of a SYNOPSIS: "[--name VALUE]", one macro a line.
QString roffSynopsisGroup(const QString &name, const QString &value);

// A tagged paragraph: the tag (roff already) and its body from plain lines.
// Lines indented by two blanks are kept as they are, an empty line ends a
// paragraph, and each paragraph begins with a capital and ends with a stop.
// In it, "--option" is bold and the placeholders given are italic.
QString roffTaggedParagraph(const QString &tag, const QStringList &lines, const QSet<QString> &placeholders);

// One section of a page that a table fills: the template's line @NAME@
// becomes its text.
struct RoffTemplatePart {
    QString name;
    QString text;
};
// The page from its template, each @NAME@ line replaced. Empty, with the
// reason in *error, when a part's line is missing or another @NAME@ is left.
QString fillRoffTemplate(const QString &templateText, const QList<RoffTemplatePart> &parts, QString *error);

// Writes a manual page from its template file, the build's step: false
// with "PATH: reason" in *error when a file cannot be read or written or
// fill refuses the template (fill: template text -> page, empty with
// *error).
using RoffTemplateFill = std::function<QString(const QString &templateText, QString *error)>;
bool writeManualPage(const QString &templatePath, const QString &pagePath, const RoffTemplateFill &fill,
                     QString *error);

} // namespace mirovex
