#include "ThresholdTable.h"

#include "shell/MainWindow.h"

namespace mirovex {

ThresholdTable::ThresholdTable(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services)
{
}

void ThresholdTable::Thresh1aEnter(TPBNumEdit *) {}
void ThresholdTable::Thresh1aKeyDown(TPBNumEdit *, int) {}
void ThresholdTable::Thresh1aExit(TPBNumEdit *) {}
bool ThresholdTable::WriteCalROMValue(TPBNumEdit *) { return false; }
bool ThresholdTable::GetCalValOne(int, int, TPBNumEdit *) { return false; }
bool ThresholdTable::GetCalromValue(int, int, TPBNumEdit *) { return false; }

} // namespace mirovex
