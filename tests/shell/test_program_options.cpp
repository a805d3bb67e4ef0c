// The options every program answers without a window or a bus: --version
// and --help, run on the built programs.
#include "support/device/Programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex::test;

namespace {

// The version the build files declare, read from the top-level CMakeLists.txt.
QString projectVersion()
{
    // An unset MIROVEX_SOURCE_DIR leaves only "/CMakeLists.txt". A file that cannot be opened and
    // a file without the declaration both end in an empty string, which initTestCase turns into a
    // failure.
    QFile file(qEnvironmentVariable("MIROVEX_SOURCE_DIR") + QStringLiteral("/CMakeLists.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // \s also matches line breaks, so the declaration may span lines. From "project(Mirovex
    // VERSION 1.2.3" the group captures "1.2.3".
    const QRegularExpression declared(QStringLiteral(R"(project\(\s*Mirovex\s+VERSION\s+([0-9.]+))"));
    return declared.match(QString::fromUtf8(file.readAll())).captured(1);
}

// A program run in an empty temporary folder shows any file it leaves behind, because the tests
// list that folder afterwards.
RunOptions inFolder(const QString &dir)
{
    RunOptions options;
    options.workingDir = dir;
    return options;
}

} // namespace

class TestProgramOptions : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this first and skips the test functions if it fails, so a wrong environment
    // gives one clear message instead of a failure per row.
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("MIROVEX_BUILD_DIR"), "run this test through ctest");
        QVERIFY(!projectVersion().isEmpty());
    }

    void versionNamesProgramAndVersion_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("the window program, before any display is needed") << "src/mirovex"
                                                                          << "mirovex" << QStringList{"--version"};
        QTest::newRow("the command-line tool") << "tools/mirovex-cli"
                                               << "mirovex-cli" << QStringList{"--version"};
        QTest::newRow("the command-line tool, after other options")
            << "tools/mirovex-cli"
            << "mirovex-cli" << QStringList{"--link", "sim", "--version"};
        QTest::newRow("the simulator") << "tools/mirovex-sim"
                                       << "mirovex-sim" << QStringList{"--version"};
    }
    void versionNamesProgramAndVersion()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        // Without a display: --version must not need one.
        qputenv("QT_QPA_PLATFORM", "none-such");
        const ProgramRun r = runProgram(builtFile(program), arguments);
        // Set before the first check, because a failing QCOMPARE returns from the function at once
        // and would leave "none-such" in place for the tests that follow.
        qputenv("QT_QPA_PLATFORM", "offscreen");

        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        // A checkout adds what `git describe` says; a source tarball has only the number.
        const bool checkout = QFileInfo::exists(qEnvironmentVariable("MIROVEX_SOURCE_DIR") + QStringLiteral("/.git"));
        // In a checkout the suffix is required, for example " (git v1.2-3-gabc)". The existence
        // test accepts .git as a folder or as a file.
        const QString describe = checkout ? QStringLiteral(R"( \(git [0-9A-Za-z._+-]+\))") : QString();
        // The escapes make the dots of the version match only dots. For version 1.2.3 without a
        // checkout, the simulator has to print just "mirovex-sim 1.2.3" and a line end.
        const QRegularExpression expected(
            QStringLiteral("^%1 %2%3\n$")
                .arg(QRegularExpression::escape(name), QRegularExpression::escape(projectVersion()), describe));
        QVERIFY2(expected.match(r.out).hasMatch(), qPrintable(r.out));
    }

    void screenshotTakesHelpAsAnOption()
    {
        QTemporaryDir dir;
        const ProgramRun r = runProgram(builtFile(QStringLiteral("tools/mirovex-screenshot")),
                                        {QStringLiteral("--help")}, inFolder(dir.path()));

        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QLatin1String("OUTPUT.png")), qPrintable(r.out));
        // Had --help been taken as the output name, a file would appear here; hidden files are
        // listed too.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    void screenshotWantsExactlyOneFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no file") << QStringList{};
        QTest::newRow("two files") << QStringList{"a.png", "b.png"};
        // One file name is given, so only the option can be the reason for refusing.
        QTest::newRow("an unknown option") << QStringList{"--colour", "a.png"};
    }
    void screenshotWantsExactlyOneFile()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const ProgramRun r =
            runProgram(builtFile(QStringLiteral("tools/mirovex-screenshot")), arguments, inFolder(dir.path()));

        QVERIFY2(r.exitCode != 0, qPrintable(r.out));
        QVERIFY(!r.err.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    void screenshotWritesTheNamedFile()
    {
        QTemporaryDir dir;
        // The path is absolute, so this run needs no working folder of its own.
        const QString file = dir.filePath(QStringLiteral("window.png"));
        const ProgramRun r = runProgram(builtFile(QStringLiteral("tools/mirovex-screenshot")), {file});

        QCOMPARE(r.exitCode, 0);
        // The image is null when the file is missing or cannot be decoded, so this checks the
        // content and not just that a file exists.
        QImage image(file);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 400);
    }
};

// The test creates only a QCoreApplication and needs no display itself; the programs under test
// run as separate processes.
QTEST_GUILESS_MAIN(TestProgramOptions)
#include "test_program_options.moc"
