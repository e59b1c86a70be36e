// The series recipes of every indicator id: which series, on which axis, with which title and look.
#include "kline/Klinecore.h"

#include "common/Commfun.h"
#include "common/Indicators.h"
#include "viewkit/Commchart.h"

#include <cmath>

namespace {

int iconNumber(const std::function<std::string()> &f)
{
    double v = 0;
    if (!f || !TryTextToDouble(f(), v) || !std::isfinite(v))
        throw std::runtime_error("icon setting is not a number");
    return int(std::trunc(v));
}

} // namespace

void TKlineCore::freeSeriesOf(int id)
{
    for (TChartSeries *s : series_[size_t(id)]) {
        if (!s)
            continue;
        for (TCursorTool *t : cursorTools)
            if (t)
                t->forgetSeries(s);
        delete s;
    }
    series_[size_t(id)].clear();
}

void TKlineCore::ApplySignalIcons()
{
    static const int ids[] = {itDKX, itXL, itHLBD, itLB};
    for (int id : ids) {
        const auto &v = series_[size_t(id)];
        if (v.size() < 2)
            continue;
        auto *longS = dynamic_cast<TImagePointSeries *>(v[v.size() - 2]);
        auto *shortS = dynamic_cast<TImagePointSeries *>(v[v.size() - 1]);
        if (longS && env_.signalPicture)
            longS->setPicture(QPixmap::fromImage(env_.signalPicture(iconNumber(env_.longIcon))));
        if (shortS && env_.signalPicture)
            shortS->setPicture(QPixmap::fromImage(env_.signalPicture(iconNumber(env_.shortIcon))));
    }
}

void TKlineCore::BuildIndicatorSeries(int id, bool shown, int pane)
{
    if (id < 0 || id >= 18)
        return;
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
    const QString paramText = QString::fromStdString(ParamText(params));

    if (QLabel *title = titleLabels[size_t(pane)]) {
        const TIndicatorInfo *info = FindIndicatorInfo(id);
        title->setText(settings_.paneTitle ? settings_.paneTitle(id, paramText)
                                           : QString::fromUtf8(info->paneTitle) + (info->titleParams ? paramText : QString()));
        title->adjustSize();
        title->resize(title->width() + 5, title->height());
    }

    std::vector<TChartSeries *> &v = series_[size_t(id)];
    size_t k = 0;
    // Creates member k when it does not exist; an existing one moves to this pane.
    auto ensure = [&](auto *proto, const QString &name, auto &&setup) {
        using T = std::remove_pointer_t<decltype(proto)>;
        if (v.size() <= k)
            v.resize(k + 1, nullptr);
        T *s = static_cast<T *>(v[k]);
        if (!s) {
            s = new T(this);
            s->setName(name);
            s->setParentChart(chart);
            v[k] = s;
            setup(s, true);
        } else {
            if (s->parentChart() != chart)
                s->setParentChart(chart);
            setup(s, false);
        }
        ++k;
        return s;
    };
    auto right = [](TChartSeries *s) { s->setVertAxis(aRightAxis); };
    auto custom = [chart](TChartSeries *s, int axis) { s->setCustomVertAxis(chart->customAxis(axis)); };
    auto band = [&](const char *name) {
        ensure((TAreaSeries *)nullptr, QString::fromLatin1(name), [&](TAreaSeries *s, bool created) {
            custom(s, 0);
            if (!created)
                return;
            s->setTitle(QString());
            s->areaLinesPen.visible = false;
            s->linePen().visible = false;
            s->setColorEachPoint(true);
            s->setTag(-1);
        });
    };
    auto signalPair = [&](const char *prefix) {
        for (int longMark = 1; longMark >= 0; --longMark) {
            const QString n = QString::fromLatin1(prefix) + (longMark ? QStringLiteral("_Long") : QStringLiteral("_Short"));
            ensure((TImagePointSeries *)nullptr, n, [&](TImagePointSeries *s, bool created) {
                right(s);
                if (!created)
                    return;
                s->setTitle(QString());
                s->pointer().vertSize = 12;
                s->pointer().horizSize = 12;
                s->setTag(-1);
                if (env_.signalPicture)
                    s->setPicture(QPixmap::fromImage(
                        env_.signalPicture(iconNumber(longMark ? env_.longIcon : env_.shortIcon))));
            });
        }
    };
    auto line = [&](const QString &name, const QString &title, const QColor &color, int width,
                    auto &&extra) {
        return ensure((TLineSeries *)nullptr, name, [&](TLineSeries *s, bool created) {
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
    };
    auto noExtra = [](TChartSeries *) {};
    auto rangeLine = [&](const QString &name, const QColor &color, int axis) {
        ensure((THighLowSeries *)nullptr, name, [&](THighLowSeries *s, bool created) {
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
    };
    auto flatCandle = [&](const QString &name, bool penVisible, int width) {
        ensure((TCandleSeries *)nullptr, name, [&](TCandleSeries *s, bool created) {
            right(s);
            if (!created)
                return;
            s->setTitle(QString());
            s->pen().visible = penVisible;
            s->highLowPen.visible = false;
            s->candleWidth = width;
        });
    };
    auto S = [](const char *s) { return QString::fromLatin1(s); };
    auto U = [](const char *s) { return QString::fromUtf8(s); };
    // the "差" columns: coloured per point, standing on zero
    auto diffBars = [&](const QString &name) {
        ensure((TVolumeSeries *)nullptr, name, [&](TVolumeSeries *s, bool created) {
            right(s);
            if (!created)
                return;
            s->useOrigin = true;
            s->origin = 0;
            s->setTitle(U("差"));
            s->setColorEachPoint(true);
            s->linePen().width = 2;
            s->linePen().cap = Qt::FlatCap;
        });
    };

    switch (id) {
    case itKMA:
        for (int i = 0; i < 6; ++i)
            line(S("Series_KMA_") + QString::number(i + 1),
                 size_t(i) < params.size() ? S("MA") + QString::number(params[size_t(i)]) : QString(), QColor(), 0,
                 noExtra);
        break;
    case itDKX:
        band("Series_DKX_BG");
        line(S("Series_DKX_1"), S("DKX"), QColor(), 2, [](TChartSeries *s) { s->setColorEachPoint(true); });
        signalPair("Series_DKX");
        break;
    case itXL:
        band("Series_XL_BG");
        line(S("Series_XL_1"), U("快线"), QColor(), 1, noExtra);
        line(S("Series_XL_2"), U("慢线"), QColor(), 2, [](TChartSeries *s) { s->setColorEachPoint(true); });
        signalPair("Series_XL");
        break;
    case itHLBD:
        band("Series_HLBD_BG");
        line(S("Series_HLBD_1"), U("均线"), QColor(), 1, noExtra);
        ensure((TCandleSeries *)nullptr, S("Series_HLBD_2"), [&](TCandleSeries *s, bool created) {
            right(s);
            if (!created)
                return;
            s->setTitle(U("波段"));
            s->onGetPointerStyle = [this](TChartSeries *series, int i) {
                auto *c = static_cast<TCandleSeries *>(series);
                if (i < 0 || size_t(i) >= c->openValues().size())
                    return psRectangle;
                const QColor col = c->closeValues()[size_t(i)] >= c->openValues()[size_t(i)] ? Theme().fuchsia_color
                                                                                             : Theme().yellow_color;
                c->upCloseColor = c->downCloseColor = col;
                c->pen().color = col;
                c->highLowPen.color = col;
                return psRectangle;
            };
        });
        signalPair("Series_HLBD");
        break;
    case itLB:
        band("Series_LB_BG");
        ensure((TLineSeries *)nullptr, S("Series_LB_1"), [&](TLineSeries *s, bool created) {
            custom(s, 1);
            if (!created)
                return;
            s->setTitle(U("快线"));
            s->linePen().width = 1;
            s->setTag(-1);
        });
        ensure((TLineSeries *)nullptr, S("Series_LB_2"), [&](TLineSeries *s, bool created) {
            custom(s, 1);
            if (!created)
                return;
            s->setTitle(U("慢线"));
            s->setColorEachPoint(true);
            s->linePen().width = 2;
            s->setTag(-1);
        });
        signalPair("Series_LB");
        break;
    case itMACD:
        line(S("Series_MACD_1"), U("快线"), QColor(), 0, [](TChartSeries *s) { s->setColorEachPoint(true); });
        line(S("Series_MACD_2"), U("慢线"), QColor(), 0, [](TChartSeries *s) { s->setColorEachPoint(true); });
        diffBars(S("Series_MACD_3"));
        break;
    case itSSCC: {
        const char *titles[3] = {"多头", "空头", "净"};
        for (int i = 0; i < 3; ++i)
            line(S("Series_SSCC_") + QString::number(i + 1), U(titles[i]), QColor(), 0, [&](TChartSeries *s) {
                s->marks().visible = true;
                s->marks().transparent = true;
                s->marks().drawEvery = 6;
                s->marks().style = smsValue;
            });
        break;
    }
    case itLMSJ: {
        const char *titles[6] = {"MACD", "MACD", "KDJ", "KDJ", "RSI", "RSI"};
        for (int i = 0; i < 8; ++i) {
            ensure((TPointSeries *)nullptr, S("Series_LMSJ_") + QString::number(i + 1),
                   [&](TPointSeries *s, bool created) {
                       right(s);
                       if (!created)
                           return;
                       s->pointer().pen.visible = false;
                       s->setColorEachPoint(true);
                       s->setTag(-1);
                       if (i < 6) {
                           s->setTitle(QString::fromLatin1(titles[i]));
                           s->pointer().vertSize = 5;
                           s->pointer().horizSize = 2;
                       } else {
                           s->setTitle(i == 6 ? U("空") : U("多"));
                           s->pointer().style = i == 6 ? psDownTriangle : psTriangle;
                           s->pointer().vertSize = 4;
                           s->pointer().horizSize = 4;
                       }
                   });
        }
        line(S("Series_LMSJ_9"), U("数目"), QColor(), 0, noExtra);
        break;
    }
    case itJHQS:
        line(S("Series_JHQS_1"), U("红绿"), QColor(), 4, [](TChartSeries *s) { s->setColorEachPoint(true); });
        line(S("Series_JHQS_2"), U("短"), QColor(), 0, noExtra);
        line(S("Series_JHQS_3"), U("长"), QColor(), 0, [](TChartSeries *s) { s->linePen().style = Qt::DotLine; });
        flatCandle(S("Series_JHQS_4"), false, 2);
        flatCandle(S("Series_JHQS_5"), false, 2);
        flatCandle(S("Series_JHQS_6"), true, 3);
        flatCandle(S("Series_JHQS_7"), true, 3);
        flatCandle(S("Series_JHQS_8"), true, 3);
        break;
    case itBDFX:
        diffBars(S("Series_BDFX_3"));
        ensure((TCandleSeries *)nullptr, S("Series_BDFX_1"), [&](TCandleSeries *s, bool created) {
            custom(s, 0);
            if (!created)
                return;
            s->setTitle(U("阶梯"));
            s->pen().visible = false;
            s->highLowPen.visible = false;
            s->downCloseColor = QColor(Qt::blue);
            s->candleWidth = 3;
            s->setTag(-1);
        });
        {
            struct L {
                const char *name, *title;
                Qt::PenStyle style;
                bool each;
            } ls[4] = {{"Series_BDFX_2", "生命线", Qt::SolidLine, true},
                       {"Series_BDFX_4", "能量线", Qt::DotLine, true},
                       {"Series_BDFX_5", "", Qt::SolidLine, false},
                       {"Series_BDFX_6", "", Qt::SolidLine, false}};
            for (const L &l : ls)
                ensure((TLineSeries *)nullptr, S(l.name), [&](TLineSeries *s, bool created) {
                    custom(s, 0);
                    if (created) {
                        s->setTitle(U(l.title));
                        s->linePen().style = l.style;
                        s->setColorEachPoint(l.each);
                        s->setTag(-1);
                    }
                    if (std::string_view(l.name) == "Series_BDFX_4")
                        chart->customAxis(0)->setVisible(false);
                });
        }
        break;
    case itBOLL:
        line(S("Series_BOLL_1"), U("中轨"), QColor(), 0, noExtra);
        line(S("Series_BOLL_2"), U("上轨"), QColor(), 0, noExtra);
        line(S("Series_BOLL_3"), U("下轨"), QColor(), 0, noExtra);
        break;
    case itVOL:
        ensure((TVolumeSeries *)nullptr, S("Series_VOL_1"), [&](TVolumeSeries *s, bool) { right(s); });
        ensure((TLineSeries *)nullptr, S("Series_VOL_2"), [&](TLineSeries *s, bool) { right(s); });
        break;
    case itZJ: {
        const char *names[3] = {"Series_ZJ_1", "Series_ZJ_2", "Series_ZJ_3"};
        const char *titles[3] = {"特大户", "大户", "散户"};
        for (int i = 0; i < 3; ++i)
            ensure((TLineSeries *)nullptr, S(names[i]), [&](TLineSeries *s, bool created) {
                if (i == 0)
                    right(s);
                else
                    custom(s, i - 1);
                if (created) {
                    s->setTitle(U(titles[i]));
                    s->linePen().width = 2;
                }
                if (i > 0) {
                    TChartAxis *a = chart->customAxis(i - 1);
                    if (created || !paneMaximised)
                        a->setPositionPercent(i == 1 ? 33 : 66);
                    a->setVisible(true);
                }
            });
        rangeLine(S("Series_ZJ_4"), QColor(Qt::red), -1);
        rangeLine(S("Series_ZJ_5"), QColor(Qt::magenta), 0);
        rangeLine(S("Series_ZJ_6"), QColor(Qt::darkGreen), 1);
        break;
    }
    case itZJ_TD:
    case itZJ_D:
    case itZJ_S: {
        const char *stem = id == itZJ_TD ? "Series_ZJ_TD_" : id == itZJ_D ? "Series_ZJ_D_" : "Series_ZJ_S_";
        const char *title = id == itZJ_TD ? "特大户" : id == itZJ_D ? "大户" : "散户";
        line(S(stem) + QStringLiteral("1"), U(title), QColor(), 2, noExtra);
        rangeLine(S(stem) + QStringLiteral("2"), QColor(), -1);
        break;
    }
    case itXLC:
        ensure((TAreaSeries *)nullptr, S("Series_XLC_1"), [&](TAreaSeries *s, bool created) {
            right(s);
            if (!created)
                return;
            s->setTitle(U("背离度"));
            s->origin = 0;
            s->useOrigin = true;
            s->linePen().visible = false;
            s->areaLinesPen.visible = false;
            s->setColorEachPoint(true);
        });
        break;
    case itEXHY:
        for (int i = 0; i < 2; ++i)
            ensure((TAreaSeries *)nullptr, S(i == 0 ? "Series_EXHY_1" : "Series_EXHY_2"),
                   [&](TAreaSeries *s, bool created) {
                       right(s);
                       if (!created)
                           return;
                       s->setTitle(i == 0 ? U("多量") : U("空量"));
                       s->useOrigin = true;
                       s->origin = 0;
                       s->areaLinesPen.visible = false;
                       s->transparency = 50;
                       s->setColorEachPoint(true);
                       s->linePen().visible = false;
                       s->areaColor = QColor(Qt::blue);
                   });
        rangeLine(S("Series_EXHY_3"), QColor(), -1);
        line(S("Series_EXHY_4"), U("顶底"), QColor(), 0, [](TChartSeries *s) { s->linePen().style = Qt::DotLine; });
        for (int i = 0; i < 2; ++i)
            ensure((TVolumeSeries *)nullptr, S(i == 0 ? "Series_EXHY_5" : "Series_EXHY_6"),
                   [&](TVolumeSeries *s, bool created) {
                       right(s);
                       if (!created)
                           return;
                       s->useOrigin = true;
                       s->origin = i == 0 ? 120 : -120;
                       s->setTitle(QString());
                       s->linePen().width = 1;
                   });
        break;
    default:
        break;
    }

    ApplySeriesTheme(id);
    if (id == itDKX || id == itXL || id == itHLBD || id == itLB) {
        static const char *const bands[] = {"", "Series_DKX_BG", "Series_XL_BG", "Series_HLBD_BG", "Series_LB_BG"};
        SendSeriesToBack(chart, QString::fromLatin1(bands[id]));
    }
}

void TKlineCore::ApplySeriesTheme(int id)
{
    if (id < 0 || id >= 18)
        return;
    const std::vector<TChartSeries *> &v = series_[size_t(id)];
    const TThemeColors &t = Theme();
    using C = QColor TThemeColors::*;
    auto at = [&](size_t k) { return k < v.size() ? v[k] : nullptr; };
    // The series colour of member k (a line's pen, a bar's fill).
    auto colour = [&](size_t k, C c) {
        if (TChartSeries *s = at(k))
            s->setColor(t.*c);
    };
    // A candle series drawn in one colour, with its outline and its up and down fill.
    auto candle = [&](size_t k, C body, C outline, C upDown) {
        if (auto *s = dynamic_cast<TCandleSeries *>(at(k))) {
            s->setColor(t.*body);
            s->pen().color = t.*outline;
            s->upCloseColor = t.*upDown;
            s->downCloseColor = t.*upDown;
        }
    };
    // Series members in their order of creation (the bands of the trend ids come first).
    switch (id) {
    case itKMA: {
        const C lines[6] = {&TThemeColors::series_line1, &TThemeColors::series_line2, &TThemeColors::series_line3,
                            &TThemeColors::series_line4, &TThemeColors::series_line5, &TThemeColors::series_line6};
        for (size_t k = 0; k < 6; ++k)
            colour(k, lines[k]);
        break;
    }
    case itXL:
    case itHLBD:
    case itLB:
        colour(1, &TThemeColors::series_spj_color); // 快线 / 均线
        break;
    case itMACD:
        colour(0, &TThemeColors::label_bt_white);
        colour(1, &TThemeColors::label_bt_yellow);
        colour(2, &TThemeColors::fuchsia_color);
        break;
    case itSSCC: {
        const C lines[3] = {&TThemeColors::series_tdh_color, &TThemeColors::series_sh_color,
                            &TThemeColors::label_bt_yellow};
        for (size_t k = 0; k < 3; ++k)
            if (TChartSeries *s = at(k)) {
                s->setColor(t.*lines[k]);
                s->marks().font.color = t.*lines[k];
            }
        break;
    }
    case itLMSJ:
        colour(8, &TThemeColors::series_spj_color);
        break;
    case itJHQS:
        colour(1, &TThemeColors::series_spj_color);
        colour(2, &TThemeColors::label_bt_yellow);
        candle(3, &TThemeColors::kup_color, &TThemeColors::kup_color, &TThemeColors::kup_color);
        candle(4, &TThemeColors::kdown_color, &TThemeColors::kdown_color, &TThemeColors::kdown_color);
        candle(5, &TThemeColors::kdown_color, &TThemeColors::kdown_color, &TThemeColors::form_color);
        candle(6, &TThemeColors::kup_color, &TThemeColors::label_bt_yellow, &TThemeColors::form_color);
        candle(7, &TThemeColors::kup_color, &TThemeColors::series_dh_color, &TThemeColors::series_dh_color);
        break;
    case itBDFX:
        colour(0, &TThemeColors::silver_color);
        if (auto *s = dynamic_cast<TCandleSeries *>(at(1))) {
            s->setColor(t.fuchsia_color);
            s->upCloseColor = t.fuchsia_color;
        }
        colour(2, &TThemeColors::label_bt_yellow);
        colour(3, &TThemeColors::label_bt_white);
        colour(4, &TThemeColors::aqua_color);
        colour(5, &TThemeColors::fuchsia_color);
        break;
    case itBOLL:
        colour(0, &TThemeColors::series_line1);
        colour(1, &TThemeColors::series_line4);
        colour(2, &TThemeColors::series_line3);
        break;
    case itZJ:
        colour(0, &TThemeColors::series_tdh_color);
        colour(1, &TThemeColors::series_dh_color);
        colour(2, &TThemeColors::series_sh_color);
        break;
    case itZJ_TD:
    case itZJ_D:
    case itZJ_S: {
        const C c = id == itZJ_TD ? &TThemeColors::series_tdh_color
                    : id == itZJ_D ? &TThemeColors::series_dh_color
                                   : &TThemeColors::series_sh_color;
        colour(0, c);
        colour(1, c);
        break;
    }
    case itXLC:
        colour(0, &TThemeColors::series_spj_color);
        break;
    case itEXHY:
        // The theme routine's colour of the range line, also at its creation: one look either way.
        colour(2, &TThemeColors::series_line1);
        colour(3, &TThemeColors::series_spj_color);
        colour(4, &TThemeColors::series_sh_color);
        colour(5, &TThemeColors::series_dh_color);
        break;
    default:
        break;
    }
}
