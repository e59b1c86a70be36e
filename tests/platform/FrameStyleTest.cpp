/*
 * Measures how clearly the border of an unfocused input field stands out from the window behind
 * it. Each widget is drawn into an image, one pixel of its left edge is read, and the luminances
 * of that pixel and the window colour give a contrast ratio. The style under test must reach 3.0
 * in every case, while plain Fusion must stay below it on the light palette, which proves that the
 * measurement can tell the two apart.
 */
#include "platform/FrameStyle.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QStyleFactory>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white.
double luminance(const QColor &c)
{
    const auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

// The order of the colours does not matter: black and white give 1.05 / 0.05 = 21 either way,
// equal colours 1.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x1b, 0x1d, 0x22));
    p.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Base, QColor(0x26, 0x28, 0x2e));
    p.setColor(QPalette::Button, QColor(0x26, 0x28, 0x2e));
    p.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    return p;
}

// The frame's darkest-contrast pixel on the left edge, against the window colour behind it.
double frameContrast(QWidget &w, const QPalette &palette)
{
    w.setPalette(palette);
    w.resize(160, 24);
    // Grabbing draws the widget without showing it, so it has no focus and gets its unfocused
    // frame.
    const QImage img = w.grab().toImage();
    const QColor window = palette.color(QPalette::Window);
    return contrast(img.pixelColor(0, img.height() / 2), window);
}

struct Case {
    const char *name;
    bool dark;
    bool combo;
};

} // namespace

TEST(FrameStyle, UnfocusedInputFramesStandOutThreeToOneOnLightAndDarkWindows)
{
    const Case cases[] = {
        {"line edit, light", false, false},
        {"line edit, dark", true, false},
        {"combo box, light", false, true},
        {"combo box, dark", true, true},
    };
    // setStyle does not take ownership, so both styles are declared outside the loop and outlive
    // the widgets that use them.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    vt::FrameStyle legible(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(plain);
    for (const Case &c : cases) {
        const QPalette palette = c.dark ? darkPalette() : plain->standardPalette();
        std::unique_ptr<QWidget> w;
        if (c.combo) {
            auto *box = new QComboBox;
            box->addItem(QStringLiteral("127.0.0.1"));
            w.reset(box);
        } else {
            w.reset(new QLineEdit(QStringLiteral("demo")));
        }
        w->setStyle(&legible);
        EXPECT_GE(frameContrast(*w, palette), 3.0) << c.name;
        if (!c.dark) {
            // Fusion alone: the frame this style exists for.
            w->setStyle(plain.get());
            EXPECT_LT(frameContrast(*w, palette), 3.0) << c.name << " (plain Fusion)";
        }
    }
}
