#include "shell/Titlebar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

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
    w->Btn_Form_Close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w) << "freed when closed";
}

} // namespace
