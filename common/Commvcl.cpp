/*
 * Helpers that fit a control to its text, report the screen scale, show one button of a container
 * as down and test a column's caption. Those that take widgets or a model assert the GUI thread
 * first, then return without effect on a null pointer. They keep no state between calls, so no
 * order of calls is needed.
 */
#include "common/Commvcl.h"

#include "platform/Screen.h"
#include "platform/ThreadChecks.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace {
// The first matching type wins. Any other widget falls back to its window title, which is empty
// unless set, so its fitted width is then the margin alone.
QString textOf(const QWidget *control)
{
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    return control->windowTitle();
}
} // namespace

void FitWidthToText(QWidget *form, QWidget *control, int margin)
{
    VT_ASSERT_GUI_THREAD();
    if (!form || !control)
        return;
    if (margin < 0)
        margin = 0;
    const QFontMetrics metrics(control->font());
    control->setFixedWidth(metrics.horizontalAdvance(textOf(control)) + margin);
}

double DpiScaleOf(double logicalDpiX)
{
    return vt::scaleOfDpi(logicalDpiX);
}

double GetDpiScale()
{
    VT_ASSERT_GUI_THREAD();
    return vt::screenScale();
}

void SetButtonDown(QWidget *container, QAbstractButton *button)
{
    VT_ASSERT_GUI_THREAD();
    if (!container || !button)
        return;
    for (QObject *child : container->children()) {
        auto *b = qobject_cast<QAbstractButton *>(child);
        // Skipped buttons keep their state, the given one included: if it is disabled, the others
        // still go up and none is put down.
        if (!b || b->isHidden() || !b->isEnabled())
            continue;
        const bool down = b == button;
        if (b->isChecked() == down)
            continue;
        // Signals held back while the state changes, so no click or toggle action runs.
        const bool blocked = b->blockSignals(true);
        // Must come before setChecked, which Qt ignores on a button that is not checkable.
        b->setCheckable(true);
        b->setChecked(down);
        b->blockSignals(blocked);
        b->update();
    }
}

bool ColumnCaptionIn(const QAbstractItemModel *model, int column, const QStringList &names)
{
    VT_ASSERT_GUI_THREAD();
    if (!model || column < 0 || column >= model->columnCount())
        return false;
    const QString caption = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (caption.isEmpty())
        return false;
    for (const QString &name : names)
        if (!name.isEmpty() && caption.contains(name, Qt::CaseSensitive))
            return true;
    return false;
}
