#pragma once
// What --json prints: one compact JSON object per line, holding the same
// values as the text output, so a script reads them without parsing columns.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace mirovex {

struct DeviceReadings;

// A text as the text output prints it: a JSON number when it is one
// ("2.5", "370.35"), else the text itself ("2.500V", "On", "N/A").
QJsonValue jsonValue(const QString &text);

// The object on one line, its line end included.
QString jsonLine(const QJsonObject &object);

// The thirteen auxiliary fields by name, as aux prints them.
QJsonObject auxJson(const DeviceReadings &readings);

// One poll row: its heading and field texts (readingsHeader and
// readingsFields, in their order) as {"time", "port", "address",
// "headings": [...], "channels": [...], "composite", "compositeHeading",
// "aux": {...}, "sampling"}.
QJsonObject pollRowJson(const QStringList &header, const QStringList &fields);

} // namespace mirovex
