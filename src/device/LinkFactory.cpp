/*
 * Turns the text of a link, such as sim or library:PATH, into the device library that the rest of
 * the program talks through. The text is matched against the known forms in turn, and what matches
 * none is refused with a message. A failure comes back as a null pointer with its reason in the
 * caller's error string. For a library file, the library host is considered first and the
 * in-process loader runs only when that step leaves no reason behind.
 */
#include "LinkFactory.h"

#include "device/links/HostedLibrary.h"
#include "device/links/LoadedLibrary.h"
#include "device/links/PeImage.h"
#include "device/links/SerialLink.h"
#include "device/records/AppSettings.h"
#include "device/sim/BusModel.h"
#include "device/sim/SimulatedBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QVariant>

namespace mirovex {

namespace {
// Lets a failing branch store its reason and return null in one statement; a caller that passes no
// error string just gets the null.
std::unique_ptr<DeviceLibrary> refuse(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return nullptr;
}

std::function<void(const QString &)> reporterFor(const LinkEnvironment &environment)
{
    if (environment.report)
        return environment.report;
    // Without a reporter from the environment, messages go to standard error; an empty one prints
    // nothing.
    return [](const QString &message) {
        if (!message.isEmpty())
            QTextStream(stderr) << "mirovex:" << message << Qt::endl;
    };
}
// A Windows image this program cannot load itself goes through the library
// host; nullopt leaves the file to the in-process loader (or *error says why
// neither can use it).
std::optional<std::unique_ptr<DeviceLibrary>> hostedLibraryFor(const QString &path, const QString &programDir,
                                                               const LinkEnvironment &environment, QString *error)
{
    // The reason for a failed lookup is dropped on purpose: the in-process loader is given the
    // same path next, and its own message is the one reported.
    QString unused;
    const QString file = LoadedLibrary::resolve(path, programDir, &unused);
    QFile image(file);
    if (file.isEmpty() || !image.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The start of the file is enough to choose the route, so the whole image is not read.
    const QByteArray start = image.read(PeHeaderReach);
    const LibraryRoute route = libraryRoute(start, ProgramPlatform::current());
    if (route == LibraryRoute::InProcess)
        return std::nullopt;
    // The caller tells the two kinds of nullopt apart by *error alone, so it must be filled here,
    // or the in-process loader would be tried. The machine is shown as four hex digits, so 0x1c0
    // reads 0x01c0.
    if (route == LibraryRoute::NoHost) {
        *error = QStringLiteral("Device library %1 is for a machine (0x%2) that no library host is made for")
                     .arg(QDir::toNativeSeparators(file))
                     .arg(peMachineOf(start).value_or(0), 4, 16, QLatin1Char('0'));
        return std::nullopt;
    }
    HostedLibrary::Options options = HostedLibrary::defaultOptions(file, hostArchitecture(route), programDir);
    // These must be set before the start, which takes the options over.
    options.serialSettings = environment.serialSettings;
    options.report = reporterFor(environment);
    std::unique_ptr<HostedLibrary> hosted = HostedLibrary::start(std::move(options), error);
    if (!hosted)
        return std::nullopt;
    return std::unique_ptr<DeviceLibrary>(std::move(hosted));
}
} // namespace

// Has three outcomes: an empty string when nothing is set, the trimmed text when a string is
// stored, and nullopt with *error for a value of another type. Whether the text names a known link
// is decided later, by createLinkWith.
std::optional<QString> linkFromSetting(const AppSettings &settings, QString *error)
{
    if (!settings.contains(setting::Link.key()))
        return QString();
    const QVariant stored = settings.value(setting::Link.key());
    // The stored type is checked because converting would hide the fault: a list of sim and serial
    // is refused and shown as "sim, serial".
    if (stored.typeId() == QMetaType::QString)
        return stored.toString().trimmed();
    // Shown as the settings file spells it, so the technician finds it there.
    const QString shown = !stored.isValid()                           ? QStringLiteral("@Invalid()")
                          : stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QStringLiteral(", "))
                                                                      : stored.toString();
    if (error)
        *error = QStringLiteral("the Link setting \"%1\" is not a link (use sim, sim:FILE, serial or library:PATH)")
                     .arg(shown);
    return std::nullopt;
}

// Uses the default environment, except that faulty serial settings refuse the link instead of
// passing unchecked.
std::unique_ptr<DeviceLibrary> createLink(const QString &linkText, QString *error)
{
    LinkEnvironment environment;
    environment.refuseBadSerialSettings = true;
    return createLinkWith(linkText, environment, error);
}

QString demoBusLink()
{
    return QStringLiteral("sim");
}

std::unique_ptr<DeviceLibrary> createLinkWith(const QString &linkText, const LinkEnvironment &environment,
                                              QString *error)
{
    const QString sim = demoBusLink();
    const QString simFile = QStringLiteral("sim:");
    const QString library = QStringLiteral("library:");

    if (linkText == sim)
        return std::make_unique<SimulatedBus>(BusModel::demo());

    if (linkText.startsWith(simFile)) {
        // Everything after the first colon is the path, so later colons stay in it:
        // sim:C:/bus.json gives C:/bus.json.
        const QString path = linkText.mid(simFile.size());
        if (path.isEmpty())
            return refuse(error, QStringLiteral("link \"sim:\" names no bus file (use sim:FILE)"));
        QString reason;
        std::optional<BusModel> bus = BusModel::fromFile(path, &reason);
        if (!bus)
            return refuse(error, reason);
        return std::make_unique<SimulatedBus>(std::move(*bus));
    }

    if (linkText == QLatin1String("serial")) {
        // This is a function that reads the settings, not their values. The check below calls it
        // once, before it is moved into the link.
        auto settings = environment.serialSettings ? environment.serialSettings : &SerialSettings::fromUserSettings;
        if (environment.refuseBadSerialSettings) {
            const SerialSettings now = settings();
            if (!now.problems.isEmpty())
                return refuse(error, now.problemsText(false));
        }
        auto link = std::make_unique<SerialLink>(std::move(settings), reporterFor(environment));
        link->setNotice(environment.note);
        link->setPortTrouble(environment.portTrouble);
        return link;
    }

    if (linkText.startsWith(library)) {
        // An empty directory means that of the running executable, which Qt knows only once a
        // QCoreApplication exists.
        const QString programDir =
            environment.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : environment.programDir;
        QString reason;
        if (auto hosted = hostedLibraryFor(linkText.mid(library.size()), programDir, environment, &reason))
            return std::move(*hosted);
        // A reason here means the file needs a host and cannot have one, so the in-process loader
        // is not tried.
        if (!reason.isEmpty())
            return refuse(error, reason);
        std::unique_ptr<LoadedLibrary> loaded =
            LoadedLibrary::load(linkText.mid(library.size()), programDir, &reason, reporterFor(environment));
        if (!loaded)
            return refuse(error, reason);
        return loaded;
    }

    // An empty text ends here too, so the empty result of linkFromSetting has to be replaced by a
    // link before it is passed on.
    return refuse(error,
                  QStringLiteral("unknown link \"%1\" (use sim, sim:FILE, serial or library:PATH)").arg(linkText));
}

} // namespace mirovex
