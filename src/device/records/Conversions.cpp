/*
 * Turns typed text into numbers more strictly than Qt does, and builds the texts that show bad
 * input or an address.
 */
#include "Conversions.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mirovex {

std::optional<int> strictInt(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-'))
        i = 1;
    // A sign alone has no digits to convert.
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text.at(j) < QLatin1Char('0') || text.at(j) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // Parsed as 64 bits so that 2147483648 converts and is then refused by the range check; longer
    // numbers clear ok.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> strictFloat(const QString &text, QChar decimalSeparator)
{
    if (text.isEmpty() || text.at(0).isSpace() || text.back().isSpace())
        return std::nullopt;
    // With a comma as separator "1,5" becomes "1.5", while "1,5,0" becomes "1.5.0" and fails to
    // convert.
    QString normal = text;
    normal.replace(decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString notValidInteger(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QString notValidFloat(const QString &text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

QString addressToHex(int address)
{
    return QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
}

QString quotedJsonText(const QString &text)
{
    // The text is wrapped in a one-element array to get Qt's own escaping; dropping the first and
    // last byte removes the brackets.
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

} // namespace mirovex
