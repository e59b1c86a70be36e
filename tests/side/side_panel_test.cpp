// The side panel over demo data served by the local data server on loopback: groups, prices,
// mini charts and dots; clicks that open a contract; watch-list edits that keep unknown keys;
// display modes; closing while a pass runs; docked in the main window, retargeting its page.
#include "common/Codetable.h"
#include "common/Commbk.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "common/Watchlist.h"
#include "data/Bulkload.h"
#include "data/MainData.h"
#include "data/Tickdata.h"
#include "kline/Klinecore.h"
#include "platform/AppPaths.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "intraday/Fshost.h"
#include "widgets/Toplevel.h"
#ifdef VT_SIDE_SECTOR_KLINE
#include "kline_sector/Kxianbk.h"
#include "kline_sector/Kxianbkhost.h"
#endif
#include "kline/Kxianhost.h"
#include "positions/Positionshost.h"
#include "sectors/Bkqs.h"
#include "sectors/Dpqs.h"
#include "sectors/Sectorhost.h"
#include "account/Zxnr.h"
#include "side/Mn.h"
#include "side/Popzh.h"
#include "side/Side.h"
#include "side/Sidehost.h"
#include "side/Tc.h"
#include "side/Ym.h"
#include "tests/support/Spin.h"
#include "tests/support/Paints.h"
#include "tests/support/ScrolledGrid.h"

#include <QApplication>
#include <QPaintEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QWindow>

#include <set>
#include <gtest/gtest.h>

#ifdef VT_SIDE_DEMO
#include "tests/support/DemoServer.h"
#include "tests/support/SignedInDemo.h"
#include "tests/support/Legibility.h"
#include "tests/support/StaleTheme.h"
#include "settings/Theme.h"

namespace {

void saveShot(QWidget &w, const char *name)
{
    QDir().mkpath(VT_BINARY_DIR "/screenshots");
    w.grab().save(QString::fromLatin1(VT_BINARY_DIR "/screenshots/") + QString::fromLatin1(name));
}

// A composite page reads well as a whole: its own texts (tabs, grids, labels, title bar) and every
// view it hosts, rendered together at the size the page gives them.
void expectPageLegible(QWidget *page, std::initializer_list<QWidget *> own, const std::string &what)
{
    for (QWidget *w : own)
        vttest::expectLegible(w, what + ": " + w->objectName().toStdString());
    vttest::expectLegible(page, what + ", hosted views included");
}

void loadDemo(TMainData &d, dataserver::DataServer &server, const QString &root)
{
    ASSERT_GT(LoadCodeTable(d, (root + "/userdata/base/code2023.ini").toStdString()), 0);
    d.ServerAddress = "127.0.0.1";
    d.UdpPort = server.udpPort();
    d.TcpPort = server.tcpPort();
    d.FileHost = d.StatsFileHost = "127.0.0.1:" + std::to_string(server.httpPort());
    CreateDataClients(d);
    for (const char *kind : {"min1", "min3", "min5", "min15", "tick", "tick2", "cc10"})
        Initial_BC(d, kind);
    d.ScreenScale = 1.0;
    d.DblClickSetting = "0";
}

class SideDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        demo = new vttest::DemoServer;
        const std::string error = demo->start(6, 30);
        ASSERT_TRUE(error.empty()) << error;
        data = new TMainData;
        loadDemo(*data, *demo->server, demo->dir.path());
        theme = new TThemeColors(BuiltInTheme());
    }
    static void TearDownTestSuite()
    {
        delete data;
        delete theme;
        delete demo;
    }
    void SetUp() override
    {
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(settings.isValid());
        vt::setSettingsFolder(settings.path() + "/cfg/");
        ctx.view.data = data;
        ctx.view.theme = theme;
        ctx.openCode = [this](const std::string &c) { opened.push_back(c); };
        data->DblClickSetting = "0";
    }
    void TearDown() override { vt::setSettingsFolder({}); }

    // The panel shown in a host of its own (the main window's Panel_Size stands in).
    TFrm_Side *showPanel()
    {
        host = std::make_unique<QWidget>();
        host->resize(229, 760);
        auto *side = new TFrm_Side(ctx, host.get());
        side->setGeometry(0, 0, 229, 760);
        side->showMessage = [this](const QString &t) { messages.push_back(t); };
        side->popupMenu = [this](QMenu *) { ++popups; };
        host->show();
        const int before = side->passCount();
        EXPECT_TRUE(vttest::spinUntil([&] { return side->passCount() > before; }));
        QApplication::processEvents();
        return side;
    }
    int rowOf(TFrm_Side &s, const std::string &code) { return s.cxGrid_PZ->gridModel()->displayRowOfKey(code); }

    static inline vttest::DemoServer *demo = nullptr;
    static inline TMainData *data = nullptr;
    static inline TThemeColors *theme = nullptr;
    QTemporaryDir settings;
    TSideContext ctx;
    std::unique_ptr<QWidget> host;
    std::vector<std::string> opened;
    std::vector<QString> messages;
    int popups = 0;
};

} // namespace

TEST_F(SideDemo, ContractGridShowsGroupsPricesMiniChartsAndDots)
{
    TFrm_Side *side = showPanel();
    vt::GridModel *m = side->cxGrid_PZ->gridModel();
    std::set<std::string> exchanges, codes(data->ContractCodeList.begin(), data->ContractCodeList.end());
    for (const std::string &c : codes)
        exchanges.insert(LookupText(data->ExchangeNameByCode, c));
    ASSERT_EQ(m->rowCount(), int(codes.size() + exchanges.size()));
    int groups = 0, priced = 0, charted = 0, withSignal = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        const vt::GridRow *row = m->row(r);
        if (row->group) {
            ++groups;
            continue;
        }
        EXPECT_EQ(CellTextToCode(row->cells[0].text.toStdString()), row->key);
        priced += !row->cells[1].text.startsWith(QLatin1String("0\n"));
        const side::TSideRow *d = side->Snapshot()->find(row->key);
        ASSERT_NE(d, nullptr);
        charted += d->closes().size() >= 2;
        withSignal += d->states() != std::array<int8_t, 4>{};
        EXPECT_LE(int(d->closes().size()), side->MiniPointCount());
    }
    EXPECT_EQ(groups, int(exchanges.size()));
    EXPECT_EQ(priced, int(codes.size()));
    EXPECT_EQ(charted, int(codes.size()));
    EXPECT_GT(withSignal, 0) << "no contract of the demo data shows a turn in any period";
    EXPECT_TRUE(m->row(0)->group); // the first row heads its exchange
    EXPECT_FALSE(side->PageControl_Side->isTabVisible(1));
    saveShot(*host, "side_panel.png");

    // A group row folds and unfolds its contracts.
    side->ContractClick(0, Qt::LeftButton);
    EXPECT_TRUE(side->cxGrid_PZ->isRowHidden(1));
    side->ContractClick(0, Qt::LeftButton);
    EXPECT_FALSE(side->cxGrid_PZ->isRowHidden(1));
}

// The worker passes only when the stores move, and a pass repaints only the cells that changed:
// one quote moving repaints that contract's price cell alone, no layout change of the grid.
TEST_F(SideDemo, PassesFollowTheStoresAndRepaintOnlyWhatChanged)
{
    TFrm_Side *side = showPanel();
    vt::GridModel *m = side->cxGrid_PZ->gridModel();
    const int passes = side->passCount();
    vttest::spinUntil([] { return false; }, 3000); // two of the worker's cycles
    EXPECT_EQ(side->passCount(), passes) << "a pass with nothing new in the stores";

    // What the viewport repaints, as Qt asks it to.
    vttest::PaintWatch paints;
    side->cxGrid_PZ->viewport()->installEventFilter(&paints);
    QSignalSpy layouts(m, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    const std::string code = data->ContractCodeList.front();
    TTickRecord quote;
    {
        TScopedLock lock(2);
        quote = data->TickStore.at(code);
    }
    // As the feed writes it.
    ApplyTickText(*data, code + "," + std::to_string(quote.Last + 1) + "," + std::to_string(quote.PrevSettle) + "\n", false);
    ASSERT_TRUE(vttest::spinUntil([&] { return side->passCount() > passes; }, 3000));
    QApplication::processEvents();
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex cell = changed.at(0).at(0).value<QModelIndex>();
    EXPECT_EQ(m->rowKey(cell.row()), code);
    EXPECT_EQ(cell.column(), 1) << "the price cell";
    QApplication::processEvents();
    const QRect priceCell = side->cxGrid_PZ->visualRect(cell);
    if (!priceCell.intersected(side->cxGrid_PZ->viewport()->rect()).isEmpty()) {
        EXPECT_GE(paints.n, 1);
        EXPECT_EQ(paints.region.boundingRect(), priceCell) << "the price cell repainted alone";
    } else {
        EXPECT_EQ(paints.n, 0) << "a cell out of view repaints nothing";
    }
}

// The contract grid scrolled every way (keys, wheel, bar) while quotes move: the screen shows
// what a fresh paint of the grid shows, no price of an earlier place left beside the new one.
TEST_F(SideDemo, ContractGridRepaintsWholeAfterEveryScroll)
{
    TFrm_Side *side = showPanel();
    const std::string code = data->ContractCodeList.front();
    double step = 0;
    const auto refresh = [&] {
        TTickRecord quote;
        {
            TScopedLock lock(2);
            quote = data->TickStore.at(code);
        }
        const int passes = side->passCount();
        ApplyTickText(*data, code + "," + std::to_string(quote.Last + ++step) + "," + std::to_string(quote.PrevSettle) + "\n",
                      false);
        vttest::spinUntil([&] { return side->passCount() > passes; }, 3000);
    };
    bool scrolled = false;
    const std::string stale = vttest::staleAfterScrolls(*side->cxGrid_PZ, vttest::everyGridScroll(refresh), &scrolled);
    EXPECT_TRUE(scrolled);
    EXPECT_TRUE(stale.empty()) << stale;
}

// A pass that moves only quote fields the panel does not show hands nothing over; a pass that
// moves a price hands its table over into the same rows, and a folded exchange stays folded.
TEST_F(SideDemo, UnshownQuoteFieldsHandNothingOverAndFoldedGroupsStayFolded)
{
    TFrm_Side *side = showPanel();
    vt::GridModel *m = side->cxGrid_PZ->gridModel();
    side->ContractClick(0, Qt::LeftButton); // folds the first exchange
    int second = 1;
    while (second < m->rowCount() && !m->row(second)->group)
        ++second;
    const std::string code = m->rowKey(1);
    TTickRecord quote;
    {
        TScopedLock lock(2);
        quote = data->TickStore.at(code);
    }
    const side::TSideSnapshotPtr shown = side->Snapshot();
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    // As the feed's second quote file writes them: volume, open interest, open, high and low.
    int passes = side->passCount();
    ApplyTickText(*data,
                  code + "," + std::to_string(quote.Volume + 7) + "," + std::to_string(quote.OpenInterest + 3) + "," +
                      std::to_string(quote.Open) + "," + std::to_string(quote.High + 1) + "," +
                      std::to_string(quote.Low) + "\n",
                  true);
    ASSERT_TRUE(vttest::spinUntil([&] { return side->passCount() > passes; }, 3000));
    QApplication::processEvents();
    EXPECT_EQ(side->Snapshot(), shown) << "nothing new shown, nothing handed over";
    EXPECT_EQ(changed.count(), 0);

    passes = side->passCount();
    auto price = [&](double last) {
        ApplyTickText(*data, code + "," + std::to_string(last) + "," + std::to_string(quote.PrevSettle) + "\n", false);
    };
    price(quote.Last + 1);
    ASSERT_TRUE(vttest::spinUntil([&] { return side->passCount() > passes; }, 3000));
    QApplication::processEvents();
    EXPECT_NE(side->Snapshot(), shown);
    EXPECT_EQ(side->Snapshot()->find(code)->quote.Last, quote.Last + 1);
    EXPECT_GE(changed.count(), 1);
    for (int r = 1; r < second; ++r)
        EXPECT_TRUE(side->cxGrid_PZ->isRowHidden(r)) << "row " << r << " of the folded exchange";
    for (int r = second; r < m->rowCount(); ++r)
        EXPECT_FALSE(side->cxGrid_PZ->isRowHidden(r)) << "row " << r;
    EXPECT_EQ(side->cxGrid_PZ->rowHeight(0), 30);
    passes = side->passCount();
    price(quote.Last); // the demo market as the other tests know it
    vttest::spinUntil([&] { return side->passCount() > passes; }, 3000);
}

TEST_F(SideDemo, ClicksOpenByTheClickMode)
{
    TFrm_Side *side = showPanel();
    const std::string code = data->ContractCodeList.front();
    const int row = rowOf(*side, code);
    ASSERT_GE(row, 0);
    // Mode "0": a single click opens nothing, a double click opens.
    side->ContractClick(row, Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    side->ContractDoubleClick(row);
    EXPECT_EQ(opened, std::vector<std::string>{code});
    // Mode "1": the other way round; the setting is read at each click.
    data->DblClickSetting = "1";
    side->ContractDoubleClick(row);
    side->ContractClick(row, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{code, code}));
    // A group row opens nothing and shows no menu; a right click selects the row's contract.
    side->ContractClick(0, Qt::RightButton);
    EXPECT_EQ(popups, 0);
    side->ContractClick(row, Qt::RightButton);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(side->SelectedCode, code);
    EXPECT_FALSE(side->N_ZX_Del->isVisible());
    // Rows past the end (the list shrank) are ignored.
    side->ContractClick(100000, Qt::LeftButton);
    side->WatchClick(5, Qt::RightButton);
    side->WatchDoubleClick(-1);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(SideDemo, WatchListEditsKeepKeysTheCodeTableDoesNotKnow)
{
    const std::string a = data->ContractCodeList.front();
    const std::string b = data->ContractCodeList.back();
    const std::string keyA = ProductKeyOf(a), keyB = ProductKeyOf(b);
    ASSERT_NE(keyA, keyB);
    WriteIniString("zx", "zx_01", "code", "zz," + keyA + ",q9," + keyA);
    WriteIniString("zx", "zx_03", "code", "q9");
    TFrm_Side *side = showPanel();
    side->PageControl_Side->setCurrentIndex(2);
    ASSERT_EQ(side->WatchRows.size(), 4u);
    EXPECT_EQ(side->WatchRows[0].code, "");
    EXPECT_EQ(side->WatchRows[1].code, LookupText(data->MainCodeByProduct, keyA));
    ASSERT_TRUE(vttest::spinUntil([&] { return side->cxGrid_ZX->gridModel()->rowCount() == 4; }));

    // Right click on a watch row: the delete item names the list and the contract.
    side->WatchClick(1, Qt::RightButton);
    EXPECT_TRUE(side->N_ZX_Del->isVisible());
    EXPECT_TRUE(side->N_ZX_Del->text().startsWith(QStringLiteral("从自选一删除 ")));
    side->N_ZX_Del->trigger();
    // Both rows of that product are gone; the keys the code table does not know stay.
    EXPECT_EQ(ReadIniString("zx", "zx_01", "code"), "zz,q9");
    ASSERT_EQ(side->WatchRows.size(), 2u);
    EXPECT_TRUE(side->WorkerRunning());

    // Adding to list 3 while list 1 is shown keeps list 1 on screen and list 3's stored keys.
    side->ContractClick(rowOf(*side, b), Qt::RightButton);
    side->N_ZX_Add[2]->trigger();
    EXPECT_EQ(ReadIniString("zx", "zx_03", "code"), "q9," + keyB);
    EXPECT_EQ(side->CurrentWatchList, "zx_01");
    side->N_ZX_Add[2]->trigger(); // again: refused with a message, nothing written
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("已存在该品种"));
    EXPECT_EQ(ReadIniString("zx", "zx_03", "code"), "q9," + keyB);
    side->Button_ZX[2]->click();
    EXPECT_EQ(side->CurrentWatchList, "zx_03");
    EXPECT_TRUE(side->Button_ZX[2]->isChecked());
    EXPECT_FALSE(side->Button_ZX[0]->isChecked());
    ASSERT_EQ(side->WatchRows.size(), 2u);
    EXPECT_EQ(side->WatchRows[1].key, keyB); // the contract listed last

    // Deleting the row of an unknown key removes that key alone.
    side->WatchClick(0, Qt::RightButton);
    EXPECT_EQ(side->SelectedKey, "q9");
    side->N_ZX_Del->trigger();
    EXPECT_EQ(ReadIniString("zx", "zx_03", "code"), keyB);
    // Another window's "加入自选三" shows at the panel's next pass, without a re-read every cycle.
    EXPECT_TRUE(AddToWatchList("zx_03", a));
    EXPECT_TRUE(vttest::spinUntil([&] { return side->WatchRows.size() == 2; }, 5000));
    ASSERT_TRUE(vttest::spinUntil([&] { return side->cxGrid_ZX->gridModel()->rowCount() == 2; }, 5000));
    saveShot(*host, "side_panel_watch.png");
    // An edit from outside the program (a second copy on the same settings, an edit by hand) shows
    // at a later pass as well.
    vt::IniFile zx(vt::settingsFolder() + QStringLiteral("zx.ini"));
    zx.setValue("zx_03", "code", keyB);
    ASSERT_TRUE(zx.save());
    EXPECT_TRUE(vttest::spinUntil([&] { return side->WatchRows.size() == 1; }, 10000));
    ASSERT_EQ(side->WatchRows.size(), 1u);
    EXPECT_EQ(side->WatchRows[0].key, keyB);
}

// A watch-list file grown past the read limit (by another program): a list that stands past what
// is read shows empty, and the panel says so under the list, naming the file; a list read whole
// shows with no note. At the narrowest mode the note still reads.
TEST_F(SideDemo, AListPastTheReadLimitOfAHugeFileSaysSoUnderTheGrid)
{
    const std::string key = ProductKeyOf(data->ContractCodeList.front());
    std::string text = "[zx_02]\r\ncode=" + key + "\r\n";
    for (int k = 0; text.size() < kWatchListReadLimit + (size_t(64) << 10); ++k)
        text += "[other_" + std::to_string(k) + "]\r\ncode=" + std::string(200, 'x') + "\r\n";
    text += "[zx_01]\r\ncode=" + key + "\r\n";
    QDir().mkpath(settings.path() + "/cfg");
    WriteFileMapped((settings.path() + "/cfg/zx.ini").toStdString(), text);
    WriteIniString("config2", "set_qyb_mx", "qyb_size", "2");
    TFrm_Side *side = showPanel();
    host->setFixedWidth(117);
    side->resize(117, side->height());
    side->PageControl_Side->setCurrentIndex(2);
    QApplication::processEvents();
    const QString file = QDir::toNativeSeparators(settings.path() + "/cfg/zx.ini");
    EXPECT_TRUE(side->WatchRows.empty());
    QLabel *label = side->Label_ZXNote;
    ASSERT_TRUE(label->isVisible()) << "an empty list 1 with no word on screen";
    const QString note = label->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("自选一未能读出"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("\n文件：zx.ini\n位于："))) << "the file named: " << note.toStdString();
    EXPECT_TRUE(label->toolTip().endsWith(QStringLiteral("文件：") + file)) << "and whole in the tip";
    EXPECT_TRUE(label->geometry().bottom() < side->Panel_Bottom->geometry().top());
    EXPECT_LE(label->geometry().right(), side->width()) << "the note keeps to the panel's width";
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the note's lines all show";
    vttest::expectLegible(label, "the note");
    saveShot(*host, "side_panel_watch_note.png");

    side->Button_ZX[1]->click(); // list 2 stands in what was read
    QApplication::processEvents();
    ASSERT_EQ(side->WatchRows.size(), 1u);
    EXPECT_EQ(side->WatchRows[0].key, key);
    EXPECT_FALSE(side->Label_ZXNote->isVisible());

    side->Button_ZX[0]->click();
    QApplication::processEvents();
    EXPECT_TRUE(side->Label_ZXNote->isVisible());
    ASSERT_TRUE(vttest::closeAndWait(side));
}

TEST_F(SideDemo, DisplayModesPointCountAndClose)
{
    WriteIniString("config2", "set_qyb_mx", "qyb_size", "3"); // no such mode: full
    TFrm_Side *side = showPanel();
    EXPECT_TRUE(side->N_FULL->isChecked());
    EXPECT_FALSE(side->cxGrid_PZ->isColumnHidden(3));
    side->N_JH->trigger();
    EXPECT_EQ(host->width(), 192); // the menu's own width of the simplified mode
    EXPECT_TRUE(side->cxGrid_PZ->isColumnHidden(3));
    EXPECT_FALSE(side->cxGrid_PZ->isColumnHidden(2));
    EXPECT_EQ(ReadIniString("config2", "set_qyb_mx", "qyb_size"), "1");
    side->N_JJ->trigger();
    EXPECT_EQ(host->width(), 117);
    EXPECT_TRUE(side->cxGrid_ZX->isColumnHidden(2));
    side->PageControl_Side->setCurrentIndex(2);
    EXPECT_EQ(host->width(), 123);
    EXPECT_TRUE(side->WorkerRunning());

    using P = TFrm_Side::TPointInput;
    EXPECT_EQ(side->SetPointCountText("19"), P::OutOfRange);
    EXPECT_EQ(side->SetPointCountText("121"), P::OutOfRange);
    EXPECT_EQ(side->SetPointCountText("abc"), P::NotNumber);
    EXPECT_EQ(side->SetPointCountText(""), P::Empty);
    EXPECT_EQ(side->MiniPointCount(), 60);
    EXPECT_EQ(side->SetPointCountText("20"), P::Accepted);
    EXPECT_EQ(side->MiniPointCount(), 20);

    // Closing while the worker runs stops it before the form goes.
    ASSERT_TRUE(vttest::closeAndWait(side));
}

// Each mode's widths, times the screen scale and truncated: the menu's command gives its own
// (229, 192, 117), a tab change afterwards the start-up's (229, 196, 123).
TEST_F(SideDemo, ModeWidthsFromTheMenuAndFromATabChange)
{
    struct Row {
        double scale;
        QAction *TFrm_Side::*mode;
        int menu, tab;
    };
    const Row rows[] = {
        {1.0, &TFrm_Side::N_FULL, 229, 229},  {1.0, &TFrm_Side::N_JH, 192, 196},  {1.0, &TFrm_Side::N_JJ, 117, 123},
        {1.25, &TFrm_Side::N_FULL, 286, 286}, {1.25, &TFrm_Side::N_JH, 240, 245}, {1.25, &TFrm_Side::N_JJ, 146, 153},
        {1.5, &TFrm_Side::N_JJ, 175, 184},
    };
    const double scaleBefore = data->ScreenScale;
    TFrm_Side *side = showPanel();
    for (const Row &r : rows) {
        QAction *item = side->*r.mode;
        SCOPED_TRACE(item->objectName().toStdString() + " at " + std::to_string(r.scale));
        data->ScreenScale = r.scale;
        item->trigger();
        EXPECT_EQ(host->width(), r.menu);
        side->PageControl_Side->setCurrentIndex(side->PageControl_Side->currentIndex() == 0 ? 2 : 0);
        EXPECT_EQ(host->width(), r.tab);
    }
    data->ScreenScale = scaleBefore;
    ASSERT_TRUE(vttest::closeAndWait(side));
}

TEST_F(SideDemo, ThemeSwitchesLeaveNoColourOfTheThemeBefore)
{
    const TThemeColors dark = LoadThemeColors("cfg//dark_theme.ini");
    const TThemeColors light = LoadThemeColors("cfg//light_theme.ini");
    const TThemeColors kept = *theme;
    *theme = dark;
    TFrm_Side *side = showPanel();
    host->setObjectName(QStringLiteral("SideHost"));
    // Both ways and twice over: each switch re-dresses the tabs, whose style sheet must not bring
    // back the grids' palettes of an earlier theme.
    const std::pair<const TThemeColors *, const TThemeColors *> switches[] = {{&dark, &light}, {&light, &dark}, {&dark, &light}};
    for (const auto &[from, to] : switches) {
        *theme = *to;
        side->ApplyTheme();
        QApplication::processEvents();
        const auto left = vttest::staleThemeFaults(QStringLiteral("SideHost"), *from, *to);
        EXPECT_TRUE(left.empty()) << "to " << (to == &light ? "white" : "black") << ":" << vttest::listFaults(left);
        for (vt::GridView *g : {side->cxGrid_PZ, side->cxGrid_ZX})
            EXPECT_EQ(g->palette().color(QPalette::Base), to->tableview_content_bg_color) << g->objectName().toStdString();
    }
    *theme = kept;
    ASSERT_TRUE(vttest::closeAndWait(side));
}

TEST_F(SideDemo, DockedInTheMainWindowAClickRetargetsTheCurrentPage)
{
    // The K-line page's view records what it is asked to show.
    struct Page : QWidget, ShellView {
        std::vector<std::string> *codes;
        explicit Page(std::vector<std::string> *c) : codes(c) {}
        void SetViewCode(const std::string &c) override { codes->push_back(c); }
    };
    std::vector<std::string> shown;
    vt::registerView(QStringLiteral("TFrm_KX"), [&shown] { return new Page(&shown); });
    vt::registerView(QStringLiteral("TFrm_Side"), [] {
        TSideContext c;
        c.view.data = Form1;
        c.view.theme = &Form1->ThemeColors;
        c.openCode = [](const std::string &code) { Form1->dblclick_Grid(code); };
        return new TFrm_Side(c);
    });
    {
        TForm1 form;
        static_cast<TCommonData &>(form) = static_cast<const TCommonData &>(*data);
        {
            TScopedLock lock(0);
            form.BarStore = data->BarStore;
        }
        {
            TScopedLock lock(2);
            form.TickStore = data->TickStore;
        }
        form.SidePanelForm = nullptr;
        form.ScreenScale = 1.0;
        form.DblClickSetting = "0";
        form.resize(1280, 760);
        form.LoadLayoutSettings();
        form.show();
        form.Button_Tool_JS_1Click();
        auto *side = qobject_cast<TFrm_Side *>(form.SidePanelForm.data());
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->parentWidget(), form.Panel_Size);
        EXPECT_TRUE(side->isVisible());
        ASSERT_TRUE(vttest::spinUntil([&] { return side->passCount() > 0; }));
        QApplication::processEvents();
        const std::string code = data->ContractCodeList.back();
        side->ContractDoubleClick(side->cxGrid_PZ->gridModel()->displayRowOfKey(code));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), code);
        saveShot(form, "main_with_side_panel.png");
        side->close();
        QApplication::processEvents();
    }
    vt::unregisterView(QStringLiteral("TFrm_KX"));
    vt::unregisterView(QStringLiteral("TFrm_Side"));
}

// The composite pages in a signed-in terminal: the sign-in builds the sector and market-index
// series and statistics that the hosted trend, sector K-line and position views read.
TEST(SideSignedIn, CompositePagesAndThePopupWithTheirRealViews)
{
    RegisterKlineViews();
    RegisterIntradayViews();
    RegisterPositionsViews();
    RegisterSectorViews();
    RegisterSideViews();
#ifdef VT_SIDE_SECTOR_KLINE
    RegisterSectorKlineViews();
#endif
    {
        vttest::SignedInDemo terminal;
        terminal.start(6, 30);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        TForm1 &form = *terminal.form;
        form.ScreenScale = 1.0;
        form.ThemeColors = LoadThemeColors("cfg//dark_theme.ini"); // the terminal's first-start theme
        form.resize(1600, 900);                                    // the terminal's own size
        form.show();
        // "综合跟庄": the K-line, the seat donut and the positions of one contract.
        form.Button_Tool_YM_4Click();
        auto *ym = qobject_cast<TFrm_YM *>(form.Frm_YM_M.data());
        ASSERT_NE(ym, nullptr);
        EXPECT_EQ(ym->CombinationTab(), 2);
        ASSERT_NE(ym->Views[4].view(), nullptr);
        ASSERT_NE(ym->Views[6].view(), nullptr);
        EXPECT_EQ(ym->Views[4].view()->windowTitle(), QStringLiteral("Frm_KX_YM3"));
        // A contract picked in the side panel retargets the tab on screen.
        auto *side = qobject_cast<TFrm_Side *>(form.SidePanelForm.data());
        ASSERT_NE(side, nullptr);
        ASSERT_TRUE(vttest::spinUntil([&] { return side->passCount() > 0; }));
        const std::string code = form.ContractCodeList.front();
        QElapsedTimer t;
        t.start();
        side->ContractDoubleClick(side->cxGrid_PZ->gridModel()->displayRowOfKey(code));
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_EQ(ym->Code, code);
        vttest::spinUntil([] { return false; }, 2500);
        saveShot(form, "main_combination_ym3.png");
        expectPageLegible(ym, {ym->TabBar_YM}, "综合跟庄");
        vttest::expectLegible(side, "the side panel");
        // "标准看盘": intraday and K-line.
        form.Button_Tool_YM_5Click();
        EXPECT_NE(ym->Views[7].view(), nullptr);
        EXPECT_EQ(ym->Views[7].view()->windowTitle(), QStringLiteral("Frm_FS_YM4"));
        vttest::spinUntil([] { return false; }, 2000);
        saveShot(form, "main_combination_ym4.png");
        expectPageLegible(ym, {ym->TabBar_YM}, "标准看盘");
        for (void (TForm1::*opener)() : {&TForm1::Button_Tool_YM_2Click, &TForm1::Button_Tool_YM_3Click}) {
            (form.*opener)();
            vttest::spinUntil([] { return false; }, 2000);
            saveShot(form, ym->CombinationTab() == 0 ? "main_combination_ym1.png" : "main_combination_ym2.png");
            expectPageLegible(ym, {ym->TabBar_YM}, "combination " + std::to_string(ym->CombinationTab()));
        }

        // The hot-topics page: the index trend and the sector trend at once, the sector K-line on a
        // sector's double click, the contract K-line on a contract's click.
        form.Button_Tool_RD_1Click();
        auto *tc = qobject_cast<TFrm_TC *>(form.Frm_TC_M.data());
        ASSERT_NE(tc, nullptr);
        // Both trends show the statistics the sign-in built.
        auto *indexTrend = qobject_cast<TFrm_DP_QS *>(tc->IndexTrend.view());
        auto *sectorTrend = qobject_cast<TFrm_BK_QS *>(tc->SectorTrend.view());
        ASSERT_NE(indexTrend, nullptr);
        ASSERT_NE(sectorTrend, nullptr);
        EXPECT_TRUE(vttest::spinUntil([&] { return indexTrend->chart->PointCount() > 1; }));
        // The sector trend loads its radar when its tab first shows; its chart waits for a pick.
        tc->PageControl_BK->setCurrentIndex(1);
        EXPECT_TRUE(vttest::spinUntil([&] { return sectorTrend->Series_LD1->count() == int(form.SectorDefs.size()); }));
        QApplication::processEvents();
        saveShot(*tc, "hot_topics_sector_trend.png");
        tc->PageControl_BK->setCurrentIndex(0);
        ASSERT_TRUE(vttest::spinUntil([&] { return tc->passCount() > 0; }));
        QApplication::processEvents();
        ASSERT_GT(tc->cxGrid_BK->gridModel()->rowCount(), 0);
        tc->SectorClick(0);
        tc->PageControl_PZ->setCurrentIndex(2);
        if (tc->cxGrid_PZ->gridModel()->rowCount() > 0)
            tc->ContractClick(tc->cxGrid_PZ, 0);
        EXPECT_NE(tc->ContractKLine.view(), nullptr);
        tc->SectorDoubleClick(0);
        EXPECT_EQ(tc->PageControl_BK->currentIndex(), 3);
#ifdef VT_SIDE_SECTOR_KLINE
        // The sector K-line draws the sector's index bars.
        auto *sectorKLine = qobject_cast<TFrm_KX_BK *>(tc->SectorKLine.view());
        ASSERT_NE(sectorKLine, nullptr);
        EXPECT_EQ(sectorKLine->Code, tc->cxGrid_BK->rowKey(0));
        EXPECT_TRUE(vttest::spinUntil([&] {
            const TKlinePassPtr pass = sectorKLine->core->Pass();
            return pass && pass->code == sectorKLine->Code && pass->bars.size() > 10;
        }));
#endif
        vttest::spinUntil([] { return false; }, 2500);
        saveShot(form, "main_hot_topics.png");
        tc->PageControl_BK->setCurrentIndex(0);
        QApplication::processEvents();
        saveShot(*tc, "hot_topics_sectors.png");
        expectPageLegible(tc,
                          {tc->PageControl_DP->tabBar(), tc->PageControl_BK->tabBar(), tc->PageControl_PZ->tabBar(),
                           tc->PageControlPage_List},
                          "热点题材");

        // The pop-up over the quote table page.
        form.Button_Tool_HQ_2Click();
        form.OpenPopZH(code);
        auto *pop = qobject_cast<TFrm_PopZH *>(form.Frm_PopZH.data());
        ASSERT_NE(pop, nullptr);
        EXPECT_NE(pop->KLine.view(), nullptr);
        EXPECT_NE(pop->Positions.view(), nullptr);
        // The size the pop-up takes on the terminal's 1600x900 screen (the test screen is smaller).
        pop->resize(int(1600 * 0.78), int(900 * 0.78));
        vttest::spinUntil([] { return false; }, 2000);
        saveShot(*pop, "popup_combined.png");
        expectPageLegible(pop, {pop->Panel_Title}, "综合分析");
        ASSERT_TRUE(vttest::closeAndWait(pop));
        EXPECT_TRUE(form.Frm_PopZH.isNull());
        side->close();
        QApplication::processEvents();
    }
    for (const char *c :
         {"TFrm_KX", "TFrm_KX_BK", "TFrm_FS", "TFrm_FS_JH", "TFrm_Side", "TFrm_PopZH", "TFrm_YM", "TFrm_TC", "TFrm_MN"})
        vt::unregisterView(QString::fromLatin1(c));
}

// The watch assistant in the signed-in terminal, clicked as a trader clicks: the alert is marked,
// the K-line page switches to its contract, and over the quote table the combined-analysis pop-up
// opens on it; a double click does the same.
TEST(SideSignedIn, WatchAssistantClickMarksTheAlertAndShowsItsContract)
{
    RegisterKlineViews();
    RegisterPositionsViews();
    RegisterSideViews();
    {
        vttest::SignedInDemo terminal;
        terminal.start(3, 24);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        TForm1 &form = *terminal.form;
        form.resize(1600, 900);
        form.show();
        const std::vector<std::string> &codes = form.ContractCodeList;
        ASSERT_GE(codes.size(), 3u);
        form.scButton_R3Click();
        auto *mn = qobject_cast<TFrm_MN *>(form.Frm_MN.data());
        ASSERT_NE(mn, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mn));
        // Owned by the main window in a kind the window system keeps in front of its owner (a
        // plain window's owner never reaches the window manager); not on top of every other window,
        // where its corner of the screen would cover their title bars and close buttons.
        EXPECT_EQ(mn->windowHandle()->transientParent(), form.windowHandle());
        EXPECT_EQ(mn->windowType(), Qt::Tool);
        EXPECT_FALSE(mn->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(mn->property("vtMarkedRow").toInt(), -1);
        const QDateTime now = QDateTime::currentDateTime();
        form.WatchListText = mn::AlertLine(now, codes[0], vt::gbk("3分钟多空线转多")) + "\n" +
                             mn::AlertLine(now, codes[1], vt::gbk("5分钟多空线转空")) + "\n" +
                             mn::AlertLine(now, codes[2], vt::gbk("1分钟多空线转多"));
        mn->AlertFill();
        vt::GridView *grid = mn->cxGrid_MN;
        ASSERT_EQ(grid->gridModel()->rowCount(), 3);
        QApplication::processEvents();
        const auto rowOf = [&](const std::string &code) { return grid->gridModel()->displayRowOfKey(code); };
        const auto at = [&](int row) {
            return QPoint(grid->columnViewportPosition(2) + 5, grid->rowViewportPosition(row) + 5);
        };
        const struct {
            const char *name;
            std::function<void()> page;
            const std::string &code;
            bool twice; // a double click
            bool popup; // the pop-up opens (the pages without a contract chart)
        } steps[] = {
            {"K-line page, click", [&] { form.Button_Tool_JS_1Click(); }, codes[1], false, false},
            {"K-line page, double click", [&] { form.Button_Tool_JS_1Click(); }, codes[0], true, false},
            {"quote table, click", [&] { form.Button_Tool_HQ_2Click(); }, codes[2], false, true},
            {"quote table, double click", [&] { form.Button_Tool_HQ_2Click(); }, codes[1], true, true},
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.name);
            s.page();
            QApplication::processEvents();
            const int row = rowOf(s.code);
            ASSERT_GE(row, 0);
            // A double click as the window system delivers it: press, release, double click, release.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at(row));
            if (s.twice) {
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at(row));
                QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at(row));
            }
            QApplication::processEvents();
            EXPECT_EQ(mn->property("vtMarkedRow").toInt(), row) << "the alert is marked";
            EXPECT_TRUE(grid->selectionModel()->isRowSelected(row, {}));
            if (s.popup) {
                auto *pop = qobject_cast<TFrm_PopZH *>(form.Frm_PopZH.data());
                ASSERT_NE(pop, nullptr) << "the combined-analysis pop-up opens";
                EXPECT_EQ(pop->Code, s.code);
                EXPECT_TRUE(pop->isVisible());
            } else {
                ASSERT_TRUE(form.Frm_KX_M);
                EXPECT_EQ(dynamic_cast<ShellView *>(form.Frm_KX_M.data())->ViewCode(), s.code);
                EXPECT_EQ(form.property("vtCurrentCode").toString().toStdString(), s.code);
            }
        }
        // The marked alert stands out from the others.
        const QImage shot = grid->viewport()->grab().toImage();
        const int marked = mn->property("vtMarkedRow").toInt();
        const int other = (marked + 1) % 3;
        const QPoint inMarked(grid->columnViewportPosition(3) + grid->columnWidth(3) - 3,
                              grid->rowViewportPosition(marked) + 3);
        const QPoint inOther(inMarked.x(), grid->rowViewportPosition(other) + 3);
        EXPECT_NE(shot.pixel(inMarked), shot.pixel(inOther));
        saveShot(*mn, "watch_assistant_marked.png");
        if (form.Frm_PopZH)
            form.Frm_PopZH->close();
        mn->close();
        QApplication::processEvents();
    }
    for (const char *c : {"TFrm_KX", "TFrm_KX_BK", "TFrm_CC_JH", "TFrm_CC_JH2", "TFrm_CC_JH3", "TFrm_Side",
                          "TFrm_PopZH", "TFrm_YM", "TFrm_TC", "TFrm_MN"})
        vt::unregisterView(QString::fromLatin1(c));
}

// The help items of the side panel, the watch assistant and the hot-topics page: each article
// opens in a window inside the screen with its title and close button on it; an article the
// database does not hold says so; the written tutorial goes to the browser.
TEST(SideSignedIn, HelpItemsOpenArticlesInsideTheScreen)
{
    RegisterSideViews();
    {
        vttest::SignedInDemo terminal;
        terminal.start(3, 24);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        TForm1 &form = *terminal.form;
        std::vector<QUrl> urls;
        form.Hooks.OpenUrl = [&](const QUrl &u) {
            urls.push_back(u);
            return true;
        };
        form.resize(1600, 900);
        form.show();
        auto *side = qobject_cast<TFrm_Side *>(form.SidePanelForm.data());
        ASSERT_NE(side, nullptr);
        form.scButton_R3Click();
        auto *mn = qobject_cast<TFrm_MN *>(form.Frm_MN.data());
        ASSERT_NE(mn, nullptr);

        // Each case deletes its window, so the one article window open is the new one. (Telling
        // new from old by address failed: the next window is often made where the deleted one was.)
        auto newArticle = [&]() -> TFrm_ZX_NR * {
            std::vector<TFrm_ZX_NR *> open;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *a = qobject_cast<TFrm_ZX_NR *>(top))
                    open.push_back(a);
            return open.size() == 1 ? open.front() : nullptr;
        };
        const struct {
            const char *what;
            std::function<void()> open;
            QString title; // empty: not held
        } cases[] = {
            {"side panel", [&] { side->N1->trigger(); }, QStringLiteral("演示文章：如何阅读资金流向")},
            {"watch assistant", [&] { mn->N23091316120061->trigger(); }, QStringLiteral("演示教程：盯盘助手")},
            {"unknown article", [&] { form.OpenArticle("1999999999999", 750, 1150); }, QString()},
        };
        for (const auto &c : cases) {
            c.open();
            QApplication::processEvents();
            TFrm_ZX_NR *w = newArticle();
            ASSERT_NE(w, nullptr) << c.what;
            const QRect avail = w->screen()->availableGeometry();
            EXPECT_TRUE(avail.contains(w->frameGeometry())) << c.what << " lies inside the screen";
            const QRect close(w->Btn_Form_Close->mapTo(w, QPoint(0, 0)) + w->pos(), w->Btn_Form_Close->size());
            EXPECT_TRUE(w->Btn_Form_Close->isVisible() && avail.contains(close)) << c.what << ": close on screen";
            EXPECT_TRUE(w->Label_Form_Title->isVisible()) << c.what;
            EXPECT_EQ(vt::shownTitle(w), w->Label_Form_Title->text()) << c.what << ": the task bar names the article";
            const QString text = w->scWebBrowser1->toPlainText();
            if (c.title.isEmpty()) {
                EXPECT_TRUE(text.contains(QStringLiteral("暂无此教程内容"))) << c.what << ": says it is missing";
            } else {
                EXPECT_EQ(w->Label_Form_Title->text(), c.title) << c.what;
                EXPECT_FALSE(text.trimmed().isEmpty()) << c.what;
            }
            delete w;
        }

        form.Button_Tool_RD_1Click();
        auto *tc = qobject_cast<TFrm_TC *>(form.Frm_TC_M.data());
        ASSERT_NE(tc, nullptr);
        tc->N1->trigger();
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_TRUE(urls[0].toString().endsWith(QStringLiteral("help/#/content/rdtc/index")))
            << urls[0].toString().toStdString();
        mn->close();
        side->close();
        QApplication::processEvents();
    }
    for (const char *c : {"TFrm_Side", "TFrm_PopZH", "TFrm_YM", "TFrm_TC", "TFrm_MN"})
        vt::unregisterView(QString::fromLatin1(c));
}

#endif

// In the signed-in terminal at its size under the demo market: a market minute repaints the cells
// that moved (prices, mini charts, dots), never the names, and between minutes the grid keeps its
// pixels; the status bar's clock and feed time do not reach it.
TEST(SidePanelInTerminal, MarketMinutesRepaintOnlyTheMovedCells)
{
    RegisterKlineViews();
    RegisterIntradayViews();
    RegisterPositionsViews();
    RegisterSectorViews();
    RegisterSideViews();
    vttest::SignedInDemo terminal;
    terminal.start(6, 30);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    TForm1 &form = *terminal.form;
    form.ScreenScale = 1.0;
    form.resize(1600, 900);
    form.show();
    auto *side = qobject_cast<TFrm_Side *>(form.SidePanelForm.data());
    ASSERT_NE(side, nullptr);
    ASSERT_TRUE(vttest::spinUntil([&] { return side->passCount() > 0; }));
    vttest::spinUntil([] { return false; }, 2000);
    vttest::PaintWatch paints;
    vt::GridView *grid = side->cxGrid_PZ;
    grid->viewport()->installEventFilter(&paints);
    vttest::spinUntil([] { return false; }, 2500); // clock ticks and feed polls, the market standing
    EXPECT_EQ(paints.n, 0) << "the grid repaints while nothing moved";
    const int names = grid->columnViewportPosition(0) + grid->columnWidth(0);
    for (int i = 0; i < 2; ++i) {
        const int passes = side->passCount();
        terminal.server->stepMarket();
        ASSERT_TRUE(vttest::spinUntil([&] { return side->passCount() > passes; }, 5000));
        vttest::spinUntil([] { return false; }, 1500);
    }
    EXPECT_GE(paints.n, 1) << "a market minute shows";
    EXPECT_TRUE(paints.region.intersected(QRect(0, 0, names, grid->viewport()->height())).isEmpty())
        << "a market minute repaints the names column";
}
