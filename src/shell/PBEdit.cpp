#include "PBEdit.h"

#include "Conversions.h"
#include "device/ReplyDecoding.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>

namespace mirovex {

namespace {
bool isWindowInternalMove(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
} // namespace

TPBEdit::TPBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TPBEdit::changed);
}

void TPBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (isWindowInternalMove(event->reason()))
        emit entered();
}

void TPBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!isWindowInternalMove(event->reason()))
        return;
    if (!acceptExit()) {
        // Take the focus back once Qt has finished moving it.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        return;
    }
    emit exited();
}

void TPBEdit::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        key = Qt::Key_Return;
    emit keyDown(key);
    // The handlers do not consume the key.
    QLineEdit::keyPressEvent(event);
}

void TPBEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------------------

TPBNumEdit::TPBNumEdit(QWidget *parent) : TPBEdit(parent)
{
    setAlignment(Qt::AlignCenter);
}

double TPBNumEdit::Value() const
{
    const auto v = strictFloat(text(), QLocale().decimalPoint().at(0));
    return v.value_or(0.0);
}

void TPBNumEdit::setValue(double value)
{
    if (m_decimals >= 0)
        setText(QLocale().toString(value, 'f', m_decimals));
    else
        setText(generalFormat(value, QLocale().decimalPoint().at(0)));
}

void TPBNumEdit::keyPressEvent(QKeyEvent *event)
{
    const QString t = event->text();
    if (t.size() == 1 && t.at(0).isPrint()) {
        const QChar c = t.at(0);
        const QChar sep = QLocale().decimalPoint().at(0);
        const bool allowed = c.isDigit() || c == sep || c == QLatin1Char('-') || c == QLatin1Char('E')
            || c == QLatin1Char('e');
        if (!allowed) {
            // Still a key-down for the handlers, but the character is not typed.
            int key = event->key();
            emit keyDown(key);
            event->accept();
            return;
        }
    }
    TPBEdit::keyPressEvent(event);
}

bool TPBNumEdit::acceptExit()
{
    if (m_min == 0 && m_max == 0)
        return true;
    const auto v = strictFloat(text(), QLocale().decimalPoint().at(0));
    if (!v)
        return true;
    double bound = *v;
    if (m_min != 0 && *v < m_min)
        bound = m_min;
    else if (m_max != 0 && *v > m_max)
        bound = m_max;
    else
        return true;
    setValue(bound);
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
    return false;
}

} // namespace mirovex
