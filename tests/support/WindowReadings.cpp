/*
 * Reads texts and colours off the main window as plain strings, so that a test can compare a whole
 * row at once. The lists follow the numbering of the controls, starting at 1, with the total last
 * where there is one.
 */
#include "WindowReadings.h"

#include "shell/MainWindow.h"
#include "shell/PBEdit.h"

namespace mirovex::test {

QStringList headings(const frmMain &window)
{
    QStringList out;
    for (int n = 1; n <= 8; ++n)
        out << window.Ch(n)->text();
    out << window.Comp()->text();
    return out;
}

QStringList channelPanels(const frmMain &window)
{
    QStringList out;
    for (int n = 1; n <= 8; ++n)
        out << window.Chan(n)->text();
    out << window.ChanComp()->text();
    return out;
}

QString addressColours(const TPBNumEdit *button)
{
    const QColor base = button->palette().color(QPalette::Base);
    const QColor text = button->palette().color(QPalette::Text);
    if (base == QColor(0, 128, 128) && text == QColor(Qt::white))
        return QStringLiteral("teal/white");
    if (base == QColor(Qt::white) && text == QColor(Qt::black))
        return QStringLiteral("white/black");
    // Teal with black text, for example, gives "#008080/#000000".
    return base.name() + QLatin1Char('/') + text.name();
}

QStringList thresholdTexts(const frmMain &window)
{
    QStringList out;
    for (int n = 1; n <= 16; ++n)
        out << window.Thresh(n)->text();
    return out;
}

} // namespace mirovex::test
