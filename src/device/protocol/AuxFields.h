#pragma once

#include "DeviceReadings.h"

#include <QList>
#include <QString>

namespace mirovex {

struct AuxField {
    QString name;
    QString text;
};

// The texts one auxiliary read shows, in display order: AuxInA-D, Cell,
// Period, Freq, Noise, Index, Address, Flow, Backwash, FlowAlarm. One table
// for the main window and the command-line tool, so the two never differ.
QList<AuxField> auxFieldTexts(const DeviceReadings &readings, QChar decimalSeparator);
// The cell voltage without its unit, three decimals: "3.350". The window's
// Cell field shows it with "V".
QString cellVoltsText(const DeviceReadings &readings, QChar decimalSeparator);

} // namespace mirovex
