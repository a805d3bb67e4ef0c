#include "BusPoller.h"

#include "device/bus/LineStatistics.h"
#include "device/protocol/CalromReplyPolicy.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"

namespace mirovex {

namespace {
const QString kGetSizes = QStringLiteral("GetSizes");
const QString kGetAuxes = QStringLiteral("GetAuxes");
const QString kGetCounts = QStringLiteral("GetCounts");
const QString kGetMults = QStringLiteral("GetMults");
} // namespace

BusPoller::BusPoller(DeviceOperations &ops, int port, const QList<int> &addresses, bool scan, Seams seams)
    : m_ops(ops), m_port(port), m_scan(scan), m_seams(std::move(seams))
{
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
        if (stopping())
            return;
        if (!m_counters.contains(address) && isAcknowledged(m_ops.readAux(handle, m_port, address))) {
            add(address);
            if (m_seams.note)
                m_seams.note(QStringLiteral("counter found at address %1").arg(address));
        }
    }
    m_nextProbe = 33;
}

void BusPoller::probeNext(LinkHandleType handle)
{
    if (m_counters.size() >= 255)
        return;
    // The next address not polled, round the bus, one per cycle so polling never stalls.
    while (m_counters.contains(m_nextProbe))
        m_nextProbe = m_nextProbe % 255 + 1;
    const int address = m_nextProbe;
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
        probeNext(handle);
    }
    return true;
}

// False when the program is ending; the counter then keeps what it showed.
bool BusPoller::poll(LinkHandleType handle, int address, Counter &c)
{
    CounterSnapshot &shown = c.shown;
    const auto silent = [&c, &shown] {
        shown.up = false;
        shown.hasReadings = false;
        shown.counts.reset();
        // A counter that comes back may have been given other sizes.
        c.sizesKnown = false;
    };
    const auto answered = [this, &shown] {
        shown.up = true;
        if (m_seams.nowMs)
            shown.lastAnswerMs = m_seams.nowMs();
    };

    if (!c.sizesKnown) {
        if (stopping())
            return false;
        const QString reply = m_ops.readSizes(handle, m_port, address);
        if (!isAcknowledged(reply)) {
            silent();
            return true;
        }
        answered();
        if (isMalformedReply(kGetSizes, reply)) {
            shown.hasReadings = false;
            return true;
        }
        for (int n = 1; n <= 9; ++n)
            c.sizes[n] = static_cast<std::int32_t>(roundHalfEven(m_ops.readings().SizeValues[n]));
        shown.headings = channelHeadings(c.sizes);
        c.sizesKnown = true;
    }

    if (stopping())
        return false;
    const QString status = m_ops.readAux(handle, m_port, address);
    if (!isAcknowledged(status)) {
        silent();
        return true;
    }
    answered();
    // A status that does not fit its layout cannot even tell whether the counter samples.
    if (isMalformedReply(kGetAuxes, status)) {
        shown.hasReadings = false;
        return true;
    }
    shown.status = m_ops.readings();
    shown.sampling = isSamplingStatus(shown.status.AuxValues[8]);
    shown.hasReadings = true;
    if (shown.sampling) {
        // The device check while sampling: the auxiliary read again. The
        // counts shown stay those of the last read, as on screen.
        if (stopping())
            return false;
        const QString check = m_ops.readAux(handle, m_port, address);
        if (isAcknowledged(check) && !isMalformedReply(kGetAuxes, check))
            shown.status = m_ops.readings();
        return true;
    }

    if (stopping())
        return false;
    QString mults;
    const QString counts = m_ops.readCounts(handle, m_port, address, &mults);
    if (!isAcknowledged(counts)) {
        // Status answered, counts refused: no counts to show as fresh.
        shown.counts.reset();
        return true;
    }
    if (isMalformedReply(kGetCounts, counts) || isMalformedReply(kGetMults, mults)) {
        shown.hasReadings = false;
        shown.counts.reset();
        return true;
    }
    shown.counts = shownCounts(m_ops.readings().CountValues, c.sizes);

    if (stopping())
        return false;
    const QString check = m_ops.readAux(handle, m_port, address);
    if (isAcknowledged(check) && !isMalformedReply(kGetAuxes, check))
        shown.status = m_ops.readings();
    return true;
}

BusSnapshot BusPoller::snapshot(const LineStatistics &statistics, const QMap<int, int> &malformedByAddress) const
{
    BusSnapshot snapshot;
    snapshot.port = m_port;
    for (auto it = m_counters.cbegin(); it != m_counters.cend(); ++it) {
        CounterSnapshot shown = it.value().shown;
        const auto stats = statistics.byAddress().constFind({m_port, it.key()});
        if (stats != statistics.byAddress().cend()) {
            shown.acknowledged = stats->acknowledged;
            shown.refused = stats->refused;
            shown.noAnswer = stats->noAnswer;
        }
        shown.malformed = malformedByAddress.value(it.key());
        snapshot.counters << shown;
    }
    return snapshot;
}

} // namespace mirovex
