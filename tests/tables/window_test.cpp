// The quote and money-flow tables and the mini K-line window over demo data served by the local
// data server on loopback: rows, sorting, moved columns, row clicks, close cycles, screenshots.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "data/MainData.h"
#include "kline/Klinecore.h"
#include "shell/ViewFactory.h"
#include "intraday/Fsmini.h"
#include "tables/Bb.h"
#include "tables/Bbzj.h"
#include "tables/Kmini.h"
#include "tests/support/GridLegibility.h"
#include "tests/support/PanelPixels.h"
#include "tests/support/ScrolledGrid.h"
#include "tests/support/Spin.h"
#include "tests/support/TestServers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#ifdef VT_TABLES_DEMO
#include "tests/support/DemoServer.h"

namespace {

// Stands in for the compact intraday window: records what the host asks of it.
class StubIntraday : public QWidget, public ShellView {
public:
    static inline std::vector<std::string> codes;
    void SetViewCode(const std::string &c) override { codes.push_back(c); }
    void RetargetView(const std::string &c) override { codes.push_back(c); }
};


void saveShot(QWidget &w, const char *name)
{
    QDir().mkpath(VT_BINARY_DIR "/screenshots");
    w.grab().save(QString::fromLatin1(VT_BINARY_DIR "/screenshots/") + QString::fromLatin1(name));
}

class TablesDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        demo = new vttest::DemoServer;
        const std::string error = demo->start(10, 24);
        ASSERT_TRUE(error.empty()) << error;
        dataserver::DataServer *server = demo->server.get();

        data = new TMainData;
        ASSERT_GT(LoadCodeTable(*data, demo->dir.filePath("userdata/base/code2023.ini").toStdString()), 0);
        data->ServerAddress = "127.0.0.1";
        data->UdpPort = server->udpPort();
        data->TcpPort = server->tcpPort();
        data->FileHost = data->StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        CreateDataClients(*data);
        for (const char *kind : {"osr", "min3", "min5", "tick", "tick2"})
            Initial_BC(*data, kind);
        theme = new TThemeColors(BuiltInTheme());
    }
    static void TearDownTestSuite()
    {
        vt::unregisterView(QStringLiteral("TFrm_K_JH"));
        vt::unregisterView(QStringLiteral("TFrm_FS_JH"));
        delete data;
        delete theme;
        delete demo;
    }

    void SetUp() override
    {
        ASSERT_NE(data, nullptr);
        ctx.data = data;
        ctx.theme = theme;
        ctx.isShown = [](const std::string &) { return true; };
        ctx.defaultCode = data->ContractCodeList.front();
        const TKlineContext c = ctx;
        vt::registerView(QStringLiteral("TFrm_K_JH"), [c] { return new TFrm_K_JH(c); });
        vt::registerView(QStringLiteral("TFrm_FS_JH"), [] { return new StubIntraday; });
        StubIntraday::codes.clear();
    }

    // A window of the tables' at the size given, shown and through its first pass; null when the
    // pass never came (the window is then closed).
    template <class Window>
    static Window *shownThroughAPass(Window *w, QSize size)
    {
        w->resize(size);
        w->show();
        if (!vttest::spinUntil([&] { return w->passCount() >= 1; })) {
            vttest::closeAndWait(w);
            return nullptr;
        }
        QApplication::processEvents();
        return w;
    }
    // The quote table at its designed size.
    TFrm_BB *openTable() { return shownThroughAPass(new TFrm_BB(ctx), QSize(1069, 576)); }
    // A new quote table or money-flow table, for the cases that hold both to one behaviour.
    TTableWindow *newTable(bool moneyFlow)
    {
        return moneyFlow ? static_cast<TTableWindow *>(new TFrm_BBZJ(ctx)) : new TFrm_BB(ctx);
    }

    // The tables embed the real compact intraday window from here on, not the stub.
    void useRealIntraday()
    {
        TIntradayContext ic;
        ic.data = data;
        ic.theme = theme;
        ic.isShown = [](const std::string &) { return true; };
        ic.defaultCode = data->ContractCodeList.front();
        vt::registerView(QStringLiteral("TFrm_FS_JH"), [ic] { return new TFrm_FS_JH(ic); });
    }

    // The windows opened from here on pass at the pace of a view off screen (every 8 s or more).
    void atTheHiddenPace()
    {
        ctx.isShown = [](const std::string &) { return false; };
    }

    // The table's real intraday window (top right) and its mini K-line (below it) come to show code.
    static void expectEmbeddedViewsShow(TTableWindow &table, const std::string &code)
    {
        auto *intraday = qobject_cast<TFrm_FS_JH *>(table.IntradayChild.data());
        ASSERT_NE(intraday, nullptr);
        EXPECT_EQ(intraday->parentWidget(), table.Panel_P1_R_Top);
        ASSERT_TRUE(vttest::spinUntil([&] { return intraday->Pass() && intraday->Pass()->code == code; }));
        EXPECT_GT(intraday->Series_LN->count(), 0);
        ASSERT_NE(miniOf(table), nullptr);
        EXPECT_EQ(miniOf(table)->parentWidget(), table.Panel_P1_R_Bot);
        ASSERT_TRUE(vttest::spinUntil([&] { return miniOf(table)->ShownCode() == code; }));
        EXPECT_GT(miniOf(table)->core->Series_K->count(), 0);
    }

    // Saved as a screenshot; the grid reads whole where it is in view and scrolls to the rest and
    // the mini K-line is legible (the compact intraday window is checked by its own tests).
    static void expectGridAndMiniLegible(TTableWindow &table, const std::string &shot, const std::string &what)
    {
        QApplication::processEvents();
        saveShot(table, shot.c_str());
        vttest::expectScrolledGridLegible(table.cxGrid_BJ, what + " grid");
        vttest::expectLegible(miniOf(table), what + " mini K-line");
    }

    // Writes a contract's last price as the feed does (counted as a change); the price it had.
    static double writeLast(const std::string &code, const std::function<double(const TTickRecord &)> &last)
    {
        double before = 0;
        {
            TScopedLock lock(2);
            TTickRecord &t = data->TickStore.at(code);
            before = t.Last;
            t.Last = last(t);
        }
        data->TickStoreChanged();
        return before;
    }
    // The feed ranks the contract last by 涨幅; the price it had.
    static double rankLast(const std::string &code)
    {
        return writeLast(code, [](const TTickRecord &t) { return t.PrevSettle * 0.5; });
    }
    // The price again, so that the suite's other cases see the demo market as it was.
    static void restoreLast(const std::string &code, double price)
    {
        writeLast(code, [price](const TTickRecord &) { return price; });
    }

    // A point inside the code cell of a row on screen.
    static QPoint codeCellOf(const vt::GridView &grid, int row)
    {
        return QPoint(grid.columnViewportPosition(bb::Code) + 10, grid.rowViewportPosition(row) + 10);
    }

    static TFrm_K_JH *miniOf(TTableWindow &t) { return qobject_cast<TFrm_K_JH *>(t.KLineChild.data()); }

    static inline vttest::DemoServer *demo = nullptr;
    static inline TMainData *data = nullptr;
    static inline TThemeColors *theme = nullptr;
    TKlineContext ctx;
};

} // namespace

TEST_F(TablesDemo, QuoteTableShowsEveryContractSortsAndKeepsColumnsByIdentity)
{
    {
        TScopedLock lock(2);
        ASSERT_FALSE(data->TickStore.empty());
    }
    TFrm_BB *owned = openTable();
    ASSERT_NE(owned, nullptr);
    TFrm_BB &table = *owned;
    vt::GridView *grid = table.cxGrid_BJ;
    vt::GridModel *model = grid->gridModel();
    ASSERT_EQ(model->rowCount(), data->ContractCount);
    EXPECT_EQ(model->sortColumn(), bb::Market); // the initial order: by exchange, ascending
    int withChart = 0, withPrice = 0;
    for (int r = 0; r < model->rowCount(); ++r) {
        withChart += model->cell(r, bb::Chart)->chart.size() >= 2;
        withPrice += model->cell(r, bb::Last)->number > 0;
    }
    EXPECT_EQ(withChart, model->rowCount());
    EXPECT_EQ(withPrice, model->rowCount());
    saveShot(table, "tables_bb.png");

    // A header click sorts by the column's numbers.
    QHeaderView *h = grid->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(bb::Last) + 30, 10));
    EXPECT_EQ(model->sortColumn(), bb::Last);
    for (int r = 1; r < model->rowCount(); ++r)
        EXPECT_LE(model->cell(r - 1, bb::Last)->number, model->cell(r, bb::Last)->number);

    // After a column move the next passes still fill every column by its identity.
    grid->moveColumn(bb::Last, 1);
    grid->moveColumn(bb::Pinyin, 2);
    const int before = table.passCount();
    ASSERT_TRUE(vttest::spinUntil([&] { return table.passCount() >= before + 2; }));
    const vt::GridTablePtr fresh = bb::BuildTable(bb::CollectData(*data), *data);
    std::map<std::string, const vt::GridRow *> byKey;
    for (const vt::GridRow &r : fresh->rows)
        byKey[r.key] = &r;
    for (int r = 0; r < model->rowCount(); ++r) {
        const vt::GridRow *want = byKey.at(model->rowKey(r));
        EXPECT_EQ(model->data(model->index(r, bb::Pinyin), Qt::DisplayRole).toString(), want->cells[bb::Pinyin].text);
        EXPECT_EQ(model->data(model->index(r, bb::Code), Qt::DisplayRole).toString().toStdString(), model->rowKey(r));
    }
    ASSERT_TRUE(vttest::closeAndWait(owned));
}

TEST_F(TablesDemo, RowClickShowsTheContractInTheEmbeddedViews)
{
    TFrm_BB *owned = openTable();
    ASSERT_NE(owned, nullptr);
    TFrm_BB &table = *owned;
    vt::GridView *grid = table.cxGrid_BJ;
    auto clickRow = [&](int r) { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, codeCellOf(*grid, r)); };
    clickRow(2);
    const std::string first = grid->rowKey(2);
    EXPECT_EQ(table.property("vtSelectedCode").toString().toStdString(), first);
    TFrm_K_JH *mini = miniOf(table);
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(mini->windowTitle(), "Frm_K_JH_BB");
    EXPECT_EQ(mini->parentWidget(), table.Panel_P1_R_Bot);
    ASSERT_TRUE(vttest::spinUntil([&] { return mini->ShownCode() == first; }));
    ASSERT_NE(mini->core->Series_K, nullptr);
    EXPECT_GT(mini->core->Series_K->count(), 0);
    // The mini chart's own value formats: whole prices, money with at most one decimal.
    struct Axis {
        int pane;
        const char *format;
    } axes[] = {{0, "###0"}, {1, "###0.#"}};
    for (const Axis &a : axes) {
        const TChartAxis *axis = mini->core->charts[size_t(a.pane)]->rightAxis();
        EXPECT_EQ(axis->valueFormat(), QString::fromLatin1(a.format)) << a.pane;
    }
    ASSERT_TRUE(table.IntradayChild);
    EXPECT_EQ(table.IntradayChild->windowTitle(), "Frm_FS_JH_BB");
    ASSERT_FALSE(StubIntraday::codes.empty());
    EXPECT_EQ(StubIntraday::codes.back(), first);
    const size_t asked = StubIntraday::codes.size();

    clickRow(5);
    const std::string second = grid->rowKey(5);
    EXPECT_EQ(table.property("vtSelectedCode").toString().toStdString(), second);
    EXPECT_EQ(miniOf(table), mini); // one window, retargeted
    ASSERT_TRUE(vttest::spinUntil([&] { return mini->ShownCode() == second; }));
    ASSERT_EQ(StubIntraday::codes.size(), asked + 1);
    EXPECT_EQ(StubIntraday::codes.back(), second);
    // Once the user has picked a row, the next passes leave the views on it.
    const int passes = table.passCount();
    ASSERT_TRUE(vttest::spinUntil([&] { return table.passCount() >= passes + 1; }));
    EXPECT_EQ(StubIntraday::codes.size(), asked + 1);
    QApplication::processEvents();
    saveShot(*mini, "tables_kmini.png");

    // Closing the mini window while the table holds it: the table makes a new one at the next click.
    mini->close();
    ASSERT_TRUE(vttest::spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !table.KLineChild;
    }));
    clickRow(1);
    ASSERT_NE(miniOf(table), nullptr);
    ASSERT_TRUE(vttest::spinUntil([&] { return miniOf(table)->ShownCode() == grid->rowKey(1); }));
    ASSERT_TRUE(vttest::closeAndWait(owned));
}

// Sorted by a live column (涨幅) the table re-sorts at every pass: a click opens the contract that
// was under the mouse when the button went down, even when a pass moves another row there before
// the release, and that contract stays the current row (in view) through the re-sorts after it.
TEST_F(TablesDemo, ClickDuringALiveResortOpensTheContractPressed)
{
    TFrm_BB *owned = openTable();
    ASSERT_NE(owned, nullptr);
    TFrm_BB &table = *owned;
    vt::GridView *grid = table.cxGrid_BJ;
    grid->sortByColumnId(bb::ChangePct, Qt::DescendingOrder);
    QApplication::processEvents();
    const int row = 3;
    const std::string aimed = grid->rowKey(row);
    const int top = grid->verticalScrollBar()->value();
    const QPoint at = codeCellOf(*grid, row);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    // The aimed contract falls to the bottom of the order and a pass publishes it meanwhile.
    const double before = rankLast(aimed);
    const int passes = table.passCount();
    ASSERT_TRUE(vttest::spinUntil([&] { return table.passCount() > passes; }));
    QApplication::processEvents();
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(table.property("vtSelectedCode").toString().toStdString(), aimed);
    ASSERT_FALSE(StubIntraday::codes.empty());
    EXPECT_EQ(StubIntraday::codes.back(), aimed);
    // Once a double click can no longer come the order is the sort's, the contract still current.
    ASSERT_TRUE(vttest::spinUntil([&] { return grid->rowKey(row) != aimed; }, 3000));
    const int now = grid->currentIndex().row();
    EXPECT_EQ(grid->rowKey(now), aimed);
    EXPECT_EQ(now, grid->gridModel()->rowCount() - 1);
    EXPECT_EQ(grid->verticalScrollBar()->value(), top) << "the rows in view stay";
    ASSERT_TRUE(vttest::closeAndWait(owned));
    restoreLast(aimed, before);
}

// Both tables ranked live by 涨幅, a contract chosen there and then ranked elsewhere by the feed: the
// rows in view stay (the table never jumps to where the ranking put it), and PageDown and PageUp go a
// page from the page shown.
TEST_F(TablesDemo, BothTablesKeepTheRowsInViewAsTheyReRankAndPageFromThem)
{
    const struct {
        const char *name;
        bool moneyFlow;
        int changeColumn;
    } tables[] = {{"quote table", false, bb::ChangePct}, {"money-flow table", true, bbzj::ChangePct}};
    for (const auto &t : tables) {
        SCOPED_TRACE(t.name);
        TTableWindow *table = shownThroughAPass(newTable(t.moneyFlow), QSize(1069, 5 + 26 + 6 * 36 + 20));
        ASSERT_NE(table, nullptr);
        vt::GridView *grid = table->cxGrid_BJ;
        grid->sortByColumnId(t.changeColumn, Qt::DescendingOrder);
        QApplication::processEvents();
        const int page = grid->viewport()->height() / grid->rowHeight(0);
        ASSERT_GE(page, 2);
        ASSERT_GE(grid->gridModel()->rowCount(), 3 + 3 * page) << "three pages below the rows first in view";
        grid->verticalScrollBar()->setValue(3);
        const int row = 4;
        const std::string chosen = grid->rowKey(row);
        const QRect cell = grid->visualRect(grid->gridModel()->index(row, t.changeColumn));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(vttest::spinUntil([&] { return !grid->gridModel()->orderHeld(); }, 3000));
        ASSERT_EQ(grid->rowKey(grid->currentIndex().row()), chosen);

        // The feed ranks the chosen contract last.
        const double before = rankLast(chosen);
        const int passes = table->passCount();
        ASSERT_TRUE(vttest::spinUntil([&] {
            QApplication::processEvents();
            return table->passCount() > passes + 1 && grid->currentIndex().row() == grid->gridModel()->rowCount() - 1;
        }));
        EXPECT_EQ(grid->rowKey(grid->currentIndex().row()), chosen);
        EXPECT_EQ(grid->rowAt(0), 3) << "the rows in view stay";

        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_PageDown);
        EXPECT_EQ(grid->rowAt(0), 3 + page) << "a page down from the page shown";
        EXPECT_EQ(grid->currentIndex().row(), 3 + page);
        QTest::keyClick(grid, Qt::Key_PageDown);
        QTest::keyClick(grid, Qt::Key_PageUp);
        EXPECT_EQ(grid->rowAt(0), 3 + page) << "a page up after two pages down";
        EXPECT_EQ(grid->currentIndex().row(), 3 + page);
        QTest::keyClick(grid, Qt::Key_PageUp);
        EXPECT_EQ(grid->rowAt(0), 3);
        restoreLast(chosen, before);
        ASSERT_TRUE(vttest::closeAndWait(table));
    }
}

// The stores count every write, of contracts and indexes alike: a pass that builds the table shown
// already hands nothing to the GUI thread; one that moves a row hands it over.
TEST_F(TablesDemo, APassThatFindsTheSameRowsHandsNothingOver)
{
    TFrm_BB *owned = openTable();
    ASSERT_NE(owned, nullptr);
    TFrm_BB &table = *owned;
    const vt::GridModel *model = table.cxGrid_BJ->gridModel();
    const auto passAfter = [&](const std::function<void()> &write) {
        const int passes = table.passCount();
        write();
        return vttest::spinUntil([&] { return table.passCount() > passes; });
    };
    const vt::GridTable *shown = model->table().get();
    ASSERT_TRUE(passAfter([] { data->TickStoreChanged(); }));
    EXPECT_EQ(model->table().get(), shown) << "the same rows were handed over again";

    const std::string code = data->ContractCodeList.front();
    double before = 0;
    ASSERT_TRUE(passAfter([&] { before = writeLast(code, [](const TTickRecord &t) { return t.Last + 7; }); }));
    EXPECT_NE(model->table().get(), shown);
    const int row = model->displayRowOfKey(code);
    EXPECT_EQ(model->cell(row, bb::Last)->number, before + 7);
    ASSERT_TRUE(vttest::closeAndWait(owned));
    restoreLast(code, before);
}

// The quote table as a trader sees it: the real compact intraday window above the mini K-line.
TEST_F(TablesDemo, RowClickShowsTheRealIntradayAndKlineViews)
{
    useRealIntraday();
    TFrm_BB *owned = openTable();
    ASSERT_NE(owned, nullptr);
    TFrm_BB &table = *owned;
    table.cxGrid_BJ->rowClicked(3, bb::Code);
    ASSERT_NO_FATAL_FAILURE(expectEmbeddedViewsShow(table, table.cxGrid_BJ->rowKey(3)));
    QApplication::processEvents();
    saveShot(table, "tables_bb_embedded.png");
    ASSERT_TRUE(vttest::closeAndWait(owned));
}

TEST_F(TablesDemo, MoneyFlowTableShowsEveryContract)
{
    TFrm_BBZJ *owned = shownThroughAPass(new TFrm_BBZJ(ctx), QSize(1400, 573));
    ASSERT_NE(owned, nullptr);
    TFrm_BBZJ &table = *owned;
    vt::GridModel *model = table.cxGrid_BJ->gridModel();
    ASSERT_EQ(model->rowCount(), data->ContractCount);
    EXPECT_EQ(model->sortColumn(), bbzj::Large10);
    for (int r = 1; r < model->rowCount(); ++r)
        EXPECT_LE(model->cell(r - 1, bbzj::Large10)->number, model->cell(r, bbzj::Large10)->number);
    int full = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        full += model->cell(r, bbzj::ChartSuper)->chart.size() == bbzj::kBars && model->cell(r, bbzj::Retail60)->hasValue();
    EXPECT_EQ(full, model->rowCount());
    table.cxGrid_BJ->rowClicked(0, bbzj::Code);
    ASSERT_NE(miniOf(table), nullptr);
    EXPECT_EQ(miniOf(table)->windowTitle(), "Frm_K_JH_BBZJ");
    ASSERT_TRUE(vttest::spinUntil([&] { return miniOf(table)->ShownCode() == table.cxGrid_BJ->rowKey(0); }));
    QApplication::processEvents();
    saveShot(table, "tables_bbzj.png");
    ASSERT_TRUE(vttest::closeAndWait(owned));
}

// Both tables as a trader sees them at the terminal's own size: before any click the real compact
// intraday window and the mini K-line already show the first row's contract.
TEST_F(TablesDemo, BothTablesShowTheFirstRowBeforeAnyClickAtTheTerminalSize)
{
    useRealIntraday();
    atTheHiddenPace(); // so the first row stays the one of the first fill
    for (const bool moneyFlow : {false, true}) {
        const char *shot = moneyFlow ? "tables_bbzj_1600.png" : "tables_bb_1600.png";
        SCOPED_TRACE(shot);
        TTableWindow *owned = shownThroughAPass(newTable(moneyFlow), QSize(1600, 900));
        ASSERT_NE(owned, nullptr);
        const std::string code = owned->cxGrid_BJ->rowKey(0);
        ASSERT_FALSE(code.empty());
        ASSERT_NO_FATAL_FAILURE(expectEmbeddedViewsShow(*owned, code));
        expectGridAndMiniLegible(*owned, shot, shot);
        ASSERT_TRUE(vttest::closeAndWait(owned));
    }
}

// Both tables on the page they get in the smaller terminals (the main window at 1366x768 and at
// its smallest, 1024x600, less the side panel, the title, tool and status bars): the grid reads
// whole where it is in view and scrolls to the rest, the mini K-line stays legible.
TEST_F(TablesDemo, BothTablesHoldOnTheSmallerTerminalsPages)
{
    useRealIntraday();
    atTheHiddenPace();
    const struct {
        const char *name;
        QSize page;
    } sizes[] = {{"1366x768", QSize(1366 - 229, 768 - 130)}, {"1024x600", QSize(1024 - 229, 600 - 130)}};
    for (const auto &sz : sizes) {
        for (int which = 0; which < 2; ++which) {
            const std::string what = std::string(which ? "money-flow " : "quote ") + sz.name;
            SCOPED_TRACE(what);
            TTableWindow *owned = shownThroughAPass(newTable(which), sz.page);
            ASSERT_NE(owned, nullptr);
            ASSERT_TRUE(vttest::spinUntil(
                [&] { return miniOf(*owned) && miniOf(*owned)->ShownCode() == owned->cxGrid_BJ->rowKey(0); }));
            vttest::spinUntil([] { return false; }, 300);
            EXPECT_GT(owned->cxGrid_BJ->horizontalScrollBar()->maximum(), 0)
                << "the columns past the edge are reached by scrolling";
            expectGridAndMiniLegible(*owned, std::string(which ? "tables_bbzj_" : "tables_bb_") + sz.name + ".png", what);
            ASSERT_TRUE(vttest::closeAndWait(owned));
        }
    }
}

// Nothing stored for the contract (the server was down at sign-in): the mini window loads the
// bars from the server itself.
TEST_F(TablesDemo, MiniKlineWithNothingStoredLoadsFromTheServer)
{
    TMainData empty;
    empty.ServerAddress = data->ServerAddress;
    empty.UdpPort = data->UdpPort;
    TKlineContext c = ctx;
    c.data = &empty;
    auto *owned = new TFrm_K_JH(c);
    owned->resize(400, 300);
    owned->show();
    ASSERT_TRUE(vttest::spinUntil([&] { return owned->passCount() >= 2 && owned->core->Series_K->count() > 0; }))
        << "passes: " << owned->passCount();
    EXPECT_EQ(owned->ShownCode(), ctx.defaultCode);
    ASSERT_TRUE(vttest::closeAndWait(owned));
}

// The server's bars move every few seconds while the window asks every second: a pass whose reply
// brought nothing new hands nothing to the GUI thread, and a new contract is drawn at once.
TEST_F(TablesDemo, MiniKlineDrawsOnlyPassesThatBroughtNewBars)
{
    auto *mini = new TFrm_K_JH(ctx);
    mini->resize(400, 300);
    mini->show();
    ASSERT_TRUE(vttest::spinUntil([&] { return mini->passCount() >= 3; })) << "passes: " << mini->passCount();
    const int drawn = mini->drawCount();
    EXPECT_GE(drawn, 1);
    const int passes = mini->passCount();
    ASSERT_TRUE(vttest::spinUntil([&] { return mini->passCount() >= passes + 3; }));
    EXPECT_EQ(mini->drawCount(), drawn) << "passes over the same bars were drawn again";
    EXPECT_GT(mini->core->Series_K->count(), 0);

    const std::string other = data->ContractCodeList.at(1);
    mini->RetargetView(other);
    ASSERT_TRUE(vttest::spinUntil([&] { return mini->ShownCode() == other; }));
    EXPECT_GT(mini->drawCount(), drawn);
    ASSERT_TRUE(vttest::closeAndWait(mini));
}

// The mini K-line's legend strips over its two charts whole in motion: while the pointer sweeps
// over the charts, the table's window is maximised, restored and resized and another row's contract
// is shown, the window shows each strip exactly as it paints itself.
TEST_F(TablesDemo, MiniKlineLegendStripsStayWholeInMotion)
{
    TFrm_BB *table = openTable();
    ASSERT_NE(table, nullptr);
    TFrm_K_JH *mini = nullptr;
    ASSERT_TRUE(vttest::spinUntil([&] {
        mini = miniOf(*table);
        return mini && mini->passCount() >= 1 && mini->core->Series_K->count() > 0;
    }));
    QWidget *top = table->window();
    auto check = [&](const std::string &when) {
        vttest::settle();
        std::string f;
        for (QWidget *strip : mini->core->legendStrips)
            if (strip && strip->isVisible())
                f += vttest::panelAgainstItsRender(strip, when);
        return f;
    };
    auto sweep = [&](const std::string &when) {
        std::string f;
        for (size_t p = 0; p < mini->core->charts.size(); ++p) {
            TChart *c = mini->core->charts[p];
            if (c->isVisible() && mini->core->legendStrips[p])
                f += vttest::sweepPast(top, mini->core->legendStrips[p],
                                       QRect(c->mapTo(top, c->chartRect().topLeft()), c->chartRect().size()), when);
        }
        return f + check(when + ", after the sweep");
    };
    std::string faults = vttest::throughWindowMoves(top, top->size() - QSize(80, 40), check, sweep);
    const std::string other = data->ContractCodeList.at(1);
    mini->RetargetView(other);
    ASSERT_TRUE(vttest::spinUntil([&] { return mini->ShownCode() == other; }));
    faults += check("another contract");
    faults += sweep("another contract");
    EXPECT_EQ(faults, "");
    ASSERT_TRUE(vttest::closeAndWait(table));
}

TEST_F(TablesDemo, MiniKlineFollowsATheme)
{
    auto *owned = new TFrm_K_JH(ctx);
    owned->setWindowTitle(QStringLiteral("Frm_K_JH_BB"));
    ASSERT_EQ(shownThroughAPass(owned, QSize(400, 300)), owned);
    TFrm_K_JH &mini = *owned;
    TThemeColors changed = *theme;
    changed.series_line1 = QColor(1, 2, 3);
    changed.series_tdh_color = QColor(4, 5, 6);
    const TThemeColors old = *theme;
    *theme = changed;
    mini.ApplyTheme();
    EXPECT_EQ(mini.core->SeriesAt(itKMA, 0)->color(), QColor(1, 2, 3));
    EXPECT_EQ(mini.core->SeriesAt(itZJ, 0)->color(), QColor(4, 5, 6));
    *theme = old;
    // The legends show the newest bar of each line.
    QLabel *ma5 = mini.core->legendLabels[0][1];
    EXPECT_TRUE(ma5->isVisibleTo(&mini));
    EXPECT_TRUE(ma5->text().startsWith(QStringLiteral("MA5:"))) << ma5->text().toStdString();
    ASSERT_TRUE(vttest::closeAndWait(owned));
}

// A row click while the mini K-line worker waits on a server that never answers: the click returns at
// once and the new contract is drawn from the store without waiting for the old request's time-out (2 s).
TEST_F(TablesDemo, MiniKlineRetargetsWhileItsRequestWaitsOnASilentServer)
{
    vttest::SilentUdpServer silent;
    const int port = data->UdpPort;
    data->UdpPort = silent.port(); // read when the window makes its fetcher
    auto *owned = new TFrm_K_JH(ctx);
    data->UdpPort = port;
    TFrm_K_JH &mini = *owned;
    mini.SetViewCode(data->ContractCodeList[0]);
    mini.resize(400, 300);
    mini.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return silent.received(); })) << "the second pass asks the server";
    const std::string next = data->ContractCodeList[1];
    QElapsedTimer t;
    t.start();
    mini.RetargetView(next);
    const qint64 click = t.elapsed();
    ASSERT_TRUE(vttest::spinUntil([&] { return mini.ShownCode() == next; }));
    const qint64 shown = t.elapsed();
    EXPECT_LT(click, 50) << "the click waited for the worker";
    EXPECT_LT(shown, 1500) << "the new contract waited for the old request's time-out";
    ASSERT_TRUE(vttest::spinUntil([&] { return silent.received(); })) << "the new contract is asked for in turn";
    ASSERT_TRUE(vttest::closeAndWait(owned));
}

TEST_F(TablesDemo, OpenClickCloseCycles)
{
    for (int i = 0; i < 50; ++i) {
        TFrm_BB *table = shownThroughAPass(new TFrm_BB(ctx), QSize(900, 500));
        ASSERT_NE(table, nullptr) << i;
        table->cxGrid_BJ->rowClicked(i % data->ContractCount, bb::Code);
        if (i % 2)
            QTest::qWait(5);                      // sometimes close while the mini window's worker is mid-pass
        ASSERT_TRUE(vttest::closeAndWait(table)); // the mini window is the table's child and goes with it
    }
}

// A table on a page behind another does no passes (its worker sleeps), and when its page is
// shown again it shows the store's current values at once, not after its wait between passes.
TEST_F(TablesDemo, TableOnAHiddenPageSleepsAndIsCurrentAtOnceWhenShownAgain)
{
    // Among the shown views the table passes every 0.8 s, else every 8 s.
    std::atomic<bool> listed{true};
    ctx.isShown = [&listed](const std::string &) { return listed.load(); };
    QStackedWidget pages;
    auto *other = new QWidget;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    pages.addWidget(other);
    pages.addWidget(page);
    pages.resize(1069, 576);
    pages.setCurrentWidget(page);
    auto *table = new TFrm_BB(ctx);
    layout->addWidget(table);
    pages.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return table->passCount() >= 1; }));

    // Hidden: a table still working would make about three passes in these 2.5 s.
    pages.setCurrentWidget(other);
    vttest::spinUntil([] { return false; }, 300); // a pass under way ends
    int passes = table->passCount();
    vttest::spinUntil([] { return false; }, 2500);
    EXPECT_EQ(table->passCount(), passes) << "a hidden table made passes";

    // Shown again while its pace is the slow one: the show, not the pace, brings the new values.
    listed = false;
    pages.setCurrentWidget(page);
    ASSERT_TRUE(vttest::spinUntil([&] { return table->passCount() > passes; }, 5000));
    pages.setCurrentWidget(other);
    vttest::spinUntil([] { return false; }, 300);
    passes = table->passCount();
    const std::string code = data->ContractCodeList.front();
    {
        TScopedLock lock(2);
        const auto it = data->TickStore.find(code);
        ASSERT_NE(it, data->TickStore.end());
        it->second.Volume = 7654321; // new quotes came in while the page was hidden
        data->TickStoreChanged();    // as the feed's writer counts them
    }
    pages.setCurrentWidget(page);
    vt::GridView *grid = table->cxGrid_BJ;
    const auto volumeShown = [&] {
        const int row = grid->gridModel()->displayRowOfKey(code);
        return grid->gridModel()->data(grid->gridModel()->index(row, bb::Volume), Qt::DisplayRole).toString() ==
               QStringLiteral("7654321");
    };
    EXPECT_TRUE(vttest::spinUntil(volumeShown, 4000)) << "shown again, the table waited out its 8 s pace";
    // The count moves once the hand-over has returned to the worker.
    EXPECT_TRUE(vttest::spinUntil([&] { return table->passCount() > passes; }, 2000));
    vttest::closeAndWait(table);
}

// Both tables scrolled every way a trader scrolls them, the issue's path first (a row clicked, End,
// a refresh, Left thirty times): what the screen shows is what a fresh paint of the table shows,
// never a number of an earlier place left beside the new one.
TEST_F(TablesDemo, BothTablesRepaintWholeAfterEveryScroll)
{
    for (const bool moneyFlow : {false, true}) {
        SCOPED_TRACE(moneyFlow ? "money-flow table" : "quote table");
        TTableWindow *table = shownThroughAPass(newTable(moneyFlow), QSize(1069, 576));
        ASSERT_NE(table, nullptr);
        const auto refresh = [&] {
            const int passes = table->passCount();
            vttest::spinUntil([&] { return table->passCount() >= passes + 2; }, 5000);
        };
        bool scrolled = false;
        const std::string stale = vttest::staleAfterScrolls(*table->cxGrid_BJ, vttest::everyGridScroll(refresh), &scrolled);
        EXPECT_TRUE(scrolled);
        EXPECT_TRUE(stale.empty()) << stale;
        ASSERT_TRUE(vttest::closeAndWait(table));
    }
}

#endif
