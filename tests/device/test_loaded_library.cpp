// The loadable device library: where a library may be loaded from, which
// files are refused, and what rk7315d says about its ports. How it answers
// the counters is the device library contract (test_library_contract).
#include "SerialEndToEnd.h"

#include "device/LinkFactory.h"
#include "device/links/LoadedLibrary.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mirovex;
using namespace mirovex::test;

// Loads device libraries through LoadedLibrary::load and the link factory, then checks the object
// returned or, on a refusal, the null result together with the error text. The file layouts it
// needs, such as copies, decoys and a symbolic link, are built from two libraries: rk7315d, which
// loads, and rk7315d_lacking_export, which is refused for want of WriteIndex. Qt Test runs
// initTestCase first, and a failure there stops the remaining functions from running. Except for
// the text file at the end, refusals are compared with their full wording, so rewording a message
// in the loader means changing it here too.
class TestLoadedLibrary : public QObject {
    Q_OBJECT
private:
    // Shared by all test functions and data rows, and deleted with the object. Files left by one
    // row are still there for the next, so functions use their own names below it, and repeated
    // copies remove the old file first because QFile::copy does not overwrite.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Never the user's own settings, also when run by hand.
        if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
            qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
        QVERIFY(m_dir.isValid());
        // Checked once here, so that an absent rk7315d is reported by its path instead of as a
        // string of failed copies and loads.
        QVERIFY2(QFileInfo::exists(libraryFile(QStringLiteral("rk7315d"))),
                 qPrintable(libraryFile(QStringLiteral("rk7315d"))));
    }

    // What the library has to say about its ports reaches the program, and a
    // call the library refuses (null reply) counts as the empty text.
    void libraryProblemsAreReported()
    {
        // Never created, so opening port 1 has to fail. The setting is stored before the library
        // is loaded, and the report below must quote this same path.
        const QString missing = m_dir.filePath(QStringLiteral("no-such-tty"));
        storeUserSerialSettings(missing, QStringLiteral("200"));
        QString error;
        // Declared before the library, so it is destroyed after it: the callback holds a reference
        // to this list for as long as the library lives.
        QStringList reports;
        auto library = LoadedLibrary::load(libraryFile(QStringLiteral("rk7315d")), QString(), &error,
                                           [&reports](const QString &t) { reports << t; });
        QVERIFY2(library, qPrintable(error));
        const LinkHandleType h = library->InitializePC();
        library->InitComPort(h, 1);
        // The leading space is part of the reported text and is compared too.
        QCOMPARE(reports, QStringList{" Cannot open COM 1 (" + missing + "): No such file or directory"});
        // QString compares null and empty as equal, so this accepts either form of the empty text.
        QCOMPARE(library->GetSizes(h, 1, 3), QString());

        // Emptied so that the next comparison sees just the report of the refused write. "00A0"
        // has four digits where sixteen are required, and that is reported even though the port
        // could not be opened.
        reports.clear();
        QCOMPARE(library->WriteThreshHold(h, 1, 3, QStringLiteral("00A0")), QString());
        QCOMPARE(reports, QStringList{" CalROM command \"00A0\" is not sixteen hexadecimal digits"});
        library->CloseComPort(h, 1);
    }

    // Each row must fail to load, and the message tells which rule refused it. For the bare name,
    // %1 becomes the "program" folder below m_dir, so the expected text names that folder although
    // a loadable copy lies in the current one.
    void whereALibraryMayComeFrom_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error"); // with %1 for the program's folder, %2 for the test folder
        QTest::newRow("a missing absolute path names the file") << "%2/none/librk7315d.so"
                                                                << "Device library %2/none/librk7315d.so not found";
        QTest::newRow("a bare name is looked for in the program's folder only, not the current one")
            << "librk7315d.so"
            << "Device library %1/librk7315d.so not found";
        // Two candidates are named in the message: the name as given, then the name with the
        // platform's prefix and suffix.
        QTest::newRow("a short name finds the platform's file name there too")
            << "rk7315d"
            << "Device library %1/rk7315d or %1/librk7315d.so not found";
        // From the current folder this path does lead to an existing library, so the refusal is
        // for the form of the path and not for a missing file.
        QTest::newRow("a relative path is refused outright")
            << "./librk7315d.so"
            << "Device library \"./librk7315d.so\": give an absolute path, or a file name in the program's folder %1";
        QTest::newRow("no path at all") << ""
                                        << "No device library given: use --link library:PATH";
        // The test folder exists, which separates this refusal from "not found".
        QTest::newRow("a folder is not a library") << "%2"
                                                   << "Device library %2 is not a regular file";
    }
    void whereALibraryMayComeFrom()
    {
#ifdef Q_OS_WIN
        QSKIP("file names of Linux");
#endif
        QFETCH(QString, path);
        QFETCH(QString, error);
        const QString programDir = m_dir.filePath(QStringLiteral("program"));
        const QString current = m_dir.filePath(QStringLiteral("current"));
        QVERIFY(QDir().mkpath(programDir) && QDir().mkpath(current));
        // A perfectly good library in the current directory must not be taken.
        QFile::remove(current + QStringLiteral("/librk7315d.so"));
        // Runs once per row, hence the removal above: a copy left by the previous row would make
        // this one fail.
        QVERIFY(QFile::copy(libraryFile(QStringLiteral("rk7315d")), current + QStringLiteral("/librk7315d.so")));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(current));
        QString reason;
        auto library =
            LoadedLibrary::load(QString(path).replace(QStringLiteral("%2"), m_dir.path()), programDir, &reason);
        // Restored before the checks, because a failing QVERIFY returns from the function at once
        // and would leave the process in the test's folder.
        QDir::setCurrent(before);
        QVERIFY(!library);
        // The expected text gets the same folders as the call did. replace() fills both
        // occurrences of %1 where there are two, and leaves a row without placeholders unchanged.
        QCOMPARE(reason,
                 QString(error).replace(QStringLiteral("%1"), programDir).replace(QStringLiteral("%2"), m_dir.path()));
    }

    void aBareNameLoadsFromTheProgramsFolder()
    {
#ifdef Q_OS_WIN
        QSKIP("file names of Linux");
#endif
        // A folder apart from "program", which has to stay without a library for the "not found"
        // rows.
        const QString programDir = m_dir.filePath(QStringLiteral("program2"));
        QVERIFY(QDir().mkpath(programDir));
        QVERIFY(QFile::copy(libraryFile(QStringLiteral("rk7315d")), programDir + QStringLiteral("/librk7315d.so")));
        QString error;
        auto library = LoadedLibrary::load(QStringLiteral("rk7315d"), programDir, &error);
        QVERIFY2(library, qPrintable(error));
        // Asking for "rk7315d" must give the full path of the file chosen, with prefix and suffix
        // added.
        QCOMPARE(library->fileName(), programDir + QStringLiteral("/librk7315d.so"));
    }

    // The loader is handed the one file named. A complete library at the
    // same name in a hardware-specific subfolder must never stand in for a
    // refused one: the refusal is what is reported.
    void exactlyTheNamedFileIsLoaded_data()
    {
        QTest::addColumn<bool>("bareName");
        QTest::newRow("named by absolute path") << false;
        QTest::newRow("named by bare name in the program's folder") << true;
    }
    void exactlyTheNamedFileIsLoaded()
    {
#ifdef Q_OS_WIN
        QSKIP("subfolders of the Linux loader");
#endif
        QFETCH(bool, bareName);
        const QString dir = m_dir.filePath(bareName ? QStringLiteral("decoy-bare") : QStringLiteral("decoy-path"));
        QVERIFY(QDir().mkpath(dir));
        QFile::remove(dir + QStringLiteral("/fake"));
        // The file named is the incomplete library, while the decoys below are complete. Loading
        // must therefore fail, and a success would mean that a decoy was taken.
        QVERIFY(QFile::copy(libraryFile(QStringLiteral("rk7315d_lacking_export")), dir + QStringLiteral("/fake")));
        // Subfolders the Linux loader may try below a search folder, depending on its version and
        // the processor. Several are covered so that the test does not depend on the machine it
        // runs on.
        for (const char *sub : {"haswell", "tls", "x86_64", "glibc-hwcaps/x86-64-v2", "glibc-hwcaps/x86-64-v3",
                                "glibc-hwcaps/x86-64-v4"}) {
            const QString decoy = dir + QLatin1Char('/') + QLatin1String(sub);
            QVERIFY(QDir().mkpath(decoy));
            QFile::remove(decoy + QStringLiteral("/fake"));
            QVERIFY(QFile::copy(libraryFile(QStringLiteral("rk7315d")), decoy + QStringLiteral("/fake")));
        }
        QString error;
        auto library = bareName ? LoadedLibrary::load(QStringLiteral("fake"), dir, &error)
                                : LoadedLibrary::load(dir + QStringLiteral("/fake"), QString(), &error);
        // On failure this prints which file was loaded instead. The condition keeps a null library
        // from being dereferenced while the description is built.
        QVERIFY2(!library, qPrintable(library ? library->fileName() : QString()));
        QCOMPARE(error, QStringLiteral("Device library %1/fake has no export WriteIndex").arg(dir));
    }

    // A link is followed to its file, and that file is what is loaded and named.
    void aLinkIsLoadedAsTheFileItPointsTo()
    {
#ifdef Q_OS_WIN
        QSKIP("symbolic links of Linux");
#endif
        const QString real = m_dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(real));
        QFile::remove(real + QStringLiteral("/librk7315d.so"));
        QVERIFY(QFile::copy(libraryFile(QStringLiteral("rk7315d")), real + QStringLiteral("/librk7315d.so")));
        const QString link = m_dir.filePath(QStringLiteral("linked.so"));
        QFile::remove(link);
        QVERIFY(QFile::link(real + QStringLiteral("/librk7315d.so"), link));
        QString error;
        // The detour through "real/.." needs that folder to exist. It also makes the path given
        // differ from the file's own in more than the link.
        auto library = LoadedLibrary::load(m_dir.filePath(QStringLiteral("real/../linked.so")), QString(), &error);
        QVERIFY2(library, qPrintable(error));
        // The canonical path is expected because the temporary folder may itself lie behind a
        // link.
        QCOMPARE(library->fileName(), QFileInfo(real + QStringLiteral("/librk7315d.so")).canonicalFilePath());
    }

    void aLibraryLackingAnExportIsRefused()
    {
        const QString file = libraryFile(QStringLiteral("rk7315d_lacking_export"));
        QString error;
        QVERIFY(!LoadedLibrary::load(file, QString(), &error));
        // This case also runs on Windows, so the path is expected with the platform's separators.
        QCOMPARE(error,
                 QStringLiteral("Device library %1 has no export WriteIndex").arg(QDir::toNativeSeparators(file)));
    }

    void aLibraryWithNoneOfTheExportsNamesThemAll()
    {
#ifndef Q_OS_LINUX
        QSKIP("file name of Linux");
#endif
        // A real shared library that is not a device library.
        const QString file = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
        // Qt may be installed without this file name, for instance when linked statically; the
        // case is then skipped, not failed.
        if (!QFileInfo::exists(file))
            QSKIP("no libQt6Core.so.6 where Qt says its libraries are");
        QString error;
        QVERIFY(!LoadedLibrary::load(file, QString(), &error));
        // All seventeen names are expected, in this order, after the plural "exports"; a single
        // missing one is reported with "export".
        QCOMPARE(error, QStringLiteral("Device library %1 has no exports InitializePC, InitComPort, CloseComPort, "
                                       "GetCounts, GetMults, GetSizes, GetAuxes, WriteThreshHold, GetThreshHold, "
                                       "WritePeriod, WriteFreq, WriteNoise, WriteAddress, WriteFlow, WriteIndex, "
                                       "Write8Sizes, WriteLast8Sizes")
                            .arg(file));
    }

    // --link library:PATH binds the library at start, or says why it cannot.
    void linkFactoryLoadsTheLibrary()
    {
#ifdef Q_OS_WIN
        QSKIP("file names of Linux");
#endif
        QString error;
        std::unique_ptr<DeviceLibrary> link =
            createLink(QStringLiteral("library:") + libraryFile(QStringLiteral("rk7315d")), &error);
        QVERIFY2(link, qPrintable(error));
        // The factory returns the base type, so the cast proves that the "library:" prefix
        // selected the loadable kind.
        QVERIFY(dynamic_cast<LoadedLibrary *>(link.get()));

        const QString lacking = libraryFile(QStringLiteral("rk7315d_lacking_export"));
        QVERIFY(!createLink(QStringLiteral("library:") + lacking, &error));
        QCOMPARE(error, QStringLiteral("Device library %1 has no export WriteIndex").arg(lacking));

        // Passing an environment lets the test choose the program's folder. This one is never
        // created, so both candidate names must be reported as not found.
        LinkEnvironment environment;
        environment.programDir = m_dir.filePath(QStringLiteral("empty-program-folder"));
        QVERIFY(!createLinkWith(QStringLiteral("library:rk7315d"), environment, &error));
        QCOMPARE(error,
                 QStringLiteral("Device library %1/rk7315d or %1/librk7315d.so not found").arg(environment.programDir));
    }

    void aFileThatIsNoLibraryIsRefused()
    {
        const QString file = m_dir.filePath(QStringLiteral("notalibrary.so"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is text");
        // Closed before loading, so that the buffered text is on disk when the loader opens the
        // file.
        f.close();
        QString error;
        QVERIFY(!LoadedLibrary::load(file, QString(), &error));
        // Only the beginning is compared; the reason after the colon is left open.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot load device library %1: ").arg(file)), qPrintable(error));
    }
};

// Needs no display, as only a QCoreApplication is created. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLoadedLibrary)
#include "test_loaded_library.moc"
