// The drawn and interactive parts of the detail window: the overlay texts written after every
// paint, the candle colours, the date labels of the bottom axis, the crosshair with its date and
// price boxes, and the tip panel that lists the day under the cursor and can be dragged.
#include "positions/Ccmini2.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "common/Codetable.h"
#include "platform/ErrorLog.h"
#include "platform/Numbers.h"
#include "positions/Seatstats.h"
#include "chart/ChartCanvas.h"
#include "viewkit/Commchart.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

// An empty pattern stands for a code without a registered price format; the number is then written
// by floatToStr.
QString formatText(const std::string &pattern, double v)
{
    return QString::fromStdString(pattern.empty() ? vt::floatToStr(v) : vt::formatFloat(pattern, v));
}

// Value of point i of a series, or nothing when the series is shorter.
bool pointValue(const TChartSeries *s, int i, double &v)
{
    // Callers pass count() - 1 for the newest point, which is -1 for an empty series and is
    // refused here. v is left unchanged in that case.
    if (!s || i < 0 || i >= s->count())
        return false;
    v = s->yValue(i);
    return true;
}

} // namespace

// Needs the chart, candle series and cursor tool from buildChart. The handlers read the window's
// current fields when they run, so they need no renewal after LoadData.
void TFrm_CC_JH2::wireOverlay()
{
    Chart_M->onAfterDraw = [this](TChart *) {
        vt::logged("<ccmini2 - chartm afterdraw>  ", [&] { Chart_MAfterDraw(); });
    };
    // Each candle whole in the colour of its own direction.
    Series_Candle->onGetPointerStyle = [this](TChartSeries *, int i) {
        // The colours belong to the whole series, so they are set anew for the candle about to be
        // drawn. Both the up and the down colour get the same value, which leaves the choice to
        // this comparison alone; a close equal to the open counts as a rise.
        const auto &open = Series_Candle->openValues();
        const auto &close = Series_Candle->closeValues();
        if (i >= 0 && size_t(i) < open.size() && size_t(i) < close.size()) {
            const TThemeColors &t = Theme();
            const QColor c = close[size_t(i)] >= open[size_t(i)] ? t.kup_color : t.kdown_color;
            Series_Candle->upCloseColor = c;
            Series_Candle->downCloseColor = c;
            Series_Candle->pen().color = c;
            Series_Candle->highLowPen.color = c;
        }
        return psRectangle;
    };
    Chart_M->onGetAxisLabel = [this](TChartAxis *axis, TChartSeries *, int index, QString &text) {
        if (axis != Chart_M->bottomAxis() || !Chart_M->isVisible())
            return;
        // The axis maximum is the index of the last charted day, for example 35 with 36 days.
        text = index < 2 ? QString() : positions::DetailDateLabel(DateLabels, index, int(Chart_M->bottomAxis()->maximum()));
    };
    Chart_M->onDblClick = [this](TChart *) { Chart_MDblClick(); };
    ChartTool_M->onChange = [this](TCursorTool *, int x, int y, double xValue, double yValue, TChartSeries *, int) {
        ChartTool_MChange(x, y, xValue, yValue);
    };
}

// Runs after the chart is painted, since it needs the final plot rectangle and candle positions.
// The font colour is state of the canvas, so it is set before each text that needs another one.
void TFrm_CC_JH2::Chart_MAfterDraw()
{
    TCanvas *c = OverlayCanvas(Chart_M, DateCount);
    if (!c)
        return;
    const TThemeColors &t = Theme();
    // The 19 pixels leave out the date row at the bottom. In a chart 519 high h is 500, so seat 1
    // is written at y 100, seat 10 at 460 and neighbours are 40 apart.
    const double h = Chart_M->height() - 19;
    const double s = 16 * ctx_.Scale();
    // The texts on the left stand before the first candle, those on the right after the plot.
    const QRect plot = Chart_M->chartRect();
    // The strip ends one pixel before the left edge of the first candle: with its centre at 60 and
    // a width of 6, that is 56.
    const int strip = Series_Candle->count() > 0
                          ? Chart_M->bottomAxis()->calcXPosValue(0) - Series_Candle->candleWidth / 2 - 1
                          : plot.right();
    const int lineHeight = OverlayLineHeight(c->font.font);
    // The 5 subtracted is the right margin that buildChart gives the chart; the text is aligned to
    // the inner edge of that margin.
    auto rightText = [&](int y, const QString &text) {
        RoomText(c, QRect(plot.right() + 2, y, Chart_M->width() - 5 - plot.right() - 2, lineHeight),
                 Qt::AlignRight | Qt::AlignTop, text);
    };
    c->font.color = t.gray_color;
    StripText(c, 6, 1, QStringLiteral("总"), strip);
    // Nothing charted (fewer days than two, or none): names only, no value read from an empty series.
    double v = 0;
    c->font.color = t.label_bt;
    if (pointValue(Series_CCSUM, Series_CCSUM->count() - 1, v))
        StripText(c, 6, int(s), positions::GeneralNumber(v), strip);
    if (pointValue(Series_BDSUM, Series_BDSUM->count() - 1, v))
        StripText(c, 6, int(s + 15), positions::GeneralNumber(v), strip);
    for (size_t i = 0; i < 10; ++i) {
        const double y = h * (0.2 + 0.08 * double(i));
        c->font.color = t.label_bt;
        StripText(c, 6, int(y + 1), SeatNames[i], strip);
        TLineSeries *line = PositionLines[i];
        TBarSeries *bars = ChangeBars[i];
        if (line->count() == 0 || bars->count() == 0)
            continue;
        c->font.color = t.gray_color;
        StripText(c, 6, int(y + s), AverageText(line), strip);
        const double p = line->yValue(line->count() - 1), ch = bars->yValue(bars->count() - 1);
        c->font.color = t.label_bt;
        // 0.04 of h is half the distance between two seats. With h 500 and y 100 the position
        // stands at 112 and the change at 128, on either side of the band's middle.
        rightText(int(y + h * 0.04 - 8), formatText("0", p));
        c->font.color = ch >= 0 ? t.kup_color : t.kdown_color;
        rightText(int(y + h * 0.04 + 8), formatText("0", ch));
    }
}

// FitPriceAxis measures this very text and Chart_MAfterDraw writes it, so the reserved room and
// the drawn text agree.
QString TFrm_CC_JH2::AverageText(const TLineSeries *line)
{
    return QStringLiteral("均:") + formatText("0", GetSeriesAverage(const_cast<TLineSeries *>(line))); // it only reads
}

// Switches crosshair, boxes and tip together, following the state of the crosshair. If the tip was
// closed by itself, the next double click turns the rest off and the one after it brings
// everything back.
void TFrm_CC_JH2::Chart_MDblClick()
{
    const bool on = !ChartTool_M->active();
    ChartTool_M->setActive(on);
    ChartTool_X->setActive(on);
    ChartTool_Y->setActive(on);
    Panel_TS->setVisible(on);
    if (on)
        Panel_TS->raise();
}

// Turns the cursor position into the nearest charted day, places the date box at the bottom and
// the value box at the right, then hands the index to ShowCursorTip.
void TFrm_CC_JH2::ChartTool_MChange(int x, int y, double xValue, double yValue)
{
    if (!ChartTool_M->active()) {
        ChartTool_X->setActive(false);
        ChartTool_Y->setActive(false);
        return;
    }
    const int i = FindNearestIndexSorted(Series_Candle, xValue);
    // DateLabels holds just the charted days and is the tighter bound; DateCount covers the whole
    // history.
    if (i < 0 || i > DateCount - 1 || size_t(i) >= DateLabels.size())
        return;
    ChartTool_Y->setTop(y);
    const std::string product = ProductKeyOf(Code);
    const std::string format = ctx_.PriceFormatOf(ctx_.MainCodeOf(product));
    // Each box is fitted to the text it is about to show, never to the one it showed before.
    ChartTool_X->setText(positions::MonthDayText(DateLabels[size_t(i)], QStringLiteral("/")));
    ChartTool_Y->setText(formatText(format, yValue));
    FitAnnotationWidth(this, ChartTool_X, 6);
    FitAnnotationWidth(this, ChartTool_Y, 6);
    ChartTool_X->setTop(Chart_M->height() - 15);
    // Uses the width fitted above, so the order matters. In a chart 375 wide, a 33-pixel box at x
    // 350 would end at 383 and is put left of the cursor, at 317.
    ChartTool_X->setLeft(x + ChartTool_X->width() > Chart_M->width() ? x - ChartTool_X->width() : x);
    ChartTool_Y->setLeft(Chart_M->width() - ChartTool_Y->width() - 2);
    ShowCursorTip(i);
}

// i is the X of a charted day, not a row of Stats. It is checked again because this method can
// also be called directly.
void TFrm_CC_JH2::ShowCursorTip(int i)
{
    if (i < 0 || size_t(i) >= DateLabels.size())
        return;
    // The format registered for the window's code itself: a product key has none, and prices
    // are then written in their shortest form.
    const std::string g = ctx_.PriceFormatOf(Code);
    const TThemeColors &t = Theme();
    Label_TS_date->setText(QString::fromStdString(DateLabels[size_t(i)]));
    const std::vector<double> *prices[4] = {&Series_Candle->openValues(), &Series_Candle->highValues(),
                                            &Series_Candle->lowValues(), &Series_Candle->closeValues()};
    for (size_t r = 0; r < 4; ++r)
        TipValues[r]->setText(size_t(i) < prices[r]->size() ? formatText(g, (*prices[r])[size_t(i)]) : QString());
    // A series without point i clears its row, so no value of another day is left standing. Change
    // rows are coloured by sign, with zero as a rise.
    auto put = [&](size_t row, const TChartSeries *s, bool change) {
        double v = 0;
        QLabel *l = TipValues[row];
        if (!pointValue(s, i, v)) {
            l->clear();
            return;
        }
        l->setText(formatText("0", v));
        if (change) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, v >= 0 ? t.kup_color : t.kdown_color);
            l->setPalette(p);
        }
    };
    put(4, Series_CCSUM, false);
    put(5, Series_BDSUM, true);
    // Follows the row order of buildTipPanel: seat 1 fills rows 6 and 7, seat 10 the last two, 24
    // and 25.
    for (size_t k = 0; k < 10; ++k) {
        put(6 + 2 * k, PositionLines[k], false);
        put(7 + 2 * k, ChangeBars[k], true);
    }
}

// Hides the tip alone; the crosshair and its boxes stay on.
void TFrm_CC_JH2::Label_TS_title_CloseClick()
{
    Panel_TS->setVisible(false);
}

// Receives the mouse events of the tip panel, its columns and its labels, and moves the panel as a
// whole whichever of them was pressed.
bool TFrm_CC_JH2::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return TPositionsWindow::eventFilter(watched, event);
    auto *e = static_cast<QMouseEvent *>(event);
    const QPoint pos = e->position().toPoint();
    // The close label acts on release and swallows press and move too, so a drag cannot start on
    // it.
    if (watched == Label_TS_title_Close) {
        if (type == QEvent::MouseButtonRelease)
            Label_TS_title_CloseClick();
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        // The origin is in the coordinates of the pressed widget, which moves along with the
        // panel. With the panel at x 5, a press at 10 and the pointer now at 25, the new left is
        // 20.
        DragOrigin = pos;
        Dragging = true;
    } else if (type == QEvent::MouseMove && Dragging) {
        int left = pos.x() + Panel_TS->x() - DragOrigin.x();
        int top = pos.y() + Panel_TS->y() - DragOrigin.y();
        // Keeps the panel inside the window: with a width of 375 and a panel of 82, left stays
        // between 0 and 293.
        if (left < 0)
            left = 0;
        else if (left + Panel_TS->width() > width())
            left = width() - Panel_TS->width();
        if (top < 0)
            top = 0;
        else if (top + Panel_TS->height() > height())
            top = height() - Panel_TS->height();
        Panel_TS->move(left, top);
        Chart_M->invalidateOverlay();
    } else if (type == QEvent::MouseButtonRelease) {
        Dragging = false;
    }
    // Consuming the event stops Qt from passing it on to the parent widget. The parent's filter
    // would otherwise overwrite DragOrigin with a position in its own coordinates, and the panel
    // would jump.
    return true;
}
