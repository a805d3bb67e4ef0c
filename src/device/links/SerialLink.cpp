/*
 * Turns device calls into request frames on serial ports and hands back each reply's text, or an
 * empty string when the exchange brings none. InitComPort reads the settings, creates the port's
 * entry and opens it; a call on a port without an entry sends nothing. An exchange takes the open
 * port, reopening a lost one first, and makes one attempt, or two when the first brings back
 * something other than the awaited reply. Request numbers, the record of the last call and the
 * flag that holds back the idle-error handler are shared by the ports, so calls are meant to
 * follow one another.
 */
#include "SerialLink.h"

#include "device/records/AppSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace mirovex {

using wire::Command;

namespace {

// Blank text, text that is no number and a number beyond 64 bits all give nullopt, just like a
// missing one: " 9600 " gives 9600, "9600 baud" nothing.
std::optional<qint64> wholeNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool accessibleToUs(const QString &device)
{
#ifdef Q_OS_UNIX
    // access() asks about the real user's rights without opening the device, so the answer does
    // not depend on who holds the port.
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(device);
    // With no such test here, a permission error is told as PermissionDenied and not as InUse.
    return false;
#endif
}

bool isTimeout(QSerialPort::SerialPortError error)
{
    // A wait can end without the port noting an error. NoError therefore counts as time run out;
    // otherwise a merely quiet counter would get its port closed as lost.
    return error == QSerialPort::NoError || error == QSerialPort::TimeoutError;
}

// Whatever is still in the buffers belongs to an earlier exchange and is of
// no use now.
void discardStaleInput(QSerialPort &serial)
{
    // The old error goes first, because a failed wait is later judged by serial.error(): one left
    // from before would pass for a lost port.
    serial.clearError();
    serial.clear(QSerialPort::Input);
    serial.readAll();
}

// Something came within the deadline, but not the reply: a damaged frame,
// stray bytes, or a reply to another request.
bool sawDamage(const wire::FrameReader &reader, bool foreign)
{
    // Pending bytes are the start of a frame that never got finished, so a reply cut off by the
    // deadline counts as damage. A foreign reply needs its own flag, as it arrives as a whole,
    // valid frame.
    return foreign || reader.badCrcFrames() > 0 || reader.skippedBytes() > 0 || reader.pendingBytes() > 0;
}

// Whether what came back so far holds more than the adapter's echo of our
// request, which comes first. An echo still under way counts as a reply
// begun: its rest follows at once, and then only the whole echo is left.
bool replyBegun(const QByteArray &received, const QByteArray &request)
{
    // With a 10-byte request, 10 echoed bytes leave nothing (false), 13 leave 3 (true), and 4 do
    // not match the whole request yet (true). An empty request has to be kept out of the loop: it
    // would match forever without shortening the rest.
    QByteArrayView rest(received);
    while (!request.isEmpty() && rest.startsWith(request))
        rest = rest.sliced(request.size());
    return !rest.isEmpty();
}

} // namespace

QString portLabel(int port)
{
    return QStringLiteral("COM %1").arg(port);
}

QString openFailureText(int port, const QString &device, const QString &reason, OpenFailure kind)
{
    // The system's own words for a port held elsewhere ("Permission error
    // while locking the device", "Device or resource busy") send people
    // looking for the wrong fix.
    if (kind == OpenFailure::InUse)
        return QStringLiteral(" Cannot open %1 (%2): it is in use by another program").arg(portLabel(port), device);
    // One arg() call with three texts fills the places in a single pass, so a "%1" inside the
    // device name or the reason stays as it is.
    QString text = QStringLiteral(" Cannot open %1 (%2): %3").arg(portLabel(port), device, reason);
#ifndef Q_OS_WIN
    // Windows has no dialout group, and accessibleToUs is false there, so this hint would follow
    // each permission error.
    if (kind == OpenFailure::PermissionDenied)
        text += QStringLiteral(" - serial ports need membership of the dialout group (then log in again)");
#endif
    return text;
}

QString openTroubleText(int port, const QString &device, const QString &reason, OpenFailure kind)
{
    // The system's reason is kept only for OpenFailure::Other; the two known kinds have clearer
    // fixed words.
    QString why = reason;
    if (kind == OpenFailure::InUse)
        why = QStringLiteral("in use by another program");
    else if (kind == OpenFailure::PermissionDenied)
        why = QStringLiteral("permission denied");
    return QStringLiteral("%1 %2: cannot open (%3)").arg(portLabel(port), device, why);
}

// ---------------------------------------------------------------------------

SystemLinkClock::SystemLinkClock()
{
    // elapsed() means nothing before start(). The link uses only differences of these times, so
    // the starting point itself does not matter.
    m_timer.start();
}

qint64 SystemLinkClock::nowMs()
{
    return m_timer.elapsed();
}

bool SystemLinkClock::wait(QSerialPort &port, Wait what, int ms)
{
    // Both waits return false for a timeout and for a failure alike; callers tell them apart by
    // the port's error.
    return what == Wait::ReadyRead ? port.waitForReadyRead(ms) : port.waitForBytesWritten(ms);
}

// ---------------------------------------------------------------------------

QString SerialSettings::defaultDevice(int port)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // The ttyS devices count from zero, the ports from one: port 3 is /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QString SerialSettings::deviceFor(int port) const
{
    // The size check also covers a default-made SerialSettings, whose device list is empty: each
    // port then gets its default.
    const int index = port - 1;
    if (index >= 0 && index < devices.size() && !devices[index].trimmed().isEmpty())
        return devices[index].trimmed();
    return defaultDevice(port);
}

SerialSettings SerialSettings::fromLookup(const Lookup &text)
{
    // The defaults are in place from the start, and a stored value replaces one only after it has
    // passed its checks.
    SerialSettings settings;
    // Blank entries are appended too. The list is read by position (port - 1), so leaving one out
    // would shift the devices of the ports after it.
    for (int port = 1; port <= PortCount; ++port)
        settings.devices << text(setting::comDeviceKey(port)).value_or(QString()).trimmed();
    const auto outOfRange = [](const NumberSetting &key, qint64 value, const QString &fallback) {
        const QString range = key.rangeText();
        return Problem{QStringLiteral("%1 setting %2 out of range (%3)").arg(key.key()).arg(value).arg(range), fallback,
                       QStringLiteral("%1 setting %2 is out of range (%3)").arg(key.key()).arg(value).arg(range)};
    };
    // Only a number that can be read but lies out of range is listed as a problem: "1" keeps the
    // default and is named, "fast" keeps the default without a word.
    if (const std::optional<qint64> baud = wholeNumber(text(setting::Baud.key()))) {
        if (setting::Baud.allows(*baud))
            settings.baud = qint32(*baud);
        else
            settings.problems << outOfRange(setting::Baud, *baud,
                                            QStringLiteral("%1 used").arg(setting::Baud.fallback));
    }
    // A timeout above 0 replaces both computed deadlines in exchange; 0 leaves them to be worked
    // out from the baud rate.
    if (const std::optional<qint64> timeout = wholeNumber(text(setting::Timeout.key()))) {
        if (setting::Timeout.allows(*timeout))
            settings.timeoutMs = int(*timeout);
        else
            settings.problems << outOfRange(setting::Timeout, *timeout,
                                            QStringLiteral("the deadline worked out from the baud rate used"));
    }
    return settings;
}

QString SerialSettings::problemsText(bool withFallbacks) const
{
    QStringList parts;
    for (const Problem &problem : problems)
        parts << (withFallbacks ? problem.text + QStringLiteral(": ") + problem.fallback : problem.refusal);
    return parts.join(QStringLiteral("; "));
}

SerialSettings SerialSettings::fromUserSettings()
{
    // The lookup refers to this local store, which works because fromLookup makes its last use of
    // it before returning.
    const AppSettings store;
    return fromLookup([&store](const QString &key) { return store.text(key); });
}

QList<SerialPortChoice> availableSerialPorts()
{
    QList<SerialPortChoice> choices;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QMap<QString, QStringList> stableNames; // canonical device -> by-id links
#ifdef Q_OS_LINUX
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // The entries are links to device nodes, which QDir lists only with the System filter. Without
    // the directory the list is empty, and only the plain device names are offered.
    for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        stableNames[link.canonicalFilePath()] << link.absoluteFilePath();
#endif
    for (const QSerialPortInfo &info : ports) {
        QStringList about;
        if (!info.description().isEmpty())
            about << info.description();
        // The manufacturer is left out when the description already contains it.
        if (!info.manufacturer().isEmpty() && !info.description().contains(info.manufacturer()))
            about << QStringLiteral("(%1)").arg(info.manufacturer());
        const QString device = info.systemLocation();
        const QString description =
            about.isEmpty() ? device : device + QStringLiteral(" - ") + about.join(QLatin1Char(' '));
        choices << SerialPortChoice{device, description};
        // Both sides are compared as canonical paths, so a by-id link is found by the device it
        // leads to. It comes right after that device as a choice of its own, whose name still fits
        // when the adapter gets another ttyUSB number.
        for (const QString &stable : stableNames.value(QFileInfo(device).canonicalFilePath()))
            choices << SerialPortChoice{stable, stable + QStringLiteral(" - ") + description};
    }
    return choices;
}

// ---------------------------------------------------------------------------

SerialLink::SerialLink(SettingsSource settings, Reporter reporter, Seams seams)
    : m_settings(std::move(settings)), m_reporter(std::move(reporter)), m_newLinkId(std::move(seams.linkId)),
      m_clock(std::move(seams.clock))
{
    // The upper bound is exclusive: 0x10000 gives 0 to 65535, the full range of a quint16.
    if (!m_newLinkId)
        m_newLinkId = [] { return quint16(QRandomGenerator::system()->bounded(0x10000u)); };
    if (!m_clock)
        m_clock = std::make_shared<SystemLinkClock>();
    // This number itself is not sent first: exchange counts up before each request, so a
    // firstSequence of 255 wraps and the first request carries 0.
    m_sequence = seams.firstSequence ? *seams.firstSequence : quint8(QRandomGenerator::system()->bounded(0x100u));
}

// Defined here because the header only declares QSerialPort, and deleting the ports needs the
// complete type.
SerialLink::~SerialLink() = default;

bool SerialLink::isOpen(int port) const
{
    const auto it = m_ports.find(port);
    return it != m_ports.end() && it->second->serial && it->second->serial->isOpen();
}

std::optional<quint16> SerialLink::linkId(int port) const
{
    // A lost port keeps its entry and its old identifier, so being open is checked first. That
    // also ensures that at() finds the entry.
    if (!isOpen(port))
        return std::nullopt;
    return m_ports.at(port)->linkId;
}

void SerialLink::report(Port &port, const QString &problem)
{
    // Calls on a missing device try to open it each time, and this keeps the same failure from
    // being reported again and again. An empty text passes only after a problem was shown, and so
    // ends it.
    if (problem == port.shownProblem)
        return;
    port.shownProblem = problem;
    if (m_reporter)
        m_reporter(problem);
}

bool SerialLink::open(Port &port)
{
    // The old port object has to release the device before the same device can be opened again.
    port.serial.reset();
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(port.device);
    if (!serial->open(QIODevice::ReadWrite)) {
        // Qt says "permission" both for a device file this user may not use
        // and for a port another program has opened or locked; the file's
        // access rights tell them apart.
        OpenFailure kind = OpenFailure::Other;
        if (serial->error() == QSerialPort::PermissionError)
            kind = accessibleToUs(port.device) ? OpenFailure::InUse : OpenFailure::PermissionDenied;
        report(port, openFailureText(port.number, port.device, serial->errorString(), kind));
        if (m_portTrouble)
            m_portTrouble(port.number, openTroubleText(port.number, port.device, serial->errorString(), kind));
        return false;
    }
    // Unlike report, this callback hears of each opening, repeats included. A failed setup below
    // goes to the reporter alone.
    if (m_portTrouble)
        m_portTrouble(port.number, QString());
    // The chain stops at the first setting refused, so errorString() speaks of that one.
    const bool configured = serial->setBaudRate(port.baud) && serial->setDataBits(QSerialPort::Data8)
                            && serial->setParity(QSerialPort::NoParity) && serial->setStopBits(QSerialPort::OneStop)
                            && serial->setFlowControl(QSerialPort::NoFlowControl);
    // On this return the local port object closes the device, and port.serial stays empty, so the
    // next call starts again from opening.
    if (!configured) {
        report(port, QStringLiteral(" Cannot set up %1 (%2) for %3 baud, 8N1: %4")
                         .arg(portLabel(port.number), port.device)
                         .arg(port.baud)
                         .arg(serial->errorString()));
        return false;
    }
    // A port that fails between calls (adapter unplugged) would keep waking
    // the event loop; close it at once and let the next call tell.
    QSerialPort *raw = serial.get();
    // The handler keeps a reference to the Port, which stays valid because m_ports holds each Port
    // by pointer and the connection ends with the QSerialPort that the Port owns. During an
    // exchange it stands back, since attempt checks the errors itself. The reason is saved before
    // close(), which resets the error string.
    QObject::connect(raw, &QSerialPort::errorOccurred, raw, [this, raw, &port](QSerialPort::SerialPortError error) {
        if (m_inExchange || isTimeout(error) || !raw->isOpen())
            return;
        port.idleFailure = raw->errorString();
        raw->close();
    });
    // A reason left from the previous opening would otherwise be told as the loss of this one.
    port.idleFailure.clear();
    port.serial = std::move(serial);
    port.linkId = m_newLinkId();
    // Open, but with a default standing in for a setting out of range: say so.
    report(port, port.settingsProblem);
    return true;
}

// The entry stays in m_ports with its device and baud rate, so the next call can reopen the port
// without InitComPort. Callers fetch the reason beforehand, because closing resets the port's
// error string.
void SerialLink::lose(Port &port, const QString &reason)
{
    if (port.serial)
        port.serial->close();
    port.serial.reset();
    QString why = reason;
#ifndef Q_OS_WIN
    // The error a vanished device leaves behind can be any errno of the
    // moment; a device file that is gone says it better.
    if (!QFileInfo::exists(port.device))
        why = QStringLiteral("the device is gone");
#endif
    report(port, QStringLiteral(" %1 (%2) lost: %3").arg(portLabel(port.number), port.device, why));
}

SerialLink::Port *SerialLink::usablePort(int number)
{
    const auto it = m_ports.find(number);
    if (it == m_ports.end()) {
        // One text is remembered for all ports: repeated calls on COM 3 give one notice, while
        // calls that alternate between COM 3 and COM 4 give one each time.
        const QString notice = QStringLiteral(" %1 is not open").arg(portLabel(number));
        if (notice != m_closedNotice && m_reporter)
            m_reporter(notice);
        m_closedNotice = notice;
        return nullptr;
    }
    Port &port = *it->second;
    if (port.serial && port.serial->isOpen())
        return &port;
    // The error handler closes the port but leaves the object in place, which marks a failure not
    // yet told. lose removes the object, so the loss is reported once and later calls go straight
    // to opening.
    if (port.serial && !port.idleFailure.isEmpty()) {
        // It failed while idle (adapter unplugged between calls).
        const QString reason = port.idleFailure;
        lose(port, reason);
    }
    // Not open (never opened, or lost): try again; this fails fast while the device is missing.
    return open(port) ? &port : nullptr;
}

LinkHandleType SerialLink::InitializePC()
{
    // The calls of this class ignore the handle; the port number alone selects the port.
    return 1;
}

void SerialLink::InitComPort(LinkHandleType, int number)
{
    // Choosing a port makes the next call on an unopened one give its notice again.
    m_closedNotice.clear();
    // Refused before an entry is made, so the ports already open stay as they are.
    if (number < 1 || number > SerialSettings::PortCount) {
        if (m_reporter)
            m_reporter(QStringLiteral(" %1 is not a port of this program (1-%2)")
                           .arg(portLabel(number))
                           .arg(SerialSettings::PortCount));
        return;
    }
    // The settings are fetched at each choice of a port, so a change reaches an open port only
    // through another InitComPort.
    const SerialSettings settings = m_settings ? m_settings() : SerialSettings{};
    // The entry is kept even if opening fails below; that is what lets later calls try again.
    auto &slot = m_ports[number];
    if (!slot)
        slot = std::make_unique<Port>();
    Port &port = *slot;
    if (port.serial)
        port.serial->close();
    port.serial.reset();
    port.number = number;
    port.device = settings.deviceFor(number);
    port.baud = settings.baud;
    port.timeoutMs = settings.timeoutMs;
    port.settingsProblem = settings.problems.isEmpty() ? QString() : QLatin1Char(' ') + settings.problemsText(true);
    // The technician chose this port just now: say again why it cannot be
    // used, even when it is the reason already shown.
    const bool hadProblem = !port.shownProblem.isEmpty();
    // Clearing this makes open silent on success, as an empty problem now equals the one shown.
    // The older problem would then stay on display, so the empty text that ends it is sent here.
    port.shownProblem.clear();
    if (open(port) && hadProblem && port.shownProblem.isEmpty() && m_reporter)
        m_reporter(QString());
}

void SerialLink::CloseComPort(LinkHandleType, int number)
{
    // Erasing the entry sets a closed port apart from a lost one: later calls get the "not open"
    // notice and do not reopen it.
    const auto it = m_ports.find(number);
    if (it == m_ports.end())
        return;
    if (it->second->serial)
        it->second->serial->close();
    m_ports.erase(it);
}

SerialLink::AttemptResult SerialLink::attempt(Port &port, const QByteArray &request, int address, Command command,
                                              const QList<wire::RequestId> &ids, Deadlines deadlines, QString *reply)
{
    QSerialPort &serial = *port.serial;
    // The clock starts before the write, so the time spent sending counts against both deadlines.
    const qint64 start = m_clock->nowMs();
    // This must come before the write: old bytes read later would make a silent address look
    // damaged and cost a second attempt.
    discardStaleInput(serial);

    const Awaited awaited{request, address, command, ids};
    wire::FrameReader reader;
    // The raw bytes are kept beside the reader because replyBegun has to compare them with the
    // echo.
    QByteArray received;
    bool foreign = false;
    ++m_last.attempts;
    m_last.bytesSent += int(request.size());
    if (!send(serial, request, deadlines.wholeMs))
        return AttemptResult::Lost;
    for (;;) {
        // A counter that is there has begun its reply well before the
        // first-byte deadline; once it has, it gets the whole deadline.
        const int deadlineMs = replyBegun(received, request) ? deadlines.wholeMs : deadlines.firstByteMs;
        // Time is counted from the start of the attempt, not from the last byte, so a trickle of
        // noise cannot stretch the wait. With deadlines of 200 and 1000 ms and bytes at 150 ms, a
        // bare echo leaves 50 ms and the start of a reply 850 ms.
        const qint64 remaining = deadlineMs - (m_clock->nowMs() - start);
        if (remaining <= 0)
            break;
        if (!m_clock->wait(serial, LinkClock::Wait::ReadyRead, int(remaining))) {
            if (!isTimeout(serial.error()))
                return AttemptResult::Lost;
            break;
        }
        const QByteArray bytes = serial.readAll();
        m_last.bytesReceived += int(bytes.size());
        received += bytes;
        reader.feed(bytes);
        if (takeReply(port, reader, awaited, reply, &foreign))
            return AttemptResult::Answered;
    }
    // This choice decides about the retry: exchange repeats a damaged attempt but gives up on a
    // silent one.
    return sawDamage(reader, foreign) ? AttemptResult::Damaged : AttemptResult::Silent;
}

bool SerialLink::send(QSerialPort &serial, const QByteArray &request, int deadlineMs)
{
    // A short write and a wait that ran out are both judged by the port's error. Without a real
    // error the attempt goes on to listen, for what is left of its deadline.
    if (serial.write(request) == request.size() && m_clock->wait(serial, LinkClock::Wait::BytesWritten, deadlineMs))
        return true;
    return isTimeout(serial.error());
}

bool SerialLink::takeReply(const Port &port, wire::FrameReader &reader, const Awaited &awaited, QString *reply,
                           bool *foreign)
{
    // One read can bring the echo, a foreign reply and the awaited one together, so the loop goes
    // on until the reader has no whole frame left.
    while (const std::optional<wire::Frame> frame = reader.next()) {
        if (!frame->reply) {
            // Our own request, as an adapter with local echo hands it back.
            if (frame->raw == awaited.request)
                ++m_last.echoFrames;
            // Request frames, our own or not, are passed over without counting as foreign, so by
            // themselves they cause no retry.
            continue;
        }
        // A reply to this call, to this attempt or the one before it;
        // anything else answers another request: an earlier call of
        // ours, or another program that had the port before us.
        if (frame->address == awaited.address && frame->command == awaited.command && awaited.ids.contains(frame->id)) {
            *reply = wire::replyText(*frame);
            // On a second attempt this may be the first one's id: its late reply is accepted,
            // since both requests carried the same command and payload.
            m_last.answeredId = frame->id;
            return true;
        }
        dropForeign(port, *frame);
        *foreign = true;
    }
    return false;
}

void SerialLink::dropForeign(const Port &port, const wire::Frame &frame)
{
    // The first count starts anew with each exchange, the second runs for the life of the link. In
    // the notice a link id of 47 reads 002f, while sequence numbers are decimal.
    ++m_last.foreignReplies;
    ++m_foreignReplies;
    if (m_notice)
        m_notice(QStringLiteral("%1: dropped a reply to another request: %2 from %3, link %4 #%5 (ours: link %6)")
                     .arg(portLabel(port.number), wire::commandName(frame.command))
                     .arg(frame.address)
                     .arg(frame.id.link, 4, 16, QLatin1Char('0'))
                     .arg(frame.id.sequence)
                     .arg(port.linkId, 4, 16, QLatin1Char('0')));
}

QString SerialLink::exchange(int number, int address, Command command, const QByteArray &payload)
{
    // Reset before the checks, so a call refused below leaves zero attempts on record and not the
    // figures of the call before.
    m_last = Exchange{};
    const qint64 start = m_clock->nowMs();
    // The address is sent as one byte; without this check 257 would reach the counter at address
    // 1.
    if (address < 1 || address > 255)
        return {};
    Port *port = usablePort(number);
    if (!port)
        return {};
    // A Timeout setting is the technician's word on how long to wait (a slow
    // converter, a radio link): it is waited whole, first byte included.
    const Deadlines deadlines = port->timeoutMs > 0 ? Deadlines{port->timeoutMs, port->timeoutMs}
                                                    : Deadlines{wire::firstByteDeadlineMs(command, port->baud),
                                                                wire::replyDeadlineMs(command, port->baud)};
    m_last.deadlineMs = deadlines.wholeMs;
    m_last.firstByteMs = deadlines.firstByteMs;
    m_inExchange = true;
    // The guard clears the flag on each way out. Left set, it would make the error handler ignore
    // a port that fails between calls.
    const auto done = qScopeGuard([this] { m_inExchange = false; });
    QList<wire::RequestId> ids;
    QString reply;
    // Each round takes a new sequence number, which wraps from 255 to 0, and ids keeps the earlier
    // one so that its reply still counts. Only a damaged attempt leads to the second round.
    for (int round = 0; round < 2; ++round) {
        ids << wire::RequestId{port->linkId, ++m_sequence};
        const QByteArray request = wire::encodeRequest(quint8(address), command, ids.constLast(), payload);
        const AttemptResult result = attempt(*port, request, address, command, ids, deadlines, &reply);
        // Counted from the start of the call, so it includes a reopening of the port and both
        // attempts.
        m_last.elapsedMs = int(m_clock->nowMs() - start);
        switch (result) {
        case AttemptResult::Answered: m_last.answered = true; return reply;
        case AttemptResult::Silent: return {};
        case AttemptResult::Lost: lose(*port, port->serial->errorString()); return {};
        case AttemptResult::Damaged: ++m_last.damagedAttempts; break; // one more try
        }
    }
    // Two damaged attempts return the same empty text as silence; only lastExchange tells them
    // apart.
    return {};
}

QString SerialLink::writeValue(int port, int address, Command command, std::int32_t value)
{
    return exchange(port, address, command, wire::int32Payload(&value, 1));
}

QString SerialLink::writeSizes(int port, int address, Command command, const std::int32_t *values, int highIndex)
{
    // highIndex is the index of the last element, not a count, so 7 stands for the eight values
    // sent below. A wrong call throws before anything is sent, whereas trouble on the line gives
    // an empty string.
    if (!values || highIndex != 7)
        throw DeviceError(QStringLiteral("%1 takes eight sizes (highest index 7), got highest index %2")
                              .arg(wire::commandName(command))
                              .arg(highIndex)
                              .toStdString());
    return exchange(port, address, command, wire::int32Payload(values, 8));
}

QString SerialLink::GetCounts(LinkHandleType, int port, int address)
{
    // Reads carry an empty payload; the command alone says what is wanted.
    return exchange(port, address, Command::GetCounts, {});
}

QString SerialLink::GetMults(LinkHandleType, int port, int address)
{
    return exchange(port, address, Command::GetMults, {});
}

QString SerialLink::GetSizes(LinkHandleType, int port, int address)
{
    return exchange(port, address, Command::GetSizes, {});
}

QString SerialLink::GetAuxes(LinkHandleType, int port, int address)
{
    return exchange(port, address, Command::GetAuxes, {});
}

QString SerialLink::WriteThreshHold(LinkHandleType, int port, int address, const QString &command)
{
    // Text that gives no payload throws before exchange is entered, so nothing is sent and
    // lastExchange still describes the call before.
    const std::optional<QByteArray> payload = wire::thresholdCommandPayload(command);
    if (!payload)
        throw DeviceError(
            QStringLiteral("CalROM command \"%1\" is not sixteen hexadecimal digits").arg(command).toStdString());
    return exchange(port, address, Command::WriteThreshHold, *payload);
}

QString SerialLink::GetThreshHold(LinkHandleType, int port, int address)
{
    return exchange(port, address, Command::GetThreshHold, {});
}

QString SerialLink::WritePeriod(LinkHandleType, int port, int address, std::int32_t value)
{
    return writeValue(port, address, Command::WritePeriod, value);
}

QString SerialLink::WriteFreq(LinkHandleType, int port, int address, std::int32_t value)
{
    return writeValue(port, address, Command::WriteFreq, value);
}

QString SerialLink::WriteNoise(LinkHandleType, int port, int address, std::int32_t value)
{
    return writeValue(port, address, Command::WriteNoise, value);
}

QString SerialLink::WriteAddress(LinkHandleType, int port, int address, std::int32_t value)
{
    // The reply is awaited from the address the request went to; one that carries another address
    // is dropped as foreign.
    return writeValue(port, address, Command::WriteAddress, value);
}

QString SerialLink::WriteFlow(LinkHandleType, int port, int address, std::int32_t value)
{
    return writeValue(port, address, Command::WriteFlow, value);
}

QString SerialLink::WriteIndex(LinkHandleType, int port, int address, std::int32_t value)
{
    return writeValue(port, address, Command::WriteIndex, value);
}

QString SerialLink::Write8Sizes(LinkHandleType, int port, int address, const std::int32_t *values, int highIndex)
{
    // The caller must supply eight readable integers: only highIndex can be checked, not the real
    // length of the array.
    return writeSizes(port, address, Command::Write8Sizes, values, highIndex);
}

QString SerialLink::WriteLast8Sizes(LinkHandleType, int port, int address, const std::int32_t *values, int highIndex)
{
    return writeSizes(port, address, Command::WriteLast8Sizes, values, highIndex);
}

} // namespace mirovex
