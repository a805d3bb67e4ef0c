// The session log: a line that cannot be written is told once, and the
// session keeps going.
#include "device/bus/SessionLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;

class TestSessionLog : public QObject {
    Q_OBJECT
private slots:
    void aFailedWriteIsToldOnceWithItsReason()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs /dev/full");
#endif
        SessionLog log;
        QVERIFY2(log.open(QStringLiteral("/dev/full")), qPrintable(log.errorString()));
        QStringList reports;
        log.setFailureReporter([&reports](const QString &reason) { reports << reason; });
        for (int i = 0; i < 3; ++i)
            log.write(QStringLiteral("CALL GetSizes 1 3 - -> \"A\""));
        QCOMPARE(reports, QStringList{QStringLiteral("No space left on device")});
        QCOMPARE(log.failure(), QStringLiteral("No space left on device"));
    }

    // A reporter that logs what it shows (as the window's status line does)
    // is not called again from inside itself.
    void aReporterThatWritesToTheLogIsNotReentered()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs /dev/full");
#endif
        SessionLog log;
        QVERIFY(log.open(QStringLiteral("/dev/full")));
        int reports = 0;
        log.setFailureReporter([&](const QString &reason) {
            ++reports;
            log.write(QStringLiteral("STATUS 1 \" Session log cannot be written: %1\"").arg(reason));
        });
        log.write(QStringLiteral("STATUS 0 \" Reading\""));
        QCOMPARE(reports, 1);
    }

    void linesThatAreWrittenTellNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("session.log"));
        SessionLog log;
        QVERIFY(log.open(path));
        int reports = 0;
        log.setFailureReporter([&reports](const QString &) { ++reports; });
        log.write(QStringLiteral("TONE 100"));
        log.write(QStringLiteral("TONE 200"));
        QCOMPARE(reports, 0);
        QCOMPARE(log.failure(), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last newline
        QVERIFY2(lines.at(0).endsWith(" TONE 100") && lines.at(1).endsWith(" TONE 200"), file.fileName().toLocal8Bit());
    }
};

QTEST_GUILESS_MAIN(TestSessionLog)
#include "test_session_log.moc"
