// The clicks that held a signed-in terminal's window longest: the keyboard wizard's first key (the
// wizard made, filled with every contract of the code table, shown and painted) and a theme switch
// from the title bar's menu (the main window and every view on screen recoloured and painted
// again), each from the input to the end of the repaint it brings, by the clock the tour's probe
// reads (app/PaintClock.h). The terminal is signed in on the demo site under an X server of the
// bench's own with a window manager when Xvfb is installed (bench/demosite.h), its landing page on
// screen and its refresh threads running; VT_BENCH_DEMODATA="--scale-contracts 4 --scale-days 4"
// gives the 4x4 market.
//
// Beside each, in the same run: for the wizard, a plain window of its size and place (a line edit
// over a table of the same rows, filled before the table shows them, as the textbook does it) made,
// shown and painted; for the switch, the same windows painted again without one. NAME/first_run_vs
// is a fresh process per figure, signed in, and its first key or switch; the warm figures repeat
// them in one signed-in process.
#include "account/Accountservices.h"
#include "app/PaintClock.h"
#include "app/Terminal.h"
#include "common/Scopedlock.h"
#include "bench/benchmain.h"
#include "bench/demosite.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/VtApplication.h"
#include "shell/CodeTableAccess.h"
#include "shell/Jpjl.h"
#include "shell/Main.h"
#include "shell/ShellView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

vtbench::DemoSite *site = nullptr;

// Events served for ms milliseconds, or until done() holds; false when it never did.
bool pump(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        if (done && done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return !done || done();
}

// The end of the first repaint after `since` of what the clock has noted, 0 before one.
double firstAfter(const vt::TPaintClock::Times &t, double since)
{
    for (double end : t.recent)
        if (end > since)
            return end;
    return 0;
}

// The terminal signed in on the demo site, its landing page loaded.
struct Terminal {
    std::unique_ptr<TForm1> form;
    vt::TPaintClock paints;
    std::string error;
    double contracts = 0;

    bool signIn()
    {
        QDir::setCurrent(site->root);
        vt::setSettingsFolder(site->root + "/cfg/");
        vt::setErrorLogPath((site->root + "/userdata/error.log").toStdString());
        qputenv("VT_USERDB_INI", site->userDbIni.toUtf8());
        form = std::make_unique<TForm1>();
        vt::WireTerminal(*form);
        TAccountServices &svc = AccountServices(*form);
        svc.Message = [this](const QString &text) { error = text.toStdString(); };
        svc.ExitProgram = [](int) {};
        paints.watch(QStringLiteral("Form1"));
        paints.watchOnShow = [](QWidget *w) { return dynamic_cast<ShellView *>(w) != nullptr; };
        if (!vtbench::signInThroughDialog(*form, 300)) {
            error = error.empty() ? "the sign-in did not complete" : error;
            return false;
        }
        if (!pump(30000, [this] { return paints.times(QStringLiteral("Form1")).first > 0; })) {
            error = "the main window was not painted";
            return false;
        }
        // The landing page's first passes drawn, the window manager done with the new window.
        pump(3000);
        contracts = double(form->ContractCodeList.size());
        return true;
    }
    ~Terminal()
    {
        if (form)
            vtbench::stopRefreshThreads(*form);
    }

    // The main window in front, as when a trader types over its chart.
    QWidget *keyTarget()
    {
        form->raise();
        form->activateWindow();
        pump(2000, [this] { return QApplication::activeWindow() == form.get(); });
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->window() == form.get() ? focus : form.get();
    }

    // Milliseconds from the first key typed over the main window to the end of the wizard's first
    // repaint; the wizard closed again after it.
    double wizardFirstKey()
    {
        QWidget *target = keyTarget();
        paints.watch(QStringLiteral("Frm_JPJL"));
        const double t0 = vt::TPaintClock::nowMs();
        QTest::keyClick(target, Qt::Key_A);
        pump(10000, [&] { return firstAfter(paints.times(QStringLiteral("Frm_JPJL")), t0) > 0; });
        const double end = firstAfter(paints.times(QStringLiteral("Frm_JPJL")), t0);
        if (form->Frm_JPJL)
            form->Frm_JPJL->close();
        pump(300);
        return end > 0 ? end - t0 : -1;
    }

    // The same task done plainly: a frameless window where the wizard stands, a line edit over a
    // table of the code table's rows (filled before the table takes them), shown and painted.
    double plainWindowShow()
    {
        keyTarget();
        paints.watch(QStringLiteral("PlainWindow"));
        const double t0 = vt::TPaintClock::nowMs();
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window->setObjectName(QStringLiteral("PlainWindow"));
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLineEdit(window.get()));
        const std::vector<TWizardRow> rows = WizardRows(*form);
        auto *model = new QStandardItemModel(int(rows.size()), 4, window.get());
        int row = 0;
        for (const TWizardRow &r : rows) {
            int column = 0;
            for (const std::string *text : {&r.name, &r.code, &r.market, &r.pinyin})
                model->setItem(row, column++, new QStandardItem(vt::gbkToUtf16(*text)));
            ++row;
        }
        auto *table = new QTableView(window.get());
        table->setModel(model);
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->setColumnHidden(3, true);
        layout->addWidget(table);
        const int w = TFrm_JPJL::kNameWidth + TFrm_JPJL::kCodeWidth + TFrm_JPJL::kMarketWidth + 10;
        const int h = int(form->height() * 0.4);
        const QRect g = form->geometry();
        window->setGeometry(g.left() + g.width() - w, g.top() + g.height() - h - 29, w, h);
        window->show();
        pump(10000, [&] { return firstAfter(paints.times(QStringLiteral("PlainWindow")), t0) > 0; });
        const double end = firstAfter(paints.times(QStringLiteral("PlainWindow")), t0);
        window.reset();
        pump(300);
        return end > 0 ? end - t0 : -1;
    }

    // The main window and the views on screen, each watched by the paint clock.
    std::vector<QWidget *> onScreen()
    {
        std::vector<QWidget *> shown{form.get()};
        for (QWidget *w : QApplication::allWidgets())
            if (w != form.get() && dynamic_cast<ShellView *>(w) && w->isVisible() && !w->visibleRegion().isEmpty())
                shown.push_back(w);
        for (QWidget *w : shown)
            paints.watchWidget(w);
        return shown;
    }

    // Milliseconds until every window and view on screen has repainted after `t0`.
    double repaintedAfter(const std::vector<QWidget *> &shown, double t0)
    {
        double end = 0;
        pump(10000, [&] {
            end = 0;
            for (QWidget *w : shown) {
                const double e = firstAfter(paints.widgetTimes(w), t0);
                if (e == 0)
                    return false;
                end = std::max(end, e);
            }
            return true;
        });
        return end > 0 ? end - t0 : -1;
    }

    // Milliseconds from the theme menu's item to the end of the repaint of every window and view
    // on screen in the new colours.
    double themeSwitch(const char *item)
    {
        QAction *action = form->findChild<QAction *>(QString::fromLatin1(item));
        if (!action)
            return -1;
        const std::vector<QWidget *> shown = onScreen();
        const double t0 = vt::TPaintClock::nowMs();
        action->trigger();
        const double ms = repaintedAfter(shown, t0);
        pump(300);
        return ms;
    }

    // The theme item to switch to: the dark theme from any other, else the light one.
    const char *otherTheme() const { return form->ThemeName == "dark_theme" ? "N_WhiteTheme" : "N_BlackTheme"; }

    // The same windows painted again, without a switch.
    double repaintSame()
    {
        const std::vector<QWidget *> shown = onScreen();
        const double t0 = vt::TPaintClock::nowMs();
        for (QWidget *w : shown)
            w->update();
        const double ms = repaintedAfter(shown, t0);
        pump(300);
        return ms;
    }
};

// One signed-in terminal for the warm figures, taken down before the application.
std::unique_ptr<Terminal> &warm()
{
    static std::unique_ptr<Terminal> t;
    return t;
}

Terminal *warmTerminal(benchmark::State &state)
{
    if (!site || !site->ok) {
        state.SkipWithError("demo data or vt-dataserver not available (build tools first)");
        return nullptr;
    }
    if (!warm()) {
        warm() = std::make_unique<Terminal>();
        if (!warm()->signIn()) {
            state.SkipWithError(warm()->error.c_str());
            warm().reset();
            return nullptr;
        }
    }
    state.counters["contracts"] = warm()->contracts;
    return warm().get();
}

// A warm figure beside its anchor, each a time the terminal measures (ms).
template <class Work, class Anchor>
void versus(benchmark::State &state, Work &&work, Anchor &&anchor)
{
    vtbench::runVersus(
        state, [&] { return work() / 1e3; }, [&] { return anchor() / 1e3; });
}

void WizardFirstKey(benchmark::State &state)
{
    if (Terminal *t = warmTerminal(state))
        versus(
            state, [t] { return t->wizardFirstKey(); }, [t] { return t->plainWindowShow(); });
}
BENCHMARK(WizardFirstKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void ThemeSwitch(benchmark::State &state)
{
    if (Terminal *t = warmTerminal(state)) {
        versus(
            state, [t] { return t->themeSwitch(t->otherTheme()); }, [t] { return t->repaintSame(); });
    }
}
BENCHMARK(ThemeSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A fresh process signed in, then the one figure timed.
vtbench::FirstRun signedInOnce(std::function<double(Terminal &)> figure)
{
    return [figure] {
        vtbench::Timing t;
        Terminal terminal;
        if (!terminal.signIn()) {
            std::fprintf(stderr, "%s\n", terminal.error.c_str());
            std::exit(1);
        }
        const double cpu0 = vtbench::processCpuSeconds();
        const double ms = figure(terminal);
        t.cpu = vtbench::processCpuSeconds() - cpu0;
        if (ms < 0) {
            std::fprintf(stderr, "the figure's repaint never came\n");
            std::exit(1);
        }
        t.wall = ms / 1e3;
        t.counters["contracts"] = terminal.contracts;
        return t;
    };
}

const bool firstRunsAdded = [] {
    vtbench::addFirstRunVersus("WizardFirstKey", signedInOnce([](Terminal &t) { return t.wizardFirstKey(); }),
                               "PlainWindowShow", signedInOnce([](Terminal &t) { return t.plainWindowShow(); }), {}, 5);
    vtbench::addFirstRunVersus("ThemeSwitch", signedInOnce([](Terminal &t) { return t.themeSwitch(t.otherTheme()); }),
                               "RepaintSame", signedInOnce([](Terminal &t) { return t.repaintSame(); }), {}, 5);
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    const vtbench::TerminalEntry entry(argc, argv, {.ownDisplay = true, .idleHeapTrim = false});
    vtbench::DemoSite demoSite;
    site = &demoSite;
    const int rc = vtbench::runBenchmarks(argc, argv);
    warm().reset();
    site = nullptr;
    return rc;
}
