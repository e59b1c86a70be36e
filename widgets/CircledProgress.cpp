#include "widgets/CircledProgress.h"

#include "chart/ChartCanvas.h"

#include <QFontInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

TCircledProgressBar::TCircledProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(true);
    // The ring takes the room its panel gives, not a bar's height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

double TCircledProgressBar::RingWidth(const QSize &size)
{
    // 80 of 400 pixels, the panel's design.
    return std::max(4.0, std::min(size.width(), size.height()) * 0.2);
}

QRectF TCircledProgressBar::RingRect(const QSize &size)
{
    const double side = std::min(size.width(), size.height());
    const double inset = RingWidth(size) / 2 + 1;
    const QRectF square((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
    return square.adjusted(inset, inset, -inset, -inset);
}

QRect TCircledProgressBar::CaptionRect(const QSize &size)
{
    const QRectF ring = RingRect(size);
    // The largest square inside the hole's circle, a little inside it.
    const double hole = ring.width() - RingWidth(size);
    const double side = std::max(0.0, hole / std::sqrt(2.0) - 4);
    const QPointF c = ring.center();
    return QRectF(c.x() - side / 2, c.y() - side / 2, side, side).toAlignedRect();
}

void TCircledProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = RingRect(size());
    const double width = RingWidth(size());
    p.setPen(QPen(TrackColour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);
    const int span = maximum() > minimum() ? maximum() - minimum() : 1;
    const double share = std::clamp(double(value() - minimum()) / span, 0.0, 1.0);
    if (share > 0) {
        p.setPen(QPen(ProgressColour, width, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, 90 * 16, -int(std::lround(share * 360 * 16)));
    }
    if (!isTextVisible())
        return;
    QFont f = font();
    f.setBold(true);
    // Read from across the window: a twelfth of the ring's hole, never below the widget's own size.
    const int hole = int(ring.width() - width);
    f.setPixelSize(std::max(QFontInfo(font()).pixelSize(), hole / 12));
    p.setFont(f);
    p.setPen(ProgressColour);
    const QRect box = CaptionRect(size());
    // The caption wraps inside the hole; a longer one is cut at the hole's width rather than drawn over the ring.
    const QString caption = format();
    const QRect needed = p.fontMetrics().boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, caption);
    if (box.contains(needed)) {
        drawChartText(&p, box, Qt::AlignCenter | Qt::TextWordWrap, caption);
    } else {
        const QString shown = p.fontMetrics().elidedText(caption, Qt::ElideRight, box.width());
        drawChartText(&p, box, Qt::AlignCenter, shown, caption);
    }
}
