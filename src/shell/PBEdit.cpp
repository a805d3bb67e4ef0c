#include "PBEdit.h"

#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"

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

// A modifier alone (a held Ctrl repeating, Shift added) makes no shortcut.
bool isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr;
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

bool TPBEdit::event(QEvent *event)
{
    const bool handled = QLineEdit::event(event);
    // Not taken by the box: the window's shortcuts get the combination next.
    // Whether one of them takes it shows by the key press coming here or not.
    if (event->type() == QEvent::ShortcutOverride && m_heldKey != 0 && !event->isAccepted()
        && !isModifierKey(static_cast<QKeyEvent *>(event)->key()))
        m_heldForShortcut = true;
    return handled;
}

void TPBEdit::focusOutEvent(QFocusEvent *event)
{
    releaseHeldKey();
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
    if (key == Qt::Key_Control) {
        if (m_heldKey == 0) {
            m_heldKey = key;
            m_heldForShortcut = false;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        key = Qt::Key_Return;
    raiseKeyDown(key, event->modifiers());
    // The handlers do not consume the key.
    QLineEdit::keyPressEvent(event);
}

void TPBEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == m_heldKey && !event->isAutoRepeat())
        releaseHeldKey();
    QLineEdit::keyReleaseEvent(event);
}

void TPBEdit::raiseKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // A key the box takes: the held Ctrl was no shortcut's.
    m_heldForShortcut = false;
    releaseHeldKey();
    emit keyDownWith(key, modifiers);
    emit keyDown(key);
}

void TPBEdit::releaseHeldKey()
{
    const int key = m_heldKey;
    const bool dropped = m_heldForShortcut;
    m_heldKey = 0;
    m_heldForShortcut = false;
    if (key != 0 && !dropped) {
        emit keyDownWith(key, Qt::ControlModifier);
        emit keyDown(key);
    }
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
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == sep || c == QLatin1Char('-')
                             || c == QLatin1Char('E');
        if (!allowed) {
            // Still a key-down for the handlers, but the character is not typed.
            raiseKeyDown(event->key(), event->modifiers());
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
