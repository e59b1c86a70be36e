// Laying the chart out and painting it: the cached picture and the overlays drawn over it.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "chart/TextRecorder.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <tuple>

// ---- layout -----------------------------------------------------------------------------

namespace {

bool isPolar(const TChartSeries *s)
{
    return s->kind() == TChartSeries::kDonut || s->kind() == TChartSeries::kRadar;
}

} // namespace

void TChart::computeAutoRanges()
{
    for (TChartAxis *a : allAxes()) {
        if (!a->automatic())
            continue;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        bool any = false;
        for (TChartSeries *s : series_) {
            if (!s->usesAxis(a))
                continue;
            double l, h;
            if (s->rangeOnAxis(a, l, h)) {
                lo = std::min(lo, l);
                hi = std::max(hi, h);
                any = true;
            }
        }
        if (any)
            a->setComputedRange(lo, hi);
        else
            a->setComputedRange(0, 0);
    }
}

namespace {

// Whether an axis takes room and is drawn: custom axes when visible; standard ones when
// visible and a cartesian series uses them (or the chart holds no series at all).
bool axisShown(const TChart &chart, const TChartAxis *a)
{
    if (!a->visible())
        return false;
    if (a->isCustom() || !a->items().empty() || chart.seriesCount() == 0)
        return true;
    for (TChartSeries *s : chart.seriesList())
        if (!isPolar(s) && s->usesAxis(a))
            return true;
    return false;
}

} // namespace

void TChart::layout(TCanvas &canvas)
{
    computeAutoRanges();
    QRect r = rect().marginsRemoved(margins_);
    auto room = [&](TChartAxis *a) {
        if (!axisShown(*this, a))
            return 0;
        int extra = 0;
        if (a->isHorizontal() && !a->title().isEmpty()) {
            TCanvas c = canvas;
            c.font = a->labelsFont();
            extra = c.textHeight();
        }
        return a->requiredLabelsSize(canvas) + a->tickLength() + extra;
    };
    r.setLeft(r.left() + room(left_.get()));
    r.setRight(r.right() - room(right_.get()));
    r.setTop(r.top() + room(top_.get()));
    r.setBottom(r.bottom() - room(bottom_.get()));
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    plot_ = r;

    const int W = r.width(), H = r.height();
    for (TChartAxis *a : allAxes()) {
        int minOff = a->minimumOffset(), maxOff = a->maximumOffset();
        if (a->isHorizontal()) {
            int s = r.left() + int(W * a->startPosition() / 100.0);
            int e = r.left() + int(W * a->endPosition() / 100.0) - 1;
            if (a->inverted())
                std::swap(minOff, maxOff);
            int pos = r.bottom() + 1;
            if (a->kind() == TChartAxis::Top)
                pos = r.top() - 1;
            else if (a->isCustom())
                pos = a->otherSide() ? r.top() + int(H * a->positionPercent() / 100.0)
                                     : r.bottom() + 1 - int(H * a->positionPercent() / 100.0);
            a->setPixels(s + minOff, e - maxOff, pos);
        } else {
            int s = r.top() + int(H * a->startPosition() / 100.0);
            int e = r.top() + int(H * a->endPosition() / 100.0) - 1;
            // The minimum sits at the bottom unless inverted.
            int topOff = a->inverted() ? minOff : maxOff;
            int botOff = a->inverted() ? maxOff : minOff;
            int pos = r.left();
            if (a->kind() == TChartAxis::Right)
                pos = r.right() + 1;
            else if (a->isCustom())
                pos = a->otherSide() ? r.right() + 1 - int(W * a->positionPercent() / 100.0)
                                     : r.left() + int(W * a->positionPercent() / 100.0);
            a->setPixels(s + topOff, e - botOff, pos);
        }
    }
    const auto axes = allAxes();
    for (TChartAxis *a : axes)
        a->computeLabels(canvas);
    std::vector<QRect> covers = axisCovers_;
    if (onAxisCovers)
        onAxisCovers(this, covers);
    if (!covers.empty())
        for (TChartAxis *a : axes)
            a->giveWay(covers);
    // No label of one axis over another's. The labels marked keep stand first, then the horizontal
    // axes' (where a vertical axis meets them at the plot's corners, its end label gives way), then
    // each vertical axis' after those before it: axes stacked on one side meet where their bands do.
    std::vector<QRect> placed;
    for (TChartAxis *a : axes)
        if (axisShown(*this, a))
            for (const TAxisShownLabel &l : a->shownLabels())
                if (l.keep)
                    placed.push_back(l.box);
    for (const bool horizontal : {true, false})
        for (TChartAxis *a : axes) {
            if (a->isHorizontal() != horizontal || !axisShown(*this, a))
                continue;
            if (!placed.empty())
                a->giveWay(placed);
            for (const TAxisShownLabel &l : a->shownLabels())
                if (!l.keep)
                    placed.push_back(l.box);
        }
}

void TChart::layoutAxes()
{
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    TCanvas c(&p);
    layout(c);
}

// ---- painting ---------------------------------------------------------------------------

// A check of where texts go learns which pixels each series covers: each is drawn once more, alone,
// on a clear layer (only while recording, so an ordinary paint pays nothing).
static void recordSeriesMarks(TChart &chart)
{
    for (TChartSeries *s : chart.seriesList()) {
        if (!s->active() || s->count() == 0)
            continue;
        QImage layer(chart.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        const size_t texts = vt::TextLayoutRecorder::count();
        {
            QPainter lp(&layer);
            lp.setClipRect(chart.chartRect());
            TCanvas c(&lp);
            s->draw(c);
            // A series' own texts (a radar's spoke names) are texts, not what it plots.
            lp.setCompositionMode(QPainter::CompositionMode_Clear);
            for (size_t i = texts; i < vt::TextLayoutRecorder::count(); ++i)
                lp.fillRect(vt::TextLayoutRecorder::texts()[i].rect, Qt::transparent);
        }
        vt::TextLayoutRecorder::dropSince(texts);
        vt::TextLayoutRecorder::recordMarks(&chart, s->title(), layer, dynamic_cast<TAreaSeries *>(s) != nullptr,
                                            s->name(), s->kind() == TChartSeries::kDonut);
    }
}

void TChart::drawPicture(QPainter &p, const QRegion *clip, bool laidOut, THandlers handlers, THandlerCalls *kept)
{
    TCanvas canvas(&p);
    if (!laidOut)
        layout(canvas);
    // Kept alone, the handlers draw nothing, on the canvas or (if one does) on the painter.
    const bool handlersOnly = handlers == THandlers::KeepOnly;
    if (handlersOnly)
        canvas.setBaseClip(QRegion());
    else if (clip)
        canvas.setBaseClip(*clip);
    // The handlers' drawings are noted, so the next mended picture knows where they moved.
    std::vector<TCanvasOp> ops;
    const auto runHandler = [&](const std::function<void(TChart *)> &handler, std::vector<TCanvasCall> *calls, bool ownState) {
        canvas_ = &canvas;
        canvas.ops = &ops;
        if (handlers == THandlers::Replay) {
            canvas.replay(*calls);
        } else {
            canvas.calls = handlersOnly ? calls : nullptr;
            if (ownState)
                p.save();
            handler(this);
            if (ownState)
                p.restore();
            canvas.calls = nullptr;
        }
        canvas.ops = nullptr;
        canvas_ = nullptr;
    };
    const auto axes = allAxes();
    if (!handlersOnly) {
        p.fillRect(rect(), color_);
        if (backWall_.isValid())
            p.fillRect(plot_, backWall_);
        for (TChartTool *t : tools_)
            if (t->active() && !t->isOverlay() && t->drawsBehind())
                t->draw(canvas);
        for (TChartAxis *a : axes)
            if (axisShown(*this, a))
                a->drawGrid(canvas, plot_);
    }
    if (onBeforeDrawSeries) {
        runHandler(onBeforeDrawSeries, kept ? &kept->beforeSeries : nullptr, false);
        if (handlersOnly)
            kept->placedBeforeSeries = canvas.markBoxes;
        else if (handlers == THandlers::Replay)
            canvas.markBoxes = kept->placedBeforeSeries;
    }
    radarRect_ = plot_;
    p.save();
    p.setClipRect(plot_, Qt::IntersectClip);
    for (size_t i = 0; i < series_.size(); ++i) {
        TChartSeries *s = series_[i];
        // Of the series only the polar ones place texts (their slices' and spokes' names).
        if (s->active() && s->count() > 0 && (!handlersOnly || isPolar(s)))
            s->draw(canvas);
    }
    p.restore();
    if (vt::TextLayoutRecorder::active() && !handlersOnly)
        recordSeriesMarks(*this);
    p.save();
    p.setClipRect(rect(), Qt::IntersectClip);
    for (TChartSeries *s : series_)
        if (s->active() && s->count() > 0)
            s->drawMarks(canvas);
    p.restore();
    if (!handlersOnly) {
        bool shortTitles = false;
        for (TChartAxis *a : axes)
            shortTitles = shortTitles || (axisShown(*this, a) && !a->shortTitle().isEmpty() && !a->titleFits());
        for (TChartAxis *a : axes)
            if (axisShown(*this, a))
                a->draw(canvas, plot_, shortTitles);
        if (frame_.visible) {
            p.setPen(toQPen(frame_));
            p.setBrush(Qt::NoBrush);
            p.drawRect(plot_.adjusted(0, 0, -1, -1));
        }
        for (TChartTool *t : tools_)
            if (t->active() && !t->isOverlay() && !t->drawsBehind())
                t->draw(canvas);
    }
    if (legendVisible_)
        drawLegend(canvas);
    if (onAfterDraw) {
        // What the handler writes gives way to the texts already there and to the child widgets
        // (legend strips, read-outs) that paint over the chart.
        for (TChartAxis *a : axes)
            if (axisShown(*this, a))
                for (const TAxisShownLabel &l : a->shownLabels())
                    canvas.markBoxes.take(l.box);
        for (const QObject *o : children())
            if (o->isWidgetType())
                if (const auto *w = static_cast<const QWidget *>(o); w->isVisibleTo(this))
                    canvas.markBoxes.take(w->geometry());
        // Its texts give way to its own lines only, not to the series' strokes.
        canvas.lineBoxes = TTextBoxes();
        // A check of where texts go learns what the handler draws over them.
        canvas.reportsOverlay = vt::TextLayoutRecorder::active() && !handlersOnly;
        canvas.linesGiveWay = true;
        runHandler(onAfterDraw, kept ? &kept->afterDraw : nullptr, true);
        canvas.linesGiveWay = false;
        canvas.reportsOverlay = false;
    }
    handlerOpsKnown_ = !canvas.rawPainterUsed;
    handlerOps_ = std::move(ops);
}

TChart::TLayoutKey TChart::layoutKey() const
{
    TLayoutKey k;
    k.numbers = {double(plot_.left()),   double(plot_.top()), double(plot_.width()),
                 double(plot_.height()), double(width()),     double(height())};
    for (TChartAxis *a : allAxes()) {
        k.numbers.insert(k.numbers.end(), {a->minimum(), a->maximum(), double(a->iStartPos()), double(a->iAxisSize()),
                                           double(a->posAxis())});
        for (const TAxisShownLabel &l : a->shownLabels()) {
            k.numbers.insert(k.numbers.end(), {l.value, double(l.box.x()), double(l.box.y()), double(l.box.width()),
                                               double(l.box.height())});
            k.texts.push_back(l.text);
        }
    }
    return k;
}

QRegion TChart::tailRegion() const
{
    int left = width();
    for (const auto &[s, from] : tail_) {
        if (indexOfSeries(s) < 0 || from < 1 || from >= s->count())
            return QRegion(rect());
        const TChartAxis *h = s->getHorizAxis();
        // The segment from the point before reaches into the change; a wide point reaches left of its X.
        const int before = h->calcXPosValue(s->xValue(from - 1));
        const int at = h->calcXPosValue(s->xValue(from)) - s->pointHalfWidth();
        left = std::min(left, std::min(before, at) - 3);
    }
    left = std::max(left, 0);
    return QRegion(left, 0, width() - left, height());
}

namespace {

bool opBefore(const TCanvasOp &a, const TCanvasOp &b)
{
    return std::make_tuple(a.key, a.box.x(), a.box.y(), a.box.width(), a.box.height()) <
           std::make_tuple(b.key, b.box.x(), b.box.y(), b.box.width(), b.box.height());
}

// The boxes of the drawings in one list and not in the other.
QRegion changedOps(std::vector<TCanvasOp> a, std::vector<TCanvasOp> b)
{
    std::sort(a.begin(), a.end(), opBefore);
    std::sort(b.begin(), b.end(), opBefore);
    std::vector<TCanvasOp> diff;
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(diff), opBefore);
    QRegion r;
    for (const TCanvasOp &op : diff)
        r |= op.box;
    return r;
}

} // namespace

bool TChart::renderTail(QRegion &mended)
{
    for (TChartSeries *s : series_)
        if (s->marks().visible)
            return false; // marks give way to each other over the whole plot
    QPainter p(&picture_);
    vt::TextLayoutRecorder::OwnerScope owner(this);
    struct Drawing {
        bool &flag;
        explicit Drawing(bool &f) : flag(f) { flag = true; }
        ~Drawing() { flag = false; }
    } drawing(drawing_);
    // Each drawing starts from the painter's fresh state (font, pen, clip), as a whole drawing does.
    p.save();
    {
        TCanvas c(&p);
        layout(c);
    }
    p.restore();
    if (!(layoutKey() == pictureLayout_))
        return false;
    const QRegion tail = tailRegion();
    // The handlers run first, alone, drawing nothing: their drawings are kept and compared with the
    // last picture's. The picture is then drawn once, where the tail changed and where a handler's
    // drawing differs (a moved price line, a text placed elsewhere: both places), the kept drawings
    // made again in the handlers' stead.
    const std::vector<TCanvasOp> before = handlerOps_;
    THandlerCalls kept;
    QRegion moved;
    const bool handlers = onBeforeDrawSeries || onAfterDraw;
    if (handlers) {
        p.save();
        drawPicture(p, nullptr, true, THandlers::KeepOnly, &kept);
        p.restore();
        if (!handlerOpsKnown_)
            return false;
        moved = changedOps(before, handlerOps_);
    }
    const QRegion region = tail | moved;
    p.save();
    drawPicture(p, &region, true, handlers ? THandlers::Replay : THandlers::Run, &kept);
    p.restore();
    movedOps_ = moved;
    mended = region;
    return true;
}

void TChart::drawLegend(TCanvas &canvas)
{
    vt::TextLayoutRecorder::RoleScope legend(vt::DrawnRole::Legend);
    QPainter *p = canvas.painter();
    p->setFont(legendFont_.font);
    QFontMetrics fm(legendFont_.font);
    int x = plot_.left() + 4, y = plot_.top() + 2;
    const int textRoom = plot_.right() - (x + 12);
    for (TChartSeries *s : series_) {
        if (s->title().isEmpty())
            continue;
        // The list ends with the last whole item the plot holds; a title wider than the plot is elided.
        if (y + fm.height() > plot_.bottom() + 1 || textRoom < fm.horizontalAdvance(QStringLiteral("…")))
            break;
        p->fillRect(QRect(x, y + fm.height() / 2 - 3, 8, 6), s->color());
        p->setPen(s->color());
        const QString shown = fm.elidedText(s->title(), Qt::ElideRight, textRoom);
        drawChartText(p, QRect(x + 12, y, textRoom, fm.height()), Qt::AlignLeft | Qt::AlignTop, shown, s->title());
        canvas.markBoxes.take(QRect(x, y, 12 + fm.horizontalAdvance(shown), fm.height()));
        y += fm.height();
    }
}

void TChart::drawOverlay(QPainter &p)
{
    bool any = false;
    for (TChartTool *t : tools_)
        any = any || (t->active() && t->isOverlay());
    if (!any)
        return;
    TCanvas canvas(&p);
    for (TChartTool *t : tools_)
        if (t->active() && t->isOverlay())
            t->draw(canvas);
}

void TChart::renderPicture()
{
    tail_.clear();
    const qreal dpr = devicePixelRatioF();
    QSize px = size() * dpr;
    if (px.isEmpty()) {
        picture_ = QImage();
        pictureValid_ = true;
        return;
    }
    if (picture_.size() != px)
        picture_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(dpr);
    QPainter p(&picture_);
    vt::TextLayoutRecorder::OwnerScope owner(this);
    drawing_ = true;
    drawPicture(p);
    drawing_ = false;
    pictureLayout_ = layoutKey();
    movedOps_ = QRegion();
    pictureValid_ = true;
    ++pictureRenders_;
}

QRegion TChart::refreshPicture()
{
    // A check of where texts go sees every text of this paint, not only the overlays.
    if (!pictureValid_ || picture_.size() != size() * devicePixelRatioF() || vt::TextLayoutRecorder::active()) {
        renderPicture();
        return QRegion();
    }
    if (tail_.empty())
        return QRegion();
    QRegion mended;
    if (renderTail(mended)) {
        ++tailRenders_;
        tail_.clear();
        return mended;
    }
    renderPicture();
    return QRegion(rect());
}

QImage TChart::renderToImage()
{
    refreshPicture();
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return img;
    QPainter p(&img);
    vt::TextLayoutRecorder::OwnerScope owner(this);
    p.drawImage(0, 0, picture_);
    drawOverlay(p);
    return img;
}

namespace {

int pictureBudgetMs = 0;
double pictureMsThisTurn = 0; // whole pictures drawn since the event loop last turned
bool turnEndQueued = false;

double monotonicMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void chargePicture(double ms)
{
    pictureMsThisTurn += ms;
    if (turnEndQueued)
        return;
    turnEndQueued = true;
    // Delivered once the events now queued (this repaint among them) are done.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            pictureMsThisTurn = 0;
            turnEndQueued = false;
        },
        Qt::QueuedConnection);
}

} // namespace

void TChart::setPictureBudgetMs(int ms)
{
    pictureBudgetMs = std::max(0, ms);
}

void TChart::paintEvent(QPaintEvent *e)
{
    const bool whole = !pictureValid_ || picture_.size() != size() * devicePixelRatioF();
    if (whole && pictureBudgetMs > 0 && pictureMsThisTurn >= pictureBudgetMs && !vt::TextLayoutRecorder::active()) {
        // This turn has drawn its share: the background now, the picture in a turn to come.
        QPainter(this).fillRect(e->rect(), color_);
        pictureDeferred_ = true;
        if (!pictureQueued_) {
            pictureQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pictureQueued_ = false;
                    update();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    pictureDeferred_ = false;
    const double started = whole && pictureBudgetMs > 0 ? monotonicMs() : 0;
    const QRegion mended = refreshPicture() - e->region();
    if (started > 0)
        chargePicture(monotonicMs() - started);
    if (!mended.isEmpty())
        update(mended); // mended beyond what this paint shows
    QPainter p(this);
    if (!picture_.isNull()) {
        // Only the parts asked for: a cursor move repaints two thin strips, a mended tail its strip and
        // the boxes of the texts that moved. Each part is copied under a clip of its own rectangle: under
        // the many-sided clip of the whole region an image is blended span by span, far slower.
        const qreal dpr = picture_.devicePixelRatio();
        for (const QRect &r : e->region()) {
            p.setClipRect(r);
            p.drawImage(QRectF(r), picture_, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
        }
        p.setClipping(false);
    }
    drawOverlay(p);
}

void TChart::resizeEvent(QResizeEvent *)
{
    pictureValid_ = false;
}

void TChart::hideEvent(QHideEvent *)
{
    picture_ = QImage();
    pictureValid_ = false;
}
