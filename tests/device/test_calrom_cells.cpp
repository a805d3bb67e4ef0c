/*
 * Checks two calculations for CalROM cells: building the 16-digit hex command text and turning a
 * size into the cell that holds it. Qt Test pairs a slot with the _data slot of the same name and
 * runs it once per row, so a new case is a new row. The two pairs share no state.
 */
#include "device/protocol/CalromCells.h"

#include <QTest>

using namespace mirovex;

class TestCalromCells : public QObject {
    Q_OBJECT

private slots:
    void commandText_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("address");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected"); // empty: no command may be built

        // Four groups of four hex digits: value, address, mode, then 0000. Value 0 at address 8 in
        // mode 1 gives 0000 0008 0001 0000.
        QTest::newRow("read of position 1") << qint64(0) << qint64(8) << 1 << "0000000800010000";
        QTest::newRow("160 into position 1") << qint64(160) << qint64(8) << 0 << "00A0000800000000";
        QTest::newRow("the cell-6 write") << qint64(160) << qint64(6) << 0 << "00A0000600000000";
        QTest::newRow("digits are upper case") << qint64(0xabc) << qint64(10) << 1 << "0ABC000A00010000";
        QTest::newRow("largest word") << qint64(65535) << qint64(1600) << 0 << "FFFF064000000000";
        // 65536 is 10000 in hex; the extra digit would shift every group behind it.
        QTest::newRow("a fifth value digit is refused") << qint64(65536) << qint64(8) << 0 << "";
        QTest::newRow("a negative value is refused") << qint64(-1) << qint64(8) << 0 << "";
        QTest::newRow("a fifth address digit is refused") << qint64(160) << qint64(65536) << 0 << "";
        QTest::newRow("a negative address is refused") << qint64(160) << qint64(-4) << 0 << "";
    }

    void commandText()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, address);
        QFETCH(int, mode);
        QFETCH(QString, expected);

        const auto command = calromCommand(value, address, mode);
        // value_or lets a missing command fail the comparison as "none" instead of reading an
        // empty optional.
        if (expected.isEmpty())
            QVERIFY(!command.has_value());
        else
            QCOMPARE(command.value_or(QStringLiteral("none")), expected);
    }

    void sizeToCell_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("used");
        QTest::addColumn<int>("address");

        // The address is four times the size after rounding: 2.3 becomes 2.0 and cell 8, 2.4
        // becomes 2.5 and cell 10.
        QTest::newRow("whole size") << 2.0 << 2.0 << 8;
        QTest::newRow("tenths 1-3 are dropped") << 2.3 << 2.0 << 8;
        QTest::newRow("tenths 4 make a half") << 2.4 << 2.5 << 10;
        QTest::newRow("a half stays") << 2.5 << 2.5 << 10;
        QTest::newRow("tenths 6 make a half") << 2.6 << 2.5 << 10;
        QTest::newRow("tenths 7 round up") << 2.7 << 3.0 << 12;
        QTest::newRow("tenths 9 round up") << 9.9 << 10.0 << 40;
        QTest::newRow("1.5 is cell 6") << 1.5 << 1.5 << 6;
        QTest::newRow("9.5 is cell 38") << 9.5 << 9.5 << 38;
        // Tenths are rounded first, ties to even: 2.35 is 23.5 tenths, so 24, which gives 2.5.
        // Rounding down to 23 would give 2.0.
        QTest::newRow("3.5 tenths go to the even 4") << 2.35 << 2.5 << 10;
        QTest::newRow("6.5 tenths go to the even 6") << 2.65 << 2.5 << 10;
        QTest::newRow("400 is cell 1600") << 400.0 << 400.0 << 1600;
    }

    void sizeToCell()
    {
        QFETCH(double, size);
        QFETCH(double, used);
        QFETCH(int, address);

        const CalromCell cell = cellForSize(size);
        QCOMPARE(cell.size, used);
        QCOMPARE(cell.address, address);
    }
};

QTEST_MAIN(TestCalromCells)
#include "test_calrom_cells.moc"
