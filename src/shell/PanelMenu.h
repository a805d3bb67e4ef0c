#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

namespace mirovex {

// The context menu of one panel of the window, built from a list of actions
// in the order given: right click anywhere on the panel, its fields
// included, and each action's own keys while the focus is inside the panel.
// Its actions are available exactly while `availability` is enabled.
class PanelMenu : public QObject {
    Q_OBJECT
public:
    PanelMenu(QWidget *panel, const QList<QAction *> &actions, QWidget *availability);

    QMenu *menu() const { return m_menu; }
    bool isAvailable() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followAvailability();

    QWidget *m_panel;
    QList<QAction *> m_actions;
    QPointer<QWidget> m_availability;
    QMenu *m_menu;
};

// A key pressed in `field` is the key of an action of the field or of a
// panel around it: a command, never typing.
bool isPanelActionKey(const QWidget *field, int key, Qt::KeyboardModifiers modifiers);

} // namespace mirovex
