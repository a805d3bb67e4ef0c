#include "ComportDialog.h"

#include "ButtonKeys.h"
#include "MessageService.h"
#include "Placement.h"
#include "SharedState.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace mirovex {

namespace {

struct PortButton {
    const char *name;
    int tag;
};

// Design names and tags; the names do not follow the port numbers.
constexpr PortButton kPortButtons[10] = {
    {"Button1", 1}, {"Button2", 2}, {"Button4", 3}, {"Button5", 4}, {"Button10", 5},
    {"Button6", 6}, {"Button7", 7}, {"Button8", 8}, {"Button9", 9}, {"Button11", 10},
};

void nameWidget(QWidget *w, const QString &objectName, const QString &accessibleName)
{
    w->setObjectName(objectName);
    w->setAccessibleDescription(objectName);
    w->setAccessibleName(accessibleName);
}

} // namespace

frmcomport::frmcomport(QWidget &window, SharedState &state, MessageService &messages)
    : QDialog(&window), m_window(window), m_state(state), m_messages(messages)
{
    setObjectName(QStringLiteral("frmcomport"));
    setAccessibleDescription(QStringLiteral("frmcomport"));
    setWindowTitle(QStringLiteral("Communications"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(346, 150);

    auto *group = new QGroupBox(QStringLiteral(" Select ComPort "), this);
    group->setGeometry(8, 6, 330, 136);

    for (int i = 0; i < 10; ++i) {
        const PortButton &p = kPortButtons[i];
        auto *b = new QPushButton(QStringLiteral("COM %1").arg(p.tag), group);
        nameWidget(b, QString::fromLatin1(p.name), QStringLiteral("COM %1").arg(p.tag));
        b->setProperty("Tag", p.tag);
        b->setGeometry(12 + (i % 5) * 63, i < 5 ? 24 : 56, 57, 26);
        m_buttons[static_cast<std::size_t>(p.tag)] = b;
    }

    m_checkBox1 = new QCheckBox(QStringLiteral("Save comport setting as default"), group);
    nameWidget(m_checkBox1, QStringLiteral("CheckBox1"), QStringLiteral("Save comport setting as default"));
    m_checkBox1->setGeometry(12, 100, 248, 22);
    m_checkBox1->setChecked(false);

    auto *exitButton = new QPushButton(QStringLiteral("E&XIT"), group);
    nameWidget(exitButton, QStringLiteral("Button3"), QStringLiteral("Exit"));
    exitButton->setProperty("Tag", 0);
    exitButton->setGeometry(264, 98, 57, 26);
    m_buttons[0] = exitButton;

    // Enter presses the focused button only, COM 1 at first. None of them
    // is a default button: an auto-default one would be pressed by Enter on
    // the check box.
    for (QPushButton *b : m_buttons) {
        b->setAutoDefault(false);
        enterPressesButton(b);
        connect(b, &QPushButton::clicked, this, [this, b] { Button1Click(b); });
    }

    centreOnScreen(this);
    m_buttons[1]->setFocus();
}

void frmcomport::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the check box: there is no default button to press.
    case Qt::Key_Escape:
        // No Cancel: a port or E&XIT is the way out.
        event->accept();
        return;
    default: QDialog::keyPressEvent(event);
    }
}

QPushButton *frmcomport::buttonWithTag(int tag) const
{
    return m_buttons.at(static_cast<std::size_t>(tag));
}

void frmcomport::Button1Click(QPushButton *sender)
{
    const int tag = sender->property("Tag").toInt();
    if (tag == 0) {
        if (m_messages.confirmYes(QStringLiteral("Are you sure?"))) {
            // Closing the main window ends the program; this dialog goes with it.
            m_window.close();
            reject();
        }
        return;
    }
    SharedState &s = m_state;
    s.ComPort = tag;
    s.SaveComPort = m_checkBox1->isChecked();
    s.ChosenComPort = tag;
    accept();
}

} // namespace mirovex
