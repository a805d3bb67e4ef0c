#include "AuxDisplay.h"

#include "shell/MainWindow.h"

namespace mirovex {

AuxDisplay::AuxDisplay(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services)
{
}

void AuxDisplay::HandleAuxes() {}

} // namespace mirovex
