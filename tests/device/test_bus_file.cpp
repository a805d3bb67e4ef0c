// What the bus-file reader accepts as a file at all, and that its check for
// repeated keys looks only at keys.
#include "device/sim/BusFile.h"
#include "device/sim/BusModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

using namespace mirovex;

// Hands files and JSON texts to the bus-file reader and compares the exact reason or key place it
// reports. The size limit is tried from both sides, at 16777216 bytes and one more, with files
// that differ only in padding. Repeated keys are put to firstRepeatedKey() directly, and one
// document full of misleading values is also loaded into a BusModel to show that it plays its
// replies. Ordinary files and the FIFO live in m_dir, so its validity is checked first.
class TestBusFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Returns the full path for use in a data row. It aborts on failure because QVERIFY returns
    // without a value and cannot be used in a function that returns a QString.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A valid bus file of exactly `size` bytes: one silent counter, padded with blanks.
    static QByteArray paddedBus(qint64 size)
    {
        // This text is 30 bytes long, so size must be at least that. Blanks after the closing
        // brace are legal JSON, so the file grows without a change of meaning.
        QByteArray json(R"({"counters": [{"address": 7}]})");
        json.append(QByteArray(size - json.size(), ' '));
        return json;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void onlyASmallRegularFileIsRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error"); // %1 is the path
#ifdef Q_OS_UNIX
        QTest::newRow("an endless device is refused before reading")
            << "/dev/zero"
            << "%1: not a regular file (a bus file is a plain JSON file)";
        // mkfifo fails if the name already exists, hence the removal first. Opening a FIFO to read
        // normally blocks until someone opens it to write, so a reader that opened first would
        // hang here.
        const QString fifo = m_dir.filePath(QStringLiteral("bus.fifo"));
        QFile::remove(fifo);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::newRow("a FIFO nobody writes to is refused, not waited on")
            << fifo << "%1: not a regular file (a bus file is a plain JSON file)";
#endif
        QTest::newRow("a folder") << m_dir.path() << "%1: not a regular file (a bus file is a plain JSON file)";
        QTest::newRow("one byte over 16 MiB")
            << write(QStringLiteral("big.json"), paddedBus(MaxBusFileBytes + 1))
            << "%1: 16777217 bytes, more than the 16777216 bytes (16 MiB) a bus file may have";
        QTest::newRow("a missing file") << m_dir.filePath(QStringLiteral("none.json"))
                                        << "%1: cannot be read: No such file or directory";
    }
    // Each path must yield no model and a reason that matches word for word once the path is put
    // in for %1.
    void onlyASmallRegularFileIsRead()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        QString reason;
        QVERIFY(!BusModel::fromFile(path, &reason).has_value());
        QCOMPARE(reason, error.arg(path));
    }

    // The limit itself is allowed. Finding address 7 shows that the content was read, not merely
    // that the size was accepted.
    void aFileOfExactly16MiBIsRead()
    {
        const QString path = write(QStringLiteral("limit.json"), paddedBus(MaxBusFileBytes));
        QString reason;
        const std::optional<BusModel> bus = BusModel::fromFile(path, &reason);
        QVERIFY2(bus.has_value(), qPrintable(reason));
        QCOMPARE(bus->addresses(), QList<int>{7});
    }

    // Texts that are values, however key-like, never count as keys; the same
    // key in two different objects is no repetition.
    void repeatedValuesAreNotRepeatedKeys()
    {
        // The raw string passes the backslashes on to JSON, where "\\" is a single backslash. The
        // quote after it really closes the string; a scan that took it for an escaped one would
        // run on into the next keys.
        const QByteArray json = R"({"counters": [
            {"address": 3, "aux": {"1": 5},
             "replies": {"GetAuxes": {"1": "address", "2": "address", "3": "A,{\"x\": 1, \"x\": 2}"}}},
            {"address": 4, "aux": {"1": 5}, "replies": {"GetSizes": {"1": "\\"}, "GetAuxes": {"1": "N"}}}]})";
        QVERIFY(!firstRepeatedKey(json).has_value());
        QString reason;
        std::optional<BusModel> bus = BusModel::fromJson(json, QStringLiteral("bus.json"), &reason);
        QVERIFY2(bus.has_value(), qPrintable(reason));
        // The replies are numbered by call, so the three GetAuxes calls step through "1", "2" and
        // "3" and their order matters.
        QCOMPARE(bus->GetAuxes(3), QStringLiteral("address"));
        QCOMPARE(bus->GetAuxes(3), QStringLiteral("address"));
        QCOMPARE(bus->GetAuxes(3), QStringLiteral("A,{\"x\": 1, \"x\": 2}"));
        QCOMPARE(bus->GetSizes(4), QStringLiteral("\\"));
    }

    // A place is written as the path to the key, with list positions from 0: l[2][2].k is the
    // third entry of l, the third entry in that, then k.
    void repeatedKeyPlaces_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("place");
        QTest::newRow("after a value holding an escaped quote and a brace")
            << QByteArray(R"({"a": "x\"}{", "b": 1, "a": 2})") << "a";
        QTest::newRow("in the third entry of a nested list")
            << QByteArray(R"({"l": [[], [1, {"k": 1}], [0, 1, {"k": 1, "k": 2}]]})") << "l[2][2].k";
        // The same character is spelled once as a JSON escape and once as UTF-8 bytes, so the two
        // keys match only when compared after decoding. This is no raw string because the \x
        // escapes must become bytes.
        QTest::newRow("a key made equal by a surrogate-pair escape")
            << QByteArray("{\"\\ud83d\\ude00\": 1, \"\xf0\x9f\x98\x80\": 2}") << QString::fromUtf8("\xf0\x9f\x98\x80");
    }
    void repeatedKeyPlaces()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, place);
        // When no repetition is found, "(none)" appears in the failure message in place of reading
        // an empty optional.
        QCOMPARE(firstRepeatedKey(json).value_or(QStringLiteral("(none)")), place);
    }
};

QTEST_GUILESS_MAIN(TestBusFile)
#include "test_bus_file.moc"
