#include "SingleCellAccess.h"

#include "shell/MainWindow.h"

namespace mirovex {

SingleCellAccess::SingleCellAccess(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services)
{
}

void SingleCellAccess::Button4Click() {}
void SingleCellAccess::Button5Click() {}
void SingleCellAccess::ThreshCSizeKeyDown(TPBNumEdit *, int) {}
void SingleCellAccess::ThreshCustomKeyDown(TPBNumEdit *, int) {}

} // namespace mirovex
