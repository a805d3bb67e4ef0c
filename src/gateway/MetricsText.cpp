/*
 * Renders one bus snapshot as metrics text, family by family. For each family the Writer puts out
 * the heading lines and then calls a lambda once per counter. The lambda decides whether that
 * counter gets samples, so a missing value leaves a line out instead of showing a false zero. The
 * Writer remembers the current family name, so sample() belongs inside a lambda passed to
 * family(). The cycle duration belongs to the bus and not to a counter, so it is written line by
 * line at the end.
 */
#include "MetricsText.h"

#include "device/protocol/AuxFields.h"
#include "device/protocol/ReplyDecoding.h"

#include <algorithm>
#include <functional>

namespace mirovex {

namespace {

QString escapedLabel(const QString &value)
{
    // Most labels need no escaping, so they are returned without building a changed copy.
    const bool plain = std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        return c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\n');
    });
    if (plain)
        return value;
    QString escaped = value;
    // Backslashes go first. Done last, this step would double the backslashes added for quotes and
    // line ends, and an escaped quote would end the label early.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return escaped;
}

struct Label {
    const char *name;
    QString value;
};

// Appends to bytes directly: a bus of 247 counters is some ten thousand lines.
class Writer {
public:
    explicit Writer(const BusSnapshot &bus) : m_bus(bus) { m_text.reserve(2048 + bus.counters.size() * 2048); }

    using Samples = std::function<void(const CounterSnapshot &counter)>;
    // One family: its HELP and TYPE lines, then what `samples` adds for each counter.
    void family(const char *name, const char *type, const char *help, const Samples &samples)
    {
        // Set before the lambdas run, because sample() begins each line with it. Only the pointer
        // is kept, so the name must live as long as the Writer uses it.
        m_name = name;
        m_text.append("# HELP ").append(name).append(' ').append(help).append('\n');
        m_text.append("# TYPE ").append(name).append(' ').append(type).append('\n');
        for (const CounterSnapshot &counter : m_bus.counters)
            samples(counter);
    }
    void sample(const CounterSnapshot &counter, const QString &value, const QList<Label> &extra = {})
    {
        // For port 3 and address 7 a plain sample reads
        // mirovex_counter_up{com_port="3",address="7"} 1, and extra labels follow the address
        // inside the braces. The value is written unescaped, so callers must pass the text of a
        // number.
        m_text.append(m_name).append("{com_port=\"").append(QByteArray::number(counter.port));
        m_text.append("\",address=\"").append(QByteArray::number(counter.address)).append('"');
        for (const Label &label : extra)
            m_text.append(',').append(label.name).append("=\"").append(escapedLabel(label.value).toUtf8()).append('"');
        m_text.append("} ").append(value.toUtf8()).append('\n');
    }
    QByteArray text() const { return m_text; }
    void line(const QString &text) { m_text.append(text.toUtf8()).append('\n'); }

private:
    const BusSnapshot &m_bus;
    QByteArray m_text;
    const char *m_name = "";
};

QString number(double value)
{
    // The text format wants a point as decimal sign, so it is passed here and not left to a
    // locale.
    return generalFormat(value, QLatin1Char('.'));
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The value of an alarm text; none while the counter says "N/A".
std::optional<QString> alarm(const QString &text)
{
    if (text == QLatin1String("On"))
        return QStringLiteral("1");
    if (text == QLatin1String("Off"))
        return QStringLiteral("0");
    // Any text other than exactly On or Off ends here, so an unexpected one gives no sample
    // instead of a wrong 0.
    return std::nullopt;
}

} // namespace

QByteArray renderMetrics(const BusSnapshot &bus)
{
    Writer w(bus);
    // Both conditions are needed: a counter can be up and still have no readings. The families
    // that show measured values or parameters test this, while the up state, last answer and call
    // statistics are written for every counter.
    const auto readings = [](const CounterSnapshot &c) { return c.up && c.hasReadings; };

    w.family("mirovex_counter_up", "gauge", "1 when the counter answered its last poll, else 0.",
             [&](const CounterSnapshot &c) { w.sample(c, flag(c.up)); });
    w.family("mirovex_last_answer_timestamp_seconds", "gauge",
             "Unix time of the counter's last answered poll; 0 while it never answered.",
             [&](const CounterSnapshot &c) {
                 // Milliseconds become seconds with three decimals, so 1700000000123 is written as
                 // 1700000000.123. The fixed format keeps such large values out of exponent
                 // notation.
                 w.sample(c, c.lastAnswerMs ? QString::number(*c.lastAnswerMs / 1000.0, 'f', 3) : QStringLiteral("0"));
             });
    w.family("mirovex_particles", "gauge",
             "Particles counted per channel (1-8) and size range, as shown on screen: as there, the channel "
             "closing the size ranges holds the total of the channels below it.",
             [&](const CounterSnapshot &c) {
                 // Counts can be missing although the other readings are there, so they are tested
                 // separately before being dereferenced.
                 if (!readings(c) || !c.counts)
                     return;
                 for (int n = 1; n <= 8; ++n) {
                     // The channel label counts from 1 while the arrays count from 0: channel 1
                     // takes its value and its size range from index 0, channel 8 from index 7.
                     const auto i = static_cast<std::size_t>(n - 1);
                     w.sample(c, c.counts->channels[i],
                              {{"channel", QString::number(n)}, {"range", c.headings.channels[i]}});
                 }
             });
    w.family("mirovex_particles_composite", "gauge", "The composite: the sum of the eight channels as shown.",
             [&](const CounterSnapshot &c) {
                 if (readings(c) && c.counts)
                     w.sample(c, c.counts->composite, {{"range", c.headings.composite}});
             });
    w.family("mirovex_aux_volts", "gauge", "Auxiliary inputs A-D in volts.", [&](const CounterSnapshot &c) {
        if (!readings(c))
            return;
        const char *inputs[] = {"A", "B", "C", "D"};
        // Inputs A to D are words 1 to 4, hence the shift by one for the letter only.
        for (int n = 1; n <= 4; ++n)
            w.sample(c, number(c.status.AuxValues[n]), {{"input", QLatin1String(inputs[n - 1])}});
    });
    w.family("mirovex_cell_volts", "gauge", "Cell voltage in volts.", [&](const CounterSnapshot &c) {
        // Trimmed so that padding in the display text cannot get into the sample line.
        if (readings(c))
            w.sample(c, cellVoltsText(c.status, QLatin1Char('.')).trimmed());
    });
    w.family("mirovex_sampling", "gauge", "1 while the counter samples.", [&](const CounterSnapshot &c) {
        if (readings(c))
            w.sample(c, flag(c.sampling));
    });
    w.family("mirovex_backwash", "gauge", "1 while backwash is on; absent while the counter reports N/A.",
             [&](const CounterSnapshot &c) {
                 // The alarm text is turned into a value first, and a sample is written only if
                 // there is one and the readings hold.
                 if (const auto value = alarm(c.status.BackwashText); readings(c) && value)
                     w.sample(c, *value);
             });
    w.family("mirovex_flow_alarm", "gauge", "1 while the flow alarm is on; absent while the counter reports N/A.",
             [&](const CounterSnapshot &c) {
                 if (const auto value = alarm(c.status.FlowAlarmText); readings(c) && value)
                     w.sample(c, *value);
             });
    // Auxiliary words of the parameters, as the window's parameter fields read them.
    const struct {
        const char *name;
        const char *help;
        int word;
    } parameters[] = {
        {"mirovex_period", "The counter's period parameter.", 11},
        {"mirovex_frequency", "The counter's frequency parameter.", 10},
        {"mirovex_noise", "The counter's noise parameter.", 12},
        {"mirovex_flow", "The counter's flow parameter.", 9},
    };
    for (const auto &p : parameters) {
        // family() calls the lambda before it returns, so p is still the current table entry
        // whenever it is read.
        w.family(p.name, "gauge", p.help, [&](const CounterSnapshot &c) {
            if (readings(c))
                w.sample(c, number(c.status.AuxValues[p.word]));
        });
    }
    w.family("mirovex_counter_info", "gauge", "The counter's index parameter, as a label.",
             [&](const CounterSnapshot &c) {
                 // The sample is a constant 1; the information is in the label. A changed index
                 // therefore shows up as a new series, not as a new value.
                 if (readings(c))
                     w.sample(c, QStringLiteral("1"), {{"index", number(c.status.AuxValues[7])}});
             });
    w.family("mirovex_calls_total", "counter",
             "Library calls to the counter since the start, by result: ack, refused, noanswer.",
             [&](const CounterSnapshot &c) {
                 // Written without the readings test, so the totals of a counter that is down stay
                 // visible.
                 w.sample(c, QString::number(c.acknowledged), {{"result", QStringLiteral("ack")}});
                 w.sample(c, QString::number(c.refused), {{"result", QStringLiteral("refused")}});
                 w.sample(c, QString::number(c.noAnswer), {{"result", QStringLiteral("noanswer")}});
             });
    w.family("mirovex_malformed_replies_total", "counter",
             "Acknowledged replies that did not fit their layout, since the start.",
             [&](const CounterSnapshot &c) { w.sample(c, QString::number(c.malformed)); });
    w.line(QStringLiteral("# HELP mirovex_cycle_seconds Duration of the last poll cycle of the bus."));
    w.line(QStringLiteral("# TYPE mirovex_cycle_seconds gauge"));
    // While no duration is set, only the two heading lines appear. A duration of 1.5 is written as
    // 1.500.
    if (bus.cycleSeconds)
        w.line(QStringLiteral("mirovex_cycle_seconds{com_port=\"%1\"} %2")
                   .arg(bus.port)
                   .arg(QString::number(*bus.cycleSeconds, 'f', 3)));
    return w.text();
}

} // namespace mirovex
