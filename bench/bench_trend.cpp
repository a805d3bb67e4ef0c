// What the trend plot costs with a full day's ring: 43,200 two-second ticks
// of the eight channels and the total. Memory is the resident size over the
// same window plotting an empty ring; time per tick is one tick taken by the
// trend (counts texts to numbers, the ring, the plotted points) and the
// event loop run until the window is painted, offscreen, for each span and
// scale: the thread's CPU time, which the budget is for (the machine may be
// busy with other work), the wall time, and how many ticks were painted
// (over a long span a tick waits until the line moves a whole pixel).
// Prints figures next to their budgets; asserts nothing.
#include "support/Recorders.h"

#include "monitor/PollTick.h"
#include "shell/MessageService.h"
#include "trend/TrendController.h"
#include "trend/TrendWindow.h"

#include <QtCharts/QChartView>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace mirovex;

namespace {

// The resident set in bytes, from /proc; -1 where there is none.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Counts that move like a real room's: the small sizes high, the large ones
// low and often zero, with an occasional burst.
PollTick tickAt(int i)
{
    PollTick tick;
    tick.port = 1;
    tick.address = 3;
    tick.countsRead = true;
    long long total = 0;
    for (int n = 0; n < 8; ++n) {
        const long long base = 20000 >> (2 * n);
        long long c = base + (i * 7919 + n * 104729) % (base / 4 + 3);
        if (i % 997 == n)
            c *= 40;
        tick.channels[static_cast<std::size_t>(n)] = QString::number(c);
        total += c;
    }
    tick.total = QString::number(total);
    return tick;
}

// Counts the chart's paints, to show each timed tick was drawn.
class PaintCounter final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double slowest(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The time this thread has run, in milliseconds: on a machine busy with
// other work the wall time says more about the others than about the plot.
double threadCpuMs()
{
#ifdef Q_OS_UNIX
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
#else
    // No thread clock here: the wall clock stands in.
    static QElapsedTimer wall;
    if (!wall.isValid())
        wall.start();
    return static_cast<double>(wall.nsecsElapsed()) / 1e6;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    constexpr int kRing = 43200;
    constexpr int kTimedTicks = 200;
    constexpr double kMemoryBudgetMb = 30;
    constexpr double kTickBudgetMs = 2;

    // The part of the main window the trend reads: the counts panel and
    // the channel headings.
    QWidget mainWindow;
    auto *panel = new QWidget(&mainWindow);
    TrendView view{panel, {}, new QLabel(QStringLiteral("2-17u"), panel)};
    const int sizes[] = {2, 3, 5, 7, 10, 15, 25, 50, 100};
    for (int n = 1; n <= 8; ++n)
        view.Ch[n] = new QLabel(QStringLiteral("%1-%2u").arg(sizes[n - 1]).arg(sizes[n]), panel);

    test::ScriptedPrompts prompts;
    test::ScriptedPresenter presenter;
    MessageService messages(presenter);
    TrendController trend(view, prompts, messages);
    qint64 now = 1767344400000LL;
    trend.setClock([&now] { return now; });

    trend.open();
    TrendWindow *window = trend.trendWindow();
    window->setSpan(TrendSpan::EightHours);
    window->repaint();
    QApplication::processEvents();
    const qint64 emptyRss = residentBytes();

    // Filled with the window closed (it catches up when shown), so filling
    // takes no paint per tick.
    window->hide();
    QElapsedTimer fillTimer;
    fillTimer.start();
    int tick = 0;
    for (; tick < kRing; ++tick) {
        now += 2000;
        trend.addTick(tickAt(tick));
    }
    const double fillMs = static_cast<double>(fillTimer.nsecsElapsed()) / 1e6;
    trend.open();
    window->repaint();
    QApplication::processEvents();
    const qint64 fullRss = residentBytes();

    std::printf("bench_trend: a full ring of %d ticks x 9 series (%d kept), window %dx%d offscreen\n", kRing,
                trend.ring().size(), window->width(), window->height());
    if (emptyRss < 0 || fullRss < 0)
        std::printf("  memory: not measured (no /proc/self/status)   (budget: under %.0f MB over an empty plot)\n",
                    kMemoryBudgetMb);
    else
        std::printf("  memory: %+.1f MB resident over the empty plot   (budget: under %.0f MB)\n",
                    static_cast<double>(fullRss - emptyRss) / (1024.0 * 1024.0), kMemoryBudgetMb);
    std::printf("  filling the ring with the window closed: %.1f us per tick\n", fillMs * 1000.0 / kRing);

    struct Case {
        TrendSpan span;
        TrendScale scale;
        const char *name;
    };
    const Case cases[] = {
        {TrendSpan::TenMinutes, TrendScale::Log, "10 min, log"},
        {TrendSpan::OneHour, TrendScale::Log, "1 h, log"},
        {TrendSpan::EightHours, TrendScale::Log, "8 h, log"},
        {TrendSpan::EightHours, TrendScale::Linear, "8 h, linear"},
    };
    PaintCounter paints;
    window->chartView()->viewport()->installEventFilter(&paints);
    for (const Case &c : cases) {
        window->setSpan(c.span);
        window->setScale(c.scale);
        // The new axis is laid out and drawn before the ticks are timed.
        QApplication::processEvents();
        window->repaint();
        QApplication::processEvents();
        std::vector<double> wall;
        std::vector<double> cpu;
        wall.reserve(kTimedTicks);
        cpu.reserve(kTimedTicks);
        double paintCpu = 0;
        paints.count = 0;
        for (int i = 0; i < kTimedTicks; ++i, ++tick) {
            now += 2000;
            const PollTick t = tickAt(tick);
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMs();
            trend.addTick(t);
            const double cpuTaken = threadCpuMs();
            // The chart paints from the event loop, as it would between ticks.
            QApplication::processEvents();
            const double cpuEnd = threadCpuMs();
            wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(cpuEnd - cpuStart);
            paintCpu += cpuEnd - cpuTaken;
        }
        std::printf("  span %-11s  cpu %.2f ms mean (%.2f ms of it painting), %.2f ms median, %.2f ms slowest;"
                    " wall %.2f ms median; %.2f paints a tick   (budget: under %.0f ms a tick)\n",
                    c.name, mean(cpu), paintCpu / kTimedTicks, median(cpu), slowest(cpu), median(wall),
                    static_cast<double>(paints.count) / kTimedTicks, kTickBudgetMs);
    }
    std::printf("  ring still holds %d ticks after %d more\n", trend.ring().size(), tick - kRing);
    return 0;
}
