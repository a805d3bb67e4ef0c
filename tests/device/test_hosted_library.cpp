// A Windows device library used through rk7315d-host: which files go to the
// host, what the MinGW builds contain, and the whole chain under wine -
// mirovex-cli, the host, the stand-in library, wine's COM1, a pty and
// mirovex-sim - against the serial link on the same bus.
#include "SerialEndToEnd.h"

#include "support/device/SessionLogs.h"

#include "device/LinkFactory.h"
#include "device/links/HostedLibrary.h"
#include "device/links/PeImage.h"
#include "device/protocol/HostFraming.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <string>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// The first bytes of a Windows image: "MZ", the offset of the PE signature
// at 0x3C, the signature and the machine.
QByteArray peStart(quint16 machine, quint32 peOffset = 0x80, int size = 0x200)
{
    // The buffer starts as zeros, so whatever is not set below reads as absent. With the defaults
    // it is 512 bytes long, the signature takes bytes 0x80 to 0x83 and the machine bytes 0x84 and
    // 0x85.
    QByteArray bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The offset is stored with its low byte first, as PE headers keep their numbers: 0x80 becomes
    // 80 00 00 00, and 0x1000 becomes 00 10 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[0x3C + i] = char((peOffset >> (8 * i)) & 0xFF);
    // Four signature bytes and two machine bytes must fit, or they are left out and the header
    // points past the end: 0x1000 + 6 is 4102, more than 512. The offset is widened to 64 bits
    // first, so a value near the top of the 32-bit range cannot wrap round and seem to fit.
    if (qint64(peOffset) + 6 <= size) {
        // The length 4 is given because the text holds NUL bytes. Without it the array would stop
        // at "PE", and replacing four bytes by two would shorten the image and shift what follows.
        bytes.replace(int(peOffset), 4, QByteArray("PE\0\0", 4));
        // The machine number also goes low byte first, straight after the signature, at offset + 4
        // and offset + 5.
        bytes[int(peOffset) + 4] = char(machine & 0xFF);
        bytes[int(peOffset) + 5] = char(machine >> 8);
    }
    return bytes;
}

void storeSerialSettings(const QString &configHome, const QString &com1)
{
    // The file is named by its full path and opened as INI, so the values land under the given
    // configuration folder and not in the settings of the user who runs the tests. Each session
    // can then have a COM1 of its own.
    QSettings store(configHome + QStringLiteral("/Mirovex/Main.conf"), QSettings::IniFormat);
    store.setValue(QStringLiteral("Settings/COM1"), com1);
    store.setValue(QStringLiteral("Settings/Timeout"), QStringLiteral("200"));
    // The values must be on disk before mirovex-cli starts, because it is a separate process and
    // reads them from the file.
    store.sync();
}

// The marker the library's own copy of standin-marker.dll hands out as the
// importing stand-in's link handle; the decoy's copy hands out 2.
constexpr LinkHandleType kOwnMarker = 1;

QString dllSearchFile(const QString &name)
{
    return win32File(QStringLiteral("dll-search/") + name);
}

// A wine loader that never comes back, as a wine does that hangs at start.
bool writeHangingLoader(const QString &path)
{
    // The script uses exec so that the shell turns into the sleep. Whoever ends the started
    // process then ends the sleep itself; without exec the sleep would be a child that lives on
    // and may hold the pipes open.
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nexec sleep 100000\n") < 0)
        return false;
    // The script is closed before it is made executable and run: Linux refuses to execute a file
    // that is still open for writing, and bytes still buffered would be missing from it.
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

// Reads Linux's /proc. The test for a positive pid comes first because hostProcessId() gives 0
// when no host runs, which counts here as no process.
bool processExists(qint64 pid)
{
    // Gone, not a zombie: a reaped process leaves no /proc entry.
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

// Each test builds its own link, simulator or scripts; what they share is the scratch folder, the
// bus file and the wine prefix. Tests that need real wine ask wineChainMissing() first and skip
// with its reason. Those about hanging, server start and long replies put shell scripts in wine's
// place and go straight to HostedLibrary::start().
class TestHostedLibrary : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object and is removed with it. It holds the bus file, the
    // sessions' configurations and logs, and the loader scripts, so names used in it must differ
    // from test to test.
    QTemporaryDir m_dir;
    // Set once by initTestCase() and then only read. Each simulator is started from this same
    // file, which is what makes two sessions comparable.
    QString m_busFile;

    // The stand-in `library` of the build's tools folder through the library
    // host, its COM 1 on the simulator's pseudo-terminal.
    static std::unique_ptr<DeviceLibrary> hostedLink(const QString &library, const Simulator &sim,
                                                     const std::function<void(const QString &)> &report, QString *error)
    {
        // The tools folder is given as the program's folder, so the host is looked for next to the
        // programs of this build and not in an installation.
        LinkEnvironment environment;
        environment.programDir = toolsDir();
        const QString pty = sim.pty();
        // The pseudo-terminal's path is captured by value because the link keeps this function and
        // may ask again when it starts a new host, long after hostedLink() has returned. The first
        // entry of the device list is COM 1.
        environment.serialSettings = [pty] {
            SerialSettings s;
            s.devices << pty;
            return s;
        };
        environment.report = report;
        return createLinkWith(QStringLiteral("library:") + toolsDir() + QLatin1Char('/') + library, environment, error);
    }

    ProgramRun cli(const QString &configHome, const QStringList &arguments)
    {
        // Each run gets the configuration folder of its session, so that it finds the COM1 stored
        // there by storeSerialSettings().
        RunOptions options;
        options.configHome = configHome;
        options.timeoutMs = 240000; // the first run prepares wine's prefix
        return runProgram(toolsDir() + QStringLiteral("/mirovex-cli"), arguments, options);
    }

    // One service session of mirovex-cli runs on a fresh simulator; returns
    // the session log's events and every run's output.
    QStringList cliSession(const QString &link, const QString &name, QStringList *outputs)
    {
        // A fresh simulator for each session keeps them independent. The session writes a period
        // of 45 and a calibration value of 1234; on a shared simulator the second session would
        // find the values the first had left.
        Simulator sim;
        // A failed start comes back as a one-line event list, so the text shows up in the caller's
        // comparison. Should both sessions fail alike, the lists would match, but the caller's
        // check for the WritePeriod event still fails.
        if (!sim.start({QStringLiteral("--bus"), m_busFile}))
            return {QStringLiteral("simulator did not start: ") + sim.errors()};
        // The configuration folder and the log are named after the session, so "serial" and
        // "hosted" do not mix their ports or their events.
        const QString config = m_dir.filePath(name + QStringLiteral("-config"));
        storeSerialSettings(config, sim.pty());
        const QString log = m_dir.filePath(name + QStringLiteral(".log"));
        // The order matters at the end: the calrom with a value writes 1234, and the calrom
        // without one reads it back. The caller looks for 1234 in the last output, so the reading
        // command has to stay last.
        const QList<QStringList> commands{
            {QStringLiteral("scan")},
            {QStringLiteral("counts"), QStringLiteral("3")},
            {QStringLiteral("aux"), QStringLiteral("12")},
            {QStringLiteral("set"), QStringLiteral("3"), QStringLiteral("period"), QStringLiteral("45")},
            {QStringLiteral("calrom"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1234")},
            {QStringLiteral("calrom"), QStringLiteral("3"), QStringLiteral("2")},
        };
        // Each command is a process of its own, but they share one log, which is read after the
        // last of them. Command, exit code, output and errors are put into one string per run, so
        // comparing two lists compares the exit codes too.
        for (const QStringList &command : commands) {
            const ProgramRun r = cli(config, QStringList{QStringLiteral("--link"), link, QStringLiteral("--delay"),
                                                         QStringLiteral("0"), QStringLiteral("--log"), log}
                                                 + command);
            // The one-time note that wine is being prepared is no difference.
            QStringList errors = r.err.split(QLatin1Char('\n'));
            // Only the run that first creates the prefix prints this note, and the serial link
            // needs no wine, so leaving it in would make the outputs differ on a new machine and
            // agree on the next run.
            errors.removeIf(
                [](const QString &line) { return line.startsWith(QLatin1String("mirovex-cli: Preparing wine")); });
            *outputs << QStringLiteral("%1 [%2] %3 %4")
                            .arg(command.join(QLatin1Char(' ')))
                            .arg(r.exitCode)
                            .arg(r.out, errors.join(QLatin1Char('\n')));
        }
        // What a handle means is each library's own choice.
        QStringList events = sessionLogEvents(log);
        // Only the number at the end of an InitializePC event is replaced: "CALL InitializePC - -
        // - -> 7" becomes "CALL InitializePC - - - -> HANDLE". The optional minus sign covers
        // handles that are negative when read as signed numbers.
        events.replaceInStrings(QRegularExpression(QStringLiteral("^(CALL InitializePC - - - -> )-?\\d+$")),
                                QStringLiteral("\\1HANDLE"));
        return events;
    }

private slots:
    // Qt Test runs this once before the tests, and a failure here stops the rest from running. It
    // has to fill m_busFile before a simulator is started.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_busFile = m_dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeBusFile(m_busFile));
    }

    void theHostIsFoundInTheBuildTreeOrTheInstallation_data()
    {
        // Paths under a scratch root: "prefix/bin" holds the programs.
        QTest::addColumn<QStringList>("hosts");
        // The folder the lookup must return, relative to the scratch root. It is a folder and not
        // the host's file, so the last row can still name a place although no host exists.
        QTest::addColumn<QString>("expected");
        QTest::newRow("a build tree has the host next to the programs")
            << QStringList{QStringLiteral("prefix/bin")} << "prefix/bin";
        QTest::newRow("an installation keeps it in lib/mirovex beside bin")
            << QStringList{QStringLiteral("prefix/lib/mirovex")} << "prefix/lib/mirovex";
        QTest::newRow("one next to the programs wins over an installed one")
            << QStringList{QStringLiteral("prefix/bin"), QStringLiteral("prefix/lib/mirovex")} << "prefix/bin";
        QTest::newRow("with none, the missing host is named next to the programs") << QStringList{} << "prefix/bin";
    }
    void theHostIsFoundInTheBuildTreeOrTheInstallation()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The programs' folder is made for each row, including those with no host in it, as an
        // installation has a bin folder whether or not the host sits there.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("prefix/bin")));
        for (const QString &folder : hosts) {
            QVERIFY(QDir(root.path()).mkpath(folder));
            // An empty file is enough, since the lookup goes by the file's presence under the name
            // for the architecture. In the row with both folders, two such files exist and the one
            // in bin must win.
            QFile host(QDir(root.filePath(folder)).filePath(HostedLibrary::hostFileName(QStringLiteral("x86_64"))));
            QVERIFY(host.open(QIODevice::WriteOnly));
        }
        QCOMPARE(HostedLibrary::hostFolder(root.filePath(QStringLiteral("prefix/bin")), QStringLiteral("x86_64")),
                 root.filePath(expected));
    }

    void whichLibrariesGoToTheHost_data()
    {
        QTest::addColumn<QByteArray>("fileStart");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<quint16>("programMachine");
        QTest::addColumn<int>("route");

        const quint16 amd64 = quint16(PeMachine::Amd64);
        const quint16 i386 = quint16(PeMachine::I386);
        // The literal is split after \x7F because a hex escape takes in the hex digits that
        // follow, and the E of ELF is one. The zeros bring it to more than 512 bytes, so it is
        // judged by its first bytes and not for being short.
        const QByteArray elf = QByteArray("\x7F"
                                          "ELF\x02\x01\x01",
                                          7)
                               + QByteArray(0x200, '\0');
        QTest::newRow("on Linux a 32-bit Windows library goes to the 32-bit host")
            << peStart(i386) << false << amd64 << int(LibraryRoute::HostI686);
        QTest::newRow("on Linux a 64-bit Windows library goes to the 64-bit host")
            << peStart(amd64) << false << amd64 << int(LibraryRoute::HostX86_64);
        QTest::newRow("on Linux a shared object stays in the program")
            << elf << false << amd64 << int(LibraryRoute::InProcess);
        // This row and the next two show the rule on Windows: a library of the program's own
        // machine is loaded in the process, and another goes to the host of the library's machine.
        // The same 64-bit file is loaded directly by a 64-bit program and hosted for a 32-bit one.
        QTest::newRow("64-bit Windows loads a 64-bit library itself")
            << peStart(amd64) << true << amd64 << int(LibraryRoute::InProcess);
        QTest::newRow("64-bit Windows hosts a 32-bit library")
            << peStart(i386) << true << amd64 << int(LibraryRoute::HostI686);
        QTest::newRow("32-bit Windows hosts a 64-bit library")
            << peStart(amd64) << true << i386 << int(LibraryRoute::HostX86_64);
        QTest::newRow("an ARM library has no host")
            << peStart(quint16(PeMachine::Arm64)) << false << amd64 << int(LibraryRoute::NoHost);
        // The bytes at 0x3C are zero here, so the offset leads back to the "MZ" at the start,
        // where no PE signature is found.
        QTest::newRow("MZ without a PE signature is left to the loader")
            << QByteArray("MZ") + QByteArray(0x200, '\0') << false << amd64 << int(LibraryRoute::InProcess);
        // The offset 0x1000 is 4096 while only 512 bytes are given, so peStart() writes no
        // signature and the reader must not look beyond its buffer.
        QTest::newRow("a signature beyond the bytes read is left to the loader")
            << peStart(i386, 0x1000, 0x200) << false << amd64 << int(LibraryRoute::InProcess);
        // A signature and a machine really are written at byte 16, so a reader that only compared
        // the four bytes would accept them. The DOS header takes the first 64 bytes, which is why
        // this offset must be turned down.
        QTest::newRow("a signature offset pointing into the DOS header is no image")
            << peStart(i386, 0x10) << false << amd64 << int(LibraryRoute::InProcess);
        // With four bytes there is not even an offset field at 0x3C to read, so the length has to
        // be checked before that field is.
        QTest::newRow("a file cut short after MZ is no image")
            << QByteArray("MZ\x90\x00", 4) << false << amd64 << int(LibraryRoute::InProcess);
        QTest::newRow("an empty file is no image") << QByteArray() << false << amd64 << int(LibraryRoute::InProcess);
    }
    void whichLibrariesGoToTheHost()
    {
        QFETCH(QByteArray, fileStart);
        QFETCH(bool, windows);
        QFETCH(quint16, programMachine);
        QFETCH(int, route);
        // The platform is filled in by hand instead of being taken from the running program, which
        // lets the Windows rows be checked on Linux as well.
        ProgramPlatform program;
        program.windows = windows;
        program.machine = programMachine;
        QCOMPARE(int(libraryRoute(fileStart, program)), route);
    }

    // The Windows builds are checked by their headers, as the 32-bit ones
    // cannot run on this machine.
    void windowsBuildsAreWhatTheirNamesSay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("library");
        QTest::newRow("32-bit host") << "rk7315d-host-i686.exe"
                                     << "pei-i386" << false;
        QTest::newRow("64-bit host") << "rk7315d-host-x86_64.exe"
                                     << "pei-x86-64" << false;
        QTest::newRow("32-bit stand-in") << "rk7315d-standin-i686.dll"
                                         << "pei-i386" << true;
        QTest::newRow("64-bit stand-in") << "rk7315d-standin-x86_64.dll"
                                         << "pei-x86-64" << true;
    }
    void windowsBuildsAreWhatTheirNamesSay()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(bool, library);
        const QString path = win32File(file);
        // Whether to skip hangs on one fixed file, not on the file of the row. If the 32-bit host
        // was built but the row's own file is absent, the test goes on and fails at the existence
        // check instead of skipping.
        if (!QFileInfo::exists(win32File(QStringLiteral("rk7315d-host-i686.exe"))))
            QSKIP("MinGW-w64 was not found when this build was configured: no Windows builds to check");
        const QString objdump = QStandardPaths::findExecutable(QStringLiteral("objdump"));
        if (objdump.isEmpty())
            QSKIP("objdump (binutils) is not installed");
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QProcess dump;
        // With -p objdump prints the PE headers together with the import and export tables, and
        // the checks below all search this one text.
        dump.start(objdump, {QStringLiteral("-p"), path});
        QVERIFY(dump.waitForFinished(60000));
        const QString text = QString::fromLatin1(dump.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("file format ") + format), qPrintable(text.left(300)));

        QFile image(path);
        QVERIFY(image.open(QIODevice::ReadOnly));
        // The file is then judged a second time by the program's own peMachineOf(), from the first
        // PeHeaderReach bytes. That ties the reader used for routing to images a real linker made,
        // not just to the bytes peStart() puts together.
        const quint16 machine =
            format == QLatin1String("pei-i386") ? quint16(PeMachine::I386) : quint16(PeMachine::Amd64);
        QCOMPARE(peMachineOf(image.read(PeHeaderReach)), std::optional<quint16>(machine));

        // Static runtime: nothing but system libraries beside the program.
        const QRegularExpression imports(QStringLiteral("DLL Name: (\\S+)"));
        // Names are put in lower case and compared by their start, so the version part does not
        // matter: "libstdc++-6.dll" is caught as "libstdc++".
        for (auto it = imports.globalMatch(text); it.hasNext();) {
            const QString dll = it.next().captured(1).toLower();
            QVERIFY2(!dll.startsWith(QLatin1String("libstdc++")) && !dll.startsWith(QLatin1String("libgcc"))
                         && !dll.startsWith(QLatin1String("libwinpthread")),
                     qPrintable(file + QStringLiteral(" needs ") + dll));
        }
        // A host is checked for its imports and the test ends there; the export check below is for
        // the libraries. The pattern wants white space before the name and the line's end after
        // it, so a longer name that merely contains the call does not count.
        if (!library) {
            // Both hosts narrow where a library's imports may come from
            // (the 32-bit one cannot be run here to show it).
            for (const char *call : {"SetDefaultDllDirectories", "AddDllDirectory"})
                QVERIFY2(QRegularExpression(QStringLiteral("\\s%1\\n").arg(QLatin1String(call))).match(text).hasMatch(),
                         qPrintable(file + QStringLiteral(" does not import ") + QLatin1String(call)));
            return;
        }
        // The export table lists the seventeen under their plain names.
        const int table = text.indexOf(QStringLiteral("[Ordinal/Name Pointer] Table"));
        // The search for exports starts at this heading, so names in the import tables printed
        // earlier cannot be taken for exports. Without the heading the position is -1 and there is
        // nothing to search.
        QVERIFY2(table >= 0, qPrintable(text.left(300)));
        QStringList exported;
        // Takes both ways objdump lays out an entry: "[   3] GetCounts" and "[   3] +base[   4]
        // 0003 GetCounts" each give GetCounts. The whole last word is captured, so a decorated
        // name such as "GetCounts@12" would stay as it is and fail the comparison below.
        const QRegularExpression entry(
            QStringLiteral("^\\s*\\[\\s*\\d+\\]\\s+\\+?(?:base\\[\\s*\\d+\\]\\s+\\S+\\s+)?(\\S+)\\s*$"),
            QRegularExpression::MultilineOption);
        for (auto it = entry.globalMatch(text.mid(table)); it.hasNext();)
            exported << it.next().captured(1);
        for (const char *name :
             {"InitializePC", "InitComPort", "CloseComPort", "GetCounts", "GetMults", "GetSizes", "GetAuxes",
              "WriteThreshHold", "GetThreshHold", "WritePeriod", "WriteFreq", "WriteNoise", "WriteAddress", "WriteFlow",
              "WriteIndex", "Write8Sizes", "WriteLast8Sizes"})
            QVERIFY2(exported.contains(QLatin1String(name)),
                     qPrintable(QStringLiteral("%1 lacks %2; exports: %3")
                                    .arg(file, QLatin1String(name), exported.join(QLatin1Char(' ')))));
    }

    // The same service session through mirovex-cli, over the serial link and
    // over the hosted stand-in library, gives the same session log.
    void hostedChainMatchesTheSerialLink()
    {
        // The returned text is empty when the whole chain is there; otherwise it says what is
        // lacking and becomes the reason for the skip.
        if (const QString missing = wineChainMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QStringList serialOutputs;
        QStringList hostedOutputs;
        const QStringList serial = cliSession(QStringLiteral("serial"), QStringLiteral("serial"), &serialOutputs);
        const QStringList hosted =
            cliSession(QStringLiteral("library:") + toolsDir() + QStringLiteral("/rk7315d-standin-x86_64.dll"),
                       QStringLiteral("hosted"), &hostedOutputs);
        // What the user sees is compared first and the logged calls after it, with the serial
        // session as the expected side of both. Equal lists alone would not show that a counter
        // answered, hence the two checks that follow.
        QCOMPARE(hostedOutputs, serialOutputs);
        QCOMPARE(hosted, serial);
        // Not an empty bus twice: the counters answered.
        QVERIFY2(serial.contains(QStringLiteral("CALL WritePeriod 1 3 45 -> \"A\"")),
                 qPrintable(serial.join(QLatin1Char('\n'))));
        QVERIFY2(serialOutputs.last().contains(QStringLiteral(" 1234")),
                 qPrintable(serialOutputs.join(QLatin1Char('\n'))));
    }

    // A library that crashes or hangs costs the call, not the program: the
    // host is started again, the port is open again and the program's
    // handle still works; a second crash in a row ends the link.
    void aFaultyLibraryIsRestartedThenGivenUp()
    {
        if (const QString missing = wineChainMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        QStringList reports;
        QString error;
        // The report function refers to the local list. The list and the simulator are declared
        // before the link, so they are destroyed after it and outlast whatever the link still does
        // while it closes.
        std::unique_ptr<DeviceLibrary> link = hostedLink(
            QStringLiteral("rk7315d-standin-faulty-x86_64.dll"), sim,
            [&reports](const QString &text) { reports << text; }, &error);
        QVERIFY2(link, qPrintable(error));
        // The cast gives access to hostProcessId(), which lets the test see that a process is
        // really gone or replaced and not just read so in a message.
        auto *hosted = dynamic_cast<HostedLibrary *>(link.get());
        QVERIFY(hosted);

        // This one handle is used to the end of the test, across each restart. The answer to the
        // first GetAuxes is kept as well and must come back unchanged from every later host.
        const LinkHandleType h = link->InitializePC();
        link->InitComPort(h, 1);
        const QString aux = link->GetAuxes(h, 1, 3);
        QVERIFY2(aux.startsWith(QLatin1Char('A')), qPrintable(aux + reports.join(QLatin1Char('|'))));
        const qint64 first = hosted->hostProcessId();
        QVERIFY(first > 0);

        // Runs a call and returns the text of its DeviceError, or "no refusal" if it went through,
        // so a call that wrongly succeeds fails the comparison with a readable text. Other
        // exceptions are not caught.
        const auto refusal = [&](auto call) {
            try {
                call();
            } catch (const DeviceError &e) {
                return QString::fromLocal8Bit(e.what());
            }
            return QStringLiteral("no refusal");
        };
        QCOMPARE(refusal([&] { link->GetCounts(h, 1, 3); }),
                 QStringLiteral("library host ended (access violation (0xC0000005) in GetCounts); it is started again "
                                "at the next call"));
        // The id is 0 between the crash and the next call: the new host is started by the next
        // call, not at once, as the message says.
        QCOMPARE(hosted->hostProcessId(), 0);
        QVERIFY(!processExists(first));

        // The new host got InitializePC and InitComPort again, and maps the handle.
        QCOMPARE(link->GetAuxes(h, 1, 3), aux);
        // A new process must have served the last call. The id is compared with the first one, as
        // an equal aux alone would not show that there was a restart.
        const qint64 second = hosted->hostProcessId();
        QVERIFY(second > 0 && second != first);

        // In this library GetCounts crashes and GetMults hangs. The hung host does not end by
        // itself, so it has to be killed, and the check after this one sees that it is gone.
        QCOMPARE(refusal([&] { link->GetMults(h, 1, 3); }), QStringLiteral("library host not answering"));
        QVERIFY(!processExists(second));
        QCOMPARE(link->GetAuxes(h, 1, 3), aux);

        // Crashes with a good call between them are not "in a row".
        QVERIFY(refusal([&] { link->GetCounts(h, 1, 3); }).startsWith(QStringLiteral("library host ended (")));
        QCOMPARE(link->GetAuxes(h, 1, 3), aux);
        // The sequence is crash, good call, crash, crash. The good call starts the count anew, so
        // this crash is again a first one. The bracket in the compared text matters: it tells
        // "ended (" from the "ended again (" of the final refusal.
        QVERIFY(refusal([&] { link->GetCounts(h, 1, 3); }).startsWith(QStringLiteral("library host ended (")));
        const QString end = refusal([&] { link->GetCounts(h, 1, 3); });
        QCOMPARE(end, QStringLiteral("library host ended again (access violation (0xC0000005) in GetCounts): "
                                     "the device library is not used any more - start the program again"));
        // GetAuxes has worked each time so far, yet it now gets the same text, still naming
        // GetCounts. The end of the link is remembered and no further host is started.
        QCOMPARE(refusal([&] { link->GetAuxes(h, 1, 3); }), end);
        QCOMPARE(hosted->hostProcessId(), 0);
        // contains() compares whole entries, so the text must match exactly, with its leading
        // space. No call may have reached a new host with a handle that host does not know.
        QVERIFY2(!reports.contains(QStringLiteral(" unknown link handle")), qPrintable(reports.join(QLatin1Char('|'))));
    }

    // The host on its own: a library it cannot use gives one error frame
    // and exit code 2.
    void theHostRefusesALibraryItCannotLoad_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("a library of the other architecture") << "rk7315d-standin-i686.dll";
        QTest::newRow("a file that is not there") << "no-such-library.dll";
    }
    void theHostRefusesALibraryItCannotLoad()
    {
        if (const QString missing = wineChainMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QFETCH(QString, library);
        // Wine shows the root folder as drive Z:, so /a/b.dll is passed as Z:\a\b.dll. The host
        // repeats the path in its message, and the test expects it in this form.
        const QString winePath =
            QStringLiteral("Z:")
            + QString(toolsDir() + QLatin1Char('/') + library).replace(QLatin1Char('/'), QLatin1Char('\\'));
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The host is started here without HostedLibrary, so the test sets the environment itself.
        // It uses the default prefix so that one already prepared is used again, and WINEDEBUG
        // turns off wine's own debug messages.
        env.insert(QStringLiteral("WINEPREFIX"), HostedLibrary::defaultWinePrefix());
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        host.setProcessEnvironment(env);
        host.start(HostedLibrary::wineLoaderFor(QString()),
                   {toolsDir() + QStringLiteral("/rk7315d-host-x86_64.exe"), winePath});
        QVERIFY(host.waitForFinished(180000));
        QCOMPARE(host.exitCode(), 2);
        const QByteArray out = host.readAllStandardOutput();
        // Nine bytes come before the text: four for the frame's length, one for the status and
        // four for the text's length. A reply must be longer than that before the bytes below may
        // be read.
        QVERIFY2(out.size() > 9, out.toHex().constData());
        // The length counts what follows it, so 60 bytes in all must announce 56. A second frame,
        // or stray output after the first, would make the two differ.
        QCOMPARE(qFromLittleEndian<quint32>(out.constData()), quint32(out.size() - 4)); // one frame, nothing after it
        // The status byte 0x11 marks a refusal; a host that had loaded its library would announce
        // itself as ready instead.
        QCOMPARE(quint8(out[4]), quint8(0x11));
        const QString text = QString::fromLatin1(out.mid(9));
        QVERIFY2(text.startsWith(QStringLiteral("Cannot load device library ") + winePath + QStringLiteral(": ")),
                 qPrintable(text));
        // Some Windows messages contain a %1 for the file's name, such as the one for a program of
        // the wrong format. It must not reach the user unfilled.
        QVERIFY2(text.endsWith(QLatin1Char(')')) && !text.contains(QStringLiteral("%1")),
                 qPrintable(text)); // the system's message and its code
    }

    // The Wine setting names the loader the host is started with.
    void theWineSettingIsTheLoader()
    {
        if (const QString missing = wineChainMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString loader = m_dir.filePath(QStringLiteral("no-wine-here"));
        // These are the settings of the running test process, found by organisation and
        // application name, and not a file in the scratch folder. What is stored here is therefore
        // seen by later tests until it is removed.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                        QStringLiteral("Main"));
        store.setValue(QStringLiteral("Settings/Wine"), loader);
        store.sync();
        LinkEnvironment environment;
        environment.programDir = toolsDir();
        environment.report = [](const QString &) {};
        QString reason;
        const bool made =
            bool(createLinkWith(QStringLiteral("library:") + toolsDir() + QStringLiteral("/rk7315d-standin-x86_64.dll"),
                                environment, &reason));
        // The setting is removed before the first check, because a failing check leaves the
        // function at once and later tests would then start with a loader that does not exist.
        store.remove(QStringLiteral("Settings/Wine"));
        store.sync();
        QVERIFY(!made);
        // Wine itself, or the host through it, whichever is started first.
        QVERIFY2(reason.startsWith(QStringLiteral("Cannot start ")) && reason.contains(loader), qPrintable(reason));
    }

    // Wine that ends at once on the host's first start (as it does while
    // the server of a host just ended is still going down): the host is
    // started once more and the link works.
    void aHostThatEndsAtOnceIsStartedOnceMore()
    {
        if (const QString missing = wineChainMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString marker = m_dir.filePath(QStringLiteral("host-start-failed-once"));
        const QString loader = m_dir.filePath(QStringLiteral("wine-failing-once"));
        {
            QFile script(loader);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Only a start with the host's file as first argument can fail, and only while the
            // marker is missing: it creates the marker and exits with 1. Other uses of wine, and
            // the host's second start, go on to the real loader. The exec leaves no shell between
            // the program and wine.
            script.write(QStringLiteral("#!/bin/sh\n"
                                        "case \"$1\" in *rk7315d-host-*)\n"
                                        "  if [ ! -e '%1' ]; then : > '%1'; exit 1; fi;;\n"
                                        "esac\n"
                                        "exec '%2' \"$@\"\n")
                             .arg(marker, HostedLibrary::wineLoaderFor(QString()))
                             .toUtf8());
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        }
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                        QStringLiteral("Main"));
        store.setValue(QStringLiteral("Settings/Wine"), loader);
        store.sync();
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        QString reason;
        std::unique_ptr<DeviceLibrary> link = hostedLink(
            QStringLiteral("rk7315d-standin-x86_64.dll"), sim, [](const QString &) {}, &reason);
        // Removed before the checks, so a failure cannot leave later tests with this script as
        // their loader.
        store.remove(QStringLiteral("Settings/Wine"));
        store.sync();

        QVERIFY2(link, qPrintable(reason));
        QVERIFY(QFile::exists(marker)); // the first start did end at once
        const LinkHandleType h = link->InitializePC();
        link->InitComPort(h, 1);
        QVERIFY(link->GetAuxes(h, 1, 3).startsWith(QLatin1Char('A')));
        link->CloseComPort(h, 1);
    }

    // The library's own imports come from its folder or the system's, never
    // from the folder Mirovex was started in, whether the program starts
    // the host or the host is started there by hand.
    void aLibrarysImportsNeverComeFromTheStartingFolder_data()
    {
        QTest::addColumn<bool>("throughProgram");
        QTest::addColumn<bool>("ownCopy"); // standin-marker.dll beside the library
        QTest::addColumn<LinkHandleType>("marker"); // 0: the library is refused
        QTest::newRow("without its own copy the library is refused, the decoy is not loaded")
            << true << false << LinkHandleType(0);
        QTest::newRow("its own copy is loaded, not the decoy") << true << true << kOwnMarker;
        QTest::newRow("the host started in the decoy's folder does not load it") << false << false << LinkHandleType(0);
    }
    void aLibrarysImportsNeverComeFromTheStartingFolder()
    {
        if (const QString missing = wineChainMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QFETCH(bool, throughProgram);
        QFETCH(bool, ownCopy);
        QFETCH(LinkHandleType, marker);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString libraryDir = dir.filePath(QStringLiteral("library"));
        const QString startDir = dir.filePath(QStringLiteral("start"));
        QVERIFY(QDir().mkpath(libraryDir) && QDir().mkpath(startDir));
        // The library is copied into a new folder, so that beside it lies only what the row puts
        // there. In the build's own folder a marker library could be found by chance and change
        // the result.
        const QString library = libraryDir + QStringLiteral("/rk7315d-standin-importing-x86_64.dll");
        QVERIFY(QFile::copy(dllSearchFile(QStringLiteral("rk7315d-standin-importing-x86_64.dll")), library));
        // The decoy lies in the starting folder in each row. If it were loaded, InitializePC would
        // return 2, which no row expects.
        QVERIFY(QFile::copy(dllSearchFile(QStringLiteral("decoy/standin-marker.dll")),
                            startDir + QStringLiteral("/standin-marker.dll")));
        if (ownCopy)
            QVERIFY(QFile::copy(dllSearchFile(QStringLiteral("library/standin-marker.dll")),
                                libraryDir + QStringLiteral("/standin-marker.dll")));
        const QString refusal = QStringLiteral("Cannot load device library ");

        if (!throughProgram) {
            QProcess host;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("WINEPREFIX"), HostedLibrary::defaultWinePrefix());
            env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
            host.setProcessEnvironment(env);
            // The host inherits this as its current folder, the place where the decoy would be
            // found if the current folder were searched.
            host.setWorkingDirectory(startDir);
            host.start(HostedLibrary::wineLoaderFor(QString()),
                       {toolsDir() + QStringLiteral("/rk7315d-host-x86_64.exe"),
                        QStringLiteral("Z:") + QString(library).replace(QLatin1Char('/'), QLatin1Char('\\'))});
            QVERIFY(host.waitForStarted(30000));
            host.closeWriteChannel(); // a host that did load the library ends at once
            QVERIFY(host.waitForFinished(180000));
            const QByteArray out = host.readAllStandardOutput();
            QVERIFY2(out.size() > 9, out.toHex().constData());
            QCOMPARE(quint8(out[4]), quint8(0x11)); // refused, not ready
            QVERIFY2(QString::fromLatin1(out.mid(9)).startsWith(refusal), out.constData());
            QCOMPARE(host.exitCode(), 2);
            return;
        }

        LinkEnvironment environment;
        environment.programDir = toolsDir();
        environment.serialSettings = [] { return SerialSettings(); };
        environment.report = [](const QString &) {};
        // The current folder belongs to the whole process and is passed on to the host it starts.
        // It is kept here and set back before the first check, since a failing check would leave
        // the later tests in a folder that is about to be deleted.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(startDir));
        QString error;
        std::unique_ptr<DeviceLibrary> link = createLinkWith(QStringLiteral("library:") + library, environment, &error);
        // A refused library gives no link and so the handle 0. Otherwise the handle tells which
        // marker library was loaded: 1 for the library's own copy, 2 for the decoy.
        const LinkHandleType handle = link ? link->InitializePC() : 0;
        link.reset();
        QDir::setCurrent(before);
        QCOMPARE(handle, marker);
        // The program's message names the library by its Linux path, unlike the host's own
        // message, which uses the Z: path the host was given.
        if (!marker)
            QVERIFY2(error.startsWith(refusal + library + QStringLiteral(": ")), qPrintable(error));
    }

    // A wine that hangs at start is given up after the bound of a ready
    // prefix, or of one being created, and the reason names the bound.
    void aWineThatHangsAtStartIsGivenUp_data()
    {
        QTest::addColumn<bool>("prefixReady");
        QTest::addColumn<QString>("error"); // %L: the library
        QTest::addColumn<QStringList>("notices"); // %P: the prefix
        // The times in the texts come from the bounds set in the test: 2000 ms is reported as 2
        // seconds and 4000 ms as 4. As the two differ, the text shows which bound was applied.
        QTest::newRow("with a ready prefix the host's start is given up")
            << true << "The library host for %L did not start (no answer within 2 seconds)" << QStringList{};
        QTest::newRow("a prefix being created is given up, and the notice names the bound")
            << false << "wine wineboot --init did not finish within 4 seconds"
            << QStringList{" Preparing wine for the device library in %P (first use, this can take up to 4 seconds)",
                           ""};
    }
    void aWineThatHangsAtStartIsGivenUp()
    {
        // Only the host's file is asked for, not wine, because a script that sleeps takes the
        // loader's place.
        if (!QFileInfo::exists(win32File(QStringLiteral("rk7315d-host-x86_64.exe"))))
            QSKIP("MinGW-w64 was not found when this build was configured: no library host built");
        QFETCH(bool, prefixReady);
        QFETCH(QString, error);
        QFETCH(QStringList, notices);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString prefix = dir.filePath(QStringLiteral("prefix"));
        QVERIFY(QDir().mkpath(prefix));
        if (prefixReady) {
            // Made, and its ports already mapped: the host's start is all that is left.
            QFile marker(prefix + QStringLiteral("/.mirovex-ready"));
            QVERIFY(marker.open(QIODevice::WriteOnly));
            QFile ports(prefix + QStringLiteral("/mirovex-ports.reg"));
            QVERIFY(ports.open(QIODevice::WriteOnly));
            // The content is built from the same default settings that options.serialSettings
            // returns below, so the mapping on disk agrees with the one wanted. The file is closed
            // at the end of this block, which puts the bytes on disk before start() is called.
            QVERIFY(ports.write(HostedLibrary::portsRegistryFile(SerialSettings())) > 0);
        }
        HostedLibrary::Options options;
        options.libraryFile = toolsDir() + QStringLiteral("/rk7315d-standin-x86_64.dll");
        options.architecture = QStringLiteral("x86_64");
        options.hostDir = toolsDir();
        options.wineLoader = dir.filePath(QStringLiteral("hanging-wine"));
        QVERIFY(writeHangingLoader(options.wineLoader));
        options.winePrefix = prefix;
        options.serialSettings = [] { return SerialSettings(); };
        QStringList reported;
        options.report = [&reported](const QString &text) { reported << text; };
        options.startBoundMs = 2000;
        options.newPrefixBoundMs = 4000;

        QElapsedTimer elapsed;
        elapsed.start();
        QString reason;
        const std::unique_ptr<HostedLibrary> hosted = HostedLibrary::start(options, &reason);
        const qint64 tookMs = elapsed.elapsed();

        QVERIFY(!hosted);
        QCOMPARE(reason, QString(error).replace(QStringLiteral("%L"), options.libraryFile));
        QCOMPARE(reported, notices.replaceInStrings(QStringLiteral("%P"), prefix));
        const int bound = prefixReady ? options.startBoundMs : options.newPrefixBoundMs;
        // The lower limit shows that start() really waited and did not fail early for another
        // reason. The 15 seconds on top leave time to end the process: a 2000 ms bound may take
        // from 2000 up to just under 17000 ms.
        QVERIFY2(tookMs >= bound && tookMs < bound + 15000, qPrintable(QString::number(tookMs)));
    }

    // Wine's server of the prefix is started first, asked to stay ten
    // minutes after the last program, so the next run finds it up. Wine and
    // its server are scripts here that note how they were started.
    void wineServerIsAskedToStayBetweenRuns_data()
    {
        QTest::addColumn<bool>("serverBesideLoader");
        QTest::addColumn<QString>("firstStarted"); // %P: the prefix
        QTest::newRow("the server beside the loader is started first, kept 600 s") << true << "server %P -p600";
        QTest::newRow("a loader without a server beside it: no server is started") << false << "loader reg";
    }
    void wineServerIsAskedToStayBetweenRuns()
    {
#ifdef Q_OS_WIN
        QSKIP("the host runs without wine on Windows");
#endif
        QFETCH(bool, serverBesideLoader);
        QFETCH(QString, firstStarted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        using namespace rk7315dhost;
        std::string ready;
        // The 6 is the length of "x86_64", which follows it. The frame's body is thus 11 bytes:
        // one for the status, four for this number and six for the text.
        putU32(ready, 6);
        {
            const std::string frame = framed(std::string(1, char(Status::Ready)) + ready + "x86_64");
            QFile file(dir.filePath(QStringLiteral("frames")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(frame.data(), qint64(frame.size()));
        }
        const QString started = dir.filePath(QStringLiteral("started"));
        const auto script = [](const QString &path, const QString &text) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0
                   && file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        };
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("wine"))));
        // The loader gets a folder of its own, so that the row alone decides whether a wineserver
        // lies beside it.
        const QString loader = dir.filePath(QStringLiteral("wine/wine"));
        // Each start adds a line with its first argument. A "reg" start ends at once with success
        // and any other plays the host: it sends the prepared frame, then reads its input until
        // the link closes it, so that it stays alive as a host does.
        QVERIFY(script(loader, QStringLiteral("#!/bin/sh\n"
                                              "echo \"loader $1\" >> '%1'\n"
                                              "case \"$1\" in reg) exit 0;; esac\n"
                                              "cat '%2'\n"
                                              "exec cat > /dev/null\n")
                                   .arg(started, dir.filePath(QStringLiteral("frames")))));
        if (serverBesideLoader)
            QVERIFY(script(dir.filePath(QStringLiteral("wine/wineserver")),
                           QStringLiteral("#!/bin/sh\necho \"server $WINEPREFIX $*\" >> '%1'\n").arg(started)));
        // An empty file is enough: the host has to be found before it is started, but the script
        // never opens it.
        QFile host(dir.filePath(QStringLiteral("rk7315d-host-x86_64.exe")));
        QVERIFY(host.open(QIODevice::WriteOnly));
        host.close();
        const QString prefix = dir.filePath(QStringLiteral("prefix"));
        QVERIFY(QDir().mkpath(prefix));
        // With this marker the prefix counts as ready, so no wineboot run adds a line of its own
        // to the record.
        QFile marker(prefix + QStringLiteral("/.mirovex-ready"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        HostedLibrary::Options options;
        options.libraryFile = dir.filePath(QStringLiteral("maker.dll"));
        options.architecture = QStringLiteral("x86_64");
        options.hostDir = dir.path();
        options.wineLoader = loader;
        options.winePrefix = prefix;
        options.serialSettings = [] { return SerialSettings(); };
        QString error;
        const std::unique_ptr<HostedLibrary> link = HostedLibrary::start(options, &error);
        QVERIFY2(link, qPrintable(error));

        QFile record(started);
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        // With a server the first line must be "server", the prefix and "-p600", where 600 seconds
        // are the ten minutes. Without one, the port mapping's "loader reg" comes first.
        QCOMPARE(lines.first(), firstStarted.replace(QStringLiteral("%P"), prefix));
        // Once, before the host; the host comes last.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^server "))).size(), serverBesideLoader ? 1 : 0);
        QVERIFY2(lines.last().startsWith(QStringLiteral("loader ") + dir.path()),
                 qPrintable(lines.join(QLatin1Char('|'))));
    }

    // A host whose library answers GetCounts with a text of 4,096
    // characters, one frame too long for the framing. The host is a script
    // in wine's place that writes the host's frames, so no wine is needed.
    void aReplyLongerThanTheFrameIsSaidToBeTooLong()
    {
#ifdef Q_OS_WIN
        QSKIP("the host runs without wine on Windows");
#endif
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        using namespace rk7315dhost;
        const auto frame = [](Status status, const std::string &rest) {
            return framed(std::string(1, char(status)) + rest);
        };
        // The limit is passed by the bytes around the text: one for the status, four for the
        // length and 4096 for the text make 4101, the number in the expected message.
        std::string text(4096, 'A');
        std::string counts;
        putU32(counts, std::uint32_t(text.size()));
        std::string handle;
        putU32(handle, 7);
        std::string ready;
        putU32(ready, 6);
        // The frames stand in the order the test uses them: Ready for start(), Handle for
        // InitializePC, Done for InitComPort and Text for GetCounts. The script sends them without
        // looking at the requests, so adding or moving a call below means changing this list as
        // well.
        const std::string frames = frame(Status::Ready, ready + "x86_64") + frame(Status::Handle, handle)
                                   + frame(Status::Done, {}) + frame(Status::Text, counts + text);
        {
            QFile file(dir.filePath(QStringLiteral("frames")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(frames.data(), qint64(frames.size()));
        }
        const QString loader = dir.filePath(QStringLiteral("host-in-wines-place"));
        {
            QFile script(loader);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The "reg" start must end without printing anything; only the start as host may send
            // the frames.
            script.write(QStringLiteral("#!/bin/sh\n"
                                        "case \"$1\" in reg) exit 0;; esac\n"
                                        "cat '%1'\n"
                                        "exec cat > /dev/null\n")
                             .arg(dir.filePath(QStringLiteral("frames")))
                             .toUtf8());
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        }
        QFile host(dir.filePath(QStringLiteral("rk7315d-host-x86_64.exe")));
        QVERIFY(host.open(QIODevice::WriteOnly));
        host.close();
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("prefix"))));
        QFile marker(dir.filePath(QStringLiteral("prefix/.mirovex-ready")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        HostedLibrary::Options options;
        options.libraryFile = dir.filePath(QStringLiteral("maker.dll"));
        options.architecture = QStringLiteral("x86_64");
        options.hostDir = dir.path();
        options.wineLoader = loader;
        options.winePrefix = dir.filePath(QStringLiteral("prefix"));
        options.serialSettings = [] { return SerialSettings(); };
        QString error;
        std::unique_ptr<HostedLibrary> link = HostedLibrary::start(options, &error);
        QVERIFY2(link, qPrintable(error));
        const LinkHandleType h = link->InitializePC();
        // The 7 comes from the prepared Handle frame, which shows that the replies are still in
        // step with the calls before the long one is asked for.
        QCOMPARE(h, 7);
        link->InitComPort(h, 1);
        try {
            link->GetCounts(h, 1, 3);
            QFAIL("a reply too long for its frame was taken");
        } catch (const DeviceError &e) {
            QCOMPARE(QString::fromLocal8Bit(e.what()), QStringLiteral("reply too long (4101 bytes)"));
        }
    }

    void unusableLibrariesAreRefusedAtStart_data()
    {
        QTest::addColumn<QString>("library"); // %T: the build's tools folder, %E: an empty program folder
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("error");
        // An .exe with the right architecture passes the routing, so it is the check of its
        // exports that turns it down. The message must name the missing ones together and not stop
        // at the first.
        QTest::newRow("a Windows program that exports nothing names all seventeen")
            << "%T/rk7315d-host-x86_64.exe"
            << "%T"
            << "Device library %T/rk7315d-host-x86_64.exe has no exports InitializePC, InitComPort, CloseComPort, "
               "GetCounts, GetMults, GetSizes, GetAuxes, WriteThreshHold, GetThreshHold, WritePeriod, WriteFreq, "
               "WriteNoise, WriteAddress, WriteFlow, WriteIndex, Write8Sizes, WriteLast8Sizes";
        // Here the library itself is usable and its folder is also the programs' folder, so the
        // missing host is the only thing left to refuse.
        QTest::newRow("a missing host is named where it should be")
            << "%E/rk7315d-standin-x86_64.dll"
            << "%E"
            << "The library host %E/rk7315d-host-x86_64.exe is missing: it belongs next to the program";
    }
    void unusableLibrariesAreRefusedAtStart()
    {
        if (const QString missing = wineChainMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QFETCH(QString, library);
        QFETCH(QString, programDir);
        QFETCH(QString, error);
        const QString empty = m_dir.filePath(QStringLiteral("empty-program"));
        QVERIFY(QDir().mkpath(empty));
        // The result is not checked: QFile::copy() does not overwrite, so it returns false in the
        // second row, where the copy made for the first is still there.
        QFile::copy(toolsDir() + QStringLiteral("/rk7315d-standin-x86_64.dll"),
                    empty + QStringLiteral("/rk7315d-standin-x86_64.dll"));
        // Takes its text by value, since the replacement changes it in place. The same function
        // fills the library, the folder and the expected message, so the paths in them agree.
        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("%T"), toolsDir()).replace(QStringLiteral("%E"), empty);
        };
        LinkEnvironment environment;
        environment.programDir = fill(programDir);
        environment.report = [](const QString &) {};
        QString reason;
        QVERIFY(!createLinkWith(QStringLiteral("library:") + fill(library), environment, &reason));
        // Both sides go through cleanPath(), so a doubled slash or a ".." in the tools folder's
        // path does not count as a different message.
        QCOMPARE(QDir::cleanPath(reason), QDir::cleanPath(fill(error)));
    }
};

// The guiless form creates a QCoreApplication, which is enough for processes and settings and lets
// the tests run without a display.
QTEST_GUILESS_MAIN(TestHostedLibrary)
#include "test_hosted_library.moc"
