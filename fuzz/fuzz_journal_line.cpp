// Lines of the calibration journal: any bytes between two line ends, as a
// crash, a full disk or a hand edit may leave them. An accepted line writes
// back as a line that reads as the same entry, in the same bytes; a refused
// one names the journal key at fault, or where the text stops being JSON.
#include "FuzzCheck.h"

#include "device/records/CalromJournal.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace mirovex;

namespace {

void checkRefused(const QString &error, const QByteArray &line)
{
    FUZZ_CHECK(!error.isEmpty(), error);
    FUZZ_CHECK(!error.contains(QLatin1Char('\n')) && !error.contains(QLatin1Char('\r')), error);
    static const QRegularExpression syntax(QStringLiteral("^not JSON: .+ at offset (\\d+)$"));
    const QRegularExpressionMatch where = syntax.match(error);
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (where.hasMatch()) {
        FUZZ_CHECK(document.isNull(), error);
        FUZZ_CHECK(where.captured(1).toLongLong() <= line.size(), error);
        return;
    }
    FUZZ_CHECK(!document.isNull(), error);
    if (error == QLatin1String("not a JSON object")) {
        FUZZ_CHECK(!document.isObject(), error);
        return;
    }
    FUZZ_CHECK(document.isObject(), error);
    static const QRegularExpression key(QStringLiteral("^(time|link|port|address|cell|before|value|outcome): .+$"));
    FUZZ_CHECK(key.match(error).hasMatch(), error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line = fuzzBytes(data, size);
    QString error;
    const std::optional<JournalEntry> entry = parseJournalLine(line, &error);
    if (!entry) {
        checkRefused(error, line);
        return 0;
    }
    const QByteArray written = journalLine(*entry);
    FUZZ_CHECK(!written.contains('\n'), QString::fromUtf8(written));
    QString again;
    const std::optional<JournalEntry> reread = parseJournalLine(written, &again);
    FUZZ_CHECK(reread.has_value(), again + QStringLiteral("\n") + QString::fromUtf8(written));
    FUZZ_CHECK(*reread == *entry, QString::fromUtf8(line) + QStringLiteral("\n") + QString::fromUtf8(written));
    FUZZ_CHECK(journalLine(*reread) == written, QString::fromUtf8(written));
    return 0;
}
