// The K-line window docked in the main window follows the theme: its candles and background take
// the record's colours after each switch. Screenshots of both in the dark theme.
#include "common/Scopedlock.h"
#include "../support/DemoBars.h"
#include "../support/Spin.h"
#include "kline/Kxian.h"
#include "kline/Kxianhost.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "settings/Theme.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef VT_SETTINGS_DEMO
#include "../support/DemoServer.h"

namespace {

struct PixelCount {
    int up = 0, down = 0, background = 0, total = 0;
};

PixelCount countPixels(const QImage &img, const TThemeColors &t)
{
    PixelCount n;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y) & 0xFFFFFF;
            n.up += p == (t.kup_color2.rgb() & 0xFFFFFF);
            n.down += p == (t.kdown_color2.rgb() & 0xFFFFFF);
            n.background += p == (t.form_color.rgb() & 0xFFFFFF);
            ++n.total;
        }
    return n;
}

} // namespace

class KlineTheme : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitGlobalLocks();
        const std::string failed = demo.start(20, 2);
        ASSERT_TRUE(failed.empty()) << failed;
        const QStringList codes = QDir(dir.filePath("userdata/min3")).entryList({"*.min"}, QDir::Files, QDir::Name);
        ASSERT_FALSE(codes.isEmpty());
        code = codes[0].chopped(4).toStdString();

        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
        vt::setErrorLogPath(dir.filePath("error.log").toStdString());
        form = std::make_unique<TForm1>();
        InstallThemeHooks(*form);
        form->ServerAddress = "127.0.0.1";
        form->UdpPort = demo.server->udpPort();
        {
            TScopedLock lock(0);
            form->BarStore[code]["min3"] = vttest::barsOfFile(dir.filePath(QString::fromStdString("userdata/min3/" + code + ".min")));
        }
        vt::registerView(QStringLiteral("TFrm_KX"), [this] {
            TKlineContext c = KlineContextFromMainWindow();
            c.defaultCode = code;
            c.groupsFile = dir.filePath("cfg/zhibiao.ini");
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
    // One full pass of the bar worker after a restart, then the workers stopped for a still picture.
    void redraw(TFrm_KX *kx)
    {
        const int before = kx->passCount();
        kx->ThreadKStart();
        ASSERT_TRUE(vttest::spinUntil([&] { return kx->passCount() > before; }, 60000));
        kx->ThreadKTerminate();
        QApplication::processEvents();
    }

    vttest::DemoServer demo;
    QTemporaryDir &dir = demo.dir;
    std::unique_ptr<TForm1> form;
    std::string code;
};

TEST_F(KlineTheme, CandlesAndBackgroundFollowEveryTheme)
{
    form->setGeometry(form->screen()->availableGeometry());
    form->show();
    form->Button_Tool_JS_1Click();
    auto *kx = qobject_cast<TFrm_KX *>(form->Frm_KX_M.data());
    ASSERT_NE(kx, nullptr);
    ASSERT_TRUE(vttest::spinUntil([&] { return kx->passCount() >= 1; }, 60000));
    kx->ThreadKTerminate();

    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    for (const char *item : {"N_WhiteTheme", "N_MordenTheme", "N_ClassicTheme", "N_BlackTheme"}) {
        SCOPED_TRACE(item);
        form->findChild<QAction *>(QString::fromLatin1(item))->trigger();
        const TThemeColors &t = form->ThemeColors;
        EXPECT_EQ(&kx->core->Theme(), &form->ThemeColors) << "the panes read the main window's record";
        redraw(kx);
        const PixelCount n = countPixels(kx->core->charts[0]->grab().toImage().convertToFormat(QImage::Format_RGB32), t);
        EXPECT_GT(n.up, 100) << "rising candles in the theme's colour";
        EXPECT_GT(n.down, 100) << "falling candles in the theme's colour";
        EXPECT_GT(n.background, n.total / 3) << "the pane's background is the theme's form colour";
    }
    // The dark theme is on show last.
    form->grab().save(out + QStringLiteral("/settings_main_dark.png"));
    kx->grab().save(out + QStringLiteral("/settings_kline_dark.png"));
}

#endif
