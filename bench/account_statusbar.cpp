// The status bar's steady work while the terminal idles: a step of the news line (five a second)
// and a tick of the clock and feed labels (twice a second), each with the repaint Qt then does,
// on the main window at the terminal's size.
#include "account/Newsalert.h"
#include "common/Scopedlock.h"
#include "shell/Main.h"
#include "bench/guibenchmain.h"

#include <QApplication>
#include <QLabel>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

TForm1 &shownWindow()
{
    static TForm1 *form = [] {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        auto *f = new TForm1;
        f->resize(1600, 900);
        f->show();
        f->Label_ZX->setText(QStringLiteral("2026-12-15 05:10:57  演示：商品大盘收盘点评"));
        QApplication::processEvents();
        return f;
    }();
    return *form;
}

void BM_NewsLineStep(benchmark::State &state)
{
    TForm1 &form = shownWindow();
    for (auto _ : state) {
        Timer_ZXTimer(form);
        QApplication::processEvents(); // the repaint of the line
    }
}
BENCHMARK(BM_NewsLineStep)->Unit(benchmark::kMicrosecond);

// As the terminal meets it: each step after the 200 ms the line waits between steps, with the
// caches gone cold meanwhile, not straight after the last one.
void BM_NewsLineStepAfterItsWait(benchmark::State &state)
{
    TForm1 &form = shownWindow();
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state.ResumeTiming();
        Timer_ZXTimer(form);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_NewsLineStepAfterItsWait)->Unit(benchmark::kMicrosecond)->Iterations(50);

// The anchor for the two above: a textbook loop after the same wait. What the step pays after its
// wait beyond this is its own working set coming back into the caches.
void BM_TextbookLoopAfterTheSameWait(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state.ResumeTiming();
        long sum = 0;
        for (int k = 0; k < 1000; ++k)
            sum += k;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TextbookLoopAfterTheSameWait)->Unit(benchmark::kMicrosecond)->Iterations(50);

// The feed answered within the second shown (the timer's usual tick): nothing changes on screen.
void BM_ClockTickWithinTheSecond(benchmark::State &state)
{
    TForm1 &form = shownWindow();
    form.FeedHealth.Good();
    form.Timer_NewTimeTimer();
    QApplication::processEvents();
    for (auto _ : state) {
        form.Timer_NewTimeTimer();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ClockTickWithinTheSecond)->Unit(benchmark::kMicrosecond);

// A new feed second each tick: the feed label's text and its repaint.
void BM_FeedLabelNewSecond(benchmark::State &state)
{
    TForm1 &form = shownWindow();
    int64_t at = 1'800'000'000'000;
    for (auto _ : state) {
        at += 1000;
        form.FeedHealth.LastGoodMs.store(at);
        form.Timer_NewTimeTimer();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_FeedLabelNewSecond)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
