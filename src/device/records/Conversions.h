#pragma once

#include <QString>

#include <optional>

namespace mirovex {

// Strict decimal integer: optional sign and digits only, within 32 bits.
std::optional<int> strictInt(const QString &text);
// A decimal number with the given separator (a "." is accepted too), no blanks.
std::optional<double> strictFloat(const QString &text, QChar decimalSeparator);

// The conversion errors shown after "ERROR!!!" and a line break.
QString notValidInteger(const QString &text); // "'x' is not a valid integer value"
QString notValidFloat(const QString &text); // "'x' is not a valid floating point value"

// Upper-case hexadecimal with at least two digits (5 → "05", 300 → "12C").
QString addressToHex(int address);

// `text` in double quotes with JSON's escapes ("a\nb" for a line break), so
// a text taken from a file is shown on one line.
QString quotedJsonText(const QString &text);

} // namespace mirovex
