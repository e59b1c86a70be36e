// The intraday window's pass over a full night-and-day session ("0230", 559 minutes): computing
// the pass on the worker, drawing it (series refilled, axes fitted, the five charts rendered at
// 1200 x 800) and one cursor move over the main chart. BM_TimedPass is the pass the window's help
// glyph times (prepare, fetch, compute, draw, fit), on the window's own worker against the local
// data server on demo data, as the terminal reports it; BM_TimedPassSteps takes the same steps on
// one thread, each timed apart.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "data/MainData.h"
#include "intraday/Fs.h"
#include "bench/guibenchmain.h"
#include "tests/support/DemoServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Every minute of the "0230" template, night minutes dated the evening before.
TOsrSeries fullSession()
{
    TOsrSeries s;
    const fs::TSessionSlotsPtr daySlots = fs::SessionSlotsFor("0230");
    double cum = 0;
    int i = 0;
    for (const std::string &hhmm : daySlots->Slots()) {
        const std::string t = (hhmm >= "2100" ? "231008" : "231009") + hhmm;
        s.Time.push_back(t);
        cum += 100 + (i * 37) % 300;
        s.Value1.push_back(3800 + 20 * std::sin(i / 25.0) + (i % 7));
        s.Weight.push_back(1);
        s.Value2.push_back(1000 * std::sin(i / 40.0));
        s.Value3.push_back(500 * std::cos(i / 30.0));
        s.Value4.push_back(-800 * std::sin(i / 50.0));
        s.Value5.push_back(3800);
        s.Value6.push_back(i % 11);
        s.Value8.push_back(200000);
        s.Value7.push_back(cum);
        s.Value9.push_back(1.5 * i);
        ++i;
    }
    return s;
}

struct BenchWindow : TFrm_FS {
    using TFrm_FS::PrepareIntradayView;
    using TFrm_FS::TFrm_FS;
    using TIntradayView::publishPass;
};

struct Setup {
    TMainData data;
    TThemeColors theme;
    TIntradayContext ctx;
    std::unique_ptr<BenchWindow> w;
    TOsrSeries held = fullSession();
    fs::TSessionSlotsPtr daySlots = fs::SessionSlotsFor("0230");

    Setup()
    {
        data.SessionKeyByCode["rb2310"] = "0230";
        data.PriceFormatByCode["rb2310"] = "0";
        data.TickStore["rb2310"].PrevSettle = 3800;
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.defaultCode = "rb2310";
        w = std::make_unique<BenchWindow>(ctx);
        w->resize(1200, 800);
        w->SessionKey = "0230";
        w->PrepareIntradayView();
        w->ArrangeCharts();
        w->WasShown = true;
    }
    fs::TFsPassPtr pass() const { return fs::ComputeFsPass(held, daySlots, "rb2310", "0230", fs::FullWindowLines()); }
};

void BM_ComputePass(benchmark::State &state)
{
    const TOsrSeries held = fullSession();
    const fs::TSessionSlotsPtr daySlots = fs::SessionSlotsFor("0230");
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::ComputeFsPass(held, daySlots, "rb2310", "0230", fs::FullWindowLines()));
    state.counters["records"] = double(held.size());
}
BENCHMARK(BM_ComputePass)->Unit(benchmark::kMillisecond);

void BM_DrawPass(benchmark::State &state)
{
    Setup s;
    const fs::TFsPassPtr p = s.pass();
    for (auto _ : state) {
        s.w->publishPass(p);
        s.w->AdaptCharts();
        for (TChart *c : s.w->Charts)
            if (c->isVisibleTo(s.w.get()))
                c->renderPicture();
    }
    state.counters["shown"] = double(p->ShownCount());
}
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMillisecond);

void BM_CursorMove(benchmark::State &state)
{
    Setup s;
    s.w->publishPass(s.pass());
    s.w->AdaptCharts();
    s.w->Chart_MDblClick();
    int x = 0;
    for (auto _ : state) {
        s.w->ChartTool_M->setXValue(x);
        x = (x + 7) % 559;
    }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

// The demo site: the server on loopback, and the stored minutes of the contract with the longest
// session of the demo data, as the main window's store holds them at sign-in.
struct DemoSite {
    vttest::DemoServer demo;
    TMainData data;
    TThemeColors theme;
    TIntradayContext ctx;
    std::string code;
    size_t records = 0;
    std::string error;

    DemoSite()
    {
        InitGlobalLocks();
        error = demo.start(5, 40);
        if (!error.empty())
            return;
        const QString root = demo.dir.path();
        if (LoadCodeTable(data, (root + "/userdata/base/code2023.ini").toStdString()) <= 0) {
            error = "no code table";
            return;
        }
        data.ServerAddress = "127.0.0.1";
        data.UdpPort = demo.server->udpPort();
        for (const QString &f : QDir(root + "/userdata/osr").entryList({"*.min"}, QDir::Files, QDir::Name)) {
            std::ifstream in((root + "/userdata/osr/" + f).toStdString(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            vtdata::LineList lines;
            const std::string all = text.str();
            vtdata::splitLines(all, lines);
            TOsrSeries s = vtdata::parseOsrLines(lines, 1.0);
            if (s.size() > records) {
                records = s.size();
                code = f.chopped(4).toStdString();
                TScopedLock lock(1);
                data.OsrStore[code] = std::move(s);
            }
        }
        if (code.empty()) {
            error = "no intraday file";
            return;
        }
        {
            TScopedLock lock(2);
            data.TickStore[code].PrevSettle = data.OsrStore[code].Value1.front();
        }
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.isShown = [](const std::string &) { return true; };
        ctx.defaultCode = code;
    }
};

DemoSite &site()
{
    static DemoSite s;
    return s;
}

// The window's own timed pass: the help glyph asks the shown window's worker for one, whose report
// box gives its milliseconds (whole, as the window shows them; their mean over many passes).
void BM_TimedPass(benchmark::State &state)
{
    DemoSite &s = site();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    TFrm_FS w(s.ctx);
    w.setWindowTitle("Frm_FS_M");
    w.SetViewCode(s.code);
    w.resize(1600, 900);
    w.show();
    const auto spinUntil = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    };
    if (!spinUntil([&] { return w.passCount() >= 2; })) {
        state.SkipWithError("the window's worker made no pass");
        return;
    }
    const QRegularExpression figure(QStringLiteral("计算完毕  (\\d+)ms"));
    double sumMs = 0;
    std::vector<double> all;
    for (auto _ : state) {
        w.GPButton_M_helpClick();
        QMessageBox *box = nullptr;
        if (!spinUntil([&] { return (box = w.findChild<QMessageBox *>("TimedPassReport")) != nullptr; })) {
            state.SkipWithError("no report");
            break;
        }
        const double ms = figure.match(box->text()).captured(1).toDouble();
        state.SetIterationTime(ms / 1e3);
        sumMs += ms;
        all.push_back(ms);
        box->setObjectName(QString());
        box->close();
    }
    w.StopRefreshThread();
    state.counters["records"] = double(s.records);
    state.counters["reported_ms"] = benchmark::Counter(sumMs, benchmark::Counter::kAvgIterations);
    state.counters["median_ms"] = vtbench::median(all);
    state.counters["max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
}
BENCHMARK(BM_TimedPass)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

struct PassWindow : TFrm_FS {
    using TFrm_FS::PrepareIntradayView;
    using TFrm_FS::TFrm_FS;
    using TIntradayView::publishPass;
};

// The timed pass's steps on this thread, each timed apart: the view prepared, the request for the
// newest minutes and its merge, the pass computed, drawn and fitted.
void BM_TimedPassSteps(benchmark::State &state)
{
    DemoSite &s = site();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    PassWindow w(s.ctx);
    w.setWindowTitle("Frm_FS_M");
    w.SetViewCode(s.code);
    w.resize(1600, 900);
    w.PrepareIntradayView();
    w.ArrangeCharts();
    w.WasShown = true;
    TOsrSeries held;
    {
        TScopedLock lock(1);
        held = s.data.OsrStore[s.code];
    }
    TDataFetcher fetcher("127.0.0.1", s.data.UdpPort, "udp", 2000);
    const fs::TSessionSlotsPtr daySlots = w.SessionSlots;
    const std::string key = w.SessionKey;
    double steps[5] = {};
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = clock::now();
        w.PrepareIntradayView();
        const auto t1 = clock::now();
        const std::string reply = fetcher.UdpGetText(fs::MakeIntradayRequest(s.code, held));
        fs::MergeOsrReply(held, reply, 0);
        const auto t2 = clock::now();
        const fs::TFsPassPtr pass = fs::ComputeFsPass(held, daySlots, s.code, key, fs::FullWindowLines());
        const auto t3 = clock::now();
        w.publishPass(pass);
        const auto t4 = clock::now();
        w.AdaptCharts();
        const auto t5 = clock::now();
        const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        steps[0] += ms(t0, t1), steps[1] += ms(t1, t2), steps[2] += ms(t2, t3), steps[3] += ms(t3, t4),
            steps[4] += ms(t4, t5);
        state.SetIterationTime(std::chrono::duration<double>(t5 - t0).count());
    }
    const char *names[] = {"prepare_ms", "fetch_ms", "compute_ms", "draw_ms", "fit_ms"};
    for (int i = 0; i < 5; ++i)
        state.counters[names[i]] = benchmark::Counter(steps[i], benchmark::Counter::kAvgIterations);
    state.counters["records"] = double(held.size());
}
BENCHMARK(BM_TimedPassSteps)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
