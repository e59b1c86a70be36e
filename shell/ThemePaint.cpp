#include "shell/ThemePaint.h"

#include <QPalette>
#include <QWidget>

namespace vt {

void paintFill(QWidget *widget, const QColor &colour)
{
    if (!widget || !colour.isValid())
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Button, colour);
    p.setColor(QPalette::Base, colour);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

void paintText(QWidget *widget, const QColor &colour)
{
    if (!widget || !colour.isValid())
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    p.setColor(QPalette::Text, colour);
    // An empty box's hint in the text's colour, dimmed: the style's own hint colour is near black,
    // which vanishes on the dark themes' fields.
    QColor hint = colour;
    hint.setAlpha(150);
    p.setColor(QPalette::PlaceholderText, hint);
    widget->setPalette(p);
}

void paintFrame(QWidget *widget, const QColor &colour)
{
    if (!widget || !colour.isValid() || widget->objectName().isEmpty())
        return;
    // A rule for this one widget: a palette frame would hand its line colour to every child's text.
    // Under a rule the palette's fill is no longer painted, so a filled widget names its fill too.
    const QString fill = widget->autoFillBackground()
                             ? QStringLiteral(" background-color: %1;").arg(widget->palette().color(QPalette::Window).name())
                             : QString();
    widget->setStyleSheet(
        QStringLiteral("#%1 { border: 1px solid %2;%3 }").arg(widget->objectName(), colour.name(), fill));
}

} // namespace vt
