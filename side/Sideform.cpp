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

TPageColours PageColours(const TThemeColors &t)
{
    TPageColours c;
    c.form = OrDefault(t.form_color, kFormColour);
    c.line = OrDefault(t.splitter_color, kLineColour);
    c.label = OrDefault(t.label_bt, kTextColour);
    c.panel = OrDefault(t.chart_panel_color, c.form);
    return c;
}

void ApplyPageStyle(QWidget *page, const QString &formClass, const TPageColours &c, const QString &extra,
                    std::initializer_list<QWidget *> styled)
{
    page->setStyleSheet(QStringLiteral("%1{background:%2;} QTabWidget, QTabWidget::pane{background:%2;}"
                                       "QTabWidget::pane{border:1px solid %3;}"
                                       "QTabBar::tab{background:%2;color:%4;padding:4px 10px;border:1px solid %3;}"
                                       "QTabBar::tab:selected{background:%3;}"
                                       "QLabel{color:%4;background:%2;}"
                                       "QPushButton#Btn_Form_Close{color:%4;border:none;}")
                            .arg(formClass, c.form.name(), c.line.name(), c.label.name()) +
                        extra);
    page->setAttribute(Qt::WA_StyledBackground);
    for (QWidget *w : styled)
        w->setAttribute(Qt::WA_StyledBackground);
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
