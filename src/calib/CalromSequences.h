#pragma once

#include <QObject>

class QTimer;

namespace mirovex {

class frmMain;
struct AppServices;

// "Read Cal", "Write v3.0" and "Write v4.0": the timer-driven sequences
// that read or write the sixteen CalROM thresholds, one cell per tick.
class CalromSequences : public QObject {
    Q_OBJECT
public:
    CalromSequences(frmMain &window, AppServices &services);

    QTimer *oCalValuesTimer() const { return m_valuesTimer; }
    QTimer *oCalWriteTimer() const { return m_writeTimer; }
    void setTimerIntervals(int milliseconds);

    void Button1Click();
    void Button2Click();
    void Button3Click() { InitCalValues(); }
    void InitCalValues();
    void SelectCalValues();
    void ReadCalValues();
    bool GetCalrom(int value, int mode);
    void GetnMV();
    void HandlenMV();
    void StoreCalValues();
    void WriteCalValues();
    void WriteCals();
    void WriteCalROMValues();

private:
    frmMain &m_window;
    AppServices &m_services;
    QTimer *m_valuesTimer;
    QTimer *m_writeTimer;
};

} // namespace mirovex
