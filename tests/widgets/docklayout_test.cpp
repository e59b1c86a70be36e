#include "widgets/DockLayout.h"

#include "../support/Paints.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Each level of nested layouts posts its own layout request: serve them until none is left.
void settleLayouts()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// A page as the main window builds it: a tab widget whose tab hosts a docked view, the view a few
// nested layouts deep with a price label inside.
struct Page {
    QTabWidget tabs;
    QWidget *host = nullptr;
    QWidget *view = nullptr;
    QLabel *price = nullptr;

    explicit Page(const std::function<void(QWidget *)> &giveLayout)
    {
        host = new QWidget;
        giveLayout(host);
        tabs.addTab(host, QStringLiteral("技术分析"));
        tabs.addTab(new QWidget, QStringLiteral("分时图"));
        view = new QWidget(host);
        view->setAutoFillBackground(true); // opaque, as the views are
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        auto *column = new QVBoxLayout(view);
        auto *row = new QHBoxLayout;
        price = new QLabel(QStringLiteral("3650"), view);
        row->addWidget(price);
        row->addStretch();
        column->addLayout(row);
        column->addStretch();
        host->layout()->addWidget(view);
        tabs.resize(1600, 900);
        tabs.show();
        settleLayouts();
    }
};

void boxLayout(QWidget *host)
{
    auto *l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
}

void dockLayout(QWidget *host)
{
    new vt::DockLayout(host);
}

// A new price inside a docked view repaints the price, not the page's tab widget: with a box
// layout the text change climbs to the tab widget, which repaints its whole frame each time.
TEST(DockLayout, ANewTextInsideTheViewStaysInTheView)
{
    struct Case {
        const char *name;
        std::function<void(QWidget *)> layout;
        bool tabsRepaint;
    };
    const Case cases[] = {
        {"box layout (the fixture sees the fault)", boxLayout, true},
        {"dock layout", dockLayout, false},
    };
    for (const Case &c : cases) {
        Page page(c.layout);
        vttest::PaintWatch tabPaints;
        page.tabs.installEventFilter(&tabPaints);
        for (const char *text : {"3651", "3652.5", "3649"}) {
            page.price->setText(QString::fromLatin1(text));
            settleLayouts();
        }
        EXPECT_EQ(tabPaints.n > 0, c.tabsRepaint) << c.name << ": " << tabPaints.n << " tab widget paints";
        EXPECT_EQ(page.price->text(), QStringLiteral("3649")) << c.name;
        EXPECT_EQ(page.view->geometry(), page.host->rect()) << c.name << ": the view fills its host";
    }
}

// The view fills its host however the host comes to its size: docked before or after the first
// show, the window resized, the view hidden and shown again, a second view docked after the first
// was closed.
TEST(DockLayout, TheViewFillsItsHost)
{
    QTabWidget tabs;
    auto *host = new QWidget;
    auto *layout = new vt::DockLayout(host);
    tabs.addTab(host, QStringLiteral("技术分析"));
    auto *first = new QWidget(host);
    layout->addWidget(first);
    tabs.resize(1600, 900);
    tabs.show();
    settleLayouts();
    EXPECT_EQ(first->geometry(), host->rect()) << "docked before the first show";
    EXPECT_GT(host->width(), 1000);

    tabs.resize(1200, 700);
    settleLayouts();
    EXPECT_EQ(first->geometry(), host->rect()) << "after the window shrank";

    first->hide();
    tabs.resize(1500, 850);
    settleLayouts();
    first->show();
    settleLayouts();
    EXPECT_EQ(first->geometry(), host->rect()) << "hidden while the window grew";

    delete first;
    EXPECT_EQ(layout->count(), 0) << "a deleted view leaves the layout";
    auto *second = new QWidget(host);
    layout->addWidget(second);
    second->show();
    settleLayouts();
    EXPECT_EQ(second->geometry(), host->rect()) << "docked while shown";
}

} // namespace
