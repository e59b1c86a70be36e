/*
 * Creates, colours and fills the series of the indicators in a K-line window and finds the kind of
 * an id. A kind builds through TSeriesKit, takes its colours through TThemeKit and draws through
 * TDrawKit. These address a series by its position in the id's list, so a kind must keep to one
 * creation order in all three. KindOf serves the panes, and LinesOf gives the worker the narrower
 * half of the same object.
 */
#include "kline/Indicatorkinds.h"

#include "common/Commfun.h"

#include <cmath>
#include <stdexcept>

namespace kline {

QPixmap SignalPixmap(const TKlineEnv &env, bool longMark)
{
    const std::function<std::string()> &setting = longMark ? env.longIcon : env.shortIcon;
    double v = 0;
    // An unset setting, text that is no number, and an infinite or NaN value all end in the same
    // exception. The finite test has to come before the conversion to int, which is undefined for
    // such values.
    if (!setting || !TryTextToDouble(setting(), v) || !std::isfinite(v))
        throw std::runtime_error("icon setting is not a number");
    // The caller must have checked env.signalPicture, as signalPair does: calling an empty
    // std::function throws.
    return QPixmap::fromImage(env.signalPicture(int(std::trunc(v))));
}

void TSeriesKit::right(TChartSeries *s)
{
    s->setVertAxis(aRightAxis);
}

void TSeriesKit::custom(TChartSeries *s, int axis) const
{
    s->setCustomVertAxis(chart->customAxis(axis));
}

TLineSeries *TSeriesKit::line(const QString &name, const QString &title, int width)
{
    // The invalid colour makes the fuller overload leave the series colour alone, so a theme call
    // can supply it later.
    return line(name, title, QColor(), width, [](TChartSeries *) {});
}

void TSeriesKit::band(const char *name)
{
    ensure<TAreaSeries>(QString::fromLatin1(name), [&](TAreaSeries *s, bool created) {
        // Set on every build, because a series moved to another pane needs the custom axis of its
        // new chart. The look below is set once, at creation.
        custom(s, 0);
        if (!created)
            return;
        s->setTitle(QString());
        s->areaLinesPen.visible = false;
        s->linePen().visible = false;
        s->setColorEachPoint(true);
        s->setTag(-1);
    });
}

void TSeriesKit::signalPair(const char *prefix)
{
    const TKlineEnv &env = core.Env();
    // Counts down so that the long mark is created first and the short one takes the next member.
    for (int longMark = 1; longMark >= 0; --longMark) {
        const QString n = QString::fromLatin1(prefix) + (longMark ? QStringLiteral("_Long") : QStringLiteral("_Short"));
        ensure<TImagePointSeries>(n, [&](TImagePointSeries *s, bool created) {
            right(s);
            if (!created)
                return;
            s->setTitle(QString());
            s->pointer().vertSize = 12;
            s->pointer().horizSize = 12;
            // A negative tag keeps the marks out of GetChartVisibleMax and GetChartVisibleMin;
            // otherwise their resting value of -100 could become the pane's minimum.
            s->setTag(-1);
            if (env.signalPicture)
                s->setPicture(SignalPixmap(env, longMark));
        });
    }
}

void TSeriesKit::rangeLine(const QString &name, const QColor &color, int axis)
{
    ensure<THighLowSeries>(name, [&](THighLowSeries *s, bool created) {
        if (axis < 0)
            right(s);
        else
            custom(s, axis);
        if (!created)
            return;
        s->setTitle(QString());
        if (color.isValid())
            s->setColor(color);
    });
}

void TSeriesKit::flatCandle(const QString &name, bool penVisible, int width)
{
    ensure<TCandleSeries>(name, [&](TCandleSeries *s, bool created) {
        right(s);
        if (!created)
            return;
        s->setTitle(QString());
        s->pen().visible = penVisible;
        s->highLowPen.visible = false;
        s->candleWidth = width;
    });
}

void TSeriesKit::diffBars(const QString &name)
{
    ensure<TVolumeSeries>(name, [&](TVolumeSeries *s, bool created) {
        right(s);
        if (!created)
            return;
        s->useOrigin = true;
        s->origin = 0;
        s->setTitle(QString::fromUtf8("差"));
        s->setColorEachPoint(true);
        s->linePen().width = 2;
        s->linePen().cap = Qt::FlatCap;
    });
}

void TThemeKit::colour(size_t k, C c) const
{
    if (TChartSeries *s = at(k))
        s->setColor(t.*c);
}

void TThemeKit::candle(size_t k, C body, C outline, C upDown) const
{
    // The cast gives null both for a member not yet created and for a series of another type, so
    // either is passed over.
    if (auto *s = dynamic_cast<TCandleSeries *>(at(k))) {
        s->setColor(t.*body);
        s->pen().color = t.*outline;
        s->upCloseColor = t.*upDown;
        s->downCloseColor = t.*upDown;
    }
}

void TDrawKit::candle(TChartSeries *s, size_t i, double o, double h, double l, double c)
{
    static const QString noLabel;
    // Unlike the theme's cast this one is unchecked: a non-null s must really be a TCandleSeries.
    if (auto *cs = static_cast<TCandleSeries *>(s))
        cs->addCandle(double(i), o, h, l, c, noLabel);
}

void TDrawKit::highLow(TChartSeries *s, size_t i, double h, double l, const QString &label, const QColor &c)
{
    if (auto *hs = static_cast<THighLowSeries *>(s))
        hs->addHighLow(double(i), h, l, label, c);
}

void TDrawKit::marks(TChartSeries *longS, TChartSeries *shortS, const TFlags &f, size_t i) const
{
    // Flags 0, 1, 1, 0 put a long mark at bar 1 and a short one at bar 3. With a low of 100, an
    // offset of 2 or a first factor of 0.98 both place the long mark at 98; factors win when
    // given. Bar 0 has no predecessor and so never shows a turn.
    double yl = -100, ys = -100;
    if (i >= 1 && i < f.size() && i < bars.Low.size() && i < bars.High.size()) {
        if (!f[i - 1] && f[i])
            yl = factors_ ? bars.Low[i] * factors_->first : bars.Low[i] - offset_;
        else if (f[i - 1] && !f[i])
            ys = factors_ ? bars.High[i] * factors_->second : bars.High[i] + offset_;
    }
    // Both series get a point at every bar, turn or not, which keeps their indexes in step with
    // the bars. The label is read unchecked, so i must lie below the length of lb.
    add(longS, i, yl, lb[i], def);
    add(shortS, i, ys, lb[i], def);
}

void TDrawKit::changeBar(TChartSeries *s, const TSeries &line, size_t i) const
{
    // The first bar has no move to show and gets a column of zero height. Later, a line going from
    // 5 to 8 draws from 8 to 11 in the up colour; no move counts as up.
    if (i == 0) {
        highLow(s, 0, line[0], line[0], lb[0], def);
        return;
    }
    const double d = line[i] - line[i - 1];
    highLow(s, i, line[i], line[i] + d, lb[i], d >= 0 ? t.kup_color : t.kdown_color);
}

const TIndicatorKind *KindOf(int id)
{
    // Built once, at the first lookup, and C++ makes that initialisation thread-safe, which
    // matters as worker and panes share the table. Places that no family fills stay null.
    static const TKindTable kinds = [] {
        TKindTable k{};
        AddTrendKinds(k);
        AddPaneKinds(k);
        AddMoneyKinds(k);
        return k;
    }();
    return id >= 0 && size_t(id) < kinds.size() ? kinds[size_t(id)] : nullptr;
}

const TIndicatorLines *LinesOf(int id)
{
    return KindOf(id);
}

TFitRule FitRuleFor(int id)
{
    const TIndicatorKind *kind = KindOf(id);
    return kind ? kind->fit : TFitRule::Default;
}

} // namespace kline
