// TFrm_KX docked into the main window's K-line page, as the running terminal opens it: demo data
// written by the generator (its own groups file, no theme file), the local data server on loopback,
// the main window at its screen's available size.
#include "common/Scopedlock.h"
#include "../support/DemoBars.h"
#include "kline/Kxian.h"
#include "kline/Kxianhost.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#ifdef VT_KLINE_DEMO
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"
#include "tests/support/DemoMarkets.h"
#include "tests/support/Spin.h"

namespace {

// How long a window's pass may take under the sanitizers on a loaded machine.
constexpr int kPassMs = 60000;

// Each level of nested layouts posts its own layout request: serve them until none is left.
void settleLayouts()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

} // namespace

// The program's demo market; each case keeps the demo's settings and its error log in a folder of
// its own.
class KlineDocked : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        vttest::DemoServer *demo = vttest::sharedDemoServer(20, 2);
        ASSERT_NE(demo, nullptr);
        const QTemporaryDir &dir = demo->dir;
        server = demo->server.get();
        const QStringList codes = QDir(dir.filePath("userdata/min3")).entryList({"*.min"}, QDir::Files, QDir::Name);
        ASSERT_FALSE(codes.isEmpty());
        code = codes[0].chopped(4).toStdString();

        ASSERT_TRUE(own.isValid());
        ASSERT_TRUE(QDir().mkpath(own.filePath("cfg")));
        for (const QString &file : QDir(dir.filePath("cfg")).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(dir.filePath("cfg/" + file), own.filePath("cfg/" + file))) << file.toStdString();
        vt::setSettingsFolder(own.path() + QStringLiteral("/cfg/"));
        vt::setErrorLogPath(own.filePath("error.log").toStdString());
        form = std::make_unique<TForm1>();
        form->ServerAddress = "127.0.0.1";
        form->UdpPort = server->udpPort();
        {
            TScopedLock lock(0);
            form->BarStore[code]["min3"] = vttest::barsOfFile(
                dir.filePath(QString::fromStdString("userdata/min3/" + code + ".min")));
        }
        // The window as the shell's factory makes it, reading the generator's groups file.
        vt::registerView(QStringLiteral("TFrm_KX"), [this] {
            TKlineContext c = KlineContextFromMainWindow();
            c.defaultCode = code;
            c.groupsFile = own.filePath("cfg/zhibiao.ini");
            return new TFrm_KX(c);
        });
    }
    void TearDown() override
    {
        if (auto *kx = qobject_cast<TFrm_KX *>(form ? form->Frm_KX_M.data() : nullptr))
            kx->ThreadKTerminate();
        form.reset();
        vt::unregisterView(QStringLiteral("TFrm_KX"));
        vt::setErrorLogPath(std::string());
    }

    // The main window at its screen's size showing the K-line page, as the toolbar opens it.
    TFrm_KX *openKlinePage()
    {
        form->setGeometry(form->screen()->availableGeometry());
        form->show();
        form->Button_Tool_JS_1Click();
        return qobject_cast<TFrm_KX *>(form->Frm_KX_M.data());
    }

    // The live market moved a minute at a time, two of the window's passes after each step, until
    // done() or maxSteps; then the window's workers stop. False when a pass did not come.
    bool stepMarketUntil(TFrm_KX *kx, int maxSteps, const std::function<bool()> &done)
    {
        bool passed = true;
        for (int step = 0; passed && step < maxSteps && !done(); ++step) {
            server->stepMarket();
            const int passes = kx->passCount();
            passed = vttest::spinUntil([&] { return kx->passCount() >= passes + 2; }, kPassMs);
            QApplication::processEvents();
        }
        kx->ThreadKTerminate();
        QApplication::processEvents();
        return passed;
    }

    dataserver::DataServer *server = nullptr;
    QTemporaryDir own; // this case's settings and error log
    std::unique_ptr<TForm1> form;
    std::string code;
};

TEST_F(KlineDocked, MainWindowStaysWithinItsScreen)
{
    const QRect avail = form->screen()->availableGeometry();
    form->setGeometry(avail);
    form->show();
    QApplication::processEvents();
    const int before = form->width();
    ASSERT_LE(before, avail.width()) << "the main window fits before anything is docked";
    form->Button_Tool_JS_1Click();
    ASSERT_TRUE(form->Frm_KX_M);
    settleLayouts();
    EXPECT_LE(form->width(), avail.width()) << "docking the K-line window widened the main window";
    EXPECT_LE(form->minimumWidth(), avail.width());
    const QWidget *host = form->TabPage(form->PageControl_PZ, 0);
    EXPECT_EQ(form->Frm_KX_M->width(), host->width()) << "the docked window fills its host";
}

TEST_F(KlineDocked, DemoDataShowsCandlesInAVisibleWindow)
{
    TFrm_KX *kx = openKlinePage();
    ASSERT_NE(kx, nullptr);
    ASSERT_TRUE(vttest::spinUntil([&] { return kx->passCount() >= 1; }, kPassMs));
    kx->ThreadKTerminate();

    ASSERT_FALSE(kx->groupSections.empty()) << "the demo data holds a groups file";
    EXPECT_EQ(kx->core->groupKey, kx->groupSections.front());
    EXPECT_GE(kx->core->paneCount, 2);
    TChart *m = kx->core->charts[0];
    EXPECT_TRUE(m->isVisible()) << "the price pane is shown";
    EXPECT_GT(m->height(), 100);
    EXPECT_GT(m->width(), 100);
    ASSERT_NE(kx->core->Series_K, nullptr);
    EXPECT_GT(kx->core->Series_K->count(), 100) << "candles are filled";
    EXPECT_LT(m->bottomAxis()->minimum(), m->bottomAxis()->maximum()) << "a non-empty window of bars";
    EXPECT_LT(m->rightAxis()->minimum(), m->rightAxis()->maximum());
    // No theme file in the demo data: the panes still draw in real colours.
    const TThemeColors &t = kx->core->Theme();
    for (const QColor &c : {t.kup_color2, t.kdown_color2, t.chart_axis_color, t.form_color})
        EXPECT_TRUE(c.isValid());
    EXPECT_NE(t.kup_color2, t.form_color);
    // And the candles reach the screen: the price pane holds pixels of both candle colours.
    const QImage img = m->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int up = 0, down = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y) & 0xFFFFFF;
            up += p == (t.kup_color2.rgb() & 0xFFFFFF);
            down += p == (t.kdown_color2.rgb() & 0xFFFFFF);
        }
    EXPECT_GT(up, 100);
    EXPECT_GT(down, 100);

    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    form->grab().save(out + QStringLiteral("/kline_docked.png"));
}

// The live market moves the last bar: the panes mend their pictures instead of drawing them whole,
// and what they show is what a whole drawing of the same pass shows.
TEST_F(KlineDocked, LiveBarsMendThePanesWithTheSamePixels)
{
    TFrm_KX *kx = openKlinePage();
    ASSERT_NE(kx, nullptr);
    ASSERT_TRUE(vttest::spinUntil([&] { return kx->passCount() >= 2; }, kPassMs));
    std::vector<TChart *> panes;
    for (TChart *c : kx->core->charts)
        if (c->isVisible() && c->seriesCount() > 0)
            panes.push_back(c);
    ASSERT_GE(panes.size(), 2u);
    auto mended = [&] {
        int n = 0;
        for (TChart *c : panes)
            n += c->tailRenders();
        return n;
    };
    const int before = mended();
    ASSERT_TRUE(stepMarketUntil(kx, 6, [&] { return mended() != before; }));
    EXPECT_GT(mended(), before) << "a live bar mends the panes";
    for (TChart *c : panes) {
        const QImage shown = c->renderToImage();
        c->renderPicture();
        const QImage whole = c->renderToImage();
        EXPECT_TRUE(shown == whole) << c->objectName().toStdString();
    }
}

// A new bar is never painted on the window of the pass before: the pass draws its series and fits
// the axes in one hand-over, so no paint shows the newest candle beyond the bottom axis's end.
TEST_F(KlineDocked, NewBarsAreNeverPaintedOnTheOldAxes)
{
    TFrm_KX *kx = openKlinePage();
    ASSERT_NE(kx, nullptr);
    ASSERT_TRUE(vttest::spinUntil([&] { return kx->passCount() >= 2; }, kPassMs));
    TChart *main = kx->core->charts[0];
    TCandleSeries *candles = kx->core->Series_K;
    ASSERT_NE(candles, nullptr);
    struct Watch : QObject {
        TChart *chart;
        TCandleSeries *candles;
        int paints = 0, stale = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && candles->count() > 0) {
                ++paints;
                if (candles->xValue(candles->count() - 1) > chart->bottomAxis()->maximum())
                    ++stale;
            }
            return false;
        }
    } watch;
    watch.chart = main;
    watch.candles = candles;
    main->installEventFilter(&watch);
    const int bars = candles->count();
    ASSERT_TRUE(stepMarketUntil(kx, 8, [&] { return candles->count() >= bars + 2; }));
    main->removeEventFilter(&watch);
    ASSERT_GT(candles->count(), bars) << "the market made a new bar";
    EXPECT_GT(watch.paints, 0);
    EXPECT_EQ(watch.stale, 0) << "of " << watch.paints << " paints";
}

#endif
