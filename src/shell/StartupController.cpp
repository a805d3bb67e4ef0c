#include "StartupController.h"

#include "MainWindow.h"

#include <QTimer>

namespace mirovex {

StartupController::StartupController(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services), m_commTimer(new QTimer(this))
{
    m_commTimer->setObjectName(QStringLiteral("CommTimer"));
    m_commTimer->setInterval(100);
}

void StartupController::SelectCom() {}
void StartupController::InitCommunication(int) {}
void StartupController::definecomport() {}
void StartupController::updatecommtimers() {}
void StartupController::btnOptionsClick() {}
void StartupController::btnExitClick() {}
void StartupController::applyOptions(int, bool, int) {}
int StartupController::loadComPortSetting() { return 1; }
void StartupController::FormClose() {}
void StartupController::FormActivate() {}
void StartupController::reportUnwritableSettings() {}

} // namespace mirovex
