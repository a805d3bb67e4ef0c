#include "CalromSequences.h"

#include "shell/MainWindow.h"

#include <QTimer>

namespace mirovex {

CalromSequences::CalromSequences(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services),
      m_valuesTimer(new QTimer(this)), m_writeTimer(new QTimer(this))
{
    m_valuesTimer->setObjectName(QStringLiteral("oCalValuesTimer"));
    m_writeTimer->setObjectName(QStringLiteral("oCalWriteTimer"));
    m_valuesTimer->setInterval(100);
    m_writeTimer->setInterval(100);
}

void CalromSequences::setTimerIntervals(int milliseconds)
{
    m_valuesTimer->setInterval(milliseconds);
    m_writeTimer->setInterval(milliseconds);
}

void CalromSequences::Button1Click() {}
void CalromSequences::Button2Click() {}
void CalromSequences::InitCalValues() {}
void CalromSequences::SelectCalValues() {}
void CalromSequences::ReadCalValues() {}
bool CalromSequences::GetCalrom(int, int) { return false; }
void CalromSequences::GetnMV() {}
void CalromSequences::HandlenMV() {}
void CalromSequences::StoreCalValues() {}
void CalromSequences::WriteCalValues() {}
void CalromSequences::WriteCals() {}
void CalromSequences::WriteCalROMValues() {}

} // namespace mirovex
