/*
 * Checks how a threshold set gets to and from its JSON file, and the exact message given when a
 * file is turned down. Most cases start from one valid sample: its text is changed in a single
 * place, parsed again, and the reason compared word for word. Changes that a JSON object can hold
 * go through the parsed form, while duplicate keys are put straight into the text. The file cases
 * work in a temporary folder shared by the test class and cover the size limit and paths that are
 * not regular files.
 */
#include "device/records/ThresholdFileFormat.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

using namespace mirovex;

namespace {

// The valid set that the other cases vary. Some rows search its text for port 2 and the values 161
// and 1808, so a change to these numbers leaves nothing for those rows to replace.
ThresholdSet sample()
{
    ThresholdSet set;
    set.address = 3;
    set.link = QStringLiteral("sim:bus.json");
    set.port = 2;
    set.time = QDateTime(QDate(2026, 1, 2), QTime(10, 30), Qt::UTC);
    // Sixteen different values, so a swapped position shows up in a comparison. The last one is
    // the largest that fits in 16 bits.
    set.values = {161, 452, 603, 904, 1205, 1456, 1707, 1808, 2309, 3010, 3311, 3612, 3813, 4314, 6215, 65535};
    return set;
}

// The sample's text with one JSON edit applied to the parsed object.
QByteArray edited(const std::function<void(QJsonObject &)> &edit)
{
    // Going through QJsonObject loses the key order and cannot express a key given twice, which is
    // why the duplicate rows edit the text instead.
    QJsonObject o = QJsonDocument::fromJson(thresholdFileText(sample())).object();
    edit(o);
    return QJsonDocument(o).toJson();
}

// Replaces one entry of the list. The index counts from 0 as in the error messages' brackets, and
// it must exist already.
QByteArray withThreshold(int index, const QJsonValue &entry)
{
    return edited([&](QJsonObject &o) {
        // This is a copy of the array, so it has to be inserted again after the change or the
        // object would stay as it was.
        QJsonArray list = o.value(QStringLiteral("thresholds")).toArray();
        list[index] = entry;
        o.insert(QStringLiteral("thresholds"), list);
    });
}

// Takes JSON values rather than integers so that rows can pass a fraction, a text or a number out
// of range.
QJsonObject threshold(const QJsonValue &size, const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("size"), size}, {QStringLiteral("value"), value}};
}

} // namespace

class TestThresholdFileFormat : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The sample file padded with blanks to exactly `size` bytes.
    QString paddedFile(const QString &name, qint64 size)
    {
        QByteArray text = thresholdFileText(sample());
        // Blanks after the closing brace are still valid JSON, so only the size of the file
        // changes. The requested size must not be below the length of the sample's text.
        text.append(QByteArray(size - text.size(), ' '));
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // QVERIFY returns without a value and so cannot be used in a function that returns a path;
        // a failed setup ends the run instead.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // Runs before the other slots and their data functions, which put their files into this
    // folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void onlyASmallRegularFileIsRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        const QString notRegular = QStringLiteral("not a regular file (a threshold file is a plain JSON file)");
#ifdef Q_OS_UNIX
        // The device never reaches an end, so reading it until the end would not finish; its kind
        // has to be checked first.
        QTest::newRow("an endless device is refused before reading") << "/dev/zero" << notRegular;
        const QString fifo = m_dir.filePath(QStringLiteral("thresholds.fifo"));
        // mkfifo fails if the name exists already.
        QFile::remove(fifo);
        // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody
        // does here, so a reader that opened it in the usual way would hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::newRow("a FIFO nobody writes to is refused, not waited on") << fifo << notRegular;
#endif
        QTest::newRow("a folder") << m_dir.path() << notRegular;
        // The limit is 1048576 bytes, and one more is the smallest size to be refused. The limit
        // itself is tested below as accepted.
        QTest::newRow("one byte over 1 MiB")
            << paddedFile(QStringLiteral("big.json"), MaxThresholdFileBytes + 1)
            << "1048577 bytes, more than the 1048576 bytes (1 MiB) a threshold file may have";
        QTest::newRow("a missing file") << m_dir.filePath(QStringLiteral("none.json"))
                                        << "cannot be read: No such file or directory";
    }
    void onlyASmallRegularFileIsRead()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        QString reason;
        QVERIFY(!readThresholdFile(path, &reason));
        QCOMPARE(reason, error);
    }

    void aFileOfExactly1MiBIsRead()
    {
        QString reason;
        // The limit is inclusive: a file of just this size must be read in full and give the
        // sample's values.
        const auto set = readThresholdFile(paddedFile(QStringLiteral("limit.json"), MaxThresholdFileBytes), &reason);
        QVERIFY2(set, qPrintable(reason));
        QCOMPARE(set->values, sample().values);
    }

    void writtenFileReadsBackTheSame()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.json"));
        QString error;
        QVERIFY2(writeThresholdFile(path, sample(), &error), qPrintable(error));
        const auto read = readThresholdFile(path, &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->address, 3);
        QCOMPARE(read->link, QStringLiteral("sim:bus.json"));
        QCOMPARE(read->port, 2);
        // QDateTime compares the moment in time, so this holds whichever time zone form the reader
        // returns.
        QCOMPARE(read->time, sample().time);
        QCOMPARE(read->values, sample().values);
    }

    void handWrittenFileIsRead()
    {
        // The shape the README shows, written by hand in another key order.
        QByteArray text = R"({"thresholds": [)";
        // The sizes belong to fixed positions: 2 to 16 for positions 1 to 15, then 100 for
        // position 16.
        const int sizes[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100};
        for (int i = 0; i < 16; ++i)
            text += QStringLiteral(R"({"value": %1, "size": %2}%3)")
                        .arg(100 + i)
                        .arg(sizes[i])
                        .arg(i < 15 ? "," : "")
                        .toUtf8();
        text += R"(], "time": "2026-01-02T10:30:00Z", "port": 1, "link": "serial", "address": 12})";
        QString error;
        const auto set = parseThresholdFile(text, &error);
        QVERIFY2(set, qPrintable(error));
        // value() takes the position counted from 1, so value(1) is the first entry, 100 + 0, and
        // value(16) the last, 100 + 15.
        QCOMPARE(set->value(1), 100);
        QCOMPARE(set->value(16), 115);
        QCOMPARE(set->address, 12);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");

        // In the third line the second quoted text opens in column 10 where a colon should be; the
        // column named is the one after that quote.
        QTest::newRow("text that is not JSON names line and column")
            << QByteArray("{\n  \"address\": 3,\n  \"link\" \"sim\"\n}") << "line 3, column 11: missing name separator";
        QTest::newRow("a list instead of an object") << QByteArray("[1, 2]") << "the file holds no JSON object";
        // Entry 7 keeps its proper size, 7 + 2 = 9, so the value is the only thing wrong with it.
        QTest::newRow("a value above one CalROM word")
            << withThreshold(7, threshold(9, 70000)) << "thresholds[7].value: 70000 is outside 0-65535";
        QTest::newRow("a negative value")
            << withThreshold(0, threshold(2, -1)) << "thresholds[0].value: -1 is outside 0-65535";
        QTest::newRow("a value that is not whole")
            << withThreshold(3, threshold(5, 12.5)) << "thresholds[3].value: 12.5 is not a whole number";
        QTest::newRow("a value given as text") << withThreshold(3, threshold(5, QStringLiteral("900")))
                                               << "thresholds[3].value: \"900\" is not a whole number";
        // The brackets count from 0 and the position from 1: entry 4 is position 5, which must
        // have size 6.
        QTest::newRow("a size out of place")
            << withThreshold(4, threshold(7, 1200)) << "thresholds[4].size: 7 is not 6, the size of position 5";
        QTest::newRow("an entry without its value")
            << withThreshold(2, QJsonObject{{QStringLiteral("size"), 4}}) << "thresholds[2].value: missing";
        // Removing the last entry leaves indexes 0 to 14, so the first one missing is 15.
        QTest::newRow("fifteen positions") << edited([](QJsonObject &o) {
            QJsonArray list = o.value(QStringLiteral("thresholds")).toArray();
            list.removeLast();
            o.insert(QStringLiteral("thresholds"), list);
        }) << "thresholds[15]: missing (position 16, size 100)";
        QTest::newRow("seventeen positions") << edited([](QJsonObject &o) {
            QJsonArray list = o.value(QStringLiteral("thresholds")).toArray();
            list.append(threshold(200, 1));
            o.insert(QStringLiteral("thresholds"), list);
        }) << "thresholds[16]: there are only sixteen positions";
        QTest::newRow("no address") << edited([](QJsonObject &o) { o.remove(QStringLiteral("address")); })
                                    << "address: missing";
        QTest::newRow("an address off the bus")
            << edited([](QJsonObject &o) { o.insert(QStringLiteral("address"), 256); })
            << "address: 256 is outside 1-255";
        QTest::newRow("a time that is no time")
            << edited([](QJsonObject &o) { o.insert(QStringLiteral("time"), QStringLiteral("yesterday")); })
            << "time: \"yesterday\" is no ISO 8601 time";
        // Half past midnight at one hour ahead of UTC is 23:30 UTC on the day before, which falls
        // before the year 1 although the written date does not.
        QTest::newRow("a time whose UTC form is before the year 1") << edited([](QJsonObject &o) {
            o.insert(QStringLiteral("time"), QStringLiteral("0001-01-01T00:30:00+01:00"));
        }) << "time: \"0001-01-01T00:30:00+01:00\" lies outside the years 1-9999 in UTC";
        // 23:30 at one hour behind UTC is 00:30 UTC on the first day of the year 10000.
        QTest::newRow("a time whose UTC form is after the year 9999") << edited([](QJsonObject &o) {
            o.insert(QStringLiteral("time"), QStringLiteral("9999-12-31T23:30:00-01:00"));
        }) << "time: \"9999-12-31T23:30:00-01:00\" lies outside the years 1-9999 in UTC";
        QTest::newRow("an unknown key") << edited([](QJsonObject &o) { o.insert(QStringLiteral("colour"), 1); })
                                        << "colour: unknown key";
        QTest::newRow("a text holding a line break is shown on one line")
            << edited([](QJsonObject &o) { o.insert(QStringLiteral("time"), QStringLiteral("2026\n01")); })
            << "time: \"2026\\n01\" is no ISO 8601 time";
        // A plain key such as colour is named bare; this one is quoted and escaped so that the
        // message stays on one line.
        QTest::newRow("a key holding a line break is named on one line")
            << edited([](QJsonObject &o) { o.insert(QStringLiteral("a\nb"), 1); }) << "\"a\\nb\": unknown key";
        QTest::newRow("an empty key is named as such")
            << edited([](QJsonObject &o) { o.insert(QString(), 1); }) << "\"\": unknown key";
        QTest::newRow("a duplicate key at the top")
            << QByteArray(thresholdFileText(sample())).replace("\"port\": 2,", "\"port\": 2, \"port\": 3,")
            << "port: the key appears twice";
        QTest::newRow("a duplicate value in one position")
            << QByteArray(thresholdFileText(sample())).replace("\"value\": 1808", "\"value\": 1808, \"value\": 1")
            << "thresholds[7].value: the key appears twice";
        QTest::newRow("a duplicate key written with an escape")
            << QByteArray(thresholdFileText(sample())).replace("\"value\": 161", "\"value\": 161, \"valu\\u0065\": 1")
            << "thresholds[0].value: the key appears twice";
    }

    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString reason;
        QVERIFY(!parseThresholdFile(text, &reason));
        QCOMPARE(reason, error);
    }
};

QTEST_GUILESS_MAIN(TestThresholdFileFormat)
#include "test_threshold_file_format.moc"
