/*
 * Puts the same actions into a popup menu and onto the panel itself, so a right click and a
 * shortcut key trigger the same objects. The constructor wires this once; afterwards an event
 * filter on the availability widget copies its enabled state to the actions. A separate function
 * walks up from a widget to find whether a key belongs to an action.
 */
#include "PanelMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <utility>

namespace mirovex {

PanelMenu::PanelMenu(QWidget *panel, const QList<QAction *> &actions, QWidget *availability)
    : m_panel(panel), m_actions(actions), m_availability(availability), m_menu(new QMenu(panel))
{
    m_menu->setObjectName(panel->objectName() + QStringLiteral("Menu"));
    for (QAction *action : m_actions) {
        m_menu->addAction(action);
        // The keys work while the focus is in the panel, nowhere else.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setShortcutVisibleInContextMenu(true);
        panel->addAction(action);
    }
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    // The fields hand their right click on to the panel instead of showing
    // the edit menu of their own.
    for (QLineEdit *field : panel->findChildren<QLineEdit *>())
        field->setContextMenuPolicy(Qt::NoContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_panel->mapToGlobal(at)); });
    if (m_availability)
        m_availability->installEventFilter(this);
    // The filter sees later changes only, so the state at construction is copied here.
    followAvailability();
}

bool PanelMenu::isAvailable() const
{
    // The QPointer turns null when the widget is destroyed, which then reads as unavailable.
    return m_availability && m_availability->isEnabled();
}

bool PanelMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_availability && event->type() == QEvent::EnabledChange)
        followAvailability();
    return QObject::eventFilter(watched, event);
}

void PanelMenu::followAvailability()
{
    const bool available = isAvailable();
    for (QAction *action : std::as_const(m_actions))
        action->setEnabled(available);
}

bool isPanelActionKey(const QWidget *field, int key, Qt::KeyboardModifiers modifiers)
{
    Qt::KeyboardModifiers held = modifiers;
    // Qt flags keypad keys; with the flag left in, keypad 5 would not match a shortcut set as
    // plain 5.
    held.setFlag(Qt::KeypadModifier, false);
    const QKeySequence pressed(QKeyCombination(held, Qt::Key(key)));
    for (const QWidget *w = field; w; w = w->parentWidget()) {
        for (const QAction *action : w->actions()) {
            if (action->shortcuts().contains(pressed))
                return true;
        }
        // A dialog's parent window is not searched, so its actions do not count.
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace mirovex
