/*
 * Checks the CalROM journal, a text file with one JSON object per line, from single lines up to
 * whole files. The first tests turn entries into lines and back and feed the parser damaged lines.
 * The later ones let a CalromJournal append to files in temporary folders, or write such files by
 * hand, and read them back. A clock set by the test fixes the time wherever the result depends on
 * it.
 */
#include "device/records/CalromJournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;

// Lets a JournalEntry be stored in a QVariant, which the test data table needs for its entry
// column.
Q_DECLARE_METATYPE(mirovex::JournalEntry)

namespace {

const QDateTime kNoon(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC);

// Link "sim" and port 1 are fixed here, so a test that compares against these entries must have
// its journal use the same two.
JournalEntry entry(int address, int cell, std::optional<int> before, std::optional<int> value, CalromOutcome outcome,
                   const QDateTime &time = kNoon)
{
    return JournalEntry{time, QStringLiteral("sim"), CalromRecord{1, address, cell, before, value, outcome}};
}

} // namespace

class TestCalromJournal : public QObject {
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<JournalEntry>("entry");
        QTest::addColumn<QByteArray>("line");

        // The expected bytes fix the layout too: keys in alphabetical order, no spaces, UTC time
        // with milliseconds, and null for a missing number. The size is not part of the record; it
        // is the cell divided by four, here 8 / 4 = 2.
        QTest::newRow("a read value with no earlier value known")
            << entry(3, 8, std::nullopt, 161, CalromOutcome::Read)
            << QByteArray(R"({"address":3,"before":null,"cell":8,"link":"sim","outcome":"read","port":1,"size":2,)"
                          R"("time":"2026-01-02T12:00:00.000Z","value":161})");
        QTest::newRow("a write keeps the value it replaced")
            << entry(3, 400, 47116, 47185, CalromOutcome::Written)
            << QByteArray(R"({"address":3,"before":47116,"cell":400,"link":"sim","outcome":"written","port":1,)"
                          R"("size":100,"time":"2026-01-02T12:00:00.000Z","value":47185})");
        // Cell 10 gives 2.5, so the division must not drop the fraction.
        QTest::newRow("a half size cell gives a half size")
            << entry(3, 10, std::nullopt, 300, CalromOutcome::Refused)
            << QByteArray(R"({"address":3,"before":null,"cell":10,"link":"sim","outcome":"refused","port":1,)"
                          R"("size":2.5,"time":"2026-01-02T12:00:00.000Z","value":300})");
        QTest::newRow("an aborted read has no value")
            << entry(3, 24, 1205, std::nullopt, CalromOutcome::Aborted)
            << QByteArray(R"({"address":3,"before":1205,"cell":24,"link":"sim","outcome":"aborted","port":1,)"
                          R"("size":6,"time":"2026-01-02T12:00:00.000Z","value":null})");
        QTest::newRow("a write acknowledged but not read back is unconfirmed")
            << entry(3, 20, 904, 900, CalromOutcome::Unconfirmed)
            << QByteArray(R"({"address":3,"before":904,"cell":20,"link":"sim","outcome":"unconfirmed","port":1,)"
                          R"("size":5,"time":"2026-01-02T12:00:00.000Z","value":900})");
    }

    void lines()
    {
        QFETCH(JournalEntry, entry);
        QFETCH(QByteArray, line);
        // The comparison is byte for byte, so a renamed or reordered key fails here. Parsing the
        // same line then has to give back an equal entry, which shows that nothing is lost on the
        // way.
        QCOMPARE(journalLine(entry), line);
        QString error;
        const auto parsed = parseJournalLine(line, &error);
        QVERIFY2(parsed, qPrintable(error));
        QVERIFY(*parsed == entry);
    }

    void refusedLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason");

        const QByteArray good = journalLine(entry(3, 8, 160, 161, CalromOutcome::Written));
        // Each call edits a fresh copy, so good stays intact for the next row. If the searched
        // text is absent, the line stays valid and the row fails, so these texts must follow any
        // change of the line format.
        const auto with = [&](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
        // Dropping the last five bytes, :161}, leaves a key without a value and an object that is
        // never closed.
        QTest::newRow("a line cut short") << good.left(good.size() - 5) << "not JSON";
        // The searched text is 8 bytes long, so adding 9 keeps one letter of the link and ends the
        // line inside an open string.
        const QByteArray inText = good.left(good.indexOf("\"link\":\"") + 9);
        QTest::newRow("a line cut inside a text is refused at its end, not past it")
            << inText << QStringLiteral("not JSON: unterminated string at offset %1").arg(inText.size());
        // The JSON holds the escape \n, which the parser decodes to a real line break. The message
        // must escape it again, or one error would spread over two lines.
        QTest::newRow("a time holding a line break is shown on one line")
            << with("12:00:00.000Z", "12:00\\n") << "time: \"2026-01-02T12:00\\n\" is no UTC time";
        QTest::newRow("a time without its zone") << with("12:00:00.000Z", "12:00:00.000") << "time:";
        QTest::newRow("an outcome the journal does not know") << with("\"written\"", "\"erased\"") << "outcome:";
        QTest::newRow("a value beyond one CalROM word") << with("\"value\":161", "\"value\":70000") << "value:";
        QTest::newRow("a value that is not whole") << with("\"value\":161", "\"value\":16.5") << "value:";
        QTest::newRow("no cell") << with("\"cell\":8,", "") << "cell:";
    }

    void refusedLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!parseJournalLine(line, &error));
        // Rows give just the start of the message, so the wording after the field name may change
        // unless a row spells it out.
        QVERIFY2(error.startsWith(reason), qPrintable(error));
    }

    void recordAppendsLinesWithTimeAndLink()
    {
        QTemporaryDir dir;
        // Neither new nor folder exists yet, so record() has to create both levels before it can
        // write.
        CalromJournal journal(dir.filePath(QStringLiteral("new/folder")));
        journal.setLink(QStringLiteral("serial"));
        QDateTime now = kNoon;
        // The clock captures now by reference; moving now forward below therefore changes the time
        // of the next record.
        journal.setClock([&now] { return now; });
        journal.record(CalromRecord{2, 7, 8, std::nullopt, 161, CalromOutcome::Read});
        now = now.addSecs(1);
        journal.record(CalromRecord{2, 7, 8, 161, 170, CalromOutcome::Written});

        // The journal object is still alive here, so the lines must have reached the file by the
        // time record() returns.
        QFile file(journal.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // two lines, each ended
        QVERIFY(lines.at(2).isEmpty());
        const auto second = parseJournalLine(lines.at(1));
        QVERIFY(second);
        QCOMPARE(second->link, QStringLiteral("serial"));
        QCOMPARE(second->time, kNoon.addSecs(1));
        QCOMPARE(second->record.before, std::optional<int>(161));
        QCOMPARE(second->record.value, std::optional<int>(170));
        QVERIFY(!journal.failed());
    }

    void unwritableJournalIsReportedOnceAndWorkGoesOn()
    {
        QTemporaryDir dir;
        // A file where the journal's folder should be.
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        // Opening for writing creates the file. No folder can then be made under that path, so
        // every attempt to record fails.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        CalromJournal journal(blocker + QStringLiteral("/journal"));
        int reports = 0;
        journal.setFailureReport([&reports] { ++reports; });
        // Three failed writes must give one report, while failed() keeps telling that the journal
        // is not being written.
        for (int i = 0; i < 3; ++i)
            journal.record(CalromRecord{1, 3, 8, std::nullopt, 160, CalromOutcome::Written});
        QCOMPARE(reports, 1);
        QVERIFY(journal.failed());
    }

    void recentEntriesAreThoseOfTheAddressInTheLastDay()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(CalromJournal::fileName());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Exactly 24 hours before noon is already too old: the window leaves out its start and
        // includes its end, so justNow counts.
        const JournalEntry dayOld = entry(3, 8, 150, 160, CalromOutcome::Written, kNoon.addSecs(qint64{-24} * 3600));
        const JournalEntry hourOld = entry(3, 12, 450, 455, CalromOutcome::Written, kNoon.addSecs(-3600));
        const JournalEntry otherCounter = entry(4, 12, 450, 455, CalromOutcome::Written, kNoon.addSecs(-3600));
        const JournalEntry justNow = entry(3, 16, std::nullopt, 600, CalromOutcome::Read, kNoon);
        // One second after the given time, so it is left out although the address matches.
        const JournalEntry later = entry(3, 20, std::nullopt, 900, CalromOutcome::Read, kNoon.addSecs(1));
        for (const JournalEntry &e : {dayOld, hourOld, otherCounter, justNow, later})
            file.write(journalLine(e) + '\n');
        file.write("{\"address\":3,\"cell\"\n"); // cut short by a crash
        file.close();

        // Starts at a value the count cannot have, which shows that the call sets it.
        int unreadable = -1;
        const QList<JournalEntry> recent = recentJournalEntries(path, 3, kNoon, &unreadable);
        // Of five valid lines two remain, in file order: dayOld and later miss the window, and
        // otherCounter has address 4. None of these three counts as unreadable; the cut line alone
        // does.
        QCOMPARE(recent.size(), 2);
        QVERIFY(recent.at(0) == hourOld);
        QVERIFY(recent.at(1) == justNow);
        QCOMPARE(unreadable, 1);
        // A missing file is an empty journal, not an error, and the count left from the call
        // before is reset to 0.
        QVERIFY(recentJournalEntries(dir.filePath(QStringLiteral("none.jsonl")), 3, kNoon, &unreadable).isEmpty());
        QCOMPARE(unreadable, 0);
    }

    void recordAfterATornLineStartsALineOfItsOwn()
    {
        QTemporaryDir dir;
        CalromJournal journal(dir.path());
        journal.setLink(QStringLiteral("sim"));
        journal.setClock([] { return kNoon; });
        const JournalEntry whole = entry(3, 8, std::nullopt, 161, CalromOutcome::Read, kNoon.addSecs(-60));
        // The disk filled 60 bytes into a line.
        const QByteArray torn = journalLine(entry(3, 12, 450, 455, CalromOutcome::Written)).left(60);
        QFile file(journal.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(journalLine(whole) + '\n' + torn);
        // Closing flushes the torn bytes to disk, so record() finds them at the end of the file.
        file.close();

        journal.record(CalromRecord{1, 3, 16, std::nullopt, 600, CalromOutcome::Read});

        QVERIFY(file.open(QIODevice::ReadOnly));
        // record() has to end the torn line first. Without that break the new entry would be glued
        // to it and both would be unreadable. The torn bytes themselves stay as they were, and the
        // empty last part comes from the final line break.
        QCOMPARE(file.readAll().split('\n'),
                 (QList<QByteArray>{journalLine(whole), torn,
                                    journalLine(entry(3, 16, std::nullopt, 600, CalromOutcome::Read)), QByteArray()}));
        int unreadable = -1;
        // The entries before and after the torn line are both found, so one bad line does not stop
        // the reading.
        QCOMPARE(recentJournalEntries(journal.path(), 3, kNoon, &unreadable).size(), 2);
        QCOMPARE(unreadable, 1);
        QVERIFY(!journal.failed());
    }
};

QTEST_GUILESS_MAIN(TestCalromJournal)
#include "test_calrom_journal.moc"
