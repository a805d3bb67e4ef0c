#pragma once

#include "device/bus/DeviceLibrary.h"
#include "device/protocol/WireProtocol.h"
#include "device/records/SettingKeys.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSerialPort;

namespace mirovex {

// What the serial link needs to know from the user's settings. The link is
// handed a source of these rather than reading any settings store itself.
// Defaults and ranges are those of the settings table (SettingKeys.h).
struct SerialSettings {
    static constexpr int PortCount = setting::ComPort.max;

    QStringList devices; // device of COM 1 ... COM 10; an empty entry means the default
    qint32 baud = setting::Baud.fallback;
    int timeoutMs =
        setting::Timeout.fallback; // reply deadline per attempt; 0 = worked out from baud rate and reply length
    // A stored number outside its range; the default stands in for it.
    struct Problem {
        QString text; // "Baud setting 1 out of range (300-921600)"
        QString fallback; // "9600 used"
        QString refusal; // "Baud setting 1 is out of range (300-921600)": for a run that stops on it
    };
    QList<Problem> problems;
    // The problems in one line: "A; B", each text with ": fallback" when
    // asked, else each refusal.
    QString problemsText(bool withFallbacks) const;

    // The device of COM n (1-10): the configured name, else the default.
    QString deviceFor(int port) const;
    // "/dev/ttyS0" ... "/dev/ttyS9" on Linux, "COM1" ... "COM10" on Windows.
    static QString defaultDevice(int port);

    // Reads the values COM1 ... COM10, Baud and Timeout through a lookup
    // (key -> text, nullopt when missing). Missing, blank or unusable values
    // give the defaults; numbers out of range do too, and are named in
    // problems.
    using Lookup = std::function<std::optional<QString>(const QString &key)>;
    static SerialSettings fromLookup(const Lookup &text);
    // The same values from the user's settings of Mirovex (organisation
    // "Mirovex", application "Main", group "Settings"), as they stand now.
    static SerialSettings fromUserSettings();
};

// One serial port of the system, for a chooser.
struct SerialPortChoice {
    QString device; // what to store in COMn: "/dev/ttyUSB0", "/dev/serial/by-id/usb-...", "COM3"
    QString description; // "/dev/ttyUSB0 - FT232R USB UART (FTDI)"
};
// The serial ports the system has now; on Linux each port with a stable
// /dev/serial/by-id name is listed under that name too.
QList<SerialPortChoice> availableSerialPorts();

// Time as the serial link sees it, and its waits for the port. Tests put a
// clock here that counts the waits, so they can tell what the link waited
// for without timing it.
class LinkClock {
public:
    enum class Wait { ReadyRead, BytesWritten };
    virtual ~LinkClock() = default;
    // Monotonic milliseconds.
    virtual qint64 nowMs() = 0;
    // Blocks until the port has something (read) or has sent its bytes
    // (written), or ms have passed; false when they passed or the port failed.
    virtual bool wait(QSerialPort &port, Wait what, int ms) = 0;
};
// The real clock and the port's own blocking waits.
class SystemLinkClock : public LinkClock {
public:
    SystemLinkClock();
    qint64 nowMs() override;
    bool wait(QSerialPort &port, Wait what, int ms) override;

private:
    QElapsedTimer m_timer;
};

// The device library on a real serial port: each call is one request frame
// to the counter and, within the reply deadline, its reply frame (see
// docs/protocol.md). Blocks the calling thread for at most the deadline,
// twice when a damaged reply is retried.
class SerialLink final : public DeviceLibrary {
public:
    using SettingsSource = std::function<SerialSettings()>;
    // Receives the reason a port cannot be used (device name and the
    // system's reason); an empty text means an earlier problem is over.
    using Reporter = std::function<void(const QString &message)>;

    // Receives one line for each reply dropped because it answers another
    // request (the session log, a verbose trace).
    using Notice = std::function<void(const QString &line)>;
    // Where the link gets its randomness and time; unset parts take the
    // system's random source and clock. Tests fix them to be exact.
    struct Seams {
        // A new link identifier at every port open.
        std::function<quint16()> linkId;
        // The number before the link's first request.
        std::optional<quint8> firstSequence;
        std::shared_ptr<LinkClock> clock;
    };

    SerialLink(SettingsSource settings, Reporter reporter, Seams seams = {});
    ~SerialLink() override;

    void setNotice(Notice notice) { m_notice = std::move(notice); }
    // Told at each opening of a port whether it could be opened: the trouble
    // in a few words ("COM 1 /dev/ttyUSB0: cannot open (No such file or
    // directory)"), or an empty text when it opened.
    using PortTrouble = std::function<void(int port, const QString &trouble)>;
    void setPortTrouble(PortTrouble trouble) { m_portTrouble = std::move(trouble); }

    // How the last call went on the wire, for tests and the benchmark.
    struct Exchange {
        int attempts = 0; // 0 when nothing was sent
        int bytesSent = 0;
        int bytesReceived = 0; // everything read, echo included
        int echoFrames = 0; // copies of our own request skipped
        int foreignReplies = 0; // valid replies to another request, dropped
        int damagedAttempts = 0; // attempts retried for a damaged or foreign reply
        bool answered = false;
        int deadlineMs = 0; // the wait for each attempt's reply
        int firstByteMs = 0; // the wait for its first byte, after which the address counts as silent
        int elapsedMs = 0; // by the link's clock
        wire::RequestId answeredId; // the request the reply taken answered
    };
    const Exchange &lastExchange() const { return m_last; }
    // Replies dropped because they answered another request, since the link was made.
    int foreignReplies() const { return m_foreignReplies; }
    // The link identifier of COM n's current opening; nullopt when not open.
    std::optional<quint16> linkId(int port) const;
    // Whether COM n is open on its device right now.
    bool isOpen(int port) const;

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

private:
    struct Port {
        int number = 0;
        QString device;
        qint32 baud = setting::Baud.fallback;
        int timeoutMs = 0;
        std::unique_ptr<QSerialPort> serial;
        quint16 linkId = 0; // drawn anew at each opening
        QString settingsProblem; // settings out of range when the port was chosen
        QString shownProblem; // last text given to the reporter for this port
        QString idleFailure; // why the port failed between calls, if it did
    };
    enum class AttemptResult { Answered, Silent, Damaged, Lost };

    bool open(Port &port);
    void lose(Port &port, const QString &reason);
    Port *usablePort(int number);
    void report(Port &port, const QString &problem);
    // What answers an attempt: a reply from the address to the command that
    // carries the id of this attempt or of the one before it.
    struct Awaited {
        const QByteArray &request;
        int address;
        wire::Command command;
        const QList<wire::RequestId> &ids;
    };

    struct Deadlines {
        int firstByteMs; // no byte of a reply by then: silent
        int wholeMs; // once a reply has begun
    };
    AttemptResult attempt(Port &port, const QByteArray &request, int address, wire::Command command,
                          const QList<wire::RequestId> &ids, Deadlines deadlines, QString *reply);
    // Writes the request; false when the port was lost meanwhile (a write
    // that only runs out of time is no loss).
    bool send(QSerialPort &serial, const QByteArray &request, int deadlineMs);
    // Takes the frames read so far: true with *reply at the awaited reply;
    // the replies to other requests met on the way are dropped (*foreign).
    bool takeReply(const Port &port, wire::FrameReader &reader, const Awaited &awaited, QString *reply, bool *foreign);
    void dropForeign(const Port &port, const wire::Frame &frame);
    QString exchange(int port, int address, wire::Command command, const QByteArray &payload);
    QString writeValue(int port, int address, wire::Command command, std::int32_t value);
    QString writeSizes(int port, int address, wire::Command command, const std::int32_t *values, int highIndex);

    SettingsSource m_settings;
    Reporter m_reporter;
    Notice m_notice;
    PortTrouble m_portTrouble;
    std::function<quint16()> m_newLinkId;
    std::shared_ptr<LinkClock> m_clock;
    int m_foreignReplies = 0;
    std::map<int, std::unique_ptr<Port>> m_ports; // ports opened by InitComPort, by number
    QString m_closedNotice; // last notice about a call on a port not opened
    quint8 m_sequence = 0; // number of the last request sent
    bool m_inExchange = false;
    Exchange m_last;
};

QString portLabel(int port); // "COM 3"

// Why a device could not be opened, as far as the link can tell.
enum class OpenFailure {
    Other,
    PermissionDenied, // this user may not read and write the device file
    InUse, // the user may, but another program holds the port
};
// The status text for a port that cannot be opened: the port, its device,
// the system's reason and what to do about it where that is known.
QString openFailureText(int port, const QString &device, const QString &reason, OpenFailure kind);
// The same in a few words, for where the link is named: "COM 1
// /dev/ttyUSB0: cannot open (No such file or directory)".
QString openTroubleText(int port, const QString &device, const QString &reason, OpenFailure kind);

} // namespace mirovex
