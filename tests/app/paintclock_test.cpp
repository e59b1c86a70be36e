// The paint clock the scripted tour reads: paints noted per widget, whatever its name.
#include "app/PaintClock.h"
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "tests/support/Spin.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Two views of one class share their object name; each is timed on its own, from its first
// showing on when the clock is told to watch such widgets as they show.
TEST(PaintClock, WidgetsOfOneNameAreTimedApart)
{
    vt::TPaintClock clock;
    clock.watchOnShow = [](QWidget *w) { return w->property("vtTestView").toBool(); };
    auto a = std::make_unique<QWidget>();
    auto b = std::make_unique<QWidget>();
    auto other = std::make_unique<QWidget>();
    for (QWidget *w : {a.get(), b.get(), other.get()}) {
        w->setObjectName(QStringLiteral("Frm_KX"));
        w->resize(120, 80);
    }
    a->setProperty("vtTestView", true);
    b->setProperty("vtTestView", true);
    a->show();
    other->show();
    vttest::spinUntil([&] { return clock.widgetTimes(a.get()).first > 0; }, 3000);
    EXPECT_GT(clock.widgetTimes(a.get()).first, 0) << "a watched view's first paint";
    EXPECT_EQ(clock.widgetTimes(b.get()).first, 0) << "not shown: not painted";
    EXPECT_EQ(clock.widgetTimes(other.get()).first, 0) << "never watched";

    const double before = clock.widgetTimes(a.get()).last;
    b->show();
    vttest::spinUntil([&] { return clock.widgetTimes(b.get()).first > 0; }, 3000);
    EXPECT_GT(clock.widgetTimes(b.get()).first, 0);
    EXPECT_EQ(clock.widgetTimes(a.get()).last, before) << "b's paint is not a's";

    // A widget watched by hand is noted as well; a destroyed one is forgotten.
    clock.watchWidget(other.get());
    other->update();
    vttest::spinUntil([&] { return clock.widgetTimes(other.get()).first > 0; }, 3000);
    EXPECT_GT(clock.widgetTimes(other.get()).first, 0);
    const QWidget *gone = a.get();
    a.reset();
    EXPECT_EQ(clock.widgetTimes(gone).first, 0);

    // Paused while the tour measures the idle terminal: a repaint then is not noted, and the clock
    // times again once resumed.
    const double seen = clock.widgetTimes(other.get()).last;
    clock.pause(true);
    other->repaint();
    vttest::spinUntil([] { return false; }, 100);
    EXPECT_EQ(clock.widgetTimes(other.get()).last, seen) << "noted while paused";
    clock.pause(false);
    other->repaint();
    vttest::spinUntil([&] { return clock.widgetTimes(other.get()).last > seen; }, 3000);
    EXPECT_GT(clock.widgetTimes(other.get()).last, seen) << "not noted once resumed";
}


// Under a picture budget a chart may paint only its background and draw its picture a turn later:
// its view counts as painted when the picture is there, not at the background.
TEST(PaintClock, AViewIsPaintedWhenItsChartsPictureIs)
{
    struct BudgetScope {
        BudgetScope() { TChart::setPictureBudgetMs(1); }
        ~BudgetScope() { TChart::setPictureBudgetMs(0); }
    } budget;
    vt::TPaintClock clock;
    QWidget page;
    page.resize(900, 900);
    std::vector<TChart *> charts;
    for (int v = 0; v < 3; ++v) {
        auto *view = new QWidget(&page);
        view->setObjectName(QStringLiteral("View%1").arg(v));
        view->setGeometry(0, 300 * v, 900, 300);
        auto *chart = new TChart(view);
        chart->setGeometry(view->rect());
        auto *line = new TLineSeries(chart);
        for (int i = 0; i < 20000; ++i)
            line->addXY(i, 100 + 50 * std::sin(i * 0.01) + (i % 7));
        chart->addSeries(line);
        charts.push_back(chart);
        clock.watch(view->objectName());
    }
    int noted = 0, noBackgroundOnly = 0, deferredSeen = 0;
    clock.onPainted = [&](const QString &root, double) {
        const TChart *chart = charts[size_t(root.mid(4).toInt())];
        ++noted;
        noBackgroundOnly += chart->pictureRenders() > 0 && !chart->pictureDeferred();
    };
    page.show();
    for (int turn = 0; turn < 200 && noted < 3; ++turn) {
        QApplication::processEvents();
        for (const TChart *c : charts)
            deferredSeen += c->pictureDeferred();
    }
    EXPECT_GE(noted, 3);
    EXPECT_EQ(noBackgroundOnly, noted) << "a view was timed at its chart's background";
    EXPECT_GT(deferredSeen, 0) << "no picture was put off: the case is not met";
}

} // namespace
