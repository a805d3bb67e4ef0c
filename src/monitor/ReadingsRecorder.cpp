#include "ReadingsRecorder.h"

#include "device/protocol/ReplyDecoding.h"
#include "device/records/AppSettings.h"
#include "device/records/FileWriting.h"
#include "device/records/ReadingsCsv.h"
#include "shell/MessageService.h"
#include "shell/RecordingIndicator.h"
#include "shell/SharedState.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace mirovex {

ReadingsRecorder::ReadingsRecorder(const ReadingsRecorderView &view, const RecordingServices &services)
    : m_view(view), m_services(services), m_clock([] { return QDateTime::currentDateTime(); })
{
}

bool ReadingsRecorder::wanted() const
{
    return !m_namedFile.isEmpty() || m_services.settings.text(setting::Record.key()) == QLatin1String("True");
}

QString ReadingsRecorder::runFile() const
{
    const QDir folder(m_folder.isEmpty() ? readingsFolder() : m_folder);
    const QString name = readingsFileName(m_clock(), HextoInt(m_services.state.CurrentAddress));
    // Two runs within one second must not share a file.
    QString path = folder.filePath(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QFileInfo(name).completeBaseName() + QStringLiteral("-%1.csv").arg(n));
    return path;
}

void ReadingsRecorder::start()
{
    stop();
    if (!wanted())
        return;
    const QString path = m_namedFile.isEmpty() ? runFile() : m_namedFile;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        fail(path, QStringLiteral("its folder cannot be made"));
        return;
    }
    // A row a full disk or a crash cut short is ended here, so the next row
    // starts a line of its own.
    m_file.setFileName(path);
    QString reason;
    if (!openForRecords(m_file, "\r\n", &reason)) {
        fail(path, reason);
        return;
    }
    if (m_file.size() == 0) {
        ChannelTexts headings;
        for (int n = 1; n <= 8; ++n)
            headings.channels[static_cast<std::size_t>(n - 1)] = m_view.Ch[n]->text();
        headings.composite = m_view.Comp->text();
        if (!write(csvRecord(readingsHeader(headings))))
            return;
    }
    m_view.indicator.showRecording(info.fileName());
}

void ReadingsRecorder::record(const PollTick &tick)
{
    // A sampling tick shows no counts, and so writes no row; nor does a tick
    // whose replies did not fit their layout, whatever the panels show.
    if (!m_file.isOpen() || !tick.countsRead || tick.malformed)
        return;
    ReadingsRow row;
    row.time = m_clock();
    row.port = tick.port;
    row.address = tick.address;
    row.counts.channels = tick.channels;
    row.counts.composite = tick.total;
    row.readings = tick.readings;
    row.samplingEnded = tick.samplingEnded;
    write(csvRecord(readingsFields(row)));
}

void ReadingsRecorder::stop()
{
    if (!m_file.isOpen())
        return;
    m_file.close();
    m_view.indicator.showRecording(QString());
}

bool ReadingsRecorder::write(const QByteArray &bytes)
{
    // Unbuffered, one write per row: the row is on disk whole when the tick
    // ends, and a failure shows at the row that suffered it.
    QString reason;
    if (appendRecord(m_file, bytes, &reason))
        return true;
    const QString path = m_file.fileName();
    stop();
    fail(path, reason);
    return false;
}

void ReadingsRecorder::fail(const QString &path, const QString &reason)
{
    // After the tick: a message box inside it would let the next tick run
    // in the box's event loop.
    const QString text = QStringLiteral("Readings cannot be recorded in %1: %2. Polling goes on without recording.")
                             .arg(QDir::toNativeSeparators(path), reason);
    QTimer::singleShot(0, this, [this, text] { m_services.messages.error(text); });
}

} // namespace mirovex
