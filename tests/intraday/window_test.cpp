// The intraday window and its compact form on demo data served by the local data server on
// loopback: panes, night band and captions, retargeting in a small host, the shared store after
// many compact passes, stopping while a request waits on a silent server.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "intraday/Fs.h"
#include "intraday/Fsmini.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "tests/support/Files.h"
#include "tests/support/Legibility.h"
#include "tests/support/PanelPixels.h"
#include "tests/support/Spin.h"
#include "tests/support/TestServers.h"
#include "tests/support/ThemeFollowed.h"
#include "viewkit/Commchart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QPushButton>
#include <QThread>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#ifdef VT_INTRADAY_DEMO
#include "tests/support/DemoMarkets.h"

namespace {

std::vector<std::string> fileLines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (!l.empty())
            out.push_back(l);
    }
    return out;
}

TOsrSeries parseOsr(const std::vector<std::string> &lines, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count && i < lines.size(); ++i)
        text += lines[i] + "\n";
    vtdata::LineList l;
    vtdata::splitLines(text, l);
    return vtdata::parseOsrLines(l, 1.0);
}

QString outDir()
{
    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    return out;
}

} // namespace

class IntradayWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        demo = vttest::sharedDemoServer(5, 3);
        ASSERT_NE(demo, nullptr);
        dir = &demo->dir;
        server = demo->server.get();
        codes = new std::vector<std::string>;
        for (const QString &f : QDir(dir->filePath("userdata/osr")).entryList({"*.min"}, QDir::Files, QDir::Name))
            codes->push_back(f.chopped(4).toStdString());
        ASSERT_GE(codes->size(), 2u);
    }
    static void TearDownTestSuite()
    {
        delete codes;
        codes = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        ASSERT_GT(LoadCodeTable(data, (dir->path() + "/userdata/base/code2023.ini").toStdString()), 0);
        data.ServerAddress = "127.0.0.1";
        data.UdpPort = server->udpPort();
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.isShown = [](const std::string &) { return true; };
        ctx.defaultCode = code(0);
    }

    static const std::string &code(size_t i) { return (*codes)[i]; }
    static std::vector<std::string> osrLines(const std::string &c)
    {
        return fileLines(vttest::readFile(dir->path().toStdString() + "/userdata/osr/" + c + ".min"));
    }
    // Stores all but the newest `missing` records, as the main window's store would hold them.
    void store(const std::string &c, size_t missing, double prevSettle)
    {
        const auto lines = osrLines(c);
        ASSERT_GT(lines.size(), missing + 10);
        TOsrSeries s = parseOsr(lines, lines.size() - missing);
        {
            TScopedLock lock(1);
            data.OsrStore[c] = s;
        }
        if (prevSettle > 0) {
            TScopedLock lock(2);
            data.TickStore[c].PrevSettle = prevSettle;
        }
    }
    // The contract's records but the newest `missing` stored, its reference price (昨结) the
    // day's first record's.
    void storeWithReference(const std::string &c, size_t missing)
    {
        store(c, missing, parseOsr(osrLines(c), 1).Value1[0]);
    }
    template <class W>
    bool waitPasses(W &w, int n, int limitMs = 30000)
    {
        const int start = w.passCount();
        return vttest::spinUntil([&] { return w.passCount() >= start + n; }, limitMs);
    }
    // w at the size given and shown, through `passes` passes of its worker, which then stops;
    // false when the passes never came.
    template <class W>
    bool shownStill(W &w, QSize size, int passes = 2)
    {
        w.resize(size);
        w.show();
        const bool passed = waitPasses(w, passes);
        w.StopRefreshThread();
        return passed;
    }
    // A full window or a compact one, at the size it has on the terminal's page.
    TIntradayView *newView(bool compact)
    {
        return compact ? static_cast<TIntradayView *>(new TFrm_FS_JH(ctx)) : static_cast<TIntradayView *>(new TFrm_FS(ctx));
    }
    static QSize pageSize(bool compact) { return compact ? QSize(520, 460) : QSize(1600, 900); }
    // The compact window as a table embeds it (its title names the table), filling a host of the
    // size given, shown on the first contract; the host owns it.
    TFrm_FS_JH *compactIn(QWidget &host, const char *title, QSize size)
    {
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *w = new TFrm_FS_JH(ctx);
        w->setWindowTitle(title);
        w->SetViewCode(code(0));
        layout->addWidget(w);
        host.resize(size);
        host.show();
        return w;
    }

    static inline vttest::DemoServer *demo = nullptr;
    static inline QTemporaryDir *dir = nullptr;
    static inline dataserver::DataServer *server = nullptr;
    static inline std::vector<std::string> *codes = nullptr;
    TThemeColors theme = BuiltInTheme();
    TMainData data;
    TIntradayContext ctx;
};

TEST_F(IntradayWindow, FourPanesNightBandAndCaptionsOnDemoData)
{
    const std::string c = code(0);
    const auto lines = osrLines(c);
    storeWithReference(c, 5);
    TFrm_FS w(ctx);
    w.setWindowTitle("Frm_FS_M");
    ASSERT_TRUE(shownStill(w, QSize(1200, 800)));

    const fs::TFsPassPtr p = w.Pass();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->code, c);
    const std::string night = LookupText(data.SessionKeyByCode, c);
    ASSERT_TRUE(fs::HasNightSession(night)) << night;
    EXPECT_EQ(w.SessionKey, night);
    ASSERT_GT(p->ShownCount(), 100);
    EXPECT_EQ(p->shown.RawTime().back(), lines.back().substr(0, 10))
        << "the second pass merged the server's newer minutes";
    EXPECT_EQ(w.Series_NEW->count(), p->ShownCount());
    EXPECT_EQ(w.MacdSeries->count(), p->ShownCount());

    EXPECT_EQ(w.PaneCount, 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.Charts[size_t(i)]->isVisible(), i < 4) << i;
    const int band = fs::SessionSlotsFor(night)->NightBandEnd();
    EXPECT_GT(band, 0);
    for (TColorBandTool *b : w.NightBands) {
        EXPECT_TRUE(b->active());
        EXPECT_DOUBLE_EQ(b->endValue, band);
    }
    const auto &items = w.Chart_M->bottomAxis()->items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().text, "21:00");
    EXPECT_EQ(items.back().text, "15:00");
    EXPECT_DOUBLE_EQ(w.Chart_M->bottomAxis()->maximum(), fs::SessionSlotsFor(night)->Count() - 1);
    EXPECT_TRUE(w.MainLabels[0]->text().startsWith("新:"));
    EXPECT_TRUE(w.MainLabels[3]->text().startsWith("幅:"));
    EXPECT_TRUE(w.PaneLabels[1][0]->text().startsWith("成交量:"));
    EXPECT_TRUE(w.PaneLabels[3][0]->text().startsWith("DIF:"));
    // The price scale is centred on the reference price.
    const TChartAxis *left = w.Chart_M->leftAxis();
    EXPECT_NEAR((left->minimum() + left->maximum()) / 2, w.RefPrice, 1e-6);
    EXPECT_TRUE(w.ChartTool_Bal->active());

    // The cursor on the first minute shows its values (the first point too).
    w.Chart_MDblClick();
    w.ChartTool_M->setXValue(p->x[0]);
    EXPECT_TRUE(w.MainLabels[0]->text().startsWith("新:"));
    EXPECT_EQ(w.MainLabels[2]->text(),
              QString::fromStdString(p->shown.RawTime()[0].substr(6, 2) + ":" + p->shown.RawTime()[0].substr(8, 2)));
    // Every chart's cursor follows, Chart_F3 and Chart_F4 included.
    w.HoverChart = w.Charts[3];
    w.CursorTools[3]->setXValue(p->x[5]);
    EXPECT_DOUBLE_EQ(w.ChartTool_M->xValue(), p->x[5]);
    EXPECT_DOUBLE_EQ(w.CursorTools[1]->xValue(), p->x[5]);
    w.Chart_MDblClick();
    w.grab().save(outDir() + "/intraday_window.png");
}

// Two theme sets far apart, switched through the broadcast twice: every pane series, its legend and
// the per-point and axis colours come from the set in force, never from the one before; a window
// built after a switch draws the same.
TEST_F(IntradayWindow, ThemeSwitchesRecolourEverySeriesLegendAndAxis)
{
    // The built-in light theme and every colour of it turned around.
    const TThemeColors white = BuiltInTheme(), dark = vttest::turnedAround(white);
    auto check = [](TFrm_FS &w, const TThemeColors &s, const char *when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(w.SuperLargeSeries && w.DifSeries && w.VolSeries && w.MacdSeries);
        const std::pair<TChartSeries *, QColor> pens[] = {
            {w.VolSeries, s.label_bt},          {w.SuperLargeSeries, s.series_tdh_color},
            {w.LargeSeries, s.series_dh_color}, {w.RetailSeries, s.series_sh_color},
            {w.DifSeries, s.label_bt_white},    {w.DeaSeries, s.label_bt_yellow},
            {w.MacdSeries, s.fuchsia_color},
        };
        for (const auto &[series, colour] : pens)
            EXPECT_EQ(series->color().name().toStdString(), colour.name().toStdString()) << series->name().toStdString();
        // Each legend in its series' colour, so in the set's.
        int legends = 0;
        for (int p = 1; p < 5; ++p)
            for (QLabel *l : w.PaneLabels[size_t(p)]) {
                if (!l || l->isHidden() || l->text().isEmpty())
                    continue;
                TChartSeries *series = nullptr;
                for (const auto &[candidate, colour] : pens)
                    if (l->text().startsWith(candidate->title() + ":"))
                        series = candidate;
                ASSERT_NE(series, nullptr) << l->text().toStdString();
                EXPECT_EQ(l->palette().color(QPalette::WindowText).name().toStdString(), series->color().name().toStdString())
                    << l->text().toStdString();
                ++legends;
            }
        EXPECT_GE(legends, 5); // 成交量, 特大户, 大户, 散户, DIF, DEA, MACD: the panes shown
        // Rising and falling bars and the price labels in the set's up and down colours.
        for (TChartSeries *bars : {static_cast<TChartSeries *>(w.VolSeries), static_cast<TChartSeries *>(w.MacdSeries)})
            for (int i = 0; i < bars->count(); ++i) {
                const QColor c = bars->valueColor(i);
                ASSERT_TRUE(c == s.kup_color || c == s.kdown_color)
                    << bars->name().toStdString() << " " << i << " " << c.name().toStdString();
            }
        ASSERT_FALSE(w.Chart_M->leftAxis()->items().empty());
        for (const TAxisLabelItem &item : w.Chart_M->leftAxis()->items())
            EXPECT_TRUE(item.color == s.kup_color || item.color == s.kdown_color || item.color == QColor(128, 128, 128))
                << item.text.toStdString() << " " << item.color.name().toStdString();
    };

    const std::string c = code(0);
    storeWithReference(c, 5);
    theme = dark;
    TFrm_FS w(ctx);
    ASSERT_TRUE(shownStill(w, QSize(1200, 800), 1));
    ASSERT_TRUE(w.Pass());
    check(w, dark, "as built");
    TThemeColors before = theme;
    theme = white;
    w.ApplyTheme();
    check(w, white, "after the switch to the light set");
    // The screen audit's own theme check: no control keeps a colour of the set before.
    vttest::expectThemeFollowed(before, theme, &w, "after the switch to the light set");
    // With the cursor on an early minute, the legends there take the colours too.
    w.Chart_MDblClick();
    w.ChartTool_M->setXValue(w.Pass()->x[3]);
    before = theme;
    theme = dark;
    w.ApplyTheme();
    check(w, dark, "after the switch back, cursor on");
    vttest::expectThemeFollowed(before, theme, &w, "after the switch back, cursor on");
    w.Chart_MDblClick();

    theme = white;
    TFrm_FS later(ctx);
    ASSERT_TRUE(shownStill(later, QSize(1200, 800), 1));
    check(later, white, "built after the switch");
}

TEST_F(IntradayWindow, NoQuoteNoPercentScaleAndNoNightForADayContract)
{
    const std::string c = code(1);
    store(c, 0, 0);
    data.SessionKeyByCode[c] = "1500";
    TFrm_FS w(ctx);
    w.SetViewCode(c);
    w.setWindowTitle("Frm_FS_M");
    w.resize(900, 600);
    w.show();
    ASSERT_TRUE(waitPasses(w, 1));
    EXPECT_DOUBLE_EQ(w.RefPrice, 0);
    EXPECT_FALSE(w.ChartTool_Bal->active());
    EXPECT_FALSE(w.Button_Tool2->isEnabled()) << "夜 without a night session";
    ASSERT_TRUE(w.Pass());
    EXPECT_GT(w.Chart_M->leftAxis()->minimum(), w.Pass()->priceLow * 0.9) << "no scale centred on 0";
    for (TColorBandTool *b : w.NightBands)
        EXPECT_FALSE(b->active());

    // 夜 does nothing; 日 switches to the day template, 全 back; pressing the one down restarts nothing.
    w.Button_Tool2Click();
    EXPECT_TRUE(w.Button_Tool3->isChecked());
    w.Button_Tool1Click();
    ASSERT_TRUE(waitPasses(w, 1));
    EXPECT_EQ(w.SessionKey, "1500");
    EXPECT_TRUE(w.Button_Tool1->isChecked());
    const fs::TFsPassPtr before = w.Pass();
    w.Button_Tool1Click();
    EXPECT_EQ(w.Pass(), before);
    w.StopRefreshThread();
}

TEST_F(IntradayWindow, CompactWindowInAHostFollowsSetViewCode)
{
    store(code(0), 3, 0);
    store(code(1), 3, 0);
    {
        TScopedLock lock(2);
        data.TickStore[code(0)].PrevSettle = data.OsrStore[code(0)].Value1.front();
    }
    QWidget host;
    TFrm_FS_JH *w = compactIn(host, "Frm_FS_JH_BB", QSize(520, 460));
    ASSERT_TRUE(waitPasses(*w, 2));
    EXPECT_EQ(w->Code, code(0));
    ASSERT_TRUE(w->Pass());
    EXPECT_EQ(w->Pass()->code, code(0));
    EXPECT_EQ(w->Series_LN->count(), w->Pass()->ShownCount());
    EXPECT_EQ(w->Series_TDH->count(), w->Pass()->ShownCount());
    EXPECT_TRUE(w->Label_F[2]->text().startsWith("量:"));
    EXPECT_TRUE(w->MainLabels[3]->text().contains("%"));
    EXPECT_EQ(w->Label_M_Title->text(), vt::gbkToUtf16(LookupText(data.DisplayNameByCode, code(0))));
    host.grab().save(outDir() + "/intraday_compact.png");

    // The host's switch: stop, PendingCode, start.
    w->StopViewWorkers();
    w->SetViewCode(code(1));
    EXPECT_EQ(w->ViewCode(), code(1));
    w->StartViewWorkers();
    ASSERT_TRUE(vttest::spinUntil([&] { return w->Pass() && w->Pass()->code == code(1); }));
    EXPECT_EQ(w->Code, code(1));
    EXPECT_EQ(w->Label_M_Title->text(), vt::gbkToUtf16(LookupText(data.DisplayNameByCode, code(1))));

    // The theme broadcast recolours it.
    theme.form_color = QColor(1, 2, 3);
    theme.kup_color2 = QColor(200, 0, 0);
    theme.label_bt = QColor(90, 91, 92);
    w->ApplyTheme();
    EXPECT_EQ(w->Chart_M->color(), QColor(1, 2, 3));
    // The volume's legend reads in the theme's label colour, as the full window's does, never in
    // the toolkit's red that a light theme's white makes faint.
    EXPECT_EQ(w->Series_LN->color(), theme.label_bt);
    w->close();
}

TEST_F(IntradayWindow, CompactPassesLoseNoRecordTheRefreshMerged)
{
    const std::string c = code(0);
    const auto lines = osrLines(c);
    const size_t held = lines.size() - 40;
    // A server that knows only the held minutes; the main refresh brings the newer ones meanwhile.
    QTemporaryDir root;
    QDir().mkpath(root.filePath("userdata/osr"));
    {
        std::ofstream f(root.filePath(QString::fromStdString("userdata/osr/" + c + ".min")).toStdString());
        for (size_t i = 0; i < held; ++i)
            f << lines[i] << "\r\n";
    }
    vttest::DemoServer slow;
    ASSERT_EQ(slow.serve(root.path().toStdString()), "");
    data.UdpPort = slow.server->udpPort();
    store(c, 40, 0);

    auto *w = new TFrm_FS_JH(ctx);
    w->PassSlices = 1;
    w->SetViewCode(c);
    w->resize(400, 300);
    w->show();
    std::thread refresh([&] {
        for (size_t i = held; i < lines.size(); ++i) {
            MergeNewOsrRecord(data, lines[i], c);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    const bool passed = waitPasses(*w, 100, 60000);
    refresh.join();
    ASSERT_TRUE(waitPasses(*w, 2));
    w->close();
    ASSERT_TRUE(passed);

    TScopedLock lock(1);
    const TOsrSeries &s = data.OsrStore[c];
    const TOsrSeries want = parseOsr(lines, lines.size());
    EXPECT_EQ(s.RawTime(), want.RawTime());
    EXPECT_EQ(s.Value1, want.Value1);
}

// The crosshair's tags: the value at the mouse height on the right axis of the chart under the mouse,
// in that chart's own number form, and the minute under it on the main chart's time axis. Every
// pane's cursor line stands at the same pixel. A contract change takes the crosshair down, and the
// legends then show the new contract's newest minute.
TEST_F(IntradayWindow, CrosshairTagsAndAContractChange)
{
    storeWithReference(code(0), 3);
    storeWithReference(code(1), 3);
    TFrm_FS w(ctx);
    w.setWindowTitle("Frm_FS_M");
    w.resize(1600, 900);
    w.show();
    ASSERT_TRUE(waitPasses(w, 2));
    const fs::TFsPassPtr p = w.Pass();
    ASSERT_TRUE(p && p->ShownCount() > 20);

    auto move = [](TChart *c, QPoint at) {
        QMouseEvent e(QEvent::MouseMove, at, c->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
    };
    move(w.Chart_M, w.Chart_M->chartRect().center());
    EXPECT_FALSE(w.Label_Y->isVisibleTo(&w)) << "no tags while the cursors are off";
    w.Chart_MDblClick();

    const struct Case {
        const char *name;
        int chart;
        const char *pattern; // what the value tag reads like
    } cases[] = {
        {"price chart: the contract's decimals", 0, nullptr},
        {"volume chart: whole lots", 1, "^-?\\d+$"},
        {"money chart: two decimals", 2, "^-?\\d+\\.\\d\\d$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TChart *chart = w.Charts[size_t(c.chart)];
        const QRect plot = chart->chartRect();
        const QPoint at(plot.left() + plot.width() / 4, plot.top() + plot.height() / 3);
        move(chart, at);
        ASSERT_TRUE(w.Label_Y->isVisibleTo(&w));
        EXPECT_EQ(w.Label_Y->parentWidget(), chart);
        EXPECT_GE(w.Label_Y->x(), plot.right() - w.Label_Y->width()) << "on the value axis, at the right";
        EXPECT_LE(w.Label_Y->geometry().right(), chart->width() - 1) << "inside the chart";
        const double v = chart->rightAxis()->calcPosPoint(at.y());
        if (c.pattern) {
            EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(w.Label_Y->text()).hasMatch())
                << w.Label_Y->text().toStdString();
        } else {
            const std::string f = LookupText(data.PriceFormatByCode, code(0));
            EXPECT_EQ(w.Label_Y->text().toStdString(), vt::formatFloat(f.empty() ? "0.00" : f, v));
        }
        ASSERT_TRUE(w.Label_X->isVisibleTo(&w));
        EXPECT_EQ(w.Label_X->parentWidget(), w.Chart_M);
        // The minute the legends show: the market's minute nearest the line.
        const int shown = FindNearestIndexSorted(w.Series_NEW, w.ChartTool_M->xValue());
        ASSERT_GE(shown, 0);
        const std::string key = w.Pass()->shown.RawTime().at(size_t(shown)).substr(6, 4);
        EXPECT_EQ(w.Label_X->text().toStdString(), key.substr(0, 2) + ":" + key.substr(2, 2));
        EXPECT_EQ(w.Label_X->text().toStdString(), w.MainLabels[2]->text().toStdString());
        EXPECT_GE(w.Label_X->y(), w.Chart_M->chartRect().bottom()) << "on the time axis, below the plot";
    }
    // One vertical line through every pane: the same minute at the same pixel.
    const double x = w.ChartTool_M->xValue();
    for (size_t i = 1; i < w.Charts.size(); ++i) {
        if (!w.Charts[i]->isVisible())
            continue;
        EXPECT_DOUBLE_EQ(w.CursorTools[i]->xValue(), x) << "pane " << i;
        EXPECT_EQ(w.Charts[i]->bottomAxis()->calcXPosValue(x), w.Chart_M->bottomAxis()->calcXPosValue(x)) << "pane " << i;
    }

    // The host's contract change: stop, code, start.
    w.StopViewWorkers();
    w.SetViewCode(code(1));
    w.StartViewWorkers();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.Pass() && w.Pass()->code == code(1) && w.ShownCount() > 0; }));
    ASSERT_TRUE(waitPasses(w, 1));
    for (TCursorTool *t : w.CursorTools)
        EXPECT_FALSE(t->active()) << "no line left standing on the old contract's minute";
    EXPECT_FALSE(w.Label_X->isVisibleTo(&w));
    EXPECT_FALSE(w.Label_Y->isVisibleTo(&w));
    EXPECT_EQ(w.Label_M_Title->text(), vt::gbkToUtf16(LookupText(data.DisplayNameByCode, code(1))));
    EXPECT_TRUE(w.MainLabels[0]->text().startsWith("新:")) << w.MainLabels[0]->text().toStdString();
    EXPECT_TRUE(w.MainLabels[1]->text().startsWith("均:"));
    EXPECT_TRUE(w.PaneLabels[1][0]->text().startsWith("成交量:"));
    w.StopRefreshThread();
    w.grab().save(outDir() + "/intraday_window_1600.png");
}

// The legend strips over the charts whole in motion: while the crosshair sweeps under the main
// strip, the window is maximised, restored and resized, the day, night and whole-day buttons are
// pressed and the contract changes, the window shows every strip exactly as it paints itself.
TEST_F(IntradayWindow, LegendStripsStayWholeWhateverTheCrosshairAndTheWindowDo)
{
    storeWithReference(code(0), 3);
    storeWithReference(code(1), 3);
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *w = new TFrm_FS(ctx);
    w->setWindowTitle("Frm_FS_M");
    layout->addWidget(w);
    page.resize(1440, 810);
    page.show();
    ASSERT_TRUE(waitPasses(*w, 2));
    w->StopRefreshThread();
    auto strips = [&] {
        std::vector<QWidget *> v;
        for (QWidget *s : w->findChildren<QWidget *>())
            if (s->objectName().startsWith(QLatin1String("Panel_Lab")) && s->isVisible())
                v.push_back(s);
        return v;
    };
    ASSERT_GE(strips().size(), 2u);
    auto plot = [&] {
        TChart *m = w->Chart_M;
        return QRect(m->mapTo(&page, m->chartRect().topLeft()), m->chartRect().size());
    };
    auto check = [&](const std::string &when) {
        vttest::settle();
        std::string f;
        for (QWidget *s : strips())
            f += vttest::panelAgainstItsRender(s, when);
        return f;
    };
    auto sweep = [&](const std::string &when) {
        std::string f = vttest::sweepPast(&page, w->Panel_Lab_M, plot(), when);
        return f + check(when + ", after the sweep");
    };
    auto crosshairOn = [&] {
        const QRect p = plot();
        vttest::pointerAt(&page, {p.center().x(), p.center().y()}, QEvent::MouseButtonDblClick);
        ASSERT_TRUE(w->ChartTool_M->active());
    };
    crosshairOn();
    std::string faults = vttest::throughWindowMoves(&page, QSize(1366, 768), check, sweep);
    for (QPushButton *b : {w->Button_Tool1, w->Button_Tool2, w->Button_Tool3}) {
        if (!b->isVisible())
            continue;
        b->click();
        faults += check("session " + b->text().toStdString());
        faults += sweep("session " + b->text().toStdString());
    }
    w->StopViewWorkers();
    w->SetViewCode(code(1));
    w->StartViewWorkers();
    ASSERT_TRUE(vttest::spinUntil([&] { return w->Pass() && w->Pass()->code == code(1) && w->ShownCount() > 0; }));
    ASSERT_TRUE(waitPasses(*w, 1));
    w->StopRefreshThread();
    crosshairOn();
    faults += check("another contract");
    faults += sweep("another contract");
    EXPECT_EQ(faults, "");
}

// A window whose passes the test hands over itself, as the worker's draw hand-over does.
struct HandFedIntraday : TFrm_FS {
    using TFrm_FS::TFrm_FS;
    void HandOver(const fs::TFsPassPtr &p)
    {
        publishPass(p);
        AdaptCharts();
    }
};

// One on screen at 1200 x 800 after the worker's first pass, its worker stopped; null when no pass came.
class HandFedIntradayWindow : public IntradayWindow {
protected:
    std::unique_ptr<HandFedIntraday> handFed()
    {
        auto w = std::make_unique<HandFedIntraday>(ctx);
        w->setWindowTitle("Frm_FS_M");
        return shownStill(*w, QSize(1200, 800), 1) ? std::move(w) : nullptr;
    }
};

// A pass of the live market under the crosshair: it stays on the minute a trader put it on, and
// the legends show that minute as the new pass has it (the live minute's newest price), not the
// texts the pass before left.
TEST_F(HandFedIntradayWindow, TheCrosshairsMinuteReadsItsNewValuesAfterAPass)
{
    const std::string c = code(0);
    const auto lines = osrLines(c);
    const size_t held = lines.size() - 40;
    const struct Case {
        const char *name;
        size_t fromNewest; // the crosshair's minute, counted back from the newest of the pass
        double move;       // what the live (newest) minute's price does in the next pass
        size_t appended;   // minutes the next pass adds
    } cases[] = {
        {"the live minute's price moves", 0, 7, 0},
        {"a minute appended after the crosshair's", 0, 0, 1},
        {"an earlier minute while the live one moves", 12, 7, 1},
    };
    const std::string f = LookupText(data.PriceFormatByCode, c);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        store(c, lines.size() - held, parseOsr(lines, 1).Value1[0]);
        const auto window = handFed();
        ASSERT_TRUE(window);
        HandFedIntraday &w = *window;
        TOsrSeries before = parseOsr(lines, held);
        w.HandOver(fs::ComputeFsPass(before, w.SessionSlots, c, w.SessionKey, fs::FullWindowLines()));
        const fs::TFsPassPtr p = w.Pass();
        ASSERT_TRUE(p && p->ShownCount() > int(k.fromNewest) + 1);
        const int minute = p->ShownCount() - 1 - int(k.fromNewest);
        w.Chart_MDblClick();
        w.ChartTool_M->setXValue(p->x[size_t(minute)]);
        const std::string time = p->shown.RawTime()[size_t(minute)];

        TOsrSeries next = parseOsr(lines, held + k.appended);
        next.Value1[held - 1] += k.move;
        w.HandOver(fs::ComputeFsPass(next, w.SessionSlots, c, w.SessionKey, fs::FullWindowLines()));
        const fs::TFsPassPtr q = w.Pass();
        ASSERT_NE(q, p);
        ASSERT_TRUE(w.ChartTool_M->active()) << "the pass switched the crosshair off";
        const int now = FindNearestIndexSorted(w.Series_NEW, w.ChartTool_M->xValue());
        ASSERT_GE(now, 0);
        EXPECT_EQ(q->shown.RawTime().at(size_t(now)), time) << "the crosshair left its minute";
        EXPECT_EQ(w.MainLabels[2]->text().toStdString(), time.substr(6, 2) + ":" + time.substr(8, 2));
        const QString price = QStringLiteral("新:") +
                              QString::fromStdString(vt::formatFloat(f.empty() ? "0.00" : f, q->price.at(size_t(now))));
        EXPECT_TRUE(w.MainLabels[0]->text().startsWith(price))
            << w.MainLabels[0]->text().toStdString() << " where the pass has " << price.toStdString();
        EXPECT_GE(w.MainLabels[0]->width(), QFontMetrics(w.MainLabels[0]->font()).horizontalAdvance(w.MainLabels[0]->text()))
            << "the legend holds its text whole";
        // What the window reports of the minute under the cursors: that minute as the new pass draws it.
        const QVariantMap reported = w.property("vtCrosshairBar").toMap();
        EXPECT_EQ(reported.value("time").toString().toStdString(), time);
        EXPECT_DOUBLE_EQ(reported.value("price").toDouble(), q->price.at(size_t(now)));
        EXPECT_EQ(w.property("vtNewestMinute").toString().toStdString(), q->shown.RawTime().back());
        EXPECT_EQ(w.property("vtCode").toString().toStdString(), c) << "whose minutes they are";
        w.Chart_MDblClick();
        EXPECT_TRUE(w.property("vtCrosshairBar").toMap().isEmpty()) << "nothing under cursors that are off";
    }
}

// The crosshair's two tags name what its legends show and stand at its line and value: over a
// minute the market has no record of (a gap in the feed), the time tag reads the minute whose
// values the legends show, not the slot's own time; and once the window is resized under them
// (maximised), both tags stand at the line and the value again, not where they were.
TEST_F(HandFedIntradayWindow, TheCrosshairsTagsNameTheMinuteItsLegendsShow)
{
    const std::string c = code(0);
    std::vector<std::string> lines = osrLines(c);
    const size_t held = lines.size() - 40;
    store(c, lines.size() - held, parseOsr(lines, 1).Value1[0]);
    const auto window = handFed();
    ASSERT_TRUE(window);
    HandFedIntraday &w = *window;
    // A minute missing from the records, well inside the session shown.
    const TOsrSeries whole = parseOsr(lines, held);
    const fs::TFsPassPtr full = fs::ComputeFsPass(whole, w.SessionSlots, c, w.SessionKey, fs::FullWindowLines());
    ASSERT_TRUE(full && full->ShownCount() > 30);
    const size_t gap = full->shown.RawTime().size() - 12;
    const std::string missing = full->shown.RawTime()[gap];
    const double slot = full->x[gap];
    lines.erase(std::find_if(lines.begin(), lines.end(),
                             [&](const std::string &l) { return l.find(missing) != std::string::npos; }));
    w.HandOver(fs::ComputeFsPass(parseOsr(lines, held - 1), w.SessionSlots, c, w.SessionKey, fs::FullWindowLines()));
    ASSERT_EQ(w.Pass()->ShownCount() + 1, full->ShownCount());

    auto move = [](TChart *chart, QPoint at) {
        QMouseEvent e(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &e);
    };
    w.Chart_MDblClick();
    TChart *m = w.Chart_M;
    m->layoutAxes();
    const QPoint at(m->bottomAxis()->calcXPosValue(slot), m->chartRect().top() + m->chartRect().height() / 3);
    move(m, at);
    ASSERT_TRUE(w.Label_X->isVisibleTo(&w));
    const int shown = FindNearestIndexSorted(w.Series_NEW, w.ChartTool_M->xValue());
    ASSERT_GE(shown, 0);
    const std::string minute = w.Pass()->shown.RawTime().at(size_t(shown));
    ASSERT_NE(minute, missing);
    const std::string hhmm = minute.substr(6, 2) + ":" + minute.substr(8, 2);
    EXPECT_EQ(w.MainLabels[2]->text().toStdString(), hhmm) << "the legends show the minute nearest the line";
    EXPECT_EQ(w.Label_X->text().toStdString(), hhmm)
        << "the time tag names another minute than the legends (" << missing << " has no record)";
    EXPECT_EQ(w.property("vtCrosshairBar").toMap().value("time").toString().toStdString(), minute);

    const double value = m->rightAxis()->calcPosPoint(at.y());
    for (QSize size : {QSize(1600, 900), QSize(1200, 800)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        w.resize(size);
        QApplication::processEvents();
        m->layoutAxes();
        ASSERT_TRUE(w.Label_X->isVisibleTo(&w));
        ASSERT_TRUE(w.Label_Y->isVisibleTo(&w));
        const int line = m->bottomAxis()->calcXPosValue(w.ChartTool_M->xValue());
        EXPECT_LE(std::abs(w.Label_X->geometry().center().x() - line), 1) << "the time tag stayed where it was";
        EXPECT_GE(w.Label_X->y(), m->chartRect().bottom()) << "on the time axis, below the plot";
        EXPECT_LE(std::abs(w.Label_Y->geometry().center().y() - m->rightAxis()->calcYPosValue(value)), 1)
            << "the value tag stayed where it was";
        EXPECT_EQ(w.Label_X->text().toStdString(), hhmm);
    }
}

// The crosshair's value tag at the height of an axis label of each pane: the label gives way to
// the tag, which stands over it opaque (a label half hidden under it read as another number).
TEST_F(IntradayWindow, AxisLabelsGiveWayToTheCrosshairsTags)
{
    storeWithReference(code(0), 3);
    TFrm_FS w(ctx);
    w.setWindowTitle("Frm_FS_M");
    ASSERT_TRUE(shownStill(w, QSize(1440, 810)));
    w.Chart_MDblClick();
    for (int pane : {0, 1, 2}) {
        SCOPED_TRACE("pane " + std::to_string(pane));
        TChart *c = w.Charts[size_t(pane)];
        c->repaintNow();
        const auto labels = c->rightAxis()->shownLabels();
        ASSERT_GE(labels.size(), 2u);
        const QPoint at(c->chartRect().center().x(), labels[labels.size() / 2].box.center().y());
        QMouseEvent e(QEvent::MouseMove, at, c->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
        ASSERT_TRUE(w.Label_Y->isVisibleTo(&w));
        ASSERT_EQ(w.Label_Y->parentWidget(), c);
        std::string under;
        for (const std::string &p : vttest::legibilityProblems(c))
            if (p.find("Label_Y") != std::string::npos || p.find("Label_X") != std::string::npos)
                under += "\n  " + p;
        EXPECT_TRUE(under.empty()) << "an axis label under a tag:" << under;
    }
}

// Both windows at the terminal's size on demo data, the compact one too (the tables give it less).
TEST_F(IntradayWindow, LegibleAtTheTerminalsSize)
{
    storeWithReference(code(0), 3);
    const struct Case {
        const char *name;
        bool compact;
    } cases[] = {{"intraday", false}, {"compact intraday", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TIntradayView> w(newView(c.compact));
        w->SetViewCode(code(0));
        ASSERT_TRUE(shownStill(*w, QSize(1600, 900)));
        QApplication::processEvents();
        ASSERT_GT(w->ShownCount(), 20);
        vttest::expectLegible(w.get(), c.name);
        // The volume chart's labels are whole lots.
        TChart *volume = c.compact ? static_cast<TFrm_FS_JH *>(w.get())->Chart_F2 : w->Charts[1];
        for (const TAxisShownLabel &l : volume->leftAxis()->shownLabels())
            EXPECT_FALSE(l.text.contains('.')) << l.text.toStdString();
        w->grab().save(outDir() + (c.compact ? "/intraday_compact_1600.png" : "/intraday_1600.png"));
    }
}

// The compact window beside a table at the smallest main window is narrow: its main legend ends at
// the last value that fits ("幅:+4." was the amplitude cut), and shows them all again when wider.
TEST_F(IntradayWindow, CompactLegendLeavesOutWholeWhatHasNoRoom)
{
    storeWithReference(code(0), 3);
    QWidget host;
    TFrm_FS_JH *w = compactIn(host, "Frm_FS_JH_BBZJ", QSize(520, 300));
    ASSERT_TRUE(waitPasses(*w, 2));
    w->StopRefreshThread();
    QApplication::processEvents();
    for (const int width : {340, 300, 260, 520}) {
        SCOPED_TRACE(width);
        host.resize(width, 300);
        QApplication::processEvents();
        w->ShowLabelsAt(w->ShownCount() - 1); // as a pass does: the labels shown again with new texts
        QApplication::processEvents();
        int shown = 0;
        for (QLabel *l : {w->MainLabels[0], w->MainLabels[1], w->MainLabels[2], w->MainLabels[3]}) {
            if (!l->isVisibleTo(w))
                continue;
            ++shown;
            const QRect at(l->mapTo(w, QPoint(0, 0)), l->size());
            EXPECT_LE(at.right(), w->Chart_M->width()) << l->text().toStdString() << " runs off the chart";
            EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text())) << l->text().toStdString();
        }
        if (width == 520) {
            EXPECT_EQ(shown, 4) << "every value back with the room";
        }
        vttest::expectLegible(w, "compact intraday " + std::to_string(width) + " px wide");
    }
    w->close();
}

// The compact window's money pane stacks two value axes on its left side: the super-large change's
// over the upper half and the retail change's over the lower one. Whatever the values, the upper
// axis' lowest label and the lower axis' highest meet at the middle; no label of the pane may stand
// over another ("-0.08" stood over "0.06").
TEST_F(IntradayWindow, CompactMoneyPaneLabelsNeverStandOverEachOther)
{
    storeWithReference(code(0), 3);
    const struct Case {
        const char *name;
        std::vector<double> superLarge, retail;
        int height;
    } cases[] = {
        {"the tour's pair, beside the money-flow table", {0.08, -0.08, 0.03}, {0.06, -0.06, 0.01}, 300},
        {"retail of one sign, at the table's full height", {0.08, -0.08, 0.03}, {0.06, 0, 0.01}, 460},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_unique<TFrm_FS_JH>(ctx);
        w->SetViewCode(code(0));
        ASSERT_TRUE(shownStill(*w, QSize(520, c.height)));
        QApplication::processEvents();
        ASSERT_GT(w->ShownCount(), 20);
        // The pane's two bar series with these values along the shown minutes.
        for (auto [series, values] : {std::pair{w->Series_TDH, &c.superLarge}, std::pair{w->Series_SH, &c.retail}}) {
            series->clear();
            for (int i = 0; i < w->ShownCount(); ++i)
                series->addXY(i, (*values)[size_t(i) % values->size()]);
        }
        w->AdaptCharts();
        TChart *pane = w->Chart_F1;
        pane->layoutAxes();
        std::vector<TAxisShownLabel> all;
        for (TChartAxis *a : {pane->leftAxis(), pane->rightAxis(), pane->bottomAxis(), pane->customAxis(0)})
            for (const TAxisShownLabel &l : a->shownLabels())
                all.push_back(l);
        ASSERT_FALSE(all.empty());
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE(all[i].box.intersects(all[j].box))
                    << all[i].text.toStdString() << " over " << all[j].text.toStdString() << " by "
                    << (all[i].box & all[j].box).width() << "x" << (all[i].box & all[j].box).height() << " px";
        // Each half keeps labels of its own.
        EXPECT_FALSE(pane->leftAxis()->shownLabels().empty());
        EXPECT_FALSE(pane->customAxis(0)->shownLabels().empty());
        vttest::expectLegible(w.get(), c.name);
        w->close();
    }
}

// The main strip's help glyph times one pass of the worker and reports it; the click itself never
// waits for the network, even while the server keeps the worker's request unanswered. The compact
// window's lower glyph puts the three time axes back to their full span.
TEST_F(IntradayWindow, HelpGlyphsTimeAPassAndResetTheAxes)
{
    store(code(0), 0, 0);
    const struct Case {
        const char *name;
        bool compact;
    } cases[] = {{"full window", false}, {"compact window", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vttest::SilentUdpServer silent;
        data.UdpPort = silent.port();
        TIntradayView *w = newView(c.compact);
        w->PassSlices = 200; // long waits: the timed pass is the one the click asks for
        w->SetViewCode(code(0));
        w->resize(pageSize(c.compact));
        w->show();
        ASSERT_TRUE(waitPasses(*w, 1));

        QElapsedTimer t;
        t.start();
        QTest::mouseClick(w->GPButton_M_help, Qt::LeftButton);
        EXPECT_LT(t.elapsed(), 500) << "the click waited for the network";
        QMessageBox *box = nullptr;
        ASSERT_TRUE(vttest::spinUntil([&] { return (box = w->findChild<QMessageBox *>("TimedPassReport")) != nullptr; },
                                      15000));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)? 计算完毕  (\\d+)ms  $"))
                .match(box->text());
        ASSERT_TRUE(m.hasMatch()) << box->text().toStdString();
        EXPECT_GE(m.captured(2).toInt(), 1500) << "the pass timed includes the request's wait";
        EXPECT_FALSE(box->isModal());
        box->close();

        if (auto *mini = dynamic_cast<TFrm_FS_JH *>(w)) {
            for (TChart *ch : {mini->Chart_M, mini->Chart_F1, mini->Chart_F2})
                ch->bottomAxis()->setMinMax(40, 90);
            QTest::mouseClick(mini->GPButton_F_help, Qt::LeftButton);
            for (TChart *ch : {mini->Chart_M, mini->Chart_F1, mini->Chart_F2}) {
                EXPECT_DOUBLE_EQ(ch->bottomAxis()->minimum(), 0) << ch->objectName().toStdString();
                EXPECT_DOUBLE_EQ(ch->bottomAxis()->maximum(), 345) << ch->objectName().toStdString();
                EXPECT_DOUBLE_EQ(ch->bottomAxis()->increment(), 30) << ch->objectName().toStdString();
            }
        }
        t.restart();
        w->close();
        EXPECT_LT(t.elapsed(), 500);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The "?" of the sub-charts have no article: each asks the viewer for none (an empty id), which
// says so in one line, where they did nothing. The compact window's one still resets the axes.
TEST_F(IntradayWindow, SubChartHelpGlyphsSayTheyHaveNoArticle)
{
    store(code(0), 0, 0);
    std::vector<std::string> opened;
    ctx.openArticle = [&](const std::string &id, double width, double height) {
        opened.push_back(id + " " + std::to_string(width) + "x" + std::to_string(height));
    };
    const struct Case {
        bool compact;
        const char *button;
    } cases[] = {
        {false, "GPButton_F1_help"}, {false, "GPButton_F2_help"}, {false, "GPButton_F3_help"},
        {false, "GPButton_F4_help"}, {true, "GPButton_F_help"},
    };
    vttest::SilentUdpServer silent;
    data.UdpPort = silent.port();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        std::unique_ptr<TIntradayView> w(newView(c.compact));
        w->SetViewCode(code(0));
        w->resize(pageSize(c.compact));
        w->show();
        auto *b = w->findChild<QPushButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        opened.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(opened, std::vector<std::string>{" 0.000000x0.000000"});
        w->close();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(IntradayTimedPass, ReportText)
{
    const TDateTime at = *vt::encodeDateTime(2026, 12, 15, 9, 30, 5);
    EXPECT_EQ(fs::TimedPassText(at, 1234), QStringLiteral("2026-12-15 09:30:05 计算完毕  1234ms  "));
    EXPECT_EQ(fs::TimedPassText(at, 0), QStringLiteral("2026-12-15 09:30:05 计算完毕  0ms  "));
}

// Both windows while their worker waits on a server that takes the request and never answers: the
// host's retarget and the close return at once, and the new contract is drawn from the store
// without waiting for the old request's time-out (2 s).
TEST_F(IntradayWindow, RetargetAndCloseWhileARequestWaitsOnASilentServer)
{
    enum class Via { StopSetStart, Retarget };
    struct Case {
        const char *name;
        bool compact;
        Via via;
    };
    const Case cases[] = {
        {"full window, stop / code / start", false, Via::StopSetStart},
        {"compact window, the host's retarget", true, Via::Retarget},
        {"compact window, stop / code / start", true, Via::StopSetStart},
    };
    store(code(0), 0, 0);
    store(code(1), 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vttest::SilentUdpServer silent;
        data.UdpPort = silent.port();
        TIntradayView *w = newView(c.compact);
        w->PassSlices = 1;
        w->SetViewCode(code(0));
        w->resize(500, 420);
        w->show();
        ASSERT_TRUE(waitPasses(*w, 1)) << "the first pass draws the store without a request";
        ASSERT_TRUE(vttest::spinUntil([&] { return silent.received(); }, 5000)) << "the second pass asked the server";

        QElapsedTimer t;
        t.start();
        if (c.via == Via::Retarget) {
            w->RetargetView(code(1));
        } else {
            w->StopViewWorkers();
            w->SetViewCode(code(1));
            w->StartViewWorkers();
        }
        const qint64 retarget = t.elapsed();
        ASSERT_TRUE(vttest::spinUntil([&] { return w->Pass() && w->Pass()->code == code(1); }));
        const qint64 shown = t.elapsed();
        EXPECT_EQ(w->Code, code(1));
        EXPECT_GT(w->ShownCount(), 0);
        ASSERT_TRUE(vttest::spinUntil([&] { return silent.received(); }, 5000))
            << "the new contract is asked for in turn";

        t.restart();
        w->close();
        const qint64 closing = t.elapsed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_LT(retarget, 500) << "the retarget waited for the request's time-out";
        EXPECT_LT(shown, 1500) << "the new contract waited for the old request's time-out";
        EXPECT_LT(closing, 500) << "closing waited for the request's time-out";
    }
}

#endif
