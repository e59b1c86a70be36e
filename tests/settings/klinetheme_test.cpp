// The K-line window docked in the main window follows the theme: its candles and background take
// the record's colours after each switch. Screenshots of both in the dark theme.
#include "KlineOnDemo.h"

#include <QImage>

#ifdef VT_SETTINGS_DEMO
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

class KlineTheme : public KlineOnDemo {
protected:
    // One full pass of the bar worker after a restart, then the workers stopped for a still picture.
    void redraw()
    {
        const int before = kx->passCount();
        kx->ThreadKStart();
        ASSERT_TRUE(vttest::spinUntil([&] { return kx->passCount() > before; }, 60000));
        kx->ThreadKTerminate();
        QApplication::processEvents();
    }
};

TEST_F(KlineTheme, CandlesAndBackgroundFollowEveryTheme)
{
    kx->ThreadKTerminate();

    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    for (const char *item : {"N_WhiteTheme", "N_MordenTheme", "N_ClassicTheme", "N_BlackTheme"}) {
        SCOPED_TRACE(item);
        form->findChild<QAction *>(QString::fromLatin1(item))->trigger();
        const TThemeColors &t = form->ThemeColors;
        EXPECT_EQ(&kx->core->Theme(), &form->ThemeColors) << "the panes read the main window's record";
        redraw();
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
