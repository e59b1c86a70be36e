#include "shell/Titlebar.h"
#include "shell/Toplevel.h"

#include <QCoreApplication>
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

} // namespace
