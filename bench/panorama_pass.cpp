// The panorama's two hot paths over a full page of 28 contracts with 2,000 bars each: one worker
// pass (merge of the per-period incremental file, then every cell computed) and, on the GUI
// thread, the refill of the 28 cells and the repaint of all of them.
#include "../tests/kline/klinetestdata.h"

#include "chart/Chart.h"
#include "data/MainData.h"
#include "panorama/Qjt.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kBars = 2000;

struct Page {
    std::vector<std::string> codes;
    qjt::TQjtBarMap bars;
    std::string newFile; // one record per contract, each replacing its newest bar

    Page()
    {
        for (int k = 0; k < qjt::kMaxCells; ++k) {
            const std::string code = std::string(1, char('a' + k % 26)) + char('a' + k / 26) + "2509";
            codes.push_back(code);
            TKSeries s = klinetest::makeBars(kBars, 3000 + 50 * k);
            s.Value7 = s.Close;
            char line[256];
            std::snprintf(line, sizeof line, "min3,%s__%s,%.2f,%.2f,%.2f,%.2f,100,50000,%.2f,%.2f,%.2f,%.2f\n",
                          code.c_str(), s.Time.back().c_str(), s.Open.back(), s.High.back(), s.Low.back(),
                          s.Close.back(), s.Close.back(), s.ExtraLargeMoney.back(), s.LargeMoney.back(),
                          s.RetailMoney.back());
            newFile += line;
            bars[code] = std::move(s);
        }
    }
};

void BM_PanoramaWorkerPass(benchmark::State &state)
{
    Page page;
    const auto weight = [](const std::string &) { return 1.0; };
    for (auto _ : state) {
        const int merged = qjt::MergeNewBarText(page.bars, page.newFile, "min3", weight);
        benchmark::DoNotOptimize(merged);
        benchmark::DoNotOptimize(qjt::ComputePass(page.bars, page.codes, qjt::kMaxCells, "min3"));
    }
}

struct View {
    QTemporaryDir dir;
    TMainData data;
    TThemeColors theme = klinetest::makeTheme();
    std::unique_ptr<TFrm_QJT> form;
    Page page;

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
        form->ShowPass(qjt::ComputePass(page.bars, page.codes, qjt::kMaxCells, "min3"));
        QApplication::processEvents();
    }
};

void BM_PanoramaRefillCells(benchmark::State &state)
{
    View v;
    const qjt::TQjtPassPtr pass = qjt::ComputePass(v.page.bars, v.page.codes, qjt::kMaxCells, "min3");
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
