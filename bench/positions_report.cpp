// One pass of the position report over a market the size of the demo data (72 products, one
// contract each with 240 daily bars and 60 days of top-ten positions): the worker's part (parse
// the statistics file, copy the charts' values out of the stores, build the grid table) and the
// GUI thread's part (publish the table and paint the grid at 1400 x 700).
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "positions/Bbcc.h"
#include "bench/benchmain.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct Market {
    TEngineData data;
    std::string statsText;

    Market()
    {
        for (int p = 0; p < 72; ++p) {
            const std::string key{char('a' + p / 26), char('a' + p % 26)};
            const std::string code = key + "2409";
            data.ContractCodeList.push_back(code);
            data.MainCodeByProduct[key] = code;
            data.DisplayNameByCode[code] = vt::gbk("品种") + "2409";
            data.ExchangeNameByCode[code] = vt::gbk("上期所");
            TKSeries &day = PeriodSeriesAt(data.BarStore, code, "day");
            for (int d = 0; d < 240; ++d) {
                day.Time.push_back("2401010000");
                day.Close.push_back(3000 + (d * 37 + p) % 101);
            }
            TCc10Series &s = data.Cc10Store[key];
            for (int d = 0; d < 60; ++d) {
                s.Time.push_back("2024-01-01");
                s.Top10Position.push_back(50000 - 40 * d + p);
                s.Top5Position.push_back(30000 + 20 * d - p);
            }
            statsText += key;
            for (int f = 1; f <= 12; ++f)
                statsText += "," + std::to_string((p * 131 + f * 17) % 4000 - 2000);
            statsText += "\r\n";
        }
    }
};

Market &market()
{
    static Market m;
    return m;
}

void BM_ReportPassWorker(benchmark::State &state)
{
    Market &m = market();
    TReportCollector collector;
    for (auto _ : state) {
        TReportPass pass = collector.Pass(m.data, m.statsText, 46000.5);
        auto table = BuildReportTable(m.data, pass);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_ReportPassWorker)->Unit(benchmark::kMillisecond);

void BM_ReportFillGui(benchmark::State &state)
{
    Market &m = market();
    TFrm_BBCC w(TPositionsContext{}); // no data: no worker; the passes are handed in below
    w.resize(1400, 700);
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    TReportCollector collector;
    auto pass = std::make_shared<const TReportPass>(collector.Pass(m.data, m.statsText, 46000.5));
    auto table = BuildReportTable(m.data, *pass);
    QImage image(w.cxGrid_BJ->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        w.FillGrid(pass, table);
        w.cxGrid_BJ->viewport()->render(&image);
    }
}
BENCHMARK(BM_ReportFillGui)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InitGlobalLocks();
    QApplication app(argc, argv);
    return vtbench::runBenchmarks(argc, argv);
}
