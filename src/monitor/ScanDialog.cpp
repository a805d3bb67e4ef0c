#include "ScanDialog.h"

#include "shell/MainWindow.h"

namespace mirovex {

frmscan::frmscan(frmMain &window, AppServices &services)
    : QDialog(&window), m_window(window), m_services(services)
{
    setObjectName(QStringLiteral("frmscan"));
}

} // namespace mirovex
