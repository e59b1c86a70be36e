// What the K-line panes paint over their series after each drawing: the right axis line, the guide
// lines of the pane's indicator, and on Chart_M the last-price marker, the support and resistance
// levels and the gold lines at marked tops and bottoms. All read the pass on screen.
#include "kline/Klinecore.h"

#include "common/Commfun.h"
#include "platform/ErrorLog.h"
#include "platform/Numbers.h"
#include "viewkit/Commchart.h"

#include <algorithm>
#include <cmath>

namespace {

const char *const kPaneTags[TKlineCore::kPanes] = {"chartm", "chartf1", "chartf2", "chartf3", "chartf4", "chartf5"};

QString num(const std::string &pattern, double v)
{
    return QString::fromStdString(vt::formatFloat(pattern, v));
}

// The overlays' texts: 宋体 9 on a clear brush.
void textStyle(TCanvas *cv, const QColor &colour)
{
    cv->brush.clear = true;
    cv->font.font.setFamily(QStringLiteral("宋体"));
    cv->font.font.setPointSize(9);
    cv->font.color = colour;
}

QFont overlayFont()
{
    QFont f;
    f.setFamily(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

} // namespace

void TKlineCore::paneAfterDraw(int p, TChart *c)
{
    if (!shownOnce)
        return;
    const std::string tag = settings_.logPrefix + kPaneTags[p] + " after draw> ";
    vt::logged(tag, "01", [&] { DrawRightAxisLine(c, window(), Theme().chart_axis_color, false); });
    vt::logged(tag, "02", [&] { DrawPaneOverlays(c); });
    if (p != 0)
        return;
    vt::logged(tag, "03", [&] { DrawSupportResistance(c); });
    vt::logged(tag, "04", [&] { DrawGoldLines(c); });
}

void TKlineCore::DrawPaneOverlays(TChart *c)
{
    try {
        TCanvas *cv = c ? c->canvas() : nullptr;
        if (!cv || c->seriesCount() == 0)
            return;
        const auto it = std::find(charts.begin(), charts.end(), c);
        if (it == charts.end())
            return;
        const int pane = int(it - charts.begin());
        if (pane == 0) {
            lastPriceBox_ = QRect();
            lastPriceGaveWay_ = false;
        }
        const TIndicatorGroup *g = FindGroup(indicatorGroups, groupKey);
        if (!g || size_t(pane) >= g->indicators.size())
            return; // no entry: no guide lines, and on Chart_M no last-price marker
        const TThemeColors &t = Theme();
        const int left = c->marginLeft(), right = c->rightAxis()->posAxis(), W = c->width();
        const int id = g->indicators[size_t(pane)].id;
        TChartSeries *first = c->series(0);
        if (id == itEXHY) {
            if (first && first->kind() == TChartSeries::kArea && first->count() > 0) {
                cv->pen = TChartPen{QColor(128, 128, 128), 1, Qt::DotLine, true};
                for (double v : {0.0, 10.0, 85.0}) {
                    const int y = c->rightAxis()->calcYPosValue(v);
                    cv->line(left, y, right, y);
                }
            }
        } else if (id == itBDFX) {
            if (first && first->count() > 0 && c->customAxisCount() > 0) {
                cv->pen.color = t.form_color;
                cv->pen.visible = true;
                for (double v : {-60.0, 60.0}) {
                    const int y = c->customAxis(0)->calcYPosValue(v);
                    cv->line(left, y, right, y);
                }
            }
        }
        if (pane != 0 || !Series_K || Series_K->count() == 0)
            return;
        // The last-price marker: a box against the right edge, a dash-dot line, the price.
        QRect box;
        QString price;
        const bool boxShown = LastPriceMarker(c, box, price);
        const int y = c->rightAxis()->calcYPosValue(Series_K->closeValues().back());
        lastPriceBox_ = box;
        lastPriceGaveWay_ = !boxShown;
        cv->brush.clear = true;
        cv->pen = TChartPen{t.label_bt_yellow, 1, Qt::DashDotLine, true};
        cv->line(left, y, W - c->marginRight() - 37, y);
        // The crosshair's value read-out stands on the axis at the mouse height and is opaque: where
        // it meets the box, the box would show as a sliver of frame and digits under it. The level
        // line still shows where the price is; the box is back as soon as the read-out moves on.
        if (!boxShown)
            return;
        textStyle(cv, t.yellow_color);
        cv->brush = TChartBrush{t.form_color, false};
        cv->pen = TChartPen{t.gray_color, 1, Qt::SolidLine, true};
        cv->rectangle(box.left(), box.top(), W, box.bottom() + 1);
        cv->textOut(box.left() + 3, y - 6, price);
        // The marker always shows; the levels and gold-line prices written after it give way to it.
        cv->markBoxes.take(box);
    } catch (...) {
        WriteErrorLog(settings_.logPrefix + "chartadraw> " + (c ? c->objectName().toStdString() : std::string()) +
                      "  " + (pass_ ? pass_->code : std::string()));
    }
}

bool TKlineCore::LastPriceMarker(const TChart *c, QRect &box, QString &price) const
{
    box = QRect();
    if (!c || c != charts[0] || !shownOnce || !Series_K || Series_K->count() == 0 || c->seriesCount() == 0)
        return false;
    const TIndicatorGroup *g = FindGroup(indicatorGroups, groupKey);
    if (!g || g->indicators.empty())
        return false;
    const double p = Series_K->closeValues().back();
    const int y = c->rightAxis()->calcYPosValue(p);
    const double s = screenScale();
    // The box holds the whole price: a five-digit price or two decimals need more than 40 pixels.
    price = num(priceFormat, p);
    const int W = c->width();
    const int boxW = std::max(43, chartTextWidth(overlayFont(), price) + 6);
    box = QRect(W - boxW, int(y - 8 * s), boxW, int(y + 8 * s) - int(y - 8 * s));
    return !readoutMeets(c, box);
}

void TKlineCore::DrawSupportResistance(TChart *c)
{
    vt::logged(settings_.logPrefix, "draw ylzc>", [&] {
        TCanvas *cv = c ? c->canvas() : nullptr;
        if (!showLevels || !cv || c->width() <= 0 || c->height() <= 0 || !Series_K || Series_K->count() <= 10 ||
            !pass_ || pass_->code.size() < 2 || !env_.levels)
            return;
        const std::vector<double> *levels = env_.levels(pass_->code.substr(0, 2));
        if (!levels)
            return;
        const TThemeColors &t = Theme();
        const int W = c->width(), H = c->height();
        textStyle(cv, t.yellow_color);
        cv->pen = TChartPen{t.label_bt, 1, Qt::DotLine, true};
        const int half = cv->textHeight() / 2;
        TChartAxis *axis = Series_K->getVertAxis();
        for (double v : *levels) {
            const int y = axis->calcYPosValue(v);
            if (y < 0 || y > H)
                continue;
            cv->line(47, y, W - 50, y);
            // Beside its line inside the pane, or left out where another text already stands.
            cv->placeText(c->rect(), {QPoint(8, y - half)}, num(priceFormat, v));
        }
    });
}

void TKlineCore::DrawGoldLines(TChart *c)
{
    vt::logged(settings_.logPrefix, "draw hjfg>", [&] {
        TCanvas *cv = c ? c->canvas() : nullptr;
        if (!showGoldLines || !cv || c->width() <= 0 || c->height() <= 0 || !Series_K || Series_K->count() < 11 || !pass_)
            return;
        const int n = Series_K->count();
        const TSignalMarkLines &m = pass_->signalMarkLines;
        if (m.HighMarks.size() < size_t(n) || m.LowMarks.size() < size_t(n))
            return;
        const TThemeColors &t = Theme();
        const int W = c->width(), H = c->height();
        textStyle(cv, t.label_bt_yellow);
        cv->pen = TChartPen{t.yellow_color, 1, Qt::DotLine, true};
        const std::string f = priceFormat.empty() ? std::string("0.00") : priceFormat;
        TChartAxis *h = Series_K->getHorizAxis(), *v = Series_K->getVertAxis();
        const auto &xs = Series_K->xValues();
        const auto &closes = Series_K->closeValues();
        const QRect plot = c->chartRect();
        const int th = cv->textHeight();
        // Only the bars in the bottom-axis window can fall inside the pane.
        int first = 2, last = n - 1;
        Series_K->visibleRange(first, last);
        first = std::max(first, 2);
        for (int i = first; i <= last && i < n; ++i) {
            const bool top = m.HighMarks[size_t(i)] > 0, bottom = m.LowMarks[size_t(i)] > 0;
            if (!top && !bottom)
                continue;
            const int x = h->calcXPosValue(xs[size_t(i)]);
            const double close = closes[size_t(i)];
            const int y = v->calcYPosValue(close);
            if (x < 30 || x >= W || y < 0 || y >= H)
                continue;
            const QString text = num(f, close);
            // The price above a top's line and below a bottom's, else on the other side, else left out.
            const QPoint above(x + 2, y - th - 1), below(x + 2, y + 2);
            if (top) {
                cv->pen.color = t.yellow_color;
                cv->line(x, y, std::min(x + 120, W - 1), y);
                cv->placeText(plot, {above, below}, text);
            }
            if (bottom) {
                cv->pen.color = t.silver_color;
                cv->line(x, y, std::min(x + 120, W - 1), y);
                cv->placeText(plot, {below, above}, text);
            }
        }
    });
}
