// The paint clock the scripted tour reads: paints noted per widget, whatever its name.
#include "app/PaintClock.h"
#include "tests/support/Spin.h"

#include <QWidget>
#include <gtest/gtest.h>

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
}

} // namespace
