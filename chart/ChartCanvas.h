#pragma once
// The drawing surface handed to after-draw and paint handlers: a pen, a brush and a font as
// properties, a current position for moveTo/lineTo, and text metrics.

#include "chart/ChartTypes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <initializer_list>
#include <memory>
#include <vector>

// A font's kept measures and shaped texts (chart/ChartCanvas.cpp).
struct ChartFontTexts;

// The boxes of the texts placed so far in one drawing, so a later text that would land on one of
// them moves or gives way.
class TTextBoxes {
public:
    bool isFree(const QRect &box) const
    {
        for (const QRect &r : taken_)
            if (r.intersects(box))
                return false;
        return true;
    }
    void take(const QRect &box) { taken_.push_back(box); }
    const std::vector<QRect> &boxes() const { return taken_; }
    // The first candidate inside `room` and clear of every box taken (then taken), or an empty rect.
    template <typename... Boxes>
    QRect placeFirst(const QRect &room, const Boxes &...candidates)
    {
        QRect chosen;
        ((chosen.isNull() && room.contains(candidates) && isFree(candidates) ? (void)(chosen = candidates) : (void)0), ...);
        if (!chosen.isNull())
            take(chosen);
        return chosen;
    }

private:
    std::vector<QRect> taken_;
};

// One drawing call of a handler: what it drew (call, coordinates, text, pen, brush and font) as a
// key, and the box its pixels fall in.
struct TCanvasOp {
    size_t key = 0;
    QRect box;
    bool operator==(const TCanvasOp &o) const { return key == o.key && box == o.box; }
};

// One drawing call of a handler as it made it, with the pen, brush and font it drew in: a handler's
// drawings kept so are drawn again (TCanvas::replay) without running the handler again.
struct TCanvasCall {
    enum Kind { Line, Rectangle, RoundRect, FillRect, Ellipse, Polyline, Polygon, Text, Clip, ClearClip };
    Kind kind = Line;
    int v[6] = {}; // coordinates (and radii) in the order the call takes them
    QPolygon points;
    QString text;
    QColor color; // fillRect's
    TChartPen pen;
    TChartBrush brush;
    TChartFont font;
};

class TCanvas {
public:
    explicit TCanvas(QPainter *painter);
    // Drawing straight on the painter bypasses the notes below: the chart then redraws whole.
    QPainter *painter() const
    {
        if (ops)
            rawPainterUsed = true;
        return p_;
    }

    // While set, every drawing call notes itself here, so the chart can tell which handler drawings
    // changed from one picture to the next and redraw only their places.
    std::vector<TCanvasOp> *ops = nullptr;
    mutable bool rawPainterUsed = false;
    // While set (an after-draw handler's drawing), a line along an axis is drawn in pieces around the
    // texts placed before it (markBoxes): it stops at a label, a legend or a price and goes on after.
    bool linesGiveWay = false;
    // While set (an after-draw handler's drawing while a check records), its lines along an axis and
    // its filled boxes are reported to vt::TextLayoutRecorder: what they cross or cover.
    bool reportsOverlay = false;
    // While set, every drawing call (and clip) is kept here as made, to be replayed.
    std::vector<TCanvasCall> *calls = nullptr;
    // Makes the kept calls again, in order, each in its own pen, brush and font (noted when noting).
    void replay(const std::vector<TCanvasCall> &kept);
    // The clip the whole drawing stays in (a picture mended in part); setClip narrows it.
    void setBaseClip(const QRegion &r);
    bool hasBaseClip() const { return hasBaseClip_; }
    // Whether anything drawn in `box` can show: false when the box lies outside the base clip.
    bool canShow(const QRect &box) const { return !hasBaseClip_ || baseClip_.intersects(box); }

    TChartPen pen;
    TChartBrush brush;
    TChartFont font;
    // Texts placed so far in this drawing: series marks, then (before the after-draw handler) the
    // shown axis labels, the legend and the chart's visible child widgets. A text placed later
    // gives way to them.
    TTextBoxes markBoxes;
    // The lines along an axis drawn so far by the handler (a price, a level, a guide): a text
    // placed later gives way to them too, so no line runs through it.
    TTextBoxes lineBoxes;

    // Applies pen / brush / font to the painter (done by every drawing call).
    void applyPen();
    void applyBrush();
    void applyFont();

    void moveTo(int x, int y) { cur_ = QPoint(x, y); }
    void lineTo(int x, int y);
    // The chart library's 3-D forms; the depth is ignored (charts here are flat).
    void moveTo3D(int x, int y, int) { moveTo(x, y); }
    void lineTo3D(int x, int y, int) { lineTo(x, y); }
    void line(int x1, int y1, int x2, int y2);
    void horizLine(int x1, int x2, int y) { line(x1, y, x2, y); }
    void vertLine(int x, int y1, int y2) { line(x, y1, x, y2); }
    // Frame with the pen and fill with the brush; right/bottom exclusive as in the toolkit.
    void rectangle(int left, int top, int right, int bottom);
    void rectangle(const QRect &r) { rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }
    // The same with rounded corners (radii in pixels), filled inside its frame.
    void roundRect(int left, int top, int right, int bottom, int xRadius, int yRadius);
    void roundRect(const QRect &r, int xRadius, int yRadius)
    {
        roundRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1, xRadius, yRadius);
    }
    void fillRect(const QRect &r, const QColor &c);
    void ellipse(int left, int top, int right, int bottom);
    void polyline(const QPolygon &pts);
    void polygon(const QPolygon &pts);
    // Text with its top-left corner at (x, y), over a transparent background.
    void textOut(int x, int y, const QString &text);
    // A text of an after-draw handler, placed by the one rule: at the first of the top-left corners
    // `at` whose box, moved the least to lie inside `room`, is clear of every text placed so far
    // (markBoxes; then taken) and of the lines drawn so far (lineBoxes). Returns that box; nothing is drawn and the box is empty when no
    // corner has a free place.
    QRect placeText(const QRect &room, std::initializer_list<QPoint> at, const QString &text);
    int textWidth(const QString &text) const;
    int textHeight(const QString &text = QString()) const;
    void setClip(const QRect &r);
    void clearClip();

private:
    // Notes a drawing call (while noting); false when its box lies outside the base clip, where
    // drawing it would change no pixel (most of a handler's drawings in a mended picture).
    bool note(int call, QRect box, size_t args, const QString *text = nullptr) const;
    // A line in pieces around the texts placed before it (while linesGiveWay), each piece kept,
    // noted and drawn as a line of its own.
    void lineAround(QPoint a, QPoint b);
    void linePiece(QPoint a, QPoint b);
    // A line drawn: kept in lineBoxes when it runs along an axis, reported while reportsOverlay.
    void noteLine(QPoint a, QPoint b, bool drawn);
    void reportLine(QPoint a, QPoint b) const;
    void reportBox(const QRect &r, const QColor &fill) const;
    void keep(TCanvasCall::Kind kind, std::initializer_list<int> v, const QPolygon *points = nullptr,
              const QString *text = nullptr, const QColor &color = QColor());
    // The kept texts of `font`, looked up again only when the font changed since the last call.
    ChartFontTexts &fontTexts() const;

    QPainter *p_;
    // The font that entry is for. The entry is held, not borrowed: the cache may let it go meanwhile.
    mutable QFont fontTextsOf_;
    mutable std::shared_ptr<ChartFontTexts> fontTexts_;
    QPoint cur_;
    QRegion baseClip_;
    bool hasBaseClip_ = false;
};

// The part of a text's box its glyphs cover: a line through the spare rows at the box's top and
// bottom (and its edge columns) touches no glyph.
inline QRect glyphBox(const QRect &textBox)
{
    return textBox.adjusted(1, 2, -1, -3);
}

// Moves a box the least to lie inside room (its top-left wins when it is larger than the room).
QRect keepInside(QRect box, const QRect &room);

// Opens a QPen for a chart pen (NoPen when hidden).
QPen toQPen(const TChartPen &pen);

// Chart texts repeat from one drawing to the next (axis labels, marks, overlay prices), so
// their shaping is kept: measuring and drawing a text already seen costs no text layout.
int chartTextWidth(const QFont &font, const QString &text);
int chartTextHeight(const QFont &font);
int chartTextAscent(const QFont &font);
// Every text of the chart layer and the grid kit is drawn by one of these two, which report it
// to vt::TextLayoutRecorder when a check asks.
// Draws text with its top-left corner at (x, y) in the painter's current pen colour; its room is
// the painter's clip, else the whole widget.
void drawChartText(QPainter *p, int x, int y, const QFont &font, const QString &text);
// Draws text aligned in `box` (Qt::Alignment and Qt::TextFlag bits) in the painter's font and pen;
// its room is the box. The pixels are QPainter::drawText's; one plain line met before (a grid cell,
// a caption) is drawn from its kept shaping, anything else (wrapped, several lines, mnemonics) by
// drawText. `whole`, when given, is the text that `text` shortens on purpose to fit: a
// check judges by it whether the whole mattered.
void drawChartText(QPainter *p, const QRect &box, int flags, const QString &text, const QString &whole = QString());
