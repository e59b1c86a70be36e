// The quote table at 309 contracts: a pass's copy out of the stores and the rows built on the
// worker, the hand-over and repaint on the GUI thread, and a row click while the embedded mini
// K-line and intraday windows wait on a data server that never answers. The money-flow table's
// rows built on its worker.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "intraday/Fsmini.h"
#include "platform/Gbk.h"
#include "shell/ViewFactory.h"
#include "tables/Bb.h"
#include "tables/Bbzj.h"
#include "tables/Kmini.h"
#include "bench/guibenchmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kContracts = 309;

// 309 contracts with 500 three-minute and 500 five-minute bars and a quote each, as the stores hold
// them after sign-in.
TMainData &fixture()
{
    static TMainData *d = [] {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        auto *m = new TMainData;
        std::string text;
        for (int i = 0; i < kContracts; ++i)
            text += "sc,c" + std::to_string(1000 + i) + "," + vt::gbk("铜") + ",T,5,0,0.10,0100,0.5\n";
        static_cast<TCodeTable &>(*m) = ParseCodeTable(text);
        for (int i = 0; i < kContracts; ++i) {
            const std::string code = m->ContractCodeList[size_t(i)];
            TKSeries &s = PeriodSeriesAt(m->BarStore, code, "min3");
            for (int b = 0; b < 500; ++b) {
                s.Time.push_back("2407010900");
                s.RawTime.push_back("2407010900");
                s.Close.push_back(3000 + 50 * std::sin(b * 0.1 + i));
            }
            TKSeries &f = PeriodSeriesAt(m->BarStore, code, "min5");
            for (int b = 0; b < 500; ++b) {
                f.Time.push_back("2407010900");
                f.RawTime.push_back("2407010900");
                f.Close.push_back(3000 + 50 * std::sin(b * 0.1 + i));
                f.ExtraLargeMoney.push_back(1e6 * std::sin(b * 0.3 + i));
                f.LargeMoney.push_back(8e5 * std::cos(b * 0.2 + i));
                f.RetailMoney.push_back(-5e5 * std::sin(b * 0.1 + i));
            }
            TTickRecord &t = m->TickStore[code];
            t.Last = 3000 + i;
            t.PrevSettle = 3000;
            t.Open = 2990;
            t.High = 3050 + i;
            t.Low = 2950;
            t.Volume = 10000 + i;
            t.OpenInterest = 50000;
        }
        return m;
    }();
    return *d;
}

void BM_CollectAndBuildRows(benchmark::State &state)
{
    TMainData &d = fixture();
    for (auto _ : state) {
        vt::GridTablePtr t = bb::BuildTable(bb::CollectData(d), d);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_CollectAndBuildRows)->Unit(benchmark::kMillisecond);

void BM_CollectOnly(benchmark::State &state)
{
    TMainData &d = fixture();
    for (auto _ : state) {
        bb::TQuoteCopy c = bb::CollectData(d);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CollectOnly)->Unit(benchmark::kMillisecond);

void BM_BuildOnly(benchmark::State &state)
{
    TMainData &d = fixture();
    const bb::TQuoteCopy c = bb::CollectData(d);
    for (auto _ : state) {
        vt::GridTablePtr t = bb::BuildTable(c, d);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond);

// A build as the worker makes it after the market moved: every contract's price, volume and open
// interest differ from the last pass's, and the build has the texts it kept and the table it
// replaces, whose unchanged texts it shares.
void BM_BuildAfterAMovedMarket(benchmark::State &state)
{
    TMainData &d = fixture();
    bb::TQuoteCopy copies[2] = {bb::CollectData(d), bb::CollectData(d)};
    for (TTickRecord &t : copies[1].ticks) {
        t.Last += 1;
        t.Volume += 3;
        t.OpenInterest += 2;
    }
    bb::TQuoteTexts texts;
    vt::GridTablePtr before;
    size_t i = 0;
    for (auto _ : state) {
        before = bb::BuildTable(copies[i++ % 2], d, texts, before.get());
        benchmark::DoNotOptimize(before);
    }
}
BENCHMARK(BM_BuildAfterAMovedMarket)->Unit(benchmark::kMillisecond);

// The money-flow table's rows from one copy, every text made anew.
void BM_FlowBuildOnly(benchmark::State &state)
{
    TMainData &d = fixture();
    const bbzj::TFlowCopy c = bbzj::CollectData(d);
    for (auto _ : state) {
        vt::GridTablePtr t = bbzj::BuildTable(c, d);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_FlowBuildOnly)->Unit(benchmark::kMillisecond);

// The money-flow build as the worker makes it after the newest bar's money and every price moved.
void BM_FlowBuildAfterAMovedMarket(benchmark::State &state)
{
    TMainData &d = fixture();
    bbzj::TFlowCopy copies[2] = {bbzj::CollectData(d), bbzj::CollectData(d)};
    for (size_t k = 0; k < copies[1].ticks.size(); ++k) {
        copies[1].ticks[k].Last += 1;
        bbzj::TFlowBars &b = copies[1].bars[k];
        for (std::vector<double> *money : {&b.superLarge, &b.large, &b.retail})
            money->back() += 1000;
    }
    bbzj::TFlowTexts texts;
    vt::GridTablePtr before;
    size_t i = 0;
    for (auto _ : state) {
        before = bbzj::BuildTable(copies[i++ % 2], d, texts, before.get());
        benchmark::DoNotOptimize(before);
    }
}
BENCHMARK(BM_FlowBuildAfterAMovedMarket)->Unit(benchmark::kMillisecond);

// The quote table at the terminal's size, shown, its worker stopped: the benchmark hands the tables over itself.
struct ShownTable {
    TKlineContext ctx;
    std::unique_ptr<TFrm_BB> table;
    explicit ShownTable(TMainData &d)
    {
        ctx.data = &d;
        table = std::make_unique<TFrm_BB>(ctx);
        table->resize(1600, 900);
        table->show();
        table->StopViewWorkers();
        QApplication::processEvents();
    }
};

void BM_HandOverAndRepaint(benchmark::State &state)
{
    TMainData &d = fixture();
    ShownTable shown(d);
    TFrm_BB &table = *shown.table;
    QPixmap target(table.cxGrid_BJ->size());
    std::vector<vt::GridTablePtr> tables = {bb::BuildTable(bb::CollectData(d), d), bb::BuildTable(bb::CollectData(d), d)};
    size_t i = 0;
    for (auto _ : state) {
        table.FillGrid(tables[i++ % 2]);
        table.cxGrid_BJ->doItemsLayout(); // what the deferred layout does
        table.cxGrid_BJ->render(&target); // the one repaint of the grid, header included
    }
}
BENCHMARK(BM_HandOverAndRepaint)->Unit(benchmark::kMillisecond);

// A pass after the live market moved: every other contract's price changed, so half the rows
// change cells in place (no row moves). The hand-over, then the repaint Qt does of the shown grid.
void BM_HandOverOfAMovedMarket(benchmark::State &state)
{
    TMainData &d = fixture();
    ShownTable shown(d);
    TFrm_BB &table = *shown.table;
    std::vector<vt::GridTablePtr> tables;
    tables.push_back(bb::BuildTable(bb::CollectData(d), d));
    auto moveEveryOther = [&](double by) {
        TScopedLock lock(2);
        int k = 0;
        for (auto &[code, quote] : d.TickStore)
            if (k++ % 2 == 0)
                quote.Last += by;
    };
    moveEveryOther(1);
    tables.push_back(bb::BuildTable(bb::CollectData(d), d));
    moveEveryOther(-1);
    size_t i = 0;
    for (auto _ : state) {
        table.FillGrid(tables[i++ % 2]);
        QApplication::processEvents(); // the repaint of what changed on screen
    }
}
BENCHMARK(BM_HandOverOfAMovedMarket)->Unit(benchmark::kMillisecond);

// A row click while the workers of the mini K-line and intraday windows sit in a request to a server
// that stays silent.
void BM_RowClickWhileWaiting(benchmark::State &state)
{
    TMainData &d = fixture();
    QUdpSocket silent; // bound, never answers
    silent.bind(QHostAddress::LocalHost, 0);
    d.ServerAddress = "127.0.0.1";
    d.UdpPort = silent.localPort();
    TKlineContext ctx;
    ctx.data = &d;
    ctx.isShown = [](const std::string &) { return true; };
    vt::registerView(QStringLiteral("TFrm_K_JH"), [ctx] { return new TFrm_K_JH(ctx); });
    TIntradayContext ictx;
    ictx.data = &d;
    ictx.isShown = ctx.isShown;
    vt::registerView(QStringLiteral("TFrm_FS_JH"), [ictx] { return new TFrm_FS_JH(ictx); });
    TFrm_BB table(ctx);
    table.resize(1600, 900);
    table.show();
    table.CellClick(0);
    auto *mini = qobject_cast<TFrm_K_JH *>(table.KLineChild.data());
    auto *intraday = qobject_cast<TFrm_FS_JH *>(table.IntradayChild.data());
    QElapsedTimer wait;
    wait.start();
    while (((mini && mini->passCount() < 1) || (intraday && intraday->passCount() < 1)) && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents(QEventLoop::AllEvents, 50); // the second passes are now in their request
    int row = 1;
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        table.CellClick(row++ % kContracts);
        worstMs = std::max(worstMs, t.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worstMs;
    vt::unregisterView(QStringLiteral("TFrm_K_JH"));
    vt::unregisterView(QStringLiteral("TFrm_FS_JH"));
}
BENCHMARK(BM_RowClickWhileWaiting)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv) { return vtbench::runWidgetBenchmarks(argc, argv); }
