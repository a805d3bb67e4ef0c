#include "SizeRanges.h"

#include "shell/MainWindow.h"

namespace mirovex {

SizeRanges::SizeRanges(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services)
{
}

void SizeRanges::btnSizeClick() {}
void SizeRanges::SetThreshs() {}

} // namespace mirovex
