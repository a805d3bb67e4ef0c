// The row format of the readings file, shared by the window's recording, the
// trend's export and mirovex-cli poll: RFC 4180 records, the time and the
// cell columns.
#include "device/records/ReadingsCsv.h"

#include <QTest>

using namespace mirovex;

// Expected values are compared whole, so a change of quoting, column order or number of decimals
// fails a row.
class TestReadingsCsv : public QObject {
    Q_OBJECT

private slots:
    void recordsFollowRfc4180_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("plain fields are written as they are, CRLF at the end")
            << QStringList{"2-9u", "N/A", "3.350V"} << QByteArray("2-9u,N/A,3.350V\r\n");
        QTest::newRow("a comma is quoted") << QStringList{"a,b", "c"} << QByteArray("\"a,b\",c\r\n");
        QTest::newRow("a quote is doubled inside quotes")
            << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
        // Both kinds of break go out as they came in: the \n in the second field is not turned
        // into \r\n, though the record itself ends with one.
        QTest::newRow("line breaks are quoted")
            << QStringList{"one\r\ntwo", "x\ny"} << QByteArray("\"one\r\ntwo\",\"x\ny\"\r\n");
        QTest::newRow("empty fields stay empty") << QStringList{"", "", ""} << QByteArray(",,\r\n");
        // µ is U+00B5, two bytes in UTF-8. The \xb5 escape ends before m only because m is no hex
        // digit; a letter from a to f there would be read into it.
        QTest::newRow("text beyond ASCII is UTF-8") << QStringList{"5µm"} << QByteArray("5\xc2\xb5m\r\n");
    }
    void recordsFollowRfc4180()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, record);
        QCOMPARE(csvRecord(fields), record);
    }

    void timeHasMillisecondsAndItsOffset_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDate day(2026, 1, 2);
        QTest::newRow("ahead of UTC") << QDateTime(day, QTime(10, 30, 0, 7), Qt::OffsetFromUTC, 3600)
                                      << "2026-01-02T10:30:00.007+01:00";
        // The offset is in seconds: -(10800 + 1800) = -12600, written as -03:30. The clock time
        // stays local; in UTC it would be 03:29:59.999 on the next day.
        QTest::newRow("behind UTC by hours and minutes")
            << QDateTime(day, QTime(23, 59, 59, 999), Qt::OffsetFromUTC, -(3 * 3600 + 30 * 60))
            << "2026-01-02T23:59:59.999-03:30";
        // Qt's own ISO format ends a UTC time with Z; the readings file wants the numeric offset
        // here as well.
        QTest::newRow("UTC itself is written as an offset too")
            << QDateTime(day, QTime(0, 0), Qt::UTC) << "2026-01-02T00:00:00.000+00:00";
    }
    void timeHasMillisecondsAndItsOffset()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(readingsTime(time), text);
    }

    void headerNamesTheChannelsAsHeaded()
    {
        // The eight channel headings and the composite fill columns 4 to 12; the other 17 of the
        // 26 names do not come from this struct.
        ChannelTexts headings;
        headings.channels = {"2-9u", "9-10u", "10-11u", "11-13u", "13-14u", "14-15u", "15-16u", "16-17u"};
        headings.composite = QStringLiteral("2-17u");
        QCOMPARE(readingsHeader(headings),
                 (QStringList{"Time",    "Port",   "BusAddress", "2-9u",      "9-10u",   "10-11u", "11-13u",
                              "13-14u",  "14-15u", "15-16u",     "16-17u",    "2-17u",   "AuxInA", "AuxInB",
                              "AuxInC",  "AuxInD", "Cell (V)",   "Period",    "Freq",    "Noise",  "Index",
                              "Address", "Flow",   "Backwash",   "FlowAlarm", "Sampling"}));
    }

    void cellIsANumberOfVoltsWithThreeDecimals_data()
    {
        QTest::addColumn<double>("word6"); // as decoded: percent of 3350 mV
        QTest::addColumn<QString>("volts");
        QTest::newRow("3350 mV") << 100.0 << "3.350";
        QTest::newRow("no cell voltage") << 0.0 << "0.000";
        // 3290 mV is held as about 98.209 percent, which times 3.35 / 100 gives 3.290 again. The
        // quotient has no exact binary form, so the text has to be rounded to three decimals, not
        // cut.
        QTest::newRow("3290 mV") << 3290 * 100.0 / 3350 << "3.290";
    }
    void cellIsANumberOfVoltsWithThreeDecimals()
    {
        QFETCH(double, word6);
        QFETCH(QString, volts);
        ReadingsRow row;
        row.time = QDateTime(QDate(2026, 1, 2), QTime(10, 30), Qt::UTC);
        row.readings.AuxValues[6] = word6;

        const QStringList header = readingsHeader(ChannelTexts());
        const QStringList fields = readingsFields(row);

        // The cell's place is looked up in the header, which fits the fields only while both lists
        // have the same length and order.
        QCOMPARE(fields.size(), header.size());
        const qsizetype cell = header.indexOf(QStringLiteral("Cell (V)"));
        QVERIFY(cell >= 0);
        QCOMPARE(fields.at(cell), volts);
    }

    void fileOfARunIsNamedByItsStartAndAddress()
    {
        // Hour, minute and second are padded to two digits, so 9:05:07 becomes 090507; the address
        // follows unpadded.
        QCOMPARE(readingsFileName(QDateTime(QDate(2026, 1, 2), QTime(9, 5, 7)), 12),
                 QStringLiteral("readings-2026-01-02-090507-address12.csv"));
    }
};

QTEST_GUILESS_MAIN(TestReadingsCsv)
#include "test_readings_csv.moc"
