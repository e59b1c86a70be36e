// The widget calls the terminal's own code makes most, held to the GUI thread in the sanitizer
// build: Qt checks none of them for the thread they run on, and a label set from a worker races
// with the GUI thread's paint without a sign. The linker puts a wrapper in the place of every call
// of these in our code (-Wl,--wrap, VT_CHECKED_GUI_CALLS in the top CMakeLists.txt); the wrapper
// breaks the rule anywhere but on the GUI thread and otherwise calls Qt's own. Calls inside Qt, and
// virtual calls (setVisible), are not wrapped.
#ifdef VT_CHECK_GUI_CALLS
#include "platform/ThreadChecks.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace {

void onGuiThread(std::string_view rule)
{
    if (!IsGuiThread())
        vt::threadRuleBroken(rule, vt::SourcePlace::current());
}

} // namespace

// A wrapper of Qt's member function `mangled` (class::call), taking the object and params.
#define VT_GUI_CALL(mangled, call, params, args)                                                                       \
    extern "C" void __real_##mangled params;                                                                           \
    extern "C" void __wrap_##mangled params                                                                            \
    {                                                                                                                  \
        onGuiThread(call " changes a widget: runs on the GUI thread only");                                            \
        __real_##mangled args;                                                                                         \
    }

// clang-format off
VT_GUI_CALL(_ZN6QLabel7setTextERK7QString, "QLabel::setText", (QLabel *w, const QString &a), (w, a))
VT_GUI_CALL(_ZN6QLabel9setPixmapERK7QPixmap, "QLabel::setPixmap", (QLabel *w, const QPixmap &a), (w, a))
VT_GUI_CALL(_ZN6QLabel5clearEv, "QLabel::clear", (QLabel *w), (w))
VT_GUI_CALL(_ZN15QAbstractButton7setTextERK7QString, "QAbstractButton::setText", (QAbstractButton *w, const QString &a), (w, a))
VT_GUI_CALL(_ZN15QAbstractButton10setCheckedEb, "QAbstractButton::setChecked", (QAbstractButton *w, bool a), (w, a))
VT_GUI_CALL(_ZN7QWidget4showEv, "QWidget::show", (QWidget *w), (w))
VT_GUI_CALL(_ZN7QWidget4hideEv, "QWidget::hide", (QWidget *w), (w))
VT_GUI_CALL(_ZN7QWidget9setHiddenEb, "QWidget::setHidden", (QWidget *w, bool a), (w, a))
VT_GUI_CALL(_ZN7QWidget6updateEv, "QWidget::update", (QWidget *w), (w))
VT_GUI_CALL(_ZN7QWidget6updateERK5QRect, "QWidget::update", (QWidget *w, const QRect &a), (w, a))
VT_GUI_CALL(_ZN7QWidget6updateERK7QRegion, "QWidget::update", (QWidget *w, const QRegion &a), (w, a))
VT_GUI_CALL(_ZN7QWidget7repaintEv, "QWidget::repaint", (QWidget *w), (w))
VT_GUI_CALL(_ZN7QWidget11setGeometryERK5QRect, "QWidget::setGeometry", (QWidget *w, const QRect &a), (w, a))
VT_GUI_CALL(_ZN7QWidget6resizeERK5QSize, "QWidget::resize", (QWidget *w, const QSize &a), (w, a))
VT_GUI_CALL(_ZN7QWidget4moveERK6QPoint, "QWidget::move", (QWidget *w, const QPoint &a), (w, a))
VT_GUI_CALL(_ZN7QWidget10setEnabledEb, "QWidget::setEnabled", (QWidget *w, bool a), (w, a))
VT_GUI_CALL(_ZN7QWidget10setToolTipERK7QString, "QWidget::setToolTip", (QWidget *w, const QString &a), (w, a))
VT_GUI_CALL(_ZN7QWidget10setPaletteERK8QPalette, "QWidget::setPalette", (QWidget *w, const QPalette &a), (w, a))
VT_GUI_CALL(_ZN7QWidget13setStyleSheetERK7QString, "QWidget::setStyleSheet", (QWidget *w, const QString &a), (w, a))
VT_GUI_CALL(_ZN7QWidget7setFontERK5QFont, "QWidget::setFont", (QWidget *w, const QFont &a), (w, a))
// clang-format on

#endif
