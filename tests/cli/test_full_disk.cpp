// mirovex-cli on a file system that fills up: a file it writes whole is
// written whole or the old one stays, and a journal line the disk cut short
// is never glued to the next one. The built tool runs on a 64 KiB tmpfs of
// its own.
#include "support/device/FullDisk.h"
#include "support/device/Programs.h"

#include "device/records/CalromJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // The script on the small disk, with $CLI, $OUT (outside the disk, for
    // what the test looks at afterwards) and its own settings and data.
    ProgramRun onSmallDisk(const QString &script, const QString &dataHome)
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("CLI"), builtFile(QStringLiteral("tools/mirovex-cli")));
        environment.insert(QStringLiteral("OUT"), path(QStringLiteral("out")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        return runOnSmallDisk(path(QStringLiteral("disk")), script, environment);
    }

private slots:
    void initTestCase()
    {
        const QString unavailable = smallDiskUnavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        for (const char *folder : {"disk", "out", "config", "data"})
            QVERIFY(QDir(m_dir->path()).mkdir(QLatin1String(folder)));
    }

    void calromSaveOnAFullDiskKeepsTheOldFileAndExits1()
    {
        const ProgramRun run = onSmallDisk(QStringLiteral(R"(
"$CLI" --link sim calrom-save 1 "$DISK/s.json" || exit 90
cp "$DISK/s.json" "$OUT/good.json"
dd if=/dev/zero of="$DISK/fill" bs=1k 2>/dev/null
"$CLI" --link sim calrom-save 1 "$DISK/s.json"
echo "exit $?"
cp "$DISK/s.json" "$OUT/s.json"
ls -A "$DISK"
)"),
                                           path(QStringLiteral("data")));

        QCOMPARE(run.exitCode, 0);
        const QByteArray good = contents(path(QStringLiteral("out/good.json")));
        QVERIFY(good.size() > 1000);
        QCOMPARE(run.out, QStringLiteral("exit 1\nfill\ns.json\n"));
        QCOMPARE(contents(path(QStringLiteral("out/s.json"))), good);
        QCOMPARE(run.err, QStringLiteral("mirovex-cli: cannot write %1/s.json: No space left on device\n")
                              .arg(path(QStringLiteral("disk"))));
    }

    void journalLineCutByAFullDiskStaysOnALineOfItsOwn()
    {
        // A journal whose last page has 60 bytes left when the disk is full:
        // the next line is cut after 60 bytes. Once there is room again the
        // line after it must start a line of its own.
        const ProgramRun run = onSmallDisk(QStringLiteral(R"(
journal="$DISK/Mirovex/calrom-journal.jsonl"
"$CLI" --link sim calrom 1 2 >/dev/null || exit 90
pad=$((4036 - $(stat -c %s "$journal") - 1))
head -c $pad /dev/zero | tr '\0' ' ' >> "$journal"
echo >> "$journal"
dd if=/dev/zero of="$DISK/fill" bs=4k 2>/dev/null
"$CLI" --link sim calrom 1 3
echo "full $?"
rm "$DISK/fill"
"$CLI" --link sim calrom 1 4
echo "room $?"
cp "$journal" "$OUT/journal"
)"),
                                           path(QStringLiteral("disk")));

        QCOMPARE(run.exitCode, 0);
        // The reads themselves went on; the failure was said once.
        QCOMPARE(run.out, QStringLiteral("12 450\nfull 0\n16 600\nroom 0\n"));
        QCOMPARE(
            run.err,
            QStringLiteral("mirovex-cli: the calibration journal %1/Mirovex/calrom-journal.jsonl cannot be written\n")
                .arg(path(QStringLiteral("disk"))));

        QList<QByteArray> lines = contents(path(QStringLiteral("out/journal"))).split('\n');
        QCOMPARE(lines.takeLast(), QByteArray()); // it ends with a line end
        QCOMPARE(lines.size(), 4);
        QCOMPARE(parseJournalLine(lines.at(0))->record.cell, 8);
        QVERIFY(lines.at(1).trimmed().isEmpty());
        QCOMPARE(lines.at(2).size(), 60);
        QVERIFY(!parseJournalLine(lines.at(2)));
        QString error;
        const auto last = parseJournalLine(lines.at(3), &error);
        QVERIFY2(last, qPrintable(error));
        QCOMPARE(last->record.cell, 16);
        QCOMPARE(last->record.value, 600);
        int unreadable = -1;
        recentJournalEntries(path(QStringLiteral("out/journal")), 1, last->time, &unreadable);
        QCOMPARE(unreadable, 1);
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "test_full_disk.moc"
