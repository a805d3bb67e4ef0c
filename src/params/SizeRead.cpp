#include "SizeRead.h"

#include "SizeRangesDialog.h"

#include "device/protocol/ChannelTexts.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QLabel>

namespace mirovex {

SizeRead::SizeRead(const ChannelHeadings &view, const SizeReadServices &services) : m_view(view), m_services(services)
{
}

void SizeRead::HandleSizes()
{
    SharedState &s = m_services.state;
    const QString reply = m_services.ops.readSizes(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress));
    if (!isAcknowledged(reply))
        return;

    // Only the nine boundaries come from the counter; entries 10-16 stay as
    // they are so that entry 10 keeps closing the last channel.
    for (int n = 1; n <= 9; ++n)
        s.CurrentSizes[n] = static_cast<std::int32_t>(roundHalfEven(s.SizeValues[n]));

    if (s.SizeReadRequested) {
        m_services.tone.Sound(Signal::Success);
        // The dialog may already be gone while the window closes.
        if (frmSizes *dialog = s.SizesDialog.data())
            dialog->DisplayReadSizes();
    } else {
        DisplayThreshs();
        m_services.tone.Sound(Signal::Answered);
    }
    s.SizeReadRequested = false;
}

void SizeRead::DisplayThreshs()
{
    SharedState &s = m_services.state;
    s.DeviceAnswered = true;
    const ChannelTexts headings = channelHeadings(s.CurrentSizes);
    for (int n = 1; n <= 8; ++n)
        m_view.Ch[n]->setText(headings.channels[static_cast<std::size_t>(n - 1)]);
    m_view.Comp->setText(headings.composite);
}

} // namespace mirovex
