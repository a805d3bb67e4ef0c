/*
 * Opens the size dialog and sends the nine sizes in SharedState to the counter at the current
 * address. The dialog fills CurrentSizes and calls SetThreshs, which sends two blocks of eight and
 * leaves the result in SizesWritten for the dialog to read.
 */
#include "SizeRanges.h"

#include "SizeRangesDialog.h"

#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "shell/OperationStatus.h"
#include "shell/SharedState.h"

#include <QPushButton>

namespace mirovex {

SizeRanges::SizeRanges(QWidget *window, QPushButton *btnSize, const DeviceWorkServices &services, SizeHandling &sizes,
                       DeviceCheck &check, OperationStatus &status)
    : m_window(window), m_services(services), m_sizes(sizes), m_check(check), m_status(status)
{
    connect(btnSize, &QPushButton::clicked, this, &SizeRanges::btnSizeClick);
}

frmSizes *SizeRanges::createDialog()
{
    auto *dialog = new frmSizes(
        m_window, *this, m_sizes, m_check,
        SizesDialogServices{.state = m_services.state, .tone = m_services.tone, .messages = m_services.messages});
    // Replaces the pointer to the previous dialog, which lives on as a child of the window.
    m_services.state.SizesDialog = dialog;
    return dialog;
}

void SizeRanges::btnSizeClick()
{
    createDialog()->exec();
}

void SizeRanges::SetThreshs()
{
    SharedState &s = m_services.state;
    const int address = HextoInt(s.CurrentAddress);
    std::array<std::int32_t, 8> first{};
    // CurrentSizes counts from 1 and the block from 0: size 1 goes to first[0], size 8 to
    // first[7].
    for (int n = 1; n <= 8; ++n)
        first[static_cast<std::size_t>(n - 1)] = s.CurrentSizes[n];
    const QString firstReply =
        m_services.ops.writeSizes(SizeBlock::First8, s.LinkHandle, s.ComPort, address, first, s.CommDelay);
    // Without an acknowledgement the second block is not sent. SizesWritten is not touched on this
    // path, so the caller must clear it beforehand, as ThisAddressOnly does.
    if (!isAcknowledged(firstReply)) {
        reportNotWritten();
        return;
    }
    // The ninth size leads the second block; the rest of it is unused.
    std::array<std::int32_t, 8> last{};
    last[0] = s.CurrentSizes[9];
    const QString lastReply =
        m_services.ops.writeSizes(SizeBlock::Last8, s.LinkHandle, s.ComPort, address, last, s.CommDelay);
    s.SizesWritten = isAcknowledged(lastReply);
    if (s.SizesWritten)
        m_status.showOutcome(QStringLiteral("Sizes written"));
    else
        reportNotWritten();
}

void SizeRanges::reportNotWritten()
{
    m_status.showOutcome(QStringLiteral("Sizes not written"));
}

} // namespace mirovex
