#include "MetricsText.h"

#include "device/protocol/AuxFields.h"
#include "device/protocol/ReplyDecoding.h"

#include <charconv>
#include <vector>

namespace mirovex {

namespace {

// A scrape of 247 counters is some ten thousand lines: everything is
// appended to one pre-sized buffer, numbers are written with to_chars, and
// each counter's own labels are formatted once.
class Writer {
public:
    explicit Writer(const BusSnapshot &bus) : m_bus(bus)
    {
        m_text.reserve(1024 + bus.counters.size() * 2048);
        m_labels.reserve(static_cast<std::size_t>(bus.counters.size()));
        for (const CounterSnapshot &c : bus.counters) {
            QByteArray labels;
            labels.reserve(40);
            labels.append("{com_port=\"");
            appendInteger(labels, c.port);
            labels.append("\",address=\"");
            appendInteger(labels, c.address);
            labels.append('"');
            m_labels.push_back(labels);
        }
    }

    // One family: its HELP and TYPE lines, then what `samples` writes for
    // each counter (given with its index).
    template<typename Samples> void family(const char *name, const char *type, const char *help, Samples &&samples)
    {
        m_name = name;
        m_text.append("# HELP ").append(name).append(' ').append(help).append('\n');
        m_text.append("# TYPE ").append(name).append(' ').append(type).append('\n');
        for (qsizetype i = 0; i < m_bus.counters.size(); ++i) {
            m_current = i;
            samples(m_bus.counters.at(i));
        }
    }

    // The start of a sample of the current counter, up to its own labels;
    // extra labels, then a value, follow.
    Writer &open()
    {
        m_text.append(m_name).append(m_labels[static_cast<std::size_t>(m_current)]);
        return *this;
    }
    Writer &label(const char *name, QStringView value)
    {
        m_text.append(',').append(name).append("=\"");
        appendEscaped(value);
        m_text.append('"');
        return *this;
    }
    Writer &label(const char *name, qint64 value)
    {
        m_text.append(',').append(name).append("=\"");
        appendInteger(m_text, value);
        m_text.append('"');
        return *this;
    }
    void value(qint64 number)
    {
        m_text.append("} ");
        appendInteger(m_text, number);
        m_text.append('\n');
    }
    void value(QStringView text)
    {
        m_text.append("} ");
        appendText(text);
        m_text.append('\n');
    }
    // The text generalFormat gives the window's fields (%.15g, no negative
    // zero) for every value a counter can give: a 16-bit word, or such a
    // word over 1000, whose nearest double never falls on a tie at 15
    // digits. Other doubles can part: on an exact tie at the 15th digit
    // (1000000000000005) to_chars rounds to even and Qt's %.15g away from
    // zero, and a negative NaN is "-nan" here, "nan" there.
    void valueGeneral(double number)
    {
        m_text.append("} ");
        if (number == 0)
            number = 0;
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15).ptr;
        m_text.append(buffer, end - buffer);
        m_text.append('\n');
    }
    void valueFixed3(double number)
    {
        m_text.append("} ");
        char buffer[48];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 3).ptr;
        m_text.append(buffer, end - buffer);
        m_text.append('\n');
    }

    void line(const char *text) { m_text.append(text).append('\n'); }
    QByteArray &text() { return m_text; }

    static void appendInteger(QByteArray &to, qint64 number)
    {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        to.append(buffer, end - buffer);
    }

private:
    // Counts and headings are ASCII but for the odd unit sign.
    void appendText(QStringView text)
    {
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                m_text.append(text.toUtf8());
                return;
            }
        }
        for (const QChar c : text)
            m_text.append(static_cast<char>(c.unicode()));
    }
    void appendEscaped(QStringView value)
    {
        bool plain = true;
        for (const QChar c : value) {
            if (c.unicode() >= 0x80 || c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\n')) {
                plain = false;
                break;
            }
        }
        if (plain) {
            appendText(value);
            return;
        }
        QString escaped = value.toString();
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
        escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        m_text.append(escaped.toUtf8());
    }

    const BusSnapshot &m_bus;
    QByteArray m_text;
    std::vector<QByteArray> m_labels; // `{com_port="P",address="A"` of each counter
    const char *m_name = "";
    qsizetype m_current = 0;
};

// The value of an alarm text; -1 while the counter says "N/A".
int alarm(const QString &text)
{
    if (text == QLatin1String("On"))
        return 1;
    if (text == QLatin1String("Off"))
        return 0;
    return -1;
}

// The readings of a counter are shown only while its last poll read them.
bool showsReadings(const CounterSnapshot &c)
{
    return c.up && c.hasReadings;
}

// Whether each counter answers, and when it last did.
void writeAnswers(Writer &w)
{
    w.family("mirovex_counter_up", "gauge", "1 when the counter answered its last poll, else 0.",
             [&](const CounterSnapshot &c) { w.open().value(c.up ? 1 : 0); });
    w.family("mirovex_last_answer_timestamp_seconds", "gauge",
             "Unix time of the counter's last answered poll; 0 while it never answered.",
             [&](const CounterSnapshot &c) {
                 if (c.lastAnswerMs)
                     w.open().valueFixed3(*c.lastAnswerMs / 1000.0);
                 else
                     w.open().value(0);
             });
}

// The particles per channel and the composite, as shown on screen.
void writeCounts(Writer &w)
{
    w.family("mirovex_particles", "gauge",
             "Particles counted per channel (1-8) and size range, as shown on screen: as there, the channel "
             "closing the size ranges holds the total of the channels below it.",
             [&](const CounterSnapshot &c) {
                 if (!showsReadings(c) || !c.counts)
                     return;
                 for (int n = 1; n <= 8; ++n) {
                     const auto i = static_cast<std::size_t>(n - 1);
                     w.open().label("channel", n).label("range", c.headings.channels[i]).value(c.counts->channels[i]);
                 }
             });
    w.family("mirovex_particles_composite", "gauge", "The composite: the sum of the eight channels as shown.",
             [&](const CounterSnapshot &c) {
                 if (showsReadings(c) && c.counts)
                     w.open().label("range", c.headings.composite).value(c.counts->composite);
             });
}

// The status read: auxiliary inputs, cell, sampling and the alarms.
void writeStatus(Writer &w)
{
    w.family("mirovex_aux_volts", "gauge", "Auxiliary inputs A-D in volts.", [&](const CounterSnapshot &c) {
        if (!showsReadings(c))
            return;
        static const QString inputs[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                         QStringLiteral("D")};
        for (int n = 1; n <= 4; ++n)
            w.open().label("input", inputs[n - 1]).valueGeneral(c.status.AuxValues[n]);
    });
    w.family("mirovex_cell_volts", "gauge", "Cell voltage in volts.", [&](const CounterSnapshot &c) {
        if (showsReadings(c))
            w.open().value(QStringView(cellVoltsText(c.status, QLatin1Char('.'))).trimmed());
    });
    w.family("mirovex_sampling", "gauge", "1 while the counter samples.", [&](const CounterSnapshot &c) {
        if (showsReadings(c))
            w.open().value(c.sampling ? 1 : 0);
    });
    w.family("mirovex_backwash", "gauge", "1 while backwash is on; absent while the counter reports N/A.",
             [&](const CounterSnapshot &c) {
                 if (const int value = alarm(c.status.BackwashText); showsReadings(c) && value >= 0)
                     w.open().value(value);
             });
    w.family("mirovex_flow_alarm", "gauge", "1 while the flow alarm is on; absent while the counter reports N/A.",
             [&](const CounterSnapshot &c) {
                 if (const int value = alarm(c.status.FlowAlarmText); showsReadings(c) && value >= 0)
                     w.open().value(value);
             });
}

// Auxiliary words of the parameters, as the window's parameter fields read them.
void writeParameters(Writer &w)
{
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
        w.family(p.name, "gauge", p.help, [&](const CounterSnapshot &c) {
            if (showsReadings(c))
                w.open().valueGeneral(c.status.AuxValues[p.word]);
        });
    }
    w.family(
        "mirovex_counter_info", "gauge", "The counter's index parameter, as a label.", [&](const CounterSnapshot &c) {
            if (showsReadings(c))
                w.open().label("index", QStringView(generalFormat(c.status.AuxValues[7], QLatin1Char('.')))).value(1);
        });
}

// The line statistics of each counter since the start.
void writeCallStatistics(Writer &w)
{
    w.family("mirovex_calls_total", "counter",
             "Library calls to the counter since the start, by result: ack, refused, noanswer.",
             [&](const CounterSnapshot &c) {
                 w.open().label("result", u"ack").value(c.acknowledged);
                 w.open().label("result", u"refused").value(c.refused);
                 w.open().label("result", u"noanswer").value(c.noAnswer);
             });
    w.family("mirovex_malformed_replies_total", "counter",
             "Acknowledged replies that did not fit their layout, since the start.",
             [&](const CounterSnapshot &c) { w.open().value(c.malformed); });
}

// The bus's own family: the duration of its last cycle, once there was one.
void writeCycle(Writer &w, const BusSnapshot &bus)
{
    w.line("# HELP mirovex_cycle_seconds Duration of the last poll cycle of the bus.");
    w.line("# TYPE mirovex_cycle_seconds gauge");
    if (bus.cycleSeconds) {
        QByteArray &text = w.text();
        text.append("mirovex_cycle_seconds{com_port=\"");
        Writer::appendInteger(text, bus.port);
        text.append("\"} ");
        char buffer[48];
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, *bus.cycleSeconds, std::chars_format::fixed, 3).ptr;
        text.append(buffer, end - buffer).append('\n');
    }
}

} // namespace

QByteArray renderMetrics(const BusSnapshot &bus)
{
    Writer w(bus);
    writeAnswers(w);
    writeCounts(w);
    writeStatus(w);
    writeParameters(w);
    writeCallStatistics(w);
    writeCycle(w, bus);
    return std::move(w.text());
}

} // namespace mirovex
