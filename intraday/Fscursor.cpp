// The intraday view's crosshair: the cursors across the charts, the tags at the mouse and under
// the line, the legends of the minute under them, and the main chart's time and value labels.
#include "intraday/Fsview.h"

#include "chart/ChartFormat.h"
#include "platform/ErrorLog.h"
#include "platform/Numbers.h"
#include "viewkit/Commchart.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- cursors

void TIntradayView::ChartTool_MChange(double x)
{
    if (!syncing_)
        SyncCursorTools(ChartTool_M, x);
    const int idx = FindNearestIndexSorted(Series_NEW, x);
    if (idx >= 0)
        ShowLabelsAt(idx);
    publishCursorMinute(ChartTool_M->active() ? idx : -1);
}

void TIntradayView::publishCursorMinute(int idx)
{
    // The minute under the cursor as the lines draw it, for a script to hold the legends to;
    // empty while the cursors are off.
    QVariantMap minute;
    if (idx >= 0 && pass_ && size_t(idx) < pass_->shown.RawTime().size() && idx < Series_NEW->count()) {
        minute[QStringLiteral("time")] = QString::fromStdString(pass_->shown.RawTime()[size_t(idx)]);
        minute[QStringLiteral("price")] = Series_NEW->yValue(idx);
        if (AvgSeries && idx < AvgSeries->count())
            minute[QStringLiteral("average")] = AvgSeries->yValue(idx);
    }
    if (property("vtCrosshairBar") != QVariant(minute))
        setProperty("vtCrosshairBar", minute);
}

void TIntradayView::SyncCursorTools(TCursorTool *source, double x)
{
    syncing_ = true;
    for (size_t i = 0; i < Charts.size(); ++i) {
        TCursorTool *tool = CursorTools[i];
        if (tool == source || !Charts[i]->isVisibleTo(this))
            continue;
        const double old = tool->xValue();
        if (old != x || std::isnan(old) || std::isnan(x))
            tool->setXValue(x);
    }
    syncing_ = false;
}

void TIntradayView::SetCursorStyles(int chartIndex)
{
    if (chartIndex < 0 || size_t(chartIndex) >= CursorTools.size() || CursorTools[size_t(chartIndex)]->style == cssBoth)
        return;
    for (size_t i = 0; i < CursorTools.size(); ++i)
        CursorTools[i]->setStyle(int(i) == chartIndex ? cssBoth : cssVertical);
}

void TIntradayView::Chart_MDblClick()
{
    const bool on = !ChartTool_M->active();
    for (TCursorTool *t : CursorTools)
        t->setActive(on);
    if (!on) {
        HideCursorTags();
        publishCursorMinute(-1);
        // The legends go back to the newest minute at once, not at the next pass.
        if (ShownCount() > 0)
            ShowLabelsAt(ShownCount() - 1);
    }
}

void TIntradayView::ShowLabelsAfterPass()
{
    if (ShownCount() <= 0)
        return;
    if (!ChartTool_M->active()) {
        ShowLabelsAt(ShownCount() - 1);
        return;
    }
    // The crosshair stands on a minute of the session (its x is the minute's slot): the legends
    // show that minute's values as this pass has them, the live minute's newest price included.
    const int idx = FindNearestIndexSorted(Series_NEW, ChartTool_M->xValue());
    if (idx >= 0)
        ShowLabelsAt(idx);
    publishCursorMinute(idx);
}

void TIntradayView::HideCursorTags()
{
    tagChart_ = nullptr;
    for (QLabel *l : {Label_X, Label_Y})
        if (l)
            l->hide();
    coverAxesWithTags();
}

void TIntradayView::coverAxesWithTags()
{
    // The axis labels under a tag on screen give way to it (the tags are opaque and the label
    // would show cut at its edge).
    for (TChart *c : Charts) {
        std::vector<QRect> covers;
        for (QLabel *l : {Label_X, Label_Y})
            if (l && l->parentWidget() == c && !l->isHidden())
                covers.push_back(l->geometry());
        c->setAxisCovers(std::move(covers));
    }
}

void TIntradayView::ShowCursorTags(TChart *chart, int x, int y)
{
    if (!chart || !Label_X || !Label_Y)
        return;
    if (!ChartTool_M->active() || !chart->chartRect().contains(QPoint(x, y))) {
        HideCursorTags();
        return;
    }
    tagChart_ = chart;
    tagValue_ = chart->rightAxis()->calcPosPoint(y);
    PlaceCursorTags();
}

void TIntradayView::PlaceCursorTags()
{
    TChart *chart = tagChart_;
    if (!chart || !Label_X || !Label_Y || !ChartTool_M->active())
        return;
    vt::logged(settings_.logPrefix, "cursor tags>", [&] {
        chart->layoutAxes();
        const QRect plot = chart->chartRect();
        // The value of the chart under the mouse, in the contract's decimals on the price chart.
        const std::string f = priceFormatOf(Code);
        const QString pattern = chart != Chart_M ? chart->rightAxis()->valueFormat()
                                : f.empty()      ? QStringLiteral("0.00")
                                                 : QString::fromLatin1(f.c_str());
        if (Label_Y->parentWidget() != chart)
            Label_Y->setParent(chart);
        Label_Y->setText(chartFormatFloat(pattern, tagValue_));
        const int yw = QFontMetrics(Label_Y->font()).horizontalAdvance(Label_Y->text()) + 6;
        const int yh = QFontMetrics(Label_Y->font()).height() + 2;
        const int y = chart->rightAxis()->calcYPosValue(tagValue_);
        Label_Y->setGeometry(std::min(plot.right() + 1, chart->width() - yw),
                             std::clamp(y - yh / 2, 0, chart->height() - yh), yw, yh);
        Label_Y->show();
        Label_Y->raise();

        // Under the line on the main chart's time axis, the minute the legends show: the market's
        // minute nearest the line (a minute it has no record of reads as the one the values are
        // of); without records, the slot's time.
        const double x = ChartTool_M->xValue();
        const int idx = FindNearestIndexSorted(Series_NEW, x);
        std::string key;
        if (pass_ && idx >= 0 && size_t(idx) < pass_->shown.RawTime().size() &&
            pass_->shown.RawTime()[size_t(idx)].size() >= 10)
            key = pass_->shown.RawTime()[size_t(idx)].substr(6, 4);
        else if (const int slot = int(std::lround(x)); slot >= 0 && slot < SessionSlots->Count())
            key = SessionSlots->Slots()[size_t(slot)];
        if (key.size() != 4) {
            Label_X->hide();
            coverAxesWithTags();
            return;
        }
        if (Label_X->parentWidget() != Chart_M)
            Label_X->setParent(Chart_M);
        Chart_M->layoutAxes();
        Label_X->setText(QString::fromLatin1(key.substr(0, 2).c_str()) + QLatin1Char(':') +
                         QString::fromLatin1(key.substr(2, 2).c_str()));
        const int xw = QFontMetrics(Label_X->font()).horizontalAdvance(Label_X->text()) + 6;
        const int xh = QFontMetrics(Label_X->font()).height() + 2;
        const QRect mplot = Chart_M->chartRect();
        const int px = Chart_M->bottomAxis()->calcXPosValue(x);
        Label_X->setGeometry(std::clamp(px - xw / 2, mplot.left(), std::max(mplot.left(), mplot.right() + 1 - xw)),
                             std::min(mplot.bottom() + 1, Chart_M->height() - xh), xw, xh);
        Label_X->show();
        Label_X->raise();
        coverAxesWithTags();
    });
}

// ---------------------------------------------------------------- axes and labels

void TIntradayView::DrawTimeAxisLabels(TChart *chart)
{
    if (!chart)
        return;
    std::vector<TAxisLabelItem> items;
    for (const fs::TTimeLabel &l : fs::TimeAxisTable(SessionKey, settings_.compact)) {
        const int i = SessionSlots->IndexOf(l.slot);
        if (i >= 0)
            items.push_back({double(i), QString::fromLatin1(l.caption), false, QColor()});
    }
    chart->bottomAxis()->setItems(std::move(items));
}

void TIntradayView::AlignMainAxes(TChart *chart, int divisions)
{
    vt::logged(settings_.logPrefix, "alignaxes m>", [&] {
        if (!chart || !pass_ || pass_->ShownCount() <= 0 || !Series_NEW || Series_NEW->count() == 0)
            return;
        const auto r = fs::MainAxisRange(pass_->priceLow, pass_->priceHigh, RefPrice, divisions);
        if (!r)
            return;
        const int n = divisions < 1 ? 4 : divisions;
        const std::string f = priceFormatOf(Code);
        const QString pattern = f.empty() ? QStringLiteral("0.00") : QString::fromLatin1(f.c_str());
        // The labels stand at the divisions, so the reference price sits on the middle one: prices on
        // the left, their change from the reference in per cent on the right, each above the
        // reference in the up colour, below it in the down colour, grey on it. Without a reference
        // the prices keep the axis colour and the right side stays empty.
        const TThemeColors &t = Theme();
        const bool ref = RefPrice > 0 && std::isfinite(RefPrice);
        const QColor grey(128, 128, 128);
        auto colour = [&](double v) {
            return !ref ? QColor() : v > RefPrice ? t.kup_color : v < RefPrice ? t.kdown_color : grey;
        };
        for (TChartAxis *a : {chart->leftAxis(), chart->rightAxis()}) {
            a->setMinMax(r->lo, r->hi);
            a->setIncrement(r->increment);
        }
        // Given whole, so labels that stay as they were keep the picture.
        std::vector<TAxisLabelItem> prices, changes;
        for (int k = 0; k <= n; ++k) {
            const double v = k == n ? r->hi : r->lo + k * r->increment;
            // The text's own value: the colour follows the number shown, as a trader reads it.
            const QString price = chartFormatFloat(pattern, v);
            double shown = v;
            vt::tryParseDouble(price.toStdString(), shown);
            prices.push_back({v, price, false, colour(shown)});
            if (ref)
                changes.push_back({v, chartFormatFloat(QStringLiteral("+0.00%;-0.00%"), (shown - RefPrice) * 100 / RefPrice),
                                   false, colour(shown)});
        }
        chart->leftAxis()->setItems(std::move(prices));
        chart->rightAxis()->setItems(std::move(changes));
    });
}

void TIntradayView::ShowLabelsAt(int index)
{
    vt::logged(settings_.logPrefix, "showlabelat>", [&] {
        if (!pass_ || index < 0 || index >= pass_->ShownCount() || size_t(index) >= pass_->shown.RawTime().size())
            return;
        labelIndex_ = index;
        const std::string f = priceFormatOf(Code);
        const QString pattern = QString::fromLatin1(f.c_str());
        ShowSeriesValueLabel(this, MainLabels[0], Series_NEW, index, pattern, 4 + kLabelMargin);
        ShowSeriesValueLabel(this, MainLabels[1], AvgSeries, index, pattern, 4 + kLabelMargin);
        const double amp = fs::AmplitudePercent(pass_->priceLow, pass_->priceHigh);
        const QString ampText = chartFormatFloat(settings_.compact ? QStringLiteral("+0.00;-0.00") : QStringLiteral("0.00"),
                                                 amp) +
                                QStringLiteral("%");
        const std::string &t = pass_->shown.RawTime()[size_t(index)];
        const QString hhmm = t.size() >= 10 ? QString::fromLatin1(t.substr(6, 2).c_str()) + QStringLiteral(":") +
                                                  QString::fromLatin1(t.substr(8, 2).c_str())
                                            : QString();
        MainLabels[2]->setText(hhmm);
        MainLabels[3]->setText(QStringLiteral("幅:") + ampText);
        for (int k : {2, 3}) {
            QPalette pal = MainLabels[size_t(k)]->palette();
            pal.setColor(QPalette::WindowText, Theme().label_bt);
            MainLabels[size_t(k)]->setPalette(pal);
            MainLabels[size_t(k)]->show();
            FitLabelWidth(this, MainLabels[size_t(k)], 4 + kLabelMargin);
        }
    });
}
