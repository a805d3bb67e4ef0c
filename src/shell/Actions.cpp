/*
 * Supplies the fixed text that frmMain::DisplayAction puts on status panel 0. Each text starts
 * with a space.
 */
#include "Actions.h"

namespace mirovex {

QString actionText(Action code)
{
    switch (code) {
    case Action::ReadingCalrom: return QStringLiteral(" Reading CalROM");
    case Action::ReadingComplete: return QStringLiteral(" Reading Complete");
    case Action::WritingCalrom: return QStringLiteral(" Writing CalROM");
    case Action::WritingComplete: return QStringLiteral(" Writing Complete");
    case Action::ProcessAborted: return QStringLiteral(" Process Aborted");
    case Action::Polling: return QStringLiteral(" Polling");
    case Action::Sampling: return QStringLiteral(" Sampling");
    case Action::PollingAborted: return QStringLiteral(" Polling Aborted");
    case Action::CalibrationStarted: return QStringLiteral(" Calibration Started");
    case Action::CalibrationAborted: return QStringLiteral(" Calibration Aborted");
    case Action::None: break;
    }
    // Reached by None and by a number cast to Action that matches no case, so an unknown code
    // blanks the panel instead of leaving the previous action showing.
    return {};
}

} // namespace mirovex
