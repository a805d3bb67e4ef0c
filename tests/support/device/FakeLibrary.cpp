/*
 * Records each device call as one text line and then picks its scripted answer. Calls that return
 * a reply end in call(), which notes the line, throws if told to, and otherwise searches the
 * queue, the responder and the standing replies. Opening and closing a port or getting the handle
 * has no reply to look up, so those methods note their own line. callsOf and argumentsOf split the
 * same lines at blanks, so they depend on the four-field form.
 */
#include "FakeLibrary.h"

namespace mirovex::test {

namespace {
QString eight(const std::int32_t *values, int highIndex)
{
    // highIndex is the last index, not a count: 7 writes eight values.
    QStringList parts;
    for (int i = 0; i <= highIndex; ++i)
        parts << QString::number(values[i]);
    return parts.join(QLatin1Char(','));
}
} // namespace

QStringList FakeLibrary::callsOf(const QString &exportName) const
{
    QStringList out;
    for (const QString &line : calls) {
        if (line.section(QLatin1Char(' '), 0, 0) == exportName)
            out << line;
    }
    return out;
}

// Takes everything from the fourth field on, so an argument that contains blanks stays whole.
QStringList FakeLibrary::argumentsOf(const QString &exportName) const
{
    QStringList out;
    for (const QString &line : callsOf(exportName))
        out << line.section(QLatin1Char(' '), 3);
    return out;
}

LinkHandleType FakeLibrary::InitializePC()
{
    calls << QStringLiteral("InitializePC - - -");
    return handle;
}

void FakeLibrary::InitComPort(LinkHandleType, int port)
{
    calls << QStringLiteral("InitComPort %1 - -").arg(port);
    if (m_throws.contains(QStringLiteral("InitComPort")))
        throw DeviceError(m_throws.value(QStringLiteral("InitComPort")).toStdString());
}

void FakeLibrary::CloseComPort(LinkHandleType, int port)
{
    calls << QStringLiteral("CloseComPort %1 - -").arg(port);
    if (m_throws.contains(QStringLiteral("CloseComPort")))
        throw DeviceError(m_throws.value(QStringLiteral("CloseComPort")).toStdString());
}

QString FakeLibrary::Write8Sizes(LinkHandleType, int port, int address, const std::int32_t *values, int highIndex)
{
    return call("Write8Sizes", port, address, eight(values, highIndex));
}

QString FakeLibrary::WriteLast8Sizes(LinkHandleType, int port, int address, const std::int32_t *values, int highIndex)
{
    return call("WriteLast8Sizes", port, address, eight(values, highIndex));
}

QString FakeLibrary::call(const char *exportName, int port, int address, const QString &argument)
{
    const QString name = QLatin1String(exportName);
    calls << QStringLiteral("%1 %2 %3 %4").arg(name).arg(port).arg(address).arg(argument);
    // Checked after the line is noted and before the queue, so a failing call is still recorded
    // and uses up no queued reply.
    if (m_throws.contains(name))
        throw DeviceError(m_throws.value(name).toStdString());
    auto queued = m_queued.find(name);
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    if (responder) {
        // An empty but non-null answer ends the search and means no answer.
        QString answer = responder(name, address, argument);
        if (!answer.isNull())
            return answer;
    }
    // Address -1 is the key under which setReply stores a reply without an address; it is tried
    // last.
    const auto exact = m_standing.constFind({name, address});
    if (exact != m_standing.constEnd())
        return *exact;
    return m_standing.value({name, -1});
}

} // namespace mirovex::test
