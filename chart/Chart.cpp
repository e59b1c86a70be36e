/*
 * Keeps a chart's series, tools, axes and look, and turns changes to them into repaint requests.
 * Most changes end in invalidate, which drops the cached picture; overlay changes keep that
 * picture, and a changed series tail repaints only a region when the picture can be mended.
 * Between beginUpdate and endUpdate these requests are only noted, and the outermost endUpdate
 * issues one update for them. While drawing_ is set they are ignored. Mouse events go to the
 * active tools first where tools take part, then to the handlers the form has set.
 */
#include "chart/Chart.h"

#include "chart/SeriesKinds.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>

TChart::TChart(QWidget *parent)
    : QWidget(parent), left_(new TChartAxis(this, TChartAxis::Left, false)),
      right_(new TChartAxis(this, TChartAxis::Right, false)), top_(new TChartAxis(this, TChartAxis::Top, true)),
      bottom_(new TChartAxis(this, TChartAxis::Bottom, true))
{
    // Without tracking Qt sends move events only while a button is held, and tools such as a
    // cursor need plain hovering too.
    setMouseTracking(true);
    // Not marked opaque (WA_OpaquePaintEvent), though it paints every pixel: Qt takes an opaque widget
    // whose child it has just moved by copying pixels (a crosshair tag moved with the pointer) for
    // one no other widget overlaps, and repaints it alone, so the parts of it repainted with that
    // move (the cursor's lines) were drawn over the floating panels above it (a tip panel, a child
    // of the form). Painted in stacking order instead, what stands over it is painted again too.
    frame_.visible = false;
    legendFont_.font.setPixelSize(11);
}

TChart::~TChart()
{
    // Series and tools owned elsewhere outlive the chart; let them forget it first.
    for (TChartSeries *s : series_)
        s->detachFromChart();
    // Series and tools parented to the chart are deleted by the QWidget base destructor, when
    // these lists no longer exist, so they have to be detached before that.
    series_.clear();
    for (TChartTool *t : tools_)
        t->detachFromChart();
    tools_.clear();
}

// ---- look -------------------------------------------------------------------------------

void TChart::setColor(const QColor &c)
{
    color_ = c;
    invalidate();
}
void TChart::setBackWallColor(const QColor &c)
{
    backWall_ = c;
    invalidate();
}
// A margin given again each pass (sized from the prices shown) keeps the picture.
// clang-format off
void TChart::setMarginLeft(int px) { setMargins(px, margins_.top(), margins_.right(), margins_.bottom()); }
void TChart::setMarginRight(int px) { setMargins(margins_.left(), margins_.top(), px, margins_.bottom()); }
void TChart::setMarginTop(int px) { setMargins(margins_.left(), px, margins_.right(), margins_.bottom()); }
void TChart::setMarginBottom(int px) { setMargins(margins_.left(), margins_.top(), margins_.right(), px); }
// clang-format on
void TChart::setMargins(int left, int top, int right, int bottom)
{
    const QMargins m(left, top, right, bottom);
    if (m == margins_)
        return;
    margins_ = m;
    invalidate();
}
void TChart::setLegendVisible(bool on)
{
    legendVisible_ = on;
    invalidate();
}

// ---- axes -------------------------------------------------------------------------------

TChartAxis *TChart::addCustomAxis(bool horizontal)
{
    // The chart owns the axis and the caller gets a plain pointer, which stays good while more
    // axes are added but dangles after clearCustomAxes or cloneFrom.
    custom_.emplace_back(new TChartAxis(this, TChartAxis::Custom, horizontal));
    invalidate();
    return custom_.back().get();
}

TChartAxis *TChart::customAxis(int k) const
{
    if (k < 0 || k >= int(custom_.size()))
        return nullptr;
    return custom_[size_t(k)].get();
}

// Series and tools hold plain pointers to custom axes, so these references are dropped first and
// the axes freed last. A new tool type with an axis pointer needs its own branch here.
void TChart::clearCustomAxes()
{
    for (auto &a : custom_) {
        for (TChartSeries *s : series_)
            s->forgetAxis(a.get());
        for (TChartTool *t : tools_) { // tools drawn against a removed axis draw nothing
            if (auto *l = qobject_cast<TColorLineTool *>(t); l && l->axis == a.get())
                l->axis = nullptr;
            if (auto *b = qobject_cast<TColorBandTool *>(t); b && b->axis == a.get())
                b->axis = nullptr;
            if (auto *g = qobject_cast<TGridBandTool *>(t); g && g->axis == a.get())
                g->axis = nullptr;
        }
    }
    custom_.clear();
    invalidate();
}

std::vector<TChartAxis *> TChart::allAxes() const
{
    std::vector<TChartAxis *> v{left_.get(), right_.get(), top_.get(), bottom_.get()};
    for (auto &a : custom_)
        v.push_back(a.get());
    return v;
}

void TChart::axisChanged()
{
    invalidate();
}

// ---- series -----------------------------------------------------------------------------

TChartSeries *TChart::series(int i) const
{
    if (i < 0 || i >= int(series_.size()))
        return nullptr;
    return series_[size_t(i)];
}

// Null or a series already on this chart is ignored. A series on another chart is taken off that
// one first, so it is never listed by two. Its parent changes only if it had none or the old chart
// was its parent; a series owned by a form stays with the form.
void TChart::addSeries(TChartSeries *s)
{
    if (!s || indexOfSeries(s) >= 0)
        return;
    TChart *old = s->chart_;
    if (old && old != this)
        old->removeSeries(s);
    s->chart_ = this;
    if (!s->parent() || s->parent() == old)
        s->setParent(this); // owned by no form: the chart it is on owns it
    series_.push_back(s);
    invalidate();
}

// Only takes the series off the list: it stays alive and keeps its parent, so one parented to this
// chart is still deleted with it unless it is added elsewhere.
void TChart::removeSeries(TChartSeries *s)
{
    auto it = std::find(series_.begin(), series_.end(), s);
    if (it == series_.end())
        return;
    series_.erase(it);
    s->chart_ = nullptr;
    for (TChartTool *t : tools_)
        if (auto *c = qobject_cast<TCursorTool *>(t))
            c->forgetSeries(s);
    invalidate();
}

// Runs for a series that is going away, so tools holding a pointer to it must let go here, the
// nearest tool included. A series not in the list is tolerated.
void TChart::seriesDeleted(TChartSeries *s)
{
    auto it = std::find(series_.begin(), series_.end(), s);
    if (it != series_.end())
        series_.erase(it);
    for (TChartTool *t : tools_) {
        if (auto *c = qobject_cast<TCursorTool *>(t))
            c->forgetSeries(s);
        if (auto *n = qobject_cast<TNearestTool *>(t); n && n->series == s)
            n->series = nullptr;
    }
    invalidate();
}

int TChart::indexOfSeries(const TChartSeries *s) const
{
    auto it = std::find(series_.begin(), series_.end(), s);
    return it == series_.end() ? -1 : int(it - series_.begin());
}

void TChart::exchangeSeries(int a, int b)
{
    if (a < 0 || b < 0 || a >= seriesCount() || b >= seriesCount() || a == b)
        return;
    std::swap(series_[size_t(a)], series_[size_t(b)]);
    invalidate();
}

// The target index counts in the list after the removal, so the series ends exactly at it: moving
// 0 to 2 in A B C D gives B C D, then B C A D.
void TChart::moveSeries(int from, int to)
{
    if (from < 0 || to < 0 || from >= seriesCount() || to >= seriesCount() || from == to)
        return;
    TChartSeries *s = series_[size_t(from)];
    series_.erase(series_.begin() + from);
    series_.insert(series_.begin() + to, s);
    invalidate();
}

// With duplicate names the first in list order wins; null when none matches.
TChartSeries *TChart::findSeries(const QString &name) const
{
    for (TChartSeries *s : series_)
        if (s->name() == name)
            return s;
    return nullptr;
}

void TChart::clearAllSeriesPoints()
{
    beginUpdate();
    for (size_t i = 0; i < series_.size(); ++i)
        series_[i]->clear();
    endUpdate();
}

// Deletes the listed series whoever their parent is, so pointers a form keeps to them dangle
// afterwards.
void TChart::freeAllSeries()
{
    beginUpdate();
    while (!series_.empty())
        delete series_.back(); // the destructor takes it off the list
    endUpdate();
}

void TChart::seriesChanged(TChartSeries *)
{
    invalidate();
}

// Takes a change to the points from index from onward without dropping the picture, so a new price
// need not redraw the whole chart. When the tail cannot be mended in place it falls back to a full
// invalidate.
void TChart::seriesTailChanged(TChartSeries *s, int from)
{
    if (drawing_)
        return;
    const TChartAxis *h = s->getHorizAxis();
    // Mending needs a valid picture, known handler drawings, at least one point before the tail,
    // and x values ascending along a horizontal axis that is not inverted. Horizontal bars, donuts
    // and radars are excluded by kind.
    const bool mendable = pictureValid_ && handlerOpsKnown_ && from >= 1 && s->xAscending() && h && h->isHorizontal() &&
                          !h->inverted() && s->kind() != TChartSeries::kHorizBar && s->kind() != TChartSeries::kDonut &&
                          s->kind() != TChartSeries::kRadar;
    if (!mendable) {
        invalidate();
        return;
    }
    tail_.emplace_back(s, from);
    // Where the tail stands in the layout on screen, and where the handlers' drawings moved last time.
    const QRegion r = tailRegion() | movedOps_;
    // Regions of several tails add up during an update block; a full repaint requested in the same
    // block replaces them.
    if (updateDepth_ > 0)
        pendingTail_ |= r;
    else
        update(r);
}

// ---- tools ------------------------------------------------------------------------------

TChartTool *TChart::tool(int i) const
{
    if (i < 0 || i >= int(tools_.size()))
        return nullptr;
    return tools_[size_t(i)];
}

// Follows the same rules as addSeries: null and duplicates are ignored, an old chart lets go
// first, and a form's ownership is kept.
void TChart::addTool(TChartTool *t)
{
    if (!t || std::find(tools_.begin(), tools_.end(), t) != tools_.end())
        return;
    TChart *old = t->chart_;
    if (old && old != this)
        old->removeTool(t);
    t->chart_ = this;
    if (!t->parent() || t->parent() == old)
        t->setParent(this); // owned by no form: the chart it is on owns it
    tools_.push_back(t);
    invalidate();
}

void TChart::removeTool(TChartTool *t)
{
    auto it = std::find(tools_.begin(), tools_.end(), t);
    if (it == tools_.end())
        return;
    tools_.erase(it);
    t->chart_ = nullptr;
    invalidate();
}

void TChart::toolDeleted(TChartTool *t)
{
    auto it = std::find(tools_.begin(), tools_.end(), t);
    if (it != tools_.end())
        tools_.erase(it);
    invalidate();
}

// ---- updates ----------------------------------------------------------------------------

void TChart::beginUpdate()
{
    ++updateDepth_;
}

// Blocks nest: after two beginUpdate calls the first endUpdate only lowers the depth to 1, and the
// second reaches 0 and repaints. An unmatched call does nothing.
void TChart::endUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    if (pendingRepaint_)
        update();
    else if (!pendingTail_.isEmpty())
        update(pendingTail_);
    pendingRepaint_ = false;
    pendingTail_ = QRegion();
}

void TChart::setAxisCovers(std::vector<QRect> boxes)
{
    if (boxes == axisCovers_)
        return;
    // A tag moving along its axis between two labels changes no label: nothing to redraw.
    bool same = true;
    // Compares the labels met by the new boxes with those met by the old, so axisCovers_ may be
    // replaced only after this loop.
    for (TChartAxis *a : allAxes())
        if (a->labelsMeeting(boxes) != a->labelsMeeting(axisCovers_)) {
            same = false;
            break;
        }
    axisCovers_ = std::move(boxes);
    if (!same)
        invalidate();
}

// Tails waiting to be mended are dropped as well, since the whole picture is redrawn anyway.
void TChart::invalidate()
{
    if (drawing_)
        return; // e.g. after-draw handlers rebuilding axis items: no repaint loop
    pictureValid_ = false;
    tail_.clear();
    if (updateDepth_ > 0)
        pendingRepaint_ = true;
    else
        update();
}

// Leaves pictureValid_ and the waiting tails alone, so the repaint can reuse the picture under the
// tools' overlay.
void TChart::invalidateOverlay()
{
    if (drawing_)
        return;
    if (updateDepth_ > 0)
        pendingRepaint_ = true;
    else
        update();
}

void TChart::invalidateOverlay(const QRegion &region)
{
    if (drawing_)
        return;
    // Inside an update block the region is not kept; the block ends in a full update instead.
    if (updateDepth_ > 0)
        pendingRepaint_ = true;
    else
        update(region);
}

// Paints at once instead of queueing, even inside an update block. A hidden chart only loses its
// picture and is painted when next shown.
void TChart::repaintNow()
{
    pictureValid_ = false;
    if (isVisible())
        repaint();
}

// Copies look, margins and axis settings, not series or tools. The custom axes are rebuilt, so
// earlier pointers to them are void, and the update block folds all the changes into one repaint.
void TChart::cloneFrom(const TChart &t)
{
    beginUpdate();
    color_ = t.color_;
    backWall_ = t.backWall_;
    margins_ = t.margins_;
    legendVisible_ = t.legendVisible_;
    legendFont_ = t.legendFont_;
    frame_ = t.frame_;
    left_->assignSettings(*t.left_);
    right_->assignSettings(*t.right_);
    top_->assignSettings(*t.top_);
    bottom_->assignSettings(*t.bottom_);
    clearCustomAxes();
    for (auto &a : t.custom_)
        addCustomAxis(a->isHorizontal())->assignSettings(*a);
    invalidate();
    endUpdate();
}

// ---- mouse ------------------------------------------------------------------------------

void TChart::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    bool overlay = false;
    for (size_t i = 0; i < tools_.size(); ++i) {
        TChartTool *t = tools_[i];
        // The call stands left of the or, so each active tool sees the move even after an earlier
        // one has asked for a repaint.
        if (t->active())
            overlay = t->mouseMove(pos.x(), pos.y()) || overlay;
    }
    if (overlay)
        invalidateOverlay();
    if (onMouseMove)
        onMouseMove(this, e->modifiers(), pos.x(), pos.y());
}

void TChart::mousePressEvent(QMouseEvent *e)
{
    pressed_ = true;
    pressPos_ = e->position().toPoint();
    if (onMouseDown)
        onMouseDown(this, e->button(), e->modifiers(), pressPos_.x(), pressPos_.y());
}

void TChart::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (onMouseUp)
        onMouseUp(this, e->button(), e->modifiers(), pos.x(), pos.y());
    if (!pressed_)
        return;
    pressed_ = false;
    // A release more than 4 pixels from the press, horizontal and vertical added, is a drag: 2 and
    // 2 still clicks, 3 and 2 does not.
    if ((pos - pressPos_).manhattanLength() > 4)
        return;
    if (onClickSeries) {
        // Searches from the last series back and reports only the first one hit; onClick follows
        // whether or not a series was hit.
        for (int i = seriesCount() - 1; i >= 0; --i) {
            TChartSeries *s = series_[size_t(i)];
            if (!s->active())
                continue;
            int k = s->clicked(pos.x(), pos.y());
            if (k >= 0) {
                onClickSeries(this, s, k, e->button(), pos.x(), pos.y());
                break;
            }
        }
    }
    if (onClick)
        onClick(this);
}

// Qt sends a second release after the double click; clearing pressed_ keeps that release from
// counting as another click.
void TChart::mouseDoubleClickEvent(QMouseEvent *)
{
    pressed_ = false;
    if (onDblClick)
        onDblClick(this);
}

void TChart::leaveEvent(QEvent *)
{
    bool overlay = false;
    for (TChartTool *t : tools_)
        if (t->active())
            overlay = t->mouseLeave() || overlay;
    if (overlay)
        invalidateOverlay();
    if (onMouseLeave)
        onMouseLeave(this);
}
