/*
 * Saves what the trend window shows, either as a picture of the plot or as a table of its
 * readings. Both exports take the same path: ask for a file, build the whole content in memory,
 * hand it to writeWholeFile and report a failure through the message service. An empty path from
 * the dialog ends an export before anything is built.
 */
#include "TrendExport.h"

#include "TrendRing.h"

#include "device/records/FileWriting.h"
#include "shell/MessageService.h"
#include "shell/UserPrompts.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QStandardPaths>
#include <QWidget>

namespace mirovex {

TrendExport::TrendExport(UserPrompts &prompts, MessageService &messages, Clock clock)
    : m_prompts(prompts), m_messages(messages), m_clock(std::move(clock))
{
}

QString TrendExport::askPath(const QString &title, const QString &filter, const QString &suffix, int address,
                             QWidget *parent) const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A dialog given a folder that does not exist opens in the working one.
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    const QString stamp = QDateTime::fromMSecsSinceEpoch(m_clock()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suggested = QDir(folder).filePath(QStringLiteral("trend-%1-%2.%3").arg(address).arg(stamp, suffix));
    const QString path = m_prompts.saveFileName(title, suggested, filter, parent);
    if (path.isEmpty())
        return path;
    // A name typed without an extension gets the export's own: run becomes run.csv, while run.txt
    // and run.2 stay as typed, since whatever follows the last dot counts as a suffix.
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

void TrendExport::png(QWidget &plot, int address, QWidget *parent)
{
    const QString path = askPath(QStringLiteral("Export PNG"), QStringLiteral("PNG images (*.png)"),
                                 QStringLiteral("png"), address, parent);
    if (path.isEmpty())
        return;
    // Encoded in memory, then written whole like every file Mirovex saves.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QString reason = QStringLiteral("the image could not be encoded");
    // The reason set above covers a failed save: the write is then skipped, and png.data() is read
    // only after the encoding has succeeded.
    if (!plot.grab().save(&png, "PNG") || !writeWholeFile(path, png.data(), &reason))
        refuse(path, reason);
}

void TrendExport::csv(const TrendRing &ring, const QStringList &headings, int port, int address,
                      const TrendRange &range, QWidget *parent)
{
    const QString path = askPath(QStringLiteral("Export CSV"), QStringLiteral("CSV files (*.csv)"),
                                 QStringLiteral("csv"), address, parent);
    if (path.isEmpty())
        return;
    // The stored samples go out, not the thinned points made for drawing.
    const QByteArray data = trendCsv(ring, headings, port, address, range.fromMs, range.toMs);
    QString reason;
    if (!writeWholeFile(path, data, &reason))
        refuse(path, reason);
}

void TrendExport::refuse(const QString &path, const QString &reason)
{
    m_messages.error(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace mirovex
