// TFrm_BBCC over the demo data served on loopback: the grid and its charts, row clicks and the
// docked detail window, a failed download after a good one, closing during a hung download,
// and the report page as the main window's "持仓全景" opener shows it.
#include "positionstestdata.h"

#include "chart/Chart.h"
#include "chart/ChartTools.h"
#include "chart/SeriesKinds.h"
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "positions/Bbcc.h"
#include "positions/Ccmini.h"
#include "positions/Ccmini2.h"
#include "positions/Ccmini3.h"
#include "positions/Seatstats.h"
#include "positions/Positionshost.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "widgets/GridView.h"
#include "widgets/Titlebar.h"

#include "../support/DonutMarks.h"
#include "../support/GridLegibility.h"
#include "../support/Spin.h"
#include "../support/ScrolledGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef VT_POSITIONS_DEMO
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

using namespace postest;
using vttest::spinUntil;

namespace {

// Demo data of every product, served on loopback, loaded into the stores a report reads.
struct DemoRoot {
    QTemporaryDir dir;
    std::unique_ptr<dataserver::DataServer> server;
    std::string host;

    bool start(std::string *error)
    {
        demo::Options o;
        o.days = 1;
        o.historyDays = 70;
        if (!demo::writeDemoData(dir.path().toStdString(), o, nullptr, error))
            return false;
        dataserver::Options so;
        so.root = dir.path().toStdString();
        so.httpPort = so.tcpPort = so.udpPort = 0;
        server = std::make_unique<dataserver::DataServer>(so);
        if (!server->start(error))
            return false;
        host = "127.0.0.1:" + std::to_string(server->httpPort());
        return true;
    }
    void load(TEngineData &d) const
    {
        LoadCodeTable(d, dir.path().toStdString() + "/userdata/base/code2023.ini");
        d.ServerAddress = "127.0.0.1";
        d.TcpPort = server->tcpPort();
        d.UdpPort = server->udpPort();
        d.FileHost = d.StatsFileHost = host;
        CreateDataClients(d);
        Initial_BC(d, "day");
        Initial_BC(d, "cc10");
    }
    QString statsFile() const { return dir.filePath(QStringLiteral("userdata/bc/cc10_tj.min")); }
};

DemoRoot *demoRoot = nullptr;

class Report : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitGlobalLocks();
        demoRoot = new DemoRoot;
        std::string error;
        ASSERT_TRUE(demoRoot->start(&error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete demoRoot;
        demoRoot = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(demoRoot, nullptr);
        demoRoot->load(data);
        reg.shown = {"Frm_BBCC_M", "Frm_CC_JH2_BBCC", "Frm_XW_JH2_BBCC"};
    }
    void TearDown() override
    {
        // The workers read the stores: they end before the stores go.
        EXPECT_TRUE(spinUntil([] { return LiveReportWorkers() == 0; }, 15000));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<TFrm_BBCC> openReport()
    {
        auto w = std::make_unique<TFrm_BBCC>(context(data, colors, reg));
        w->setWindowTitle(QStringLiteral("Frm_BBCC_M"));
        w->resize(1400, 700);
        w->show();
        return w;
    }
    // A closed report frees itself.
    static void closeReport(std::unique_ptr<TFrm_BBCC> &w)
    {
        w->close();
        w.release();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static bool filled(const TFrm_BBCC &w) { return w.Pass()->Rows->size() > kMinReportRows; }

    TEngineData data;
    TThemeColors colors = BuiltInTheme();
    Registries reg;
};

} // namespace

TEST_F(Report, FillsItsGridAndChartsFromTheDemoData)
{
    auto w = openReport();
    ASSERT_TRUE(spinUntil([&] { return filled(*w); }, 20000));
    const TReportPass &pass = *w->Pass();
    vt::GridModel *model = w->cxGrid_BJ->gridModel();
    ASSERT_EQ(size_t(model->rowCount()), pass.Rows->size());
    EXPECT_EQ(pass.Status.Fetch, TReportFetch::Ok);
    EXPECT_FALSE(pass.Status.LastGood.empty());
    EXPECT_TRUE(w->Label_Status->text().contains(QString::fromStdString(pass.Status.LastGood)));
    // Every demo product has a contract, closes and a top-ten series; "sc" gets no position copy.
    int withCharts = 0, sc = 0;
    for (int r = 0; r < model->rowCount(); ++r) {
        const vt::GridRow *row = model->row(r);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->cells[rcCode].text.isEmpty()) << row->key;
        EXPECT_FALSE(row->cells[rcName].text.isEmpty()) << row->key;
        EXPECT_EQ(row->cells[rcName].tint, vt::GridTint::Accent);
        EXPECT_LE(row->cells[rcCloses].chart.size(), kMiniChartValues);
        withCharts += !row->cells[rcCloses].chart.empty() && !row->cells[rcTop10Chart].chart.empty();
        sc += row->key == "sc";
    }
    EXPECT_EQ(withCharts + sc, model->rowCount());
    // Sorted by "5日Top5", ascending, as numbers.
    EXPECT_EQ(model->sortColumn(), int(rcTop5Day5));
    for (int r = 1; r < model->rowCount(); ++r)
        EXPECT_LE(model->cell(r - 1, rcTop5Day5)->number, model->cell(r, rcTop5Day5)->number);
    // The report and the detail window it shows from the first fill on.
    ASSERT_TRUE(w->DetailChild);
    EXPECT_EQ(reg.open, (std::vector<QWidget *>{w.get(), w->DetailChild.data()}));
    EXPECT_EQ(w->Panel_R2->width(), int(w->width() * 0.2));
    QApplication::processEvents();
    saveShot(*w, QStringLiteral("positions_report.png"));
    closeReport(w);
    EXPECT_TRUE(reg.open.empty());
    EXPECT_TRUE(reg.shown.empty()); // its caption and the two names of its tab
}

// The top-ten windows over the demo data as the composite pages and the report host them, the
// mini window hovered on each of its tabs, the detail window with its crosshair and tip panel.
TEST_F(Report, TheTopTenWindowsReadWellOverDemoData)
{
    std::string code;
    for (const std::string &c : data.ContractCodeList)
        if (data.Cc10Store.count(c.substr(0, 2)) && data.Cc10Store.at(c.substr(0, 2)).Time.size() > 40) {
            code = c;
            break;
        }
    ASSERT_FALSE(code.empty());
    const TPositionsContext ctx = context(data, colors, reg);

    // The sizes the composite pages and the combined-analysis pop-up give the two windows.
    struct Host {
        const char *name;
        QSize mini, donut;
    } hosts[] = {{"page column", QSize(250, 560), QSize(250, 230)}, {"pop-up", QSize(220, 442), QSize(220, 230)}};
    for (const Host &host : hosts) {
        SCOPED_TRACE(host.name);
        TFrm_CC_JH mini(ctx);
        mini.Code = code;
        mini.resize(host.mini);
        mini.show();
        mini.LoadData();
        for (bool hovered : {false, true}) {
            if (hovered)
                mini.Chart_MMouseMove();
            for (int tab : {0, 1, 2}) {
                mini.PageControl_New->setCurrentIndex(tab);
                QApplication::processEvents();
                vttest::expectLegible(&mini, std::string("top-ten mini window, ") + host.name + ", tab " +
                                                 std::to_string(tab) + (hovered ? ", hovered" : ""));
                saveShot(mini, QStringLiteral("positions_cc_jh_demo_%1_%2%3")
                                   .arg(host.mini.width())
                                   .arg(tab)
                                   .arg(hovered ? QStringLiteral("_hovered.png") : QStringLiteral(".png")));
            }
        }

        TFrm_CC_JH3 donut(ctx);
        donut.Code = code;
        donut.resize(host.donut);
        donut.show();
        donut.LoadData();
        QApplication::processEvents();
        vttest::expectLegible(&donut, std::string("top-ten donut, ") + host.name);
        const vttest::DonutTexts texts = vttest::donutTextProblems(*donut.Chart_Sum, *donut.Series_SUM);
        for (const std::string &p : texts.problems)
            ADD_FAILURE() << "top-ten donut, " << host.name << ": " << p;
        EXPECT_GT(texts.drawn, 0) << host.name;
        saveShot(donut, QStringLiteral("positions_cc_jh3_demo_%1.png").arg(host.donut.width()));
    }

    struct Size {
        const char *name;
        QSize size;
    } sizes[] = {{"docked in the report", QSize(320, 860)}, {"stand-alone", QSize(600, 700)}};
    for (const Size &z : sizes) {
        SCOPED_TRACE(z.name);
        TFrm_CC_JH2 detail(ctx);
        detail.Code = code.substr(0, 2);
        detail.resize(z.size);
        detail.show();
        detail.LoadData();
        QApplication::processEvents();
        vttest::expectLegible(&detail, std::string("detail window ") + z.name);
        // The totals written at the top left stand clear of the first candle.
        const QFontMetrics overlay(QFont(QStringLiteral("宋体"), 9));
        const TChartSeries *sum = detail.Series_CCSUM;
        ASSERT_GT(sum->count(), 0);
        const int totals = 6 + overlay.horizontalAdvance(positions::GeneralNumber(sum->yValue(sum->count() - 1)));
        const int firstCandle = detail.Chart_M->bottomAxis()->calcXPosValue(0) - detail.Series_Candle->candleWidth / 2;
        EXPECT_GT(firstCandle, totals);
        detail.Chart_MDblClick();
        detail.Chart_M->layoutAxes();
        detail.ChartTool_MChange(detail.width() / 2, 60, detail.Series_Candle->count() / 2.0,
                                 detail.Series_Candle->closeValues().back());
        QApplication::processEvents();
        // The tip panel floats over the chart and hides what lies under it: its own texts, then
        // the chart with the crosshair's boxes.
        vttest::expectLegible(detail.Panel_TS, std::string("detail tip panel, ") + z.name);
        for (TAnnotationTool *box : {detail.ChartTool_X, detail.ChartTool_Y})
            EXPECT_GE(box->width(), QFontMetrics(box->shape().font.font).horizontalAdvance(box->text()))
                << box->objectName().toStdString() << " holds its text " << box->text().toStdString();
        saveShot(detail, QStringLiteral("positions_cc_jh2_demo_%1.png").arg(z.size.width()));
    }
}

// The report at the terminal's size before any click: the detail panel already shows the first
// row's product, every text of the grid and of the detail window reads, and the figure columns are
// centred vertically but for "5日Top10", which keeps the top.
TEST_F(Report, ShowsTheFirstRowsProductBeforeAnyClickAtTheTerminalSize)
{
    auto w = openReport();
    w->resize(1600, 900);
    ASSERT_TRUE(spinUntil([&] { return filled(*w); }, 20000));
    vt::GridModel *model = w->cxGrid_BJ->gridModel();
    const std::string first = ProductKeyOf(vt::utf16ToGbk(model->cell(0, rcCode)->text));
    ASSERT_FALSE(first.empty());
    QPointer<TFrm_CC_JH2> detail = w->DetailChild;
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->parentWidget(), w->Panel_R2);
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Frm_CC_JH2_BBCC"));
    EXPECT_EQ(detail->Code, first);
    EXPECT_GT(detail->DateCount, 0);
    EXPECT_GT(detail->Series_Candle->count(), 0);
    EXPECT_TRUE(detail->isVisible());
    QApplication::processEvents();
    saveShot(*w, QStringLiteral("positions_report_1600.png"));
    vttest::expectScrolledGridLegible(w->cxGrid_BJ, "the report's grid");
    vttest::expectLegible(detail.data(), "the report's detail window");
    for (int c = rcTop10Day1; c <= rcTop5Day10; ++c) {
        const auto align = model->data(model->index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(align & Qt::AlignVertical_Mask, c == rcTop10Day5 ? Qt::AlignTop : Qt::AlignVCenter)
            << model->columns()[size_t(c)].caption.toStdString();
    }
    closeReport(w);
    EXPECT_FALSE(detail);
}

// The report's grid scrolled every way (keys, wheel, bar) at the terminal's smaller size: the
// screen shows what a fresh paint of the grid shows.
TEST_F(Report, ItsGridRepaintsWholeAfterEveryScroll)
{
    auto w = openReport();
    w->resize(1024, 600);
    ASSERT_TRUE(spinUntil([&] { return filled(*w); }, 20000));
    QApplication::processEvents();
    const auto refresh = [] { spinUntil([] { return false; }, 500); };
    bool scrolled = false;
    const std::string stale = vttest::staleAfterScrolls(*w->cxGrid_BJ, vttest::everyGridScroll(refresh), &scrolled);
    EXPECT_TRUE(scrolled);
    EXPECT_TRUE(stale.empty()) << stale;
    closeReport(w);
}

TEST_F(Report, ARowClickOpensTheDetailWindowForThatProduct)
{
    auto w = openReport();
    ASSERT_TRUE(spinUntil([&] { return filled(*w); }, 20000));
    vt::GridModel *model = w->cxGrid_BJ->gridModel();
    const std::string code0 = vt::utf16ToGbk(model->cell(0, rcCode)->text);
    const std::string code1 = vt::utf16ToGbk(model->cell(1, rcCode)->text);
    QPointer<TFrm_CC_JH2> shownFirst = w->DetailChild;
    w->cxGrid_BJTableView1CellClick(0);
    QPointer<TFrm_CC_JH2> detail = w->DetailChild;
    EXPECT_EQ(detail, shownFirst); // the window of the first fill, not a second one
    ASSERT_TRUE(detail);
    EXPECT_TRUE(w->DetailChildCreated());
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Frm_CC_JH2_BBCC"));
    EXPECT_EQ(detail->HostName, "Frm_BBCC");
    EXPECT_EQ(detail->parentWidget(), w->Panel_R2);
    EXPECT_EQ(detail->Code, ProductKeyOf(code0));
    EXPECT_GT(detail->DateCount, 0);
    EXPECT_FALSE(detail->Panel_Title->isVisible());

    // The code column moved to the far right: clicks still read the row's code.
    w->cxGrid_BJ->moveColumn(rcCode, rcColumnCount - 1);
    w->cxGrid_BJTableView1CellClick(1);
    EXPECT_EQ(w->DetailChild, detail); // the same window, retargeted
    EXPECT_EQ(detail->Code, ProductKeyOf(code1));

    detail->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(detail);
    EXPECT_FALSE(w->DetailChildCreated());
    w->cxGrid_BJTableView1CellClick(0);
    ASSERT_TRUE(w->DetailChild);
    EXPECT_NE(w->DetailChild.data(), nullptr);

    // A product the code table does not know has no code: nothing reaches the detail window.
    TReportPass pass;
    TPositionReportRows rows;
    rows.ProductKeys = {"zz"};
    rows.Codes = {""};
    for (int f = 0; f < 8; ++f)
        const_cast<std::vector<double> &>(rows.Figure(f)).push_back(1);
    pass.Rows = std::make_shared<const TPositionReportRows>(rows);
    pass.Charts.resize(1);
    const std::string before = w->DetailChild->Code;
    w->FillGrid(std::make_shared<const TReportPass>(pass), BuildReportTable(data, pass));
    w->cxGrid_BJTableView1CellClick(0);
    EXPECT_EQ(w->DetailChild->Code, before);

    // Closing the report closes its detail window; a later close of that window reaches no report.
    QPointer<TFrm_CC_JH2> last = w->DetailChild;
    closeReport(w);
    EXPECT_FALSE(last);
}

TEST_F(Report, AFailedDownloadKeepsTheRowsAndSaysSo)
{
    const QString file = demoRoot->statsFile(), aside = file + QStringLiteral(".aside");
    auto w = openReport();
    ASSERT_TRUE(spinUntil([&] { return filled(*w); }, 20000));
    const size_t rows = w->Pass()->Rows->size();
    const std::string good = w->Pass()->Status.LastGood;
    ASSERT_TRUE(QFile::rename(file, aside));
    w->StopViewWorkers();
    w->StartViewWorkers();
    const bool failed = spinUntil([&] { return w->Pass()->Status.Fetch == TReportFetch::Failed; }, 20000);
    QFile::rename(aside, file);
    ASSERT_TRUE(failed);
    EXPECT_EQ(w->Pass()->Rows->size(), rows);
    EXPECT_EQ(w->cxGrid_BJ->gridModel()->rowCount(), int(rows));
    EXPECT_EQ(w->Pass()->Status.LastGood, good);
    EXPECT_TRUE(w->Label_Status->text().contains(QStringLiteral("失败")));
    EXPECT_TRUE(w->Label_Status->text().contains(QString::fromStdString(good)));
    EXPECT_EQ(w->Label_Status->palette().color(QPalette::WindowText), colors.tableview_content_up);
}

TEST_F(Report, ClosingDuringAHungDownloadDoesNotWait)
{
    // A peer that accepts the connection and never answers.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    data.StatsFileHost = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    auto w = openReport();
    ASSERT_TRUE(spinUntil([] { return LiveReportWorkers() == 1; }, 5000));
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    closeReport(w);
    EXPECT_LT(t.elapsed(), 500) << "closing waited for the download";
    EXPECT_TRUE(spinUntil([] { return LiveReportWorkers() == 0; }, 15000));
    ::close(fd);
}

TEST_F(Report, TheMainWindowOpensTheReportFromItsButtonAndTab)
{
    vt::setSettingsFolder(demoRoot->dir.path() + QStringLiteral("/cfg/"));
    vt::setErrorLogPath(demoRoot->dir.filePath(QStringLiteral("error.log")).toStdString());
    RegisterPositionsViews();
    for (bool byTab : {false, true}) {
        SCOPED_TRACE(byTab ? "tab" : "button");
        auto form = std::make_unique<TForm1>();
        demoRoot->load(*form);
        form->resize(1600, 900);
        form->show();
        if (byTab) {
            form->PageViewer_Main->setCurrentWidget(form->PageViewerPage(1));
            form->PageControl_HQ->setCurrentIndex(2);
        } else {
            form->ToolButton(QStringLiteral("Button_Tool_GD_3"))->click();
        }
        auto *report = qobject_cast<TFrm_BBCC *>(form->Frm_BBCC_M.data());
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->windowTitle(), QStringLiteral("Frm_BBCC_M"));
        EXPECT_EQ(report->parentWidget(), form->TabPage(form->PageControl_HQ, 2));
        EXPECT_EQ(form->PageControl_HQ->currentIndex(), 2);
        EXPECT_TRUE(form->IsFormShown(std::string_view("Frm_BBCC_M")));
        EXPECT_TRUE(form->IsFormShown(std::string_view("Frm_CC_JH2_BBCC")));
        ASSERT_TRUE(spinUntil([&] { return filled(*report); }, 20000));
        if (!byTab) {
            report->cxGrid_BJTableView1CellClick(0);
            QApplication::processEvents();
            saveShot(*form, QStringLiteral("positions_report_page.png"));
            vttest::expectScrolledGridLegible(report->cxGrid_BJ, "the report's grid");
            ASSERT_TRUE(report->DetailChild);
            vttest::expectLegible(report->DetailChild.data(), "the report's detail window");
        }
        form->ToolButton(QStringLiteral("Button_Tool_GD_3"))->click(); // a second click reuses it
        EXPECT_EQ(form->Frm_BBCC_M.data(), report);
        report->close();
        EXPECT_TRUE(spinUntil([] { return LiveReportWorkers() == 0; }, 15000));
        form.reset();
    }
    vt::setErrorLogPath(std::string());
}

#endif
