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
    QPoint moved;                                        // how far the window went: the pointer's way, or none
};

std::vector<BarGesture> barGestures()
{
    const int far = QApplication::startDragDistance() * 3;
    const int near = std::max(0, QApplication::startDragDistance() - 2);
    using E = QEvent;
    return {
        {"a tap: press and release in the same instant", {{E::MouseButtonPress, {0, 0}}, {E::MouseButtonRelease, {0, 0}},
                                                          {E::MouseMove, {far, far}}}, {}},
        {"a click that wavers within the drag distance", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {near, 0}},
                                                          {E::MouseButtonRelease, {near, 0}}, {E::MouseMove, {far, 0}}}, {}},
        {"a drag past the drag distance", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {far, 0}}, {E::MouseMove, {far, far}},
                                          {E::MouseButtonRelease, {far, far}}}, {far, far}},
        {"a drag in several steps, up and left", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {-near, -near}},
                                                  {E::MouseMove, {-far, -near}}, {E::MouseMove, {-far * 2, -far}},
                                                  {E::MouseMove, {-far * 3, -far * 2}}, {E::MouseButtonRelease, {-far * 3, -far * 2}}},
         {-far * 3, -far * 2}},
        {"a drag, then the pointer goes on after the release", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {far, 0}},
                                                                 {E::MouseMove, {far, far}}, {E::MouseButtonRelease, {far, far}},
                                                                 {E::MouseMove, {far * 2, far * 2}}}, {far, far}},
    };
}

// Plays the gesture on the bar from a spot of it.
void playGesture(QWidget *bar, QPoint spot, const BarGesture &g)
{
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
        playGesture(title, title->rect().center(), g);
        EXPECT_EQ(w.pos() - before, g.moved);
        EXPECT_FALSE(dragger->Moving());
    }
}

} // namespace

// The main window's top bar: a tap (a touchpad's can be that short) moves nothing; a drag moves the
// window by the pointer's way, up to the drag distance included.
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
        playGesture(form->Panel_Title, spot, g);
        EXPECT_EQ(form->pos() - before, g.moved);
        EXPECT_FALSE(dragger->Moving());
    }
}

// The keyboard wizard moves by its title strip, pressed on the strip or on its caption, exactly as
// the main window moves by its top bar: the spot pressed stays under the pointer.
TEST_F(ShellFixture, TheKeyboardWizardMovesByItsStripAsTheMainWindowByItsBar)
{
    form->setGeometry(100, 100, 1000, 700);
    form->show();
    form->Edit_JPJLClick();
    QPointer<TFrm_JPJL> wizard = form->Frm_JPJL.data();
    ASSERT_TRUE(wizard);
    auto *dragger = wizard->findChild<TWindowDragger *>();
    ASSERT_NE(dragger, nullptr);
    QWidget *strip = wizard->Panel_Title;
    QPoint free(-1, strip->height() / 2);
    for (int x = 0; x < strip->width() && free.x() < 0; ++x)
        if (!strip->childAt(x, free.y()))
            free.setX(x);
    ASSERT_GE(free.x(), 0) << "a free spot of the strip";
    const struct { const char *label; QWidget *bar; QPoint spot; } presses[] = {
        {"on the strip", strip, free},
        {"on the caption", wizard->Label_Form_Title, wizard->Label_Form_Title->rect().center()},
    };
    for (const auto &press : presses) {
        for (const BarGesture &g : barGestures()) {
            SCOPED_TRACE(std::string(press.label) + ", " + g.label);
            wizard->move(600, 400);
            const QPoint before = wizard->pos();
            playGesture(press.bar, press.spot, g);
            EXPECT_EQ(wizard->pos() - before, g.moved);
            EXPECT_FALSE(dragger->Moving());
        }
    }
}
