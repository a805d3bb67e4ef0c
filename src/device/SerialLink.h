#pragma once

#include "DeviceLibrary.h"
#include "WireProtocol.h"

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
struct SerialSettings {
    static constexpr int PortCount = 10;
    static constexpr qint32 DefaultBaud = 9600;

    QStringList devices;     // device of COM 1 ... COM 10; an empty entry means the default
    qint32 baud = DefaultBaud;
    int timeoutMs = 0;       // reply deadline per attempt; 0 = worked out from baud rate and reply length

    // The device of COM n (1-10): the configured name, else the default.
    QString deviceFor(int port) const;
    // "/dev/ttyS0" ... "/dev/ttyS9" on Linux, "COM1" ... "COM10" on Windows.
    static QString defaultDevice(int port);

    // Reads the values COM1 ... COM10, Baud and Timeout through a lookup
    // (key -> text, nullopt when missing). Missing, blank or unusable values
    // give the defaults.
    using Lookup = std::function<std::optional<QString>(const QString &key)>;
    static SerialSettings fromLookup(const Lookup &text);
    // The same values from the user's settings of Mirovex (organisation
    // "Mirovex", application "Main", group "Settings"), as they stand now.
    static SerialSettings fromUserSettings();
};

// One serial port of the system, for a chooser.
struct SerialPortChoice {
    QString device;          // what to store in COMn: "/dev/ttyUSB0", "/dev/serial/by-id/usb-...", "COM3"
    QString description;     // "/dev/ttyUSB0 - FT232R USB UART (FTDI)"
};
// The serial ports the system has now; on Linux each port with a stable
// /dev/serial/by-id name is listed under that name too.
QList<SerialPortChoice> availableSerialPorts();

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

    SerialLink(SettingsSource settings, Reporter reporter);
    ~SerialLink() override;

    // How the last call went on the wire, for tests and the benchmark.
    struct Exchange {
        int attempts = 0;          // 0 when nothing was sent
        int bytesSent = 0;
        int bytesReceived = 0;     // everything read, echo included
        int echoFrames = 0;        // copies of our own request skipped
        int damagedAttempts = 0;   // attempts retried for a damaged or foreign reply
        bool answered = false;
        int elapsedMs = 0;
    };
    const Exchange &lastExchange() const { return m_last; }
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
    QString Write8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values, int highIndex) override;
    QString WriteLast8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values, int highIndex) override;

private:
    struct Port {
        int number = 0;
        QString device;
        qint32 baud = SerialSettings::DefaultBaud;
        int timeoutMs = 0;
        std::unique_ptr<QSerialPort> serial;
        QString shownProblem;     // last text given to the reporter for this port
        QString idleFailure;      // why the port failed between calls, if it did
    };
    enum class AttemptResult { Answered, Silent, Damaged, Lost };

    bool open(Port &port);
    void lose(Port &port, const QString &reason);
    Port *usablePort(int number);
    void report(Port &port, const QString &problem);
    AttemptResult attempt(Port &port, const QByteArray &request, int address, wire::Command command,
                          const QList<quint8> &sequences, int deadlineMs, QString *reply);
    QString exchange(int port, int address, wire::Command command, const QByteArray &payload);
    QString writeValue(int port, int address, wire::Command command, std::int32_t value);
    QString writeSizes(int port, int address, wire::Command command, const std::int32_t *values, int highIndex);

    SettingsSource m_settings;
    Reporter m_reporter;
    std::map<int, std::unique_ptr<Port>> m_ports;   // ports opened by InitComPort, by number
    QString m_closedNotice;                         // last notice about a call on a port not opened
    quint8 m_sequence = 0;                          // number of the last request sent
    bool m_inExchange = false;
    Exchange m_last;
};

QString portLabel(int port);   // "COM 3"

// The status text for a port that cannot be opened: the port, its device,
// the system's reason and, for a permission problem, what to do about it.
QString openFailureText(int port, const QString &device, const QString &reason, bool permissionDenied);

} // namespace mirovex
