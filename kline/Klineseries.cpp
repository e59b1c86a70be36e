// The series of the indicator ids on the panes: created, moved, freed and coloured by each id's kind.
#include "kline/Klinecore.h"

#include "common/Indicators.h"
#include "kline/Indicatorkinds.h"
#include "viewkit/Commchart.h"

// The id indexes series_ directly, so callers pass one in range. Emptying the list at the end
// leaves no freed pointers behind, and a second call finds nothing to do.
void TKlineCore::freeSeriesOf(int id)
{
    for (TChartSeries *s : series_[size_t(id)]) {
        if (!s)
            continue;
        // Each cursor tool is told before the delete, while the pointer is still valid.
        for (TCursorTool *t : cursorTools)
            if (t)
                t->forgetSeries(s);
        delete s;
    }
    series_[size_t(id)].clear();
}

void TKlineCore::ApplySignalIcons()
{
    for (int id = 0; id < itNone; ++id) {
        const kline::TIndicatorKind *kind = kline::KindOf(id);
        const auto &v = series_[size_t(id)];
        if (!kind || !kind->band || v.size() < 2)
            continue;
        // The long picture goes to the second-last series and the short one to the last, so a band
        // kind's build must leave its signal series at the end in that order. A series of another
        // type casts to null and is left alone.
        auto *longS = dynamic_cast<TImagePointSeries *>(v[v.size() - 2]);
        auto *shortS = dynamic_cast<TImagePointSeries *>(v[v.size() - 1]);
        if (longS && env_.signalPicture)
            longS->setPicture(kline::SignalPixmap(env_, true));
        if (shortS && env_.signalPicture)
            shortS->setPicture(kline::SignalPixmap(env_, false));
    }
}

void TKlineCore::BuildIndicatorSeries(int id, bool shown, int pane)
{
    if (id < 0 || id >= itNone)
        return;
    // Hiding comes before the pane check, so an id's series are freed whatever pane is passed.
    if (!shown) {
        freeSeriesOf(id);
        return;
    }
    if (pane < 0 || pane >= kPanes)
        return;
    TChart *chart = charts[size_t(pane)];
    std::vector<int> params;
    if (const TIndicatorGroup *g = FindGroup(indicatorGroups, groupKey))
        if (size_t(pane) < g->indicators.size())
            params = g->indicators[size_t(pane)].params;
    // The text is made here because params is moved into the kit further down.
    const QString paramText = QString::fromStdString(ParamText(params));

    if (QLabel *title = titleLabels[size_t(pane)]) {
        const TIndicatorInfo *info = FindIndicatorInfo(id);
        title->setText(settings_.paneTitle
                           ? settings_.paneTitle(id, paramText)
                           : QString::fromUtf8(info->paneTitle) + (info->titleParams ? paramText : QString()));
        title->adjustSize();
        title->resize(title->width() + 5, title->height());
    }

    const kline::TIndicatorKind *kind = kline::KindOf(id);
    if (!kind)
        return;
    kline::TSeriesKit kit(*this, chart, series_[size_t(id)], std::move(params));
    kind->build(kit);
    // Colouring follows the build because it works on the id's series list.
    ApplySeriesTheme(id);
    if (kind->band)
        SendSeriesToBack(chart, QString::fromLatin1(kind->band));
}

void TKlineCore::ApplySeriesTheme(int id)
{
    if (const kline::TIndicatorKind *kind = kline::KindOf(id))
        kind->theme(kline::TThemeKit(series_[size_t(id)], Theme()));
}
