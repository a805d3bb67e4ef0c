#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;

namespace mirovex {

class MessageService;
struct SharedState;

// "Communications": asks for the serial port at start when no port is saved
// as the default. Ten port buttons close it with Accepted; "E&XIT" offers to
// end the program. Its creator releases it once it has closed.
class frmcomport : public QDialog {
    Q_OBJECT
public:
    // `window` is closed when no port is chosen (that ends the program); the
    // port chosen goes into `state`.
    frmcomport(QWidget &window, SharedState &state, MessageService &messages);

    // The button whose Tag is `tag`: 1-10 the ports, 0 "E&XIT".
    QPushButton *buttonWithTag(int tag) const;
    QCheckBox *CheckBox1() const { return m_checkBox1; }

    // Shared click handler of all eleven buttons, told apart by their Tag.
    void Button1Click(QPushButton *sender);

protected:
    // Enter outside a button and Escape do nothing here.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget &m_window;
    SharedState &m_state;
    MessageService &m_messages;
    std::array<QPushButton *, 11> m_buttons{}; // index = Tag
    QCheckBox *m_checkBox1 = nullptr;
};

} // namespace mirovex
