#pragma once

class QObject;

namespace mirovex {
class TPBNumEdit;
}

namespace mirovex {

// The window's control-state operations, as the subsystems see them: every
// enable, read-only and cursor change goes through these.
class ControlStates {
public:
    virtual void Updatebuttonstatus(QObject *sender = nullptr) = 0;
    virtual void disablefalse() = 0;
    virtual void disabletrue() = 0;
    virtual void readonlyfalse() = 0;
    virtual void readonlytrue() = 0;
    virtual void threshfalse() = 0;
    virtual void threshtrue() = 0;
    virtual void ClearParams() = 0;
    // Application-wide cursor: the hourglass while a write runs.
    virtual void setBusyCursor(bool busy) = 0;
    // Address button colours: teal with white text when selected with an answering counter.
    virtual void paintAddress(TPBNumEdit *button, bool selectedAnswering) = 0;

protected:
    ~ControlStates() = default;
};

} // namespace mirovex
