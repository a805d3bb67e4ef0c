/*
 * Loads a simulated bus from JSON and refuses whatever it does not fully understand, naming the
 * place and the fault. BusModel::fromFile fetches the bytes under a size limit and passes them to
 * BusModel::fromJson, which hands them to a BusFileReader. The reader parses the text with Qt,
 * scans the raw bytes again for repeated keys, then walks the parsed tree counter by counter,
 * filling a CounterConfig that goes into the BusModel. Its read steps share one convention, true
 * or else false with m_error set, so the first fault ends the whole read and no partly filled bus
 * gets out.
 */
#include "BusFile.h"

#include "BusModel.h"
#include "device/records/SmallFileRead.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QSet>

#include <cmath>

namespace mirovex {

// ---------------------------------------------------------------- reading the file

std::optional<QByteArray> readBusFileBytes(const QString &path, QString *error)
{
    // The limit stands here as a number and as words for the message, so a change of
    // MaxBusFileBytes needs "16 MiB" changed with it.
    static const SmallFileRule rule{MaxBusFileBytes, QStringLiteral("a bus file"), QStringLiteral("16 MiB")};
    QString reason;
    std::optional<QByteArray> bytes = readSmallFile(path, rule, &reason);
    if (!bytes && error)
        *error = QStringLiteral("%1: %2").arg(path, reason);
    return bytes;
}

// ---------------------------------------------------------------- repeated keys

namespace {

// One open object or list while scanning: its place, and for an object the
// keys seen so far and the key whose value comes next; for a list the index
// of the current entry.
struct OpenValue {
    bool isObject = false;
    QString place;
    QSet<QString> keys;
    QString key;
    // True from the opening brace or a comma until the next string, which is then a key; false
    // while a value is due, so a string there is not taken for a key. It stays false for a list.
    bool expectingKey = false;
    int index = 0;
};

// Builds the path of the key or value being read in the innermost open container: "counters[0]"
// for entry 0 of "counters", then "counters[0].aux" at key "aux" inside it. Directly under the
// top-level object there is no prefix and so no leading dot.
QString placeOfChild(const QList<OpenValue> &open)
{
    if (open.isEmpty())
        return {};
    const OpenValue &parent = open.constLast();
    if (!parent.isObject)
        return QStringLiteral("%1[%2]").arg(parent.place).arg(parent.index);
    return parent.place.isEmpty() ? parent.key : parent.place + QLatin1Char('.') + parent.key;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The string starting at json[*at] (the opening quote), decoded; *at ends
// after the closing quote. Keys are compared as the JSON parser sees them,
// so "\u0061" and "a" are the same key.
QString scanString(const QByteArray &json, qsizetype *at)
{
    qsizetype i = *at + 1;
    const qsizetype start = i;
    bool escaped = false;
    // Stops at the closing quote. A backslash skips the character after it, so the quote in \"
    // does not end the string.
    while (i < json.size() && json.at(i) != '"') {
        if (json.at(i) == '\\') {
            escaped = true;
            ++i;
        }
        ++i;
    }
    *at = i + 1;
    const QByteArray raw = json.mid(start, i - start);
    if (!escaped)
        return QString::fromUtf8(raw);

    QString out;
    // Bytes are gathered here and decoded together, since one character may take several UTF-8
    // bytes and cannot be decoded byte by byte.
    QByteArray plain;
    const auto flush = [&] {
        out += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype j = 0; j < raw.size(); ++j) {
        const char c = raw.at(j);
        if (c != '\\' || j + 1 >= raw.size()) {
            plain += c;
            continue;
        }
        const char e = raw.at(++j);
        switch (e) {
        case 'b': plain += '\b'; break;
        case 'f': plain += '\f'; break;
        case 'n': plain += '\n'; break;
        case 'r': plain += '\r'; break;
        case 't': plain += '\t'; break;
        case 'u': {
            int code = 0;
            // Four hex digits make one UTF-16 unit: "0061" gives 6 * 16 + 1 = 97, which is "a".
            for (int k = 1; k <= 4 && j + k < raw.size(); ++k)
                code = code * 16 + std::max(0, hexValue(raw.at(j + k)));
            j += 4;
            flush();
            out += QChar(static_cast<char16_t>(code));
            break;
        }
        default: plain += e; break; // \" \\ \/
        }
    }
    flush();
    return out;
}

} // namespace

// Walks the raw text because the parsed QJsonObject no longer shows a repeated key. The stack in
// open mirrors the nesting: a bracket pushes or pops, and a comma moves on to the next key or
// index. For {"a": {"b": 1, "b": 2}} the second "b" is already in the key set of the object at
// place "a", so the result is "a.b".
std::optional<QString> firstRepeatedKey(const QByteArray &json)
{
    QList<OpenValue> open;
    qsizetype i = 0;
    while (i < json.size()) {
        const char c = json.at(i);
        switch (c) {
        case '{':
        case '[': {
            OpenValue value;
            value.isObject = c == '{';
            value.place = placeOfChild(open);
            value.expectingKey = value.isObject;
            open.append(value);
            ++i;
            break;
        }
        case '}':
        case ']':
            if (!open.isEmpty())
                open.removeLast();
            ++i;
            break;
        case ',':
            if (!open.isEmpty()) {
                OpenValue &current = open.last();
                if (current.isObject)
                    current.expectingKey = true;
                else
                    ++current.index;
            }
            ++i;
            break;
        case '"': {
            // scanString moves i past the closing quote, so braces, brackets and commas inside a
            // text are not seen by this switch.
            const QString text = scanString(json, &i);
            if (!open.isEmpty() && open.constLast().isObject && open.constLast().expectingKey) {
                OpenValue &current = open.last();
                // Set before the check for a repeat, because placeOfChild builds the reported path
                // from it.
                current.key = text;
                current.expectingKey = false;
                if (current.keys.contains(text))
                    return placeOfChild(open);
                current.keys.insert(text);
            }
            break;
        }
        default: ++i; // blanks, ':', numbers, true, false, null
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the reader

namespace {

// Words a value for the "found ..." part of a message. Numbers get 15 significant digits, so
// 1234567 reads as it was written and not as 1.23457e+06, which QString's default of six digits
// would give.
QString describe(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::String: return QStringLiteral("the text \"%1\"").arg(value.toString());
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// A key made only of decimal digits, e.g. "12"; anything else is nullopt.
// "01" counts as a number here so that its caller can say what is wrong
// with it (see canonicalKey).
std::optional<int> decimalKey(const QString &key)
{
    // Six digits are enough for a CalROM address up to 65535, and they keep the sum below at
    // 999999 or less, so it cannot overflow an int. Call numbers in "replies" share this limit.
    if (key.isEmpty() || key.size() > 6)
        return std::nullopt;
    int value = 0;
    for (const QChar c : key) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// A number key must be written one way only: "1" and "01" in one object
// would otherwise name the same word twice, the last silently winning.
bool canonicalKey(const QString &key, int value)
{
    // For "007" the value is 7, whose text "7" differs, so the key is refused; "0" itself passes.
    return key == QString::number(value);
}

class BusFileReader {
public:
    explicit BusFileReader(QString fileName) : m_file(std::move(fileName)) {}

    // Checks run from the outside in: syntax, repeated keys, the top-level object, then each
    // counter. The repeated-key scan expects text that has parsed, so it must come after the
    // syntax check, and it comes before any value is taken from the document.
    std::optional<BusModel> read(const QByteArray &json)
    {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            const QByteArray before = json.left(parseError.offset);
            const int line = static_cast<int>(before.count('\n')) + 1;
            const int column = static_cast<int>(before.size() - (before.lastIndexOf('\n') + 1)) + 1;
            fail(QStringLiteral("line %1, column %2").arg(line).arg(column),
                 QStringLiteral("not valid JSON (%1)").arg(parseError.errorString()));
            return std::nullopt;
        }
        if (const std::optional<QString> repeated = firstRepeatedKey(json)) {
            // The JSON parser keeps the last of two equal keys; which one the
            // author meant cannot be told, so neither is taken.
            fail(*repeated, QStringLiteral("key given twice in one object"));
            return std::nullopt;
        }
        if (!document.isObject()) {
            fail(QStringLiteral("top level"), QStringLiteral("expected an object with \"counters\", found a list"));
            return std::nullopt;
        }
        const QJsonObject top = document.object();
        for (auto it = top.begin(); it != top.end(); ++it) {
            if (it.key() != QLatin1String("counters")) {
                fail(it.key(), QStringLiteral("unknown key (a bus file holds only \"counters\")"));
                return std::nullopt;
            }
        }
        if (!top.contains(QLatin1String("counters"))) {
            fail(QStringLiteral("counters"), QStringLiteral("missing"));
            return std::nullopt;
        }
        const QJsonValue counters = top.value(QLatin1String("counters"));
        if (!counters.isArray()) {
            fail(QStringLiteral("counters"),
                 QStringLiteral("expected a list of counters, found %1").arg(describe(counters)));
            return std::nullopt;
        }

        BusModel bus;
        QMap<int, int> placeOfAddress; // address -> index in the list
        const QJsonArray list = counters.toArray();
        for (int i = 0; i < list.size(); ++i) {
            const QString place = QStringLiteral("counters[%1]").arg(i);
            CounterConfig config;
            if (!readCounter(list.at(i), place, &config))
                return std::nullopt;
            if (placeOfAddress.contains(config.address)) {
                fail(place + QStringLiteral(".address"), QStringLiteral("%1 is already used by counters[%2]")
                                                             .arg(config.address)
                                                             .arg(placeOfAddress.value(config.address)));
                return std::nullopt;
            }
            placeOfAddress.insert(config.address, i);
            // The result can be ignored: readCounter lets through addresses 1-255 alone and
            // repeats were caught above, the two things addCounter refuses. The address was noted
            // first because config is moved from here.
            bus.addCounter(std::move(config));
        }
        return bus;
    }

    QString error() const { return m_error; }

private:
    // Always returns false, so a caller can record the fault and leave in one statement. The three
    // texts go into one arg call, which fills them in a single pass, so a "%1" inside a file name
    // or key is left as it is.
    bool fail(const QString &place, const QString &fault)
    {
        m_error = QStringLiteral("%1: %2: %3").arg(m_file, place, fault);
        return false;
    }

    bool failNotCanonical(const QString &place, int value)
    {
        return fail(place, QStringLiteral("a number key is written without leading zeros (write \"%1\")").arg(value));
    }

    // rangeFault is a message with %1 for the value found. The checks go from type to wholeness to
    // range, so 1.5 is reported as no whole number and 70000 with the caller's own range message.
    // JSON numbers arrive as double, which holds the integers in the ranges used here exactly, so
    // the cast loses nothing.
    bool readInteger(const QJsonValue &value, const QString &place, std::int64_t low, std::int64_t high,
                     const QString &rangeFault, std::int64_t *out)
    {
        const QString expected = QStringLiteral("expected a whole number %1-%2, found %3").arg(low).arg(high);
        if (!value.isDouble())
            return fail(place, expected.arg(describe(value)));
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::floor(d))
            return fail(place, expected.arg(describe(value)));
        if (d < static_cast<double>(low) || d > static_cast<double>(high))
            return fail(place, rangeFault.arg(describe(value)));
        *out = static_cast<std::int64_t>(d);
        return true;
    }

    bool readWord(const QJsonValue &value, const QString &place, quint16 *out)
    {
        std::int64_t v = 0;
        if (!readInteger(value, place, 0, 0xFFFF, QStringLiteral("%1 does not fit a 16-bit word (0-65535)"), &v))
            return false;
        *out = static_cast<quint16>(v);
        return true;
    }

    bool readObject(const QJsonValue &value, const QString &place, const QString &what, QJsonObject *out)
    {
        if (!value.isObject())
            return fail(place, QStringLiteral("expected %1, found %2").arg(what, describe(value)));
        *out = value.toObject();
        return true;
    }

    // A maxEntries of 0 means no limit, as the sampling list uses it. *out already holds the list
    // when its length is refused, so callers must go by the result.
    bool readArray(const QJsonValue &value, const QString &place, const QString &what, int maxEntries, QJsonArray *out)
    {
        if (!value.isArray())
            return fail(place, QStringLiteral("expected %1, found %2").arg(what, describe(value)));
        *out = value.toArray();
        if (maxEntries > 0 && out->size() > maxEntries)
            return fail(place, QStringLiteral("%1 entries, at most %2 allowed").arg(out->size()).arg(maxEntries));
        return true;
    }

    // Entry 0 is word 1. A shorter list is accepted: the words after its end keep what *words held
    // before, and an empty list changes nothing.
    bool readWordList(const QJsonValue &value, const QString &place, Words16 *words)
    {
        QJsonArray list;
        if (!readArray(value, place, QStringLiteral("a list of up to 16 words"), 16, &list))
            return false;
        for (int i = 0; i < list.size(); ++i) {
            if (!readWord(list.at(i), QStringLiteral("%1[%2]").arg(place).arg(i),
                          &(*words)[static_cast<std::size_t>(i)]))
                return false;
        }
        return true;
    }

    // Unknown keys are refused first, so a misspelt optional key is reported instead of ignored.
    // Only "address" is required; an absent part leaves the CounterConfig's own value in place. On
    // failure *config may be partly filled, and read then drops it.
    bool readCounter(const QJsonValue &value, const QString &place, CounterConfig *config)
    {
        QJsonObject object;
        if (!readObject(value, place, QStringLiteral("a counter object"), &object))
            return false;
        static const QStringList known{
            QStringLiteral("address"),     QStringLiteral("sizes"),    QStringLiteral("counts"),
            QStringLiteral("multipliers"), QStringLiteral("aux"),      QStringLiteral("parameters"),
            QStringLiteral("calrom"),      QStringLiteral("sampling"), QStringLiteral("replies")};
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!known.contains(it.key()))
                return fail(place + QLatin1Char('.') + it.key(),
                            QStringLiteral("unknown key (expected one of %1)").arg(known.join(QStringLiteral(", "))));
        }

        const QString addressPlace = place + QStringLiteral(".address");
        if (!object.contains(QLatin1String("address")))
            return fail(addressPlace, QStringLiteral("missing"));
        std::int64_t address = 0;
        if (!readInteger(object.value(QLatin1String("address")), addressPlace, 1, 255,
                         QStringLiteral("%1 is outside 1-255"), &address))
            return false;
        config->address = static_cast<int>(address);

        if (object.contains(QLatin1String("sizes"))
            && !readSizes(object.value(QLatin1String("sizes")), place + QStringLiteral(".sizes"), config))
            return false;
        if (object.contains(QLatin1String("counts"))
            && !readWordList(object.value(QLatin1String("counts")), place + QStringLiteral(".counts"), &config->counts))
            return false;
        if (object.contains(QLatin1String("multipliers"))
            && !readWordList(object.value(QLatin1String("multipliers")), place + QStringLiteral(".multipliers"),
                             &config->multipliers))
            return false;
        // Must stay ahead of "parameters", which writes into the same words: with "aux": {"9":
        // 100} and "parameters": {"flow": 95}, word 9 ends as 95. A word 16 given here is later
        // replaced by the address in CounterModel's constructor.
        if (object.contains(QLatin1String("aux"))
            && !readAux(object.value(QLatin1String("aux")), place + QStringLiteral(".aux"), config))
            return false;
        // Parameters are aux words too, and win over the same words in "aux".
        if (object.contains(QLatin1String("parameters"))
            && !readParameters(object.value(QLatin1String("parameters")), place + QStringLiteral(".parameters"),
                               config))
            return false;
        if (object.contains(QLatin1String("calrom"))
            && !readCalrom(object.value(QLatin1String("calrom")), place + QStringLiteral(".calrom"), config))
            return false;
        if (object.contains(QLatin1String("sampling"))
            && !readSampling(object.value(QLatin1String("sampling")), place + QStringLiteral(".sampling"), config))
            return false;
        if (object.contains(QLatin1String("replies"))
            && !readReplies(object.value(QLatin1String("replies")), place + QStringLiteral(".replies"), config))
            return false;
        return true;
    }

    // Sizes are micrometres in steps of one half, because the size word is twice the size. 2.5
    // doubles to 5 and is kept, 2.3 doubles to 4.6 and is refused, and 32767.5 doubles to 65535,
    // the largest word. The list replaces the sizes the config came with.
    bool readSizes(const QJsonValue &value, const QString &place, CounterConfig *config)
    {
        QJsonArray list;
        if (!readArray(value, place, QStringLiteral("a list of up to 9 sizes"), 9, &list))
            return false;
        config->sizes.clear();
        for (int i = 0; i < list.size(); ++i) {
            const QString at = QStringLiteral("%1[%2]").arg(place).arg(i);
            const QJsonValue entry = list.at(i);
            if (!entry.isDouble())
                return fail(at, QStringLiteral("expected a size in micrometres, found %1").arg(describe(entry)));
            const double doubled = entry.toDouble() * 2.0;
            if (!std::isfinite(doubled) || doubled != std::floor(doubled))
                return fail(at, QStringLiteral("%1 is not a whole or half micrometre").arg(describe(entry)));
            if (doubled < 0.0 || doubled > 65535.0)
                return fail(
                    at,
                    QStringLiteral("%1 is outside 0-32767.5 (its size word must fit 16 bits)").arg(describe(entry)));
            config->sizes.append(doubled / 2.0);
        }
        return true;
    }

    // Keys are word numbers counted from 1, so "12" goes to aux[11]. The range is checked before
    // the spelling: "017" is refused as no word number, "07" for its leading zero.
    bool readAux(const QJsonValue &value, const QString &place, CounterConfig *config)
    {
        QJsonObject object;
        if (!readObject(value, place, QStringLiteral("an object of word numbers 1-16"), &object))
            return false;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString at = place + QLatin1Char('.') + it.key();
            const auto word = decimalKey(it.key());
            if (!word || *word < 1 || *word > 16)
                return fail(at, QStringLiteral("not a word number 1-16"));
            if (!canonicalKey(it.key(), *word))
                return failNotCanonical(at, *word);
            if (!readWord(it.value(), at, &config->aux[static_cast<std::size_t>(*word - 1)]))
                return false;
        }
        return true;
    }

    // Gives names to five of the aux words; auxWordFor supplies the number, for example 11 for
    // "period", which is aux[10]. The address has no name here, as it comes from the "address"
    // key.
    bool readParameters(const QJsonValue &value, const QString &place, CounterConfig *config)
    {
        static const QMap<QString, Parameter> names{{QStringLiteral("period"), Parameter::Period},
                                                    {QStringLiteral("frequency"), Parameter::Frequency},
                                                    {QStringLiteral("noise"), Parameter::Noise},
                                                    {QStringLiteral("flow"), Parameter::Flow},
                                                    {QStringLiteral("index"), Parameter::Index}};
        QJsonObject object;
        if (!readObject(value, place, QStringLiteral("an object of parameters"), &object))
            return false;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString at = place + QLatin1Char('.') + it.key();
            if (!names.contains(it.key()))
                return fail(at, QStringLiteral("unknown parameter (expected period, frequency, noise, flow or index)"));
            const int word = auxWordFor(names.value(it.key()));
            if (!readWord(it.value(), at, &config->aux[static_cast<std::size_t>(word - 1)]))
                return false;
        }
        return true;
    }

    // Cells go into a map under their address, and CounterModel::GetThreshHold answers 0 for a
    // cell the map lacks. The upper bound needs its own check because decimalKey lets through
    // numbers up to 999999.
    bool readCalrom(const QJsonValue &value, const QString &place, CounterConfig *config)
    {
        QJsonObject object;
        if (!readObject(value, place, QStringLiteral("an object of CalROM cells"), &object))
            return false;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString at = place + QLatin1Char('.') + it.key();
            const auto cell = decimalKey(it.key());
            if (!cell || *cell > 0xFFFF)
                return fail(at, QStringLiteral("not a CalROM address 0-65535"));
            if (!canonicalKey(it.key(), *cell))
                return failNotCanonical(at, *cell);
            quint16 cellValue = 0;
            if (!readWord(it.value(), at, &cellValue))
                return false;
            config->calrom.insert(*cell, cellValue);
        }
        return true;
    }

    // The order matters: CounterModel::takeSampling hands out the entries front to back, one for
    // each reply that carries the sampling flag.
    bool readSampling(const QJsonValue &value, const QString &place, CounterConfig *config)
    {
        QJsonArray list;
        if (!readArray(value, place, QStringLiteral("a list of true or false"), 0, &list))
            return false;
        for (int i = 0; i < list.size(); ++i) {
            if (!list.at(i).isBool())
                return fail(QStringLiteral("%1[%2]").arg(place).arg(i),
                            QStringLiteral("expected true or false, found %1").arg(describe(list.at(i))));
            config->sampling.append(list.at(i).toBool());
        }
        return true;
    }

    // Fills replies by export name, then call number, then the text to answer. Call numbers count
    // from 1 to match CounterModel::scripted, so {"GetCounts": {"2": "N"}} makes the second
    // GetCounts call answer "N". The text is kept as it stands, with no check of its form.
    bool readReplies(const QJsonValue &value, const QString &place, CounterConfig *config)
    {
        QJsonObject object;
        if (!readObject(value, place, QStringLiteral("an object of device calls"), &object))
            return false;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString exportPlace = place + QLatin1Char('.') + it.key();
            if (!counterExportNames().contains(it.key()))
                return fail(exportPlace, QStringLiteral("not a call a counter answers (expected one of %1)")
                                             .arg(counterExportNames().join(QStringLiteral(", "))));
            QJsonObject calls;
            if (!readObject(it.value(), exportPlace, QStringLiteral("an object of call numbers"), &calls))
                return false;
            QMap<int, QString> &byCall = config->replies[it.key()];
            for (auto call = calls.begin(); call != calls.end(); ++call) {
                const QString at = exportPlace + QLatin1Char('.') + call.key();
                const auto number = decimalKey(call.key());
                if (!number || *number < 1)
                    return fail(at, QStringLiteral("not a call number (1 or more)"));
                if (!canonicalKey(call.key(), *number))
                    return failNotCanonical(at, *number);
                if (!call.value().isString())
                    return fail(at, QStringLiteral("expected a reply text, found %1").arg(describe(call.value())));
                byCall.insert(*number, call.value().toString());
            }
        }
        return true;
    }

    QString m_file;
    QString m_error;
};

} // namespace

// Uses a fresh reader for each call, so no message carries over. fileName only labels the
// messages, and *error is left untouched on success.
std::optional<BusModel> BusModel::fromJson(const QByteArray &json, const QString &fileName, QString *error)
{
    BusFileReader reader(fileName);
    std::optional<BusModel> bus = reader.read(json);
    if (!bus && error)
        *error = reader.error();
    return bus;
}

// The path serves as the label as well, so read faults and content faults start alike. When there
// are no bytes, readBusFileBytes has already set *error.
std::optional<BusModel> BusModel::fromFile(const QString &path, QString *error)
{
    const std::optional<QByteArray> bytes = readBusFileBytes(path, error);
    if (!bytes)
        return std::nullopt;
    return fromJson(*bytes, path, error);
}

} // namespace mirovex
