#include "SizeRead.h"

#include "shell/MainWindow.h"

namespace mirovex {

SizeRead::SizeRead(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services)
{
}

void SizeRead::HandleSizes() {}
void SizeRead::DisplayThreshs() {}

} // namespace mirovex
