// The calibration journal of a program killed at any moment: mirovex-cli
// reading thresholds on the demo bus (each read journaled as it happens) is
// killed with SIGKILL at random moments, again and again, into one journal.
// Every line left must be whole.
#include "support/device/Programs.h"

#include "device/records/CalromJournal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace mirovex;
using namespace mirovex::test;

class TestJournalKill : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString journalPath() const { return m_dir.filePath(QStringLiteral("data/Mirovex/") + CalromJournal::fileName()); }

    // Starts calrom-save of counter 1 with a wait after each command, so
    // the sixteen journaled reads take a while.
    void start(QProcess &process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(environment);
        process.start(builtFile(QStringLiteral("tools/mirovex-cli")),
                      {QStringLiteral("--link"), QStringLiteral("sim"), QStringLiteral("--delay"), QStringLiteral("20"),
                       QStringLiteral("calrom-save"), QStringLiteral("1"), m_dir.filePath(QStringLiteral("s.json"))});
    }

    // The journal's lines; *whole counts those that parse.
    QList<QByteArray> journalLines(int *whole)
    {
        QFile file(journalPath());
        QList<QByteArray> lines;
        *whole = 0;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (parseJournalLine(line))
                ++*whole;
        }
        return lines;
    }

private slots:
    void killedAtAnyMomentLeavesOnlyWholeLines()
    {
        QVERIFY(m_dir.isValid());
        // One run to its end: how long the sixteen reads take.
        QProcess full;
        QElapsedTimer clock;
        clock.start();
        start(full);
        QVERIFY(full.waitForFinished(60000));
        QCOMPARE(full.exitCode(), 0);
        const qint64 runMs = clock.elapsed();
        int whole = 0;
        QCOMPARE(journalLines(&whole).size(), 17); // the last one is empty: the file ends with a line end
        QCOMPARE(whole, 16);

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const QString context = QStringLiteral("seed %1, a run takes %2 ms").arg(seed).arg(runMs);
        int cutShort = 0; // runs killed after some of their lines and before the last
        for (int kill = 0; kill < 60; ++kill) {
            const int before = whole;
            QProcess process;
            start(process);
            QVERIFY(process.waitForStarted(10000));
            QThread::msleep(random.bounded(quint32(runMs) + 1));
            process.kill();
            QVERIFY(process.waitForFinished(10000));

            const QList<QByteArray> lines = journalLines(&whole);
            QVERIFY2(lines.constLast().isEmpty(), qPrintable(context + QStringLiteral(": the last line is cut")));
            QCOMPARE(whole, lines.size() - 1);
            if (whole > before && whole < before + 16)
                ++cutShort;
        }
        // The kills fell while the journal was being written, not only
        // before or after.
        QVERIFY2(cutShort > 0, qPrintable(context));
    }
};

QTEST_GUILESS_MAIN(TestJournalKill)
#include "test_journal_kill.moc"
