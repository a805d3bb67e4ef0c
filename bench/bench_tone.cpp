// How long one tone holds the caller with the program's real tone output, on
// a private sound server whose default sink is a null sink (a machine without
// a sound card) and then a pipe sink that is read as fast as it writes, next
// to the tone's length: the floor is the duration, the ceiling the duration
// plus 50 ms. Prints figures; asserts
// nothing.
#include "support/device/PrivatePulseServer.h"

#include "device/bus/Waiter.h"
#include "shell/SystemTone.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mirovex;

namespace {

constexpr int kTone = 100; // every tone of the program, ms
constexpr int kTones = 20;

// Keeps the pipe sink's FIFO empty so the sink never stalls on it.
class FifoDrain {
public:
    explicit FifoDrain(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        if (m_fd >= 0)
            m_thread = std::thread([this] {
                char buffer[8192];
                while (!m_stop) {
                    pollfd p{m_fd, POLLIN, 0};
                    if (::poll(&p, 1, 20) > 0 && ::read(m_fd, buffer, sizeof buffer) < 0)
                        break;
                }
            });
    }
    ~FifoDrain()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void measure(const char *name, test::PrivatePulseServer::Sink sink, int gap)
{
    test::PrivatePulseServer server;
    QString error;
    if (!server.start(sink, &error)) {
        std::printf("  %-9s not measured: %s\n", name, qPrintable(error));
        return;
    }
    std::unique_ptr<FifoDrain> drain;
    if (sink == test::PrivatePulseServer::Sink::Pipe)
        drain = std::make_unique<FifoDrain>(server.fifoPath());
    test::PulseServerOverride useServer(server.address());

    SystemWaiter waiter;
    QStringList notices;
    auto output = createSystemToneOutput(waiter, [&](const QString &text) { notices << text; });
    std::vector<double> held;
    const int frequencies[] = {1200, 800, 400};
    for (int i = 0; i < kTones; ++i) {
        if (i > 0 && gap > 0)
            QThread::msleep(static_cast<unsigned long>(gap));
        QElapsedTimer clock;
        clock.start();
        output->play(frequencies[i % 3], kTone);
        held.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const double first = held.front();
    std::sort(held.begin() + 1, held.end());
    const double median = held[held.size() / 2];
    const double worst = std::max(first, held.back());
    std::printf("  %-9s %3d ms apart  first tone %6.1f ms (connects)   the next %d: median %6.1f ms   longest of all "
                "%6.1f ms   "
                "floor %d ms  ceiling %d ms%s\n",
                name, gap, first, kTones - 1, median, worst, kTone, kTone + kToneCeilingMs,
                notices.isEmpty() ? "" : qPrintable(QStringLiteral("   (") + notices.join(QStringLiteral("; ")) + ')'));
    if (!notices.isEmpty())
        std::printf("  the server said:\n%s\n", qPrintable(server.output()));
}

// Reads the pipe sink's FIFO at the pace of playback through a pipe of
// 16 KiB, so the sink holds the pipe full and plays 186 ms behind, like a
// sound card with that latency; counts the samples that are not silence.
class PacedFifoReader {
public:
    static constexpr int PipeBytes = 16384;
    explicit PacedFifoReader(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        if (m_fd >= 0 && ::fcntl(m_fd, F_SETPIPE_SZ, PipeBytes) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            m_thread = std::thread([this] {
                unsigned char buffer[8192];
                QElapsedTimer clock;
                clock.start();
                qint64 total = 0;
                while (!m_stop) {
                    QThread::msleep(5);
                    const qint64 due = clock.nsecsElapsed() * 2 * 44100 / 1000000000 - total;
                    const auto want =
                        static_cast<std::size_t>(std::clamp<qint64>(due, 0, sizeof buffer)) & ~std::size_t{1};
                    const ssize_t n = want > 0 ? ::read(m_fd, buffer, want) : 0;
                    if (n <= 0)
                        continue;
                    total += n;
                    for (ssize_t i = 0; i + 1 < n; i += 2)
                        if (buffer[i] != 0 || buffer[i + 1] != 0)
                            ++m_sounding;
                }
            });
    }
    ~PacedFifoReader()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    double soundingMs() const { return static_cast<double>(m_sounding.load()) * 1000.0 / 44100.0; }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sounding{0};
    std::thread m_thread;
};

// Tones 100 ms apart on a sink that plays 186 ms behind: how long each call
// held, and how much of each tone reached the sink.
void measureBehind()
{
    constexpr int tones = 10;
    test::PrivatePulseServer server;
    QString error;
    if (!server.start(test::PrivatePulseServer::Sink::Pipe, &error)) {
        std::printf("  %-9s not measured: %s\n", "slow pipe", qPrintable(error));
        return;
    }
    PacedFifoReader reader(server.fifoPath());
    if (!reader.isOpen()) {
        std::printf("  %-9s not measured: the pipe's size cannot be set\n", "slow pipe");
        return;
    }
    test::PulseServerOverride useServer(server.address());
    SystemWaiter waiter;
    QStringList notices;
    auto output = createSystemToneOutput(waiter, [&](const QString &text) { notices << text; });
    std::vector<double> held;
    const int frequencies[] = {1200, 800, 400};
    for (int i = 0; i < tones; ++i) {
        if (i > 0)
            QThread::msleep(100);
        QElapsedTimer clock;
        clock.start();
        output->play(frequencies[i % 3], kTone);
        held.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    QThread::msleep(1000); // the sink plays the last tail
    std::sort(held.begin() + 1, held.end());
    std::printf("  slow pipe 186 ms behind, %d tones 100 ms apart: held median %6.1f ms (ceiling %d ms); sound that "
                "reached the sink %6.1f ms a tone (the tone: %d ms)%s\n",
                tones, held[held.size() / 2], kTone + kToneCeilingMs, reader.soundingMs() / tones, kTone,
                notices.isEmpty() ? "" : qPrintable(QStringLiteral("   (") + notices.join(QStringLiteral("; ")) + ')'));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::printf("bench_tone: time one %d ms tone holds the caller, %d tones in a row per sink\n", kTone, kTones);
    // Back to back, and 100 ms apart as in a bus scan, where the stream runs
    // dry between tones.
    for (int gap : {0, 100}) {
        measure("null sink", test::PrivatePulseServer::Sink::Null, gap);
        measure("pipe sink", test::PrivatePulseServer::Sink::Pipe, gap);
    }
    measureBehind();
    return 0;
}
