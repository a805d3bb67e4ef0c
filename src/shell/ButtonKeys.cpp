/*
 * Puts an event filter on a push button that turns a plain Enter press into a click.
 */
#include "ButtonKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace mirovex {

namespace {

// Lives as the button's child, so it goes with the button.
class EnterPress final : public QObject {
public:
    explicit EnterPress(QPushButton *button) : QObject(button), m_button(button) { button->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_button || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, so that flag is masked out first; Ctrl+Enter still
        // goes through to the button.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (!key->isAutoRepeat() && m_button->isEnabled())
            m_button->click();
        // Auto-repeats are consumed as well, so a held Enter does not travel on to the parent.
        return true;
    }

private:
    QPushButton *m_button;
};

} // namespace

void enterPressesButton(QPushButton *button)
{
    new EnterPress(button);
}

} // namespace mirovex
