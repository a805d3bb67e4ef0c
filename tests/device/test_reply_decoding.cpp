#include "device/ReplyDecoding.h"

#include <QTest>

using namespace mirovex;

class TestReplyDecoding : public QObject {
    Q_OBJECT
private slots:
    void hextoInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty text is 0") << "" << 0;
        QTest::newRow("lower-case ff is 255") << "ff" << 255;
        QTest::newRow("trailing blank still takes a place") << "1 " << 16;
        QTest::newRow("leading blank counts nothing") << " 1" << 1;
        QTest::newRow("non-hex letter counts as zero digit") << "1G" << 16;
        QTest::newRow("six F is the largest") << "FFFFFF" << 16777215;
        QTest::newRow("seven characters give 0") << "0000001" << 0;
    }
    void hextoInt()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(HextoInt(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestReplyDecoding)
#include "test_reply_decoding.moc"
