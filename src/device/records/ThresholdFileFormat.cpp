/*
 * Turns a threshold set into JSON text and back, and works out the cell writes and the differences
 * for such a set. Reading is strict: readThresholdFile() takes the bytes under a size limit, and
 * parseThresholdFile() checks the JSON, then repeated keys, then the exact key set, then each
 * field, and stops at the first fault with a text naming its place. A set is returned only when
 * all sixteen positions have passed. The small helpers share one convention: they return nothing
 * or false and leave the reason in *error.
 */
#include "ThresholdFileFormat.h"

#include "Conversions.h"
#include "SmallFileRead.h"
#include "device/protocol/CalromCells.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace mirovex {

namespace {

// Shared by the writer and the parser. The refusals spell the same word out in their own literals,
// so a change here needs those changed too.
const QString kThresholds = QStringLiteral("thresholds");

// A key as a refusal names it: an empty key, or one holding a line break or
// another control character, is quoted so the place reads on one line.
QString shownKey(const QString &key)
{
    // Quoting the empty key also matters to DuplicateKeyScan, where an empty place means that no
    // duplicate was found.
    const bool plain = !key.isEmpty() && std::none_of(key.begin(), key.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
    return plain ? key : quotedJsonText(key);
}

// Finds the first key that appears twice in one object of a text that is
// already known to be valid JSON (the JSON reader keeps only one of them
// silently). Returns the place of the second one, e.g. "thresholds[3].value".
class DuplicateKeyScan {
public:
    // Only a reference to the text is kept, so the text must outlive the scan.
    explicit DuplicateKeyScan(const QByteArray &text) : m_text(text) {}

    QString firstDuplicate()
    {
        value(QString());
        return m_duplicate;
    }

private:
    // Skips blanks as a side effect, and some callers use it for that alone. At the end of the
    // text it gives '\0', which matches none of the characters they compare with.
    char peek()
    {
        skipBlanks();
        return m_pos < m_text.size() ? m_text.at(m_pos) : '\0';
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && QByteArrayView(" \t\r\n").contains(m_text.at(m_pos)))
            ++m_pos;
    }

    QString string()
    {
        ++m_pos; // opening quote
        QByteArray raw;
        QString decoded;
        const auto flush = [&] {
            // Plain bytes are collected and decoded together, because a character of several UTF-8
            // bytes cannot be decoded one byte at a time.
            decoded += QString::fromUtf8(raw);
            raw.clear();
        };
        while (m_pos < m_text.size() && m_text.at(m_pos) != '"') {
            const char c = m_text.at(m_pos++);
            if (c != '\\') {
                raw += c;
                continue;
            }
            const char e = m_text.at(m_pos++);
            // The bytes before the escape go out first, or the escaped character would land ahead
            // of them.
            flush();
            switch (e) {
            case 'b': decoded += QChar(u'\b'); break;
            case 'f': decoded += QChar(u'\f'); break;
            case 'n': decoded += QChar(u'\n'); break;
            case 'r': decoded += QChar(u'\r'); break;
            case 't': decoded += QChar(u'\t'); break;
            case 'u':
                // Each escape gives one UTF-16 unit; a character written as two of them comes
                // together in the string as its surrogate pair.
                decoded += QChar(static_cast<char16_t>(m_text.mid(m_pos, 4).toUShort(nullptr, 16)));
                m_pos += 4;
                break;
            // What is left in valid JSON is the quote, the backslash and the slash, which stand
            // for themselves.
            default: decoded += QLatin1Char(e); break;
            }
        }
        flush();
        ++m_pos; // closing quote
        return decoded;
    }

    void value(const QString &place)
    {
        // Once a duplicate is found the scan only unwinds; m_pos no longer matters from then on.
        if (!m_duplicate.isEmpty())
            return;
        const char c = peek();
        if (c == '{') {
            object(place);
        } else if (c == '[') {
            array(place);
        } else if (c == '"') {
            // A string as a value is read only to move past it, as it may hold braces or commas.
            string();
        } else {
            // A number, true, false or null.
            while (m_pos < m_text.size() && !QByteArrayView(",]} \t\r\n").contains(m_text.at(m_pos)))
                ++m_pos;
        }
    }

    void object(const QString &place)
    {
        ++m_pos;
        // The set belongs to this one object, so "value" may occur in every entry of a list
        // without being a duplicate.
        QSet<QString> keys;
        if (peek() == '}') {
            ++m_pos;
            return;
        }
        while (m_duplicate.isEmpty()) {
            // Called to skip the blanks before the key, since string() takes the current character
            // for the opening quote.
            peek();
            const QString key = string();
            const QString inner = place.isEmpty() ? shownKey(key) : place + QLatin1Char('.') + shownKey(key);
            if (keys.contains(key)) {
                m_duplicate = inner;
                return;
            }
            keys.insert(key);
            peek();
            ++m_pos; // colon
            value(inner);
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            ++m_pos; // closing brace
            return;
        }
    }

    void array(const QString &place)
    {
        ++m_pos;
        if (peek() == ']') {
            ++m_pos;
            return;
        }
        for (int index = 0; m_duplicate.isEmpty(); ++index) {
            // Passes the index on as part of the place: inside the fourth entry of "thresholds",
            // object() extends "thresholds[3]" to "thresholds[3].value".
            value(QStringLiteral("%1[%2]").arg(place).arg(index));
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            ++m_pos;
            return;
        }
    }

    const QByteArray &m_text;
    qsizetype m_pos = 0;
    QString m_duplicate;
};

// Line and column (both from 1) of a byte offset, for the JSON reader's errors.
QString lineAndColumn(const QByteArray &text, qsizetype offset)
{
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
        if (text.at(i) == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// Expects a value that is present: an absent one would be called "an object". The callers check
// the keys or the list's length first.
QString shown(const QJsonValue &value)
{
    if (value.isString())
        return quotedJsonText(value.toString());
    // Seventeen significant digits tell any two doubles apart, so a number just off a whole one is
    // not shown as that whole number.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull())
        return QStringLiteral("null");
    return value.isArray() ? QStringLiteral("a list") : QStringLiteral("an object");
}

// A whole number low-high, or the reason it is not, naming the place.
std::optional<int> wholeNumber(const QJsonValue &value, const QString &place, int low, int high, QString *error)
{
    // 80.0 passes as 80, while 3.5 and the text "80" are refused.
    if (!value.isDouble() || value.toDouble() != std::floor(value.toDouble())) {
        *error = QStringLiteral("%1: %2 is not a whole number").arg(place, shown(value));
        return std::nullopt;
    }
    const double d = value.toDouble();
    // Compared as a double before the cast, because converting a number too large for int is
    // undefined. With the limits 0-65535, 70000 stops here.
    if (d < low || d > high) {
        *error = QStringLiteral("%1: %2 is outside %3-%4").arg(place, shown(value)).arg(low).arg(high);
        return std::nullopt;
    }
    return static_cast<int>(d);
}

// Every key of `object` is one of `known`, and each of them is there.
bool exactKeys(const QJsonObject &object, const QStringList &known, const QString &place, QString *error)
{
    const QString prefix = place.isEmpty() ? QString() : place + QLatin1Char('.');
    // Unknown keys are looked for first, so a misspelt key is reported as it stands in the file
    // and not as the missing one.
    for (const QString &key : object.keys()) {
        if (!known.contains(key)) {
            *error = QStringLiteral("%1%2: unknown key").arg(prefix, shownKey(key));
            return false;
        }
    }
    for (const QString &key : known) {
        if (!object.contains(key)) {
            *error = QStringLiteral("%1%2: missing").arg(prefix, key);
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray thresholdFileText(const ThresholdSet &set)
{
    QJsonArray thresholds;
    // The size is written beside each value so that the parser can tell an entry that has moved
    // from its position.
    for (int n = 1; n <= 16; ++n)
        thresholds.append(
            QJsonObject{{QStringLiteral("size"), threshSize(n)}, {QStringLiteral("value"), set.value(n)}});
    const QJsonObject o{
        {QStringLiteral("address"), set.address},
        {QStringLiteral("link"), set.link},
        {QStringLiteral("port"), set.port},
        {QStringLiteral("time"), set.time.toUTC().toString(Qt::ISODateWithMs)},
        {kThresholds, thresholds},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<ThresholdSet> parseThresholdFile(const QByteArray &text, QString *error)
{
    // The helpers write their reason without a null check, so they get this local; fail() passes
    // it on only if the caller wants it.
    QString reason;
    const auto fail = [&](const QString &why) -> std::optional<ThresholdSet> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1: %2").arg(lineAndColumn(text, parseError.offset), parseError.errorString()));
    if (!document.isObject())
        return fail(QStringLiteral("the file holds no JSON object"));
    // Scans the text, not the document, and only after the parse succeeded, because the scan steps
    // over quotes, colons and brackets without checking them.
    const QString duplicate = DuplicateKeyScan(text).firstDuplicate();
    if (!duplicate.isEmpty())
        return fail(QStringLiteral("%1: the key appears twice").arg(duplicate));

    const QJsonObject o = document.object();
    // From here on each lookup by name finds a value, so the checks below deal only with wrong
    // types and ranges.
    if (!exactKeys(o,
                   {QStringLiteral("address"), QStringLiteral("link"), QStringLiteral("port"), QStringLiteral("time"),
                    kThresholds},
                   QString(), &reason))
        return fail(reason);

    ThresholdSet set;
    const auto address = wholeNumber(o.value(QStringLiteral("address")), QStringLiteral("address"), 1, 255, &reason);
    if (!address)
        return fail(reason);
    set.address = *address;
    const auto port = wholeNumber(o.value(QStringLiteral("port")), QStringLiteral("port"), 0, 0xFFFF, &reason);
    if (!port)
        return fail(reason);
    set.port = *port;
    if (!o.value(QStringLiteral("link")).isString())
        return fail(QStringLiteral("link: %1 is not a text").arg(shown(o.value(QStringLiteral("link")))));
    set.link = o.value(QStringLiteral("link")).toString();
    const QJsonValue time = o.value(QStringLiteral("time"));
    // A value that is not a string becomes an empty text and so an invalid time; both cases end in
    // the same refusal.
    set.time = QDateTime::fromString(time.toString(), Qt::ISODateWithMs);
    if (!time.isString() || !set.time.isValid())
        return fail(QStringLiteral("time: %1 is no ISO 8601 time").arg(shown(time)));
    // Kept in UTC whatever offset the file used: 10:30 at +01:00 becomes 09:30. The shift can also
    // change the year, as 23:30 at -01:00 on the last day of 9999 does.
    set.time = set.time.toUTC();
    // An offset can carry a time past the years ISO 8601 writes; such a file
    // could not be saved again.
    if (set.time.date().year() < 1 || set.time.date().year() > 9999)
        return fail(QStringLiteral("time: %1 lies outside the years 1-9999 in UTC").arg(shown(time)));

    if (!o.value(kThresholds).isArray())
        return fail(QStringLiteral("thresholds: %1 is not a list").arg(shown(o.value(kThresholds))));
    const QJsonArray thresholds = o.value(kThresholds).toArray();
    // Too many entries are refused up front, too few inside the loop at the first gap: a list of
    // ten sound entries fails at thresholds[10], position 11.
    if (thresholds.size() > 16)
        return fail(QStringLiteral("thresholds[16]: there are only sixteen positions"));
    for (int i = 0; i < 16; ++i) {
        const QString place = QStringLiteral("thresholds[%1]").arg(i);
        if (i >= thresholds.size())
            return fail(
                QStringLiteral("%1: missing (position %2, size %3)").arg(place).arg(i + 1).arg(threshSize(i + 1)));
        if (!thresholds.at(i).isObject())
            return fail(QStringLiteral("%1: %2 is not an object").arg(place, shown(thresholds.at(i))));
        const QJsonObject entry = thresholds.at(i).toObject();
        if (!exactKeys(entry, {QStringLiteral("size"), QStringLiteral("value")}, place, &reason))
            return fail(reason);
        const QJsonValue size = entry.value(QStringLiteral("size"));
        // Values are stored by their place in the list, so the size has to match that place;
        // otherwise a reordered list would put thresholds on the wrong positions.
        if (!size.isDouble() || size.toDouble() != threshSize(i + 1))
            return fail(QStringLiteral("%1.size: %2 is not %3, the size of position %4")
                            .arg(place, shown(size))
                            .arg(threshSize(i + 1))
                            .arg(i + 1));
        const auto value =
            wholeNumber(entry.value(QStringLiteral("value")), place + QStringLiteral(".value"), 0, 0xFFFF, &reason);
        if (!value)
            return fail(reason);
        set.values[i] = *value;
    }
    return set;
}

bool writeThresholdFile(const QString &path, const ThresholdSet &set, QString *error, const WholeFileWriter &write)
{
    return write(path, thresholdFileText(set), error);
}

QList<CellWrite> tableWrites(const std::array<int, 16> &values, bool lastPosition)
{
    // The value of position 1 goes to two cells, first to CellSixAddress and then to its own. The
    // list therefore has 17 writes with the last position and 16 without it.
    QList<CellWrite> writes{{1, CellSixAddress, values[0]}};
    const int positions = lastPosition ? 16 : 15;
    for (int n = 1; n <= positions; ++n)
        writes.append({n, threshSize(n) * 4, values[static_cast<std::size_t>(n - 1)]});
    return writes;
}

QStringList thresholdDifferences(const std::array<int, 16> &counter, const ThresholdSet &file)
{
    QStringList lines;
    // Each line starts with the size of the position, not its number; an empty list means that the
    // counter holds what the file says.
    for (int n = 1; n <= 16; ++n) {
        const int held = counter[static_cast<std::size_t>(n - 1)];
        if (held != file.value(n))
            lines << QStringLiteral("%1: counter %2, file %3").arg(threshSize(n)).arg(held).arg(file.value(n));
    }
    return lines;
}

std::optional<ThresholdSet> readThresholdFile(const QString &path, QString *error)
{
    // The limit stands here twice, as a number and as the text users read; the two must be changed
    // together.
    static const SmallFileRule rule{MaxThresholdFileBytes, QStringLiteral("a threshold file"), QStringLiteral("1 MiB")};
    // The size is checked before any parsing, which bounds what the JSON reader and the duplicate
    // scan have to work through. A null error is allowed, as both calls test it before writing.
    const std::optional<QByteArray> bytes = readSmallFile(path, rule, error);
    if (!bytes)
        return std::nullopt;
    return parseThresholdFile(*bytes, error);
}

} // namespace mirovex
