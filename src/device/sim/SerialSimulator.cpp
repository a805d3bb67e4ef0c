/*
 * Turns request bytes into model calls and the resulting texts into reply frames, then carries
 * both over a serial device or pseudo-terminal. Bytes that come in go from received() to
 * receive(), which cuts them into frames; replyTo() gets each answer and applies the faults, and
 * send() writes the result. With pace() set, replies pass through a PacedLine and one timer
 * instead of going straight out. A port needs openDevice() or openPty() to succeed before it can
 * carry anything, and both classes run from Qt events without waiting.
 */
#include "SerialSimulator.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace mirovex {

using wire::Command;

namespace {

// True on each nth count: every(3, 6) holds, every(3, 7) does not. Testing n first switches a
// fault off at 0 and keeps the modulo from dividing by zero.
bool every(int n, int count)
{
    return n > 0 && count % n == 0;
}

} // namespace

SerialSimulator::SerialSimulator(BusModel &bus, SimulatorFaults faults) : m_bus(bus), m_faults(faults)
{
}

QString SerialSimulator::answer(const wire::Frame &request)
{
    const int address = request.address;
    switch (request.command) {
    case Command::GetCounts: return m_bus.GetCounts(address);
    case Command::GetMults: return m_bus.GetMults(address);
    case Command::GetSizes: return m_bus.GetSizes(address);
    case Command::GetAuxes: return m_bus.GetAuxes(address);
    case Command::WriteThreshHold: return m_bus.WriteThreshHold(address, wire::thresholdCommandText(request.payload));
    case Command::GetThreshHold: return m_bus.GetThreshHold(address);
    case Command::WritePeriod:
    case Command::WriteFreq:
    case Command::WriteNoise:
    case Command::WriteAddress:
    case Command::WriteFlow:
    case Command::WriteIndex: {
        static constexpr std::array<Parameter, 6> order{Parameter::Period,  Parameter::Frequency, Parameter::Noise,
                                                        Parameter::Address, Parameter::Flow,      Parameter::Index};
        // The command's distance from WritePeriod picks the parameter, so the six write commands
        // must have consecutive values in the order of this table. A payload without a number
        // writes 0.
        const Parameter which = order[quint8(request.command) - quint8(Command::WritePeriod)];
        return m_bus.writeParameter(which, address, wire::payloadInt32s(request.payload).value(0));
    }
    case Command::Write8Sizes:
    case Command::WriteLast8Sizes: {
        const QList<std::int32_t> values = wire::payloadInt32s(request.payload);
        // Starts zeroed, so a payload with fewer than eight numbers leaves the remaining sizes at
        // 0; numbers past the eighth are ignored.
        std::array<std::int32_t, 8> sizes{};
        for (int i = 0; i < 8 && i < values.size(); ++i)
            sizes[std::size_t(i)] = values[i];
        return m_bus.writeSizes(request.command == Command::Write8Sizes ? SizeBlock::First8 : SizeBlock::Last8, address,
                                sizes);
    }
    }
    return {};
}

QList<SerialSimulator::Output> SerialSimulator::receive(const QByteArray &bytes)
{
    QList<Output> out;
    m_reader.feed(bytes);
    // Bytes arrive in chunks that need not match frame borders, so one call may yield no frame or
    // several.
    while (const std::optional<wire::Frame> frame = m_reader.next()) {
        if (frame->reply)
            continue; // another counter's reply on the shared bus
        if (m_faults.echo)
            out << Output{frame->raw, 0};
        // Any request frees the held reply, whichever address it names. The slot is emptied before
        // replyTo() runs because that call may fill it again: with holdEvery at 1, each request
        // brings out the reply to the one before.
        if (!m_held.isEmpty()) {
            if (trace)
                trace(QStringLiteral("-> %1  (held reply, sent now)").arg(wire::hexDump(m_held)));
            out << Output{m_held, 0};
            m_held.clear();
        }
        if (trace)
            trace(QStringLiteral("<- %1  %2 to %3")
                      .arg(wire::hexDump(frame->raw), wire::commandName(frame->command))
                      .arg(frame->address));
        if (const std::optional<Output> reply = replyTo(*frame))
            out << *reply;
    }
    return out;
}

std::optional<SerialSimulator::Output> SerialSimulator::replyTo(const wire::Frame &frame)
{
    // Tested before answer(), so once the limit is reached requests no longer touch the counters.
    // A limit of 0 silences them from the first request.
    if (m_faults.answerLimit >= 0 && m_replies >= m_faults.answerLimit) {
        if (trace)
            trace(QStringLiteral("   (silent: answer limit reached)"));
        return std::nullopt;
    }
    // The model acts before the faults are applied, so a write takes effect even if its reply is
    // then dropped or held.
    const QString text = answer(frame);
    const std::optional<QByteArray> reply = wire::replyFrameForText(frame.address, frame.command, frame.id, text);
    if (!reply)
        return std::nullopt; // no counter at that address
    // Counted ahead of the faults, so dropped and held replies also use up the answer limit. With
    // dropEvery at 3, replies 3, 6 and 9 are lost. A reply due for both dropping and holding is
    // dropped.
    const int n = ++m_replies;
    if (every(m_faults.dropEvery, n)) {
        if (trace)
            trace(QStringLiteral("   reply %1 dropped: %2").arg(n).arg(wire::hexDump(*reply)));
        return std::nullopt;
    }
    Output output{*reply, 0};
    const QString note = spoil(output, n);
    if (every(m_faults.holdEvery, n)) {
        if (trace)
            trace(QStringLiteral("   reply %1 held until the next request: %2%3")
                      .arg(n)
                      .arg(wire::hexDump(output.bytes), note));
        // Only the bytes are kept: damage done by spoil() stays in them, but a delay is lost,
        // since receive() sends the held reply with delay 0.
        m_held = output.bytes;
        return std::nullopt;
    }
    if (trace)
        trace(QStringLiteral("-> %1  %2%3").arg(wire::hexDump(output.bytes), text, note));
    return output;
}

QString SerialSimulator::spoil(Output &output, int n) const
{
    QString note;
    if (every(m_faults.corruptEvery, n)) {
        // Flips the lowest bit of the middle byte, so the length stays the same: in a frame of 9
        // bytes, byte 4 counted from 0 changes.
        const qsizetype at = output.bytes.size() / 2;
        output.bytes[at] = char(output.bytes[at] ^ 0x01);
        note += QStringLiteral(" (byte %1 damaged)").arg(at);
    }
    if (m_faults.lateMs > 0 && (m_faults.lateEvery == 0 || every(m_faults.lateEvery, n))) {
        output.delayMs = m_faults.lateMs;
        note += QStringLiteral(" (%1 ms late)").arg(m_faults.lateMs);
    }
    return note;
}

// ---------------------------------------------------------------------------

SimulatorPort::SimulatorPort(SerialSimulator &simulator, QObject *parent) : QObject(parent), m_simulator(simulator)
{
}

SimulatorPort::~SimulatorPort()
{
    // The notifier goes first, so that it never watches a descriptor that is already closed.
    m_notifier.reset();
#ifdef Q_OS_UNIX
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
#endif
}

bool SimulatorPort::openDevice(const QString &device, qint32 baud, QString *error)
{
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(device);
    if (!serial->open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("cannot open %1: %2").arg(device, serial->errorString());
        return false;
    }
    if (!serial->setBaudRate(baud) || !serial->setDataBits(QSerialPort::Data8)
        || !serial->setParity(QSerialPort::NoParity) || !serial->setStopBits(QSerialPort::OneStop)
        || !serial->setFlowControl(QSerialPort::NoFlowControl)) {
        *error =
            QStringLiteral("cannot set up %1 for %2 baud, 8N1: %3").arg(device).arg(baud).arg(serial->errorString());
        return false;
    }
    // Handed over only once every setting has been accepted; on the failures above, the local
    // pointer closes the port and m_serial stays as it was.
    m_serial = std::move(serial);
    connect(m_serial.get(), &QSerialPort::readyRead, this, [this] { received(m_serial->readAll()); });
    return true;
}

bool SimulatorPort::openPty(QString *name, QString *error)
{
#ifdef Q_OS_UNIX
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The far end can be opened only after grantpt and unlockpt have succeeded, hence this order.
    // O_NOCTTY keeps either end from becoming the process's controlling terminal.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        *error =
            QStringLiteral("cannot create a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (master >= 0)
            ::close(master);
        return false;
    }
    const char *slaveName = ::ptsname(master);
    const int slave = slaveName ? ::open(slaveName, O_RDWR | O_NOCTTY) : -1;
    if (slave < 0) {
        *error = QStringLiteral("cannot open the pseudo-terminal's far end: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(master);
        return false;
    }
    // Raw both ways: no echo, no line editing, no CR/LF translation of the
    // binary frames.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    // Never block on a line nobody reads.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_slave = slave;
    *name = QString::fromLocal8Bit(slaveName);
    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SimulatorPort::readPty);
    return true;
#else
    Q_UNUSED(name);
    *error = QStringLiteral("pseudo-terminals exist only on Unix-like systems");
    return false;
#endif
}

void SimulatorPort::readPty()
{
#ifdef Q_OS_UNIX
    char buffer[512];
    // One read per activation is enough: the notifier fires again while bytes are left.
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n > 0)
        received(QByteArray(buffer, int(n)));
    else if (n < 0 && errno != EINTR && errno != EAGAIN)
        m_notifier->setEnabled(false); // the pty is broken; do not spin on it
#endif
}

void SimulatorPort::pace(int baud)
{
    m_paced.emplace(baud);
    m_clock.start();
    m_paceTimer = std::make_unique<QTimer>();
    m_paceTimer->setSingleShot(true);
    // A coarse timer would add its slack to every reply.
    m_paceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_paceTimer.get(), &QTimer::timeout, this, &SimulatorPort::sendDue);
}

void SimulatorPort::sendDue()
{
    // Nanoseconds to microseconds, the unit PacedLine counts in.
    const qint64 now = m_clock.nsecsElapsed() / 1000;
    const QByteArray due = m_paced->take(now);
    if (!due.isEmpty())
        send(due);
    // The wait is rounded up to whole milliseconds, so the timer does not fire before the byte is
    // due: 1042 µs becomes 2 ms. Bytes that fall due in the meantime go out together. With nothing
    // queued the timer stays off until received() calls here again.
    if (const std::optional<qint64> next = m_paced->nextDueUs())
        m_paceTimer->start(static_cast<int>((std::max<qint64>(0, *next - now) + 999) / 1000));
}

void SimulatorPort::received(const QByteArray &bytes)
{
    if (m_paced) {
        // The request must be booked first, because queue() places each reply after the end of the
        // last request heard.
        m_paced->heard(m_clock.nsecsElapsed() / 1000, bytes.size());
        for (const SerialSimulator::Output &output : m_simulator.receive(bytes))
            m_paced->queue(output.bytes, output.delayMs);
        // A running timer is already set for an earlier byte, and new replies line up behind it,
        // so it needs no restart.
        if (!m_paceTimer->isActive())
            sendDue();
        return;
    }
    for (const SerialSimulator::Output &output : m_simulator.receive(bytes)) {
        // The timer keeps its own copy of the bytes and is tied to this object, so nothing fires
        // after the port is gone. Unlike the paced path, a reply without delay can overtake a late
        // one here.
        if (output.delayMs > 0)
            QTimer::singleShot(output.delayMs, this, [this, b = output.bytes] { send(b); });
        else
            send(output.bytes);
    }
}

void SimulatorPort::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    if (m_serial) {
        // QSerialPort queues without limit; a port whose queue does not
        // drain is a line that is not moving.
        if (m_serial->bytesToWrite() + bytes.size() <= MaxQueuedBytes)
            done = m_serial->write(bytes);
    }
#ifdef Q_OS_UNIX
    else {
        // A write may take only part of the bytes, so the loop goes on from where it ended. When
        // the buffer fills midway, the bytes already written stay on the line and the reply counts
        // as cut short.
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break; // EAGAIN: the buffer is full; anything else: the pty is gone
            }
            done += n;
        }
    }
#endif
    if (done == bytes.size())
        return;
    ++m_unsent;
    if (m_simulator.trace)
        m_simulator.trace(
            QStringLiteral("   reply %1: the line's buffer is full (%2 of %3 bytes sent; %4 not sent so far)")
                .arg(done > 0 ? QStringLiteral("cut short") : QStringLiteral("dropped"))
                .arg(done)
                .arg(bytes.size())
                .arg(m_unsent));
}

} // namespace mirovex
