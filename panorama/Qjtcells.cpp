// The cell charts of the panorama: creation from one template, filling from a pass, fitting
// the axes, the texts painted over each cell after it draws, and the mouse on a cell.
#include "panorama/Qjt.h"

#include "chart/Chart.h"
#include "chart/ChartFormat.h"
#include "chart/SeriesKinds.h"
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "common/Commk.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "platform/ThreadChecks.h"
#include "shell/ThemeColors.h"
#include "viewkit/Commchart.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kToolStripHeight = 16;

QColor orFallback(const QColor &c, const QColor &fallback)
{
    return c.isValid() ? c : fallback;
}

// Width of the money bands' numbers ("###0.0" of a few thousand, signed) beside the plot.
int moneyLabelRoom(const TChart *c)
{
    const TChartAxis *a = c->customAxisCount() > 0 ? c->customAxis(0) : nullptr;
    return chartTextWidth(a ? a->labelsFont().font : c->font(), QStringLiteral("-0000.0")) + 2;
}

// Width of the price labels left of the plot: the widest end of the price range as "###0" (a
// four-digit price before the first pass).
int priceLabelRoom(const TChart *c)
{
    const TChartAxis *a = c->leftAxis();
    const double widest = std::max(std::fabs(a->minimum()), std::fabs(a->maximum()));
    QString text = chartFormatFloat(a->valueFormat(), a->minimum() < 0 ? -widest : widest);
    if (text.size() < 4)
        text = QStringLiteral("0000");
    return chartTextWidth(a->labelsFont().font, text) + 4;
}

// The look every cell chart shares: no legend, pixel margins, axes without lines, a dotted
// bottom grid, the price band over the upper half and the money bands below.
void setupTemplate(TChart *c, double s)
{
    c->setLegendVisible(false);
    TChartAxis *b = c->bottomAxis();
    b->axisPen().visible = false;
    b->ticksPen().visible = false;
    b->setTickLength(0);
    b->gridPen().style = Qt::DotLine;
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(int(s * 12.0));
    b->labelsFont().font = f;
    b->setLabelSeparation(60);
    b->setEndPosition(99);
    b->setAutomatic(false);
    TChartAxis *l = c->leftAxis();
    l->axisPen().visible = false;
    l->gridPen().visible = false;
    l->setValueFormat(QStringLiteral("###0"));
    l->setLabelsSize(20);
    // Shown, the price labels stand in a left margin of their own (TFrm_QJT::ShowLeftLabels),
    // not over the price line.
    l->setLabelsInside(false);
    l->setLabelSeparation(100);
    l->setStartPosition(0);
    l->setEndPosition(49);
    l->setAutomatic(false);
    const double bands[3][2] = {{51, 74}, {76, 99}, {50, 74}};
    for (int k = 0; k < 3; ++k) {
        TChartAxis *a = c->addCustomAxis();
        a->setStartPosition(bands[k][0]);
        a->setEndPosition(bands[k][1]);
        a->setValueFormat(QStringLiteral("###0.0"));
        a->setOtherSide(true);
        a->setLabelsInside(false);
        a->axisPen().visible = false;
        a->gridPen().visible = false;
        a->setLabelsVisible(k < 2);
        a->setAutomatic(false);
    }
    // The top margin holds the row of texts and, below it, the row of the hover tool strip, so
    // the strip never covers the lines. The right margin holds the money bands' numbers, so the
    // lines, which end at the newest bar on the right, never run through them.
    c->setMargins(2, int(s * 20.0) + kToolStripHeight, 8 + moneyLabelRoom(c), 7);
}

// The plotted lines of a cell in pixels: each active series' visible points (and one more at each
// end), joined as the chart joins them. Laid out once per paint for the many boxes the texts try.
class TPlottedLines {
public:
    explicit TPlottedLines(TChart *chart)
    {
        const TChartAxis *bottom = chart->bottomAxis();
        for (int s = 0; s < chart->seriesCount(); ++s) {
            TChartSeries *series = chart->series(s);
            if (!series || !series->active() || series->count() == 0)
                continue;
            const TChartAxis *axis = series->customVertAxis() ? series->customVertAxis() : chart->leftAxis();
            int first = 0, last = series->count() - 1;
            series->visibleRange(first, last);
            first = std::max(0, first - 1);
            last = std::min(series->count() - 1, last + 1);
            Line line{std::max(1, series->pen().width), points_.size(), 0, true};
            for (int j = first; j <= last; ++j)
                points_.emplace_back(bottom->calcXPosValue(series->xValue(j)), axis->calcYPosValue(series->yValue(j)));
            line.end = points_.size();
            line.ascending = std::is_sorted(points_.begin() + std::ptrdiff_t(line.begin), points_.end(),
                                            [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
            lines_.push_back(line);
        }
    }

    // True when a line runs through `box` (the line's pen width around it counted).
    bool crosses(const QRect &box) const
    {
        for (const Line &line : lines_) {
            if (line.begin == line.end)
                continue;
            const QRectF near = QRectF(box).adjusted(-line.pad, -line.pad, line.pad, line.pad);
            if (near.contains(points_[line.begin]))
                return true;
            size_t from = line.begin + 1;
            if (line.ascending) {
                // The segments that end left of the box's columns cannot reach it.
                const auto begin = points_.begin() + std::ptrdiff_t(line.begin),
                           end = points_.begin() + std::ptrdiff_t(line.end);
                const auto at = std::lower_bound(begin, end, near.left(),
                                                 [](const QPointF &p, double x) { return p.x() < x; });
                from = std::max(from, size_t(at - points_.begin()));
            }
            for (size_t j = from; j < line.end; ++j) {
                const double px = points_[j - 1].x(), py = points_[j - 1].y();
                const double x = points_[j].x(), y = points_[j].y();
                if (line.ascending && px > near.right())
                    break; // this segment and the ones after start right of the box
                // The part of the segment over the box's columns, and the rows it spans there.
                const double x0 = std::max(std::min(px, x), near.left()), x1 = std::min(std::max(px, x), near.right());
                if (x0 <= x1) {
                    const auto yAt = [&](double cx) { return x == px ? py : py + (y - py) * (cx - px) / (x - px); };
                    const double ya = x == px ? py : yAt(x0), yb = x == px ? y : yAt(x1);
                    if (std::max(ya, yb) >= near.top() && std::min(ya, yb) <= near.bottom())
                        return true;
                }
            }
        }
        return false;
    }

private:
    struct Line {
        int pad;
        size_t begin, end; // its points in points_
        bool ascending;    // X never falls: the segments under a box are found by search
    };
    std::vector<Line> lines_;
    std::vector<QPointF> points_;
};

// The font of the texts over a cell.
const QFont &overlayFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("宋体"));
        f.setPointSize(9);
        return f;
    }();
    return font;
}

// True when the list holds the text as toStdString writes it, without making that copy for an
// ASCII text (every time code).
bool listHoldsText(const TTextList &list, const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() >= 0x80)
            return ContainsCode(text.toStdString(), list);
    for (const std::string &item : list) {
        if (item.size() != size_t(text.size()))
            continue;
        size_t k = 0;
        while (k < item.size() && uchar(item[k]) == text[qsizetype(k)].unicode())
            ++k;
        if (k == item.size())
            return true;
    }
    return false;
}

} // namespace

// Lies over the grid while one cell is enlarged: the cell's own place keeps a picture of it, so the
// enlarged cell reads as lifted off the page rather than as a hole in it; the other cells stay as
// they are. Clicks pass through to the cells (a double click on any of them restores the grid).
class TZoomBackdrop : public QWidget {
public:
    explicit TZoomBackdrop(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Panel_ZoomBackdrop"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void lift(TChart *cell)
    {
        slot_ = cell->geometry();
        picture_ = cell->grab();
        setGeometry(parentWidget()->rect());
        show();
        raise();
    }
    void drop()
    {
        hide();
        picture_ = QPixmap();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!picture_.isNull())
            p.drawPixmap(slot_.topLeft(), picture_);
    }

private:
    QRect slot_;
    QPixmap picture_;
};

// ---------------------------------------------------------------- creation

void TFrm_QJT::CreateCellCharts()
{
    const double s = scale();
    const QColor templateColours[4] = {QColor(19, 19, 19), QColor(255, 11, 11), QColor(0, 176, 0), QColor(255, 0, 255)};
    for (int i = 0; i < qjt::kMaxCells; ++i) {
        auto *c = new TChart(Panel_M);
        c->setObjectName(i == 0 ? QStringLiteral("Chart1") : QStringLiteral("Chart%1").arg(i + 1));
        setupTemplate(c, s);
        for (int k = 0; k < 4; ++k) {
            auto *line = new TFastLineSeries(this);
            line->setName(QStringLiteral("Series%1").arg(k + 1)); // the template's names
            line->setParentChart(c);
            line->setColor(templateColours[k]);
            line->pen().cap = Qt::RoundCap;
            if (k > 0)
                line->setCustomVertAxis(c->customAxis(k - 1));
        }
        c->onAfterDraw = [this](TChart *chart) { ChartAfterDraw(chart); };
        c->onGetAxisLabel = [this](TChartAxis *axis, TChartSeries *, int index, QString &text) {
            ChartGetAxisLabel(axis, index, text);
        };
        c->onMouseMove = [this](TChart *chart, Qt::KeyboardModifiers, int x, int y) { ChartMouseMove(chart, x, y); };
        c->onClick = [this](TChart *) { Panel_Tool->setVisible(!Panel_Tool->isVisible()); };
        c->onDblClick = [this](TChart *chart) { ChartDblClick(chart); };
        c->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(c, &QWidget::customContextMenuRequested, this, [this, c](const QPoint &pos) {
            ChartMouseMove(c, pos.x(), pos.y());
            PopupMenu_QJT_XT->popup(c->mapToGlobal(pos));
        });
        c->hide();
        CellCharts[size_t(i)] = c;
    }
    ZoomBackdrop = new TZoomBackdrop(Panel_M);
    ChartTool_Cross = new TCursorTool(this);
    ChartTool_Cross->pen.style = Qt::DotLine;
    ChartTool_Cross->pen.color = QColor(0x80, 0x80, 0x80);
    ChartTool_Cross->setActive(false);
    ChartTool_Cross->setParentChart(CellCharts[0]);
    ChartTool_Cross->setSeries(CellCharts[0]->series(0));
}

int TFrm_QJT::CellIndexOf(const TChart *chart) const
{
    for (int k = 0; k < qjt::kMaxCells; ++k)
        if (CellCharts[size_t(k)] == chart)
            return k;
    return -1;
}

// ---------------------------------------------------------------- filling

void TFrm_QJT::ClearCells()
{
    VT_ASSERT_GUI_THREAD();
    pass_.reset();
    for (TChart *c : CellCharts)
        ClearAllSeries(c);
    drawn_.fill({});
    labelTimes_.fill({});
    overlay_.fill({});
    if (theme().chart_panel_color.isValid()) {
        QPalette p = Panel_M->palette();
        p.setColor(QPalette::Window, theme().chart_panel_color);
        Panel_M->setPalette(p);
    }
}

void TFrm_QJT::ShowPass(qjt::TQjtPassPtr pass)
{
    VT_ASSERT_GUI_THREAD();
    pass_ = std::move(pass);
    vt::logged("<qjt - thread qjt> 03", [&] { DrawCells(true); });
    vt::logged("<qjt - thread qjt> 04", [&] { AdaptCellAxes(true); });
}

void TFrm_QJT::DrawCells(bool changedOnly)
{
    if (!pass_)
        return;
    // Quotes change under lock 2 on the refresh threads: copy the reference prices once per pass.
    {
        TScopedLock lock(2);
        for (int k = 0; k < qjt::kMaxCells; ++k) {
            refPrice_[size_t(k)] = 0;
            const qjt::TQjtCell *cell = pass_->cell(k);
            if (!cell || !ctx_.data)
                continue;
            auto it = ctx_.data->TickStore.find(cell->code);
            if (it != ctx_.data->TickStore.end())
                refPrice_[size_t(k)] = it->second.PrevSettle;
        }
    }
    const bool large = Menu_DH && Menu_DH->isChecked();
    visibleBarsShown_ = VisibleBars;
    for (int k = 0; k < CellCount && k < qjt::kMaxCells; ++k) {
        TChart *c = CellCharts[size_t(k)];
        if (!c || c->seriesCount() < 4 || !c->isVisible())
            continue;
        const qjt::TQjtCellPtr &cell = pass_->sharedCell(k);
        TDrawnCell &shown = drawn_[size_t(k)];
        if (changedOnly && shown.filled && shown.cell == cell && shown.large == large &&
            shown.visibleBars == VisibleBars && shown.period == pass_->period)
            continue;
        // The points the chart keeps: all of the cell it shows, or the first bars a new cell shares
        // with it; the rest are added.
        size_t keep = 0;
        if (shown.filled && cell) {
            const qjt::TQjtCellChange *change = pass_->change(k);
            if (shown.cell == cell)
                keep = cell->size();
            else if (change && change->follows(shown.cell))
                keep = change->sameBars;
        }
        shown.filled = false; // until the series hold the cell again
        c->beginUpdate();
        // Each series is emptied (or cut) and filled inside its own update: a pass that brings the
        // same points keeps the cell's picture, a new minute mends only its tail.
        for (int s = 0; s < c->seriesCount(); ++s)
            c->series(s)->beginUpdate();
        if (keep > 0)
            for (int s = 0; s < c->seriesCount(); ++s)
                c->series(s)->keepPointsBefore(double(keep));
        else
            ClearAllSeries(c);
        c->series(3)->setActive(large);
        const int n = cell ? int(cell->size()) : 0;
        if (n > 0) {
            const std::vector<double> *values[4] = {&cell->close, &cell->money.Money1, &cell->money.Money3,
                                                    &cell->money.Money2};
            for (int s = 0; s < 4; ++s) {
                TChartSeries *series = c->series(s);
                const std::vector<double> &v = *values[s];
                for (int i = int(keep); i < n && size_t(i) < v.size(); ++i)
                    series->addXY(i, v[size_t(i)], cell->labels[size_t(i)]);
            }
        }
        for (int s = 0; s < c->seriesCount(); ++s)
            c->series(s)->endUpdate();
        if (n > 0)
            c->bottomAxis()->setMinMax(qjt::FirstBarInView(n, VisibleBars), n - 1);
        c->endUpdate();
        shown = {cell, true, false, large, VisibleBars, pass_->period};
    }
}

void TFrm_QJT::AdaptCellAxes(bool changedOnly)
{
    for (int k = 0; k < qjt::kMaxCells; ++k) {
        static const qjt::TQjtCellPtr none;
        const qjt::TQjtCellPtr &cell = pass_ ? pass_->sharedCell(k) : none;
        TShownStarts &marks = labelTimes_[size_t(k)];
        if (!cell || cell->size() == 0) {
            marks = {};
            continue;
        }
        // The session starts depend on the cell's times, the first bar in view and the period: found
        // again only when one of them changed, by the worker when it knew the bars in view.
        const int first = int(std::trunc(CellCharts[size_t(k)]->bottomAxis()->minimum()));
        if (qjt::Watches(marks.cell, cell) && marks.period == Period && marks.starts && marks.starts->firstIndex == first)
            continue;
        const qjt::TQjtSessionStartsPtr was = marks.starts;
        const qjt::TQjtSessionStarts *found = pass_->period == Period ? pass_->sessionStartsOf(k) : nullptr;
        if (found && found->firstIndex == first) {
            marks = {cell, Period, pass_->sessionStarts[size_t(k)]};
        } else {
            auto starts = std::make_shared<qjt::TQjtSessionStarts>();
            starts->firstIndex = first;
            FindSessionStarts(starts->times, first, cell->times, Period);
            marks = {cell, Period, std::move(starts)};
        }
        // The time axis labels only these: other starts are other labels, whether or not a point moved.
        if (!was || was->times != marks.starts->times)
            CellCharts[size_t(k)]->invalidate();
    }
    const bool large = Menu_DH && Menu_DH->isChecked();
    for (int k = 0; k < CellCount && k < qjt::kMaxCells; ++k) {
        TChart *c = CellCharts[size_t(k)];
        if (!c || c->seriesCount() < 4 || !c->isVisible())
            continue;
        if (changedOnly && drawn_[size_t(k)].fitted)
            continue;
        try {
            c->beginUpdate();
            double hi = GetSeriesVisibleMax(c->series(0)), lo = GetSeriesVisibleMin(c->series(0));
            if (hi >= lo && std::isfinite(hi) && std::isfinite(lo)) {
                c->leftAxis()->setMinMax(lo, hi);
                c->leftAxis()->setIncrement((hi - lo) / 2);
                if (c->leftAxis()->labelsVisible())
                    c->setMarginLeft(2 + priceLabelRoom(c)); // a price of more digits takes more room
            }
            for (int s = 1; s <= 3; ++s) {
                if (s == 3 && !large)
                    continue;
                hi = GetSeriesVisibleMax(c->series(s));
                lo = GetSeriesVisibleMin(c->series(s));
                if (hi > lo && std::isfinite(hi) && std::isfinite(lo)) {
                    c->customAxis(s - 1)->setMinMax(lo, hi);
                    c->customAxis(s - 1)->setIncrement(hi - lo);
                }
            }
            c->endUpdate();
            drawn_[size_t(k)].fitted = true;
        } catch (...) {
            c->endUpdate();
            WriteErrorLog("<qjt - adapt chart>");
        }
    }
}

// ---------------------------------------------------------------- painting over a cell

void TFrm_QJT::ChartAfterDraw(TChart *chart)
{
    VT_ASSERT_GUI_THREAD();
    if (!chart || !chart->isVisible() || chart->seriesCount() == 0 || !chart->canvas())
        return;
    vt::logged("<qjt - chart a draw>", [&] {
        const int i = CellIndexOf(chart);
        const qjt::TQjtCell *cell = pass_ ? pass_->cell(i) : nullptr;
        TChartSeries *price = chart->series(0);
        if (i < 0 || !cell || !price || price->count() == 0)
            return;
        const TThemeColors &t = theme();
        // Everything is drawn through the canvas, which notes it: a cell whose data moved only at its
        // tail then mends that tail and the places of what moved over it, instead of drawing whole.
        TCanvas &cv = *chart->canvas();
        const double s = scale();
        const int W = chart->width(), H = chart->height();
        cv.font.font = overlayFont();

        // The texts made of the pass's cell (its number, exchange tag, title, price pattern and
        // centre value) are made once for it, not on every paint.
        TCellOverlay &o = overlay_[size_t(i)];
        if (!qjt::Watches(o.cell, pass_->sharedCell(i))) {
            static const TTextMap noText;
            const TMainData *table = ctx_.data;
            const std::string &code = cell->code;
            o.cell = pass_->sharedCell(i);
            o.number = QString::number(i + 1);
            const QString exchange = vt::gbkToUtf16(LookupText(table ? table->ExchangeNameByCode : noText, code));
            const char *const exchanges[] = {"上期所", "上能源", "郑商所", "大商所", "广期所"};
            o.tag = -1;
            for (int g = 0; g < int(std::size(exchanges)) && o.tag < 0; ++g)
                if (exchange == QString::fromUtf8(exchanges[g]))
                    o.tag = g;
            const std::string month = LookupText(table ? table->MonthByCode : noText, code);
            o.title = vt::gbkToUtf16(LookupText(table ? table->NameByCode : noText, code)) + QLatin1Char(' ') +
                      vt::gbkToUtf16(month.size() >= 4 ? month.substr(2, 2) : month);
            o.pricePattern = LookupText(table ? table->PriceFormatByCode : noText, code);
            o.centre = QString::fromStdString(vt::formatFloat("0.00", cell->divergenceLast));
        }
        static const std::string noNote;
        const std::string &note = size_t(i) < CellNotes.size() ? CellNotes[size_t(i)] : noNote;
        if (note != o.note) {
            o.note = note;
            o.noteShown = !note.empty() && !IsNumberText(note);
            o.noteText = o.noteShown ? vt::gbkToUtf16(note) : QString();
        }

        // Every text of the cell takes the first of its places that is inside the cell and clear of
        // the axis labels and of the texts placed before it; one without such a place is left out.
        // Over the plot a text stands on a patch of the chart's colour, so no line runs through it.
        TTextBoxes taken;
        for (TChartAxis *a :
             {chart->bottomAxis(), chart->leftAxis(), chart->customAxis(0), chart->customAxis(1), chart->customAxis(2)})
            if (a)
                for (const TAxisShownLabel &l : a->shownLabels())
                    taken.take(l.box);
        // The hovered cell's tool strip stands over its top: no text goes under its buttons.
        if (Panel_Tool->parentWidget() == chart && !Panel_Tool->isHidden())
            taken.take(Panel_Tool->geometry());
        const QRect room = chart->rect();
        const QRect plot = chart->chartRect();
        const QColor patch = orFallback(t.chart_bg_color, chart->color());
        const int th = cv.textHeight();

        // The session marks are placed first, so no text lands on one: a night start solid, a
        // day start dotted, both across the cell's middle. Which points start a session is kept
        // while the chart's points and window stay.
        const int mid = H / 2;
        const TDrawnCell &shown = drawn_[size_t(i)];
        const int count = price->count();
        int first = 0, lastVisible = count - 1;
        price->visibleRange(first, lastVisible);
        if (!shown.filled || !qjt::Watches(o.marksOf, shown.cell) || o.marksFirst != first || o.marksLast != lastVisible) {
            o.sessionMarks.clear();
            if (count > 3)
                for (int j = std::max(2, first); j <= lastVisible && j < count; ++j) {
                    const QString &label = price->label(j), &before = price->label(j - 1);
                    const QStringView cur = QStringView(label).mid(6, 4), prev = QStringView(before).mid(6, 4);
                    if (cur > QLatin1String("2059") && prev < QLatin1String("2000"))
                        o.sessionMarks.emplace_back(j, true);
                    else if (cur > QLatin1String("0858") && cur < QLatin1String("0920") && std::abs(prev.toInt() - 900) > 30)
                        o.sessionMarks.emplace_back(j, false);
                }
            o.marksOf = shown.filled ? shown.cell : qjt::TQjtCellPtr();
            o.marksFirst = shown.filled ? first : -1;
            o.marksLast = lastVisible;
        }
        for (const auto &[j, night] : o.sessionMarks) {
            const int x = chart->bottomAxis()->calcXPosValue(price->xValue(j));
            taken.take(QRect(x - 2, mid - 6, 5, 13));
        }

        // Over the plot a place is taken only where no plotted line runs through the text. A value
        // that finds none of its places free (a small cell, lines all over) slides up or down from
        // its first place, the nearest clear spot inside the plot first.
        // The places `last` are tried after the slide.
        const TPlottedLines lines(chart);
        // The last price's dotted line, drawn after the texts across the plot from its left part to
        // the cell's edge: no other text stands on its row (the price itself starts it).
        const double last = price->yValue(price->count() - 1);
        const int shift = plot.left() - 2;
        const int lineY = chart->leftAxis()->calcYPosValue(last);
        const QRect priceLine(QPoint(40 + shift, lineY), QPoint(W, lineY));
        bool offPriceLine = true;
        static std::vector<QPoint> tries; // GUI thread only; kept between paints
        auto put = [&](const QString &text, const QColor &colour, std::initializer_list<QPoint> places,
                       bool slide = false, std::initializer_list<QPoint> last = {}) {
            if (text.isEmpty())
                return QRect();
            const int tw = cv.textWidth(text);
            tries.assign(places.begin(), places.end());
            if (slide && places.size() > 0)
                for (int d = 2; d < plot.height(); d += 2)
                    for (int sign : {-1, 1}) {
                        const QPoint at = *places.begin() + QPoint(0, sign * d);
                        if (plot.contains(QRect(at, QSize(tw, th))))
                            tries.push_back(at);
                    }
            tries.insert(tries.end(), last.begin(), last.end());
            for (const QPoint &at : tries) {
                const QRect box(at, QSize(tw, th));
                if (!room.contains(box) || !taken.isFree(box) || (offPriceLine && box.intersects(priceLine)))
                    continue;
                if (box.intersects(plot) && lines.crosses(box))
                    continue;
                taken.take(box);
                cv.markBoxes.take(box); // the rule and the session marks drawn later stop at it
                if (box.intersects(plot))
                    cv.fillRect(box.adjusted(-1, 0, 1, 0) & room, patch);
                cv.font.color = colour;
                cv.textOut(at.x(), at.y(), text);
                return box;
            }
            return QRect();
        };

        // Number box, coloured by the divergence and momentum of the money lines.
        const double d = cell->divergenceLast, m = cell->momentumLast;
        QColor boxFill = t.form_color, boxPen = t.splitter_color, boxText = t.label_bt_white;
        if (d > 1.0 && m > 0.2) {
            boxFill = boxPen = t.series_area_up;
        } else if (d < -1.0 && m < -0.5) {
            boxFill = boxPen = t.kdown_color;
            boxText = t.form_color;
        }
        const int r = int(s * 14.0);
        cv.pen = TChartPen{orFallback(boxPen, Qt::gray), 1, Qt::SolidLine, true};
        cv.brush = TChartBrush{orFallback(boxFill, QColor(40, 40, 40)), false};
        cv.roundRect(QRect(0, 0, r + 1, r + 1), 2, 2); // its frame on pixels 0 .. r
        const QRect numberBox = put(o.number, orFallback(boxText, Qt::white), {QPoint(i < 9 ? 4 : 1, 1)});
        int next = std::max(int(s * 16.0), numberBox.right() + 2); // a two-digit number pushes the row on

        // Exchange tag and title.
        if (o.tag >= 0) {
            const char *const tags[] = {"上", "能", "郑", "大", "广"};
            const QColor colours[] = {t.silver_color, t.silver_color, QColor(81, 168, 255), t.label_bt_yellow,
                                      t.series_bbd_color};
            const QRect tagBox = put(QString::fromUtf8(tags[o.tag]), orFallback(colours[o.tag], Qt::lightGray),
                                     {QPoint(next, 1)});
            if (!tagBox.isNull())
                next = tagBox.right() + 3;
        }
        const QRect titleBox = put(o.title, orFallback(t.label_bt_white, Qt::white),
                                   {QPoint(std::max(int(s * 16.0 + 15.0), next), 1)});

        // Change against the reference price, at the top right.
        const double ref = refPrice_[size_t(i)];
        const double change = ref > 0 ? (last - ref) * 100 / ref : 0;
        const QString changeText = QString::fromStdString(vt::formatFloat("0.00;-0.00", change));
        put(changeText, orFallback(changeText.contains(QLatin1Char('-')) ? t.kdown_color : t.kup_color, Qt::red),
            {QPoint(W - cv.textWidth(changeText) - 4, 1)});

        // Amplitude of the visible prices: mid-row, else right after the title, else left out.
        const double amp = qjt::Amplitude(GetSeriesVisibleMax(price), GetSeriesVisibleMin(price));
        put(QStringLiteral("幅:") + QString::fromStdString(vt::formatFloat("0.00", amp)),
            orFallback(t.label_bt_yellow, Qt::yellow),
            {QPoint(W / 2 - 4, 1), QPoint((titleBox.isNull() ? int(s * 16.0 + 15.0) : titleBox.right()) + 6, 1)});

        // Time of the newest bar, at the bottom right (a line higher when an axis label is there).
        QString newest = price->label(price->count() - 1);
        if (newest.size() == 10)
            newest = newest.mid(6, 2) + QLatin1Char(':') + newest.mid(8, 2);
        const int newestX = W - cv.textWidth(newest) - 2, newestY = int(H + s * -18.0);
        put(newest, orFallback(t.kup_color, Qt::red),
            {QPoint(newestX, newestY), QPoint(newestX, newestY - th), QPoint(newestX, newestY - 2 * th)});

        // Centre value: the divergence.
        const int cx = W / 2 - 12, cy = int(H * 0.55 - 14.0);
        put(o.centre, orFallback(d >= 0 ? t.kup_color : t.kdown_color, d >= 0 ? Qt::red : Qt::green),
            {QPoint(cx, cy), QPoint(cx, cy - th), QPoint(cx, cy + th), QPoint(cx, cy - 2 * th), QPoint(cx, cy + 2 * th),
             QPoint(cx - W / 4, cy), QPoint(cx + W / 4, cy)},
            true);

        // Note, unless it is a number.
        if (o.noteShown) {
            const int ny = int(H + s * -32.0);
            put(o.noteText, orFallback(t.yellow_color, Qt::yellow), {QPoint(3, ny), QPoint(3, ny - th)});
        }

        // Last-price text, right of the price labels' margin when they are shown, at the start of
        // its dotted line, and the line, which starts after the text.
        int y = lineY;
        if (y <= 23)
            y += 5;
        // A cell too crowded for it beside its line shows it at the right of the row under the
        // title, above the plot.
        const QString priceText = QString::fromStdString(
            vt::formatFloat(o.pricePattern.empty() ? "0.00" : o.pricePattern, last));
        const int priceWidth = cv.textWidth(priceText);
        // On its row the line starts after the price, so the price may stand there.
        offPriceLine = false;
        const QRect lastBox = put(priceText, orFallback(t.yellow_color, Qt::yellow),
                                  {QPoint(6 + shift, y - 7), QPoint(6 + shift, y + 2), QPoint(6 + shift, y - 7 - th),
                                   QPoint(6 + shift, y + 2 + th), QPoint(6 + shift, y - 7 - 2 * th),
                                   QPoint(6 + shift, y + 2 + 2 * th)},
                                  true, {QPoint(W - priceWidth - 4, int(s * 20.0))});
        const bool onLine = !lastBox.isNull() && lastBox.top() <= lineY && lastBox.bottom() >= lineY;
        cv.pen = TChartPen{orFallback(t.gray_color, Qt::gray), 1, Qt::DotLine, true};
        cv.line(std::max(40 + shift, onLine ? lastBox.right() + 3 : 0), lineY, W, lineY);
        cv.pen = TChartPen{orFallback(t.chart_panel_color, Qt::darkGray), 1, Qt::SolidLine, true};
        cv.line(16, int(s * 15.0), W, int(s * 15.0));

        // Session marks: a night start solid, a day start dotted.
        for (const auto &[j, night] : o.sessionMarks) {
            const int x = chart->bottomAxis()->calcXPosValue(price->xValue(j));
            if (night) {
                cv.pen = TChartPen{orFallback(t.kup_color, Qt::red), 2, Qt::SolidLine, true};
                cv.line(x, int(mid - 4.0), x, int(mid + 4.0));
            } else {
                cv.pen = TChartPen{orFallback(t.kdown_color, Qt::green), 1, Qt::DotLine, true};
                cv.line(x, int(mid - 5.0), x, int(mid + 5.0));
            }
        }
    });
}

void TFrm_QJT::ChartGetAxisLabel(TChartAxis *axis, int valueIndex, QString &text)
{
    if (!axis)
        return;
    TChart *chart = axis->parentChart();
    const int i = CellIndexOf(chart);
    if (i < 0)
        return;
    if (valueIndex < 0) {
        // The two money bands meet with a sliver between them: a label of the upper band that would
        // reach past its bottom, or one of the lower band past its top, could land on the other
        // band's label and is left out. Every other label stays, wherever its value lies.
        if (!axis->otherSide() || chart->customAxisCount() <= 1 ||
            (chart->customAxis(0) != axis && chart->customAxis(1) != axis))
            return;
        double v = 0;
        if (!vt::tryParseDouble(text.toStdString(), v))
            return;
        const double half = chartTextHeight(axis->labelsFont().font) / 2.0;
        const double px = axis->calcPosValue(v);
        const bool upper = chart->customAxis(0) == axis;
        if (upper ? px + half > axis->iEndPos() + 1 : px - half < axis->iStartPos() - 1)
            text.clear();
        return;
    }
    if (chart->bottomAxis() != axis)
        return; // value axes keep their numbers
    const qjt::TQjtCell *cell = pass_ ? pass_->cell(i) : nullptr;
    if (!cell || cell->code.size() < 3) {
        text.clear();
        return;
    }
    const qjt::TQjtSessionStarts *starts = labelTimes_[size_t(i)].starts.get();
    if (starts && qjt::AxisLabelAllowed(valueIndex, int(cell->size())) && listHoldsText(starts->times, text)) {
        if (text.size() == 10)
            text = text.mid(6, 2) + QLatin1Char(':') + text.mid(8, 2);
    } else {
        text.clear();
    }
}

// ---------------------------------------------------------------- mouse

void TFrm_QJT::ApplyLineWidths()
{
    const int price = N_W2_SPJ && N_W2_SPJ->isChecked() ? 2 : 1;
    const int money = N_W2_ZJX && N_W2_ZJX->isChecked() ? 2 : 1;
    for (TChart *c : CellCharts) {
        for (int s = 0; s < c->seriesCount(); ++s)
            c->series(s)->pen().width = s == 0 ? price : money;
        c->frame().visible = false;
        c->invalidate();
    }
}

void TFrm_QJT::ShowLeftLabels(TChart *c, bool on)
{
    const TThemeColors &t = theme();
    // Hidden labels are not drawn at all (in the background colour they would still lie under
    // the last-price text); shown ones get the room beside the plot.
    c->leftAxis()->labelsFont().color = on ? t.chart_leftaxis_label_color : t.chart_bg_color;
    c->leftAxis()->setLabelsVisible(on);
    c->setMarginLeft(on ? 2 + priceLabelRoom(c) : 2);
    c->invalidate();
}

void TFrm_QJT::dropZoomBackdrop()
{
    if (ZoomBackdrop)
        ZoomBackdrop->drop();
}

void TFrm_QJT::Panel_TopClick()
{
    Panel_Tool->setVisible(!Panel_Tool->isVisible());
}

void TFrm_QJT::ChartDblClick(TChart *chart)
{
    if (!chart)
        return;
    const int k = CellIndexOf(chart);
    if (Zoomed) {
        LayoutCells(); // restores places, frames and line widths
    } else {
        const int w = int(Panel_M->width() * 0.6), h = int(Panel_M->height() * 0.75);
        ZoomBackdrop->lift(chart);
        chart->setGeometry((Panel_M->width() - w) / 2, (Panel_M->height() - h) / 2, w, h);
        chart->raise();
        chart->frame().color = orFallback(theme().form_border_color, Qt::gray);
        chart->frame().visible = true;
        Zoomed = true;
        ZoomedIndex = k;
        Panel_Tool->hide();
        for (int s = 0; s < chart->seriesCount(); ++s)
            chart->series(s)->pen().width = 2;
        chart->invalidate();
    }
}

bool TFrm_QJT::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Panel_Top && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
        Panel_TopClick(); // the buttons take their own clicks: this is the bar outside them
    if (watched == Panel_M && e->type() == QEvent::MouseButtonDblClick && Zoomed)
        LayoutCells();
    // The cell the tool strip comes to or leaves, or where it shows or hides, places its texts
    // again: they keep clear of the strip's buttons while it stands there and take their places
    // back once it has gone.
    if (watched == Panel_Tool) {
        const QEvent::Type type = e->type();
        if (type == QEvent::ParentAboutToChange || type == QEvent::ParentChange || type == QEvent::ShowToParent ||
            type == QEvent::HideToParent)
            if (auto *cell = dynamic_cast<TChart *>(Panel_Tool->parentWidget()))
                cell->invalidate();
    }
    return QWidget::eventFilter(watched, e);
}

void TFrm_QJT::ChartMouseMove(TChart *chart, int x, int y)
{
    if (!chart || !chart->isVisible())
        return;
    vt::logged("<qjt - chart mouse move> ", [&] {
        if (chart != HoverChart) {
            PrevHoverChart = HoverChart;
            HoverChart = chart;
        }
        if (Panel_Tool->parentWidget() != chart) {
            Panel_Tool->setParent(chart);
            Panel_Tool->move(0, int(scale() * 16.0));
        }
        if (Panel_Tool->isHidden() && !Zoomed)
            Panel_Tool->show();
        Panel_Tool->raise();
        const int i = CellIndexOf(chart);
        SelectedCode = i >= 0 && size_t(i) < CellCodes.size() ? CellCodes[size_t(i)] : std::string();
        if (ChartTool_Cross->parentChart() != chart) {
            ChartTool_Cross->setParentChart(chart);
            ChartTool_Cross->setSeries(chart->series(0));
            Label_X->setParent(chart);
            Label_Y->setParent(chart);
            if (PrevHoverChart)
                PrevHoverChart->invalidateOverlay();
        }
        UpdateCursorLabels(chart, x, y, SelectedCode);
    });
}

void TFrm_QJT::UpdateCursorLabels(TChart *chart, int x, int y, const std::string &code)
{
    if (!chart || !Label_X || !Label_Y || !chart->isVisible() || chart->seriesCount() == 0 || chart->series(0)->count() == 0)
        return;
    const bool on = ChartTool_Cross->active();
    Label_X->setVisible(on);
    Label_Y->setVisible(on);
    if (!on)
        return;
    const double s = scale();
    TChartSeries *price = chart->series(0);
    const double value = chart->leftAxis()->calcPosPoint(y);
    const int index = std::clamp(int(std::trunc(chart->bottomAxis()->calcPosPoint(x))), 0, price->count() - 1);
    Label_X->move(Label_X->x(), int(chart->height() + s * -16.0));
    vt::logged("<qjt - biaozhu> 01", [&] {
        static const TTextMap noText;
        const std::string pattern = LookupText(ctx_.data ? ctx_.data->PriceFormatByCode : noText, code);
        Label_Y->setText(QString::fromStdString(vt::formatFloat(pattern.empty() ? "0.00" : pattern, value)));
    });
    const QString label = price->label(index);
    if (label.size() != 10)
        return;
    Label_X->setText(label.mid(4, 2) + QLatin1Char('/') + label.mid(6, 2) + QLatin1Char(':') + label.mid(8, 2));
    const QFontMetrics fm(Label_X->font());
    Label_X->resize(int(fm.horizontalAdvance(Label_X->text()) + s * 10.0), int(s * 16.0));
    Label_Y->resize(int(fm.horizontalAdvance(Label_Y->text()) + s * 5.0), int(s * 16.0));
    Label_X->move(x - Label_X->width() >= 1 ? x - Label_X->width() : 0, Label_X->y());
    Label_Y->move(2, y + Label_Y->height() < chart->height() ? y : chart->height() - Label_Y->height());
    Label_X->raise();
    Label_Y->raise();
}
