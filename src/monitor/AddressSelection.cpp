#include "AddressSelection.h"

#include "shell/MainWindow.h"

#include <QTimer>

namespace mirovex {

AddressSelection::AddressSelection(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services), m_timerChangeAddress(new QTimer(this))
{
    m_timerChangeAddress->setObjectName(QStringLiteral("TimerChangeAddress"));
    m_timerChangeAddress->setInterval(100);
}

void AddressSelection::Addr1KeyDown(TPBNumEdit *, int) {}
void AddressSelection::ComboClick(TPBNumEdit *) {}
void AddressSelection::UpdateAddressClick(TPBNumEdit *) {}
void AddressSelection::updatecomm(const QString &) {}
void AddressSelection::TimerChangeAddressTimer() {}

} // namespace mirovex
