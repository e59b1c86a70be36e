// The sector K-line window: groups, maximising and the icon dialog on a window without data; its
// quote block; stopping while a pass runs; and, in a signed-in demo terminal, "dp" and a sector
// opened from the main window's sector choice with bars, legends, divergence chart and quote.
#include "kline_sector/Kxianbk.h"
#include "analytics/Liveday.h"
#include "kline_sector/Kxianbkhost.h"
#include "kline/Barmerge.h"
#include "kline/Klinelayout.h"

#include "common/Codetable.h"
#include "chart/ChartFormat.h"
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "settings/Seticon.h"
#include "settings/Setzbz.h"
#include "shell/ViewFactory.h"
#include "tests/support/Legibility.h"
#include "tests/support/Spin.h"

#include <QApplication>
#include <QTest>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#ifdef VT_WITH_POSITIONS
#include "positions/Positionshost.h"
#endif
#ifdef VT_WITH_SECTORS
#include "sectors/Bkfx.h"
#include "sectors/Bkqs.h"
#include "sectors/Dpqs.h"
#include "sectors/Sectorhost.h"
#include "widgets/GridView.h"
#include <QMouseEvent>
#endif

namespace {

template <typename F>
bool spinUntil(F done, int ms = 30000)
{
    return vttest::spinUntil(done, ms);
}

// A window over no main window: groups from a file of the test's own.
class SectorKlineWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        theme = BuiltInTheme();
    }

    TFrm_KX_BK *make(const QByteArray &groups)
    {
        const QString path = dir.filePath("zhibiao_bk.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(groups);
        f.close();
        TSectorKlineContext c;
        c.theme = &theme;
        c.groupsFile = path;
        c.data = data.get();
        window = std::make_unique<TFrm_KX_BK>(c);
        window->resize(1100, 700);
        return window.get();
    }

    QTemporaryDir dir;
    TThemeColors theme;
    std::unique_ptr<TEngineData> data; // none unless a test sets it
    std::unique_ptr<TFrm_KX_BK> window;
};

TEST_F(SectorKlineWindow, ASignalPictureSettingThatIsNotANumberIsLoggedAndTheStartGoesOn)
{
    data = std::make_unique<TEngineData>();
    data->LongMarkIcon = "abc";
    PeriodSeriesAt(data->IndexBarStore, "dp", "min3") = TKSeries();
    TFrm_KX_BK *w = make("[G]\r\nNameStr=g\r\nchartCount=1\r\nIndicators0=itDKX::18::\r\n");
    w->show();
    ASSERT_TRUE(spinUntil([&] { return w->passCount() > 0; }));
    EXPECT_EQ(w->core->cursorTools[0]->series(), w->core->Series_K) << "the cursors were bound after the failure";
    EXPECT_TRUE(w->core->Pass() && w->core->Pass()->bars.empty()) << "an empty store entry: an empty chart";
    window.reset();
}

// A window whose quote block is hidden (the combined pages) shows no price there, so it reports
// none: a 0 would read as a quote of 0 beside the chart's live close.
TEST_F(SectorKlineWindow, AHiddenQuoteBlockReportsNoPrice)
{
    data = std::make_unique<TEngineData>();
    PeriodSeriesAt(data->IndexBarStore, "dp", "min3") = TKSeries();
    TTickRecord dp;
    dp.Code = "dp";
    dp.Open = 1730.0;
    dp.Last = 1736.5;
    data->ProductTickStore["dp"] = dp;
    TFrm_KX_BK *w = make("");
    w->SetRightPanelVisible(false);
    w->show();
    ASSERT_TRUE(spinUntil([&] { return w->passCount() > 0; }));
    EXPECT_FALSE(w->property("vtQuotePrice").isValid());

    w->scGPGlyphButton5Click(); // the block shown: its price follows the store
    ASSERT_TRUE(spinUntil([&] { return w->property("vtQuotePrice").isValid(); }));
    EXPECT_EQ(w->property("vtQuotePrice").toDouble(), 1736.5);

    w->scGPGlyphButton5Click(); // hidden again
    EXPECT_FALSE(w->property("vtQuotePrice").isValid());
    window.reset();
}

// The bar-information panel writes an index's prices to one decimal, its change too; the legends
// keep two.
TEST_F(SectorKlineWindow, TheTipPanelWritesPricesToOneDecimal)
{
    data = std::make_unique<TEngineData>();
    TKSeries &bars = PeriodSeriesAt(data->IndexBarStore, "dp", "min3");
    const kline::TBarLine rows[] = {{"2612180903", 1730.25, 1736.5, 1729.75, 1733.5, 100, 2000, 1, 1, 1, 1},
                                    {"2612180906", 1733.5, 1742.86, 1732.04, 1741.53, 100, 2000, 1, 1, 1, 1}};
    for (const kline::TBarLine &r : rows)
        kline::AppendBarLine(bars, r, 0);
    TFrm_KX_BK *w = make("[G]\r\nNameStr=g\r\nchartCount=1\r\nIndicators0=itKMA::5::\r\n");
    w->show();
    ASSERT_TRUE(spinUntil([&] { return w->core->Pass() && w->core->Pass()->bars.size() == 2; }));
    w->core->ShowLabelAt(1);
    const struct {
        const char *label, *text;
    } shown[] = {{"Label_TS_open", "1733.5"},  {"Label_TS_high", "1742.9"}, {"Label_TS_low", "1732.0"},
                 {"Label_TS_close", "1741.5"}, {"Label_TS_zd", "▲8.0"},     {"Label_TS_zdf", "+0.46%"}};
    for (const auto &e : shown) {
        QLabel *l = w->Panel_TS->Value(e.label);
        ASSERT_NE(l, nullptr) << e.label;
        EXPECT_EQ(l->text(), QString::fromUtf8(e.text)) << e.label;
    }
    window.reset();
}

// A sector index of five digits in the window at the size the terminal gives it, six panes: the
// crosshair put on a bar stays on it (by its time) while the bars refresh under it, the tip panel
// shows that bar as the candles draw it, to one decimal, and hides no legend of the panes below,
// at the terminal's sizes down to its smallest window.
TEST_F(SectorKlineWindow, TheTipFollowsItsBarThroughARefreshAndHidesNoLegend)
{
    data = std::make_unique<TEngineData>();
    auto bar = [](int i) {
        char t[32];
        std::snprintf(t, sizeof t, "261218%02d%02d", 9 + (i * 3) / 60, (i * 3) % 60);
        const double c = 14400 + 40 * std::sin(i / 7.0);
        return kline::TBarLine{t, c - 3, c + 9.5, c - 11.25, c, 123456, 2345678, 1, 1, 1, 1};
    };
    {
        TScopedLock lock(3);
        TKSeries &bars = PeriodSeriesAt(data->IndexBarStore, "block_3", "min3");
        for (int i = 0; i < 80; ++i)
            kline::AppendBarLine(bars, bar(i), 0);
    }
    TFrm_KX_BK *w = make("[G]\r\nNameStr=g\r\nchartCount=6\r\nIndicators0=itKMA::5,10::\r\nIndicators1=itVOL::5::\r\n"
                         "Indicators2=itMACD\r\nIndicators3=itZJ\r\nIndicators4=itDKX\r\nIndicators5=itBOLL\r\n");
    w->StopViewWorkers();
    w->SetViewCode("block_3");
    w->resize(1180, 700); // the sector page's room in the terminal's window on a 1600 x 900 screen
    w->show();
    w->StartViewWorkers();
    ASSERT_TRUE(spinUntil([&] { return w->core->Pass() && w->core->Pass()->bars.size() == 80; }));
    QApplication::processEvents();
    w->core->ToggleCrosshair();
    w->core->StepCursor(-5);
    const int before = w->core->CursorBar();
    ASSERT_EQ(before, 74);
    const std::string time = w->core->Pass()->barTimes[size_t(before)];

    {
        TScopedLock lock(3);
        TKSeries &bars = PeriodSeriesAt(data->IndexBarStore, "block_3", "min3");
        bars.High[size_t(before)] += 20; // the bar under the crosshair reads another high now
        kline::AppendBarLine(bars, bar(80), 0);
    }
    ASSERT_TRUE(spinUntil([&] { return w->core->Pass() && w->core->Pass()->bars.size() == 81; }));
    QApplication::processEvents();
    ASSERT_TRUE(w->core->CrosshairOn());
    const int now = w->core->CursorBar();
    ASSERT_GE(now, 0);
    EXPECT_EQ(w->core->Pass()->barTimes.at(size_t(now)), time) << "the crosshair left its bar";
    const TCandleSeries *k = w->core->Series_K;
    const struct {
        const char *label;
        double value;
    } rows[] = {{"Label_TS_open", k->openValues().at(size_t(now))},
                {"Label_TS_high", k->highValues().at(size_t(now))},
                {"Label_TS_low", k->lowValues().at(size_t(now))},
                {"Label_TS_close", k->closeValues().at(size_t(now))}};
    for (const auto &r : rows)
        EXPECT_EQ(w->Panel_TS->Value(r.label)->text(), chartFormatFloat(QStringLiteral("0.0"), r.value)) << r.label;
    EXPECT_EQ(w->property("vtCrosshairBar").toMap().value("time").toString().toStdString(), time);

    // At the room the terminal gives the window on a 1600 x 900 screen, on 1366 x 768 and at the
    // smallest main window, the window resized under the panel on screen.
    const struct {
        const char *where;
        QSize size;
    } rooms[] = {{"1600 x 900", {1180, 700}}, {"1366 x 768", {968, 602}}, {"smallest window", {767, 450}}};
    for (const auto &r : rooms) {
        SCOPED_TRACE(r.where);
        w->resize(r.size);
        QApplication::processEvents();
        ASSERT_TRUE(w->Panel_TS->isVisible());
        TChart *next = w->core->charts[1];
        ASSERT_TRUE(next->isVisibleTo(w));
        EXPECT_LT(w->Panel_TS->geometry().bottom(), QRect(next->mapTo(w, QPoint(0, 0)), next->size()).top())
            << "the panel reaches into the next pane";
        std::string hidden;
        for (const std::string &p : vttest::legibilityProblems(w))
            if (p.find("Panel_TS") != std::string::npos)
                hidden += "\n  " + p;
        EXPECT_TRUE(hidden.empty()) << hidden;
    }
    window.reset();
}

TEST_F(SectorKlineWindow, WithoutGroupsKeepsItsKeyAndHidesEveryButton)
{
    TFrm_KX_BK *w = make("");
    w->show();
    ASSERT_TRUE(w->Shown);
    EXPECT_TRUE(w->GroupKeys.empty());
    EXPECT_EQ(w->GroupKey(), "ZJFX_XX");
    for (QPushButton *b : w->GroupButtons)
        EXPECT_FALSE(b->isVisibleTo(w));
    // A button past the file's sections (it was named before the file lost them) keeps the group.
    w->GroupButtonClick(2);
    EXPECT_EQ(w->GroupKey(), "ZJFX_XX");
    EXPECT_TRUE(w->RunK && w->RunFB) << "the workers run again";
    w->TogglePaneMaximise(1);
    EXPECT_TRUE(w->GroupMap().empty()) << "maximising never inserts a group";
    EXPECT_FALSE(w->core->paneMaximised);
}

// Every "?" of the window answers: the divergence chart's opens its article at 600 x 520 pixels;
// the panes' have no article of their own and ask the viewer for none (an empty id), which says
// so, where they did nothing.
TEST_F(SectorKlineWindow, EveryHelpGlyphAnswers)
{
    std::vector<std::string> opened;
    TFrm_KX_BK *w = make("[G]\r\nNameStr=g\r\nchartCount=3\r\nIndicators0=itKMA::5,10::\r\nIndicators1=itDKX\r\n"
                         "Indicators2=itVOL::5::\r\n");
    window.reset();
    TSectorKlineContext c;
    c.theme = &theme;
    c.groupsFile = dir.filePath("zhibiao_bk.ini");
    c.openArticle = [&](const std::string &id, int width, int height) {
        opened.push_back(id + " " + std::to_string(width) + "x" + std::to_string(height));
    };
    window = std::make_unique<TFrm_KX_BK>(c);
    w = window.get();
    w->resize(1100, 700);
    w->show();
    ASSERT_TRUE(spinUntil([&] { return w->core->Series_K != nullptr; }));
    const struct {
        const char *button;
        const char *answer;
    } cases[] = {
        {"scGPGlyphButton6", "2311291222001 600x520"},
        {"GPButton_M_help", " 0x0"},
        {"GPButton_F1_help", " 0x0"},
        {"GPButton_F2_help", " 0x0"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.button);
        auto *b = w->findChild<QPushButton *>(QString::fromLatin1(k.button));
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisibleTo(w));
        opened.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], k.answer);
    }
    window.reset();
}

TEST_F(SectorKlineWindow, MaximisesOnlyAMoneyPaneAndRestores)
{
    TFrm_KX_BK *w = make("[G]\r\nNameStr=g\r\nchartCount=4\r\nIndicators0=itKMA::5,10::\r\nIndicators1=itMACD\r\n"
                         "Indicators2=itZJ\r\nIndicators3=itVOL\r\n[H]\r\nNameStr=h\r\nchartCount=1\r\n"
                         "Indicators0=itKMA\r\n");
    w->show();
    ASSERT_TRUE(spinUntil([&] { return w->core->Series_K != nullptr; }));
    ASSERT_EQ(w->GroupKey(), "G");
    EXPECT_TRUE(w->GroupButtons[1]->isVisibleTo(w));
    EXPECT_FALSE(w->GroupButtons[2]->isVisibleTo(w));
    const size_t groups = w->GroupMap().size();
    for (int pane : {-1, 0, 1, 3, 4, 6, 99}) {
        w->TogglePaneMaximise(pane);
        EXPECT_FALSE(w->core->paneMaximised) << "pane " << pane;
    }
    EXPECT_EQ(w->GroupMap().size(), groups);

    TChart *money = w->core->charts[2];
    w->TogglePaneMaximise(2);
    ASSERT_TRUE(w->core->paneMaximised);
    EXPECT_FALSE(w->core->charts[1]->isVisibleTo(w));
    EXPECT_FALSE(w->core->charts[3]->isVisibleTo(w));
    EXPECT_EQ(money->height(), w->core->height() - 4 + 1 - w->core->charts[0]->height());
    EXPECT_DOUBLE_EQ(money->customAxis(1)->startPosition(), 67);
    w->TogglePaneMaximise(2);
    EXPECT_FALSE(w->core->paneMaximised);
    EXPECT_TRUE(w->core->charts[1]->isVisibleTo(w));
    EXPECT_DOUBLE_EQ(money->customAxis(1)->startPosition(), 2);

    // A group button restores the layout and switches the group.
    w->TogglePaneMaximise(2);
    w->GroupButtonClick(1);
    EXPECT_FALSE(w->core->paneMaximised);
    EXPECT_EQ(w->GroupKey(), "H");
    ASSERT_TRUE(spinUntil([&] { return w->core->paneCount == 1; }));
}

// The signal-icon dialog as the factory makes it, counting how often it is built.
class TestIconDialog : public TFrm_SetIcon {
public:
    TestIconDialog() { ++built; }
    static inline int built = 0;
};

TEST_F(SectorKlineWindow, TheIconDialogOpensOnceAndHoldsAGuardedOwner)
{
    vt::registerView(QStringLiteral("TFrm_SetIcon"), [] { return new TestIconDialog; });
    TFrm_KX_BK *w = make("");
    QWidget *first = w->N1Click();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(w->N1Click(), first) << "a second click brings the same dialog forward";
    EXPECT_EQ(TestIconDialog::built, 1);
    QPointer<TestIconDialog> dialog(static_cast<TestIconDialog *>(first));
    EXPECT_EQ(dialog->OwnerKline, w);
    window.reset();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->OwnerKline, nullptr) << "the owner pointer clears when the window goes";
    delete dialog.data();
}

TEST_F(SectorKlineWindow, TheGroupManagerEditsTheSectorFileForThisWindow)
{
    vt::registerView(QStringLiteral("TFrm_ZBZ"), [] { return new TFrm_ZBZ; });
    TFrm_KX_BK *w = make("[G]\r\nNameStr=g\r\nchartCount=1\r\nIndicators0=itKMA::5::\r\n");
    std::unique_ptr<QWidget> opened(w->N_BK_ZBZClick());
    auto *manager = qobject_cast<TFrm_ZBZ *>(opened.get());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->FileStem, "zhibiao_bk");
    EXPECT_EQ(manager->GroupFilePath(), dir.filePath("zhibiao_bk.ini")) << "the window's own file";
    EXPECT_EQ(manager->OwnerChartBK, w) << "its apply reloads the sector window";
    EXPECT_EQ(manager->OwnerChart, nullptr);
    EXPECT_TRUE(manager->isVisible());
}

TEST_F(SectorKlineWindow, ClosingWhileAPassRunsStopsBothWorkers)
{
    TFrm_KX_BK *w = make("[G]\r\nNameStr=g\r\nchartCount=2\r\nIndicators0=itKMA\r\nIndicators1=itZJ\r\n");
    std::atomic<bool> inPass{false}, release{false};
    w->onBarPass = [&] {
        inPass = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    w->show();
    ASSERT_TRUE(spinUntil([&] { return inPass.load(); }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release = true;
    });
    QElapsedTimer t;
    t.start();
    QPointer<TFrm_KX_BK> guard(window.release()); // a closed window frees itself
    w->close();
    EXPECT_LT(t.elapsed(), 3000);
    releaser.join();
    EXPECT_FALSE(w->RunK);
    EXPECT_FALSE(w->RunFB);
    EXPECT_EQ(w->passCount(), 1) << "the pass in progress ran to its end, no further one";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);

    // Freed without a close while both workers run: the destructor stops them.
    TFrm_KX_BK *again = make("[G]\r\nNameStr=g\r\nchartCount=1\r\nIndicators0=itKMA\r\n");
    again->show();
    ASSERT_TRUE(spinUntil([&] { return again->passCount() > 0 && again->quotePassCount() > 0; }));
    window.reset();
}

TEST(SectorKlineQuote, IndexBlockValuesAndColours)
{
    const TThemeColors &t = BuiltInTheme();
    QWidget host;
    TKlineQuoteBlock block([&]() -> const TThemeColors & { return t; }, &host, true);
    auto text = [&](const char *n) { return block.Value(n)->text(); };
    auto colour = [&](const char *n) { return block.Value(n)->palette().color(QPalette::WindowText); };
    struct Case {
        const char *name;
        TTickRecord tick;
        const char *last, *change, *percent, *volume, *oi, *prev;
        bool up;
    } cases[] = {
        {"a fall", {"", 240, 252, 236, 237.5, 0, 12345, 800, 250}, "237.50", "-12.50", "-5.00%", "800", "12345", "250", false},
        {"no quote kept", {}, "0.00", "0.00", "+0.00%", "0", "0", "0", true},
        {"equal is up", {"", 1, 1, 1, 100, 0, 3456.5, 1, 100}, "100.00", "0.00", "+0.00%", "1", "3456.5", "100", true},
        {"no previous settlement", {"", 1, 1, 1, 100, 0, 0, 0, -3}, "100.00", "103.00", "+0.00%", "0", "0", "-3", true},
    };
    for (const Case &c : cases) {
        block.UpdateIndex(c.tick, QStringLiteral("商品大盘"));
        EXPECT_EQ(block.Label_FullName->text(), QStringLiteral("商品大盘")) << c.name;
        EXPECT_EQ(text("Label_Tick_New"), c.last) << c.name;
        EXPECT_EQ(text("Label_Tick_Zd"), c.change) << c.name;
        EXPECT_EQ(text("Label_Tick_Zdf"), c.percent) << c.name;
        EXPECT_EQ(text("Label_Right_BJ_zs"), c.volume) << c.name;
        EXPECT_EQ(text("Label_Right_BJ_cc"), c.oi) << c.name;
        EXPECT_EQ(text("Label_Right_BJ_zj"), c.prev) << c.name;
        EXPECT_EQ(colour("Label_Tick_Zdf"), c.up ? t.kup_color : t.kdown_color) << c.name;
        EXPECT_EQ(colour("Label_Tick_New"), c.up ? t.kup_color : t.kdown_color) << c.name;
    }
    TTickRecord nan;
    nan.Open = std::nan("");
    nan.Last = 1;
    block.UpdateIndex(nan, QStringLiteral("x"));
    EXPECT_EQ(text("Label_Tick_New"), "100.00") << "an open that is not a number changes nothing";
    EXPECT_FALSE(block.Value("Label_Right_WT_B1")->isVisibleTo(&host)) << "an index has no book";
}

} // namespace

#ifdef VT_KLINE_SECTOR_DEMO
#include "tests/support/Legibility.h"
#include "tests/support/SignedInDemo.h"
#include "settings/Theme.h"
#include "tests/support/ThemeFollowed.h"
#include "kline/Klinecore.h"
#include "shell/ThemeBroadcast.h"

namespace {

class SectorKlineDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterSectorKlineViews();
#ifdef VT_WITH_POSITIONS
        RegisterPositionsViews();
#endif
#ifdef VT_WITH_SECTORS
        RegisterSectorViews();
#endif
        terminal = new vttest::SignedInDemo;
        terminal->start(10, 0); // every product: the market index is built from most of them
    }
    static void TearDownTestSuite()
    {
        delete terminal;
        terminal = nullptr;
    }

    static size_t storeBars(const std::string &code, const std::string &period)
    {
        TScopedLock lock(3);
        const TKSeries *s = FindPeriodSeries(terminal->form->IndexBarStore, code, period);
        return s ? s->size() : 0;
    }

    static inline vttest::SignedInDemo *terminal = nullptr;
};

TEST_F(SectorKlineDemo, DpAndASectorOpenFromTheSectorChoice)
{
    TForm1 *form = terminal->form.get();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The refresh builds the index series after the sign-in.
    ASSERT_TRUE(spinUntil([] { return storeBars("dp", "min3") > 10; }, 6000));
    form->Button_Tool_JS_5Click(); // the "板块分析" tab, where the sector choice acts
    form->dblclick_Grid_BK("dp");
    auto *w = qobject_cast<TFrm_KX_BK *>(form->Frm_KX_BK_M.data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Frm_KX_BK_M"));
    EXPECT_TRUE(w->isVisible());
#ifdef VT_WITH_SECTORS
    ASSERT_TRUE(form->Frm_BKFX_M);
    EXPECT_FALSE(form->Frm_BKFX_M->isVisible()) << "the K-line window takes the tab from the sector page";
#endif
    ASSERT_TRUE(spinUntil([&] { return w->core->Pass() && w->core->Pass()->bars.size() == storeBars("dp", "min3"); }));
    ASSERT_TRUE(spinUntil([&] { return w->Divergence->BarCount() > 0; }));
    QApplication::processEvents();

    EXPECT_EQ(w->core->paneCount, 6);
    for (TChart *c : w->core->charts)
        EXPECT_TRUE(c->isVisibleTo(w));
    const size_t n = w->core->Pass()->bars.size();
    EXPECT_EQ(w->core->Series_K->count(), int(n));
    EXPECT_EQ(w->Label_M_JC->text(), QStringLiteral("商品大盘"));
    EXPECT_EQ(w->Divergence->Label_M_Title_BL->text(), QStringLiteral("dp"));
    EXPECT_EQ(w->Divergence->Series_BL_BL->count(), int(n));
    // Slot 0 stands for the untitled candles; the averages follow.
    EXPECT_FALSE(w->core->legendLabels[0][0]->isVisibleTo(w));
    EXPECT_TRUE(w->core->legendLabels[0][1]->text().startsWith(QStringLiteral("MA5:")));
    // The Bollinger pane's legend shows the newest bar's band (the band leaves its first bars out).
    const int boll = FindIndicatorPane(w->GroupMap(), w->GroupKey(), itBOLL);
    ASSERT_GE(boll, 0);
    EXPECT_TRUE(w->core->legendLabels[size_t(boll)][0]->isVisibleTo(w));

    // The quote block: dp's quote from the product quote store, not zeros.
    ASSERT_TRUE(spinUntil([&] { return w->quotePassCount() > 0; }));
    ASSERT_TRUE(spinUntil([&] { return w->QuoteBlock->Value("Label_Tick_New")->text() != QStringLiteral("0.00"); }));
    EXPECT_NE(w->QuoteBlock->Value("Label_Tick_New")->text(), QStringLiteral("0"));
    EXPECT_EQ(w->QuoteBlock->Label_FullName->text(), QStringLiteral("商品大盘"));
#ifdef VT_WITH_POSITIONS
    EXPECT_TRUE(w->PositionMini && w->PositionMini->isVisibleTo(w)) << "the trader-class chart is embedded";
#endif

    // The crosshair over the newest bars, then the screenshot.
    w->core->ToggleCrosshair();
    w->core->StepCursor(-3);
    QApplication::processEvents();
    vttest::saveScreenshot(w, "kline_sector_dp.png");
    w->core->HideCrosshair();

    // The next choice: the same window on a sector, its name in the titles.
    const std::string sector = form->SectorIds.front();
    ASSERT_GT(storeBars(sector, "min3"), 10u);
    form->dblclick_Grid_BK(sector);
    EXPECT_EQ(qobject_cast<TFrm_KX_BK *>(form->Frm_KX_BK_M.data()), w);
    EXPECT_EQ(w->Code, sector);
    ASSERT_TRUE(spinUntil([&] { return w->core->Pass() && w->core->Pass()->code == sector; }));
    EXPECT_EQ(w->Label_M_JC->text(), vt::gbkToUtf16(LookupText(form->SectorNameById, sector)));
    EXPECT_EQ(w->core->Pass()->bars.size(), storeBars(sector, "min3"));

    // The period buttons: the day bars of the sector.
    w->PeriodButtonClick(4);
    EXPECT_EQ(w->Period, "day");
    ASSERT_TRUE(spinUntil([&] { return w->core->Pass() && w->core->Pass()->period == "day"; }));
    EXPECT_EQ(w->core->Pass()->bars.size(), storeBars(sector, "day"));

    // The toolbar's sector button brings the sector page back over the tab.
    form->Button_Tool_JS_5Click();
#ifdef VT_WITH_SECTORS
    EXPECT_TRUE(form->Frm_BKFX_M->isVisible());
#endif
    EXPECT_FALSE(w->isVisible());
#ifdef VT_WITH_SECTORS
    // From the page: a double click on a ranking row opens that sector, on the index title "dp".
    auto *page = qobject_cast<TFrm_BKFX *>(form->Frm_BKFX_M.data());
    ASSERT_NE(page, nullptr);
    vt::GridView *grid = page->Frm_BK_QS->cxGrid_QX;
    ASSERT_TRUE(spinUntil([&] { return grid->gridModel()->rowCount() > 1; }));
    const std::string rowSector = grid->rowKey(1);
    emit grid->rowActivated(1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(w->Code, rowSector);
    form->Button_Tool_JS_5Click();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page->Frm_DP_QS->chart->Label_M_Title, &dbl);
    EXPECT_EQ(w->Code, "dp");
    EXPECT_TRUE(w->isVisible());
#endif
    EXPECT_EQ(terminal->logText().find("<kxianbk"), std::string::npos) << terminal->logText();
}

// The market index at the terminal's size on its daily bars: dates under the bars, value labels of
// every pane in the index's two decimals or whole, never with a thousands separator, each inside
// the label area of its axis.
TEST_F(SectorKlineDemo, DailyIndexAtTheTerminalsSize)
{
    TForm1 *form = terminal->form.get();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(spinUntil([] { return storeBars("dp", "day") > 3; }, 6000));
    (void)form;
    TFrm_KX_BK w(SectorKlineContextFromMainWindow());
    w.setWindowTitle("Frm_KX_BK_M");
    w.resize(1600, 900);
    w.show();
    ASSERT_TRUE(spinUntil([&] { return w.passCount() >= 1; }));
    QApplication::processEvents();
    vttest::expectLegible(&w, "3-minute market index");
    w.PeriodButtonClick(4);
    ASSERT_TRUE(spinUntil([&] { return w.core->Pass() && w.core->Pass()->period == "day" && w.passCount() >= 3; }));
    w.ThreadKTerminate();
    QApplication::processEvents();
    w.repaint();

    const TKlinePassPtr p = w.core->Pass();
    TChart *last = w.core->charts[size_t(w.core->paneCount - 1)];
    const int from = std::max(0, int(std::ceil(last->bottomAxis()->minimum())));
    const int to = std::min(int(p->barTimes.size()) - 1, int(last->bottomAxis()->maximum()));
    int dates = 0;
    for (int i = from; i <= to; ++i) {
        QString text = QString::fromStdString(p->barTimes[size_t(i)]);
        last->onGetAxisLabel(last->bottomAxis(), nullptr, i, text);
        if (text.isEmpty())
            continue;
        ++dates;
        EXPECT_FALSE(text.contains(':')) << "bar " << i << ": " << text.toStdString();
    }
    EXPECT_GE(dates, 1);

    for (int pane = 0; pane < w.core->paneCount; ++pane) {
        TChart *c = w.core->charts[size_t(pane)];
        std::vector<TChartAxis *> axes{c->rightAxis()};
        for (int k = 0; k < c->customAxisCount(); ++k)
            if (c->customAxis(k)->visible())
                axes.push_back(c->customAxis(k));
        for (TChartAxis *a : axes) {
            const QFontMetrics fm(a->labelsFont().font);
            for (double v : a->labelValues()) {
                const QString text = chartFormatFloat(a->valueFormat(), v);
                SCOPED_TRACE("pane " + std::to_string(pane) + " " + text.toStdString());
                EXPECT_FALSE(text.contains(','));
                const qsizetype dot = text.indexOf('.');
                EXPECT_TRUE(dot < 0 || text.size() - dot - 1 <= 2) << "at most two decimals";
                EXPECT_LE(fm.horizontalAdvance(text), a->labelsSize()) << "cut off";
            }
        }
    }
    vttest::expectLegible(&w, "daily market index");
    vttest::saveScreenshot(&w, "kline_sector_dp_day.png");
}

// The index K-line as the 顺势看盘 combination hosts it (two fifths of the page's width, half its
// height, no right-hand column) at the window the terminal opens at on 1366 x 768, and the sector
// K-line on the sector tab at the smallest main window: the panes shown each keep room for their
// legend and two value labels, rather than six panes of a few pixels with their texts on one another.
TEST_F(SectorKlineDemo, LowHostsShowThePanesThatFit)
{
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(spinUntil([] { return storeBars("dp", "min3") > 3; }, 6000));
    TFrm_KX_BK w(SectorKlineContextFromMainWindow());
    w.setWindowTitle("Frm_KX_BK_YM2");
    w.resize(1600, 900);
    w.show();
    ASSERT_TRUE(spinUntil([&] { return w.passCount() >= 1; }));
    const struct {
        const char *where;
        QSize size;
        bool right;
    } hosts[] = {{"combined page, default window", {389, 303}, false},
                 {"sector tab, smallest window", {767, 450}, true},
                 {"combined page, smallest window", {307, 258}, false}};
    for (const auto &h : hosts) {
        SCOPED_TRACE(h.where);
        w.Panel_Right->setVisible(h.right);
        w.resize(h.size);
        QApplication::processEvents();
        int shown = 0, bottom = -1;
        for (TChart *c : w.core->charts) {
            if (!c->isVisibleTo(&w))
                continue;
            ++shown;
            const QRect at(c->mapTo(w.core, QPoint(0, 0)), c->size());
            EXPECT_GT(at.top(), bottom) << c->objectName().toStdString() << " over the pane above";
            bottom = at.bottom();
            if (c != w.core->charts[0]) {
                EXPECT_GE(c->height(), kline::kMinLowerPaneHeight) << c->objectName().toStdString();
            }
        }
        EXPECT_EQ(shown, w.core->shownPanes);
        EXPECT_GE(shown, 1);
        EXPECT_LE(shown, w.core->paneCount);
    }
    w.Panel_Right->show();
    w.resize(1600, 900);
    QApplication::processEvents();
    EXPECT_EQ(w.core->shownPanes, w.core->paneCount) << "every pane back with the room";
    w.ThreadKTerminate();
}

// A theme switch and back on two sector K-lines showing the index's quote, one on screen and one
// hidden (its tab gone): no control of either keeps a colour of the set before, the quote block's
// rising and falling prices included. The embedded trader-class chart recolours when next shown.
TEST_F(SectorKlineDemo, FollowsAThemeSwitchOnScreenAndOff)
{
    TForm1 *form = terminal->form.get();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(spinUntil([] { return storeBars("dp", "min3") > 10; }, 6000));
    const TThemeColors first = BuiltInTheme();
    ASSERT_TRUE(vttest::switchTheme(*form, first));
    TFrm_KX_BK shown(SectorKlineContextFromMainWindow()), hidden(SectorKlineContextFromMainWindow());
    shown.setWindowTitle("Frm_KX_BK_A");
    hidden.setWindowTitle("Frm_KX_BK_B");
    for (TFrm_KX_BK *w : {&shown, &hidden}) {
        w->resize(1400, 900);
        w->show();
    }
    ASSERT_TRUE(spinUntil([&] {
        for (TFrm_KX_BK *w : {&shown, &hidden})
            if (w->passCount() < 1 || w->QuoteBlock->Value("Label_Tick_New")->text() == QStringLiteral("--"))
                return false;
        return true;
    }));
    hidden.hide();
    vttest::themeRoundTrip(*form, first, [&](const TThemeColors &previous, const TThemeColors &next) {
        vttest::expectThemeFollowed(previous, next, &shown, "the sector K-line on screen");
        vttest::expectThemeFollowed(previous, next, &hidden, "the hidden sector K-line");
    });
    // From the classic theme, whose own keys are pure red, fuchsia and green, to the black one.
    const TThemeColors classic = LoadThemeColors("cfg//classic_theme.ini");
    const TThemeColors black = LoadThemeColors("cfg//dark_theme.ini");
    ASSERT_TRUE(vttest::switchTheme(*form, classic));
    ASSERT_TRUE(vttest::switchTheme(*form, black));
    vttest::expectThemeFollowed(classic, black, &shown, "the sector K-line on screen, classic to black");
    vttest::expectThemeFollowed(classic, black, &hidden, "the hidden sector K-line, classic to black");
    shown.ThreadKTerminate();
    hidden.ThreadKTerminate();
}

// The live market runs on past the close. Its night session opens at 21:01 for the contracts that
// have one, while wr (in 黑色系, block_3) has none and stands at its 15:00 close. The sector's
// and the index's newest bar, its time and its close follow the market's minute and equal the
// quote block beside them; the market trend's caption reads the status bar's index. (Past 23:00,
// where the index goes on with the members whose night runs longer, the engine's steps test it.)
class SectorKlineLive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterSectorKlineViews();
        terminal = new vttest::SignedInDemo;
        terminal->start(10, 0);
    }
    static void TearDownTestSuite()
    {
        delete terminal;
        terminal = nullptr;
    }

    // The newest min1 time code the refresh has stored for the main contract of a product.
    static std::string newestMinute(const char *product)
    {
        const std::string code = LookupText(terminal->form->MainCodeByProduct, product);
        TScopedLock lock(0);
        const TKSeries *s = FindPeriodSeries(terminal->form->BarStore, code, "min1");
        return s && !s->Time.empty() ? std::string(s->Time.back()) : std::string();
    }
    // The market moves `steps` minutes on; the refresh takes the newest minute's file (the minutes
    // between need not pass through it) and stores the minute for the product's main contract.
    static void step(int steps, const char *product, const std::string &hhmm)
    {
        for (int i = 0; i < steps; ++i)
            terminal->server->stepMarket();
        ASSERT_TRUE(spinUntil([&] { return newestMinute(product).substr(6) == hhmm; }, 30000))
            << product << " at " << newestMinute(product);
    }

    struct Shown {
        std::string time;
        double close = 0, quote = 0;
    };
    static Shown shownBy(const QWidget &w)
    {
        return {w.property("vtLastBarTime").toString().toStdString(), w.property("vtLastBarClose").toDouble(),
                w.property("vtQuotePrice").toDouble()};
    }
    // The window on a sector or "dp" shows the minute and its newest close is its quote.
    static void expectLive(const std::string &code, const std::string &minute)
    {
        TSectorKlineContext c = SectorKlineContextFromMainWindow();
        c.isShown = [](const std::string &) { return true; };
        TFrm_KX_BK w(c);
        w.setWindowTitle("Frm_KX_BK_LIVE");
        w.Code = code;
        w.Period = "min1";
        w.resize(1400, 900);
        w.show();
        const bool live = spinUntil(
            [&] {
                const Shown s = shownBy(w);
                return s.time == minute && s.quote > 0 && s.close == s.quote;
            },
            20000);
        const Shown s = shownBy(w);
        EXPECT_TRUE(live) << code << ": newest bar " << s.time << " at " << s.close << ", quote block " << s.quote
                          << ", market at " << minute;
        const TKlinePassPtr pass = w.Divergence->Pass();
        EXPECT_TRUE(pass && !pass->barTimes.empty() && pass->barTimes.back() == minute)
            << code << ": the divergence chart draws the same session";
        w.ThreadKTerminate();
    }

    static inline vttest::SignedInDemo *terminal = nullptr;
};

TEST_F(SectorKlineLive, NewestBarsFollowTheSessionOfTheirQuote)
{
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    TForm1 *form = terminal->form.get();
    // A new minute a few minutes into rb's night session, stepped there from wherever the cases
    // before left the market (from the demo data's 15:00, three minutes), so every quote is the
    // market's own again.
    const auto inRbsNight = [](const std::string &minute) {
        const std::string hhmm = minute.substr(6, 4);
        return hhmm >= "2103" && hhmm <= "2300";
    };
    for (int i = 0; i == 0 || (i < 7 * 1440 && !inRbsNight(terminal->server->marketMinute())); ++i)
        terminal->server->stepMarket();
    const std::string night = terminal->server->marketMinute();
    ASSERT_TRUE(inRbsNight(night)) << night;
    step(0, "rb", night.substr(6));
    expectLive("block_3", night);
    expectLive("dp", night);

#ifdef VT_WITH_SECTORS
    // The market trend: its newest candle is the live day's, its caption the status bar's index.
    TSectorContext sc = SectorContextFromMainWindow();
    sc.isShown = [](const std::string &) { return true; };
    TFrm_DP_QS trend(sc);
    trend.resize(600, 500);
    trend.show();
    trend.LoadData();
    const bool same = spinUntil(
        [&] {
            return !form->Label_DP_new->text().isEmpty() &&
                   trend.chart->Label_M_1->text() == QStringLiteral("收:") + form->Label_DP_new->text();
        },
        20000);
    EXPECT_TRUE(same) << trend.chart->Label_M_1->text().toStdString() << " beside the status bar's "
                      << form->Label_DP_new->text().toStdString();
    trend.Watch().Stop();
#endif

    EXPECT_EQ(terminal->logText().find("<kxianbk"), std::string::npos) << terminal->logText();
}

// The index's bars are rebuilt from its members' bars only every few refresh passes, its quote
// every pass: between two rebuilds the running minute bar closes at the quote the block shows
// (its high widened to take it). The day bars end where sign-in left them (the feed's increments
// carry minutes), so the day chart's newest candle is the trading day of the feed's newest
// minute, closing at the same quote.
TEST_F(SectorKlineLive, TheRunningBarClosesAtTheQuoteItsBlockShows)
{
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    TForm1 *form = terminal->form.get();
    if (newestMinute("rb").substr(6) == "1500")
        step(3, "rb", "2103"); // into the night session, which opens the next trading day
    // The refresh has taken the standing market's quotes: none moved over the last 1.5 s.
    uint64_t version = form->TickStoreVersion.load();
    QElapsedTimer still;
    still.start();
    ASSERT_TRUE(spinUntil(
        [&] {
            if (const uint64_t now = form->TickStoreVersion.load(); now != version || now == 0) {
                version = now;
                still.restart();
            }
            return still.elapsed() > 1500 && !form->Label_DP_new->text().isEmpty();
        },
        30000));
    double minuteClose = 0, minuteHigh = 0;
    std::string minute, storedDay;
    {
        TScopedLock lock(3);
        const TKSeries *m = FindPeriodSeries(form->IndexBarStore, "dp", "min1");
        const TKSeries *d = FindPeriodSeries(form->IndexBarStore, "dp", "day");
        ASSERT_TRUE(m && !m->Close.empty() && d && !d->Close.empty());
        minuteClose = m->Close.back();
        minuteHigh = m->High.back();
        minute = m->Time.back();
        storedDay = d->Time.back();
    }
    // The market stands in the night session, which opens the next trading day: a day the stored
    // day bars do not hold yet.
    const std::string tradingDay = TradingDayOf(minute);
    ASSERT_GT(tradingDay, storedDay.substr(0, 6)) << minute << " against the stored " << storedDay;
    // The quote moves above the running bar's high before the bars are rebuilt (the market stands
    // still meanwhile, so no refresh pass rewrites the quote).
    const double quote = std::round((minuteHigh + 1.23) * 100) / 100;
    {
        TScopedLock lock(2);
        TickRecordAt(form->ProductTickStore, "dp").Last = quote;
    }
    TSectorKlineContext c = SectorKlineContextFromMainWindow();
    c.isShown = [](const std::string &) { return true; };
    const struct {
        const char *period;
        double close;
        std::string time;
    } rows[] = {{"min1", quote, minute}, {"day", quote, tradingDay + storedDay.substr(6)}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.period);
        TFrm_KX_BK w(c);
        w.setWindowTitle("Frm_KX_BK_QUOTE");
        w.Code = "dp";
        w.Period = r.period;
        w.resize(1400, 900);
        w.show();
        const bool shown = spinUntil(
            [&] { return shownBy(w).close == r.close && shownBy(w).quote == quote && shownBy(w).time == r.time; }, 20000);
        const Shown s = shownBy(w);
        EXPECT_TRUE(shown) << "newest bar " << s.time << " at " << s.close << " (bars closed at " << minuteClose
                           << "), quote block " << s.quote << "; market at " << minute;
        if (std::string(r.period) == "min1") {
            const TKlinePassPtr pass = w.Divergence->Pass();
            ASSERT_TRUE(pass && !pass->bars.High.empty());
            EXPECT_EQ(pass->bars.High.back(), quote) << "the bar's high takes the quote above it";
        }
        w.ThreadKTerminate();
    }
}

} // namespace
#endif


// The sector K-line's pane captions: the K-line window's, but the money pane's own wording and
// 特大户资金 with its parameters; nothing for a value past the last indicator.
TEST(SectorKlinePaneTitle, EachIndicatorsCaptionAndWhetherItNamesItsParameters)
{
    const QString p = QStringLiteral("(5,10)");
    const char *const expected[itNone] = {"KMA",
                                          "多空线(5,10)",
                                          "斜率突破(5,10)",
                                          "红绿波段(5,10)",
                                          "猎豹(5,10)",
                                          "变色龙(5,10)",
                                          "多空量仓",
                                          "六脉神剑",
                                          "江海趋势(5,10)",
                                          "波段分析(5,10)",
                                          "BOLL(5,10)",
                                          "VOL(5,10)",
                                          "分类资金(双击可放大/恢复)",
                                          "特大户资金(5,10)",
                                          "大户资金(5,10)",
                                          "散户资金(5,10)",
                                          "背离度(5,10)",
                                          "二线合一(5,10)"};
    for (int id = 0; id < itNone; ++id)
        EXPECT_EQ(klinebk::PaneTitle(id, p), QString::fromUtf8(expected[id])) << id;
    EXPECT_TRUE(klinebk::PaneTitle(itNone, p).isEmpty());
    EXPECT_TRUE(klinebk::PaneTitle(-1, p).isEmpty());
}
