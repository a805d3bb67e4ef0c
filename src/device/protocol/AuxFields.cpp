/*
 * Turns one auxiliary reading into label and text pairs ready for display. Plain numbers take the
 * general format with the caller's separator, the cell voltage is first scaled back to volts, and
 * the two alarm texts pass through as already decoded.
 */
#include "AuxFields.h"

#include "ReplyDecoding.h"

namespace mirovex {

QString cellVoltsText(const DeviceReadings &r, QChar decimalSeparator)
{
    // Word 6 arrives scaled to percent of 3350; undo that to show volts.
    QString cell = QString::asprintf("%5.3f", r.AuxValues[6] * 3350.0 / 100000.0);
    // asprintf ignores the locale and prints a point: 100.0 in word 6 becomes "3.350", or "3,350"
    // with a comma.
    cell.replace(QLatin1Char('.'), decimalSeparator);
    return cell;
}

QList<AuxField> auxFieldTexts(const DeviceReadings &r, QChar decimalSeparator)
{
    const auto general = [&](int word) { return generalFormat(r.AuxValues[word], decimalSeparator); };
    const QString cell = cellVoltsText(r, decimalSeparator);
    // Display order is not word order: Period is word 11 but Freq word 10.
    return {
        {QStringLiteral("AuxInA"), general(1)},
        {QStringLiteral("AuxInB"), general(2)},
        {QStringLiteral("AuxInC"), general(3)},
        {QStringLiteral("AuxInD"), general(4)},
        {QStringLiteral("Cell"), cell + QLatin1Char('V')},
        {QStringLiteral("Period"), general(11)},
        {QStringLiteral("Freq"), general(10)},
        {QStringLiteral("Noise"), general(12)},
        {QStringLiteral("Index"), general(7)},
        {QStringLiteral("Address"), general(16)},
        {QStringLiteral("Flow"), general(9)},
        {QStringLiteral("Backwash"), r.BackwashText},
        {QStringLiteral("FlowAlarm"), r.FlowAlarmText},
    };
}

} // namespace mirovex
