#pragma once
// What each indicator id is in a K-line window: the worker's half (Indicatorlines.h: the lines a
// pass computes for it, its record in TKlinePass, and the first bar from which a new pass draws it
// otherwise) and the panes' half: its series and their theme colours, the drawing of a pass into
// them, and how its pane's axes are fitted and labelled. One small class per indicator
// (Trendkinds.cpp, Panekinds.cpp, Moneykinds.cpp); the core's series, drawing and fitting look the
// kind up by id. Names and captions are the catalogue's (common/Indicators.h); the parameters a
// kind computes with are its own and fixed (a group's parameters reach only its pane's caption),
// written in its compute beside the catalogue's default text, which they restate. A new kind is put
// in its id's place by its family's Add...Kinds below (the steps: docs/names.md).
#include "chart/SeriesKinds.h"
#include "kline/Indicatorlines.h"
#include "kline/Klinecore.h"
#include "kline/Klinelayout.h"
#include "shell/ThemeColors.h"

#include <QPixmap>
#include <QString>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kline {

// How the value axis of a pane that shows the indicator is labelled (PaneAxisFormat).
enum class TAxisLabels {
    Price,   // in the contract's price format: lines in price units
    Whole,   // whole numbers (volumes)
    ByRange, // whole from 1000 on, else two decimals
};

// What an indicator's series are built with: the pane's chart, the series of the id (member k is
// the k-th ensured), and the series kinds' usual set-ups.
class TSeriesKit {
public:
    TSeriesKit(TKlineCore &core, TChart *chart, std::vector<TChartSeries *> &series, std::vector<int> params)
        : core(core), chart(chart), params(std::move(params)), series_(series)
    {
    }

    TKlineCore &core;
    TChart *chart;
    const std::vector<int> params; // the group's parameters of the pane

    // Member k of the id's series as a T, created (named, on the pane's chart, setup(s, true)) when it
    // does not exist; an existing one moves to this pane (setup(s, false)). The next call makes member k+1.
    template <class T, class Setup>
    T *ensure(const QString &name, Setup &&setup)
    {
        if (series_.size() <= k_)
            series_.resize(k_ + 1, nullptr);
        T *s = static_cast<T *>(series_[k_]);
        if (!s) {
            s = new T(&core);
            s->setName(name);
            s->setParentChart(chart);
            series_[k_] = s;
            setup(s, true);
        } else {
            if (s->parentChart() != chart)
                s->setParentChart(chart);
            setup(s, false);
        }
        ++k_;
        return s;
    }
    static void right(TChartSeries *s);
    void custom(TChartSeries *s, int axis) const;
    // A line on the right axis; title, colour (when valid) and pen width (when > 0) at its creation,
    // then extra(s).
    template <class Extra>
    TLineSeries *line(const QString &name, const QString &title, const QColor &color, int width, Extra &&extra)
    {
        return ensure<TLineSeries>(name, [&](TLineSeries *s, bool created) {
            right(s);
            if (!created)
                return;
            s->setTitle(title);
            if (color.isValid())
                s->setColor(color);
            if (width > 0)
                s->linePen().width = width;
            extra(s);
        });
    }
    TLineSeries *line(const QString &name, const QString &title, int width = 0);
    // The background band of a trend indicator (coloured per bar, on the first custom axis).
    void band(const char *name);
    // The long and the short mark of a trend indicator (prefix "_Long", prefix "_Short").
    void signalPair(const char *prefix);
    // A high-low range line on the right axis (axis < 0) or a custom one.
    void rangeLine(const QString &name, const QColor &color, int axis);
    // A candle series of flat blocks, drawn without its wicks.
    void flatCandle(const QString &name, bool penVisible, int width);
    // The "差" columns: coloured per point, standing on zero.
    void diffBars(const QString &name);

private:
    std::vector<TChartSeries *> &series_;
    size_t k_ = 0;
};

// The theme colours of an id's series (member k in their order of creation).
class TThemeKit {
public:
    using C = QColor TThemeColors::*;
    TThemeKit(const std::vector<TChartSeries *> &series, const TThemeColors &t) : t(t), series_(series) {}

    const TThemeColors &t;
    TChartSeries *at(size_t k) const { return k < series_.size() ? series_[k] : nullptr; }
    // The series colour of member k (a line's pen, a bar's fill).
    void colour(size_t k, C c) const;
    // A candle series drawn in one colour, with its outline and its up and down fill.
    void candle(size_t k, C body, C outline, C upDown) const;

private:
    const std::vector<TChartSeries *> &series_;
};

// What a pass is drawn into an id's series with: from bar `from` on, one point per bar, each
// labelled with its bar's time code.
class TDrawKit {
public:
    TDrawKit(const std::vector<TChartSeries *> &series, const TKlinePass &pass, size_t from, const TThemeColors &t,
             int pane, double markOffset, std::optional<std::pair<double, double>> markFactors)
        : p(pass), bars(pass.bars), lb(pass.labels), from(from), t(t), pane(pane), series_(series), offset_(markOffset),
          factors_(markFactors)
    {
    }

    const TKlinePass &p;
    const TKSeries &bars;
    const std::vector<QString> &lb;
    const size_t from;
    const TThemeColors &t;
    const int pane; // the pane that shows the id, 0 over the candles
    const QColor def;

    TChartSeries *S(size_t k) const { return k < series_.size() ? series_[k] : nullptr; }
    static void add(TChartSeries *s, size_t i, double y, const QString &label, const QColor &c)
    {
        if (s)
            s->addXY(double(i), y, label, c);
    }
    static void candle(TChartSeries *s, size_t i, double o, double h, double l, double c);
    static void highLow(TChartSeries *s, size_t i, double h, double l, const QString &label, const QColor &c);
    // Long and short marks where the state flag turns; a fixed resting value elsewhere.
    void marks(TChartSeries *longS, TChartSeries *shortS, const TFlags &f, size_t i) const;
    // A column from a line's value to the value it moved by, coloured by the move's sign.
    void changeBar(TChartSeries *s, const TSeries &line, size_t i) const;
    // The length the loops draw: n, cut to the shortest vector given and to the labels.
    template <class... V>
    size_t shortest(size_t n, const V &...v) const
    {
        return std::min({n, size_t(lb.size()), size_t(v.size())...});
    }

private:
    const std::vector<TChartSeries *> &series_;
    double offset_;
    std::optional<std::pair<double, double>> factors_;
};

// What an indicator id is in a K-line window: the worker's half (TIndicatorLines) and the panes'.
class TIndicatorKind : public TIndicatorLines {
public:
    // Creates or moves the id's series onto the pane's chart.
    virtual void build(TSeriesKit &) const = 0;
    // Colours the id's series from the theme (at their creation and at a theme change).
    virtual void theme(const TThemeKit &) const {}
    // Fills the id's series from the pass, from bar kit.from on.
    virtual void draw(const TDrawKit &) const = 0;

    TFitRule fit = TFitRule::Default;
    TAxisLabels axisLabels = TAxisLabels::ByRange;
    // The background band of a trend indicator, sent behind the other series; such an indicator
    // ends its series with the long and the short mark (with their signal pictures), which stand a
    // share of the pass's range off the bars. Null for the others.
    const char *band = nullptr;
};

// A kind whose record is the member Record of the pass.
template <class Lines, Lines TKlinePass::*Record>
class TRecordedKind : public TIndicatorKind {
public:
    void carry(const TKlinePass *previous, TKlinePass &p) const override
    {
        if (previous)
            p.*Record = previous->*Record;
        else
            p.*Record = {};
    }
};

// A kind for every indicator id (itNone follows the last).
using TKindTable = std::array<const TIndicatorKind *, itNone>;
// The kinds of each family, put in their ids' places.
void AddTrendKinds(TKindTable &kinds); // over the candles: KMA, DKX, XL, HLBD, LB, BOLL
void AddPaneKinds(TKindTable &kinds);  // MACD, SSCC, LMSJ, JHQS, BDFX, EXHY
void AddMoneyKinds(TKindTable &kinds); // VOL, the money classes, XLC

// The picture of the long mark (or the short one) that its icon setting numbers ("3", "2.9" reads
// as 3); throws when the setting holds no number. The environment gives the pictures.
QPixmap SignalPixmap(const TKlineEnv &env, bool longMark);

// The kind of an indicator id; null outside 0..17.
const TIndicatorKind *KindOf(int id);

} // namespace kline
