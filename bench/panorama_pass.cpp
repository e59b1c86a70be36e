// The panorama's hot paths over a full page of 28 contracts with 2,000 bars each: one worker
// pass (merge of the per-period incremental file, then every cell computed) and, on the GUI
// thread, the refill of the 28 cells and the repaint of all of them. Then the GUI side of the
// passes of an idle live market (every contract's running bar moves, a new bar every third step;
// only the running bars move; or nothing moved), from the hand-over to the end of the repaint it
// causes, beside the anchor:
// the same cells drawn the textbook way, every point added to a plain chart and its picture drawn
// whole. "cold" runs flush the caches before each timed step, as a GUI wake on a busy desktop
// meets them.
#include "../tests/kline/klinetestdata.h"

#include "bench/guibenchmain.h"
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "data/MainData.h"
#include "panorama/Qjt.h"
#include "panorama/Qjtpage.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <utility>

namespace {

constexpr int kBars = 2000;

std::string barRecord(const std::string &code, const TKSeries &s, const std::string &time, double close, double drift)
{
    char line[256];
    std::snprintf(line, sizeof line, "min3,%s__%s,%.2f,%.2f,%.2f,%.2f,100,50000,%.2f,%.2f,%.2f,%.2f\n", code.c_str(),
                  time.c_str(), s.Open.back(), std::max(s.High.back(), close), std::min(s.Low.back(), close), close,
                  close, s.ExtraLargeMoney.back() + drift, s.LargeMoney.back() - drift, s.RetailMoney.back() + drift);
    return line;
}

struct Page {
    std::vector<std::string> codes;
    qjt::TQjtBarMap bars;
    std::string newFile; // one record per contract, each replacing its newest bar
    int steps = 0;

    Page()
    {
        for (int k = 0; k < qjt::kMaxCells; ++k) {
            const std::string code = std::string(1, char('a' + k % 26)) + char('a' + k / 26) + "2509";
            codes.push_back(code);
            TKSeries s = klinetest::makeBars(kBars, 3000 + 50 * k);
            s.Value7.assign(s.Close.begin(), s.Close.end());
            newFile += barRecord(code, s, s.Time.back().c_str(), s.Close.back(), 0);
            bars[code] = std::move(s);
        }
    }

    // One step of the live market: every contract's running bar closes a tick away (up and down
    // by turns, so the market stays where it is); every third step a new bar starts, unless only
    // the running bars move.
    void step(bool newBars = true)
    {
        ++steps;
        std::string file;
        for (const std::string &code : codes) {
            const TKSeries &s = bars.at(code);
            std::string time = s.Time.back().c_str();
            if (newBars && steps % 3 == 0) {
                QDateTime t = QDateTime::fromString(QString::fromStdString(time), QStringLiteral("yyMMddHHmm"));
                time = t.addSecs(180).toString(QStringLiteral("yyMMddHHmm")).toStdString();
            }
            file += barRecord(code, s, time, s.Close.back() + (steps % 2 ? 1 : -1), steps % 2 ? 0.5 : -0.5);
        }
        qjt::MergeNewBarText(bars, file, "min3", [](const std::string &) { return 1.0; });
    }
};

void BM_PanoramaWorkerPass(benchmark::State &state)
{
    Page page;
    const auto weight = [](const std::string &) { return 1.0; };
    qjt::TQjtPassPtr last;
    for (auto _ : state) {
        const int merged = qjt::MergeNewBarText(page.bars, page.newFile, "min3", weight);
        benchmark::DoNotOptimize(merged);
        last = qjt::ComputePass(page.bars, page.codes, qjt::kMaxCells, "min3", {last.get(), 120});
    }
}

struct View {
    QTemporaryDir dir;
    TMainData data;
    TThemeColors theme = BuiltInTheme();
    std::unique_ptr<TFrm_QJT> form;
    Page page;
    qjt::TQjtPassPtr last, retired; // the worker's previous pass, and the one before

    View()
    {
        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
        data.FileHost = "127.0.0.1:9"; // nothing answers; the worker is stopped before it matters
        for (const std::string &code : page.codes)
            data.NameByCode[code] = code.substr(0, 2);
        TQjtContext ctx;
        ctx.data = &data;
        ctx.theme = &theme;
        form = std::make_unique<TFrm_QJT>(ctx);
        form->setAttribute(Qt::WA_DontShowOnScreen);
        form->resize(1600, 900);
        form->show();
        form->StopWorker();
        form->ShowPass(nextPass());
        QApplication::processEvents();
    }

    // What the worker hands over next, from the bars as they stand. As the worker does, the pass
    // before is let go after the hand-over (releaseRetired), not by the GUI thread.
    qjt::TQjtPassPtr nextPass()
    {
        retired = std::exchange(last, qjt::ComputePass(page.bars, page.codes, qjt::kMaxCells, "min3",
                                                       {last.get(), form ? form->VisibleBars : 120}));
        return last;
    }
    void releaseRetired() { retired.reset(); }

    // The GUI thread's part of a pass: the hand-over and the repaint it asks for.
    void showAndPaint(qjt::TQjtPassPtr pass)
    {
        form->ShowPass(std::move(pass));
        QApplication::processEvents();
    }
};

// The textbook drawing of the same cells: plain charts of the cells' sizes, each cell's four lines
// cleared and every point added again, the axes fitted by a scan of the points in view, and every
// picture drawn whole.
struct Anchor {
    QWidget host;
    std::vector<TChart *> charts;

    Anchor()
    {
        host.resize(1578, 877);
        const std::vector<QRect> rects = qjt::CellRects(1578, 877, {qjt::kDefaultRows, qjt::kDefaultCols});
        for (const QRect &r : rects) {
            auto *c = new TChart(&host);
            c->setGeometry(r);
            c->setLegendVisible(false);
            c->bottomAxis()->setAutomatic(false);
            c->leftAxis()->setAutomatic(false);
            for (int s = 0; s < 4; ++s) {
                auto *line = new TFastLineSeries(c);
                line->setParentChart(c);
            }
            charts.push_back(c);
        }
        // Not shown: its pictures are drawn by hand, and no repaint of it falls into the timed
        // event processing of the view.
    }

    void draw(const qjt::TQjtPass &pass, int visibleBars)
    {
        for (size_t k = 0; k < charts.size(); ++k) {
            TChart *c = charts[k];
            const qjt::TQjtCell *cell = pass.cell(int(k));
            if (!cell)
                continue;
            const std::vector<double> *values[4] = {&cell->close, &cell->money.Money1, &cell->money.Money3,
                                                    &cell->money.Money2};
            const int n = int(cell->size());
            const int first = std::max(0, n - 1 - visibleBars);
            double lo = HUGE_VAL, hi = -HUGE_VAL;
            c->beginUpdate();
            for (int s = 0; s < 4; ++s) {
                TChartSeries *series = c->series(s);
                series->clear();
                for (int i = 0; i < n; ++i) {
                    series->addXY(i, (*values[s])[size_t(i)], cell->labels[size_t(i)]);
                    if (s == 0 && i >= first) {
                        lo = std::min(lo, cell->close[size_t(i)]);
                        hi = std::max(hi, cell->close[size_t(i)]);
                    }
                }
            }
            c->bottomAxis()->setMinMax(first, n - 1);
            c->leftAxis()->setMinMax(lo, hi);
            c->endUpdate();
            c->renderPicture();
        }
    }
};

// Pushes the caches' contents out, as the rest of a desktop does between two GUI wakes.
void flushCaches()
{
    static std::vector<char> junk(size_t(64) << 20);
    for (size_t i = 0; i < junk.size(); i += 64)
        junk[i] = char(junk[i] + 1);
    benchmark::ClobberMemory();
}

using vtbench::secondsOf;

enum class Market { Moved, Still, RunningBarsOnly };

// The GUI side of one worker pass beside the anchor's drawing of the same pass, each timed apart
// after the same untimed step of the market (and the same flush of the caches when cold).
void BM_PanoramaIdlePass(benchmark::State &state)
{
    const Market market = Market(state.range(0));
    const bool cold = state.range(1) != 0;
    View v;
    Anchor anchor;
    anchor.draw(*v.last, v.form->VisibleBars);
    std::vector<double> ours, theirs;
    const auto renders = [&] {
        double whole = 0, tails = 0;
        for (const TChart *c : v.form->CellCharts) {
            whole += c->pictureRenders();
            tails += c->tailRenders();
        }
        return std::make_pair(whole, tails);
    };
    const auto before = renders();
    for (auto _ : state) {
        if (market != Market::Still)
            v.page.step(market == Market::Moved);
        const qjt::TQjtPassPtr pass = v.nextPass();
        if (cold)
            flushCaches();
        ours.push_back(secondsOf([&] { v.showAndPaint(pass); }));
        v.releaseRetired();
        if (cold)
            flushCaches();
        theirs.push_back(secondsOf([&] { anchor.draw(*pass, v.form->VisibleBars); }));
        state.SetIterationTime(ours.back());
    }
    const auto after = renders();
    const double o = vtbench::median(ours), t = vtbench::median(theirs);
    // Pictures of the cells drawn whole and mended per pass: what the repaint did.
    state.counters["whole_pictures"] = benchmark::Counter(after.first - before.first, benchmark::Counter::kAvgIterations);
    state.counters["mended_pictures"] = benchmark::Counter(after.second - before.second, benchmark::Counter::kAvgIterations);
    state.counters["ms"] = o * 1e3;
    state.counters["anchor_ms"] = t * 1e3;
    state.counters["x_anchor"] = o > 0 ? t / o : 0;
    const char *const labels[] = {"every_cell_moved", "nothing_moved", "running_bars_only"};
    state.SetLabel(std::string(labels[int(market)]) + (cold ? "/cold" : "/warm"));
}
BENCHMARK(BM_PanoramaIdlePass)
    ->Args({int(Market::Moved), 0})
    ->Args({int(Market::Still), 0})
    ->Args({int(Market::Moved), 1})
    ->Args({int(Market::Still), 1})
    ->Args({int(Market::RunningBarsOnly), 0})
    ->Args({int(Market::RunningBarsOnly), 1})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

void BM_PanoramaRefillCells(benchmark::State &state)
{
    View v;
    const qjt::TQjtPassPtr pass = v.nextPass();
    for (auto _ : state)
        v.form->ShowPass(pass);
}

void BM_PanoramaRepaintAllCells(benchmark::State &state)
{
    View v;
    for (auto _ : state)
        for (TChart *c : v.form->CellCharts)
            c->renderPicture();
}

} // namespace

BENCHMARK(BM_PanoramaWorkerPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanoramaRefillCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanoramaRepaintAllCells)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
