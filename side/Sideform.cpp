#include "side/Sideform.h"

#include "kline/Klinecore.h" // DefaultKlineTheme

#include <QMouseEvent>
#include <QWidget>

namespace side {

const TThemeColors &ThemeOf(const TSideContext &ctx)
{
    static const TThemeColors fallback = kline::DefaultKlineTheme();
    return ctx.view.theme ? *ctx.view.theme : fallback;
}

TTitleDrag::TTitleDrag(QWidget *window, std::initializer_list<QWidget *> handles) : QObject(window), window_(window)
{
    for (QWidget *h : handles)
        h->installEventFilter(this);
}

bool TTitleDrag::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto *me = static_cast<QMouseEvent *>(event);
    const QPoint at = me->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        dragging_ = true;
        pressPos_ = at;
        dragOffset_ = at - window_->frameGeometry().topLeft();
        return true;
    }
    if (type == QEvent::MouseMove && dragging_) {
        window_->move(at - dragOffset_);
        return true;
    }
    if (type == QEvent::MouseButtonRelease) {
        const bool click = dragging_ && (at - pressPos_).manhattanLength() < 3;
        dragging_ = false;
        if (click && onClick)
            onClick();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace side
