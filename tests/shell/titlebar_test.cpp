#include "ShellTestSupport.h"
#include "shell/Titlebar.h"
#include "shell/Toplevel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

struct SmallWindow : QWidget, TTitledParts {};

TEST(TitledWindow, FramelessTitleOverBodyAndTheCloseButtonFreesIt)
{
    QPointer<SmallWindow> w = new SmallWindow;
    TTitleBar *title = SetUpTitledWindow(w.data(), *w, QStringLiteral("升级日志"), QColor(206, 68, 9));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->Panel_Title, title);
    EXPECT_EQ(w->findChild<QFrame *>(QStringLiteral("Panel_Title")), title);
    EXPECT_EQ(w->findChild<QFrame *>(QStringLiteral("Panel_Form")), w->Panel_Form);
    EXPECT_EQ(w->Label_Form_Title->text(), QStringLiteral("升级日志"));
    EXPECT_EQ(w->findChild<QPushButton *>(QStringLiteral("Btn_Form_Close")), w->Btn_Form_Close);
    w->show();
    EXPECT_EQ(vt::shownTitle(w), QStringLiteral("升级日志")) << "the window system shows the title bar's text";
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->title(), QStringLiteral("升级日志"));
    w->Btn_Form_Close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w) << "freed when closed";
}

TEST(TitledWindow, CentredOnTheScreenAndShrunkToItsAvailableArea)
{
    const QRect avail = vt::ownerScreen(nullptr)->availableGeometry();
    const QSize sizes[] = {{400, 300}, {avail.width() + 200, 300}, {300, avail.height() + 400}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(size.width() * 100000 + size.height());
        SmallWindow w;
        SetUpTitledWindow(&w, w, QStringLiteral("风险提示书"));
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(size);
        CentreOnScreen(&w);
        w.show();
        EXPECT_TRUE(avail.contains(w.frameGeometry()));
        EXPECT_EQ(w.size(), size.boundedTo(avail.size()));
        EXPECT_LE(std::abs(w.frameGeometry().center().x() - avail.center().x()), 1);
        EXPECT_LE(std::abs(w.frameGeometry().center().y() - avail.center().y()), 1);
    }
}

// A press on a window's bar, then what follows it, as the window system delivers them.
struct BarGesture {
    const char *label;
    std::vector<std::pair<QEvent::Type, QPoint>> events; // moves with a button held unless after the release
    bool windowManagerMoves;                             // the window manager can take the move
    int systemMoves;                                     // moves offered to the window manager
    QPoint moved;                                        // how far the window moved itself
};

std::vector<BarGesture> barGestures()
{
    const int far = QApplication::startDragDistance() * 3;
    const int near = std::max(0, QApplication::startDragDistance() - 2);
    using E = QEvent;
    return {
        {"a tap: press and release in the same instant", {{E::MouseButtonPress, {0, 0}}, {E::MouseButtonRelease, {0, 0}},
                                                          {E::MouseMove, {far, far}}}, true, 0, {}},
        {"a click that wavers within the drag distance", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {near, 0}},
                                                          {E::MouseButtonRelease, {near, 0}}, {E::MouseMove, {far, 0}}}, true, 0, {}},
        {"a drag past the drag distance", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {far, 0}}, {E::MouseMove, {far, far}},
                                          {E::MouseButtonRelease, {far, far}}}, true, 1, {}},
        {"a drag the window manager cannot take", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {far, 0}},
                                                   {E::MouseMove, {far, far}}, {E::MouseButtonRelease, {far, far}},
                                                   {E::MouseMove, {far * 2, far * 2}}}, false, 1, {far, far}},
    };
}

// Plays the gesture on the bar from a spot of it; gives the moves offered to the window manager.
int playGesture(QWidget *bar, QPoint spot, TWindowDragger *dragger, const BarGesture &g)
{
    int systemMoves = 0;
    dragger->StartSystemMove = [&] {
        ++systemMoves;
        return g.windowManagerMoves;
    };
    const QPoint origin = bar->mapToGlobal(spot); // where the pointer stands on the screen
    bool held = false;
    for (const auto &[type, offset] : g.events) {
        const QPoint global = origin + offset;
        const QPoint local = bar->mapFromGlobal(global);
        if (type == QEvent::MouseButtonPress)
            held = true;
        if (type == QEvent::MouseButtonRelease)
            held = false;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = held ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons();
        QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
    dragger->StartSystemMove = nullptr;
    return systemMoves;
}

TEST(TitledWindow, OnlyADragPastTheDragDistanceMovesTheWindow)
{
    for (const BarGesture &g : barGestures()) {
        SCOPED_TRACE(g.label);
        SmallWindow w;
        TTitleBar *title = SetUpTitledWindow(&w, w, QStringLiteral("升级日志"));
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.setGeometry(200, 200, 300, 200);
        w.show();
        auto *dragger = w.findChild<TWindowDragger *>();
        ASSERT_NE(dragger, nullptr);
        const QPoint before = w.pos();
        EXPECT_EQ(playGesture(title, title->rect().center(), dragger, g), g.systemMoves);
        EXPECT_EQ(w.pos() - before, g.moved);
        EXPECT_FALSE(dragger->Moving());
    }
}

} // namespace

// The main window's top bar: a tap (a touchpad's can be that short) hands no move to the window
// manager, which would otherwise follow the pointer until the next click.
TEST_F(ShellFixture, TheTopBarMovesTheMainWindowOnlyOnADrag)
{
    form->setGeometry(100, 100, 1000, 700);
    form->show();
    auto *dragger = form->findChild<TWindowDragger *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(dragger, nullptr);
    QPoint spot(-1, form->Panel_Title->height() / 2);
    for (int x = form->Panel_Title->width() / 2; x < form->Panel_Title->width() && spot.x() < 0; ++x)
        if (!form->Panel_Title->childAt(x, spot.y()))
            spot.setX(x);
    ASSERT_GE(spot.x(), 0) << "a free spot of the bar";
    for (const BarGesture &g : barGestures()) {
        SCOPED_TRACE(g.label);
        form->move(100, 100);
        const QPoint before = form->pos();
        EXPECT_EQ(playGesture(form->Panel_Title, spot, dragger, g), g.systemMoves);
        EXPECT_EQ(form->pos() - before, g.moved);
    }
}
