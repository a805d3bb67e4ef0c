#include "BusScan.h"

#include "ScanDialog.h"
#include "shell/MainWindow.h"

namespace mirovex {

BusScan::BusScan(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services)
{
}

frmscan *BusScan::dialog() const { return m_dialog; }

void BusScan::btnScanClick() {}
void BusScan::GetAddress() {}

} // namespace mirovex
