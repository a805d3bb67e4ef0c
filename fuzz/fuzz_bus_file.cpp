// Bus files: any bytes given as a file to sim:FILE.
#include "FuzzCheck.h"

#include "device/sim/BusModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace mirovex;

namespace {

const QString FileName = QStringLiteral("bus.json");

void checkAccepted(BusModel &bus, const QByteArray &json)
{
    const QJsonArray listed = QJsonDocument::fromJson(json).object().value(QLatin1String("counters")).toArray();
    const QList<int> addresses = bus.addresses();
    // One counter for each entry in the file, each at its own address.
    FUZZ_CHECK(addresses.size() == listed.size(), QString::fromUtf8(json));
    QList<int> seen;
    for (const int address : addresses) {
        FUZZ_CHECK(address >= 1 && address <= 255, QString::number(address));
        FUZZ_CHECK(!seen.contains(address), QString::number(address));
        seen << address;
        CounterModel *counter = bus.counter(address);
        FUZZ_CHECK(counter && counter->address() == address, QString::number(address));
        const CounterConfig &config = counter->config();
        FUZZ_CHECK(config.sizes.size() <= 9, QString::fromUtf8(json));
        for (const double size : config.sizes)
            FUZZ_CHECK(size >= 0 && size * 2 <= 0xFFFF && size * 2 == std::floor(size * 2), QString::number(size));
    }
    for (const QJsonValue &entry : listed) {
        const int address = entry.toObject().value(QLatin1String("address")).toInt();
        FUZZ_CHECK(seen.contains(address), QString::number(address));
    }
}

// "bus.json: PLACE: FAULT", where PLACE is a line and column inside the
// input, the top level, a key of the top object or a path below it, or a
// path into the list of counters whose index exists.
void checkRefused(const QString &error, const QByteArray &json)
{
    const QString prefix = FileName + QStringLiteral(": ");
    FUZZ_CHECK(error.startsWith(prefix), error);
    const QString rest = error.mid(prefix.size());
    FUZZ_CHECK(!rest.endsWith(QStringLiteral(": ")), error);

    static const QRegularExpression syntax(QStringLiteral("^line (\\d+), column (\\d+): not valid JSON \\(.+\\)$"));
    const QRegularExpressionMatch where = syntax.match(rest);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (where.hasMatch()) {
        FUZZ_CHECK(document.isNull(), error);
        const int line = where.captured(1).toInt();
        const int column = where.captured(2).toInt();
        FUZZ_CHECK(line >= 1 && line <= json.count('\n') + 1, error);
        FUZZ_CHECK(column >= 1 && column <= json.size() + 1, error);
        return;
    }
    FUZZ_CHECK(!document.isNull(), error);
    if (rest.startsWith(QStringLiteral("top level: "))) {
        FUZZ_CHECK(!document.isObject(), error);
        return;
    }
    FUZZ_CHECK(document.isObject(), error);
    const QJsonObject top = document.object();
    static const QRegularExpression inList(QStringLiteral("^counters\\[(\\d+)\\]"));
    const QRegularExpressionMatch entry = inList.match(rest);
    if (entry.hasMatch()) {
        const QJsonValue counters = top.value(QLatin1String("counters"));
        FUZZ_CHECK(counters.isArray() && entry.captured(1).toInt() < counters.toArray().size(), error);
        return;
    }
    if (rest.startsWith(QStringLiteral("counters: ")))
        return;
    // A key of the top object, or a path below one (a key given twice is
    // named where it stands), as it is written.
    bool named = false;
    for (auto it = top.begin(); it != top.end(); ++it) {
        for (const QString &after : {QStringLiteral(": "), QStringLiteral("."), QStringLiteral("[")})
            named = named || rest.startsWith(it.key() + after);
    }
    FUZZ_CHECK(named, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json = fuzzBytes(data, size);
    QString error;
    std::optional<BusModel> bus = BusModel::fromJson(json, FileName, &error);
    if (bus) {
        FUZZ_CHECK(error.isEmpty(), error);
        checkAccepted(*bus, json);
    } else {
        checkRefused(error, json);
    }
    return 0;
}
