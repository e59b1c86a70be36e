// TFrm_QJT offscreen over demo data served by the local data server on loopback: the full 4 x 7
// page, live cells, a slow host, the page save and its cancel, layouts, drill-downs and the prompt.
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "chart/Chart.h"
#include "chart/TextRecorder.h"
#include "data/Bulkparsers.h"
#include "data/MainData.h"
#include "panorama/Qjt.h"
#include "panorama/Qjthost.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "positions/Ccmini2.h"
#include "positions/Positionshost.h"
#include "sectors/Bl.h"
#include "sectors/Sectorhost.h"
#include "shell/Main.h"
#include "shell/ShellView.h"
#include "shell/ViewFactory.h"
#include "shell/ThemeColors.h"
#include "kline/Kxianhost.h"
#include "panorama/Qjtpage.h"
#include "settings/Theme.h"
#include "app/audit/TextMeasure.h"
#include "tests/support/DemoMarkets.h"
#include "tests/support/Legibility.h"
#include "tests/support/SignedInDemo.h"
#include "tests/support/Spin.h"
#include "tests/support/StaleTheme.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QScreen>
#include <QSet>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

using vttest::barsOfFile;

// A stand-in for a drill-down window of another folder: counts what the panorama asks of it.
class FakeView : public QWidget, public ShellView {
public:
    std::string code;
    int stops = 0, starts = 0;
    void SetViewCode(const std::string &c) override { code = c; }
    std::string ViewCode() const override { return code; }
    void StopViewWorkers() override { ++stops; }
    void StartViewWorkers() override { ++starts; }
};

// The program's demo market; each case keeps the demo's settings and its error log in a folder of
// its own, so the pages one case saves are not the next one's.
class Panorama : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        vttest::DemoServer *demo = vttest::sharedDemoServer(5, 28);
        ASSERT_NE(demo, nullptr);
        market = demo->dir.path();
        server = demo->server.get();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("cfg")));
        for (const QString &file : QDir(market + QStringLiteral("/cfg")).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(market + QStringLiteral("/cfg/") + file, dir.filePath("cfg/" + file)))
                << file.toStdString();
        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
        vt::setErrorLogPath(dir.filePath("error.log").toStdString());

        ASSERT_GT(LoadCodeTable(data, (market + QStringLiteral("/userdata/base/code2023.ini")).toStdString()), 0);
        data.FileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        {
            TScopedLock lock(0);
            for (const std::string &code : data.ContractCodeList) {
                const QString file = market + QString::fromStdString("/userdata/min3/" + code + ".min");
                data.BarStore[code]["min3"] = barsOfFile(file);
            }
        }
        // The page: 4 x 7 cells over the demo products, repeated when there are fewer than 28.
        for (const auto &entry : data.MainCodeByProduct)
            products.push_back(entry.first);
        ASSERT_FALSE(products.empty());
        WriteIniString("page_qjt", "page_qjt_001", "numRows", "4");
        WriteIniString("page_qjt", "page_qjt_001", "numCols", "7");
        for (int i = 0; i < 28; ++i)
            WriteIniString("page_qjt", "page_qjt_001", "code" + std::to_string(i), products[size_t(i) % products.size()]);
        WriteIniString("page_qjt", "page_qjt_001", "bz", "{[()]}{[()]}" + vt::utf16ToGbk(QStringLiteral("看多")));
        WriteIniString("page_qjt", "page_qjt_001", "pageName", vt::utf16ToGbk(QStringLiteral("主力")));

        theme = BuiltInTheme();

        ctx.data = &data;
        ctx.theme = &theme;
        ctx.isShown = [](const std::string &) { return true; };
        ctx.message = [this](const QString &t) { messages << t; };
        ctx.createView = [this](const QString &cls) -> QWidget * {
            auto *v = new FakeView;
            v->setObjectName(cls);
            v->resize(700, 450);
            created << cls;
            return v;
        };
    }
    void TearDown() override
    {
        if (form)
            form->StopWorker();
        form.reset();
        vt::setErrorLogPath(std::string());
        if (server)
            server->setFaults({}); // a slow host of one case is not the next one's
    }
    TFrm_QJT &open()
    {
        form = std::make_unique<TFrm_QJT>(ctx);
        form->setWindowTitle(QStringLiteral("Frm_QJT_M"));
        form->resize(1200, 700);
        form->show();
        return *form;
    }
    QByteArray pagesFile() const
    {
        QFile f(dir.filePath("cfg/page_qjt.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString market; // the shared demo market's folder
    dataserver::DataServer *server = nullptr;
    QTemporaryDir dir; // this case's settings and error log
    TMainData data;
    TThemeColors theme;
    TQjtContext ctx;
    std::unique_ptr<TFrm_QJT> form;
    std::vector<std::string> products;
    QStringList messages, created;
};

TEST_F(Panorama, FullPageOfLiveCells)
{
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 2; }, 20000));
    EXPECT_EQ(f.CellCount, 28);
    EXPECT_EQ(f.VertTab1->tabText(0), QStringLiteral("主力"));
    std::vector<int> bars(28);
    for (int k = 0; k < 28; ++k) {
        TChart *c = f.CellCharts[size_t(k)];
        ASSERT_TRUE(c->isVisible()) << k;
        ASSERT_EQ(c->seriesCount(), 4);
        bars[size_t(k)] = c->series(0)->count();
        EXPECT_GT(bars[size_t(k)], 10) << "cell " << k << " has bars";
        EXPECT_EQ(c->series(1)->count(), bars[size_t(k)]);
        EXPECT_GT(c->width(), 100);
        EXPECT_LE(c->bottomAxis()->maximum() - c->bottomAxis()->minimum(), 120.0);
    }
    // Every cell paints its chart and the texts over it.
    QApplication::processEvents();
    const QImage shot = f.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(QStringLiteral(VT_BINARY_DIR "/panorama_page.png"));
    for (int k = 0; k < 28; ++k) {
        TChart *c = f.CellCharts[size_t(k)];
        EXPECT_GT(c->pictureRenders(), 0) << "cell " << k << " painted";
        const QImage img = c->renderToImage();
        int lit = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                lit += img.pixelColor(x, y).lightness() > 120;
        EXPECT_GT(lit, 20) << "cell " << k << " shows lines and texts";
    }

    // Passes over a market standing still draw no cell again; those that find the same new-bar
    // file as before hand nothing over to the GUI thread at all.
    const int handedOver = f.shownPassCount();
    std::vector<int> whole(28), tails(28);
    for (int k = 0; k < 28; ++k) {
        whole[size_t(k)] = f.CellCharts[size_t(k)]->pictureRenders();
        tails[size_t(k)] = f.CellCharts[size_t(k)]->tailRenders();
    }
    const int quiet = f.passCount();
    vttest::spinUntil([&] { return f.passCount() >= quiet + 2; }, 10000);
    QApplication::processEvents();
    for (int k = 0; k < 28; ++k) {
        EXPECT_EQ(f.CellCharts[size_t(k)]->pictureRenders(), whole[size_t(k)]) << "cell " << k;
        EXPECT_EQ(f.CellCharts[size_t(k)]->tailRenders(), tails[size_t(k)]) << "cell " << k;
    }
    EXPECT_EQ(f.shownPassCount(), handedOver) << "passes over the same file were handed over";

    // The market moves a minute: the next pass merges it from the per-period file.
    const int passes = f.passCount();
    server->stepMarket();
    server->stepMarket();
    server->stepMarket();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= passes + 2; }, 20000));
    int grown = 0;
    for (int k = 0; k < 28; ++k)
        grown += f.CellCharts[size_t(k)]->series(0)->count() > bars[size_t(k)];
    EXPECT_GT(grown, 0) << "new bars reached the cells";
    EXPECT_GT(f.shownPassCount(), handedOver);
}

TEST_F(Panorama, ThemeSwitchesLeaveNoColourOfTheThemeBefore)
{
    const TThemeColors dark = LoadThemeColors("cfg//dark_theme.ini");
    const TThemeColors light = LoadThemeColors("cfg//light_theme.ini");
    // The classic theme's own keys are pure red, fuchsia and green, as are the colours the cells
    // keep in every theme: leaving it tells the ones kept from the ones left behind.
    const TThemeColors classic = LoadThemeColors("cfg//classic_theme.ini");
    theme = dark;
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1; }, 20000));
    const std::pair<const TThemeColors *, const char *> order[] = {
        {&dark, "black"}, {&light, "white"}, {&classic, "classic"}, {&dark, "black"}};
    for (size_t k = 1; k < std::size(order); ++k) {
        const TThemeColors &from = *order[k - 1].first, &to = *order[k].first;
        theme = to;
        f.ApplyTheme();
        QApplication::processEvents();
        const auto left = vttest::staleThemeFaults(f.objectName(), from, to);
        EXPECT_TRUE(left.empty()) << order[k - 1].second << " to " << order[k].second << ":" << vttest::listFaults(left);
    }
}

// The values painted over a cell (the last price, the centre value, the newest time) stand where
// no plotted line runs through them and clear of the session marks across the cell's middle.
TEST_F(Panorama, CellValuesStayOffThePlottedLinesAndSessionMarks)
{
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1 && f.CellCharts[27]->series(0)->count() > 10; }, 20000));
    for (int zoom = 0; zoom < 2; ++zoom) {
        if (zoom == 1)
            f.ChartDblClick(f.CellCharts[5]); // the enlarged cell draws the same texts on more room
        QApplication::processEvents();
        vt::TextLayoutRecorder::start();
        for (int k = 0; k < f.CellCount; ++k) {
            f.CellCharts[size_t(k)]->invalidate();
            (void)f.CellCharts[size_t(k)]->renderToImage();
        }
        vt::TextLayoutRecorder::stop();
        int values = 0, sessionMarks = 0;
        for (int k = 0; k < f.CellCount; ++k) {
            TChart *c = f.CellCharts[size_t(k)];
            const QRect plot = c->chartRect();
            // Where the cell's session marks stand: a night start after a day bar, a day start
            // after a pause.
            std::vector<QRect> marks;
            TChartSeries *price = c->series(0);
            int first = 0, last = price->count() - 1;
            price->visibleRange(first, last);
            for (int j = std::max(2, first); j <= last; ++j) {
                const QString cur = price->label(j).mid(6, 4), prev = price->label(j - 1).mid(6, 4);
                const bool night = cur > QLatin1String("2059") && prev < QLatin1String("2000");
                const bool day = cur > QLatin1String("0858") && cur < QLatin1String("0920") &&
                                 std::abs(prev.toInt() - 900) > 30;
                if (night || day)
                    marks.emplace_back(c->bottomAxis()->calcXPosValue(price->xValue(j)) - 1, c->height() / 2 - 5, 3, 11);
            }
            sessionMarks += int(marks.size());
            for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts()) {
                if (t.owner != c || !t.rect.intersects(plot))
                    continue;
                ++values;
                for (const QRect &m : marks)
                    EXPECT_FALSE(t.rect.intersects(m))
                        << "cell " << k << ": " << t.text.toStdString() << " on a session mark";
                for (const vt::DrawnMarks &m : vt::TextLayoutRecorder::marks()) {
                    if (m.owner != c || m.filled)
                        continue;
                    const QRect box = t.rect & m.bounds;
                    int covered = 0;
                    for (int y = box.top(); y <= box.bottom(); ++y)
                        for (int x = box.left(); x <= box.right(); ++x)
                            covered += m.covers(x, y);
                    EXPECT_EQ(covered, 0) << "cell " << k << ": " << t.text.toStdString() << " on the line "
                                          << m.title.toStdString() << (zoom ? " (enlarged)" : "");
                }
            }
        }
        EXPECT_GT(values, f.CellCount) << "the values over the plots were drawn";
        EXPECT_GT(sessionMarks, 0) << "the demo bars cross sessions";
    }
    f.ChartDblClick(f.CellCharts[5]);
}

// The tool strip of the hovered cell at the size the cells have in the smallest main window
// (1024 x 600): whichever cell it stands on, none of that cell's texts lies under its buttons.
TEST_F(Panorama, NoCellTextUnderTheHoveredCellsToolButtons)
{
    TFrm_QJT &f = open();
    f.resize(988, 512);
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1 && f.CellCharts[27]->series(0)->count() > 10; }, 20000));
    QApplication::processEvents();
    int texts = 0;
    for (int k = 0; k < f.CellCount; ++k) {
        TChart *c = f.CellCharts[size_t(k)];
        f.ChartMouseMove(c, c->width() / 2, c->height() - 10);
        ASSERT_EQ(f.Panel_Tool->parentWidget(), c);
        ASSERT_TRUE(f.Panel_Tool->isVisible());
        const QRect strip = f.Panel_Tool->geometry();
        vt::TextLayoutRecorder::start();
        (void)c->renderToImage();
        vt::TextLayoutRecorder::stop();
        for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts()) {
            if (t.owner != c)
                continue;
            ++texts;
            EXPECT_FALSE(t.rect.intersects(strip))
                << "cell " << k + 1 << ": \"" << t.text.toStdString() << "\" under the tool strip";
        }
    }
    EXPECT_GT(texts, 4 * f.CellCount) << "the cells' texts were drawn";
    vttest::saveScreenshot(&f, "panorama_tool_strip_small.png");
}

// At the smallest main window (1024 x 600: the page about 990 x 510) and at the window the terminal
// opens at on 1600 x 900 (the page about 1380 x 700), every cell's texts stand off the lines drawn
// over it: the last price's dotted line, the session marks and the title rule.
TEST_F(Panorama, CellTextsStayOffTheLinesDrawnOverTheCell)
{
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1 && f.CellCharts[27]->series(0)->count() > 10; }, 20000));
    const struct {
        const char *where;
        QSize page;
    } rooms[] = {{"the smallest main window", {990, 510}}, {"the default window on 1600 x 900", {1380, 700}}};
    for (const auto &room : rooms) {
        SCOPED_TRACE(room.where);
        f.resize(room.page);
        vttest::spinUntil([] { return false; }, 100);
        vt::TextLayoutRecorder::start();
        for (int k = 0; k < f.CellCount; ++k) {
            f.CellCharts[size_t(k)]->invalidate();
            (void)f.CellCharts[size_t(k)]->renderToImage();
        }
        vt::TextLayoutRecorder::stop();
        int lines = 0;
        for (const vt::DrawnOverlay &o : vt::TextLayoutRecorder::overlays()) {
            if (o.kind != vt::DrawnOverlay::Line)
                continue;
            ++lines;
            for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts())
                if (t.owner == o.owner) {
                    // The glyphs' box: the spare space at its edges may be crossed.
                    const QRect glyphs = glyphBox(t.rect);
                    EXPECT_FALSE(glyphs.intersects(o.box))
                        << o.owner->objectName().toStdString() << ": \"" << t.text.toStdString() << "\" at ("
                        << t.rect.x() << "," << t.rect.y() << ") crossed by the line at (" << o.box.x() << ","
                        << o.box.y() << " " << o.box.width() << "x" << o.box.height() << ")";
                }
        }
        EXPECT_GT(lines, f.CellCount) << "the cells drew their lines";
    }
}

TEST_F(Panorama, SlowHostNeitherRestartsNorBlocks)
{
    dataserver::Faults faults;
    faults.httpDelayMs = 4000;
    server->setFaults(faults);
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1; }, 20000));
    // The second pass waits 4 s for the file; the watchdog looks meanwhile and after.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 2; }, 20000));
    EXPECT_GE(t.elapsed(), 3500) << "the pass waited for the slow host";
    f.Timer_JKTimer();
    EXPECT_EQ(f.restartCount(), 0) << "a host answering in 4 s is no stuck worker";
    EXPECT_GT(f.WatchdogMs(), ctx.httpTimeoutMs);

    // Stopping while a download hangs returns at once.
    ASSERT_TRUE(vttest::spinUntil([&] { return f.Heartbeat.AgeMs() > 300; }, 5000));
    t.restart();
    f.StopWorker();
    EXPECT_LT(t.elapsed(), 1000) << "stopping never waits for the network";
    f.StartWorker();
}

// The form is resized (its cells laid out again) while its worker starts a run: the run computes
// the page it started on, from what it was handed, never from the form's layout as the resize
// writes it (a thread sanitizer build sees every such read).
TEST_F(Panorama, ResizedWhileItsWorkerStarts)
{
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1; }, 20000));
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const int passes = f.passCount();
        f.RestartWorker();
        f.resize(1200 - 20 * k, 700 - 10 * k);
        ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() > passes; }, 20000));
        EXPECT_EQ(f.CellCount, 28);
    }
    ASSERT_TRUE(vttest::spinUntil([&] { return f.shownPassCount() >= 1; }, 20000));
    EXPECT_GT(f.CellCharts[27]->series(0)->count(), 0) << "the last cell of the page is drawn";
}

TEST_F(Panorama, PageSaveAndItsCancel)
{
    int answer = 0;
    QString newName;
    ctx.renameDialog = [&](const QString &, const QString &, QString &text, QWidget *) {
        text = newName;
        return answer;
    };
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1; }, 20000));
    f.CellCodes[3] = f.CellCodes[0];
    const QByteArray before = pagesFile();
    f.N13Click();
    EXPECT_EQ(pagesFile(), before) << "取消保存 writes nothing";

    answer = 1;
    newName = QStringLiteral("我的页面");
    f.CellCodes[3] = f.CellCodes[0];
    f.N13Click();
    EXPECT_EQ(ReadIniString("page_qjt", "page_qjt_001", "code3"), ReadIniString("page_qjt", "page_qjt_001", "code0"));
    EXPECT_EQ(f.VertTab1->tabText(0), newName);
    EXPECT_FALSE(ReadIniString("page_qjt", "page_qjt_001", "pageName").empty());

    answer = 2;
    f.N13Click();
    EXPECT_EQ(f.VertTab1->tabText(0), newName) << "保持原名 keeps the name";
}

TEST_F(Panorama, LayoutsNotesAndZoom)
{
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1; }, 20000));
    f.ApplyLayout(2, 2);
    EXPECT_EQ(ReadIniString("page_qjt", "page_qjt_001", "numRows"), "2");
    int visible = 0;
    for (TChart *c : f.CellCharts)
        visible += c->isVisible();
    EXPECT_EQ(visible, 4);

    // A page without a layout shows the full grid instead of failing.
    f.VertTab1->setCurrentIndex(4);
    EXPECT_EQ(f.PageSection, "page_qjt_005");
    EXPECT_EQ(f.CellCount, 28);
    f.VertTab1->setCurrentIndex(0);
    EXPECT_EQ(f.CellCount, 4);

    ASSERT_TRUE(vttest::spinUntil([&] { return f.Pass() && f.Pass()->cell(0); }, 20000));
    f.HoverChart = f.CellCharts[2];
    f.SetCellNote("x{[()]}y");
    EXPECT_EQ(f.CellNotes[2], vt::utf16ToGbk(QStringLiteral("看多"))) << "a note holding the separator is refused";
    f.SetCellNote("\xD5\xF0\xB5\xB4");
    EXPECT_EQ(
        ReadIniString("page_qjt", "page_qjt_001", "bz"), "{[()]}{[()]}\xD5\xF0\xB5\xB4" + [] {
            std::string s;
            for (int i = 0; i < 25; ++i)
                s += "{[()]}";
            return s;
        }());

    for (int i = 0; i < 12; ++i)
        f.Button_FDClick();
    EXPECT_EQ(f.VisibleBars, 10);
    f.ChartDblClick(f.CellCharts[1]);
    EXPECT_TRUE(f.Zoomed);
    EXPECT_EQ(f.CellCharts[1]->series(0)->pen().width, 2);
    f.ChartDblClick(f.CellCharts[3]);
    EXPECT_FALSE(f.Zoomed);
    EXPECT_EQ(f.CellCharts[1]->series(0)->pen().width, 1);
}

// The page tabs at the size the panorama has in the smallest main window (1024 x 600): a page name
// of five characters, and one of seven (the longest the save dialog takes), reads whole along its
// tab, at the first show and after a rename.
TEST_F(Panorama, LongPageNamesReadWholeAtTheSmallestWindow)
{
    // The demo's eight pages.
    const char *names[8] = {"主力品种", "黑色建材", "有色贵金属", "能源化工", "农产品", "上期能源", "郑商所", "大商所"};
    for (int n = 0; n < 8; ++n)
        WriteIniString("page_qjt", qjt::PageSection(n + 1), "pageName", vt::utf16ToGbk(QString::fromUtf8(names[n])));
    TFrm_QJT &f = open();
    f.resize(988, 512);
    QApplication::processEvents();
    // Every tab in view (none behind the strip's scroll buttons) and its name whole.
    auto cutTabs = [&] {
        std::vector<vt::audit::MeasuredText> texts;
        vt::audit::measureTabTexts(f.VertTab1, &f, texts);
        std::string cut;
        for (const auto &t : texts)
            if (!t.fits)
                cut += " \"" + t.text.toStdString() + "\" needs " + std::to_string(t.need.height()) + " px, has " +
                       std::to_string(t.room.height());
        for (int k = 0; k < f.VertTab1->count(); ++k)
            if (!f.VertTab1->rect().contains(f.VertTab1->tabRect(k)))
                cut += " tab " + std::to_string(k + 1) + " out of view";
        return cut;
    };
    EXPECT_EQ(cutTabs(), "");

    // A name of seven characters, as the page save takes it.
    {
        const QSignalBlocker block(f.VertTab1);
        f.VertTab1->setTabText(2, QStringLiteral("农产品油脂油料"));
    }
    f.LoadPage(1);
    QApplication::processEvents();
    EXPECT_EQ(cutTabs(), "");
}

// A custom note as the user types it: a short one is stored, an empty one clears the note, and an
// overlong, invisible or unstorable one is refused with its reason and changes nothing.
TEST_F(Panorama, ACustomNoteIsCheckedBeforeItIsStored)
{
    QString typed;
    ctx.inputText = [&](const QString &, const QString &, QString &text) {
        text = typed;
        return true;
    };
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1; }, 20000));
    f.HoverChart = f.CellCharts[1];
    const struct {
        const char *label;
        QString typed;
        const char *message; // "" when stored
    } rows[] = {
        {"a short note", QStringLiteral("看多"), ""},
        {"sixteen characters", QString(16, u'x'), ""},
        {"seventeen characters", QString(17, u'y'), "便签不能超过16个字，请检查！"},
        {"a line break", QStringLiteral("a\nb"), "便签不能包含不可见字符，请检查！"},
        {"a NUL", QStringLiteral("ab") + QChar(0), "便签不能包含不可见字符，请检查！"},
        {"the notes' separator", QStringLiteral("x{[()]}y"), "便签不能包含{[()]}，请检查！"},
        {"a character GBK cannot hold", QStringLiteral("看多\U0001F600"), "便签含有无法保存的字符，请改用常用汉字！"},
        {"empty clears the note", QString(), ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::string before = f.CellNotes.size() > 1 ? f.CellNotes[1] : std::string();
        messages.clear();
        typed = r.typed;
        f.N_SetBZ_ZDYClick();
        if (*r.message) {
            EXPECT_EQ(messages, QStringList{QString::fromUtf8(r.message)});
            EXPECT_EQ(f.CellNotes[1], before);
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(";").toStdString();
            EXPECT_EQ(f.CellNotes[1], vt::utf16ToGbk(r.typed));
        }
    }
}

TEST_F(Panorama, EachDrillDownClickOpensItsOwnWindowOnTheScreen)
{
    TFrm_QJT &f = open();
    ASSERT_TRUE(vttest::spinUntil([&] { return f.passCount() >= 1; }, 20000));
    EXPECT_FALSE(f.ToolButtons[3]->isEnabled()) << "席";
    EXPECT_FALSE(f.btn_AI->isEnabled()) << "AI指令";
    EXPECT_FALSE(f.CheckBox_YP->isEnabled()) << "日盘";

    const QRect screen = f.screen()->availableGeometry();
    struct Case {
        int kind;
        const char *className, *instance, *title;
        bool productKey; // the position window takes the product key
        int starts;      // the position window has no worker: it is asked to load
    };
    const Case cases[] = {{2, "TFrm_KX", "Frm_KX_QJT", "技术分析 - ", false, 0},
                          {1, "TFrm_BL", "Frm_BL_QJT", "资金背离图 - ", false, 0},
                          {0, "TFrm_CC_JH2", "Frm_CC_JH2_QJT", "持仓Top10数据 - ", true, 1}};
    for (const Case &c : cases) {
        std::vector<QPointer<QWidget>> windows;
        for (int cell : {0, 1}) {
            f.SelectedCode = f.CellCodes[size_t(cell)];
            f.OpenDrillDown(c.kind);
            windows.emplace_back(f.DrillDownWindow(c.kind));
            auto *view = dynamic_cast<FakeView *>(windows.back().data());
            ASSERT_NE(view, nullptr) << c.className;
            const std::string code = c.productKey ? f.SelectedCode.substr(0, 2) : f.SelectedCode;
            EXPECT_EQ(view->objectName(), QString::fromLatin1(c.className));
            EXPECT_EQ(view->code, code) << c.className;
            EXPECT_EQ(view->starts, c.starts) << c.className;
            // A title a reader understands, with the cell's contract; the instance name stays the
            // worker's caption.
            EXPECT_EQ(vt::shownTitle(view), QString::fromUtf8(c.title) + QString::fromStdString(f.SelectedCode));
            EXPECT_EQ(view->windowTitle(), QString::fromLatin1(c.instance));
            EXPECT_TRUE(view->isVisible());
            EXPECT_TRUE(screen.contains(view->geometry())) << c.className << " lies inside the screen";
        }
        EXPECT_NE(windows[0].data(), windows[1].data()) << c.className << ": one window per click";
        EXPECT_TRUE(windows[0] && windows[0]->isVisible()) << c.className << ": the first stays open";
        for (QPointer<QWidget> &w : windows)
            if (w)
                w->close();
    }
    EXPECT_EQ(created, (QStringList{"TFrm_KX", "TFrm_KX", "TFrm_BL", "TFrm_BL", "TFrm_CC_JH2", "TFrm_CC_JH2"}));
}

TEST_F(Panorama, PromptSaysCopiedOnlyWhenCopied)
{
    bool clipboardWorks = false;
    QString copied;
    ctx.copyText = [&](const QString &t) {
        copied = t;
        return clipboardWorks;
    };
    TFrm_QJT &f = open();
    f.SelectedCode = data.ContractCodeList.front();
    f.btnButton_Tool_5Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.back().contains(QStringLiteral("未能复制"))) << messages.back().toStdString();
    clipboardWorks = true;
    f.btnButton_Tool_5Click();
    EXPECT_TRUE(messages.back().endsWith(QStringLiteral("AI指令 已复制到系统剪切板")));
    EXPECT_TRUE(copied.contains(QStringLiteral("上面包含1行标题和180行数据")));
}

// The toolbar's "全景图" in the main window: the registered class, docked into its page, showing
// the page's cells from the data server and named in the registries.
TEST_F(Panorama, OpensFromTheToolbar)
{
    TForm1 main;
    ASSERT_GT(LoadCodeTable(main, (market + QStringLiteral("/userdata/base/code2023.ini")).toStdString()), 0);
    main.FileHost = data.FileHost;
    {
        TScopedLock lock(0);
        main.BarStore = data.BarStore;
    }
    main.ThemeColors = theme;
    RegisterPanoramaViews();
    main.resize(1400, 900);
    main.show();
    main.Button_Tool_RD_2Click();
    auto *qjt = qobject_cast<TFrm_QJT *>(main.Frm_QJT_M.data());
    ASSERT_NE(qjt, nullptr);
    EXPECT_EQ(qjt->windowTitle(), QStringLiteral("Frm_QJT_M"));
    EXPECT_TRUE(main.IsFormShown(std::string_view("Frm_QJT_M")));
    const std::vector<QWidget *> open = main.OpenForms.Forms();
    EXPECT_NE(std::find(open.begin(), open.end(), qjt), open.end()) << "the theme broadcast reaches it";
    ASSERT_TRUE(vttest::spinUntil([&] { return qjt->passCount() >= 2; }, 20000));
    EXPECT_EQ(qjt->CellCount, 28);
    EXPECT_GT(qjt->CellCharts[27]->series(0)->count(), 0);

    // "背" on two cells: a floating divergence window each, with its title bar and close button.
    RegisterSectorViews();
    qjt->SelectedCode = qjt->CellCodes[0];
    qjt->OpenDrillDown(1);
    QPointer<QWidget> first = qjt->DrillDownWindow(1);
    qjt->SelectedCode = qjt->CellCodes[1];
    qjt->OpenDrillDown(1);
    auto *bl = qobject_cast<TFrm_BL *>(qjt->DrillDownWindow(1));
    ASSERT_NE(bl, nullptr);
    EXPECT_NE(bl, first.data());
    EXPECT_EQ(vt::shownTitle(bl), QStringLiteral("资金背离图 - ") + QString::fromStdString(qjt->CellCodes[1]));
    EXPECT_EQ(bl->windowTitle(), QStringLiteral("Frm_BL_QJT"));
    EXPECT_EQ(bl->Code, qjt->CellCodes[1]);
    EXPECT_EQ(bl->Period, qjt->Period);
    EXPECT_TRUE(bl->isVisible());
    EXPECT_TRUE(bl->Btn_Form_Close->isVisible()) << "a way to close it without a window manager";
    EXPECT_TRUE(bl->screen()->availableGeometry().contains(bl->geometry()));
    if (first)
        first->close();
    // "仓": the position detail window, floating with its title bar, loaded for the product.
    RegisterPositionsViews();
    qjt->OpenDrillDown(0);
    auto *detail = qobject_cast<TFrm_CC_JH2 *>(qjt->DrillDownWindow(0));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->PopupMode);
    EXPECT_TRUE(detail->Panel_Title->isVisible());
    EXPECT_EQ(detail->Code, qjt->CellCodes[1].substr(0, 2));
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Frm_CC_JH2_QJT"));
    for (const char *cls : {"TFrm_BK_QS", "TFrm_DP_QS", "TFrm_BKTJBar", "TFrm_BL", "TFrm_BKFX"})
        vt::unregisterView(QString::fromLatin1(cls));
    for (const char *cls : {"TFrm_BBCC", "TFrm_CC_JH", "TFrm_CC_JH2", "TFrm_CC_JH3", "TFrm_XW_JH"})
        vt::unregisterView(QString::fromLatin1(cls));
    bl->close();
    detail->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qjt->close();
    QApplication::processEvents();
    EXPECT_FALSE(main.IsFormShown(std::string_view("Frm_QJT_M")));
    vt::unregisterView(QStringLiteral("TFrm_QJT"));
}

} // namespace

namespace {

// A fresh install as the terminal's own run makes it: every demo product, the settings the demo
// tool writes, the real sign-in and refresh threads; the panorama opened from the toolbar.
class PanoramaSignedIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanoramaViews();
        RegisterKlineViews();
    }
    // Signs in on fresh demo data; `settings` fills the settings folder first.
    void start(const std::function<void(const std::string &cfg)> &settings)
    {
        terminal.start(5, 0);
        ASSERT_FALSE(HasFatalFailure());
        settings(terminal.root.toStdString() + "/cfg");
        TForm1 &form = *terminal.form;
        form.ScreenScale = 1.0;
        form.ThemeColors = LoadThemeColors("cfg//dark_theme.ini"); // the demo's settings choose it
        form.resize(1600, 900);
        form.show();
    }
    // Signs in with the settings the demo tool writes.
    void startWithDemoSettings()
    {
        start([](const std::string &cfg) {
            std::string error;
            ASSERT_TRUE(demo::writeTerminalSettings(cfg, &error, demo::Options())) << error;
        });
    }
    // The toolbar's 全景图: f is the panorama docked in its page, once each of its cells is drawn
    // (at once with drawn false).
    void openPanorama(TFrm_QJT *&f, bool drawn = true)
    {
        terminal.form->Button_Tool_RD_2Click();
        f = qobject_cast<TFrm_QJT *>(terminal.form->Frm_QJT_M.data());
        ASSERT_NE(f, nullptr);
        if (drawn) {
            ASSERT_TRUE(vttest::spinUntil([&] { return allCellsDrawn(*f); }, 20000)) << "the page's cells with bars";
        }
    }
    // The drill-down `kind` (0 仓, 1 背, 2 K) of the third cell, clicked on its hovered strip.
    static QWidget *openDrillDown(TFrm_QJT &f, int kind)
    {
        f.ChartMouseMove(f.CellCharts[2], 60, 60);
        QTest::mouseClick(f.ToolButtons[size_t(kind)], Qt::LeftButton);
        return f.DrillDownWindow(kind);
    }
    void TearDown() override
    {
        if (terminal.form)
            if (auto *qjt = qobject_cast<TFrm_QJT *>(terminal.form->Frm_QJT_M.data()))
                qjt->StopWorker();
        for (const char *c : {"TFrm_QJT", "TFrm_KX", "TFrm_BL", "TFrm_CC_JH2"})
            vt::unregisterView(QString::fromLatin1(c));
    }
    // True when each laid-out cell shows bars and its money lines.
    static bool allCellsDrawn(const TFrm_QJT &f)
    {
        for (int k = 0; k < f.CellCount; ++k) {
            const TChart *c = f.CellCharts[size_t(k)];
            if (!c->isVisible() || c->series(0)->count() <= 10 || c->series(1)->count() != c->series(0)->count())
                return false;
        }
        return f.CellCount > 0;
    }

    vttest::SignedInDemo terminal;
};

TEST_F(PanoramaSignedIn, FreshDemoPagesShowLiveCells)
{
    ASSERT_NO_FATAL_FAILURE(startWithDemoSettings());
    TForm1 &form = *terminal.form;
    QElapsedTimer opened;
    opened.start();
    TFrm_QJT *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPanorama(f));
    std::printf("[ figure ] panorama: 28 cells drawn %lld ms after opening\n", static_cast<long long>(opened.elapsed()));
    EXPECT_EQ(f->CellCount, 28);
    const std::vector<demo::PanoramaPage> pages = demo::panoramaPages(demo::Options());
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(f->VertTab1->tabText(t), QString::fromStdString(pages[size_t(t)].name)) << "tab " << t;
    QApplication::processEvents();
    vttest::saveScreenshot(f, "panorama_fresh_demo.png");
    vttest::expectLegible(f, "the panorama's 28 cells");

    // The contract menu: each exchange once, in the exchanges' order, each contract once.
    QStringList headings;
    int items = 0;
    for (QAction *a : f->N_AllPZ->actions())
        if (QMenu *m = a->menu()) {
            headings << m->title();
            items += int(m->actions().size());
        }
    EXPECT_EQ(headings,
              (QStringList{"上海期货交易所", "上海能源交易所", "郑州商品交易所", "大连商品交易所", "广州期货交易所"}));
    EXPECT_EQ(items, int(form.ContractCodeList.size()));

    // Another page: its own products on its own grid.
    f->VertTab1->setCurrentIndex(6);
    EXPECT_EQ(f->PageSection, "page_qjt_007");
    EXPECT_EQ(f->CellCount, pages[6].rows * pages[6].cols);
    ASSERT_TRUE(vttest::spinUntil([&] { return allCellsDrawn(*f); }, 20000)) << "the page's cells with bars";
    EXPECT_EQ(qjt::StoredProductKey(f->CellCodes[0]), pages[6].keys[0]);

    // The hovered cell's "K": the first click opens the K-line window of that cell's contract.
    TChart *cell = f->CellCharts[2];
    f->ChartMouseMove(cell, 60, 60);
    ASSERT_TRUE(f->Panel_Tool->isVisible());
    EXPECT_EQ(f->Panel_Tool->parentWidget(), cell);
    vttest::saveScreenshot(f, "panorama_hovered_cell.png");
    QPushButton *k = f->ToolButtons[2];
    QTest::mouseClick(k, Qt::LeftButton);
    QPointer<QWidget> kline = f->DrillDownWindow(2);
    ASSERT_NE(kline.data(), nullptr) << "the first click opens it";
    EXPECT_TRUE(kline->isVisible());
    EXPECT_EQ(dynamic_cast<ShellView *>(kline.data())->ViewCode(), f->CellCodes[2]);
    EXPECT_TRUE(form.IsFormShown(std::string_view("Frm_KX_QJT")));
    vttest::spinUntil([] { return false; }, 1500);
    vttest::saveScreenshot(kline, "panorama_kline_drilldown.png");
    // The strip lies in the cell's top margin, above the plot.
    EXPECT_LE(f->Panel_Tool->geometry().bottom(), cell->chartRect().top());
    // A click on the top bar outside its buttons hides the strip, a second shows it.
    QTest::mouseClick(f->Panel_Top, Qt::LeftButton, {}, QPoint(f->Panel_Top->width() - 5, 5));
    EXPECT_FALSE(f->Panel_Tool->isVisible());
    QTest::mouseClick(f->Panel_Top, Qt::LeftButton, {}, QPoint(f->Panel_Top->width() - 5, 5));
    EXPECT_TRUE(f->Panel_Tool->isVisible());
    ASSERT_TRUE(vttest::closeAndWait(kline));
}

// The cell's "K" on the screen the test runs on (also a 1366 x 768 one, see extra.cmake): the
// K-line window opens inside the available area with proportions of a window, its panes of a
// readable height; once it closes, the page tabs still wear the theme's colours after the next
// layout of the grid.
TEST_F(PanoramaSignedIn, KDrillDownFitsTheScreenAndTabsKeepTheirTheme)
{
    ASSERT_NO_FATAL_FAILURE(startWithDemoSettings());
    TForm1 &form = *terminal.form;
    TFrm_QJT *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPanorama(f));
    QApplication::processEvents();
    // A tab's face just inside its border, clear of its text.
    auto tabFace = [&] {
        const QImage img = f->VertTab1->grab().toImage();
        const QRect tab = f->VertTab1->tabRect(1);
        return img.pixelColor(tab.left() + 4, tab.top() + 4);
    };
    const QColor themed = tabFace();
    const QColor window = form.ThemeColors.window_color.isValid() ? form.ThemeColors.window_color : QColor(0x30, 0x30, 0x30);
    EXPECT_EQ(themed.rgb(), window.rgb()) << "tabs wear the theme at first";

    QPointer<QWidget> kline = openDrillDown(*f, 2);
    ASSERT_NE(kline.data(), nullptr);
    vttest::spinUntil([] { return false; }, 1000);
    const QRect avail = kline->screen()->availableGeometry();
    const QSize size = kline->size();
    std::printf("[ figure ] K drill-down %dx%d on a %dx%d available area\n", size.width(), size.height(), avail.width(),
                avail.height());
    EXPECT_TRUE(avail.contains(kline->frameGeometry())) << "inside the available area";
    const double ratio = double(size.width()) / size.height();
    EXPECT_GT(ratio, 1.3) << size.width() << "x" << size.height();
    // (The K-line window is never narrower than its tool rows: on a small screen it takes the
    // whole width and so lies a little wider than its own proportions.)
    EXPECT_LT(ratio, 2.1) << size.width() << "x" << size.height() << ": not a flat strip";
    EXPECT_GE(size.height(), avail.height() / 2) << "panes of a readable height";
    vttest::saveScreenshot(kline, "panorama_kline_drilldown_fitted.png");
    ASSERT_TRUE(vttest::closeAndWait(kline));

    // Back on the panorama: the grid lays itself out again (a resize, a restored cell).
    f->activateWindow();
    f->resize(f->width() - 10, f->height() - 10);
    f->ChartDblClick(f->CellCharts[1]);
    f->ChartDblClick(f->CellCharts[1]);
    QApplication::processEvents();
    vttest::saveScreenshot(f, "panorama_tabs_after_drilldown.png");
    EXPECT_EQ(tabFace().rgb(), themed.rgb()) << "the tabs keep the theme's colours";
}

// A window that nothing frames: a line round it in the border colour, and its edges resize it,
// pressed on the line and dragged as a window manager's frame is.
static void expectResizableEdges(QWidget &window, const QColor &border)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const QImage shot = window.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const int w = int(window.width() * dpr), h = int(window.height() * dpr);
    for (const QPoint at : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
        EXPECT_EQ(shot.pixelColor(at).rgb(), border.rgb()) << "the edge line at " << at.x() << "," << at.y();
    const struct {
        const char *label;
        QPoint press;   // in the window, on its edge
        QPoint way;     // how far the pointer goes
        QMargins moves; // how far its left, top, right and bottom edges go
    } drags[] = {{"the bottom-right corner", {window.width() - 1, window.height() - 1}, {40, 30}, {0, 0, 40, 30}},
                 {"the left edge", {0, window.height() / 2}, {-25, 7}, {-25, 0, 0, 0}},
                 {"the top edge", {window.width() / 2, 0}, {9, -12}, {0, -12, 0, 0}}};
    for (const auto &d : drags) {
        SCOPED_TRACE(d.label);
        const QRect before = window.geometry();
        const QPoint press = window.mapToGlobal(d.press);
        auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(window.mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(&window, &e);
        };
        send(QEvent::MouseButtonPress, press, Qt::LeftButton);
        send(QEvent::MouseMove, press + d.way / 2, Qt::LeftButton);
        send(QEvent::MouseMove, press + d.way, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, press + d.way, Qt::NoButton);
        const QRect after = window.geometry();
        EXPECT_EQ(QMargins(after.left() - before.left(), after.top() - before.top(), after.right() - before.right(),
                           after.bottom() - before.bottom()),
                  d.moves);
    }
}

// Each drill-down of a cell stands free with one title bar, its own strip: frameless (no window
// manager's title, close or minimise beside it; a minimise would take the main window and every
// window it owns along), one close, the strip dragging the window with the pointer, and the close
// ending the window.
TEST_F(PanoramaSignedIn, EachDrillDownHasOneTitleStripAndOneClose)
{
    ASSERT_NO_FATAL_FAILURE(startWithDemoSettings());
    TForm1 &form = *terminal.form;
    TFrm_QJT *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPanorama(f));
    RegisterSectorViews();
    RegisterPositionsViews();
    const struct {
        int kind;
        const char *label, *title;
    } cases[] = {{2, "K", "技术分析 - "}, {1, "背", "资金背离图 - "}, {0, "仓", "持仓Top10数据 - "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QPointer<QWidget> window = openDrillDown(*f, c.kind);
        ASSERT_NE(window.data(), nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

        std::vector<QWidget *> strips;
        for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("Panel_Title")))
            if (w->isVisible())
                strips.push_back(w);
        ASSERT_EQ(strips.size(), 1u) << "one title strip";
        QWidget *strip = strips.front();
        EXPECT_LE(strip->mapTo(window, QPoint(0, 0)).y(), 3) << "at the window's top, under its edge";
        const auto *caption = strip->findChild<QLabel *>(QStringLiteral("Label_Form_Title"));
        ASSERT_NE(caption, nullptr);
        // Titled with the cell's contract (the position window shows its product).
        EXPECT_EQ(caption->text(), QString::fromUtf8(c.title) + vt::gbkToUtf16(f->CellCodes[2]));
        std::vector<QAbstractButton *> closes;
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>(QStringLiteral("Btn_Form_Close")))
            if (b->isVisible())
                closes.push_back(b);
        ASSERT_EQ(closes.size(), 1u) << "one close";
        EXPECT_EQ(closes.front()->parentWidget(), strip) << "the close stands in the strip";

        // Pressed on the strip or its caption, clear of the close, and dragged in steps: the window
        // goes with the pointer.
        QPoint spot(-1, strip->height() / 2);
        for (int x = strip->width() / 2; x < strip->width() && spot.x() < 0; ++x)
            if (QWidget *at = strip->childAt(x, spot.y()); !at || at == caption)
                spot.setX(x);
        ASSERT_GE(spot.x(), 0) << "a spot of the strip to press";
        const QPoint before = window->pos();
        const QPoint press = strip->mapToGlobal(spot);
        auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(strip->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(strip, &e);
        };
        send(QEvent::MouseButtonPress, press, Qt::LeftButton);
        for (const QPoint step : {QPoint(-4, -3), QPoint(-20, -10), QPoint(-45, -30)})
            send(QEvent::MouseMove, press + step, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, press + QPoint(-45, -30), Qt::NoButton);
        EXPECT_EQ(window->pos() - before, QPoint(-45, -30)) << "dragged by its strip";
        if (c.kind != 0)
            expectResizableEdges(*window, form.ThemeColors.form_border_color);

        QTest::mouseClick(closes.front(), Qt::LeftButton);
        EXPECT_TRUE(vttest::spinUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !window;
            },
            5000))
            << "its close ends it";
    }
    EXPECT_FALSE(form.IsFormShown(std::string_view("Frm_KX_QJT"))) << "the K-line window's close takes its name back";
}

// The main window at its smallest (1024 x 600, where the trader shrank it near the screen's top
// left): a cell's K-line, divergence and position windows open over it, each clear of its title
// bar's shrink, grow and close buttons and inside the screen (run on a 1366 x 768 screen, see
// extra.cmake).
TEST_F(PanoramaSignedIn, DrillDownsLeaveTheSmallMainWindowsTitleBarFree)
{
    ASSERT_NO_FATAL_FAILURE(startWithDemoSettings());
    TForm1 &form = *terminal.form;
    const QRect avail = form.screen()->availableGeometry();
    if (avail.width() < 1100 || avail.height() < 700)
        GTEST_SKIP() << "a screen of " << avail.width() << "x" << avail.height()
                     << " holds no drill-down beside the main window";
    form.showNormal();
    form.resize(form.minimumSize().expandedTo(QSize(1024, 600)));
    form.move(avail.left() + 68, avail.top() + 22);
    QApplication::processEvents();
    TFrm_QJT *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPanorama(f));
    const QRect controls = vt::titleBarControls(&form);
    ASSERT_FALSE(controls.isEmpty()) << "the main window's title-bar buttons";
    RegisterSectorViews();
    RegisterPositionsViews();
    // The K-line window (kind 2) centred on this screen lies over them; the others are checked alike.
    for (int kind : {2, 1, 0}) {
        SCOPED_TRACE(kind);
        QPointer<QWidget> window = openDrillDown(*f, kind);
        ASSERT_NE(window.data(), nullptr);
        QApplication::processEvents();
        const QRect frame = window->frameGeometry();
        std::printf("[ figure ] drill-down %d at %d,%d %dx%d; main window's title buttons at %d,%d %dx%d\n", kind,
                    frame.x(), frame.y(), frame.width(), frame.height(), controls.x(), controls.y(), controls.width(),
                    controls.height());
        EXPECT_FALSE(frame.intersects(controls)) << "over the main window's title-bar buttons";
        EXPECT_TRUE(avail.contains(frame)) << "inside the screen";
        EXPECT_GE(window->height(), avail.height() / 2) << "still a window of a readable height";
        ASSERT_TRUE(vttest::closeAndWait(window));
    }
}

// A pages file written by hand in a fresh settings folder, as a user types it: a comment, blanks
// around "=", CRLF line ends, a GBK page name, product keys of one and two letters, a whole
// contract code and an empty cell, and no notes. Its cells fill like the demo's.
TEST_F(PanoramaSignedIn, HandWrittenPagesFileShowsItsCells)
{
    start([](const std::string &cfg) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cfg)));
        QFile file(QString::fromStdString(cfg + "/page_qjt.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string name = vt::utf16ToGbk(QStringLiteral("我的品种"));
        const std::string text = "; my panorama\r\n[page_qjt_001]\r\npageName=" + name +
                                 "\r\nnumRows = 2\r\nnumCols = 2\r\ncode0=rb\r\ncode1 = a\r\ncode2=CF\r\n"
                                 "code3=\r\n[page_qjt_002]\r\npageName=cu\r\ncode0=cu2506\r\n";
        ASSERT_EQ(file.write(text.data(), qint64(text.size())), qint64(text.size()));
    });
    ASSERT_FALSE(HasFatalFailure());
    TForm1 &form = *terminal.form;
    TFrm_QJT *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPanorama(f, false));
    EXPECT_EQ(f->VertTab1->tabText(0), QStringLiteral("我的品种"));
    ASSERT_EQ(f->CellCount, 4);
    EXPECT_EQ(f->CellCodes[0], LookupText(form.MainCodeByProduct, "rb"));
    EXPECT_EQ(f->CellCodes[1], LookupText(form.MainCodeByProduct, "a2"));
    EXPECT_EQ(f->CellCodes[2], LookupText(form.MainCodeByProduct, "CF"));
    EXPECT_EQ(f->CellCodes[3], "");
    auto filled = [&] {
        for (int k = 0; k < 3; ++k)
            if (f->CellCharts[size_t(k)]->series(0)->count() <= 10)
                return false;
        return true;
    };
    ASSERT_TRUE(vttest::spinUntil(filled, 20000)) << "the three cells with contracts show bars";
    EXPECT_EQ(f->CellCharts[3]->series(0)->count(), 0) << "the empty cell stays empty";
    QApplication::processEvents();
    vttest::expectLegible(f, "a hand-written page");

    // Its second page: a whole contract code names its product.
    f->VertTab1->setCurrentIndex(1);
    EXPECT_EQ(f->CellCodes[0], LookupText(form.MainCodeByProduct, "cu"));
    ASSERT_TRUE(vttest::spinUntil([&] { return f->CellCharts[0]->series(0)->count() > 10; }, 20000));
}

// One cell enlarged by a double click: it lies centred over the grid, its place keeps its picture
// (no black hole at the grid's top left), and every text of the enlarged cell and of the cells
// beside it stays legible; a double click on another cell restores the grid.
TEST_F(PanoramaSignedIn, EnlargedCellOverTheGrid)
{
    ASSERT_NO_FATAL_FAILURE(startWithDemoSettings());
    TFrm_QJT *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPanorama(f));
    TChart *cell = f->CellCharts[1];
    const QRect slot = cell->geometry();
    QTest::mouseDClick(cell, Qt::LeftButton, {}, QPoint(40, 60));
    ASSERT_TRUE(f->Zoomed);
    EXPECT_EQ(f->ZoomedIndex, 1);
    EXPECT_GT(cell->width(), slot.width() * 2);
    QApplication::processEvents();
    const QImage shot = f->Panel_M->grab().toImage();
    vttest::saveScreenshot(f, "panorama_enlarged_cell.png");
    // The cell's place shows its picture: lines, not one flat colour.
    QSet<QRgb> colours;
    for (int y = slot.top() + 20; y < slot.bottom() - 20; y += 3)
        for (int x = slot.left() + 5; x < std::min(slot.right(), cell->x()) - 5; x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 3) << "the enlarged cell's place is not a blank block";
    vttest::expectLegible(cell, "the enlarged cell");
    vttest::expectLegible(f->CellCharts[27], "a cell beside the enlarged one");
    // Each money band labels its zero line wherever it stands clear of the band the band meets.
    for (int band = 0; band < 2; ++band) {
        const TChartAxis *axis = cell->customAxis(band);
        if (!(axis->minimum() < 0 && axis->maximum() > 0))
            continue;
        const int zero = axis->calcYPosValue(0), line = chartTextHeight(axis->labelsFont().font);
        if (band == 0 ? zero + line > axis->iEndPos() : zero - line < axis->iStartPos())
            continue;
        const std::vector<TAxisShownLabel> shown = axis->shownLabels();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const TAxisShownLabel &l) { return l.text == "0.0"; }))
            << "band " << band << " of the enlarged cell shows its zero";
    }
    // The price labels, switched on from the cell's menu, stand in their own margin left of the plot.
    f->N_Show_LeftLabel->trigger();
    QApplication::processEvents();
    vttest::saveScreenshot(f, "panorama_enlarged_cell_left_labels.png");
    vttest::expectLegible(cell, "the enlarged cell with its price labels");
    const std::vector<TAxisShownLabel> prices = cell->leftAxis()->shownLabels();
    EXPECT_FALSE(prices.empty());
    for (const TAxisShownLabel &l : prices)
        EXPECT_LT(l.box.right(), cell->chartRect().left()) << l.text.toStdString() << " beside the plot";
    // Clicks reach the cells under the picture's layer: a double click on another restores the grid.
    TChart *other = f->CellCharts[27];
    EXPECT_EQ(f->Panel_M->childAt(other->geometry().center()), other) << "the picture's layer takes no clicks";
    QTest::mouseDClick(other, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_FALSE(f->Zoomed);
    EXPECT_EQ(cell->geometry(), slot);
    EXPECT_FALSE(f->findChild<QWidget *>(QStringLiteral("Panel_ZoomBackdrop"))->isVisible());
    // The grid with its price labels, then without: the plots take their margin back.
    QApplication::processEvents();
    vttest::saveScreenshot(f, "panorama_left_labels.png");
    vttest::expectLegible(f, "the panorama's cells with their price labels");
    f->N_Show_LeftLabel->trigger();
    QApplication::processEvents();
    for (int k = 0; k < f->CellCount; ++k) {
        EXPECT_TRUE(f->CellCharts[size_t(k)]->leftAxis()->shownLabels().empty()) << "cell " << k;
        EXPECT_EQ(f->CellCharts[size_t(k)]->marginLeft(), 2) << "cell " << k;
    }
}

// Off screen the panorama's worker sleeps. Shown again, its cells show the bars the market made
// meanwhile as the refreshed store has them, not only what the newest new-bar file holds: no
// gap the feed does not have, no bar left at a value it had before the store's last update.
TEST_F(PanoramaSignedIn, CellsCatchUpOnTheBarsMadeWhileHidden)
{
    ASSERT_NO_FATAL_FAILURE(startWithDemoSettings());
    TForm1 &form = *terminal.form;
    TFrm_QJT *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPanorama(f));
    const std::string period = f->Period;
    auto stored = [&](const std::string &code, const std::string &p) {
        TScopedLock lock(0);
        const TKSeries *s = FindPeriodSeries(form.BarStore, code, p);
        return s ? *s : TKSeries();
    };
    form.Button_Tool_HQ_2Click(); // another page: the panorama goes off screen
    ASSERT_TRUE(vttest::spinUntil([&] { return !f->isVisible(); }, 5000));
    // The market moves on by several bars of the cells' period; the refresh stores each minute.
    const std::vector<std::string> codes(f->CellCodes.begin(), f->CellCodes.begin() + f->CellCount);
    auto newestMinute = [&](const std::string &code) {
        const TKSeries s = stored(code, "min1");
        return s.empty() ? std::string() : std::string(s.Time.back());
    };
    for (int i = 0; i < 7; ++i) {
        std::map<std::string, std::string> before;
        for (const std::string &c : codes)
            before[c] = newestMinute(c);
        terminal.server->stepMarket();
        ASSERT_TRUE(vttest::spinUntil(
            [&] {
                for (const std::string &c : codes)
                    if (newestMinute(c) != before[c])
                        return true;
                return false;
            },
            20000))
            << "the refresh stored no new minute";
    }
    const int asleep = f->passCount();
    form.Button_Tool_RD_2Click();
    // Every cell's newest bars are the store's: times and closes.
    auto caughtUp = [&](std::string *why) {
        const qjt::TQjtPass *pass = f->Pass();
        if (!pass)
            return false;
        for (int k = 0; k < f->CellCount; ++k) {
            const qjt::TQjtCell *cell = pass->cell(k);
            const TKSeries s = stored(f->CellCodes[size_t(k)], period);
            if (!cell || s.size() < 6 || cell->size() < 6)
                continue;
            for (size_t back = 1; back <= 6; ++back) {
                const size_t i = cell->size() - back, j = s.size() - back;
                if (cell->times[i] != std::string(s.Time[j]) || cell->close[i] != s.Close[j]) {
                    if (why)
                        *why = f->CellCodes[size_t(k)] + ": the cell's " + cell->times[i] + " at " +
                               std::to_string(cell->close[i]) + " against the store's " + std::string(s.Time[j]) +
                               " at " + std::to_string(s.Close[j]);
                    return false;
                }
            }
        }
        return true;
    };
    const bool followed = vttest::spinUntil([&] { return f->passCount() > asleep + 1 && caughtUp(nullptr); }, 20000);
    std::string why;
    caughtUp(&why);
    EXPECT_TRUE(followed) << why;
}

} // namespace
