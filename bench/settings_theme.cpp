// A theme switch from the menu with ten K-line windows open (1000 x 700 each): the theme file
// read, the main window recoloured, every window's ApplyTheme (hidden windows take it in the
// turns right after the switch; the bench counts those turns too), and every window and the main
// window painted again in the new colours. The goal is well under 300 ms per switch.
#include "../tests/kline/klinetestdata.h"

#include "bench/guibenchmain.h"
#include "kline/Kxian.h"
#include "platform/AppPaths.h"
#include "settings/Theme.h"
#include "shell/Main.h"
#include "shell/ThemeBroadcast.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_ThemeSwitchTenViews(benchmark::State &state)
{
    const bool paint = state.range(0) != 0;
    QTemporaryDir dir;
    vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
    TForm1 form;
    InstallThemeHooks(form);
    form.resize(1600, 900);
    form.show();
    std::vector<std::unique_ptr<TFrm_KX>> views;
    for (int i = 0; i < 10; ++i) {
        TKlineContext c;
        c.theme = &form.ThemeColors;
        auto kx = std::make_unique<TFrm_KX>(c);
        kx->core->indicatorGroups = klinetest::makeGroups();
        kx->core->LoadIndicators(kx->core->indicatorGroups.begin()->first);
        kx->resize(1000, 700); // painted through grab(): showing it would start its data workers
        form.RegisterOpenForm(kx.get());
        views.push_back(std::move(kx));
    }
    QApplication::processEvents();
    const char *items[2] = {"N_BlackTheme", "N_WhiteTheme"};
    int k = 0;
    for (auto _ : state) {
        form.findChild<QAction *>(QString::fromLatin1(items[k++ % 2]))->trigger();
        // The windows are hidden: they take the theme in the turns right after the switch.
        while (ThemeCatchUpPending(form))
            QApplication::processEvents();
        if (!paint)
            continue;
        for (auto &v : views)
            benchmark::DoNotOptimize(v->grab());
        form.repaint();
    }
    for (auto &v : views) {
        v->ThreadKTerminate();
        form.UnregisterOpenForm(v.get());
    }
    views.clear();
}

} // namespace

// Arg 0: the switch alone (file, record, main window, ten ApplyTheme calls); 1: and the repaint.
BENCHMARK(BM_ThemeSwitchTenViews)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
