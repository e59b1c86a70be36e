/*
 * Checks how windows behave once the vt helpers have sized, titled, owned or closed them, using
 * real Qt widgets that are shown and then measured. Most tests walk a table of cases, and
 * SCOPED_TRACE names the failing row. The usual order is to build a widget, apply the helper, show
 * it, let events run, and only then read the geometry, the native window handle or the focus. Some
 * tests call the helper on the window itself, while others call installTopLevelCare first and
 * expect plain windows to be looked after from then on. Windows that delete themselves on close
 * are held by QPointer, so that their end can be seen.
 */
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// One row of the placement table. The three sizes are per cent of the available area, not pixels,
// and a default QSize counts as empty, which means the row leaves that part out.
struct PlaceCase {
    const char *name;
    QSize wish;    // empty: the window's own size
    QSize ownSize; // the size the window had before
    QSize minimum; // a minimum the window's content asks for
    bool frameless;
};

// Sizes relative to the screen so the table holds on any test screen.
QSize scaled(const QSize &fraction100, const QRect &avail)
{
    // Whole-number division, rounded down. With 1000x800 available, {90, 190} gives 900x1520, so a
    // value above 100 asks for more than the screen has.
    return {avail.width() * fraction100.width() / 100, avail.height() * fraction100.height() / 100};
}

// Each row must end up wholly inside the available area, centred, and at the size worked out from
// its wish or own size, its minimum and the room left by the frame.
TEST(TopLevelPlace, EveryWindowLandsCentredInsideTheOwnersAvailableArea)
{
    // Asked with a null owner, just as prepareTopLevel is below, so both have to settle on the
    // same screen.
    const QRect avail = vt::ownerScreen(nullptr)->availableGeometry();
    // Sizes are per cent of the available area.
    const PlaceCase cases[] = {
        {"small dialog", {40, 30}, {}, {}, false},
        {"article taller than the screen", {90, 190}, {}, {}, false},
        {"wider and taller than the screen", {150, 150}, {}, {}, true},
        {"own size kept when it fits", {}, {50, 50}, {}, false},
        {"own size too large", {}, {130, 60}, {}, true},
        {"content minimum above the screen", {80, 80}, {}, {120, 110}, false},
    };
    for (const PlaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_unique<QWidget>(nullptr, c.frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
        // The size and minimum must be set before prepareTopLevel, which has to take them into
        // account when it fits the window.
        if (!c.ownSize.isEmpty())
            w->resize(scaled(c.ownSize, avail));
        if (!c.minimum.isEmpty())
            w->setMinimumSize(scaled(c.minimum, avail));
        // An empty wish is passed on as an invalid QSize, which tells the helper to start from the
        // window's own size.
        const QSize wish = c.wish.isEmpty() ? QSize() : scaled(c.wish, avail);
        vt::prepareTopLevel(w.get(), QStringLiteral("窗口"), nullptr, wish);
        w->show();
        // The frame and final position are read only after pending show and move events have been
        // handled.
        QCoreApplication::processEvents();
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(avail.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // One pixel of slack, because QRect::center rounds to whole pixels and odd and even sizes
        // round differently.
        EXPECT_LE(std::abs(frame.center().x() - avail.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - avail.center().y()), 1);
        const QSize asked = wish.isEmpty() ? scaled(c.ownSize, avail) : wish;
        // The room is the available area less the frame the window system adds.
        const QSize room = avail.size() - (frame.size() - w->size());
        const QSize minimum = c.minimum.isEmpty() ? QSize(0, 0) : scaled(c.minimum, avail);
        // The minimum raises the asked size, then the room caps the result, so the room wins. With
        // 1000x800 available and a frame adding 30 in height, the last row asks for 800x640, is
        // raised to 1200x880 and must end at 1000x770. A widget cannot be smaller than its
        // minimum, so that row passes only if the minimum was lowered as well.
        EXPECT_EQ(w->width(), std::min(std::max(asked.width(), minimum.width()), room.width()));
        EXPECT_EQ(w->height(), std::min(std::max(asked.height(), minimum.height()), room.height()));
    }
}

TEST(TopLevelTitle, TheWindowSystemShowsTheReadableTitleWhileTheCaptionStays)
{
    struct Case {
        const char *name;
        const char *caption; // the instance name registries key the window by, or none
        const char *title;
    };
    const Case cases[] = {
        {"view keyed by its instance name", "Frm_KX_QJT", "K线 rb2605"},
        {"window without caption", "", "设置"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_unique<QWidget>(nullptr, Qt::Window);
        w->setWindowTitle(QString::fromUtf8(c.caption));
        vt::prepareTopLevel(w.get(), QString::fromUtf8(c.title));
        w->show();
        QCoreApplication::processEvents();
        // A caption that was already set must survive prepareTopLevel; an empty one is filled with
        // the title.
        const QString expectedCaption = *c.caption ? QString::fromUtf8(c.caption) : QString::fromUtf8(c.title);
        EXPECT_EQ(w->windowTitle(), expectedCaption);
        EXPECT_EQ(vt::shownTitle(w.get()), QString::fromUtf8(c.title));
        ASSERT_NE(w->windowHandle(), nullptr);
        // The native window is what the window system reads, and it must carry the readable title
        // even where windowTitle() still returns the instance name.
        EXPECT_EQ(w->windowHandle()->title(), QString::fromUtf8(c.title));
        // A caption written again later (a view renamed by its host) leaves the shown title.
        w->setWindowTitle(QStringLiteral("Frm_Other"));
        EXPECT_EQ(w->windowHandle()->title(), QString::fromUtf8(c.title));
    }
}

TEST(TopLevelClose, AWindowNothingFramesGetsACloseButtonThatClosesIt)
{
    // Both rounds expect a button, so the framed one holds only where no window manager draws a
    // frame.
    for (const bool frameless : {false, true}) {
        SCOPED_TRACE(frameless ? "frameless" : "framed, no window manager");
        // A raw pointer under QPointer, because WA_DeleteOnClose makes the window free itself. A
        // unique_ptr would delete it a second time.
        QPointer<QWidget> w = new QWidget(nullptr, frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        auto *column = new QVBoxLayout(w);
        column->addWidget(new QWidget(w));
        vt::prepareTopLevel(w, QStringLiteral("AI知识库"), nullptr, QSize(400, 300));
        w->show();
        QCoreApplication::processEvents();
        auto *close = w->findChild<QAbstractButton *>(QStringLiteral("Btn_Form_Close"));
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->isVisible());
        const QRect r(close->mapTo(w.data(), QPoint(0, 0)), close->size());
        EXPECT_TRUE(w->rect().contains(r)) << "inside the window";
        EXPECT_EQ(r.top(), 0);
        // QRect::right() is left + width - 1, so at a width of 400 the button's last column is
        // 399.
        EXPECT_EQ(r.right(), w->width() - 1) << "in the top right corner";
        w->resize(500, 350);
        // Read straight after the resize with no event processing between, so the button has to
        // move as part of the resize itself.
        EXPECT_EQ(close->mapTo(w.data(), QPoint(0, 0)).x() + close->width(), 500) << "follows a resize";
        close->click();
        // Closing only posts the deletion. No event loop runs here to carry it out, so it is
        // flushed by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w) << "closed and freed";
    }
}

TEST(TopLevelClose, AWindowWithItsOwnTitleBarKeepsItsOneCloseButton)
{
    struct Small : QWidget, TTitledParts {};
    auto w = std::make_unique<Small>();
    // Small is both the window and the holder of its title bar parts, so the same object is passed
    // twice.
    SetUpTitledWindow(w.get(), *w, QStringLiteral("关于软件"));
    // The unique_ptr owns this window, so it must not delete itself on close.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    vt::prepareTopLevel(w.get(), QStringLiteral("关于软件"));
    // With a close button already there, the call must hand back that one. The count below would
    // show a second button added by either helper.
    EXPECT_EQ(vt::ensureCloseControl(w.get()), w->Btn_Form_Close);
    EXPECT_EQ(w->findChildren<QAbstractButton *>(QStringLiteral("Btn_Form_Close")).size(), 1u);
}

// Windows nobody titled: the window system shows a readable title all the same.
TEST(TopLevelTitle, AnUntitledOrInstanceNamedWindowShowsItsTitleBarOrItsOwnersTitle)
{
    // No prepareTopLevel follows in this test, so the titles must come from what this call
    // installs. Several tests make the call, so it can run more than once in one process.
    vt::installTopLevelCare();
    auto owner = std::make_unique<QWidget>(nullptr, Qt::Window);
    owner->setObjectName(QStringLiteral("Frm_Owner"));
    owner->setWindowTitle(QStringLiteral("系统设置"));
    struct Case {
        const char *name;
        const char *caption;
        const char *titleBar; // the window's own title label, or none
        bool owned;
        const char *expected;
    };
    const Case cases[] = {
        {"instance name with a title bar", "Frm_JPJL", "键盘精灵", false, "键盘精灵"},
        {"object name as caption", "Frm_Object", "关于软件", false, "关于软件"},
        {"untitled box of a dialog", "", nullptr, true, "系统设置"},
        {"a readable caption stays", "综合分析", "其它", false, "综合分析"},
        {"untitled tool window (an alert)", "", nullptr, true, "系统设置"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window kind is picked by the word "tool" in the row's name, so rewording a row can
        // change what it tests.
        const bool tool = std::string(c.name).find("tool") != std::string::npos;
        // An owned window is also a child of the owner, but it is destroyed at the end of each
        // round, which takes it off the owner's child list before the owner goes.
        auto w = std::make_unique<QWidget>(c.owned ? owner.get() : nullptr, tool ? Qt::Tool : Qt::Window);
        // Every row has the same object name. The second row's caption equals it, while the first
        // row's differs and must still be passed over in favour of the title bar.
        w->setObjectName(QStringLiteral("Frm_Object"));
        w->setWindowTitle(QString::fromUtf8(c.caption));
        if (c.titleBar) {
            auto *label = new QLabel(QString::fromUtf8(c.titleBar), w.get());
            // The label is reached through this object name and must be in place before the show.
            label->setObjectName(QStringLiteral("Label_Form_Title"));
        }
        w->show();
        QCoreApplication::processEvents();
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->title(), QString::fromUtf8(c.expected));
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption)) << "the caption the registries key by stays";
    }
}

TEST(TopLevelClose, EscClosesAWindowButNotWhatAWidgetInsideTakesOrADialog)
{
    vt::installTopLevelCare();
    // A widget inside that takes Esc for itself (a chart hiding its crosshair).
    struct Taker : QWidget {
        // An accepted key event stops here, while an ignored one travels on to the parent window,
        // where Esc may close it.
        void keyPressEvent(QKeyEvent *e) override { e->key() == Qt::Key_Escape &&take ? e->accept() : e->ignore(); }
        bool take = true;
    };
    QPointer<QWidget> w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto *taker = new Taker;
    taker->setParent(w);
    taker->setFocusPolicy(Qt::StrongFocus);
    w->show();
    QCoreApplication::processEvents();
    // What the screen audit reads to know the window answers Esc.
    EXPECT_TRUE(w->property("closesOnEscape").toBool());
    taker->setFocus();
    QTest::keyClick(taker, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Has to be an ASSERT: taker is a child of the window, so going on after the window was freed
    // would use a dead pointer.
    ASSERT_TRUE(w) << "the widget inside kept its Esc";
    taker->take = false;
    QTest::keyClick(taker, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w) << "nothing inside took it: the window closes";
}

// What an X11 window manager learns of a window's owner: Qt writes WM_TRANSIENT_FOR only for these
// kinds, so a plain window's owner never reaches it and a click on the owner buries the window.
bool ownerReachesWindowManager(const QWidget *w)
{
    static const Qt::WindowType passed[] = {Qt::Dialog, Qt::Sheet, Qt::Tool, Qt::SplashScreen, Qt::Popup};
    // Needs the native window, so call it only after the widget has been shown.
    return std::find(std::begin(passed), std::end(passed), w->windowHandle()->type()) != std::end(passed);
}

// Every window opened in front of another stays in front of it: owned in a kind the window manager
// hears of, with the frame it had (title, maximise and close; no minimise, which a window manager
// applies to the owner too), its stay-on-top and its place.
TEST(TopLevelOwner, AnOwnedWindowIsOneTheWindowManagerKeepsInFrontOfItsOwner)
{
    auto main = std::make_unique<QWidget>(nullptr, Qt::Window);
    main->setWindowTitle(QStringLiteral("Veltrane8"));
    // Passed as the owner in the Prepare rows, although the transient parent expected below is the
    // main window around it.
    auto *inside = new QWidget(main.get()); // a view docked in it (the panorama)
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    // The ways a window can get its owner: named before the show, given as a docked view, taken
    // from the widget's parent when no owner is passed, or named while the window is visible.
    enum class How { SetOwner, Prepare, PrepareByParent, SetOwnerWhileShown };
    struct Case {
        const char *name;
        Qt::WindowFlags flags;
        How how;
        Qt::WindowType kind; // what it becomes
    };
    const Case cases[] = {
        {"framed window (settings)", Qt::Window, How::SetOwner, Qt::Dialog},
        {"own title strip (about, news list)", Qt::Window | Qt::FramelessWindowHint, How::SetOwner, Qt::Dialog},
        {"kept on top (divergence chart)", Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint,
         How::Prepare, Qt::Dialog},
        {"opened by a docked view (a drill-down)", Qt::Window, How::Prepare, Qt::Dialog},
        {"a child window of the main window (password)", Qt::Window | Qt::FramelessWindowHint, How::PrepareByParent, Qt::Dialog},
        {"already on show (the wizard again)", Qt::Window | Qt::FramelessWindowHint, How::SetOwnerWhileShown, Qt::Dialog},
        {"a tool window stays one (the assistant)", Qt::Tool | Qt::FramelessWindowHint, How::SetOwner, Qt::Tool},
        {"a dialog stays one", Qt::Dialog, How::SetOwner, Qt::Dialog},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_unique<QWidget>(c.how == How::PrepareByParent ? main.get() : nullptr, c.flags);
        w->resize(300, 200);
        w->move(40, 50);
        switch (c.how) {
        case How::SetOwner: vt::setOwnerWindow(w.get(), main.get()); break;
        case How::Prepare: vt::prepareTopLevel(w.get(), QStringLiteral("资金背离图"), inside, QSize(300, 200)); break;
        case How::PrepareByParent: vt::prepareTopLevel(w.get(), QStringLiteral("修改密码")); break;
        case How::SetOwnerWhileShown:
            w->show();
            // In Qt a change of parent or window flags hides a visible widget, hence the show()
            // after the switch for this row too.
            vt::setOwnerWindow(w.get(), main.get());
            break;
        }
        // Where the window was put: by the program, or by the fit to the owner's screen.
        const QPoint placed = c.how == How::SetOwner || c.how == How::SetOwnerWhileShown ? QPoint(40, 50) : w->pos();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), main->windowHandle());
        EXPECT_TRUE(ownerReachesWindowManager(w.get())) << "kind " << int(w->windowHandle()->type());
        EXPECT_EQ(w->windowType(), c.kind);
        const Qt::WindowFlags kept = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        EXPECT_EQ(w->windowFlags() & kept, c.flags & kept);
        // Only framed windows whose kind changed get here, the settings and drill-down rows.
        // Frameless rows have no such buttons, and the dialog row keeps the flags it came with.
        if (!(c.flags & Qt::FramelessWindowHint) && c.kind != c.flags) {
            EXPECT_TRUE(w->windowFlags() & Qt::WindowTitleHint);
            EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
            EXPECT_TRUE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
            EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        }
        EXPECT_EQ(w->pos(), placed) << "keeps its place";
        EXPECT_EQ(w->size(), QSize(300, 200));
    }
}

TEST(TopLevelMessage, ABoxSitsOverItsOwnersWindowWhichComesBackInFront)
{
    vt::installTopLevelCare();
    auto main = std::make_unique<QWidget>(nullptr, Qt::Window);
    main->setWindowTitle(QStringLiteral("Veltrane8"));
    main->show();
    auto *dialog = new QWidget(main.get(), Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowTitle(QStringLiteral("设置工具栏"));
    // The box is opened from this button, so its parent has to be found by going up to the
    // button's window.
    auto *inside = new QPushButton(QStringLiteral("保存"), dialog);
    dialog->show();
    dialog->activateWindow();
    QCoreApplication::processEvents();
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question ? "question" : "message");
        QPointer<QWidget> parent;
        QString title, shown;
        // Queued before the box opens, because the call below blocks in the box's own event loop,
        // and the lambda runs inside that loop.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            parent = box->parentWidget();
            title = box->windowTitle();
            // The main window takes the focus meanwhile, as a window manager may give it.
            main->activateWindow();
            box->button(QMessageBox::Ok)->click();
        });
        if (question)
            EXPECT_TRUE(vt::askOkCancel(inside, QStringLiteral("确定吗"), QStringLiteral("确认")));
        else
            vt::showMessage(inside, QStringLiteral("已保存"));
        EXPECT_EQ(parent.data(), dialog) << "the box belongs to the dialog, not the main window";
        // A question brings its own title. A plain message has none and takes the title of the
        // window it belongs to.
        EXPECT_EQ(title, question ? QStringLiteral("确认") : QStringLiteral("设置工具栏"));
        QCoreApplication::processEvents();
        // The main window was activated while the box was open, so the dialog is active here only
        // if it was brought forward again after the box closed.
        EXPECT_EQ(QApplication::activeWindow(), dialog);
    }
}

} // namespace
