// The bounds and cross-checks of the six parameters, shared by the main
// window's parameter boxes and the command-line tool.
#include "device/protocol/ParameterRules.h"

#include <QTest>

using namespace mirovex;

// Checks three lookups of the parameter rules against tables: the bounds of a single value, the
// comparison of a value with its partner, and the command word that names a parameter. Each
// function ending in _data fills a table, and Qt Test runs the function of the same name once per
// row, fetching the columns by name. Both enums are declared as metatypes because they are stored
// as table columns.
Q_DECLARE_METATYPE(mirovex::Parameter)
Q_DECLARE_METATYPE(mirovex::ParameterRefusal)

class TestParameterRules : public QObject {
    Q_OBJECT
private slots:
    // For each parameter the rows take both limits and the values just outside them. Index, for
    // example, accepts 1 and 5000 but refuses 0 and 5001, so a limit moved by one, or a comparison
    // that wrongly leaves out the limit, fails a row.
    void bounds_data()
    {
        QTest::addColumn<Parameter>("parameter");
        QTest::addColumn<int>("value");
        QTest::addColumn<ParameterRefusal>("expected");

        // Typed arguments keep the values in step with the columns: Qt Test requires each value
        // streamed into a row to match its column's type and position.
        const auto row = [](const char *name, Parameter p, int value, ParameterRefusal expected) {
            QTest::newRow(name) << p << value << expected;
        };
        using R = ParameterRefusal;
        // Period is the one parameter refused without a message here. Address gets message C, and
        // the other four get message A.
        row("period 0 is refused silently", Parameter::Period, 0, R::Silent);
        row("period 1 is the lowest", Parameter::Period, 1, R::None);
        row("period 300 is the highest", Parameter::Period, 300, R::None);
        row("period 301 is refused silently", Parameter::Period, 301, R::Silent);
        row("negative period is refused silently", Parameter::Period, -5, R::Silent);
        row("frequency 0 gets message A", Parameter::Frequency, 0, R::MessageA);
        row("frequency 1 is the lowest", Parameter::Frequency, 1, R::None);
        row("frequency 300 is the highest", Parameter::Frequency, 300, R::None);
        row("frequency 301 gets message A", Parameter::Frequency, 301, R::MessageA);
        row("noise 49 gets message A", Parameter::Noise, 49, R::MessageA);
        row("noise 50 is the lowest", Parameter::Noise, 50, R::None);
        row("noise 300 is the highest", Parameter::Noise, 300, R::None);
        row("noise 301 gets message A", Parameter::Noise, 301, R::MessageA);
        row("address 0 gets message C", Parameter::Address, 0, R::MessageC);
        row("address 1 is the lowest", Parameter::Address, 1, R::None);
        row("address 255 is the highest", Parameter::Address, 255, R::None);
        row("address 256 gets message C", Parameter::Address, 256, R::MessageC);
        row("flow 49 gets message A", Parameter::Flow, 49, R::MessageA);
        row("flow 50 is the lowest", Parameter::Flow, 50, R::None);
        row("flow 150 is the highest", Parameter::Flow, 150, R::None);
        row("flow 151 gets message A", Parameter::Flow, 151, R::MessageA);
        row("index 0 gets message A", Parameter::Index, 0, R::MessageA);
        row("index 1 is the lowest", Parameter::Index, 1, R::None);
        row("index 5000 is the highest", Parameter::Index, 5000, R::None);
        row("index 5001 gets message A", Parameter::Index, 5001, R::MessageA);
        // The extremes catch a check that calculates before comparing: INT32_MIN minus the lower
        // limit 1, for instance, would overflow.
        row("the lowest int is out of range", Parameter::Index, INT32_MIN, R::MessageA);
        row("the highest int is out of range", Parameter::Noise, INT32_MAX, R::MessageA);
    }
    void bounds()
    {
        QFETCH(Parameter, parameter);
        QFETCH(int, value);
        QFETCH(ParameterRefusal, expected);
        QCOMPARE(checkParameterBounds(parameter, value), expected);
    }

    // The rule is that the period stays strictly below the frequency, seen from whichever of the
    // two is being written; the partner column holds the other one. Writing period 299 against
    // frequency 300 passes, while 300 against 300 is refused.
    void partner_data()
    {
        QTest::addColumn<Parameter>("parameter");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("partner");
        QTest::addColumn<ParameterRefusal>("expected");

        using R = ParameterRefusal;
        QTest::newRow("period below the frequency is written") << Parameter::Period << 299 << 300 << R::None;
        // 300 is within the bounds of both parameters, so this refusal comes from the comparison
        // alone.
        QTest::newRow("period equal to the frequency is refused silently")
            << Parameter::Period << 300 << 300 << R::Silent;
        QTest::newRow("period above the frequency is refused silently") << Parameter::Period << 61 << 60 << R::Silent;
        QTest::newRow("frequency above the period is written") << Parameter::Frequency << 31 << 30 << R::None;
        // The same relation as for the period, but refused with a message: which of the two is
        // written decides how the refusal is shown.
        QTest::newRow("frequency equal to the period gets message B")
            << Parameter::Frequency << 30 << 30 << R::MessageB;
        QTest::newRow("frequency below the period gets message B") << Parameter::Frequency << 10 << 60 << R::MessageB;
        // 100 against 300 would be refused if noise were treated like the frequency, and the equal
        // pair in the next row would be refused under either rule. Both must pass.
        QTest::newRow("noise has no partner") << Parameter::Noise << 100 << 300 << R::None;
        QTest::newRow("address has no partner") << Parameter::Address << 5 << 5 << R::None;
    }
    void partner()
    {
        QFETCH(Parameter, parameter);
        QFETCH(int, value);
        QFETCH(int, partner);
        QFETCH(ParameterRefusal, expected);
        QCOMPARE(checkParameterPartner(parameter, value, partner), expected);
    }

    // In the rows with known set to false, the parameter is a filler for the column and is not
    // compared.
    void commandLineWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("known");
        QTest::addColumn<Parameter>("parameter");
        QTest::newRow("period") << "period" << true << Parameter::Period;
        QTest::newRow("frequency") << "frequency" << true << Parameter::Frequency;
        QTest::newRow("address") << "address" << true << Parameter::Address;
        // Differs from "frequency" in more than case, so this row and the upper-case one test
        // separate things: no captions, and no matching that ignores case.
        QTest::newRow("the box caption is not a command word") << "Freq" << false << Parameter::Period;
        QTest::newRow("upper case is not a command word") << "PERIOD" << false << Parameter::Period;
        QTest::newRow("empty word") << "" << false << Parameter::Period;
    }
    void commandLineWords()
    {
        QFETCH(QString, word);
        QFETCH(bool, known);
        QFETCH(Parameter, parameter);
        // The lookup gives a null pointer for an unknown word, so the pointer is compared with the
        // known column before it is used.
        const ParameterRule *rule = parameterRuleForWord(word);
        QCOMPARE(rule != nullptr, known);
        // Unknown words end here with nothing left to compare. A known word that was not found has
        // already failed above.
        if (rule)
            QCOMPARE(rule->parameter, parameter);
    }
};

QTEST_GUILESS_MAIN(TestParameterRules)
#include "test_parameter_rules.moc"
