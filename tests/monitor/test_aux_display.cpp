// The auxiliary display: inputs, cell voltage, alarms and parameters.
#include "support/TestApp.h"
#include "support/device/Replies.h"

#include "monitor/AuxDisplay.h"
#include "shell/PBEdit.h"

#include <QLocale>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

using Words = QMap<int, int>;
Q_DECLARE_METATYPE(Words)

class TestAuxDisplay : public QObject {
    Q_OBJECT

    std::unique_ptr<TestApp> app;
    // Taken when the test object is built, before any test changes the default locale, so that
    // cleanup can put it back. The default applies to the whole process and would otherwise leak
    // into later tests.
    QLocale startLocale;

    frmMain &window() { return *app->window; }
    Subsystems &subsystems() { return *app->subsystems; }

    // Goes straight to the aux read without selecting a button. The address comes from the shared
    // state, so it has to be set before the call; "06" is the same counter 6 for which the reply
    // is stored.
    void showReply(const QString &reply)
    {
        app->fake.setReply("GetAuxes", 6, reply);
        app->state.CurrentAddress = QStringLiteral("06");
        subsystems().aux().GetAuxes();
    }

    // Field texts in the order they are written.
    QStringList fields()
    {
        QStringList out;
        // Not in numerical order: the cell voltage is fifth and the two alarm fields, 6 and 7,
        // come last. The expected lists below follow this order.
        for (int n : {1, 2, 3, 4, 5, 12, 8, 9, 13, 10, 11, 6, 7})
            out << window().Edit(n)->text();
        return out;
    }

private slots:
    void init()
    {
        app = std::make_unique<TestApp>();
        app->state.ComPort = 2;
        app->fake.clear(); // the start-up call is not what these tests look at
    }
    void cleanup()
    {
        app.reset();
        QLocale::setDefault(startLocale);
    }

    // Word and field numbers differ in most rows, for example word 6 goes to field 5. Inputs and
    // cell voltage are thousandths of a volt: 2500 / 1000 gives 2.5 for an input, with trailing
    // zeros dropped, but 2.500V for the cell.
    void fieldFormats_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("AuxInA 2500 is 2.5") << 1 << 2500 << 1 << "2.5";
        QTest::newRow("AuxInA 1 is 0.001") << 1 << 1 << 1 << "0.001";
        QTest::newRow("AuxInB whole volts lose the point") << 2 << 3000 << 2 << "3";
        QTest::newRow("AuxInC full scale") << 3 << 65535 << 3 << "65.535";
        QTest::newRow("AuxInD 120") << 4 << 120 << 4 << "0.12";
        QTest::newRow("cell 2500 is 2.500V") << 6 << 2500 << 5 << "2.500V";
        QTest::newRow("cell 100 keeps three decimals") << 6 << 100 << 5 << "0.100V";
        QTest::newRow("cell full scale") << 6 << 65535 << 5 << "65.535V";
        QTest::newRow("period from word 11") << 11 << 60 << 12 << "60";
        QTest::newRow("frequency from word 10") << 10 << 1000 << 8 << "1000";
        QTest::newRow("noise from word 12") << 12 << 35 << 9 << "35";
        QTest::newRow("index from word 7") << 7 << 4 << 13 << "4";
        QTest::newRow("address from word 16") << 16 << 255 << 10 << "255";
        QTest::newRow("flow from word 9") << 9 << 28 << 11 << "28";
    }
    void fieldFormats()
    {
        QFETCH(int, word);
        QFETCH(int, raw);
        QFETCH(int, field);
        QFETCH(QString, text);

        showReply(sixteenWords({{word, raw}}));

        QCOMPARE(app->fake.calls, QStringList{"GetAuxes 2 6 -"});
        QCOMPARE(window().Edit(field)->text(), text);
    }

    void unshownWordsStayOutOfTheFields()
    {
        // These four words have no field. Giving them distinct non-zero values would reveal one
        // that slipped into a neighbouring field, as the rest of the reply is zero.
        showReply(sixteenWords({{5, 11}, {13, 22}, {14, 33}, {15, 44}}));

        QCOMPARE(fields(), (QStringList{"0", "0", "0", "0", "0.000V", "0", "0", "0", "0", "0", "0", "N/A", "N/A"}));
    }

    // The top hexadecimal digit of word 8 selects both alarm texts. In C123 the lower digits 123
    // change nothing.
    void alarmStates_data()
    {
        QTest::addColumn<int>("word8");
        QTest::addColumn<QString>("backwash");
        QTest::addColumn<QString>("flowAlarm");
        QTest::newRow("C: both off") << 0xC123 << "Off"
                                     << "Off";
        QTest::newRow("E: flow alarm on") << 0xE000 << "Off"
                                          << "On";
        QTest::newRow("D: backwash on") << 0xD000 << "On"
                                        << "Off";
        QTest::newRow("7: both on") << 0x7000 << "On"
                                    << "On";
        QTest::newRow("3: not available") << 0x3000 << "N/A"
                                          << "N/A";
    }
    void alarmStates()
    {
        QFETCH(int, word8);
        QFETCH(QString, backwash);
        QFETCH(QString, flowAlarm);

        showReply(sixteenWords({{8, word8}}));

        QCOMPARE(window().Edit(6)->text(), backwash);
        QCOMPARE(window().Edit(7)->text(), flowAlarm);
    }

    void bareAcknowledgementShowsZeros()
    {
        // An acknowledgement without any words still counts as a reply, so the fields are
        // overwritten with zeros instead of keeping their old texts. The alarms read N/A because a
        // top digit of 0 is no known state.
        showReply(QStringLiteral("A"));

        QCOMPARE(fields(), (QStringList{"0", "0", "0", "0", "0.000V", "0", "0", "0", "0", "0", "0", "N/A", "N/A"}));
    }

    void refusedReplyKeepsEveryField_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("no answer") << QString();
        // Swaps the leading acknowledgement letter for N and leaves the words intact, so the
        // refusal rests on that letter alone.
        QTest::newRow("not acknowledged") << QString("N" + sixteenWords({{1, 1}}).mid(1));
    }
    void refusedReplyKeepsEveryField()
    {
        QFETCH(QString, reply);
        // Fills the fields with non-zero values first; otherwise fields kept and fields reset to
        // zero would look alike.
        showReply(sixteenWords({{1, 2500}, {6, 2500}, {8, 0xE000}, {11, 60}, {16, 6}}));
        const QStringList before = fields();

        showReply(reply);

        QCOMPARE(fields(), before);
    }

    void systemDecimalSeparatorIsUsed()
    {
        // Must be set before the reply is shown, since the separator is applied when the texts are
        // written.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

        showReply(sixteenWords({{1, 2500}, {2, 3000}, {6, 2500}}));

        QCOMPARE(window().Edit(1)->text(), QStringLiteral("2,5"));
        // Whole volts show no separator in either locale.
        QCOMPARE(window().Edit(2)->text(), QStringLiteral("3"));
        QCOMPARE(window().Edit(5)->text(), QStringLiteral("2,500V"));
    }
};

QTEST_MAIN(TestAuxDisplay)
#include "test_aux_display.moc"
