// The region picker over a 1920 x 1080 desktop picture: one repaint with a
// selection and its handles (aim: under 8 ms of the thread's CPU), and the
// processor time the picker takes while it is up and the mouse stands still
// (aim: near 0, that is under 1 % of a core beyond what the waiting loop
// costs with no picker at all).
// Run: QT_QPA_PLATFORM=offscreen ./bench_regionpicker
#include "BenchVerdict.h"
#include "MvScreenShotDialog.h"
#include "TopLevelWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

namespace {

constexpr double kRepaintGoalMs = 8;
constexpr double kStillGoalCpuMsPerS = 10;

// Timed on this thread's CPU clock, so a busy machine does not count
// against the repaint.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double g_repaintMs = -1;
std::map<int, double> g_stillCpuMsPerS; // 0 hovering, 1 with a selection, 2 no picker
using benchverdict::verdict;

QPixmap desktopPicture()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor(30, 60, 90));
    g.setColorAt(1, QColor(220, 180, 140));
    p.fillRect(image.rect(), g);
    p.end();
    return QPixmap::fromImage(image);
}

void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void select(MvScreenShotDialog &picker, QPoint from, QPoint to)
{
    send(&picker, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(&picker, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(&picker, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void BM_RepaintWithSelection(benchmark::State &state)
{
    mvplatform::TopLevelWindows::steer({});
    MvScreenShotDialog picker(0, 0, 1920, 1080);
    picker.GrabFullScreen(desktopPicture());
    select(picker, QPoint(400, 300), QPoint(1500, 900));
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const double start = threadCpuMs();
    for (auto _ : state) {
        picker.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    g_repaintMs = (threadCpuMs() - start) / double(state.iterations());
    state.counters["cpu_ms"] = g_repaintMs;
}

void BM_RepaintHovering(benchmark::State &state)
{
    mvplatform::TopLevelWindows::steer({{WId(1), QRect(200, 150, 1200, 700)}});
    MvScreenShotDialog picker(0, 0, 1920, 1080);
    picker.GrabFullScreen(desktopPicture());
    send(&picker, QEvent::MouseMove, QPoint(600, 500), Qt::NoButton, Qt::NoButton);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        picker.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Processor time per second of wall time while the picker is shown and
// nothing moves: 0 hovering, 1 with a selection, 2 no picker at all (what
// the waiting loop itself costs). Each iteration measures the three in
// turn, half a second each, so that a load that moves weighs on each alike.
void BM_StillMouseProcessorTime(benchmark::State &state)
{
    mvplatform::TopLevelWindows::steer({{WId(1), QRect(200, 150, 1200, 700)}});
    const QPixmap desktop = desktopPicture();
    double cpuMs[3] = {0, 0, 0}, wallMs[3] = {0, 0, 0};
    for (auto _ : state) {
        for (int still = 0; still < 3; ++still) {
            MvScreenShotDialog picker(0, 0, 1920, 1080);
            picker.GrabFullScreen(desktop);
            if (still == 1)
                select(picker, QPoint(400, 300), QPoint(1500, 900));
            else
                send(&picker, QEvent::MouseMove, QPoint(600, 500), Qt::NoButton, Qt::NoButton);
            if (still != 2) {
                picker.show();
                if (!QTest::qWaitForWindowExposed(&picker)) {
                    state.SkipWithError("picker not shown");
                    benchverdict::countFailure();
                    return;
                }
            }
            QTest::qWait(100);
            const std::clock_t c0 = std::clock();
            QElapsedTimer wall;
            wall.start();
            QTest::qWait(500);
            cpuMs[still] += double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC;
            wallMs[still] += double(wall.elapsed());
            picker.hide();
        }
    }
    for (int still = 0; still < 3; ++still)
        g_stillCpuMsPerS[still] = wallMs[still] > 0 ? cpuMs[still] * 1000.0 / wallMs[still] : 0.0;
    state.counters["hovering_cpu_ms_per_s"] = g_stillCpuMsPerS[0];
    state.counters["selection_cpu_ms_per_s"] = g_stillCpuMsPerS[1];
    state.counters["no_picker_cpu_ms_per_s"] = g_stillCpuMsPerS[2];
}

} // namespace

BENCHMARK(BM_RepaintWithSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintHovering)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillMouseProcessorTime)->Iterations(4)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    mvplatform::TopLevelWindows::reset();
    if (g_repaintMs >= 0)
        std::printf("region picker, one 1920x1080 repaint with a selection and its handles: %.2f ms of CPU "
                    "[goal < %.0f ms: %s]\n",
                    g_repaintMs, kRepaintGoalMs, verdict(g_repaintMs < kRepaintGoalMs));
    const auto still = [](int arg) {
        const auto it = g_stillCpuMsPerS.find(arg);
        return it == g_stillCpuMsPerS.end() ? -1.0 : it->second;
    };
    const double waiting = still(2);
    for (const auto &[arg, name] : {std::pair<int, const char *>{0, "hovering"}, {1, "with a selection"}}) {
        if (still(arg) < 0 || waiting < 0)
            continue;
        const double own = still(arg) - waiting;
        std::printf("region picker up, mouse still, %s: %.1f ms of CPU a second beyond the waiting loop's %.1f "
                    "[goal < %.0f ms a second: %s]\n",
                    name, own, waiting, kStillGoalCpuMsPerS, verdict(own < kStillGoalCpuMsPerS));
    }
    benchmark::Shutdown();
    return benchverdict::exitCode();
}
