#include "ReadingsCsv.h"

#include "device/protocol/AuxFields.h"

#include <QStandardPaths>

namespace mirovex {

namespace {

// The auxiliary columns: the window's texts, but the cell a plain number
// under a heading with its unit, which a spreadsheet reads as a number.
QList<AuxField> fileAuxFields(const DeviceReadings &readings)
{
    QList<AuxField> fields = auxFieldTexts(readings, QLatin1Char('.'));
    for (AuxField &field : fields) {
        if (field.name == QLatin1String("Cell")) {
            field.name = QStringLiteral("Cell (V)");
            field.text = cellVoltsText(readings, QLatin1Char('.'));
        }
    }
    return fields;
}

} // namespace

QStringList readingsHeader(const ChannelTexts &headings)
{
    QStringList columns{QStringLiteral("Time"), QStringLiteral("Port"), QStringLiteral("BusAddress")};
    for (const QString &heading : headings.channels)
        columns << heading;
    columns << headings.composite;
    // The names come from the same table as the values, so they cannot drift.
    for (const AuxField &field : fileAuxFields(DeviceReadings()))
        columns << field.name;
    columns << QStringLiteral("Sampling");
    return columns;
}

QStringList readingsFields(const ReadingsRow &row)
{
    QStringList fields{readingsTime(row.time), QString::number(row.port), QString::number(row.address)};
    for (const QString &count : row.counts.channels)
        fields << count;
    fields << row.counts.composite;
    for (const AuxField &field : fileAuxFields(row.readings))
        fields << field.text;
    fields << (row.samplingEnded ? QStringLiteral("ended") : QStringLiteral("no"));
    return fields;
}

QByteArray csvRecord(const QStringList &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        const QByteArray field = fields.at(i).toUtf8();
        if (field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n')) {
            QByteArray escaped = field;
            escaped.replace("\"", "\"\"");
            line += '"' + escaped + '"';
        } else {
            line += field;
        }
    }
    line += "\r\n";
    return line;
}

QString readingsTime(const QDateTime &time)
{
    // Written with its offset even at UTC, so every row has the same shape.
    const int offset = time.offsetFromUtc();
    const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const int minutes = qAbs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + sign
           + QStringLiteral("%1:%2")
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString readingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Mirovex");
}

QString readingsFileName(const QDateTime &start, int address)
{
    return QStringLiteral("readings-%1-address%2.csv")
        .arg(start.toString(QStringLiteral("yyyy-MM-dd-HHmmss")))
        .arg(address);
}

} // namespace mirovex
