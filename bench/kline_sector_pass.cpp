// One pass of the sector K-line window on "dp": 5,000 index bars copied from the index store under
// its lock, the indicators of a six-pane group computed, every series refilled, the panes fitted,
// the divergence chart filled, and the panes drawn at 1600 x 900. Compare with bench_kline_pass
// (the contract window's pass over 2,000 bars).
#include "../tests/kline/klinetestdata.h"

#include "common/Scopedlock.h"
#include "kline_sector/Kxianbk.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Setup {
    TThemeColors theme = BuiltInTheme();
    TEngineData data;
    QTemporaryDir dir;
    std::unique_ptr<TFrm_KX_BK> window;

    explicit Setup(int bars)
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        PeriodSeriesAt(data.IndexBarStore, "dp", "min3") = klinetest::makeBars(bars);
        QFile f(dir.filePath("zhibiao_bk.ini"));
        f.open(QIODevice::WriteOnly);
        f.write("[ZJFX_XX]\r\nNameStr=six\r\nchartCount=6\r\nIndicators0=itKMA::5,10,20,30,60,120::\r\n"
                "Indicators1=itZJ\r\nIndicators2=itXLC\r\nIndicators3=itMACD::12,26,9::\r\n"
                "Indicators4=itBOLL::20,2::\r\nIndicators5=itBDFX\r\n");
        f.close();
        TSectorKlineContext c;
        c.data = &data;
        c.theme = &theme;
        c.groupsFile = dir.filePath("zhibiao_bk.ini");
        window = std::make_unique<TFrm_KX_BK>(c);
        window->resize(1600 + 229, 900);
        window->ReadIndicatorGroups(c.groupsFile);
        window->GroupKey() = "ZJFX_XX";
        window->IniChart();
        window->core->shownOnce = window->Divergence->shown = true;
        // Not shown (its workers would start): the panes get the size they would have in the window.
        window->core->resize(1600, 900 - 43);
        window->core->AutoChartSize();
        window->Divergence->resize(229, 240);
    }

    void pass()
    {
        window->LoadData();
        TKlinePassPtr p = window->CalcIndicators();
        TKlineCore *core = window->core;
        core->SetPass(std::move(p));
        core->DrawSeries();
        core->AdaptChart();
        window->Divergence->DrawBlt(core->Pass());
        for (TChart *c : core->charts)
            if (c->isVisibleTo(window.get()))
                c->renderPicture();
        window->Divergence->Chart_BL->renderPicture();
    }
};

void BM_SectorKlinePass(benchmark::State &state)
{
    Setup s(int(state.range(0)));
    s.pass();
    for (auto _ : state)
        s.pass();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_SectorKlinePass)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
