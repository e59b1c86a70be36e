#include "platform/FrameStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace vt {

namespace {

// Over the base style's own outline: the same rounded rectangle, on the same half-pixel grid.
void drawFrameOver(QPainter *painter, const QRect &r, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(0.5, 0.5);
    painter->setPen(QPen(color));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(r.adjusted(0, 0, -1, -1), 2, 2);
    painter->restore();
}

} // namespace

FrameStyle::FrameStyle(QStyle *base) : QProxyStyle(base) {}

QColor FrameStyle::frameColor(const QPalette &palette)
{
    // A little over half way from the window colour to its text colour: about 4:1 on Fusion's
    // light grey and on a dark window with light text alike.
    const QColor w = palette.color(QPalette::Window);
    const QColor t = palette.color(QPalette::WindowText);
    const auto mix = [](int a, int b) { return a + (b - a) * 55 / 100; };
    return QColor(mix(w.red(), t.red()), mix(w.green(), t.green()), mix(w.blue(), t.blue()));
}

void FrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_FrameLineEdit && option && !(option->state & State_HasFocus) && option->rect.width() > 4 &&
        option->rect.height() > 4)
        drawFrameOver(painter, option->rect, frameColor(option->palette));
}

void FrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_ComboBox || !option || (option->state & State_HasFocus))
        return;
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    // An editable box's frame is its line edit's, drawn above; a box drawn without a frame keeps none.
    if (!combo || !combo->frame || combo->editable)
        return;
    if (option->rect.width() > 4 && option->rect.height() > 4)
        drawFrameOver(painter, option->rect, frameColor(option->palette));
}

QStyle *createTerminalStyle()
{
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    return fusion ? new FrameStyle(fusion) : nullptr;
}

} // namespace vt
