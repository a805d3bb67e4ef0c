#pragma once

#include "BusModel.h"
#include "PacedLine.h"
#include "device/protocol/WireProtocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSerialPort;
class QSocketNotifier;
class QTimer;

namespace mirovex {

// Faults a simulator can put on the line, so tests can watch the link cope.
// Counting goes by the replies the counters give (silence is not counted).
struct SimulatorFaults {
    int dropEvery = 0; // every Nth reply is not sent
    int corruptEvery = 0; // every Nth reply has one byte damaged on the way
    int lateEvery = 0; // every Nth reply goes out lateMs late; 0 with lateMs set means every reply
    int lateMs = 0;
    int holdEvery = 0; // every Nth reply is held back until the next request comes, and sent just before its answer
    int answerLimit = -1; // after this many replies every counter falls silent; -1 never
    bool echo = false; // hand each request back first, as an RS-485 adapter with local echo does
};

// The counters' end of the wire: takes the bytes a master sends, finds the
// request frames in them, lets the shared counter model answer, and gives
// the reply frames to send. Knows nothing of ports or timers.
class SerialSimulator {
public:
    SerialSimulator(BusModel &bus, SimulatorFaults faults = {});

    struct Output {
        QByteArray bytes;
        int delayMs = 0;
    };
    QList<Output> receive(const QByteArray &bytes);

    // One line per request and reply, when set (mirovex-sim --verbose).
    std::function<void(const QString &line)> trace;

    int replies() const { return m_replies; }

private:
    QString answer(const wire::Frame &request);
    // The reply to one request as the faults shape it; none when it is
    // dropped, held back or nobody answers.
    std::optional<Output> replyTo(const wire::Frame &frame);
    // Damages or delays the reply as the faults say; the note for the trace.
    QString spoil(Output &output, int n) const;

    BusModel &m_bus;
    SimulatorFaults m_faults;
    wire::FrameReader m_reader;
    int m_replies = 0;
    QByteArray m_held; // a reply waiting for the next request
};

// Puts a SerialSimulator on a serial device or on a new pseudo-terminal and
// sends its replies, late ones by a timer. It never waits for the line: a
// reply that does not fit into the line's buffer (nobody reads the other
// end) is dropped and counted, and serving goes on.
class SimulatorPort : public QObject {
    Q_OBJECT
public:
    explicit SimulatorPort(SerialSimulator &simulator, QObject *parent = nullptr);
    ~SimulatorPort() override;

    bool openDevice(const QString &device, qint32 baud, QString *error);
    // Creates a pseudo-terminal pair in raw mode; *name is the end a link opens.
    bool openPty(QString *name, QString *error);
    // Sends replies at the pace of a line at `baud` (see PacedLine): a
    // pseudo-terminal hands bytes over at once, whatever its baud rate.
    void pace(int baud);

    // Replies dropped, or cut short, because the line's buffer was full.
    int unsentReplies() const { return m_unsent; }
    // The most a device's output queue may hold before replies are dropped.
    static constexpr qint64 MaxQueuedBytes = 4096;

private:
    void received(const QByteArray &bytes);
    void send(const QByteArray &bytes);
    void readPty();
    void sendDue();

    SerialSimulator &m_simulator;
    std::unique_ptr<QSerialPort> m_serial;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_master = -1;
    int m_slave = -1; // kept open so the pty outlives the link's closing of it
    int m_unsent = 0;
    std::optional<PacedLine> m_paced;
    std::unique_ptr<QTimer> m_paceTimer;
    QElapsedTimer m_clock;
};

} // namespace mirovex
