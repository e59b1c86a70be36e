#include "ShellTestSupport.h"
#include "tests/support/BarGestures.h"
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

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

using vttest::BarGesture;
using vttest::barGestures;
using vttest::playGesture;

// Only a drag past the drag distance moves the window; a bar that answers a click takes a press
// and release (nearly) in one spot as one, pressed on the bar or on its caption (whose release
// passes on to the bar: still one click).
TEST(TitledWindow, OnlyADragPastTheDragDistanceMovesTheWindow)
{
    for (const bool onCaption : {false, true}) {
        for (const BarGesture &g : barGestures()) {
            SCOPED_TRACE(std::string(onCaption ? "on the caption, " : "on the bar, ") + g.label);
            SmallWindow w;
            TTitleBar *title = SetUpTitledWindow(&w, w, QStringLiteral("升级日志"));
            w.setAttribute(Qt::WA_DeleteOnClose, false);
            w.setGeometry(200, 200, 300, 200);
            w.show();
            auto *dragger = w.findChild<TWindowDragger *>();
            ASSERT_NE(dragger, nullptr);
            int clicks = 0;
            dragger->Click = [&clicks] { ++clicks; };
            const QPoint before = w.pos();
            QWidget *bar = onCaption ? static_cast<QWidget *>(w.Label_Form_Title) : title;
            playGesture(bar, bar->rect().center(), g);
            EXPECT_EQ(w.pos() - before, g.moved);
            EXPECT_FALSE(dragger->Moving());
            EXPECT_EQ(clicks, g.clicks ? 1 : 0);
        }
    }
}

// A widget with a bar that stands inside another window (a view docked in a page) is no window of
// its own: a drag on its bar leaves it where its page put it.
TEST(TitledWindow, ADraggerMovesNoWidgetDockedInAnotherWindow)
{
    QWidget page;
    page.setGeometry(200, 200, 400, 300);
    auto *docked = new QWidget(&page);
    docked->setGeometry(10, 10, 300, 200);
    auto *bar = new QWidget(docked);
    bar->setGeometry(0, 0, 300, 20);
    new TWindowDragger(docked, {bar});
    page.show();
    const QPoint pagePos = page.pos();
    for (const BarGesture &g : barGestures()) {
        SCOPED_TRACE(g.label);
        playGesture(bar, bar->rect().center(), g);
        EXPECT_EQ(docked->pos(), QPoint(10, 10));
        EXPECT_EQ(page.pos(), pagePos);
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
    const QPoint spot = vttest::freeSpotOfBar(form->Panel_Title, form->Panel_Title->width() / 2);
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

// A maximised main window fills the work area and stays there, whatever is pressed and dragged on
// its top bar: a drag never slides it (and its close and restore buttons) off the screen. Restored,
// its top bar moves it again.
TEST_F(ShellFixture, AMaximisedMainWindowStaysPutWhenItsTopBarIsDragged)
{
    form->setGeometry(100, 100, 1000, 700);
    form->show();
    const QRect before = form->geometry();
    form->ToggleMaximized();
    ASSERT_TRUE(form->FormMaximized);
    const QRect filled = form->geometry();
    // The screen is narrow enough for the bar's controls to fill it: the gestures go to the bar itself.
    const QPoint spot = form->Panel_Title->rect().center();
    for (const BarGesture &g : barGestures()) {
        SCOPED_TRACE(g.label);
        playGesture(form->Panel_Title, spot, g);
        EXPECT_EQ(form->geometry(), filled);
        EXPECT_TRUE(form->FormMaximized);
    }
    form->ToggleMaximized();
    EXPECT_EQ(form->geometry(), before);
    const BarGesture drag = barGestures()[3];
    playGesture(form->Panel_Title, form->Panel_Title->rect().center(), drag);
    EXPECT_EQ(form->pos() - before.topLeft(), drag.moved);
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
    const QPoint free = vttest::freeSpotOfBar(strip);
    ASSERT_GE(free.x(), 0) << "a free spot of the strip";
    const struct {
        const char *label;
        QWidget *bar;
        QPoint spot;
    } presses[] = {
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
