#include "Cli.h"
#include "CalromCommands.h"
#include "CommandTable.h"
#include "JsonOutput.h"
#include "PollCommand.h"

#include "device/bus/LineStatistics.h"
#include "device/bus/LinkStack.h"
#include "device/bus/SessionLog.h"
#include "device/protocol/AuxFields.h"
#include "device/protocol/CalromCells.h"
#include "device/protocol/CalromReplyPolicy.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/DeviceReadings.h"
#include "device/protocol/ParameterRules.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/CalromJournal.h"
#include "device/records/Conversions.h"
#include "device/records/SettingKeys.h"

#include <QJsonArray>
#include <QTextStream>

#include <optional>

namespace mirovex {

namespace {

const QString kProgram = QStringLiteral("mirovex-cli");

// A checked command line: either a command ready to run or a usage error.
struct Parsed {
    bool help = false;
    QString link;
    bool linkGiven = false; // --link on the command line
    int port = setting::ComPort.fallback;
    int delay = setting::Delay.fallback;
    QString logPath;
    bool stats = false; // the line statistics on standard error after the command
    bool json = false; // --json: the result as JSON objects
    const CliCommandEntry *entry = nullptr; // the command's entry in the table
    CliCommand command;
    QString error;
};

std::optional<int> boundedInt(const QString &text, int low, int high)
{
    const std::optional<int> value = strictInt(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

QString quotedArg(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// ---------------------------------------------------------------- commands

// A row of values: space-separated, or with --json {"address": A, key: [...]}.
void printValues(CliSession &s, int address, const QString &key, const QStringList &values, bool json)
{
    if (!json) {
        s.out << values.join(QLatin1Char(' ')) << '\n';
        return;
    }
    QJsonArray array;
    for (const QString &value : values)
        array.append(jsonValue(value));
    s.out << jsonLine(QJsonObject{{QStringLiteral("address"), address}, {key, array}});
}

int scan(CliSession &s, bool json)
{
    // Same probe order as the scan dialog: 255 first, then 1 to 32.
    QList<int> probes{255};
    for (int a = 1; a <= 32; ++a)
        probes << a;
    QJsonArray found;
    for (int address : probes) {
        if (isAcknowledged(s.ops.readAux(s.handle, s.port, address))) {
            if (!json)
                s.out << address << '\n';
            found.append(address);
        }
    }
    if (found.isEmpty())
        return s.refuse(QStringLiteral("no counter answered at 255 or 1 to 32"));
    if (json)
        s.out << jsonLine(QJsonObject{{QStringLiteral("addresses"), found}});
    return CliOk;
}

int aux(CliSession &s, int address, bool json)
{
    const QString reply = s.ops.readAux(s.handle, s.port, address);
    if (!isAcknowledged(reply))
        return s.notAcknowledged(address);
    if (isMalformedReply(DeviceCall::GetAuxes, reply))
        return s.malformed(address, DeviceCall::GetAuxes);
    if (json) {
        s.out << jsonLine(
            QJsonObject{{QStringLiteral("address"), address}, {QStringLiteral("aux"), auxJson(s.ops.readings())}});
        return CliOk;
    }
    for (const AuxField &field : auxFieldTexts(s.ops.readings(), QLatin1Char('.')))
        s.out << field.name << ' ' << field.text << '\n';
    return CliOk;
}

int sizes(CliSession &s, int address, bool json)
{
    const QString reply = s.ops.readSizes(s.handle, s.port, address);
    if (!isAcknowledged(reply))
        return s.notAcknowledged(address);
    if (isMalformedReply(DeviceCall::GetSizes, reply))
        return s.malformed(address, DeviceCall::GetSizes);
    QStringList parts;
    for (int n = 1; n <= 9; ++n)
        parts << QString::number(roundHalfEven(s.ops.readings().SizeValues[n]));
    printValues(s, address, QStringLiteral("sizes"), parts, json);
    return CliOk;
}

int counts(CliSession &s, int address, bool json)
{
    QString mults;
    const QString reply = s.ops.readCounts(s.handle, s.port, address, &mults);
    if (!isAcknowledged(reply))
        return s.notAcknowledged(address);
    if (isMalformedReply(DeviceCall::GetCounts, reply))
        return s.malformed(address, DeviceCall::GetCounts);
    // Without multipliers every count would print as 0: no answer, not data.
    if (!isAcknowledged(mults))
        return s.refuse(QStringLiteral("no multipliers from counter %1").arg(address));
    if (isMalformedReply(DeviceCall::GetMults, mults))
        return s.malformed(address, DeviceCall::GetMults);
    QStringList parts;
    for (int n = 1; n <= 16; ++n)
        parts << generalFormat(s.ops.readings().CountValues[n], QLatin1Char('.'));
    printValues(s, address, QStringLiteral("counts"), parts, json);
    return CliOk;
}

// What the single-cell command learns or writes goes to the journal as the
// window's "R" and "W" do: a sampling reply or one for another cell is no value.
void journal(CliSession &s, int address, int cell, std::optional<int> value, CalromOutcome outcome)
{
    commandJournal(s.calrom, s.link, s.err).record(CalromRecord{s.port, address, cell, std::nullopt, value, outcome});
}

int calromRead(CliSession &s, int address, int cell, bool json)
{
    const std::optional<QString> command = calromCommand(0, cell, CalromRead);
    if (!command)
        return s.refuse(QStringLiteral("CalROM cell %1 cannot be addressed").arg(cell));
    const QString answer = s.ops.thresholdTransaction(s.handle, s.port, address, *command, s.delay);
    // A single read: a sampling reply or one for another cell is not asked again.
    CalromReplyPolicy policy(CalromReplyPolicy::Once);
    policy.start(cell);
    const CalromReplyPolicy::Step step = policy.next(decodeThresholdReply(answer, s.ops.readings().ThreshReply), 0);
    switch (step.reason) {
    case CalromReplyPolicy::Reason::None: break; // a value: Once never asks again
    case CalromReplyPolicy::Reason::Refused:
        journal(s, address, cell, std::nullopt, CalromOutcome::Refused);
        return s.notAcknowledged(address);
    case CalromReplyPolicy::Reason::Malformed: return s.malformed(address, DeviceCall::GetThreshHold);
    case CalromReplyPolicy::Reason::Sampling:
        return s.refuse(
            QStringLiteral("the counter at address %1 is sampling; try again when it has finished").arg(address));
    case CalromReplyPolicy::Reason::WrongCell:
        return s.refuse(
            QStringLiteral("the counter answered for CalROM cell %1, not cell %2").arg(step.echo).arg(cell));
    }
    journal(s, address, cell, step.value, CalromOutcome::Read);
    if (json)
        s.out << jsonLine(QJsonObject{{QStringLiteral("address"), address},
                                      {QStringLiteral("cell"), cell},
                                      {QStringLiteral("value"), step.value}});
    else
        s.out << cell << ' ' << step.value << '\n';
    return CliOk;
}

int calromWrite(CliSession &s, int address, int cell, int value)
{
    const std::optional<QString> command = calromCommand(value, cell, CalromWrite);
    if (!command)
        return s.refuse(QStringLiteral("CalROM cell %1 cannot be addressed").arg(cell));
    ThresholdStep step = ThresholdStep::CommandRefused;
    s.ops.thresholdTransaction(s.handle, s.port, address, *command, s.delay, &step);
    const CalromOutcome outcome = singleWriteOutcome(step);
    journal(s, address, cell, value, outcome);
    if (outcome == CalromOutcome::Unconfirmed)
        return s.refuse(unconfirmedWriteText(address, cell));
    if (outcome == CalromOutcome::Refused)
        return s.notAcknowledged(address);
    return CliOk;
}

// The value of a parameter as the main window's box would show it after
// reading the auxiliary words; nullopt when it is not a whole number.
std::optional<int> shownParameter(const DeviceReadings &readings, Parameter which)
{
    const QLatin1String caption(parameterRule(which).caption);
    for (const AuxField &field : auxFieldTexts(readings, QLatin1Char('.'))) {
        if (field.name == caption)
            return strictInt(field.text);
    }
    return std::nullopt;
}

int setParameter(CliSession &s, int address, Parameter which, int value)
{
    if (const std::optional<Parameter> partner = parameterRule(which).partner) {
        // Period and frequency are checked against each other, as in the main
        // window: read the other one from the counter first.
        const QString reply = s.ops.readAux(s.handle, s.port, address);
        if (!isAcknowledged(reply))
            return s.notAcknowledged(address);
        if (isMalformedReply(DeviceCall::GetAuxes, reply))
            return s.malformed(address, DeviceCall::GetAuxes);
        const std::optional<int> other = shownParameter(s.ops.readings(), *partner);
        if (!other)
            return s.refuse(QStringLiteral("the counter at address %1 sent no usable %2")
                                .arg(address)
                                .arg(QLatin1String(parameterRule(*partner).word)));
        const ParameterRefusal refusal = checkParameterPartner(which, value, *other);
        if (refusal != ParameterRefusal::None) {
            // The window's message box texts are for a dialog; a script is
            // told in one line which value stands in the way.
            const QString reason = which == Parameter::Period
                                       ? QStringLiteral("period must be less than the frequency (%1)").arg(*other)
                                       : QStringLiteral("frequency must be more than the period (%1)").arg(*other);
            s.err << kProgram << ": " << reason << Qt::endl;
            return CliUsageError;
        }
    }
    if (!isAcknowledged(s.ops.writeParameter(which, s.handle, s.port, address, value, s.delay)))
        return s.notAcknowledged(address);
    return CliOk;
}

// ---------------------------------------------------------------- parsing

// A usage error: the reason goes to *error, and there is no command to run.
CliCommand refused(QString *error, const QString &reason)
{
    *error = reason;
    return CliCommand();
}

// calrom ADDR SIZE [VALUE]: a read of the size's cell, or a write into it.
CliCommand checkCalrom(const CommandWords &w, QString *error)
{
    const QStringList &words = w.words;
    const int a = w.address;
    const bool json = w.json;
    const std::optional<double> size = strictFloat(words.at(2), QLatin1Char('.'));
    if (!size || !(*size >= 1.0 && *size <= 400.0))
        return refused(error, QStringLiteral("size must be a number 1-400 (halves such as 2.5 allowed), not %1")
                                  .arg(quotedArg(words.at(2))));
    const int cell = cellForSize(*size).address;
    if (words.size() == 3)
        return [a, cell, json](CliSession &s) { return calromRead(s, a, cell, json); };
    const std::optional<int> value = boundedInt(words.at(3), 0, 0xFFFF);
    if (!value)
        return refused(
            error, QStringLiteral("CalROM value must be a whole number 0-65535, not %1").arg(quotedArg(words.at(3))));
    const int v = *value;
    return [a, cell, v](CliSession &s) { return calromWrite(s, a, cell, v); };
}

// set ADDR PARAMETER VALUE, with the parameter's own bounds.
CliCommand checkSet(const CommandWords &w, QString *error)
{
    const QStringList &words = w.words;
    const int a = w.address;
    const ParameterRule *rule = parameterRuleForWord(words.at(2));
    if (!rule)
        return refused(error,
                       QStringLiteral("unknown parameter %1 (use period, frequency, noise, address, flow or index)")
                           .arg(quotedArg(words.at(2))));
    // The range alone: the main window's message box text is for a dialog.
    const QString reason = QStringLiteral("%1 must be a whole number %2-%3, not %4")
                               .arg(QLatin1String(rule->word))
                               .arg(rule->low)
                               .arg(rule->high)
                               .arg(quotedArg(words.at(3)));
    const std::optional<int> value = strictInt(words.at(3));
    if (!value || checkParameterBounds(rule->parameter, *value) != ParameterRefusal::None)
        return refused(error, reason);
    const int v = *value;
    const Parameter which = rule->parameter;
    return [a, which, v](CliSession &s) { return setParameter(s, a, which, v); };
}

// A command that reads the counter at ADDR and prints what it read.
CommandCheck reading(int (*read)(CliSession &, int, bool))
{
    return [read](const CommandWords &w, QString *) -> CliCommand {
        const int a = w.address;
        const bool json = w.json;
        return [read, a, json](CliSession &s) { return read(s, a, json); };
    };
}

// The options every command takes, that say how the counter is reached.
const QList<CliOption> &linkOptions()
{
    static const QList<CliOption> options{
        {QStringLiteral("link"),
         QStringLiteral("LINK"),
         {QStringLiteral("sim (built-in demo bus), sim:FILE (bus file), serial,"),
          QStringLiteral("library:PATH; default: the Link setting, else %1").arg(setting::Link.fallbackText())},
         false,
         {QStringLiteral("one of sim (the built-in demo bus), sim:FILE (a bus file), serial or library:PATH; "
                         "default: the setting Link, else %1")
              .arg(setting::Link.fallbackText())}},
        {QStringLiteral("port"),
         QStringLiteral("N"),
         {QStringLiteral("port number %1 (default %2)")
              .arg(setting::ComPort.rangeText())
              .arg(setting::ComPort.fallback)}},
        {QStringLiteral("delay"),
         QStringLiteral("MS"),
         {QStringLiteral("milliseconds to wait after each write, %1-%2 (default %3)")
              .arg(setting::Delay.min)
              .arg(setting::Delay.max)
              .arg(setting::Delay.fallback)}},
        {QStringLiteral("log"),
         QStringLiteral("FILE"),
         {QStringLiteral("append a session log line for every library call to FILE")}},
        {QStringLiteral("stats"),
         QString(),
         {QStringLiteral("after the command, one line per counter called on standard"),
          QStringLiteral("error (and in the log): STATS PORT ADDRESS calls=N ack=N"),
          QStringLiteral("refused=N noanswer=N median_ms=X p95_ms=X max_ms=X")}},
    };
    return options;
}

// --json, taken by the commands whose entry says so.
const CliOption &jsonOption()
{
    static const CliOption option{
        QStringLiteral("json"),
        QString(),
        {QStringLiteral("the result of scan, aux, sizes, counts or calrom (a read) as one"),
         QStringLiteral("JSON object on a line, of poll as one object per row:"),
         QStringLiteral("{\"addresses\":[...]}, {\"address\":A,\"aux\":{NAME:VALUE,...}},"),
         QStringLiteral("{\"address\":A,\"sizes\":[...]}, {\"address\":A,\"counts\":[...]},"),
         QStringLiteral("{\"address\":A,\"cell\":C,\"value\":V}, poll: {\"time\",\"port\","),
         QStringLiteral("\"address\",\"headings\",\"channels\",\"compositeHeading\","),
         QStringLiteral("\"composite\",\"aux\",\"sampling\"}; values as the text prints them"),
         QStringLiteral("(numbers as numbers, other texts as strings)")},
        false,
        {QStringLiteral("print the result of scan, aux, sizes, counts or a calrom read as one JSON object on one "
                        "line, and of poll one object per row, in place of the text (not with --csv). The values "
                        "are those of the text, numbers as numbers and other texts (such as 2.500V or On) as "
                        "strings:"),
         QStringLiteral("  scan    {\"addresses\":[255,3,12]}"),
         QStringLiteral("  aux     {\"address\":3,\"aux\":{\"AuxInA\":2.5,...,\"Cell\":\"2.500V\",...}}"),
         QStringLiteral("  sizes   {\"address\":3,\"sizes\":[2,4,5,7,10,15,20,25,50]}"),
         QStringLiteral("  counts  {\"address\":3,\"counts\":[100,300,...]}"),
         QStringLiteral("  calrom  {\"address\":3,\"cell\":10,\"value\":160}"),
         QStringLiteral("  poll    {\"time\":\"...\",\"port\":1,\"address\":3,\"headings\":[...],"),
         QStringLiteral("           \"channels\":[...],\"compositeHeading\":\"...\",\"composite\":N,"),
         QStringLiteral("           \"aux\":{...},\"sampling\":\"no\"}"),
         QStringLiteral("A CalROM write prints nothing, as without --json.")}};
    return option;
}

// The exit codes and what each means, for the help.
const QList<HelpItem> &exitCodeHelp()
{
    static const QList<HelpItem> codes{
        {QString::number(CliOk),
         {QStringLiteral("done")},
         {QStringLiteral("done: the counter acknowledged and answered as asked (and, for a command that compares, "
                         "the values are equal)")}},
        {QString::number(CliNoAnswer),
         {QStringLiteral("the counter did not answer or refused (also: it is sampling, a read was"),
          QStringLiteral("answered for another cell, counts came without multipliers, a reply did"),
          QStringLiteral("not fit its layout, a CalROM write was acknowledged but not confirmed),"),
          QStringLiteral("or a file could not be written")}},
        {QString::number(CliUsageError),
         {QStringLiteral("bad usage, an invalid value, an unusable bus file, or a Link, Baud or"),
          QStringLiteral("Timeout setting that cannot be used; nothing was sent")}},
        {QString::number(CliLinkUnusable), {QStringLiteral("the link or the port could not be opened")}},
        {QString::number(CliDifferent), {QStringLiteral("compared and found different (commands that compare)")}},
    };
    return codes;
}

// Every command, in the order of the help.
const QList<CliCommandEntry> &commands()
{
    static const QList<CliCommandEntry> table = [] {
        const QList<CliExit> answers{CliOk, CliNoAnswer, CliUsageError, CliLinkUnusable};
        QStringList parameterWords;
        QStringList parameterLines;
        for (const ParameterRule &rule : parameterRules()) {
            parameterWords << QLatin1String(rule.word);
            parameterLines << QStringLiteral("  %1 %2-%3").arg(QLatin1String(rule.word)).arg(rule.low).arg(rule.high);
        }
        const QStringList setLines = QStringList{QStringLiteral("write one parameter, one of:")} + parameterLines
                                     + QStringList{QStringLiteral("the period must stay below the frequency (setting"),
                                                   QStringLiteral("either reads the other from the counter first)")};
        QList<CliCommandEntry> list{
            {QStringLiteral("scan"),
             QString(),
             {{QStringLiteral("scan"), {QStringLiteral("probe addresses 255 and 1 to 32; print each that answers")}}},
             {},
             true,
             answers,
             [](const CommandWords &w, QString *) -> CliCommand {
                 const bool json = w.json;
                 return [json](CliSession &s) { return scan(s, json); };
             }},
            {QStringLiteral("aux"),
             QStringLiteral("ADDR"),
             {{QStringLiteral("aux ADDR"), {QStringLiteral("the auxiliary readings as thirteen \"NAME TEXT\" lines")}}},
             {},
             true,
             answers,
             reading(aux)},
            {QStringLiteral("sizes"),
             QStringLiteral("ADDR"),
             {{QStringLiteral("sizes ADDR"), {QStringLiteral("the nine size boundaries in whole micrometres")}}},
             {},
             true,
             answers,
             reading(sizes)},
            {QStringLiteral("counts"),
             QStringLiteral("ADDR"),
             {{QStringLiteral("counts ADDR"), {QStringLiteral("the sixteen counts, multipliers applied")}}},
             {},
             true,
             answers,
             reading(counts)},
            {QStringLiteral("calrom"),
             QStringLiteral("ADDR SIZE [VALUE]"),
             {{QStringLiteral("calrom ADDR SIZE"),
               {QStringLiteral("read the CalROM cell of SIZE (1-400, halves such as 2.5);"),
                QStringLiteral("prints \"CELL VALUE\", e.g. \"10 160\"")}},
              {QStringLiteral("calrom ADDR SIZE VALUE"),
               {QStringLiteral("write VALUE (0-65535) into the CalROM cell of SIZE")}}},
             {},
             true,
             answers,
             checkCalrom},
            // A period or frequency that does not fit the other one read
            // from the counter is a usage error found after the link is up.
            {QStringLiteral("set"),
             QStringLiteral("ADDR ") + parameterWords.join(QLatin1Char('|')) + QStringLiteral(" VALUE"),
             {{QStringLiteral("set ADDR PARAMETER VALUE"), setLines}},
             {},
             false,
             answers,
             checkSet},
        };
        list += calromFileCommands();
        list << pollCommand();
        return list;
    }();
    return table;
}

const CliCommandEntry *commandNamed(const QString &name)
{
    for (const CliCommandEntry &entry : commands()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// The option of that name, whichever command it belongs to; the command
// (nullptr for one every command takes) goes to *owner.
const CliOption *optionNamed(const QString &name, const CliCommandEntry **owner)
{
    *owner = nullptr;
    for (const CliOption &option : linkOptions()) {
        if (option.name == name)
            return &option;
    }
    if (name == jsonOption().name)
        return &jsonOption();
    for (const CliCommandEntry &entry : commands()) {
        if (const CliOption *option = entry.option(name)) {
            *owner = &entry;
            return option;
        }
    }
    return nullptr;
}

// Checks one command and its arguments; every value is checked here, before
// any link exists, so nothing is ever sent for an invalid value.
CliCommand parseCommand(const QStringList &words, const QList<QPair<QString, QString>> &commandOptions, bool json,
                        QString *error)
{
    const QString &name = words.first();
    const CliCommandEntry *entry = commandNamed(name);
    // An option of another command: the last command's in the table is
    // named first, whatever the order typed.
    const QList<CliCommandEntry> &table = commands();
    for (auto other = table.crbegin(); other != table.crend(); ++other) {
        for (const auto &given : commandOptions) {
            if (other->option(given.first) && !(entry && entry->option(given.first)))
                return refused(error, QStringLiteral("--%1 is an option of %2 only (see %3 --help)")
                                          .arg(given.first, other->name, kProgram));
        }
    }
    if (json && entry && !entry->json) {
        QStringList printing;
        for (const CliCommandEntry &e : table) {
            if (e.json)
                printing << e.name;
        }
        return refused(error, QStringLiteral("--json goes with %1 only").arg(spokenList(printing)));
    }
    if (!entry)
        return refused(error, QStringLiteral("unknown command %1 (see %2 --help)").arg(quotedArg(name), kProgram));
    const auto [fewest, most] = entry->wordCount();
    const qsizetype given = words.size() - 1;
    if (given < fewest || given > most)
        return refused(error, QStringLiteral("usage: %1 %2").arg(kProgram, entry->usage()));
    CommandWords checked{words, 0, commandOptions, json};
    if (entry->takesAddress()) {
        const std::optional<int> address = boundedInt(words.at(1), 1, 255);
        if (!address)
            return refused(error,
                           QStringLiteral("address must be a whole number 1-255, not %1").arg(quotedArg(words.at(1))));
        checked.address = *address;
    }
    return entry->check(checked, error);
}

// The command line as typed, before its values are checked.
struct RawCommandLine {
    QStringList words; // the command and its values
    QString portText = QString::number(setting::ComPort.fallback);
    QString delayText = QString::number(setting::Delay.fallback);
    bool logNamed = true; // false: --log with an empty name
    QList<QPair<QString, QString>> commandOptions; // a command's own options, checked with the command
};

// Splits "--name=value" (or "--name") into its name and value; the value is
// nullopt when no "=" was given.
std::pair<QString, std::optional<QString>> splitOption(const QString &arg)
{
    const QString nameAndValue = arg.mid(2);
    const qsizetype eq = nameAndValue.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {nameAndValue, std::nullopt};
    return {nameAndValue.left(eq), nameAndValue.mid(eq + 1)};
}

// Keeps the value of an option every command takes; a flag's value is empty.
void storeOption(const QString &name, const QString &value, Parsed &p, RawCommandLine &raw)
{
    if (name == QLatin1String("stats"))
        p.stats = true;
    else if (name == QLatin1String("json"))
        p.json = true;
    else if (name == QLatin1String("link")) {
        p.link = value;
        p.linkGiven = true;
    } else if (name == QLatin1String("port"))
        raw.portText = value;
    else if (name == QLatin1String("delay"))
        raw.delayText = value;
    else if (value.isEmpty())
        raw.logNamed = false;
    else
        p.logPath = value;
}

// Reads the options at arguments[*i] (and its value, which *i then passes)
// into p and raw; false with p.error set when it is unknown or lacks its value.
bool readOption(const QStringList &arguments, int *i, Parsed &p, RawCommandLine &raw)
{
    const QString &arg = arguments.at(*i);
    auto [name, value] = splitOption(arg);
    const CliCommandEntry *owner = nullptr;
    const CliOption *option = optionNamed(name, &owner);
    if (!option) {
        p.error = QStringLiteral("unknown option %1 (see %2 --help)").arg(quotedArg(arg), kProgram);
        return false;
    }
    if (option->value.isEmpty()) {
        if (value) {
            p.error = QStringLiteral("option --%1 takes no value").arg(name);
            return false;
        }
        value = QString();
    } else if (!value) {
        if (*i + 1 >= arguments.size()) {
            p.error = QStringLiteral("option --%1 needs a value").arg(name);
            return false;
        }
        value = arguments.at(++*i);
    }
    if (owner)
        raw.commandOptions.append({name, *value});
    else
        storeOption(name, *value, p, raw);
    return true;
}

// Sorts the arguments into options and command words; false with p.error
// set at the first option that cannot be used.
bool readArguments(const QStringList &arguments, Parsed &p, RawCommandLine &raw)
{
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            // Command words and values, "-5" included: a negative value is
            // refused by the command's own check, not taken for an option.
            if (!optionsEnded && (arg == QLatin1String("-h")))
                p.help = true;
            else
                raw.words << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help")) {
            p.help = true;
        } else if (!readOption(arguments, &i, p, raw)) {
            return false;
        }
    }
    return true;
}

// Checks the values of the options and that a command was given; the first
// problem found is the usage error.
QString commandLineProblem(const Parsed &p, const RawCommandLine &raw)
{
    if (!boundedInt(raw.portText, setting::ComPort.min, setting::ComPort.max))
        return QStringLiteral("--port must be a whole number %1, not %2")
            .arg(setting::ComPort.rangeText(), quotedArg(raw.portText));
    if (!boundedInt(raw.delayText, setting::Delay.min, setting::Delay.max))
        return QStringLiteral("--delay must be a whole number of milliseconds %1-%2, not %3")
            .arg(setting::Delay.min)
            .arg(setting::Delay.max)
            .arg(quotedArg(raw.delayText));
    if (p.link.isEmpty())
        return QStringLiteral("--link needs a link (sim, sim:FILE, serial or library:PATH)");
    if (!raw.logNamed)
        return QStringLiteral("--log needs a file name");
    if (raw.words.isEmpty())
        return QStringLiteral("no command given (see %1 --help)").arg(kProgram);
    return {};
}

Parsed parse(const QStringList &arguments, const QString &defaultLink)
{
    Parsed p;
    p.link = defaultLink.isEmpty() ? setting::Link.fallbackText() : defaultLink;
    RawCommandLine raw;
    if (!readArguments(arguments, p, raw) || p.help)
        return p;
    p.error = commandLineProblem(p, raw);
    if (!p.error.isEmpty())
        return p;
    p.port = *boundedInt(raw.portText, setting::ComPort.min, setting::ComPort.max);
    p.delay = *boundedInt(raw.delayText, setting::Delay.min, setting::Delay.max);
    p.command = parseCommand(raw.words, raw.commandOptions, p.json, &p.error);
    p.entry = commandNamed(raw.words.first());
    return p;
}

// A link that could not be made: a library that names a file but cannot be
// loaded is a link that could not be opened; any other refusal is about what
// was typed or the bus file it names.
int linkRefusalCode(const QString &link)
{
    const QString library = QStringLiteral("library:");
    const bool libraryNamed = link.startsWith(library) && link.size() > library.size();
    return libraryNamed ? CliLinkUnusable : CliUsageError;
}

// While the port is being opened, what the link says about it is kept as
// the one-line reason for exit code 3 instead of going out at once.
struct PortOpening {
    bool active = false;
    QString problem;
};

void closeQuietly(DeviceLibrary &library, LinkHandleType handle, int port)
{
    try {
        library.CloseComPort(handle, port);
    } catch (const std::exception &) {
    }
}

// Opens the port, runs the command on it and closes the port again;
// returns the exit code.
int runOnPort(DeviceLibrary &library, CliSession &session, const CliCommand &command, PortOpening &opening,
              const QString &program)
{
    int code = CliNoAnswer;
    bool initialised = false;
    try {
        // Unlike the main window, which lets the technician pick another
        // port, a script is told at once that the port could not be opened.
        opening.active = true;
        session.handle = library.InitializePC();
        initialised = true;
        library.InitComPort(session.handle, session.port);
        opening.active = false;
        if (!opening.problem.isEmpty()) {
            session.err << program << ": " << opening.problem << Qt::endl;
            code = CliLinkUnusable;
        } else {
            code = command(session);
        }
    } catch (const std::exception &e) {
        const bool whileOpening = opening.active;
        opening.active = false;
        session.err << program << ": " << (whileOpening ? "cannot open the link: " : "link failure: ")
                    << QString::fromLocal8Bit(e.what()) << Qt::endl;
        code = whileOpening ? CliLinkUnusable : CliNoAnswer;
    }
    if (initialised)
        closeQuietly(library, session.handle, session.port);
    return code;
}

// Opens the session log at path; false, with the reason on err, when it
// cannot be opened. A log that stops taking lines later is told once, and
// the command goes on.
bool openSessionLog(SessionLog &log, const QString &path, QTextStream &err, const QString &program)
{
    if (!log.open(path)) {
        err << program << ": cannot open the log file " << quotedArg(path) << ": " << log.errorString() << Qt::endl;
        return false;
    }
    log.setFailureReporter([&err, path, program](const QString &reason) {
        err << program << ": session log " << quotedArg(path) << " cannot be written: " << reason << Qt::endl;
    });
    return true;
}

} // namespace

int CliSession::refuse(const QString &reason) const
{
    err << kProgram << ": " << reason << Qt::endl;
    return CliNoAnswer;
}

int CliSession::notAcknowledged(int address) const
{
    return refuse(QStringLiteral("the counter at address %1 did not acknowledge").arg(address));
}

int CliSession::malformed(int address, DeviceCall call) const
{
    return refuse(malformedReplyText(address, call));
}

Cli::Cli(QTextStream &out, QTextStream &err, Waiter &waiter, LinkMaker makeLink)
    : m_out(out), m_err(err), m_waiter(waiter), m_makeLink(std::move(makeLink))
{
}

QString Cli::helpText()
{
    QStringList usage;
    QList<HelpItem> options;
    for (const CliOption &option : linkOptions()) {
        usage << QStringLiteral("[%1]").arg(optionHelp(option).synopsis);
        options << optionHelp(option);
    }
    usage << QStringLiteral("[--%1]").arg(jsonOption().name);
    QString commandHelp;
    for (const CliCommandEntry &entry : commands()) {
        commandHelp += helpBlock(entry.help, 2, 28);
        QList<HelpItem> under;
        for (const CliOption &option : entry.options) {
            if (option.helpUnderCommand)
                under << optionHelp(option);
            else
                options << optionHelp(option);
        }
        commandHelp += helpBlock(under, 4, 28);
    }
    options << optionHelp(jsonOption()) << programItems();
    return QStringLiteral("Usage: %1 %2\n"
                          "                   COMMAND\n"
                          "\n"
                          "Talks to the particle counters on an RS-485 bus, one command per run.\n"
                          "\n"
                          "Commands (ADDR is a bus address 1-255):\n"
                          "%3"
                          "\n"
                          "Options:\n"
                          "%4"
                          "\n"
                          "Exit codes (the reason for each but 0 goes to standard error):\n"
                          "%5")
        .arg(kProgram, usage.join(QLatin1Char(' ')), commandHelp, helpBlock(options, 2, 16),
             helpBlock(exitCodeHelp(), 2, 5));
}

const QList<CliCommandEntry> &Cli::commandTable()
{
    return commands();
}

QList<CliOption> Cli::commonOptions()
{
    return linkOptions() + QList<CliOption>{jsonOption()};
}

QList<HelpItem> Cli::programItems()
{
    return {{QStringLiteral("-h, --help"),
             {QStringLiteral("show this text")},
             {QStringLiteral("show the commands and exit")}},
            {QStringLiteral("--version"),
             {QStringLiteral("show the version")},
             {QStringLiteral("print the program name and version and exit")}}};
}

const QList<HelpItem> &Cli::exitCodes()
{
    return exitCodeHelp();
}

int Cli::run(const QStringList &arguments)
{
    const Parsed parsed = parse(arguments, m_defaultLink);
    if (parsed.help) {
        m_out << helpText();
        m_out.flush();
        return CliOk;
    }
    if (!parsed.error.isEmpty() || !parsed.command) {
        m_err << kProgram << ": " << parsed.error << Qt::endl;
        return CliUsageError;
    }
    const int code = runLinked(SessionOptions{parsed.link, parsed.port, parsed.delay, parsed.logPath, parsed.stats},
                               parsed.linkGiven, parsed.command);
    Q_ASSERT_X(parsed.entry->exits.contains(CliExit(code)), "Cli::run",
               qPrintable(parsed.entry->name + QStringLiteral(" ended with an exit code its entry does not name")));
    return code;
}

int Cli::runSession(const SessionOptions &options, const CliCommand &command)
{
    SessionOptions resolved = options;
    const bool linkGiven = !options.link.isEmpty();
    if (!linkGiven)
        resolved.link = m_defaultLink.isEmpty() ? setting::Link.fallbackText() : m_defaultLink;
    return runLinked(resolved, linkGiven, command);
}

int Cli::runLinked(const SessionOptions &options, bool linkGiven, const CliCommand &command)
{
    if (!linkGiven && !m_defaultLinkError.isEmpty()) {
        m_err << m_program << ": " << m_defaultLinkError << Qt::endl;
        return CliUsageError;
    }
    // Why the port cannot be used, as the link says it; it goes on standard
    // error at once, except while the port is being opened.
    PortOpening opening;
    const LinkReport report = [this, &opening](const QString &message) {
        if (opening.active) {
            opening.problem = message.trimmed();
        } else if (!message.isEmpty()) {
            m_err << m_program << ": " << message.trimmed() << Qt::endl;
        }
    };
    QString linkError;
    std::unique_ptr<DeviceLibrary> link = m_makeLink(options.link, report, &linkError);
    if (!link) {
        m_err << m_program << ": " << linkError << Qt::endl;
        return linkRefusalCode(options.link);
    }

    SessionLog log;
    LinkStackOptions layers;
    if (!options.logPath.isEmpty()) {
        if (!openSessionLog(log, options.logPath, m_err, m_program))
            return CliUsageError;
        log.writeStart(m_calrom.now ? m_calrom.now() : QDateTime::currentDateTime(), m_program, m_version,
                       options.link);
        layers.log = &log;
    }
    // No guard: a backend failure reaches runOnPort, which ends the run with
    // its own exit code.
    LinkStack stack(std::move(link), std::move(layers));
    DeviceLibrary &library = stack.top();
    DeviceReadings readings;
    DeviceOperations ops(library, readings, m_waiter);
    CliSession session{ops, m_waiter, 0, options.port, options.delay, options.link, m_out, m_err, m_calrom, m_poll};
    const int code = runOnPort(library, session, command, opening, m_program);
    m_out.flush();
    if (options.stats || options.statsInLog) {
        // After the output, on standard error: `poll --csv` output stays clean.
        for (const QString &line : stack.statistics().lines()) {
            if (options.stats)
                m_err << line << '\n';
            log.write(line);
        }
    }
    m_err.flush();
    return code;
}

} // namespace mirovex
