// The sanitizer build holds the widget calls of our own code to the GUI thread: each checked call
// passes there and ends the program, naming itself, on a worker.
#include "platform/ThreadChecks.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>

#include <gtest/gtest.h>

#include <thread>

#ifdef VT_CHECK_GUI_CALLS
namespace {

// The window is declared first because the other members pass its address as their parent. It is
// therefore destroyed last and deletes the label and the button with it.
struct Widgets {
    QWidget window;
    QLabel *label = new QLabel(QStringLiteral("a"), &window);
    QPushButton *button = new QPushButton(QStringLiteral("b"), &window);
};

// A plain function pointer is enough because the rows capture nothing: the widgets come in as an
// argument, so the same call can be run on either thread.
struct Call {
    const char *name; // as the broken rule names it
    void (*run)(Widgets &);
};

// clang-format off
const Call kCalls[] = {
    {"QLabel::setText", [](Widgets &w) { w.label->setText(QStringLiteral("x")); }},
    {"QLabel::setPixmap", [](Widgets &w) { w.label->setPixmap(QPixmap()); }},
    {"QLabel::clear", [](Widgets &w) { w.label->clear(); }},
    {"QAbstractButton::setText", [](Widgets &w) { w.button->setText(QStringLiteral("y")); }},
    {"QAbstractButton::setChecked", [](Widgets &w) { w.button->setChecked(true); }},
    {"QWidget::show", [](Widgets &w) { w.label->show(); }},
    {"QWidget::hide", [](Widgets &w) { w.label->hide(); }},
    {"QWidget::setHidden", [](Widgets &w) { w.label->setHidden(false); }},
    {"QWidget::update", [](Widgets &w) { w.label->update(); }},
    {"QWidget::update", [](Widgets &w) { w.label->update(QRect(0, 0, 2, 2)); }},
    {"QWidget::update", [](Widgets &w) { w.label->update(QRegion(0, 0, 2, 2)); }},
    {"QWidget::repaint", [](Widgets &w) { w.label->repaint(); }},
    {"QWidget::setGeometry", [](Widgets &w) { w.label->setGeometry(0, 0, 20, 10); }},
    {"QWidget::resize", [](Widgets &w) { w.label->resize(30, 10); }},
    {"QWidget::move", [](Widgets &w) { w.label->move(1, 1); }},
    {"QWidget::setEnabled", [](Widgets &w) { w.label->setEnabled(false); }},
    {"QWidget::setToolTip", [](Widgets &w) { w.label->setToolTip(QStringLiteral("t")); }},
    {"QWidget::setPalette", [](Widgets &w) { w.label->setPalette(QPalette()); }},
    {"QWidget::setStyleSheet", [](Widgets &w) { w.label->setStyleSheet(QString()); }},
    {"QWidget::setFont", [](Widgets &w) { w.label->setFont(QFont()); }},
};
// clang-format on

} // namespace

// The fatal call runs in a child process, so the test program lives on and goes through the whole
// table. The three QWidget::update rows cover three overloads that report the same name.
TEST(GuiCallChecks, AWidgetCallOnAWorkerEndsTheProgramNamingTheCall)
{
    for (const Call &c : kCalls) {
        SCOPED_TRACE(c.name);
        // New widgets for each row keep one call's effect, such as a hidden or disabled label, out
        // of the next.
        Widgets w;
        c.run(w); // the GUI thread's own call passes
        // The join holds the statement until the worker's call has been made; if that call simply
        // returned, the child would survive and the check would fail. For the first row the
        // child's stderr must contain "QLabel::setText changes a widget: runs on the GUI thread
        // only".
        EXPECT_DEATH(std::thread([&] { c.run(w); }).join(),
                     std::string(c.name) + " changes a widget: runs on the GUI thread only");
    }
}
#endif
