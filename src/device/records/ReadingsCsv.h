#pragma once

#include "device/protocol/ChannelTexts.h"
#include "device/protocol/DeviceReadings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mirovex {

// One polling tick that read counts, as a row of the readings file. The
// window's recording, the trend's export and `mirovex-cli poll` all write
// these, so their files have the same columns.
struct ReadingsRow {
    QDateTime time;
    int port = 0;
    int address = 0;
    ChannelTexts counts; // as the panels show them
    DeviceReadings readings; // the auxiliary values and alarm texts of the tick's status read
    bool samplingEnded = false; // the first counts after the counter was sampling
};

// The columns: Time, Port, BusAddress, the eight channel headings, the
// composite heading, the thirteen auxiliary fields (AuxInA ... FlowAlarm,
// the cell as "Cell (V)"), Sampling.
QStringList readingsHeader(const ChannelTexts &headings);
// The fields of one row, in the order of the header. Numbers use "." as the
// decimal separator whatever the locale; Time is ISO 8601 with milliseconds
// and the offset from UTC; the cell is volts with three decimals (3.350);
// Sampling is "ended" or "no".
QStringList readingsFields(const ReadingsRow &row);

// One CSV record (RFC 4180): fields separated by commas, a field quoted when
// it holds a comma, a double quote or a line break, CRLF at the end.
QByteArray csvRecord(const QStringList &fields);

// ISO 8601 with milliseconds and the offset: 2026-01-02T10:30:00.123+01:00.
QString readingsTime(const QDateTime &time);

// Where recordings go without a file named: the user's data folder,
// shared with the calibration journal ($XDG_DATA_HOME/Mirovex on Linux).
QString readingsFolder();
// The file of one polling run, named by its start and the counter:
// readings-2026-01-02-103000-address3.csv
QString readingsFileName(const QDateTime &start, int address);

} // namespace mirovex
