// The manual page of mirovex-cli made from its command table: text that
// roff would misread is escaped, and every command, option and exit code
// of the table is in the page once.
#include "cli/Cli.h"
#include "cli/ManualPage.h"
#include "support/device/RoffReading.h"

#include <QRegularExpression>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

QString whole(const ManualSections &s)
{
    return s.synopsisOptions + s.commands + s.options + s.exitStatus;
}

CliCommandEntry command(const QString &name, const QList<HelpItem> &help, const QList<CliOption> &options = {})
{
    return CliCommandEntry{name, QString(), help, options, false, {CliOk}, {}};
}

} // namespace

class TestManualPage : public QObject {
    Q_OBJECT

private slots:
    // The same text wherever the table can put it: a command's help, its
    // manual text, a kept line, an option's help, an exit code.
    void tableTextIsEscapedWhereverItStands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a leading dot") << ".so /etc/passwd";
        QTest::newRow("a leading quote") << "'br";
        QTest::newRow("a backslash") << "C:\\fBdir";
        QTest::newRow("hyphens") << "read-back of --count";
    }

    void tableTextIsEscapedWhereverItStands()
    {
        QFETCH(QString, text);
        const QList<CliCommandEntry> table{
            command(QStringLiteral("help"), {{QStringLiteral("help"), {text}}}),
            command(QStringLiteral("manual"), {{QStringLiteral("manual"), {QStringLiteral("x")}, {text}}}),
            command(QStringLiteral("kept"),
                    {{QStringLiteral("kept"), {QStringLiteral("a:"), QStringLiteral("  ") + text}}}),
            command(QStringLiteral("under"), {{QStringLiteral("under"), {QStringLiteral("x")}}},
                    {CliOption{QStringLiteral("own"), QString(), {text}, true}}),
        };
        const QList<CliOption> common{CliOption{QStringLiteral("common"), QStringLiteral("V"), {text}}};
        const QList<HelpItem> codes{{QStringLiteral("7"), {text}}};
        const ManualSections sections = manualSections(table, common, {}, codes);
        const QString roff = whole(sections);
        QCOMPARE(strangeRoffRequests(roff), QStringList());
        QVERIFY2(!roff.contains(QLatin1String("\\fBdir")), qPrintable(roff)); // a backslash as a font change
        QVERIFY2(!QRegularExpression(QStringLiteral("(?<!\\\\)-")).match(roff).hasMatch(), qPrintable(roff));
        // Every place still says it, as a reader sees it: five times as a
        // sentence, once kept as it is.
        const QStringList shown = roffPlain(roff).split(QLatin1Char('\n'));
        QCOMPARE(shown.count(text.mid(0, 1).toUpper() + text.mid(1) + QLatin1Char('.')), 5);
        QCOMPARE(shown.count(text), 1);
    }

    // What the manual says in place of a help's lines replaces them; lines
    // become sentences.
    void manualTextStandsInPlaceOfTheHelp()
    {
        const QList<CliCommandEntry> table{
            command(QStringLiteral("short"),
                    {{QStringLiteral("short ADDR"), {QStringLiteral("reads ADDR"), QStringLiteral("once")}}}),
            command(QStringLiteral("long"), {{QStringLiteral("long"),
                                              {QStringLiteral("the terminal's line")},
                                              {QStringLiteral("the page's text")}}}),
        };
        const QString roff = manualSections(table, {}, {}, {}).commands;
        QVERIFY2(roff.contains(QLatin1String("\nReads \\fIADDR\\fR once.\n")), qPrintable(roff));
        QVERIFY2(roff.contains(QLatin1String("\nThe page's text.\n")), qPrintable(roff));
        QVERIFY2(!roff.contains(QLatin1String("terminal")), qPrintable(roff));
    }

    // mirovex-cli's own table: each help item, option and exit code is
    // tagged once, a command's own option under the command or under
    // OPTIONS as its help has it.
    void everyEntryOfTheTableIsInThePageOnce()
    {
        const ManualSections s =
            manualSections(Cli::commandTable(), Cli::commonOptions(), Cli::programItems(), Cli::exitCodes());
        QStringList commandTags;
        QStringList optionTags;
        for (const CliOption &option : Cli::commonOptions())
            optionTags << optionHelp(option).synopsis;
        for (const CliCommandEntry &entry : Cli::commandTable()) {
            for (const HelpItem &item : entry.help)
                commandTags << item.synopsis;
            for (const CliOption &option : entry.options)
                (option.helpUnderCommand ? commandTags : optionTags) << optionHelp(option).synopsis;
        }
        for (const HelpItem &item : Cli::programItems())
            optionTags << item.synopsis;
        QStringList codeTags;
        for (const HelpItem &code : Cli::exitCodes())
            codeTags << code.synopsis;
        QVERIFY(commandTags.contains(QLatin1String("calrom-restore [--force] ADDR FILE")));
        QVERIFY(commandTags.contains(QLatin1String("--interval SECONDS")));
        QVERIFY(optionTags.contains(QLatin1String("--force")));
        QCOMPARE(codeTags, (QStringList{"0", "1", "2", "3", "4"}));

        QCOMPARE(roffTags(s.commands), commandTags);
        QCOMPARE(roffTags(s.options), optionTags);
        QCOMPARE(roffTags(s.exitStatus), codeTags);
        // The SYNOPSIS's groups, in order, as a reader sees them (blanks aside).
        QString synopsis;
        for (const CliOption &option : Cli::commonOptions())
            synopsis += QStringLiteral("[--") + option.name + option.value + QStringLiteral("]");
        static const QRegularExpression macroAndBlanks(QStringLiteral("^\\.(?:RB|IR) |\\s"),
                                                       QRegularExpression::MultilineOption);
        QCOMPARE(roffPlain(s.synopsisOptions).remove(macroAndBlanks), synopsis);
        QCOMPARE(strangeRoffRequests(whole(s)), QStringList());
    }

    void templateIsFilled()
    {
        const ManualSections s{QStringLiteral(".RB [ \\-\\-a ]\n"), QStringLiteral("C \\1\n"), QStringLiteral("O\n"),
                               QStringLiteral("E\n")};
        QString error;
        const QString page = fillManualTemplate(
            QStringLiteral(".SH SYNOPSIS\n@SYNOPSIS_OPTIONS@\n.SH COMMANDS\n@COMMANDS@\n.SH OPTIONS\n@OPTIONS@\n"
                           ".SH EXIT STATUS\nprose\n@EXIT_STATUS@\n.SH NOTES\n"),
            s, &error);
        QCOMPARE(error, QString());
        QCOMPARE(page, QStringLiteral(".SH SYNOPSIS\n.RB [ \\-\\-a ]\n.SH COMMANDS\nC \\1\n.SH OPTIONS\nO\n"
                                      ".SH EXIT STATUS\nprose\nE\n.SH NOTES\n"));
    }

    void templateThatDoesNotFitIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        const QString all = QStringLiteral("@SYNOPSIS_OPTIONS@\n@COMMANDS@\n@OPTIONS@\n@EXIT_STATUS@\n");
        QTest::newRow("a section without its line")
            << QStringLiteral("@SYNOPSIS_OPTIONS@\n@COMMANDS@\n@EXIT_STATUS@\n") << "@OPTIONS@";
        QTest::newRow("a name within a line is no section's line")
            << QStringLiteral("@SYNOPSIS_OPTIONS@\n@COMMANDS@\n.B @OPTIONS@\n@EXIT_STATUS@\n") << "@OPTIONS@";
        QTest::newRow("a name nothing fills") << all + QStringLiteral("@EXAMPLES@\n") << "@EXAMPLES@";
    }

    void templateThatDoesNotFitIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QString error;
        QCOMPARE(fillManualTemplate(text, ManualSections{}, &error), QString());
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestManualPage)
#include "test_manual_page.moc"
