// The manual page of mirovex-gateway made from its tables: every flag is an
// option of the page once, every INI key, those without a flag too, is a
// key of its configuration file once, and the exit codes are its own.
#include "gateway/GatewayManual.h"
#include "support/device/RoffReading.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// The sections built from the program's real tables. tableTextIsEscaped() passes tables of its own
// instead.
GatewayManualSections gatewaySections()
{
    return gatewayManualSections(gatewayKeys(), gatewayProgramOptions(), gatewayExitCodes());
}

} // namespace

// The tests read the generated roff back through helpers: roffTags() for the listed entries,
// roffPlain() for the text, and strangeRoffRequests() for requests that should not be there.
class TestGatewayManual : public QObject {
    Q_OBJECT

private slots:
    void everyKeyIsInThePageOnce_data()
    {
        QTest::addColumn<QString>("flag"); // empty: only in the file
        QTest::addColumn<QString>("iniKey");
        QTest::addColumn<QString>("value");
        for (const GatewayKey &key : gatewayKeys()) {
            // A null flag marks a key that exists only in the file. It becomes an empty string
            // here, and the test tells the two kinds apart by that.
            const QString flag = key.flag ? QLatin1String(key.flag) : QString();
            const QString iniKey = QLatin1String(key.iniKey);
            const QString rule = flag.isEmpty()
                                     ? QStringLiteral("%1, only a key of the file, is listed under it").arg(iniKey)
                                     : QStringLiteral("--%1 is an option and %2 a key of the file").arg(flag, iniKey);
            QTest::newRow(qPrintable(rule))
                << flag << QString::fromLatin1(key.iniKey) << QString::fromLatin1(key.value);
        }
    }

    void everyKeyIsInThePageOnce()
    {
        QFETCH(QString, flag);
        QFETCH(QString, iniKey);
        QFETCH(QString, value);
        const GatewayManualSections s = gatewaySections();
        // The tag is the key with its value name, such as "Timeout = MS". A count of exactly 1
        // catches a missing entry as well as a doubled one.
        QCOMPARE(roffTags(s.configurationKeys).count(iniKey + QStringLiteral(" = ") + value), 1);
        const QString option = QStringLiteral("--") + flag + QLatin1Char(' ') + value;
        // For a file-only key the searched text is just "-- " and the value name, and it must not
        // appear at all.
        QCOMPARE(roffTags(s.options).count(option), flag.isEmpty() ? 0 : 1);
        // No option, no synopsis group: a file-only key never poses as a flag.
        const bool inSynopsis = roffPlain(s.synopsisOptions).contains(QStringLiteral("--") + flag + QLatin1Char('\n'));
        // The newline in the search ends the flag, so a flag that is the beginning of a longer one
        // is not found in its place.
        QCOMPARE(inSynopsis, !flag.isEmpty());
        if (flag.isEmpty())
            QVERIFY2(!roffPlain(s.options).contains(iniKey + QStringLiteral(" = ")), qPrintable(s.options));
    }

    // The sections list the tables in their order and nothing else.
    void sectionsFollowTheTables()
    {
        // The expected lists are built from the same tables the page uses, then compared whole, so
        // a wrong order, an extra entry or a missing one fails.
        const GatewayManualSections s = gatewaySections();
        QStringList keyTags;
        QStringList optionTags;
        for (const GatewayKey &key : gatewayKeys()) {
            keyTags << QLatin1String(key.iniKey) + QStringLiteral(" = ") + QLatin1String(key.value);
            if (key.flag)
                optionTags << gatewayFlagSynopsis(key);
        }
        // Program options come after all the flags of the keys, and the page must keep that order.
        for (const GatewayHelpItem &item : gatewayProgramOptions())
            optionTags << item.synopsis;
        QStringList codeTags;
        for (const GatewayExitCode &code : gatewayExitCodes())
            codeTags << QString::number(code.code);
        // Fixed entries, because empty tables would make both sides of the comparisons below empty
        // and equal.
        QVERIFY(keyTags.contains(QLatin1String("Timeout = MS")));
        QVERIFY(optionTags.contains(QLatin1String("--config FILE")));
        QCOMPARE(codeTags, (QStringList{"0", "2", "3"}));
        QCOMPARE(roffTags(s.configurationKeys), keyTags);
        QCOMPARE(roffTags(s.options), optionTags);
        QCOMPARE(roffTags(s.exitStatus), codeTags);
        QCOMPARE(strangeRoffRequests(s.synopsisOptions + s.options + s.configurationKeys + s.exitStatus),
                 QStringList());
    }

    // Table text that roff would misread, where each part of a key can put it.
    void tableTextIsEscaped()
    {
        // In roff a line starting with a dot or an apostrophe is a request, and a backslash begins
        // an escape. Each key carries one of these: a flagged key, a file-only key, and one with a
        // separate manual text.
        const QList<GatewayKey> keys{
            {"opt", "Opt", "N", QStringLiteral(".so /etc/passwd")},
            {nullptr, "Only", "FILE", QStringLiteral("C:\\fBdir")},
            {"more", "More", "N", QStringLiteral("short"), QStringLiteral("'br")},
        };
        const GatewayManualSections s =
            gatewayManualSections(keys, {}, {{GatewayCannotListen, QStringLiteral(".ex it")}});
        const QString roff = s.options + s.configurationKeys + s.exitStatus;
        QCOMPARE(strangeRoffRequests(roff), QStringList());
        // Left as it is, \fB would switch to bold and vanish from the shown text, so the raw
        // sequence must not be in the source.
        QVERIFY2(!roff.contains(QLatin1String("\\fBdir")), qPrintable(roff));
        const QStringList shown = roffPlain(roff).split(QLatin1Char('\n'));
        // The reader must still see the original characters. A key with a flag also gets its INI
        // name appended, while the file-only key below ends with just a full stop.
        QVERIFY2(shown.contains(QLatin1String(".so /etc/passwd; INI key Opt.")), qPrintable(roff));
        QVERIFY2(shown.contains(QLatin1String("C:\\fBdir.")), qPrintable(roff));
        QVERIFY2(shown.contains(QLatin1String("'br; INI key More.")), qPrintable(roff));
        QVERIFY2(!roff.contains(QLatin1String("short")), qPrintable(roff)); // the manual text stands in its place
        QVERIFY2(shown.contains(QLatin1String(".ex it.")), qPrintable(roff));
    }

    void templateWithoutTheConfigurationKeysIsRefused()
    {
        QString error;
        // Three of the four placeholders are present. The sections are complete, so the refusal
        // can come only from the template.
        const QString page = fillGatewayManualTemplate(QStringLiteral("@SYNOPSIS_OPTIONS@\n@OPTIONS@\n@EXIT_STATUS@\n"),
                                                       gatewaySections(), &error);
        // No partly filled page is returned: the result is empty and the error names the missing
        // placeholder.
        QCOMPARE(page, QString());
        QVERIFY2(error.contains(QLatin1String("@CONFIGURATION_KEYS@")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestGatewayManual)
#include "test_gateway_manual.moc"
