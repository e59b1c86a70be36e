#include "chart/ChartCanvas.h"

#include "chart/TextRecorder.h"

#include <QHash>
#include <cmath>
#include <QStaticText>

namespace {

struct FontTexts {
    int height = 0, ascent = 0;
    QHash<QString, QStaticText> texts;
};

// GUI thread only, as every chart. Bounded: cleared when it grows past a few thousand texts.
FontTexts &fontTexts(const QFont &font)
{
    static QHash<QFont, FontTexts> cache;
    auto it = cache.find(font);
    if (it == cache.end()) {
        if (cache.size() > 64)
            cache.clear();
        FontTexts ft;
        QFontMetrics fm(font);
        ft.height = fm.height();
        ft.ascent = fm.ascent();
        it = cache.insert(font, ft);
    }
    return *it;
}

const QStaticText &staticText(const QFont &font, const QString &text)
{
    FontTexts &ft = fontTexts(font);
    auto it = ft.texts.find(text);
    if (it == ft.texts.end()) {
        if (ft.texts.size() > 4096)
            ft.texts.clear();
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        st.prepare(QTransform(), font);
        it = ft.texts.insert(text, st);
    }
    return *it;
}

}  // namespace

int chartTextWidth(const QFont &font, const QString &text)
{
    if (text.isEmpty())
        return 0;
    return int(std::ceil(staticText(font, text).size().width()));
}

int chartTextHeight(const QFont &font) { return fontTexts(font).height; }

int chartTextAscent(const QFont &font) { return fontTexts(font).ascent; }

void drawChartText(QPainter *p, int x, int y, const QFont &font, const QString &text)
{
    if (text.isEmpty())
        return;
    p->setFont(font);
    const QStaticText &st = staticText(font, text);
    if (vt::TextLayoutRecorder::active())
        vt::TextLayoutRecorder::record(p, text, QRect(x, y, int(std::ceil(st.size().width())), fontTexts(font).height));
    p->drawStaticText(QPointF(x, y), st);
}

void drawChartText(QPainter *p, const QRect &box, int flags, const QString &text, const QString &whole)
{
    if (text.isEmpty())
        return;
    if (vt::TextLayoutRecorder::active())
        vt::TextLayoutRecorder::record(p, text, p->fontMetrics().boundingRect(box, flags, text), &box, whole);
    p->drawText(box, flags, text);
}

QRect keepInside(QRect box, const QRect &room)
{
    if (box.right() > room.right())
        box.moveRight(room.right());
    if (box.bottom() > room.bottom())
        box.moveBottom(room.bottom());
    if (box.left() < room.left())
        box.moveLeft(room.left());
    if (box.top() < room.top())
        box.moveTop(room.top());
    return box;
}

QPen toQPen(const TChartPen &pen)
{
    if (!pen.visible)
        return QPen(Qt::NoPen);
    QPen p(pen.color, pen.width < 1 ? 1 : pen.width, pen.style, pen.cap);
    if (pen.width <= 1)
        p.setWidth(0);  // cosmetic hairline: the fast path of the raster engine
    return p;
}

TCanvas::TCanvas(QPainter *painter) : p_(painter)
{
    if (p_)
        font.font = p_->font();
}

namespace {

size_t mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }

size_t mixInts(size_t h, std::initializer_list<int> v)
{
    for (int x : v)
        h = mix(h, size_t(uint32_t(x)));
    return h;
}

}  // namespace

void TCanvas::note(int call, QRect box, size_t args, const QString *text) const
{
    if (!ops)
        return;
    size_t h = mix(size_t(call), args);
    h = mixInts(h, {int(pen.color.rgba()), pen.width, int(pen.style), int(pen.visible), int(pen.cap),
                    int(brush.color.rgba()), int(brush.clear)});
    if (text) {
        h = mix(h, qHash(*text));
        h = mix(h, qHash(font.font));
        h = mix(h, size_t(font.color.rgba()));
    }
    // Wide pens and smoothing reach past the geometry.
    const int m = std::max(1, pen.width) + 2;
    ops->push_back({h, box.normalized().adjusted(-m, -m, m, m)});
}

void TCanvas::setBaseClip(const QRegion &r)
{
    baseClip_ = r;
    hasBaseClip_ = true;
    p_->setClipRegion(r);
}

void TCanvas::applyPen() { p_->setPen(toQPen(pen)); }

void TCanvas::applyBrush()
{
    p_->setBrush(brush.clear ? QBrush(Qt::NoBrush) : QBrush(brush.color));
}

void TCanvas::applyFont()
{
    p_->setFont(font.font);
}

void TCanvas::lineTo(int x, int y)
{
    note(1, QRect(cur_, QPoint(x, y)), mixInts(0, {cur_.x(), cur_.y(), x, y}));
    applyPen();
    p_->drawLine(cur_, QPoint(x, y));
    cur_ = QPoint(x, y);
}

void TCanvas::line(int x1, int y1, int x2, int y2)
{
    note(1, QRect(QPoint(x1, y1), QPoint(x2, y2)), mixInts(0, {x1, y1, x2, y2}));
    applyPen();
    p_->drawLine(x1, y1, x2, y2);
    cur_ = QPoint(x2, y2);
}

void TCanvas::rectangle(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    note(2, QRect(QPoint(left, top), QPoint(right, bottom)), mixInts(0, {left, top, right, bottom}));
    if (!brush.clear)
        p_->fillRect(QRect(left, top, right - left, bottom - top), brush.color);
    if (pen.visible) {
        applyPen();
        p_->setBrush(Qt::NoBrush);
        p_->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }
}

void TCanvas::fillRect(const QRect &r, const QColor &c)
{
    note(3, r, mixInts(0, {r.x(), r.y(), r.width(), r.height(), int(c.rgba())}));
    p_->fillRect(r, c);
}

void TCanvas::ellipse(int left, int top, int right, int bottom)
{
    note(4, QRect(QPoint(left, top), QPoint(right, bottom)), mixInts(0, {left, top, right, bottom}));
    applyPen();
    applyBrush();
    p_->drawEllipse(QRect(left, top, right - left, bottom - top));
}

namespace {
size_t pointsKey(const QPolygon &pts)
{
    size_t h = size_t(pts.size());
    for (const QPoint &q : pts)
        h = mixInts(h, {q.x(), q.y()});
    return h;
}
}  // namespace

void TCanvas::polyline(const QPolygon &pts)
{
    note(5, pts.boundingRect(), pointsKey(pts));
    applyPen();
    p_->drawPolyline(pts);
}

void TCanvas::polygon(const QPolygon &pts)
{
    note(6, pts.boundingRect(), pointsKey(pts));
    applyPen();
    applyBrush();
    p_->drawPolygon(pts);
}

void TCanvas::textOut(int x, int y, const QString &text)
{
    if (text.isEmpty())
        return;
    note(7, QRect(x, y, textWidth(text), textHeight(text)), mixInts(0, {x, y}), &text);
    p_->setPen(font.color);
    drawChartText(p_, x, y, font.font, text);
}

QRect TCanvas::placeText(const QRect &room, std::initializer_list<QPoint> at, const QString &text)
{
    if (text.isEmpty() || room.isEmpty())
        return QRect();
    const QSize size(textWidth(text), textHeight(text));
    if (size.width() > room.width() || size.height() > room.height())
        return QRect();
    for (const QPoint &corner : at) {
        const QRect box = keepInside(QRect(corner, size), room);
        if (!markBoxes.isFree(box))
            continue;
        markBoxes.take(box);
        textOut(box.left(), box.top(), text);
        return box;
    }
    return QRect();
}

int TCanvas::textWidth(const QString &text) const { return chartTextWidth(font.font, text); }

int TCanvas::textHeight(const QString &) const { return chartTextHeight(font.font); }

void TCanvas::setClip(const QRect &r)
{
    if (hasBaseClip_)
        p_->setClipRegion(baseClip_.intersected(r));
    else
        p_->setClipRect(r);
}

void TCanvas::clearClip()
{
    if (hasBaseClip_)
        p_->setClipRegion(baseClip_);
    else
        p_->setClipping(false);
}
