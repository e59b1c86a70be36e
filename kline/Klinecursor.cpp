// The K-line panes' crosshair: one cursor per pane kept on one bar, the value legends and the tip
// panel of that bar, the value and time read-outs at the mouse, and the bottom-axis labels.
#include "kline/Klinecore.h"

#include "chart/ChartFormat.h"
#include "common/Commfun.h"
#include "kline/Klinetip.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "viewkit/Commchart.h"

#include <QCursor>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {

const char *const kAxisLabelTags[TKlineCore::kPanes] = {"chart m axislabel>",      "chart f1 axislabel>",
                                                        "chart f2 get axislabel>", "chart f3 axislabel>",
                                                        "chart f4 axislabel>",     "chart f5 axislabel>"};

int textWidth(const QLabel *l)
{
    return QFontMetrics(l->font()).horizontalAdvance(l->text());
}

// The time read-out of a bar's time code: day of month, hour and minute ("27/15:00").
QString timeTagText(const std::string &t)
{
    return QString::fromStdString(t.substr(4, 2) + "/" + t.substr(6, 2) + ":" + t.substr(8, 2));
}

// Moves a read-out into the pane it serves; a label that is already there is left alone.
void adopt(QLabel *l, QWidget *pane)
{
    if (l->parentWidget() != pane)
        l->setParent(pane);
    if (l->isHidden())
        l->show();
    l->raise();
}

} // namespace

namespace kline {

std::optional<QString> LegendText(const QString &title, const std::vector<double> &values, int index)
{
    if (title.isEmpty() || index < 0 || size_t(index) >= values.size())
        return std::nullopt;
    const double v = values[size_t(index)];
    if (!std::isfinite(v))
        return title + QLatin1Char(':');
    QString text = title + QLatin1Char(':') + chartFormatFloat(QStringLiteral("0.00"), v);
    if (index > 0) {
        const double prev = values[size_t(index) - 1];
        if (std::isfinite(prev))
            text += prev <= v ? QStringLiteral("↑") : QStringLiteral("↓");
    }
    return text;
}

namespace {
// Position of the point whose X is bar (points in rising X), or -1.
int pointOfBar(const std::vector<double> &xs, int bar)
{
    if (bar < 0)
        return -1;
    if (size_t(bar) < xs.size() && xs[size_t(bar)] == double(bar))
        return bar;
    const auto it = std::lower_bound(xs.begin(), xs.end(), double(bar));
    return it != xs.end() && *it == double(bar) ? int(it - xs.begin()) : -1;
}
} // namespace

std::optional<QString> LegendTextAtBar(const QString &title, const std::vector<double> &xs,
                                       const std::vector<double> &ys, int bar)
{
    if (title.isEmpty() || bar < 0)
        return std::nullopt;
    const int k = pointOfBar(xs, bar);
    if (k < 0 || size_t(k) >= ys.size())
        return std::nullopt;
    const double v = ys[size_t(k)];
    if (!std::isfinite(v))
        return title + QLatin1Char(':');
    QString text = title + QLatin1Char(':') + chartFormatFloat(QStringLiteral("0.00"), v);
    const int j = bar > 0 ? pointOfBar(xs, bar - 1) : -1;
    if (j >= 0 && size_t(j) < ys.size() && std::isfinite(ys[size_t(j)]))
        text += ys[size_t(j)] <= v ? QStringLiteral("↑") : QStringLiteral("↓");
    return text;
}

bool LabelsByDate(std::string_view period)
{
    return period == "day";
}

void AddMonthStarts(std::vector<std::string> &labelTimes, int firstIndex, const std::vector<std::string> &barTimes)
{
    const int n = int(barTimes.size());
    if (firstIndex < 0 || firstIndex >= n)
        return;
    // yyMM of the bar before, compared as four characters of the time code.
    auto month = [&](int i) { return std::string_view(barTimes[size_t(i)]).substr(0, 4); };
    for (int i = firstIndex + 8; i < n; ++i) {
        if (barTimes[size_t(i)].size() < 10 || barTimes[size_t(i - 1)].size() < 10 || month(i) == month(i - 1))
            continue;
        if (std::find(labelTimes.begin(), labelTimes.end(), barTimes[size_t(i)]) == labelTimes.end())
            labelTimes.push_back(barTimes[size_t(i)]);
    }
}

QString BottomAxisLabel(const QString &labelText, int valueIndex, double firstVisible,
                        const std::vector<std::string> &labelTimes, bool byDate)
{
    if (labelText.size() != 10)
        return QString();
    char code[10];
    for (int k = 0; k < 10; ++k) {
        const char16_t c = labelText[k].unicode();
        if (c > 127)
            return QString();
        code[k] = char(c);
    }
    const std::string_view key(code, 10);
    if (std::find(labelTimes.begin(), labelTimes.end(), key) == labelTimes.end())
        return QString();
    const QString date = labelText.mid(2, 2) + QLatin1Char('/') + labelText.mid(4, 2);
    if (double(valueIndex) == firstVisible)
        return QStringLiteral("  ") + date;
    if (byDate)
        return date;
    return labelText.mid(6, 2) + QLatin1Char(':') + labelText.mid(8, 2);
}

} // namespace kline

double TKlineCore::screenScale() const
{
    const double s = env_.screenScale ? env_.screenScale() : 1.0;
    return s > 0 ? s : 1.0;
}

void TKlineCore::wirePane(int p)
{
    TChart *c = charts[size_t(p)];
    c->setFocusPolicy(Qt::ClickFocus);
    c->installEventFilter(this);
    c->onMouseMove = [this](TChart *ch, Qt::KeyboardModifiers, int x, int y) {
        if (ch == charts[0]) {
            vt::logged(settings_.logPrefix, "chart m mousemove>", [&] {
                if (shownOnce)
                    Biaozhu(ch, x, y);
            });
        } else {
            Biaozhu_FT(ch, x, y);
        }
    };
    if (p == 0)
        c->onDblClick = [this](TChart *) { ToggleCrosshair(); };
    c->onAfterDraw = [this, p](TChart *ch) { paneAfterDraw(p, ch); };
    if (p == 0)
        // The last-price marker stands on the price axis: the value labels it meets give way, where
        // they stand (an end label slides inside the pane).
        c->onAxisCovers = [this](const TChart *ch, std::vector<QRect> &boxes) {
            QRect box;
            QString price;
            if (LastPriceMarker(ch, box, price))
                boxes.push_back(box);
        };
    c->onGetAxisLabel = [this, p](TChartAxis *axis, TChartSeries *, int valueIndex, QString &text) {
        vt::logged(settings_.logPrefix, kAxisLabelTags[p], [&] {
            if (p == 0 && axis && axis == charts[0]->rightAxis())
                return;
            if (!axis || !axis->parentChart() || !axis->parentChart()->isVisible() || !axis->isHorizontal() || valueIndex < 0)
                return;
            text = FormatBottomAxisLabel(text, valueIndex);
        });
    };
    cursorTools[size_t(p)]->onChange = [this, p](TCursorTool *t, int, int, double xValue, double, TChartSeries *s, int) {
        // Only the cursor of the pane under the mouse drives the others; the moves it causes stop here.
        if (movingCursors_ || !t || !s || activeChart != charts[size_t(p)])
            return;
        SyncCursors(t, s, xValue);
    };
}

bool TKlineCore::eventFilter(QObject *watched, QEvent *event)
{
    auto *c = qobject_cast<TChart *>(watched);
    const auto it = c ? std::find(charts.begin(), charts.end(), c) : charts.end();
    if (it == charts.end())
        return QWidget::eventFilter(watched, event);
    const size_t p = size_t(it - charts.begin());
    switch (event->type()) {
    case QEvent::Resize:
        if ((Label_Y && Label_Y->parentWidget() == c) || (Label_X && Label_X->parentWidget() == c))
            followReadouts();
        break;
    case QEvent::MouseMove:
        // Before the chart moves its cursor, so that cursor's change event finds its pane active.
        activeChart = c;
        if (cursorTools[p]->style != cssBoth)
            SetCursorStyles(cursorTools[p]);
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            StepCursor(key == Qt::Key_Left ? -1 : 1);
            return true;
        }
        if (key == Qt::Key_Escape && CrosshairOn()) {
            HideCrosshair();
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- legends and tip panel

void TKlineCore::placeLegends(int pane)
{
    QWidget *strip = legendStrips[size_t(pane)];
    const auto &row = legendLabels[size_t(pane)];
    int x = 0;
    for (QObject *o : strip->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isHidden() && !qobject_cast<TPaintBox *>(w) && std::find(row.begin(), row.end(), w) == row.end())
            x = std::max(x, w->geometry().right() + 1);
    }
    // The legend ends at the last item that fits left of the value-axis separator; the items
    // after it are left out whole rather than cut, and taken in again once they fit.
    const int limit = strip->width() - 45;
    bool full = false;
    auto &crowded = crowdedOut_[size_t(pane)];
    for (size_t k = 0; k < row.size(); ++k) {
        QLabel *l = row[k];
        if (!l || (l->isHidden() && !crowded[k]))
            continue;
        x += 5;
        full = full || x + l->width() > limit;
        crowded[k] = full;
        if (full) {
            l->hide();
            continue;
        }
        l->setGeometry(x, 0, l->width(), 15);
        l->show();
        x += l->width();
    }
}

void TKlineCore::ShowLabelAt(int index)
{
    if (index < 0)
        return;
    vt::logged(settings_.logPrefix, "show label at>", [&] {
        for (int p = 0; p < kPanes; ++p) {
            TChart *c = charts[size_t(p)];
            if (!c || !c->isVisibleTo(this))
                continue; // a hidden pane keeps what its legends show
            const int n = c->seriesCount();
            for (int k = 0; k < int(legendLabels[size_t(p)].size()); ++k) {
                QLabel *l = legendLabels[size_t(p)][size_t(k)];
                if (!l)
                    continue;
                bool &crowded = crowdedOut_[size_t(p)][size_t(k)];
                if (k >= n) {
                    l->hide();
                    crowded = false;
                    continue;
                }
                TChartSeries *s = c->series(k);
                if (!s)
                    continue;
                const auto text = kline::LegendTextAtBar(s->title(), s->xValues(), s->yValues(), index);
                if (!text) {
                    l->hide();
                    crowded = false;
                    continue;
                }
                // Measured only when the text changes: a pass that moves nothing lays out nothing.
                if (l->text() != *text || l->height() != 15) {
                    l->setText(*text);
                    l->resize(textWidth(l) + 5, 15);
                }
                if (l->palette().color(QPalette::WindowText) != s->color()) {
                    QPalette pal = l->palette();
                    pal.setColor(QPalette::WindowText, s->color());
                    l->setPalette(pal);
                }
                // One left out for want of room stays out of sight until the row is placed: shown
                // here and hidden again there, it would be shown and hidden on every drawing, and
                // each change of a widget's visibility asks the X server where the mouse is.
                if (!crowded)
                    l->show();
            }
            placeLegends(p);
        }
        if (tipPanel && pass_)
            tipPanel->Fill(pass_->bars, index, tipPriceFormat(), Theme().kup_color, Theme().kdown_color);
        PublishState("vtPanelIndex", index);
    });
}

// ---------------------------------------------------------------- cursors

void TKlineCore::SetCursorStyles(TCursorTool *tool)
{
    for (TCursorTool *t : cursorTools) {
        const TCursorToolStyle want = t == tool ? cssBoth : cssVertical;
        if (t && t->style != want)
            t->setStyle(want);
    }
}

void TKlineCore::SyncCursors(TCursorTool *tool, TChartSeries *series, double x)
{
    movingCursors_ = true;
    try {
        for (int i = 0; i < kPanes; ++i) {
            TCursorTool *t = cursorTools[size_t(i)];
            if (!t || t == tool || !charts[size_t(i)]->isVisibleTo(this))
                continue;
            if (std::fabs(t->xValue() - x) > 0.1)
                t->setXValue(x);
        }
    } catch (...) {
        movingCursors_ = false;
        throw;
    }
    movingCursors_ = false;
    publishCrosshair();
    if (!series)
        return;
    const int k = FindNearestIndex(series, x);
    if (k >= 0 && k < series->count())
        ShowLabelAt(k);
}

void TKlineCore::setAllCursors(double x)
{
    movingCursors_ = true;
    for (int i = 0; i < kPanes; ++i)
        if (TCursorTool *t = cursorTools[size_t(i)]; t && std::fabs(t->xValue() - x) > 0.1)
            t->setXValue(x);
    movingCursors_ = false;
}

int TKlineCore::CursorBar() const
{
    if (!Series_K || Series_K->count() == 0)
        return -1;
    return FindNearestIndex(Series_K, cursorTools[0]->xValue());
}

void TKlineCore::PublishState(const char *name, const QVariant &value) const
{
    if (stateHost && stateHost->property(name) != value)
        stateHost->setProperty(name, value);
}

void TKlineCore::publishCrosshair()
{
    if (!stateHost)
        return;
    const bool on = CrosshairOn();
    const int k = on ? CursorBar() : -1;
    PublishState("vtCrosshairIndex", k);
    PublishState("vtCrosshairTag", on && Label_X && !Label_X->isHidden() ? Label_X->text() : QString());
    // The bar under the crosshair as the candles draw it, for a script to hold the tip panel to.
    QVariantMap bar;
    if (k >= 0 && pass_ && size_t(k) < pass_->barTimes.size() && k < Series_K->count()) {
        const size_t i = size_t(k);
        bar[QStringLiteral("time")] = QString::fromStdString(pass_->barTimes[i]);
        bar[QStringLiteral("open")] = Series_K->openValues()[i];
        bar[QStringLiteral("high")] = Series_K->highValues()[i];
        bar[QStringLiteral("low")] = Series_K->lowValues()[i];
        bar[QStringLiteral("close")] = Series_K->closeValues()[i];
        if (i < pass_->bars.Volume.size())
            bar[QStringLiteral("volume")] = pass_->bars.Volume[i];
        if (i < pass_->bars.OpenInterest.size())
            bar[QStringLiteral("openInterest")] = pass_->bars.OpenInterest[i];
    }
    PublishState("vtCrosshairBar", bar);
}

void TKlineCore::placeTimeTag(int bar, int x)
{
    if (!shownOnce || !Label_X || shownPanes < 1 || shownPanes > kPanes)
        return;
    TChart *m = charts[0];
    TChart *last = charts[size_t(shownPanes - 1)];
    adopt(Label_X, last);
    Label_X->move(Label_X->x(), std::max(0, last->height() - int(screenScale() * 16)));
    const std::string t = pass_ && bar >= 0 && size_t(bar) < pass_->barTimes.size() ? pass_->barTimes[size_t(bar)]
                                                                                    : std::string();
    if (t.size() >= 10) {
        Label_X->setText(timeTagText(t));
        Label_X->resize(textWidth(Label_X) + 6, Label_X->height());
    }
    Label_X->move(std::max(0, std::min(x, m->width() - Label_X->width())), Label_X->y());
    coverAxesWithReadouts();
}

std::string TKlineCore::tipPriceFormat() const
{
    return settings_.tipPriceFormat.empty() ? priceFormat : settings_.tipPriceFormat;
}

void TKlineCore::followCrosshair(const TKlinePass *before)
{
    const int n = Series_K ? Series_K->count() : 0;
    if (before && pass_ && !before->barTimes.empty() && n > 0) {
        const long old = std::clamp(std::lround(cursorTools[0]->xValue()), 0L, long(before->barTimes.size()) - 1);
        int j = int(old);
        if (before->code == pass_->code && before->period == pass_->period) {
            // The bar it stood on in the pass before, found again by its time: bars dropped before it
            // would otherwise move it onto another bar. A bar gone gives the next one after it.
            const std::vector<std::string> &times = pass_->barTimes;
            const auto it = std::lower_bound(times.begin(), times.end(), before->barTimes[size_t(old)]);
            j = it == times.end() ? int(times.size()) - 1 : int(it - times.begin());
        } else {
            // Another period (or contract): the bar of the same place from the newest, where the
            // bottom window, which ends at the newest bar, shows it at about the same place.
            j = n - int(before->barTimes.size()) + int(old);
        }
        j = std::clamp(j, 0, n - 1);
        if (j != old)
            setAllCursors(double(j));
    }
    const int k = CursorBar();
    if (k < 0)
        return;
    // A cursor left beyond the bars (another contract had more) comes onto the newest one.
    const double x = cursorTools[0]->xValue();
    if (x < -0.5 || x > n - 0.5)
        setAllCursors(double(k));
    placeTimeTag(k, charts[0]->bottomAxis()->calcXPosValue(cursorTools[0]->xValue()));
    ShowLabelAt(k);
    publishCrosshair();
}

std::pair<int, int> TKlineCore::barsInView() const
{
    const TChartAxis *b = charts[0]->bottomAxis();
    const int n = Series_K ? Series_K->count() : 0;
    const int lo = std::clamp(int(std::ceil(b->minimum())), 0, std::max(0, n - 1));
    return {lo, std::clamp(int(std::floor(b->maximum())), lo, std::max(lo, n - 1))};
}

void TKlineCore::keepCrosshairInView()
{
    if (!CrosshairOn() || !Series_K || Series_K->count() == 0)
        return;
    TChartAxis *b = charts[0]->bottomAxis();
    const auto [lo, hi] = barsInView();
    const int k = CursorBar();
    if (k < lo || k > hi) {
        // A bar out of view (the window moved on, or fewer bars are shown): the legends and the tip
        // would show values no candle on screen has.
        const int in = std::clamp(k, lo, hi);
        setAllCursors(double(in));
        ShowLabelAt(in);
        publishCrosshair();
    }
    // The time read-out stays over its bar in the window just set.
    if (Label_X && !Label_X->isHidden())
        placeTimeTag(CursorBar(), b->calcXPosValue(cursorTools[0]->xValue()));
}

void TKlineCore::followReadouts()
{
    if (!CrosshairOn() || !Label_Y || Label_Y->isHidden())
        return;
    auto *c = qobject_cast<TChart *>(Label_Y->parentWidget());
    const auto it = std::find(charts.begin(), charts.end(), c);
    if (it == charts.end() || !c->isVisibleTo(this))
        return;
    const TCursorTool *t = cursorTools[size_t(it - charts.begin())];
    if (t->style != cssBoth)
        return; // the pane shows no horizontal line for the read-out to stand at
    c->layoutAxes();
    const QRect plot = c->chartRect();
    const int y = std::clamp(t->yPixel(), plot.top(), std::max(plot.top(), plot.bottom()));
    if (c == charts[0])
        Biaozhu(c, t->xPixel(), y);
    else
        Biaozhu_FT(c, t->xPixel(), y);
}

void TKlineCore::TakeKeysForCrosshair()
{
    if (CrosshairOn() && isVisible() && !charts[0]->hasFocus())
        charts[0]->setFocus(Qt::OtherFocusReason);
}

void TKlineCore::hideReadouts()
{
    for (QLabel *l : {Label_X, Label_Y})
        if (l)
            l->hide();
    coverAxesWithReadouts();
}

void TKlineCore::coverAxesWithReadouts()
{
    for (TChart *c : charts) {
        if (!c)
            continue;
        std::vector<QRect> covers;
        for (QLabel *l : {Label_X, Label_Y})
            if (l && l->parentWidget() == c && !l->isHidden())
                covers.push_back(l->geometry());
        c->setAxisCovers(std::move(covers));
    }
    if (charts[0] && readoutMeets(charts[0], lastPriceBox_) != lastPriceGaveWay_)
        charts[0]->invalidate();
}

bool TKlineCore::readoutMeets(const TChart *c, const QRect &box) const
{
    return Label_Y && !Label_Y->isHidden() && Label_Y->parentWidget() == c && Label_Y->geometry().intersects(box);
}

void TKlineCore::ClearReadouts()
{
    for (QLabel *l : {Label_X, Label_Y})
        if (l)
            l->clear();
    hideReadouts();
}

void TKlineCore::ToggleCrosshair()
{
    const bool on = !CrosshairOn();
    for (TCursorTool *t : cursorTools)
        t->setActive(on);
    if (tipPanel)
        tipPanel->setVisible(on);
    if (!on)
        hideReadouts();
    if (!on || !Series_K || Series_K->count() == 0) {
        publishCrosshair();
        return;
    }
    // The crosshair starts on the bar under the mouse, else on the newest bar in view.
    TChart *m = charts[0];
    TChartAxis *b = m->bottomAxis();
    const QPoint at = m->mapFromGlobal(QCursor::pos());
    double x = std::min(b->maximum(), double(Series_K->count() - 1));
    if (m->chartRect().contains(at))
        x = b->calcPosPoint(at.x());
    const int k = FindNearestIndex(Series_K, x);
    if (k < 0)
        return;
    setAllCursors(double(k));
    placeTimeTag(k, b->calcXPosValue(double(k)));
    ShowLabelAt(k);
    publishCrosshair();
}

void TKlineCore::HideCrosshair()
{
    for (TCursorTool *t : cursorTools)
        t->setActive(false);
    if (tipPanel)
        tipPanel->hide();
    hideReadouts();
    publishCrosshair();
}

void TKlineCore::StepCursor(int delta)
{
    if (!CrosshairOn() || !Series_K || Series_K->count() == 0)
        return;
    // The crosshair stays within the bars in view: the bottom window always ends at the newest bar
    // (the next drawing puts it back there), so a bar stepped to outside it would show its values
    // in the legends without a line or a time read-out over it.
    TChartAxis *b = charts[0]->bottomAxis();
    const auto [lo, hi] = barsInView();
    const int k = std::clamp(CursorBar() + delta, lo, hi);
    setAllCursors(double(k));
    placeTimeTag(k, b->calcXPosValue(double(k)));
    ShowLabelAt(k);
    publishCrosshair();
}

// ---------------------------------------------------------------- read-outs

void TKlineCore::Biaozhu(TChart *chart, int x, int y)
{
    vt::logged(settings_.logPrefix, "biaozhu>", [&] {
        if (!shownOnce || !chart || !Label_X || !Label_Y || shownPanes < 1 || shownPanes > kPanes)
            return;
        // The read-outs are the crosshair's tags on the axes: without it they would only cover labels.
        if (!CrosshairOn()) {
            hideReadouts();
            return;
        }
        TChart *m = charts[0];
        TChart *last = charts[size_t(shownPanes - 1)];
        const int W = m->width(), H = m->height(), Hb = last->height();
        adopt(Label_Y, m);
        adopt(Label_X, last);
        const int hiTop = H - Label_Y->height();
        Label_Y->setText(QString::fromStdString(vt::formatFloat(priceFormat, m->rightAxis()->calcPosPoint(y))));
        Label_Y->resize(std::max(2, textWidth(Label_Y) + 2), Label_Y->height());
        // At the price axis, and whole: a price wider than the margin (a five-digit index with its
        // decimals) starts further left rather than lose its last digits at the pane's edge.
        Label_Y->move(std::max(0, std::min(W - settings_.mainReadoutMargin, W - Label_Y->width())),
                      hiTop < 0 ? hiTop : std::clamp(y, 0, hiTop));
        Label_X->move(Label_X->x(), std::max(0, Hb - int(screenScale() * 16)));
        if (!pass_ || pass_->barTimes.empty() || m->seriesCount() == 0 || !m->series(0)) {
            coverAxesWithReadouts();
            return;
        }
        const int i = FindNearestIndex(m->series(0), m->bottomAxis()->calcPosPoint(x));
        const std::string t = i >= 0 && size_t(i) < pass_->barTimes.size() ? pass_->barTimes[size_t(i)] : std::string();
        if (t.size() >= 10) {
            Label_X->setText(timeTagText(t));
            Label_X->resize(textWidth(Label_X) + 6, Label_X->height());
        }
        Label_X->move(std::min(x, W - Label_X->width()), Label_X->y());
        coverAxesWithReadouts();
        publishCrosshair();
    });
}

void TKlineCore::Biaozhu_FT(TChart *chart, int, int y)
{
    // Every pointer move over a pane passes here: the label is made once, not on each move.
    static const std::string tag = "Biaozhu_FT> " + vt::gbk("坐标标注异常");
    vt::logged(settings_.logPrefix, tag, [&] {
        if (!shownOnce || !chart || !Label_Y)
            return;
        if (!CrosshairOn()) {
            hideReadouts();
            return;
        }
        const int W = chart->width(), H = chart->height(), h = Label_Y->height();
        adopt(Label_Y, chart);
        // Kept inside the pane at both edges (the top as well as the foot).
        const int top = std::max(0, y + h > H ? H - h : y);
        Label_Y->setText(chartFormatFloat(QStringLiteral("0.00"), chart->rightAxis()->calcPosPoint(y)));
        Label_Y->resize(textWidth(Label_Y) + int(screenScale() * 2), h);
        Label_Y->move(std::max(0, std::min(W - int(screenScale() * 40), W - Label_Y->width())), top);
        coverAxesWithReadouts();
    });
}

QString TKlineCore::FormatBottomAxisLabel(const QString &labelText, int valueIndex) const
{
    return kline::BottomAxisLabel(labelText, valueIndex, charts[0]->bottomAxis()->minimum(), axisLabelTimes,
                                  kline::LabelsByDate(period));
}
