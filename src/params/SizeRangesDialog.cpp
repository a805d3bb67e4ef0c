#include "SizeRangesDialog.h"

#include "shell/MainWindow.h"

namespace mirovex {

frmSizes::frmSizes(frmMain &window, AppServices &services)
    : QDialog(&window), m_window(window), m_services(services)
{
    setObjectName(QStringLiteral("frmSizes"));
}

void frmSizes::DisplayReadSizes() {}

} // namespace mirovex
