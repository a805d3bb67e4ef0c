// Threshold files: any bytes given to calrom-restore, calrom-diff or "Write
// Thresholds from File…". An accepted file saves again to a file that reads
// back as the same set, in the same bytes; a refused one names a place the
// file has (or, for a missing entry, the place it is missing from).
#include "FuzzCheck.h"

#include "device/records/ThresholdFileFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

using namespace mirovex;

namespace {

bool sameSet(const ThresholdSet &a, const ThresholdSet &b)
{
    return a.address == b.address && a.link == b.link && a.port == b.port && a.time == b.time && a.values == b.values;
}

bool below(const QJsonValue &from, const QString &path);

// A key as places name it: as it is, or, when it is empty or holds a
// control character, in double quotes with JSON's escapes.
QString placeKey(const QString &key)
{
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QString::fromUtf8(QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }
    return key.isEmpty() ? QStringLiteral("\"\"") : key;
}

// Whether `path` ("thresholds[3].value", "link") begins with a key of
// `object` and leads on from its value. Keys may hold "." or "[" themselves,
// so every key that fits the path's start is tried.
bool reaches(const QJsonObject &object, const QString &path)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = placeKey(it.key());
        if (path.startsWith(key) && below(it.value(), path.mid(key.size())))
            return true;
    }
    return false;
}

// Whether what follows a key or an index ("", ".value", "[3]...") leads on from `from`.
bool below(const QJsonValue &from, const QString &path)
{
    if (path.isEmpty())
        return true;
    if (path.startsWith(QLatin1Char('.')))
        return from.isObject() && reaches(from.toObject(), path.mid(1));
    static const QRegularExpression index(QStringLiteral("^\\[(\\d+)\\]"));
    const QRegularExpressionMatch m = index.match(path);
    if (!from.isArray() || !m.hasMatch())
        return false;
    const qsizetype i = m.captured(1).toLongLong();
    const QJsonArray list = from.toArray();
    return i < list.size() && below(list.at(i), path.mid(m.capturedLength()));
}

// The place a "missing" refusal names is absent, and what holds it is there.
bool missingFrom(const QJsonObject &top, const QString &place)
{
    if (reaches(top, place))
        return false;
    const qsizetype cut = std::max(place.lastIndexOf(QLatin1Char('.')), place.lastIndexOf(QLatin1Char('[')));
    return cut <= 0 || reaches(top, place.left(cut));
}

void checkRefused(const QString &error, const QByteArray &text)
{
    FUZZ_CHECK(!error.isEmpty() && !error.endsWith(QLatin1String(": ")), error);
    // It follows "FILE is refused: " on one line, or a message box's line.
    FUZZ_CHECK(!error.contains(QLatin1Char('\n')) && !error.contains(QLatin1Char('\r')), error);
    static const QRegularExpression syntax(QStringLiteral("^line (\\d+), column (\\d+): .+$"));
    const QRegularExpressionMatch where = syntax.match(error);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (where.hasMatch()) {
        FUZZ_CHECK(document.isNull(), error);
        const qsizetype line = where.captured(1).toLongLong();
        const qsizetype column = where.captured(2).toLongLong();
        FUZZ_CHECK(line >= 1 && line <= text.count('\n') + 1, error);
        FUZZ_CHECK(column >= 1 && column <= text.size() + 1, error);
        return;
    }
    FUZZ_CHECK(!document.isNull(), error);
    if (error == QLatin1String("the file holds no JSON object")) {
        FUZZ_CHECK(!document.isObject(), error);
        return;
    }
    FUZZ_CHECK(document.isObject(), error);
    const QJsonObject top = document.object();
    // The place ends at one of the ": " in the message; values shown after
    // it, and keys, may hold ": " too, so each is tried.
    bool named = false;
    for (qsizetype at = error.indexOf(QLatin1String(": ")); at >= 0 && !named;
         at = error.indexOf(QLatin1String(": "), at + 1)) {
        const QString place = error.left(at);
        if (place.isEmpty())
            continue;
        const QString fault = error.mid(at + 2);
        if (fault == QLatin1String("the key appears twice")) {
            // The first repeated key in the text may lie below an earlier
            // repeated key, of which the parsed document keeps only one:
            // only the top-level key it starts from is sure to be there.
            for (auto it = top.begin(); it != top.end() && !named; ++it)
                named = place.startsWith(placeKey(it.key()));
        } else {
            named = fault.startsWith(QLatin1String("missing")) ? missingFrom(top, place) : reaches(top, place);
        }
    }
    FUZZ_CHECK(named, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzzBytes(data, size);
    QString error;
    const std::optional<ThresholdSet> set = parseThresholdFile(text, &error);
    if (!set) {
        checkRefused(error, text);
        return 0;
    }
    const QByteArray saved = thresholdFileText(*set);
    QString again;
    const std::optional<ThresholdSet> reread = parseThresholdFile(saved, &again);
    FUZZ_CHECK(reread.has_value(), again + QStringLiteral("\n") + QString::fromUtf8(saved));
    FUZZ_CHECK(sameSet(*set, *reread), QString::fromUtf8(text) + QStringLiteral("\n") + QString::fromUtf8(saved));
    FUZZ_CHECK(thresholdFileText(*reread) == saved, QString::fromUtf8(saved));
    return 0;
}
