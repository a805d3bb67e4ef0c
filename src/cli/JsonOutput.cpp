/*
 * Builds JSON from texts already formatted for display, turning a text into a number where it
 * parses as one with a point as the decimal mark. Poll rows are taken apart by column position
 * alone, so the constants here must change together with the column order of the header and field
 * lists.
 */
#include "JsonOutput.h"

#include "device/protocol/AuxFields.h"
#include "device/protocol/DeviceReadings.h"
#include "device/records/Conversions.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mirovex {

namespace {

// Where the parts of a poll row start: time, port, address, eight channels,
// the composite, the thirteen auxiliary fields, then Sampling.
constexpr qsizetype kFirstChannel = 3;
constexpr qsizetype kChannels = 8;
constexpr qsizetype kComposite = kFirstChannel + kChannels;
constexpr qsizetype kFirstAux = kComposite + 1;

} // namespace

QJsonValue jsonValue(const QString &text)
{
    if (const std::optional<double> number = strictFloat(text, QLatin1Char('.')))
        return *number;
    return text;
}

QString jsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

QJsonObject auxJson(const DeviceReadings &readings)
{
    QJsonObject fields;
    for (const AuxField &field : auxFieldTexts(readings, QLatin1Char('.')))
        fields.insert(field.name, jsonValue(field.text));
    return fields;
}

QJsonObject pollRowJson(const QStringList &header, const QStringList &fields)
{
    QJsonObject row;
    // Keeps the at() calls below in range and leaves a last field for sampling, so 13 fields are
    // the least accepted. A mismatch gives an empty object, not a partial row.
    if (fields.size() != header.size() || fields.size() <= kFirstAux)
        return row;
    row.insert(QStringLiteral("time"), fields.at(0));
    row.insert(QStringLiteral("port"), jsonValue(fields.at(1)));
    row.insert(QStringLiteral("address"), jsonValue(fields.at(2)));
    // Arrays keep the column order and any repeated heading, which an object keyed by heading
    // would lose.
    QJsonArray headings;
    QJsonArray channels;
    for (qsizetype i = kFirstChannel; i < kComposite; ++i) {
        headings.append(header.at(i));
        channels.append(jsonValue(fields.at(i)));
    }
    row.insert(QStringLiteral("headings"), headings);
    row.insert(QStringLiteral("channels"), channels);
    row.insert(QStringLiteral("compositeHeading"), header.at(kComposite));
    row.insert(QStringLiteral("composite"), jsonValue(fields.at(kComposite)));
    QJsonObject aux;
    // Stops before the last column, which is sampling: with 26 fields, indices 12 to 24 go in
    // here.
    for (qsizetype i = kFirstAux; i < fields.size() - 1; ++i)
        aux.insert(header.at(i), jsonValue(fields.at(i)));
    row.insert(QStringLiteral("aux"), aux);
    row.insert(QStringLiteral("sampling"), fields.last());
    return row;
}

} // namespace mirovex
