#include "PollingController.h"

#include "shell/MainWindow.h"

#include <QTimer>

namespace mirovex {

PollingController::PollingController(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services), m_pollingTimer(new QTimer(this))
{
    m_pollingTimer->setObjectName(QStringLiteral("PollingTimer"));
    m_pollingTimer->setInterval(2000);
}

void PollingController::btnPollClick() {}
void PollingController::btnStopClick() {}
void PollingController::Polling() {}
void PollingController::PollingPC() {}
void PollingController::HandleStatus() {}
void PollingController::HandleCounts() {}
void PollingController::DisplayCounts() {}

} // namespace mirovex
