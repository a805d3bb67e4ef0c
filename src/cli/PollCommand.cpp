#include "PollCommand.h"

#include "JsonOutput.h"

#include "device/bus/Waiter.h"
#include "device/protocol/CalromCells.h"
#include "device/protocol/CalromReplyPolicy.h"
#include "device/protocol/ChannelTexts.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"
#include "device/records/ReadingsCsv.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace mirovex {

namespace {

const QString kInterval = QStringLiteral("interval");
const QString kCount = QStringLiteral("count");
const QString kCsv = QStringLiteral("csv");

constexpr double kShortestInterval = 0.1;
constexpr double kLongestInterval = 3600.0;

// Writes the header and the rows, as CSV or as a table whose columns line
// up, or each row as a JSON object on a line of its own; every row is
// flushed at once, so a pipe sees it as it comes and Ctrl+C leaves only
// whole rows behind.
class RowPrinter {
public:
    RowPrinter(QTextStream &out, bool csv, bool json) : m_out(out), m_csv(csv), m_json(json) {}

    void print(const QStringList &fields)
    {
        if (m_json) {
            // The header names the fields of every object rather than
            // being printed itself.
            if (m_header.isEmpty()) {
                m_header = fields;
                return;
            }
            m_out << jsonLine(pollRowJson(m_header, fields));
        } else if (m_csv) {
            m_out << QString::fromUtf8(csvRecord(fields));
        } else {
            if (m_widths.isEmpty()) {
                // The header sets the widths; a wider value later pushes its row on.
                for (qsizetype i = 0; i < fields.size(); ++i)
                    m_widths << qMax<qsizetype>(fields.at(i).size(), i == 0 ? 29 : 7);
            }
            QStringList cells;
            for (qsizetype i = 0; i < fields.size(); ++i) {
                const int width = static_cast<int>(i < m_widths.size() ? m_widths.at(i) : 0);
                // Time reads from the left, numbers line up on the right.
                cells << (i == 0 ? fields.at(i).leftJustified(width) : fields.at(i).rightJustified(width));
            }
            m_out << cells.join(QStringLiteral("  ")) << '\n';
        }
        m_out.flush();
    }

private:
    QTextStream &m_out;
    bool m_csv;
    bool m_json;
    QStringList m_header;
    QList<qsizetype> m_widths;
};

enum class TickResult { NoAnswer, Sampling, Counted, CountsRefused, Malformed };

using ChannelSizes = OneBased<std::int32_t, 16>;

// The clocks that pace the ticks and time the rows, and the pause between
// ticks: those of the program around the poll, else the system's own.
struct PollClocks {
    std::function<qint64()> monotonicMs;
    std::function<QDateTime()> now;
    std::function<bool(int milliseconds)> pause;
};

PollClocks pollClocks(const PollCliContext &context, Waiter &waiter)
{
    PollClocks clocks{context.monotonicMs, context.now, context.pause};
    if (!clocks.monotonicMs) {
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        clocks.monotonicMs = [steady] { return steady->elapsed(); };
    }
    if (!clocks.now)
        clocks.now = [] { return QDateTime::currentDateTime(); };
    if (!clocks.pause) {
        clocks.pause = [&waiter](int ms) {
            waiter.wait(ms);
            return true;
        };
    }
    return clocks;
}

// The window polls only a counter whose sizes it has read; they head the
// channels and decide which channel shows a total. None (and the reason on
// the error stream) when the counter gives none.
std::optional<ChannelSizes> readChannelSizes(CliSession &s, int address)
{
    const QString sizesReply = s.ops.readSizes(s.handle, s.port, address);
    if (!isAcknowledged(sizesReply)) {
        s.err << "mirovex-cli: the counter at address " << address << " did not acknowledge" << Qt::endl;
        return std::nullopt;
    }
    if (isMalformedReply(DeviceCall::GetSizes, sizesReply)) {
        s.err << "mirovex-cli: " << malformedReplyText(address, DeviceCall::GetSizes) << Qt::endl;
        return std::nullopt;
    }
    ChannelSizes sizes;
    for (int n = 1; n <= 9; ++n)
        sizes[n] = static_cast<std::int32_t>(roundHalfEven(s.ops.readings().SizeValues[n]));
    return sizes;
}

// The reads of one tick, as the window's tick makes them: the status read,
// and unless the counter samples the counts read and the device check.
class PollTicker {
public:
    PollTicker(CliSession &s, int address, const ChannelSizes &sizes) : m_s(s), m_address(address), m_sizes(sizes) {}

    TickResult tick(ReadingsRow *row)
    {
        DeviceReadings &r = m_s.ops.readings();
        m_malformedExport.reset();
        const QString status = m_s.ops.readAux(m_s.handle, m_s.port, m_address);
        if (!isAcknowledged(status))
            return TickResult::NoAnswer;
        // A status that does not fit its layout cannot tell whether the
        // counter samples: no counts are read on it.
        if (isMalformedReply(DeviceCall::GetAuxes, status)) {
            m_malformedExport = DeviceCall::GetAuxes;
            return TickResult::Malformed;
        }
        row->readings = r;
        if (isSamplingStatus(r.AuxValues[8])) {
            m_samplingNoted = true;
            // The device check while polling: the auxiliary read again.
            m_s.ops.readAux(m_s.handle, m_s.port, m_address);
            return TickResult::Sampling;
        }
        return readCounts(row);
    }

    // The export whose reply left the last tick without a row.
    std::optional<DeviceCall> malformedExport() const { return m_malformedExport; }

private:
    TickResult readCounts(ReadingsRow *row)
    {
        QString mults;
        const QString counts = m_s.ops.readCounts(m_s.handle, m_s.port, m_address, &mults);
        const bool ended = m_samplingNoted;
        m_samplingNoted = false;
        if (!isAcknowledged(counts))
            return TickResult::CountsRefused;
        if (isMalformedReply(DeviceCall::GetCounts, counts))
            m_malformedExport = DeviceCall::GetCounts;
        else if (isMalformedReply(DeviceCall::GetMults, mults))
            m_malformedExport = DeviceCall::GetMults;
        row->counts = shownCounts(m_s.ops.readings().CountValues, m_sizes);
        row->samplingEnded = ended;
        m_s.ops.readAux(m_s.handle, m_s.port, m_address);
        return m_malformedExport ? TickResult::Malformed : TickResult::Counted;
    }

    CliSession &m_s;
    int m_address;
    ChannelSizes m_sizes;
    bool m_samplingNoted = false; // the window's SamplingNoted, for this run
    std::optional<DeviceCall> m_malformedExport;
};

} // namespace

namespace {

// Checks the values of the poll options given; a one-line *error when one is not valid.
bool parsePollOptions(const QList<QPair<QString, QString>> &given, PollOptions *options, QString *error)
{
    for (const auto &[name, value] : given) {
        if (name == kInterval) {
            const std::optional<double> seconds = strictFloat(value, QLatin1Char('.'));
            if (!seconds || !(*seconds >= kShortestInterval && *seconds <= kLongestInterval)) {
                *error = QStringLiteral("--interval must be a number of seconds %1-%2, not \"%3\"")
                             .arg(kShortestInterval)
                             .arg(kLongestInterval)
                             .arg(value);
                return false;
            }
            options->intervalMs = static_cast<int>(roundHalfEven(*seconds * 1000.0));
        } else if (name == kCount) {
            const std::optional<int> count = strictInt(value);
            if (!count || *count < 1) {
                *error = QStringLiteral("--count must be a whole number of ticks, 1 or more, not \"%1\"").arg(value);
                return false;
            }
            options->count = *count;
        } else if (name == kCsv) {
            options->csv = true;
        }
    }
    return true;
}

CliCommand checkPoll(const CommandWords &w, QString *error)
{
    PollOptions options;
    if (!parsePollOptions(w.options, &options, error))
        return {};
    if (w.json && options.csv) {
        *error = QStringLiteral("--json and --csv do not go together");
        return {};
    }
    options.json = w.json;
    const int address = w.address;
    return [address, options](CliSession &s) { return runPoll(s, address, options); };
}

} // namespace

CliCommandEntry pollCommand()
{
    return CliCommandEntry{
        QStringLiteral("poll"),
        QStringLiteral("ADDR [--interval SECONDS] [--count N] [--csv]"),
        {{QStringLiteral("poll ADDR"),
          {QStringLiteral("poll the counter as the window does, one row per tick"),
           QStringLiteral("that read counts (a sampling tick gives none), headed"),
           QStringLiteral("by the channel headings of a size read; Ctrl+C ends it")},
          {QStringLiteral("poll the counter as the window does, after one size read for the channel headings: one "
                          "row per tick that read counts (a tick on which the counter samples gives none), in the "
                          "columns of the window's recording.")}}},
        {CliOption{kInterval,
                   QStringLiteral("SECONDS"),
                   {QStringLiteral("from one tick to the next, 0.1-3600 (default 2)")},
                   true,
                   {QStringLiteral("the time from one tick to the next, 0.1 to 3600 seconds (default 2)")}},
         CliOption{kCount,
                   QStringLiteral("N"),
                   {QStringLiteral("stop after N ticks (default: until Ctrl+C)")},
                   true,
                   {QStringLiteral("stop after N ticks; else Ctrl+C ends the poll after the tick it is in, with "
                                   "every row whole and exit status 0")}},
         CliOption{kCsv, QString(), {QStringLiteral("CSV (RFC 4180) instead of an aligned table")}, true}},
        true,
        {CliOk, CliNoAnswer, CliUsageError, CliLinkUnusable},
        checkPoll};
}

int runPoll(CliSession &s, int address, const PollOptions &options)
{
    const PollClocks clocks = pollClocks(s.poll, s.waiter);
    const std::optional<ChannelSizes> sizes = readChannelSizes(s, address);
    if (!sizes)
        return CliNoAnswer;

    RowPrinter printer(s.out, options.csv, options.json);
    printer.print(readingsHeader(channelHeadings(*sizes)));

    if (s.poll.catchInterrupt)
        s.poll.catchInterrupt();

    bool answered = false;
    PollTicker ticker(s, address, *sizes);
    for (int n = 1; options.count == 0 || n <= options.count; ++n) {
        const qint64 started = clocks.monotonicMs();
        ReadingsRow row;
        row.port = s.port;
        row.address = address;
        const TickResult result = ticker.tick(&row);
        if (result != TickResult::NoAnswer)
            answered = true;
        if (result == TickResult::Counted) {
            row.time = clocks.now();
            row.readings.CountValues = s.ops.readings().CountValues;
            printer.print(readingsFields(row));
        } else if (result == TickResult::Malformed) {
            if (const std::optional<DeviceCall> call = ticker.malformedExport())
                s.err << "mirovex-cli: " << malformedReplyText(address, *call) << "; no row for tick " << n << Qt::endl;
        }
        if (options.count != 0 && n == options.count)
            break;
        const qint64 left = options.intervalMs - (clocks.monotonicMs() - started);
        if (!clocks.pause(static_cast<int>(qMax<qint64>(0, left))))
            break;
    }

    if (!answered) {
        s.err << "mirovex-cli: the counter at address " << address << " did not answer" << Qt::endl;
        return CliNoAnswer;
    }
    return CliOk;
}

} // namespace mirovex
