#pragma once

#include "CliSession.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace mirovex {

// One line of a help text: what is typed, then what it does (one entry per
// line of the text; lines after the first go under the first).
struct HelpItem {
    QString synopsis;
    QStringList lines;
    // What the manual page says in place of the lines, where it says more
    // than a terminal's help has room for; empty: the lines.
    QStringList manual = {};
};

// An option, "--name" (a flag) or "--name VALUE".
struct CliOption {
    QString name; // without "--"
    QString value; // what its value is called in the help; empty: a flag, which takes no value
    QStringList help;
    bool helpUnderCommand = false; // its help follows its command's rather than standing under "Options"
    QStringList manual = {}; // the manual page's text in place of help, as HelpItem::manual
};

// What a command's check is given once its name, word count and address are found good.
struct CommandWords {
    QStringList words; // the command's name first
    int address = 0; // ADDR, when the command takes one
    QList<QPair<QString, QString>> options; // its own options in the order given; a flag's value is empty
    bool json = false; // --json

    bool has(const QString &option) const;
};

// Checks the rest of a command's words before any link exists. A command
// to run, or none with a one-line *error.
using CommandCheck = std::function<CliCommand(const CommandWords &words, QString *error)>;

// Everything about one command: how it is typed, its help, the exit codes it
// ends with and how it is checked and run.
struct CliCommandEntry {
    QString name;
    // The usage after the name, as "usage:" says it: words, "[OPTIONAL]"
    // words and "[--option VALUE]" groups, which are no words.
    QString arguments;
    QList<HelpItem> help;
    QList<CliOption> options; // its own; any other command refuses them
    bool json = false; // --json prints its result
    QList<CliExit> exits;
    CommandCheck check;

    QString usage() const;
    // How many words may follow the name, from the arguments.
    std::pair<qsizetype, qsizetype> wordCount() const;
    // Whether the first word after the name is a bus address 1-255.
    bool takesAddress() const;
    const CliOption *option(const QString &name) const;
};

// A help block: each item's synopsis indented by `indent`, what it does from
// `column` on; a synopsis too long for that begins a line of its own.
QString helpBlock(const QList<HelpItem> &items, int indent, int column);
// An option's help item; the manual's text with it.
HelpItem optionHelp(const CliOption &option);

// "a, b and c".
QString spokenList(const QStringList &words);

} // namespace mirovex
