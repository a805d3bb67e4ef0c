#pragma once

#include <QLineEdit>

#include <functional>

namespace mirovex {

// The edit box of the main window and its dialogs: a QLineEdit that raises
// the enter / exit / change / key-down / click events the handlers bind.
// Enter and exit follow focus moves inside the window only; a message box
// or another window taking the focus is neither.
// Every key is a key-down, Ctrl too, but Ctrl's is raised only once it is
// known not to be part of a window shortcut (Ctrl+T): before the next key
// the box takes, on its release, or on leaving the box. A combination a
// shortcut takes raises no key-down at all, so it never counts as an edit.
class TPBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    explicit TPBEdit(QWidget *parent = nullptr);

    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool ReadOnly() const { return isReadOnly(); }
    // Unlike QLineEdit's, leaves the mouse cursor alone: the window's
    // control-state operations set read-only and cursor separately.
    void setReadOnly(bool on);
    void setReadOnlyState(bool on) { setReadOnly(on); }
    // The cursor of a box that takes input ("normal"), and of one that does not.
    static constexpr Qt::CursorShape NormalCursor = Qt::IBeamCursor;
    static constexpr Qt::CursorShape NoEntryCursor = Qt::ForbiddenCursor;
    int MaxLength() const { return maxLength(); }
    void setMaxLength(int n) { QLineEdit::setMaxLength(n); }

signals:
    void entered();
    void exited();
    void changed();
    void keyDown(int key);
    // The same key with the modifiers held, for handlers that tell a
    // command key from typing; raised just before keyDown.
    void keyDownWith(int key, Qt::KeyboardModifiers modifiers);
    void clicked();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Hook for the numeric edit: return false to keep the focus and raise no exit.
    virtual bool acceptExit() { return true; }
    // Raises the key-down of a held Ctrl first.
    void raiseKeyDown(int key, Qt::KeyboardModifiers modifiers);

private:
    // Raises the held Ctrl's key-down, unless a shortcut took its combination.
    void releaseHeldKey();

    int m_tag = 0;
    // Set while this edit takes the focus back: its own focus-in is no enter.
    bool m_refocusing = false;
    // Set on the widget that was about to get the focus when this edit kept
    // it: that widget never really entered, so its focus-out is no exit.
    bool m_focusRefused = false;
    int m_heldKey = 0; // Ctrl pressed, its key-down not raised yet
    bool m_heldForShortcut = false; // a combination with it went on to the shortcuts
};

// Numeric edit: accepts digits, the decimal separator, "-" and "E". On
// leaving it with a value outside a non-zero MinValue / MaxValue it takes the
// nearest bound, beeps, keeps the focus and raises no exit event.
class TPBNumEdit : public TPBEdit {
    Q_OBJECT

public:
    explicit TPBNumEdit(QWidget *parent = nullptr);

    double Value() const;
    void setValue(double value);
    double MinValue() const { return m_min; }
    double MaxValue() const { return m_max; }
    void setMinValue(double v) { m_min = v; }
    void setMaxValue(double v) { m_max = v; }
    int Decimals() const { return m_decimals; }
    void setDecimals(int d) { m_decimals = d; } // -1: free number of decimals

    // What sounds the beep; QApplication::beep unless replaced (tests record it).
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool acceptExit() override;

private:
    double m_min = 0;
    double m_max = 0;
    int m_decimals = -1;
    std::function<void()> m_beep;
};

} // namespace mirovex
