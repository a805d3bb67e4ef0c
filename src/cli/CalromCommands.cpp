/*
 * Saves a counter's sixteen thresholds to a file, writes a file's values into a counter, and
 * compares the two. The check functions run while the command line is parsed, before any link
 * exists, and return a closure that owns its address and file data. That closure later gets the
 * open session and builds one CalromRun, which ties the session, the calibration journal and the
 * position reader together. Failures are printed where they happen, so the callers above just pass
 * on an exit code.
 */
#include "CalromCommands.h"

#include "device/bus/Waiter.h"
#include "device/protocol/CalromCells.h"
#include "device/protocol/CalromRead.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/CalromJournal.h"
#include "device/records/Conversions.h"
#include "device/records/FileWriting.h"
#include "device/records/ThresholdFileFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <array>
#include <memory>
#include <optional>

namespace mirovex {

namespace {

const QString kProgram = QStringLiteral("mirovex-cli");

QString sizeText(int position)
{
    return QString::number(threshSize(position));
}

// One run of a file command against the counter at `address`: every CalROM
// value it learns or writes goes to the journal as it happens.
class CalromRun {
public:
    CalromRun(CliSession &session, int address)
        : m_s(session), m_address(address), m_journal(commandJournal(session.calrom, session.link, session.err)),
          m_reader(session.ops, session.waiter, m_journal,
                   CalromTarget{session.handle, session.port, address, session.delay}, session.calrom.monotonicMs)
    {
    }

    // Returns the exit code as well as printing the reason, so that a command can end with `return
    // run.fail(...)`; readAll and write ignore the code and report failure through their own
    // result.
    int fail(const QString &reason)
    {
        m_s.err << kProgram << ": " << reason << Qt::endl;
        return CliNoAnswer;
    }

    // On nullopt the reason is already on standard error, so the caller returns CliNoAnswer
    // without a second message.
    std::optional<std::array<int, 16>> readAll()
    {
        QString error;
        const auto values = m_reader.readAll(&error);
        if (!values)
            fail(error);
        return values;
    }

    // Writes one cell; false (with the reason said and the refusal journaled
    // as the end of the sequence) when the counter does not take it, or
    // takes it without confirming it.
    bool write(int cell, int value, const QString &what)
    {
        // No command comes back for a cell that cannot be addressed. The step then keeps its
        // starting value, CommandRefused, so nothing is sent and the refusal branch below ends the
        // write.
        const std::optional<QString> command = calromCommand(value, cell, CalromWrite);
        ThresholdStep step = ThresholdStep::CommandRefused;
        if (command)
            transaction(*command, &step);
        // The counter took the command here, so the cell may already hold the new value. This has
        // to stay apart from a refusal, in the journal as well as in the message.
        if (step == ThresholdStep::ReadBackMissing) {
            record(cell, value, CalromOutcome::Unconfirmed);
            fail(QStringLiteral("%1 (cell %2) %3; nothing more was written")
                     .arg(what)
                     .arg(cell)
                     .arg(unconfirmedWriteText(m_address, cell)));
            return false;
        }
        if (step == ThresholdStep::CommandRefused) {
            record(cell, value, CalromOutcome::Aborted);
            fail(QStringLiteral("the counter at address %1 refused the write of %2 (cell %3); nothing more was written")
                     .arg(m_address)
                     .arg(what)
                     .arg(cell));
            return false;
        }
        // Journaled cell by cell, so when a later write of the same restore fails, the journal
        // still shows which cells were already changed.
        record(cell, value, CalromOutcome::Written);
        return true;
    }

    // Says on standard error where a file to be restored came from when that
    // is not where its values now go; counters move between ports and links.
    void noteOrigin(const ThresholdSet &file, const QString &path)
    {
        // Collects just the parts that differ. A file saved at address 3 on port 1 and restored to
        // address 3 on port 2 of the same link is noted as saved from "port 1". A differing
        // address gets this far only with --force, because checkRestore refuses it otherwise.
        QStringList others;
        if (file.address != m_address)
            others << QStringLiteral("address %1").arg(file.address);
        if (file.link != m_s.link)
            others << QStringLiteral("link %1").arg(file.link);
        if (file.port != m_s.port)
            others << QStringLiteral("port %1").arg(file.port);
        if (!others.isEmpty())
            m_s.err << kProgram << ": note: " << path << " was saved from " << others.join(QStringLiteral(", "))
                    << QStringLiteral("; its values go to address %1 on link %2, port %3")
                           .arg(m_address)
                           .arg(m_s.link)
                           .arg(m_s.port)
                    << Qt::endl;
    }

    // Stamps the values with where this run read them; checkRestore later compares the address,
    // and noteOrigin the address, link and port.
    ThresholdSet setOf(const std::array<int, 16> &values) const
    {
        ThresholdSet set;
        set.address = m_address;
        set.link = m_s.link;
        set.port = m_s.port;
        // The context's clock wins when one is set, otherwise the system clock is used; either way
        // the time is kept in UTC, independent of the local time zone.
        set.time = m_s.calrom.now ? m_s.calrom.now().toUTC() : QDateTime::currentDateTimeUtc();
        set.values = values;
        return set;
    }

    // Prints each position where the counter and the file differ; true when
    // they are the same.
    bool compare(const std::array<int, 16> &counter, const ThresholdSet &file)
    {
        // The differences are the command's result, so they go to standard output rather than
        // standard error. They may stay buffered until Cli::runLinked flushes the stream after the
        // command.
        const QStringList differences = thresholdDifferences(counter, file);
        for (const QString &line : differences)
            m_s.out << line << '\n';
        return differences.isEmpty();
    }

private:
    QString transaction(const QString &command, ThresholdStep *step)
    {
        return m_s.ops.thresholdTransaction(m_s.handle, m_s.port, m_address, command, m_s.delay, step);
    }

    // The value is the one sent, whatever became of it: aborted and unconfirmed writes carry it
    // too, so a journal entry has to be read together with its outcome.
    void record(int cell, std::optional<int> value, CalromOutcome outcome)
    {
        m_journal.record(CalromRecord{m_s.port, m_address, cell, std::nullopt, value, outcome});
    }

    CliSession &m_s;
    int m_address;
    // Must stay declared before m_reader: members are initialised in declaration order, and the
    // reader's constructor is handed this journal.
    CalromJournal m_journal;
    CalromPositionReader m_reader;
};

// All sixteen values are read before the target is touched, so a failed read leaves an existing
// file as it was.
int save(CliSession &s, int address, const QString &path)
{
    CalromRun run(s, address);
    const auto values = run.readAll();
    if (!values)
        return CliNoAnswer;
    QString error;
    // Only "-" is handled here; a path such as /dev/stdout goes on to writeThresholdFile.
    if (path == QLatin1String("-")) {
        // Standard output: the file's bytes after anything printed before.
        s.out.flush();
        if (!writeToStandardOutput(thresholdFileText(run.setOf(*values)), &error))
            return run.fail(QStringLiteral("cannot write the file to standard output: %1").arg(error));
        return CliOk;
    }
    // Both texts go in through one arg call, so a "%2" inside the path is not mistaken for a
    // placeholder.
    if (!writeThresholdFile(path, run.setOf(*values), &error))
        return run.fail(QStringLiteral("cannot write %1: %2").arg(path, error));
    return CliOk;
}

// Stops at the first write that fails and rolls nothing back: cells written before it keep their
// new values, and running the command again starts from the first cell.
int restore(CliSession &s, int address, const ThresholdSet &file, const QString &path)
{
    CalromRun run(s, address);
    run.noteOrigin(file, path);
    // The window's order, size 100 included.
    for (const CellWrite &w : tableWrites(file.values, true)) {
        const QString what =
            w.cell == CellSixAddress ? QStringLiteral("cell 6") : QStringLiteral("size ") + sizeText(w.position);
        if (!run.write(w.cell, w.value, what))
            return CliNoAnswer;
    }
    // The exit code rests on a fresh read of the sixteen positions, not on the acknowledgements of
    // the single writes.
    const auto values = run.readAll();
    if (!values)
        return CliNoAnswer;
    return run.compare(*values, file) ? CliOk : CliDifferent;
}

int diff(CliSession &s, int address, const ThresholdSet &file)
{
    CalromRun run(s, address);
    const auto values = run.readAll();
    if (!values)
        return CliNoAnswer;
    return run.compare(*values, file) ? CliOk : CliDifferent;
}

} // namespace

CalromJournal commandJournal(const CalromCliContext &context, const QString &link, QTextStream &err)
{
    // Without a clock in the context the journal keeps its own.
    CalromJournal journal(context.journalFolder);
    journal.setLink(link);
    if (context.now)
        journal.setClock(context.now);
    // The path is copied for the report because the journal is returned by value, and a reference
    // to this local could dangle. `err` is captured by reference, so the stream must outlive the
    // journal.
    const QString path = journal.path();
    journal.setFailureReport(
        [&err, path] { err << kProgram << ": the calibration journal " << path << " cannot be written" << Qt::endl; });
    return journal;
}

namespace {

// A file that cannot be written for want of its folder is refused before
// anything is sent.
CliCommand checkSave(const CommandWords &w, QString *error)
{
    const int address = w.address;
    // Index 2 is in range because parseCommand has already checked the word count: word 0 is the
    // command, word 1 the address, word 2 the file.
    const QString &path = w.words.at(2);
    const QFileInfo target(path);
    const bool stream = path == QLatin1String("-") || isStreamTarget(path);
    // absolutePath() leaves out the file name, so for "cal/three.txt" the folder "cal" must exist,
    // and a bare name is looked up in the current folder. Stream targets skip the test.
    if (!stream && (target.isDir() || !QFileInfo(target.absolutePath()).isDir())) {
        *error = QStringLiteral("cannot write %1: no such folder, or a folder of that name").arg(path);
        // An empty command together with the error text is what Cli::run turns into a usage error,
        // before a link is made.
        return {};
    }
    return [address, path](CliSession &s) { return save(s, address, path); };
}

std::optional<ThresholdSet> readFile(const QString &path, QString *error)
{
    QString reason;
    std::optional<ThresholdSet> file = readThresholdFile(path, &reason);
    if (!file)
        *error = QStringLiteral("%1 is refused: %2").arg(path, reason);
    return file;
}

// The file is read, and its address compared, before anything is sent.
CliCommand checkRestore(const CommandWords &w, QString *error)
{
    const int address = w.address;
    const QString &path = w.words.at(2);
    const std::optional<ThresholdSet> file = readFile(path, error);
    if (!file)
        return {};
    const ThresholdSet &set = *file;
    // Another counter's calibration is never written unasked.
    if (set.address != address && !w.has(QStringLiteral("force"))) {
        *error = QStringLiteral("%1 was saved from the counter at address %2, not %3; nothing was sent "
                                "(--force writes it to %3 all the same)")
                     .arg(path)
                     .arg(set.address)
                     .arg(address);
        return {};
    }
    // Although `set` and `path` are references here, the capture copies what they refer to. The
    // command therefore outlives this function's locals, and writes the values that were checked
    // even if the file changes meanwhile.
    return [address, set, path](CliSession &s) { return restore(s, address, set, path); };
}

// Unlike checkRestore, this does not compare addresses: a file saved from address 3 can be
// compared with the counter at address 5, without a refusal or a note, since no threshold is
// written.
CliCommand checkDiff(const CommandWords &w, QString *error)
{
    const int address = w.address;
    const std::optional<ThresholdSet> file = readFile(w.words.at(2), error);
    if (!file)
        return {};
    const ThresholdSet &set = *file;
    return [address, set](CliSession &s) { return diff(s, address, set); };
}

} // namespace

QList<CliCommandEntry> calromFileCommands()
{
    const QString file = QStringLiteral("ADDR FILE");
    // Cli::run asserts that a command's exit code is in its entry's list, so a new return code has
    // to be added here too. A save compares nothing and so leaves out CliDifferent.
    const QList<CliExit> read{CliOk, CliNoAnswer, CliUsageError, CliLinkUnusable};
    const QList<CliExit> compare = read + QList<CliExit>{CliDifferent};
    // The `false` after each entry's options is its json field, which makes parseCommand refuse
    // --json for these commands. The order here is also their order in the help.
    return {
        CliCommandEntry{QStringLiteral("calrom-save"),
                        file,
                        {{QStringLiteral("calrom-save ADDR FILE"),
                          {QStringLiteral("read the sixteen thresholds into a threshold file;"),
                           QStringLiteral("FILE - (or /dev/stdout) writes it to standard output")}}},
                        {},
                        false,
                        read,
                        checkSave},
        CliCommandEntry{QStringLiteral("calrom-restore"),
                        file,
                        {{QStringLiteral("calrom-restore [--force] ADDR FILE"),
                          {QStringLiteral("write a threshold file's sixteen values (and cell 6)"),
                           QStringLiteral("into the counter, read them back and compare; a file"),
                           QStringLiteral("saved from another address is refused (exit 2)"),
                           QStringLiteral("unless --force is given")},
                          {QStringLiteral("write a threshold file's sixteen values (and cell 6) into the counter, "
                                          "read them back and compare. A file saved from another address is "
                                          "refused (exit code 2) and nothing is sent, unless --force is given; "
                                          "another link or port is only noted on standard error. A write the "
                                          "counter acknowledged but whose read-back was lost stops the restore "
                                          "with \"written but not confirmed\" (exit code 1).")}}},
                        {CliOption{QStringLiteral("force"),
                                   QString(),
                                   {QStringLiteral("calrom-restore only: write a file saved from another address")},
                                   false,
                                   {QStringLiteral("only with calrom-restore: write a file saved from another "
                                                   "address, which it refuses otherwise")}}},
                        false,
                        compare,
                        checkRestore},
        CliCommandEntry{QStringLiteral("calrom-diff"),
                        file,
                        {{QStringLiteral("calrom-diff ADDR FILE"),
                          {QStringLiteral("compare the counter's thresholds with a file; prints"),
                           QStringLiteral("\"SIZE: counter VALUE, file VALUE\" per difference")}}},
                        {},
                        false,
                        compare,
                        checkDiff},
    };
}

QString unconfirmedWriteText(int address, int cell)
{
    // The calrom command takes a size, not a cell, so the cell number is divided by four: cell 10
    // at address 3 gives `mirovex-cli calrom 3 2.5`. The divisor must stay a floating-point 4.0,
    // as whole-number division would turn 10 into size 2, a different cell.
    return QStringLiteral("written but not confirmed: read it back with `%1 calrom %2 %3`")
        .arg(kProgram)
        .arg(address)
        .arg(QString::number(cell / 4.0));
}

} // namespace mirovex
