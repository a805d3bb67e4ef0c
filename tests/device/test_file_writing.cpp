// The one writer of whole files and the appender of record files: a write
// that fails half way leaves the old file and the system's reason; a record
// never glues onto a line a crash or a full disk cut short.
#include "support/device/FullDisk.h"

#include "device/records/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// A device that takes at most `room` bytes in all, `perWrite` at a time,
// and then fails as a disk does: a write that can take part of its bytes
// returns the short count with errno set, one that can take none returns -1
// with the device's reason.
class FillingDevice final : public QIODevice {
public:
    FillingDevice(qint64 room, qint64 perWrite) : m_room(room), m_perWrite(perWrite)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray taken;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 take = std::min({length, m_perWrite, m_room - qint64(taken.size())});
        if (take <= 0) {
            setErrorString(qt_error_string(ENOSPC));
            errno = ENOSPC;
            return -1;
        }
        taken.append(data, take);
        if (take < length)
            errno = ENOSPC;
        return take;
    }

private:
    qint64 m_room;
    qint64 m_perWrite;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFileWriting : public QObject {
    Q_OBJECT

private slots:
    void wholeFileOrTheOldOne_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("written");

        // The process may write no file beyond 4,096 bytes here: the write
        // past that fails as on a full disk. A small file fails only at
        // its final flush when writes are buffered.
        QTest::newRow("a file that fits replaces the old one") << 1247 << true;
        QTest::newRow("a small file that cannot be stored keeps the old one") << 4200 << false;
        QTest::newRow("a large file that cannot be stored keeps the old one") << 100000 << false;
    }
    void wholeFileOrTheOldOne()
    {
        QFETCH(int, size);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        const QByteArray old(1247, 'o');
        QVERIFY(put(path, old));
        const QByteArray data(size, 'n');

        QString error;
        bool ok = false;
        {
            FileSizeLimit limit(4096);
            ok = writeWholeFile(path, data, &error);
        }

        QCOMPARE(ok, written);
        QCOMPARE(contents(path), written ? data : old);
        QCOMPARE(error, written ? QString() : qt_error_string(EFBIG));
        // Nothing of the attempt is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.json"});
    }

    void wholeFileInAFolderThatIsMissingSaysWhy()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!writeWholeFile(dir.filePath(QStringLiteral("missing/s.json")), "x", &error));
        QCOMPARE(error, qt_error_string(ENOENT));
    }

    void writeAllGoesOnAfterShortWrites_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("perWrite");
        QTest::addColumn<bool>("ok");

        QTest::newRow("a device taking a few bytes at a time gets them all") << 100 << 3 << true;
        QTest::newRow("a device that fills half way fails with its reason") << 10 << 3 << false;
        QTest::newRow("a device with no room fails with its reason") << 0 << 100 << false;
    }
    void writeAllGoesOnAfterShortWrites()
    {
        QFETCH(int, room);
        QFETCH(int, perWrite);
        QFETCH(bool, ok);
        FillingDevice device(room, perWrite);
        const QByteArray data("0123456789abcdefghij");

        QString error;
        QCOMPARE(writeAll(device, data, &error), ok);
        QCOMPARE(device.taken, data.left(room));
        QCOMPARE(error, ok ? QString() : qt_error_string(ENOSPC));
    }

    void recordIsOneWriteWholeOrAFailure_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");

        QTest::newRow("a record that fits") << 100 << true << QString();
        QTest::newRow("a short write is a failure with the system's reason") << 4 << false << qt_error_string(ENOSPC);
        QTest::newRow("no room at all") << 0 << false << qt_error_string(ENOSPC);
    }
    void recordIsOneWriteWholeOrAFailure()
    {
        QFETCH(int, room);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        FillingDevice device(room, 100);

        QString error;
        QCOMPARE(appendRecord(device, "a record\n", &error), ok);
        QCOMPARE(error, reason);
        // One write: what did not go in is not tried again.
        QCOMPARE(device.taken, QByteArray("a record\n").left(room));
    }

    void recordStartsALineOfItsOwn_data()
    {
        QTest::addColumn<QByteArray>("before"); // "(none)": no file yet
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("a new file") << QByteArray("(none)") << QByteArray("\n") << QByteArray("rec\n");
        QTest::newRow("an empty file") << QByteArray() << QByteArray("\n") << QByteArray("rec\n");
        QTest::newRow("whole lines are appended to") << QByteArray("a\n") << QByteArray("\n") << QByteArray("a\nrec\n");
        QTest::newRow("a torn line is ended first")
            << QByteArray("a\n{\"time\":\"2026") << QByteArray("\n") << QByteArray("a\n{\"time\":\"2026\nrec\n");
        QTest::newRow("a torn CSV row is ended with CRLF") << QByteArray("h\r\n2026-12-17T06:48:") << QByteArray("\r\n")
                                                           << QByteArray("h\r\n2026-12-17T06:48:\r\nrec\n");
        QTest::newRow("a CSV row cut between CR and LF gets its LF")
            << QByteArray("h\r\nrow\r") << QByteArray("\r\n") << QByteArray("h\r\nrow\r\nrec\n");
    }
    void recordStartsALineOfItsOwn()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, lineEnd);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("records"));
        if (before != "(none)")
            QVERIFY(put(path, before));

        QFile file(path);
        QString error;
        QVERIFY2(openForRecords(file, lineEnd, &error), qPrintable(error));
        QVERIFY2(appendRecord(file, "rec\n", &error), qPrintable(error));
        file.close();

        QCOMPARE(contents(path), after);
    }

    void tornLineThatCannotBeEndedIsAFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("records"));
        QVERIFY(put(path, "whole\ntorn"));
        QFile file(path);
        QString error;
        bool ok = true;
        {
            FileSizeLimit limit(10);
            ok = openForRecords(file, "\n", &error);
        }
        QVERIFY(!ok);
        QVERIFY(!file.isOpen());
        QCOMPARE(error, qt_error_string(EFBIG));
        QCOMPARE(contents(path), QByteArray("whole\ntorn"));
    }
};

QTEST_GUILESS_MAIN(TestFileWriting)
#include "test_file_writing.moc"
