// The news line on a real X display. Its steps are drawn straight into the line's own window from
// a copy of its strip that the display holds, not repainted: what reaches the screen must be what
// a repaint of the line draws, after every step and after the window is shown again.
#include "account/Newsalert.h"
#include "tests/support/Paints.h"
#include "tests/support/XServer.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

bool onX = false;

// A news line in a window of its own, shown, with the ticker on it and a watch on its paints.
struct ShownLine {
    QWidget window;
    QLabel *label = new QLabel(QStringLiteral("2026-12-15 16:02:50  演示：商品大盘收盘点评"), &window);
    TNewsTicker *ticker = nullptr;
    vttest::PaintWatch paints;

    ShownLine()
    {
        window.resize(700, 40);
        label->setGeometry(10, 10, 600, 22);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, QColor(0x20, 0x22, 0x28));
        pal.setColor(QPalette::WindowText, QColor(0xff, 0xd0, 0x40));
        label->setPalette(pal);
        ticker = new TNewsTicker(label);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        label->installEventFilter(&paints);
    }
    // The line as the X server shows it, and as a repaint of the line draws it now.
    QImage onScreen() const
    {
        return window.screen()
            ->grabWindow(window.winId(), label->x(), label->y(), label->width(), label->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage repainted() const { return label->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST(NewsLineOnX, EveryStepShowsWhatARepaintDrawsWithoutRepainting)
{
    if (!onX)
        GTEST_SKIP() << "no X server (Xvfb) to show the line on";
    ShownLine line;
    // Leaving at the left edge, then entering again from the right and crossing the line.
    for (int i = 0; i < 220; ++i) {
        line.ticker->step();
        QApplication::processEvents();
        if (i % 20 == 0) {
            ASSERT_EQ(line.paints.n, 0) << "step " << i << " repainted the line";
            EXPECT_EQ(line.onScreen(), line.repainted()) << "step " << i << ", offset " << line.ticker->Offset();
            line.paints.n = 0; // the grab above paints
        }
    }
}

TEST(NewsLineOnX, ALineUncoveredShowsWhereItIsNow)
{
    if (!onX)
        GTEST_SKIP() << "no X server (Xvfb) to show the line on";
    ShownLine line;
    for (int i = 0; i < 40; ++i)
        line.ticker->step();
    QApplication::processEvents();
    // Another window over the line, then gone: the line is exposed, not repainted by the widget
    // layer, whose own copy of it still holds the offset of its last repaint.
    QWidget cover(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    cover.setGeometry(QRect(line.window.mapToGlobal(line.label->pos()), line.label->size()));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    cover.hide();
    QTest::qWait(100);
    EXPECT_EQ(line.onScreen(), line.repainted());
}

} // namespace

int main(int argc, char **argv)
{
    const vttest::XServer server;
    onX = !server.display().empty();
    if (onX) {
        qputenv("DISPLAY", server.display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    return code;
}
