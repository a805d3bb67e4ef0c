#include "AuxDisplay.h"

#include "device/DeviceOperations.h"
#include "device/ReplyDecoding.h"
#include "shell/AppServices.h"
#include "shell/MainWindow.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"

#include <QLocale>

namespace mirovex {

AuxDisplay::AuxDisplay(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services)
{
}

void AuxDisplay::HandleAuxes()
{
    SharedState &s = m_services.state;
    const QString reply = m_services.ops.readAux(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress));
    if (!isAcknowledged(reply))
        return;

    const QChar separator = QLocale().decimalPoint().at(0);
    const auto general = [&](int word) { return generalFormat(s.AuxValues[word], separator); };

    m_window.Edit(1)->setText(general(1));
    m_window.Edit(2)->setText(general(2));
    m_window.Edit(3)->setText(general(3));
    m_window.Edit(4)->setText(general(4));

    // Word 6 arrives scaled to percent of 3350; undo that to show volts.
    QString cell = QString::asprintf("%5.3f", s.AuxValues[6] * 3350.0 / 100000.0);
    cell.replace(QLatin1Char('.'), separator);
    m_window.Edit(5)->setText(cell + QLatin1Char('V'));

    // The parameter boxes run their change handlers, just as typing would.
    m_window.Edit(12)->setText(general(11));   // Period
    m_window.Edit(8)->setText(general(10));    // Freq
    m_window.Edit(9)->setText(general(12));    // Noise
    m_window.Edit(13)->setText(general(7));    // Index
    m_window.Edit(10)->setText(general(16));   // Address
    m_window.Edit(11)->setText(general(9));    // Flow

    m_window.Edit(6)->setText(s.BackwashText);
    m_window.Edit(7)->setText(s.FlowAlarmText);
}

} // namespace mirovex
