#pragma once

#include "SerialLink.h"
#include "device/bus/DeviceLibrary.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace mirovex {

// A Windows device library that this program cannot load itself (another
// machine type, or no Windows at all), used through rk7315d-host in a child
// process: on Windows the host of the library's machine from the program's
// folder, elsewhere that host under wine in a prefix of the program's own.
//
// Faults: a call not answered within the answer bound (counted from when the
// host is ready) is refused with "library host not answering" and the host
// is ended; so is a reply frame longer than the framing allows, refused with
// "reply too long (N bytes)"; a host that ends (a crashing library) refuses the call with its
// reason. The next call starts a new host, which first gets InitializePC and
// the last InitComPort again; the handle the program holds keeps working. A
// second crash in a row ends the link. Refusals are DeviceErrors.
class HostedLibrary final : public DeviceLibrary {
public:
    using Reporter = std::function<void(const QString &message)>;

    // Ten minutes: a technician's next command, typed after reading the
    // last one's answer, finds wine ready; an idle server holds a few MB.
    static constexpr int DefaultKeepServerSeconds = 600;

    struct Options {
        QString libraryFile; // absolute
        QString architecture; // "i686" or "x86_64": which host
        QString hostDir; // the folder of rk7315d-host-<arch>.exe
        // Outside Windows: the wine loader (empty: "wine" on PATH, else
        // /usr/lib/wine/wine64) and the prefix folder.
        QString wineLoader;
        QString winePrefix;
        // Wine's server of the prefix is started to stay this long after its
        // last program has ended, so the next run within that time finds it
        // up instead of waiting for a new wine session; 0: wine's own choice.
        // The server program: empty, the wineserver beside the loader (none
        // beside it: no server is started).
        QString wineServer;
        int keepServerSeconds = DefaultKeepServerSeconds;
        // The devices of COM 1-10, mapped into the prefix for the library.
        std::function<SerialSettings()> serialSettings;
        // Status panel 1 / standard error: wine being prepared, and what
        // the library has to say about its ports.
        Reporter report;
        int answerMs = 5000;
        // How long starting the host may take before it is given up: with a
        // ready wine prefix, and when the prefix is created first (wine and
        // a loaded machine can take minutes for that).
        int startBoundMs = 30000;
        int newPrefixBoundMs = 300000;
    };

    // Starts the host; returns null and *error (the host's own reason for a
    // library it cannot load or bind) when it cannot be used.
    static std::unique_ptr<HostedLibrary> start(Options options, QString *error);
    ~HostedLibrary() override;

    // The default Options for a library file on this system, from the
    // program's folder and the user's settings and data folder.
    static Options defaultOptions(const QString &libraryFile, const QString &architecture, const QString &programDir);
    // The folder of the host for `architecture`: next to the programs in a
    // build tree, else the installed lib/mirovex beside their bin folder.
    static QString hostFolder(const QString &programDir, const QString &architecture);
    static QString hostFileName(const QString &architecture);
    // The wine loader to use: the Wine setting if given, else "wine" on
    // PATH, else Debian's 64-bit loader.
    static QString wineLoaderFor(const QString &setting);
    // The wineserver beside a wine loader, empty when there is none.
    static QString wineServerFor(const QString &loader);
    // The user's Wine setting (group "Settings"), empty when unset.
    static QString wineSetting();
    // Where the wine prefix of Mirovex lives: under the user's data folder.
    static QString defaultWinePrefix();
    // The registry file that maps COM 1-10 to their devices in a prefix.
    static QByteArray portsRegistryFile(const SerialSettings &settings);
    // The process id of the running host, 0 when none (for tests).
    qint64 hostProcessId() const;

    LinkHandleType InitializePC() override;
    void InitComPort(LinkHandleType handle, int port) override;
    void CloseComPort(LinkHandleType handle, int port) override;
    QString GetCounts(LinkHandleType handle, int port, int address) override;
    QString GetMults(LinkHandleType handle, int port, int address) override;
    QString GetSizes(LinkHandleType handle, int port, int address) override;
    QString GetAuxes(LinkHandleType handle, int port, int address) override;
    QString WriteThreshHold(LinkHandleType handle, int port, int address, const QString &command) override;
    QString GetThreshHold(LinkHandleType handle, int port, int address) override;
    QString WritePeriod(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFreq(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteNoise(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteAddress(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFlow(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteIndex(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString Write8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                        int highIndex) override;
    QString WriteLast8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                            int highIndex) override;

    struct Reply;

private:
    explicit HostedLibrary(Options options);
    // The time left for one launch, and the whole of it as the messages name it.
    struct StartBound {
        QDeadlineTimer deadline;
        int ms = 0;
    };
    bool launch(QString *error);
    // One start of the host process: ready, refused (with *error), or
    // ended before it said anything (worth one more start).
    enum class StartOutcome { Ready, Refused, EndedEarly };
    StartOutcome startHost(const StartBound &bound, QString *error);
    bool prefixReady() const;
    bool prepareWine(const StartBound &bound, QString *error);
    void keepServerAlive(const StartBound &bound);
    void mapPorts(const StartBound &bound);
    void stopHost();
    // The body of the next frame; nullopt when none came in time, or when its
    // length is beyond what a frame may hold (that length in *tooLong).
    std::optional<QByteArray> readFrame(int waitMs, std::uint32_t *tooLong = nullptr);
    QString exitReason() const;
    Reply request(const QByteArray &body);
    Reply callWithHost(const QByteArray &body);
    QString textCall(const QByteArray &body);
    QByteArray withHandle(std::uint8_t call, LinkHandleType handle,
                          std::initializer_list<std::int32_t> arguments) const;

    Options m_options;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_input; // bytes from the host not yet taken as frames
    std::optional<LinkHandleType> m_programHandle; // what the program got from InitializePC
    LinkHandleType m_hostHandle = 0; // what the running host's library gave
    std::optional<int> m_lastPort; // the last InitComPort, replayed on restart
    int m_crashesInRow = 0;
    QString m_endedBecause; // set once the link is closed for good
    QByteArray m_mappedPorts; // the port registry last written into the prefix
};

} // namespace mirovex
