#include "PBEdit.h"

#include "device/Conversions.h"
#include "device/ReplyDecoding.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>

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

void TPBEdit::setReadOnly(bool on)
{
    const bool ownCursor = testAttribute(Qt::WA_SetCursor);
    const QCursor kept = cursor();
    QLineEdit::setReadOnly(on);
    if (ownCursor)
        setCursor(kept);
    else
        unsetCursor();
}

void TPBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (m_refocusing)
        return;
    if (isWindowInternalMove(event->reason()))
        emit entered();
}

void TPBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_focusRefused) {
        m_focusRefused = false;
        return;
    }
    if (!isWindowInternalMove(event->reason()))
        return;
    // A disabled or hidden edit is losing the focus because it cannot keep it.
    if (isEnabled() && isVisible() && !acceptExit()) {
        // Qt has already made the new widget the focus widget but not yet sent
        // it a focus-in; taking the focus back now means it never gets one.
        QPointer<TPBEdit> taker = qobject_cast<TPBEdit *>(QApplication::focusWidget());
        if (taker == this)
            taker = nullptr;
        if (taker)
            taker->m_focusRefused = true;
        m_refocusing = true;
        setFocus(Qt::OtherFocusReason);
        m_refocusing = false;
        if (taker)
            taker->m_focusRefused = false;
        return;
    }
    emit exited();
}

void TPBEdit::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        key = Qt::Key_Return;
    emit keyDownWith(key, event->modifiers());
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
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == sep || c == QLatin1Char('-') || c == QLatin1Char('E');
        if (!allowed) {
            // Still a key-down for the handlers, but the character is not typed.
            int key = event->key();
            emit keyDownWith(key, event->modifiers());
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
