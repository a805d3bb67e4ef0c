#include "RoffReading.h"

#include <QRegularExpression>

namespace mirovex::test {

QString roffPlain(QString roff)
{
    // Covers the three font forms, \fB, \f(CW and \f[name]; "\fB\-h\fR" ends up as "-h".
    static const QRegularExpression font(QStringLiteral("\\\\f(?:[BIRP]|\\(..|\\[[^]]*\\])"));
    roff.remove(font);
    roff.replace(QLatin1String("\\-"), QLatin1String("-"));
    // Follows the \- step, so "\e-" correctly gives "\-".
    roff.replace(QLatin1String("\\e"), QLatin1String("\\"));
    roff.remove(QLatin1String("\\&"));
    return roff;
}

QStringList roffTags(const QString &section)
{
    QStringList found;
    const QStringList lines = section.split(QLatin1Char('\n'));
    // The tag is the line after .TP, so a .TP on the last line has none.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i) == QLatin1String(".TP"))
            found << roffPlain(lines.at(i + 1));
    }
    return found;
}

QStringList strangeRoffRequests(const QString &roff)
{
    // The name must end at a blank or the line's end: ".TP 4" is accepted, ".TPX" is listed.
    static const QRegularExpression request(QStringLiteral("^[.'](?!(?:TP|IP|RS|RE|nf|fi|RB|IR)(?: |$))"));
    QStringList strange;
    for (const QString &line : roff.split(QLatin1Char('\n'))) {
        if (request.match(line).hasMatch())
            strange << line;
    }
    return strange;
}

} // namespace mirovex::test
