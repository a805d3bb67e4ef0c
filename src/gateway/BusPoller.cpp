#include "BusPoller.h"

#include "device/bus/LineStatistics.h"
#include "device/protocol/CalromReplyPolicy.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"

namespace mirovex {

BusPoller::BusPoller(DeviceOperations &ops, int port, const QList<int> &addresses, bool scan, Seams seams)
    : m_ops(ops), m_port(port), m_scan(scan), m_seams(std::move(seams))
{
    // Counters are keyed by address, so an address listed twice gives one entry.
    for (int address : addresses)
        add(address);
}

void BusPoller::add(int address)
{
    Counter &counter = m_counters[address];
    counter.shown.port = m_port;
    counter.shown.address = address;
}

void BusPoller::startScan(LinkHandleType handle)
{
    if (!m_scan)
        return;
    // Same probe order as the scan dialog and mirovex-cli's scan.
    QList<int> probes{255};
    for (int a = 1; a <= 32; ++a)
        probes << a;
    for (int address : probes) {
        // Asked before each probe, so a stop waits for one read at most and not for all 33.
        if (stopping())
            return;
        // The lookup comes first, so an address already polled costs no read here.
        if (!m_counters.contains(address) && isAcknowledged(m_ops.readAux(handle, m_port, address))) {
            add(address);
            if (m_seams.note)
                m_seams.note(QStringLiteral("counter found at address %1").arg(address));
        }
    }
    // The first address the probes above did not cover; probeNext() goes on from it.
    m_nextProbe = 33;
}

void BusPoller::probeNext(LinkHandleType handle)
{
    // With all 255 addresses polled, the search below would never find a free one and would not
    // end.
    if (m_counters.size() >= 255)
        return;
    // The next address not polled, round the bus, one per cycle so polling never stalls.
    while (m_counters.contains(m_nextProbe))
        m_nextProbe = m_nextProbe % 255 + 1;
    const int address = m_nextProbe;
    // Moved on before the read, so a silent address waits a full round for its next turn. The
    // formula wraps within 1 to 255: 254 gives 255, and 255 gives 1, never 0.
    m_nextProbe = m_nextProbe % 255 + 1;
    if (isAcknowledged(m_ops.readAux(handle, m_port, address))) {
        add(address);
        if (m_seams.note)
            m_seams.note(QStringLiteral("counter found at address %1").arg(address));
    }
}

bool BusPoller::runCycle(LinkHandleType handle)
{
    for (auto it = m_counters.begin(); it != m_counters.end(); ++it) {
        if (!poll(handle, it.key(), it.value()))
            return false;
    }
    if (m_scan) {
        if (stopping())
            return false;
        // Probed after the loop has ended, as a counter found here is added to the map the loop
        // walks through.
        probeNext(handle);
    }
    return true;
}

// False when the program is ending; the counter then keeps what it showed.
bool BusPoller::poll(LinkHandleType handle, int address, Counter &c)
{
    Step step = c.sizesKnown ? Step::Next : pollSizes(handle, address, c);
    if (step == Step::Next)
        step = pollStatus(handle, address, c);
    if (step == Step::Next)
        step = pollCounts(handle, address, c);
    return step != Step::Stopped;
}

void BusPoller::markSilent(Counter &c)
{
    c.shown.up = false;
    c.shown.hasReadings = false;
    c.shown.counts.reset();
    // A counter that comes back may have been given other sizes.
    c.sizesKnown = false;
}

void BusPoller::markAnswered(CounterSnapshot &shown) const
{
    shown.up = true;
    if (m_seams.nowMs)
        shown.lastAnswerMs = m_seams.nowMs();
}

// The sizes, read once while the counter answers: they head its channels.
BusPoller::Step BusPoller::pollSizes(LinkHandleType handle, int address, Counter &c)
{
    if (stopping())
        return Step::Stopped;
    const QString reply = m_ops.readSizes(handle, m_port, address);
    if (!isAcknowledged(reply)) {
        markSilent(c);
        return Step::Over;
    }
    markAnswered(c.shown);
    if (isMalformedReply(DeviceCall::GetSizes, reply)) {
        c.shown.hasReadings = false;
        return Step::Over;
    }
    for (int n = 1; n <= 9; ++n)
        c.sizes[n] = static_cast<std::int32_t>(roundHalfEven(m_ops.readings().SizeValues[n]));
    c.shown.headings = channelHeadings(c.sizes);
    c.sizesKnown = true;
    return Step::Next;
}

// The status read; a counter that samples gets only the device check.
BusPoller::Step BusPoller::pollStatus(LinkHandleType handle, int address, Counter &c)
{
    CounterSnapshot &shown = c.shown;
    if (stopping())
        return Step::Stopped;
    const QString status = m_ops.readAux(handle, m_port, address);
    if (!isAcknowledged(status)) {
        markSilent(c);
        return Step::Over;
    }
    markAnswered(shown);
    // A status that does not fit its layout cannot even tell whether the counter samples.
    if (isMalformedReply(DeviceCall::GetAuxes, status)) {
        shown.hasReadings = false;
        return Step::Over;
    }
    shown.status = m_ops.readings();
    shown.sampling = isSamplingStatus(shown.status.AuxValues[8]);
    shown.hasReadings = true;
    // The counts shown while sampling stay those of the last read, as on screen.
    if (shown.sampling)
        return checkDevice(handle, address, shown);
    return Step::Next;
}

// Counts and multipliers, then the device check.
BusPoller::Step BusPoller::pollCounts(LinkHandleType handle, int address, Counter &c)
{
    CounterSnapshot &shown = c.shown;
    if (stopping())
        return Step::Stopped;
    QString mults;
    const QString counts = m_ops.readCounts(handle, m_port, address, &mults);
    if (!isAcknowledged(counts)) {
        // Status answered, counts refused: no counts to show as fresh.
        shown.counts.reset();
        return Step::Over;
    }
    if (isMalformedReply(DeviceCall::GetCounts, counts) || isMalformedReply(DeviceCall::GetMults, mults)) {
        shown.hasReadings = false;
        shown.counts.reset();
        return Step::Over;
    }
    shown.counts = shownCounts(m_ops.readings().CountValues, c.sizes);
    return checkDevice(handle, address, shown);
}

// The device check: the auxiliary read again, whose status is shown when it fits.
BusPoller::Step BusPoller::checkDevice(LinkHandleType handle, int address, CounterSnapshot &shown)
{
    if (stopping())
        return Step::Stopped;
    const QString check = m_ops.readAux(handle, m_port, address);
    if (isAcknowledged(check) && !isMalformedReply(DeviceCall::GetAuxes, check))
        shown.status = m_ops.readings();
    return Step::Over;
}

BusSnapshot BusPoller::snapshot(const LineStatistics &statistics, const QMap<int, int> &malformedByAddress) const
{
    BusSnapshot snapshot;
    snapshot.port = m_port;
    for (auto it = m_counters.cbegin(); it != m_counters.cend(); ++it) {
        // A copy, so the statistics go into the snapshot only and the stored state stays as poll()
        // left it.
        CounterSnapshot shown = it.value().shown;
        const auto stats = statistics.byAddress().constFind({m_port, it.key()});
        if (stats != statistics.byAddress().cend()) {
            shown.acknowledged = stats->acknowledged;
            shown.refused = stats->refused;
            shown.noAnswer = stats->noAnswer;
        }
        // An address without an entry gives 0.
        shown.malformed = malformedByAddress.value(it.key());
        snapshot.counters << shown;
    }
    return snapshot;
}

} // namespace mirovex
