// The manual pages against the programs: every option, command and exit
// code a built program's --help names is in its manual page, and -h is --help.
#include "support/device/Programs.h"
#include "support/device/RoffReading.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace mirovex::test;

namespace {

// What a help text names, each kind apart so a failure says which it is.
struct Named {
    QStringList options; // "--link", "-h"
    QStringList commands; // "scan", "calrom-save"
    QStringList exitCodes; // "0", "4"
};

QStringList unique(QStringList list)
{
    list.removeDuplicates();
    return list;
}

Named namedByHelp(const QString &help)
{
    Named named;
    static const QRegularExpression longOption(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
    static const QRegularExpression shortOption(QStringLiteral("(?<![\\w-])-[a-zA-Z](?![\\w-])"));
    for (const auto &pattern : {longOption, shortOption}) {
        for (auto it = pattern.globalMatch(help); it.hasNext();)
            named.options << it.next().captured(0);
    }
    // A command heads a line indented by two blanks; deeper lines go on
    // the line above, and options and exit codes start otherwise.
    static const QRegularExpression command(QStringLiteral("^  ([a-z][a-z0-9-]*)(?: |$)"));
    // Exit codes: "  N  meaning" lines in the block under "Exit codes".
    static const QRegularExpression code(QStringLiteral("^\\s+(\\d+)\\s\\s"));
    bool inExitCodes = false;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exit codes"), Qt::CaseInsensitive)) {
            inExitCodes = true;
            continue;
        }
        if (line.trimmed().isEmpty())
            inExitCodes = false;
        if (const auto match = code.match(line); inExitCodes && match.hasMatch())
            named.exitCodes << match.captured(1);
        else if (const auto match = command.match(line); match.hasMatch())
            named.commands << match.captured(1);
    }
    return Named{unique(named.options), unique(named.commands), unique(named.exitCodes)};
}

// The roff source as a reader sees its words: escapes of font and of the
// hyphen undone.
QString manualText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return roffPlain(QString::fromUtf8(file.readAll()));
}

bool hasWord(const QString &text, const QString &word)
{
    const QRegularExpression pattern(QStringLiteral("(?<![\\w-])") + QRegularExpression::escape(word)
                                     + QStringLiteral("(?![\\w-])"));
    return pattern.match(text).hasMatch();
}

// The EXIT STATUS section, up to the next section.
QString exitStatusSection(const QString &manual)
{
    const qsizetype start = manual.indexOf(QLatin1String(".SH EXIT STATUS"));
    if (start < 0)
        return {};
    const qsizetype end = manual.indexOf(QLatin1String("\n.SH "), start + 1);
    return manual.mid(start, end < 0 ? -1 : end - start);
}

// A code is listed when a line of the section begins with it (".TP" then
// ".B 3", or "3" as a paragraph's first word).
bool listsExitCode(const QString &section, const QString &code)
{
    const QRegularExpression pattern(QStringLiteral("^(?:\\.B\\s+|\\.IP\\s+)?") + code + QStringLiteral("(?:\\s|$)"),
                                     QRegularExpression::MultilineOption);
    return pattern.match(section).hasMatch();
}

} // namespace

class TestManuals : public QObject {
    Q_OBJECT

    static void programs()
    {
        QTest::addColumn<QString>("program"); // under the build folder
        QTest::addColumn<QString>("manual"); // under dist/man, or under the build folder's dist/ when generated
        QTest::addColumn<bool>("generated"); // made by the build from a template and the program's own tables
        QTest::newRow("mirovex") << "src/mirovex"
                                 << "mirovex.1" << false;
        QTest::newRow("mirovex-cli") << "tools/mirovex-cli"
                                     << "mirovex-cli.1" << true;
        QTest::newRow("mirovex-sim") << "tools/mirovex-sim"
                                     << "mirovex-sim.1" << false;
        QTest::newRow("mirovex-gateway") << "tools/mirovex-gateway"
                                         << "mirovex-gateway.1" << true;
    }

    static ProgramRun help(const QString &program, const QString &flag)
    {
        const QString path = builtFile(program);
        if (!QFile::exists(path))
            return ProgramRun{-1, QString(), path + QStringLiteral(" is missing; build it")};
        return runProgram(path, {flag});
    }

private slots:
    void manualNamesWhatHelpNames_data() { programs(); }

    void manualNamesWhatHelpNames()
    {
        QFETCH(QString, program);
        QFETCH(QString, manual);
        QFETCH(bool, generated);
        const QByteArray source = qgetenv("MIROVEX_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "MIROVEX_SOURCE_DIR is not set; run this test through ctest");
        const QString manualPath = generated ? builtFile(QStringLiteral("dist/") + manual)
                                             : QString::fromLocal8Bit(source) + QStringLiteral("/dist/man/") + manual;
        const QString text = manualText(manualPath);
        QVERIFY2(!text.isEmpty(), qPrintable(manualPath));

        const ProgramRun r = help(program, QStringLiteral("--help"));
        QCOMPARE(r.exitCode, 0);
        const Named named = namedByHelp(r.out);
        QVERIFY2(!named.options.isEmpty(), qPrintable(r.out));

        QStringList missing;
        for (const QString &option : named.options) {
            if (!hasWord(text, option))
                missing << QStringLiteral("option ") + option;
        }
        for (const QString &command : named.commands) {
            if (!hasWord(text, command))
                missing << QStringLiteral("command ") + command;
        }
        const QString exitStatus = exitStatusSection(text);
        for (const QString &code : named.exitCodes) {
            if (!listsExitCode(exitStatus, code))
                missing << QStringLiteral("exit code ") + code;
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable(manual + QStringLiteral(" lacks: ") + missing.join(QStringLiteral(", "))));
    }

    // The commands and exit codes are found at all: a help text whose
    // layout changed must not pass by naming nothing.
    void helpOfTheCommandLineToolIsRead()
    {
        const ProgramRun r = help(QStringLiteral("tools/mirovex-cli"), QStringLiteral("--help"));
        QCOMPARE(r.exitCode, 0);
        const Named named = namedByHelp(r.out);
        for (const char *command : {"scan", "aux", "sizes", "counts", "calrom", "set", "poll", "calrom-save",
                                    "calrom-restore", "calrom-diff"})
            QVERIFY2(named.commands.contains(QLatin1String(command)), command);
        QCOMPARE(named.exitCodes, (QStringList{"0", "1", "2", "3", "4"}));
        const ProgramRun window = help(QStringLiteral("src/mirovex"), QStringLiteral("--help"));
        QCOMPARE(namedByHelp(window.out).exitCodes, (QStringList{"0", "1", "2", "3"}));
    }

    void shortHelpIsHelp_data() { programs(); }

    void shortHelpIsHelp()
    {
        QFETCH(QString, program);
        const ProgramRun full = help(program, QStringLiteral("--help"));
        const ProgramRun brief = help(program, QStringLiteral("-h"));
        QCOMPARE(brief.exitCode, 0);
        QCOMPARE(brief.err, QString());
        QCOMPARE(brief.out, full.out);
    }
};

QTEST_GUILESS_MAIN(TestManuals)
#include "test_manuals.moc"
