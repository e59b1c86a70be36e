#include "chart/ChartCanvas.h"

#include "chart/TextRecorder.h"
#include "platform/ThreadChecks.h"

#include <QHash>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// A text met before: its glyphs placed once, and (from its first draw in a box from them) the
// measures of the line QPainter::drawText lays out of it.
struct CachedText {
    QStaticText glyphs;
    bool prepared = false; // a text met once in a box is only noted
    bool measured = false;
    qreal height = 0;  // ascent + descent: what a box centres or bottom-aligns
    qreal advance = 0; // what right and centred alignment take off the box's width
    qreal width = 0;   // the natural width: whether the line reaches out of its box
};

} // namespace

struct ChartFontTexts {
    size_t fontKey = 0; // qHash of the font: what a canvas' notes mix in for it
    int height = 0, ascent = 0;
    QHash<QString, CachedText> texts;
};

namespace {

// GUI thread only, as every chart. Bounded: cleared when it grows past 64 fonts (an entry when it
// holds a few thousand texts). A canvas holds the entry of its font, so a clear meanwhile leaves it
// drawing from an entry the cache no longer lists, never from a freed one.
const std::shared_ptr<ChartFontTexts> &fontEntry(const QFont &font)
{
    VT_ASSERT_GUI_THREAD();
    static QHash<QFont, std::shared_ptr<ChartFontTexts>> cache;
    // The font asked last is kept at hand: a grid draws hundreds of cells in one font.
    static QFont lastFont;
    static std::shared_ptr<ChartFontTexts> last;
    if (last && font == lastFont)
        return last;
    auto it = cache.find(font);
    if (it == cache.end()) {
        if (cache.size() > 64)
            cache.clear();
        auto ft = std::make_shared<ChartFontTexts>();
        const QFontMetrics fm(font);
        ft->fontKey = qHash(font);
        ft->height = fm.height();
        ft->ascent = fm.ascent();
        it = cache.insert(font, std::move(ft));
    }
    lastFont = font;
    last = *it;
    return last;
}

ChartFontTexts &fontTexts(const QFont &font)
{
    return *fontEntry(font);
}

// The entry of `text`, noted (unprepared) when it is new; `added` tells which.
CachedText &entryOf(ChartFontTexts &ft, const QString &text, bool &added)
{
    auto it = ft.texts.find(text);
    added = it == ft.texts.end();
    if (added) {
        if (ft.texts.size() > 4096)
            ft.texts.clear();
        it = ft.texts.insert(text, CachedText());
    }
    return *it;
}

void prepareGlyphs(CachedText &t, const QFont &font, const QString &text)
{
    t.glyphs.setText(text);
    t.glyphs.setTextFormat(Qt::PlainText);
    t.glyphs.setPerformanceHint(QStaticText::AggressiveCaching);
    t.glyphs.prepare(QTransform(), font);
    t.prepared = true;
}

// The entry of `text` in `ft` (the entry of `font`), its glyphs placed.
CachedText &cachedText(ChartFontTexts &ft, const QFont &font, const QString &text)
{
    bool added = false;
    CachedText &t = entryOf(ft, text, added);
    if (!t.prepared)
        prepareGlyphs(t, font, text);
    return t;
}

int widthOf(const CachedText &t)
{
    return int(std::ceil(t.glyphs.size().width()));
}

// Draws kept glyphs with their top-left corner at `box`'s (the box a check is told they fill).
void drawGlyphs(QPainter *p, const QRect &box, const QFont &font, const QString &text, const QStaticText &glyphs)
{
    p->setFont(font);
    if (vt::TextLayoutRecorder::active())
        vt::TextLayoutRecorder::record(p, text, box);
    p->drawStaticText(QPointF(box.topLeft()), glyphs);
}

// The line drawText lays out: left to right, as wide as drawText lets a line that does not wrap be.
void measureLine(CachedText &t, const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    layout.endLayout();
    t.height = line.ascent() + line.descent(); // not line.height(), which is rounded up
    t.advance = line.horizontalAdvance();
    t.width = line.naturalTextWidth();
    t.measured = true;
}

// Flags a boxed text may carry and still be drawn from its cached glyphs: alignment, no clipping.
constexpr int kOneLineFlags = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextDontClip | Qt::TextSingleLine;

// Whether drawText would draw `text` as one plain line, left to right, that the cached glyphs
// reproduce to the pixel: no wrapping, mnemonics, tabs or line breaks, no decorations, a painter
// that at most translates (under a scale the two place glyphs apart by a rounding).
bool drawsAsOneLine(const QPainter *p, int flags, const QString &text)
{
    if ((flags & ~kOneLineFlags) || p->layoutDirection() == Qt::RightToLeft ||
        p->deviceTransform().type() > QTransform::TxTranslate)
        return false;
    const QFont &font = p->font();
    if (font.underline() || font.overline() || font.strikeOut())
        return false;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// Text layout keeps positions in 64ths of a pixel, cut toward zero: a line centred on half a 64th
// lands where drawText puts it only when cut the same way.
qreal onLayoutGrid(qreal v)
{
    return std::trunc(v * 64) / 64;
}

} // namespace

int chartTextWidth(const QFont &font, const QString &text)
{
    if (text.isEmpty())
        return 0;
    return widthOf(cachedText(fontTexts(font), font, text));
}

int chartTextHeight(const QFont &font)
{
    return fontTexts(font).height;
}

int chartTextAscent(const QFont &font)
{
    return fontTexts(font).ascent;
}

void drawChartText(QPainter *p, int x, int y, const QFont &font, const QString &text)
{
    if (text.isEmpty())
        return;
    ChartFontTexts &ft = fontTexts(font);
    const CachedText &t = cachedText(ft, font, text);
    drawGlyphs(p, QRect(x, y, widthOf(t), ft.height), font, text, t.glyphs);
}

void drawChartText(QPainter *p, const QRect &box, int flags, const QString &text, const QString &whole)
{
    if (text.isEmpty())
        return;
    if (vt::TextLayoutRecorder::active())
        vt::TextLayoutRecorder::record(p, text, p->fontMetrics().boundingRect(box, flags, text), &box, whole);
    if (!drawsAsOneLine(p, flags, text)) {
        p->drawText(box, flags, text);
        return;
    }
    const QFont &font = p->font();
    bool added = false;
    CachedText &t = entryOf(fontTexts(font), text, added);
    // A text met for the first time is drawn by drawText: a number that never comes back (a volume
    // going up) costs what it did; one met again is shaped once more, to be kept.
    if (added) {
        p->drawText(box, flags, text);
        return;
    }
    if (!t.prepared)
        prepareGlyphs(t, font, text);
    if (!t.measured)
        measureLine(t, font, text);
    // Placed as drawText places its one line, from the same measures.
    const QRectF r(box);
    qreal dx = 0, dy = 0;
    if (flags & Qt::AlignRight)
        dx = r.width() - t.advance;
    else if (flags & Qt::AlignHCenter)
        dx = (r.width() - t.advance) / 2;
    if (flags & Qt::AlignBottom)
        dy = r.height() - t.height;
    else if (flags & Qt::AlignVCenter)
        dy = (r.height() - t.height) / 2;
    // drawText clips to the box only a line that reaches out of it.
    const bool clip = !(flags & Qt::TextDontClip) && !r.contains(QRectF(r.x() + dx, r.y() + dy, t.width, t.height));
    if (clip) {
        p->save();
        p->setClipRect(r, Qt::IntersectClip);
    }
    p->drawStaticText(QPointF(onLayoutGrid(r.x() + dx), onLayoutGrid(r.y() + dy)), t.glyphs);
    if (clip)
        p->restore();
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
        p.setWidth(0); // cosmetic hairline: the fast path of the raster engine
    return p;
}

TCanvas::TCanvas(QPainter *painter) : p_(painter)
{
    if (p_)
        font.font = p_->font();
}

namespace {

size_t mix(size_t h, size_t v)
{
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

size_t mixInts(size_t h, std::initializer_list<int> v)
{
    for (int x : v)
        h = mix(h, size_t(uint32_t(x)));
    return h;
}

} // namespace

bool TCanvas::note(int call, QRect box, size_t args, const QString *text) const
{
    // Wide pens and smoothing reach past the geometry.
    const int m = std::max(1, pen.width) + 2;
    box = box.normalized().adjusted(-m, -m, m, m);
    if (ops) {
        size_t h = mix(size_t(call), args);
        h = mixInts(h, {int(pen.color.rgba()), pen.width, int(pen.style), int(pen.visible), int(pen.cap),
                        int(brush.color.rgba()), int(brush.clear)});
        if (text) {
            h = mix(h, qHash(*text));
            h = mix(h, fontTexts().fontKey);
            h = mix(h, size_t(font.color.rgba()));
        }
        ops->push_back({h, box});
    }
    return canShow(box);
}

void TCanvas::setBaseClip(const QRegion &r)
{
    baseClip_ = r;
    hasBaseClip_ = true;
    p_->setClipRegion(r);
}

void TCanvas::applyPen()
{
    p_->setPen(toQPen(pen));
}

void TCanvas::applyBrush()
{
    p_->setBrush(brush.clear ? QBrush(Qt::NoBrush) : QBrush(brush.color));
}

void TCanvas::applyFont()
{
    p_->setFont(font.font);
}

void TCanvas::keep(TCanvasCall::Kind kind, std::initializer_list<int> v, const QPolygon *points, const QString *text,
                   const QColor &color)
{
    TCanvasCall &c = calls->emplace_back();
    c.kind = kind;
    std::copy(v.begin(), v.end(), c.v);
    if (points)
        c.points = *points;
    if (text)
        c.text = *text;
    c.color = color;
    c.pen = pen;
    c.brush = brush;
    c.font = font;
}

void TCanvas::replay(const std::vector<TCanvasCall> &kept)
{
    for (const TCanvasCall &c : kept) {
        pen = c.pen;
        brush = c.brush;
        font = c.font;
        const int *v = c.v;
        switch (c.kind) {
        case TCanvasCall::Line: line(v[0], v[1], v[2], v[3]); break;
        case TCanvasCall::Rectangle: rectangle(v[0], v[1], v[2], v[3]); break;
        case TCanvasCall::RoundRect: roundRect(v[0], v[1], v[2], v[3], v[4], v[5]); break;
        case TCanvasCall::FillRect: fillRect(QRect(v[0], v[1], v[2], v[3]), c.color); break;
        case TCanvasCall::Ellipse: ellipse(v[0], v[1], v[2], v[3]); break;
        case TCanvasCall::Polyline: polyline(c.points); break;
        case TCanvasCall::Polygon: polygon(c.points); break;
        case TCanvasCall::Text: textOut(v[0], v[1], c.text); break;
        case TCanvasCall::Clip: setClip(QRect(v[0], v[1], v[2], v[3])); break;
        case TCanvasCall::ClearClip: clearClip(); break;
        }
    }
}

void TCanvas::noteLine(QPoint a, QPoint b, bool drawn)
{
    // Taken whether or not this picture draws it, so a mended picture places its texts as a whole one.
    if (pen.visible && (a.x() == b.x() || a.y() == b.y()))
        lineBoxes.take(QRect(a, b).normalized());
    if (drawn && reportsOverlay)
        reportLine(a, b);
}

void TCanvas::reportLine(QPoint a, QPoint b) const
{
    if (!pen.visible || (a.x() != b.x() && a.y() != b.y()))
        return;
    // A pen wider than a pixel widens the line about its middle.
    const int w = std::max(1, pen.width);
    QRect r = QRect(a, b).normalized();
    if (a.y() == b.y())
        r.adjust(0, -(w - 1) / 2, 0, w / 2);
    else
        r.adjust(-(w - 1) / 2, 0, w / 2, 0);
    vt::TextLayoutRecorder::recordOverlay(p_, vt::DrawnOverlay::Line, r, pen.color);
}

void TCanvas::reportBox(const QRect &r, const QColor &fill) const
{
    vt::TextLayoutRecorder::recordOverlay(p_, vt::DrawnOverlay::Box, r, fill);
}

void TCanvas::lineTo(int x, int y)
{
    // Kept as the line it draws: the same note, the same pixels.
    lineAround(cur_, QPoint(x, y));
    cur_ = QPoint(x, y);
}

void TCanvas::line(int x1, int y1, int x2, int y2)
{
    lineAround(QPoint(x1, y1), QPoint(x2, y2));
    cur_ = QPoint(x2, y2);
}

void TCanvas::lineAround(QPoint a, QPoint b)
{
    const bool across = a.y() == b.y(), down = a.x() == b.x();
    if (!linesGiveWay || !pen.visible || a == b || (!across && !down)) {
        linePiece(a, b);
        return;
    }
    // The spans of the line the texts stand on, along the line.
    const int at = across ? a.y() : a.x();
    const int lo = across ? std::min(a.x(), b.x()) : std::min(a.y(), b.y());
    const int hi = across ? std::max(a.x(), b.x()) : std::max(a.y(), b.y());
    std::vector<std::pair<int, int>> cut;
    for (const QRect &box : markBoxes.boxes())
        if (const QRect r = glyphBox(box); across ? r.top() <= at && at <= r.bottom() && r.left() <= hi && r.right() >= lo
                                                  : r.left() <= at && at <= r.right() && r.top() <= hi && r.bottom() >= lo)
            cut.emplace_back(across ? r.left() : r.top(), across ? r.right() : r.bottom());
    if (cut.empty()) {
        linePiece(a, b);
        return;
    }
    std::sort(cut.begin(), cut.end());
    const auto point = [&](int v) { return across ? QPoint(v, at) : QPoint(at, v); };
    int from = lo;
    for (const auto &[s, e] : cut) {
        if (s > from)
            linePiece(point(from), point(s - 1));
        from = std::max(from, e + 1);
    }
    if (from <= hi)
        linePiece(point(from), point(hi));
}

void TCanvas::linePiece(QPoint a, QPoint b)
{
    if (calls)
        keep(TCanvasCall::Line, {a.x(), a.y(), b.x(), b.y()});
    const bool shown = note(1, QRect(a, b), mixInts(0, {a.x(), a.y(), b.x(), b.y()}));
    if (shown) {
        applyPen();
        p_->drawLine(a, b);
    }
    noteLine(a, b, shown);
}

void TCanvas::rectangle(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    if (calls)
        keep(TCanvasCall::Rectangle, {left, top, right, bottom});
    if (!note(2, QRect(QPoint(left, top), QPoint(right, bottom)), mixInts(0, {left, top, right, bottom})))
        return;
    if (!brush.clear) {
        p_->fillRect(QRect(left, top, right - left, bottom - top), brush.color);
        if (reportsOverlay)
            reportBox(QRect(left, top, right - left, bottom - top), brush.color);
    }
    if (pen.visible) {
        applyPen();
        p_->setBrush(Qt::NoBrush);
        p_->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }
}

void TCanvas::roundRect(int left, int top, int right, int bottom, int xRadius, int yRadius)
{
    if (right <= left || bottom <= top)
        return;
    if (calls)
        keep(TCanvasCall::RoundRect, {left, top, right, bottom, xRadius, yRadius});
    if (!note(8, QRect(QPoint(left, top), QPoint(right, bottom)), mixInts(0, {left, top, right, bottom, xRadius, yRadius})))
        return;
    applyPen();
    applyBrush();
    // A frame's outline reaches a pixel past the shape's right and bottom edge: the shape is that
    // pixel smaller, so the frame ends where a rectangle's does. Without a frame it fills it all.
    const int inset = pen.visible ? 1 : 0;
    p_->drawRoundedRect(QRect(left, top, right - left - inset, bottom - top - inset), xRadius, yRadius);
    if (reportsOverlay && !brush.clear)
        reportBox(QRect(left, top, right - left, bottom - top), brush.color);
}

void TCanvas::fillRect(const QRect &r, const QColor &c)
{
    if (calls)
        keep(TCanvasCall::FillRect, {r.x(), r.y(), r.width(), r.height()}, nullptr, nullptr, c);
    if (note(3, r, mixInts(0, {r.x(), r.y(), r.width(), r.height(), int(c.rgba())}))) {
        p_->fillRect(r, c);
        if (reportsOverlay)
            reportBox(r, c);
    }
}

void TCanvas::ellipse(int left, int top, int right, int bottom)
{
    if (calls)
        keep(TCanvasCall::Ellipse, {left, top, right, bottom});
    if (!note(4, QRect(QPoint(left, top), QPoint(right, bottom)), mixInts(0, {left, top, right, bottom})))
        return;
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
} // namespace

void TCanvas::polyline(const QPolygon &pts)
{
    if (calls)
        keep(TCanvasCall::Polyline, {}, &pts);
    const bool shown = note(5, pts.boundingRect(), pointsKey(pts));
    if (shown) {
        applyPen();
        p_->drawPolyline(pts);
    }
    for (int i = 1; i < pts.size(); ++i)
        noteLine(pts[i - 1], pts[i], shown);
}

void TCanvas::polygon(const QPolygon &pts)
{
    if (calls)
        keep(TCanvasCall::Polygon, {}, &pts);
    if (!note(6, pts.boundingRect(), pointsKey(pts)))
        return;
    applyPen();
    applyBrush();
    p_->drawPolygon(pts);
}

void TCanvas::textOut(int x, int y, const QString &text)
{
    if (text.isEmpty())
        return;
    if (calls)
        keep(TCanvasCall::Text, {x, y}, nullptr, &text);
    // One look-up of the text serves its box, its note and its drawing.
    ChartFontTexts &ft = fontTexts();
    const CachedText &t = cachedText(ft, font.font, text);
    const QRect box(x, y, widthOf(t), ft.height);
    if (!note(7, box, mixInts(0, {x, y}), &text))
        return;
    p_->setPen(font.color);
    drawGlyphs(p_, box, font.font, text, t.glyphs);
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
        if (!markBoxes.isFree(box) || !lineBoxes.isFree(glyphBox(box)))
            continue;
        markBoxes.take(box);
        textOut(box.left(), box.top(), text);
        return box;
    }
    return QRect();
}

ChartFontTexts &TCanvas::fontTexts() const
{
    // A font assigned (or kept) shares its data with the one resolved: told apart by one pointer.
    if (!fontTexts_ || !(font.font == fontTextsOf_)) {
        fontTexts_ = fontEntry(font.font);
        fontTextsOf_ = font.font;
    }
    return *fontTexts_;
}

int TCanvas::textWidth(const QString &text) const
{
    return text.isEmpty() ? 0 : widthOf(cachedText(fontTexts(), font.font, text));
}

int TCanvas::textHeight(const QString &) const
{
    return fontTexts().height;
}

void TCanvas::setClip(const QRect &r)
{
    if (calls)
        keep(TCanvasCall::Clip, {r.x(), r.y(), r.width(), r.height()});
    if (hasBaseClip_)
        p_->setClipRegion(baseClip_.intersected(r));
    else
        p_->setClipRect(r);
}

void TCanvas::clearClip()
{
    if (calls)
        keep(TCanvasCall::ClearClip, {});
    if (hasBaseClip_)
        p_->setClipRegion(baseClip_);
    else
        p_->setClipping(false);
}
