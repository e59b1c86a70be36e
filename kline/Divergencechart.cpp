#include "kline/Divergencechart.h"

#include "chart/ChartFormat.h"
#include "common/Commfun.h"
#include "kline/Commchart.h"
#include "platform/Numbers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace kline {

std::pair<int, int> DivergenceWindow(int n, int visibleBars)
{
    if (n <= 0)
        return {0, -1};
    return {std::max(0, n - std::max(1, visibleBars)), n - 1};
}

QString DivergencePointText(const std::string &timeCode)
{
    return timeCode.size() >= 10 ? QString::fromLatin1(timeCode.data() + 4, 6) : QStringLiteral("000000");
}

namespace {

// End minutes of the first bar after the 09:00 and 21:00 opens, the 11:30 break and midnight.
const std::vector<std::string_view> *sessionBoundaryTimes(const std::string &period)
{
    static const std::array<std::pair<std::string_view, std::vector<std::string_view>>, 7> table{{
        {"min1", {"11:30", "09:01", "21:01", "00:00"}},
        {"min2", {"11:30", "09:02", "21:02", "00:00"}},
        {"min3", {"11:30", "09:03", "21:03", "00:00"}},
        {"min5", {"09:05", "21:05", "00:00"}},
        {"min10", {"09:10", "21:10", "00:00"}},
        {"min15", {"09:15", "21:15", "00:00"}},
        {"min30", {"09:30", "00:00"}},
    }};
    for (const auto &e : table)
        if (e.first == period)
            return &e.second;
    return nullptr;
}

} // namespace

QString DivergenceAxisLabel(const QString &t, int valueIndex, int n, const std::string &period)
{
    if (t.size() != 6 || n <= 0)
        return t;
    if (period == "day")
        return QStringLiteral("  ") + t.left(2) + QStringLiteral("  ");
    const auto *times = sessionBoundaryTimes(period);
    if (!times)
        return t;
    const QString hm = t.mid(2, 2) + QLatin1Char(':') + t.mid(4, 2);
    const std::string key = hm.toStdString();
    if (std::find(times->begin(), times->end(), key) != times->end())
        return valueIndex > 5 && valueIndex < n - 10 ? hm : QString();
    return valueIndex == 0 ? t.left(2) + QLatin1Char('/') + hm : QString();
}

QString DivergenceCornerTime(const QString &label, const std::string &period)
{
    if (label.size() != 6)
        return label;
    return period == "day" ? label.left(2) : label.mid(2, 2) + QLatin1Char(':') + label.mid(4, 2);
}

} // namespace kline

TDivergenceChart::TDivergenceChart(std::function<const TThemeColors &()> theme, QWidget *parent)
    : QWidget(parent), theme_(std::move(theme))
{
    setObjectName(QStringLiteral("Panel_Right_Top5"));
    setAutoFillBackground(true);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Panel_Top_BL = new QWidget(this);
    Panel_Top_BL->setObjectName(QStringLiteral("Panel_Top_BL"));
    Panel_Top_BL->setAutoFillBackground(true);
    Panel_Top_BL->setFixedHeight(18);
    auto *h = new QHBoxLayout(Panel_Top_BL);
    h->setContentsMargins(4, 0, 2, 0);
    h->setSpacing(4);
    Label_M_Title_BL = new QLabel(Panel_Top_BL);
    Label_M_Title_BL->setObjectName(QStringLiteral("Label_M_Title_BL"));
    Label_M_1_BL = new QLabel(Panel_Top_BL);
    Label_M_1_BL->setObjectName(QStringLiteral("Label_M_1_BL"));
    h->addWidget(Label_M_Title_BL);
    h->addWidget(Label_M_1_BL);
    h->addStretch();
    auto glyph = [&](const char *name, const char *text, const char *tip) {
        auto *b = new QPushButton(QString::fromUtf8(text), Panel_Top_BL);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(true);
        b->setFixedSize(18, 16);
        b->setToolTip(QString::fromUtf8(tip));
        h->addWidget(b);
        return b;
    };
    scGPGlyphButton6 = glyph("scGPGlyphButton6", "?", "帮助");
    scGPGlyphButton7 = glyph("scGPGlyphButton7", "+", "少显示10根");
    scGPGlyphButton8 = glyph("scGPGlyphButton8", "-", "多显示10根");
    connect(scGPGlyphButton6, &QPushButton::clicked, this, [this] {
        if (onHelp)
            onHelp();
    });
    connect(scGPGlyphButton7, &QPushButton::clicked, this, [this] { ShowFewer(); });
    connect(scGPGlyphButton8, &QPushButton::clicked, this, [this] { ShowMore(); });
    v->addWidget(Panel_Top_BL);

    Chart_BL = new TChart(this);
    Chart_BL->setObjectName(QStringLiteral("Chart_BL"));
    Chart_BL->setMinimumHeight(120);
    Chart_BL->setMargins(9, 16, 9, 3);
    Chart_BL->setLegendVisible(false);
    v->addWidget(Chart_BL, 1);
    TChartAxis *left = Chart_BL->leftAxis();
    left->setStartPosition(1);
    left->setEndPosition(40);
    left->setLabelsVisible(false);
    left->setLabelsSize(1);
    left->axisPen().visible = false;
    left->gridPen().visible = false;
    left->setMinMax(0, 1);
    Chart_BL->rightAxis()->setVisible(false);
    Chart_BL->topAxis()->setVisible(false);
    const double bands[4][2] = {{41, 60}, {61, 80}, {41, 60}, {81, 99}};
    for (const auto &b : bands) {
        TChartAxis *a = Chart_BL->addCustomAxis();
        a->setStartPosition(b[0]);
        a->setEndPosition(b[1]);
        a->setVisible(false);
        a->setMinMax(0, 1);
    }
    TChartAxis *bottom = Chart_BL->bottomAxis();
    bottom->setMinMax(0, 1);
    bottom->axisPen().visible = false;
    bottom->gridPen().style = Qt::DotLine;
    bottom->setLabelStyle(talText);

    auto line = [&](const char *name, const char *title, TChartAxis *axis) {
        auto *s = new TLineSeries(this);
        s->setName(QString::fromLatin1(name));
        s->setTitle(QString::fromUtf8(title));
        s->setParentChart(Chart_BL);
        if (axis)
            s->setCustomVertAxis(axis);
        else
            s->setVertAxis(aLeftAxis);
        return s;
    };
    Series_NEW_BL = line("Series_NEW_BL", "价", nullptr);
    Series_TDH_BL = line("Series_TDH_BL", "特大", Chart_BL->customAxis(0));
    Series_DH_BL = line("Series_DH_BL", "大", Chart_BL->customAxis(3));
    Series_SH_BL = line("Series_SH_BL", "散", Chart_BL->customAxis(1));
    Series_BL_BL = new TAreaSeries(this);
    Series_BL_BL->setName(QStringLiteral("Series_BL_BL"));
    Series_BL_BL->setTitle(QString::fromUtf8("背离度"));
    Series_BL_BL->setParentChart(Chart_BL);
    Series_BL_BL->setCustomVertAxis(Chart_BL->customAxis(3));
    Series_BL_BL->useOrigin = true;
    Series_BL_BL->origin = 0;
    Series_BL_BL->setColorEachPoint(true);
    Series_BL_BL->setActive(false);

    Chart_BL->onAfterDraw = [this](TChart *c) { afterDraw(c); };
    Chart_BL->onGetAxisLabel = [this](TChartAxis *axis, TChartSeries *, int valueIndex, QString &text) {
        try {
            if (!shown || !axis || !axis->isHorizontal())
                return;
            text = kline::DivergenceAxisLabel(text, valueIndex, Series_NEW_BL->count(), period_);
        } catch (...) {
            WriteErrorLog("<kline - chart bl axislabel>");
        }
    };
}

void TDivergenceChart::SetTarget(const std::string &code, const std::string &period, const std::string &priceFormat)
{
    code_ = code;
    period_ = period;
    priceFormat_ = priceFormat;
    Label_M_Title_BL->setText(QString::fromStdString(code));
}

void TDivergenceChart::Clear()
{
    pass_.reset();
    for (TChartSeries *s : Chart_BL->seriesList())
        s->clear();
    Label_M_1_BL->clear();
}

void TDivergenceChart::DrawBlt(TKlinePassPtr pass)
{
    pass_ = std::move(pass);
    Redraw();
}

void TDivergenceChart::Redraw()
{
    try {
        static const TKlinePass none;
        const TKlinePass &p = pass_ ? *pass_ : none;
        const TKSeries &bars = p.bars;
        const size_t n = bars.Close.size();
        const TFundFlowLines &f = p.fundFlowLines;
        TChartSeries *all[5] = {Series_NEW_BL, Series_TDH_BL, Series_DH_BL, Series_SH_BL, Series_BL_BL};
        if (n == 0 || f.Money1.size() < n || f.Money2.size() < n || f.Money3.size() < n ||
            p.blLines.Divergence.size() < n || bars.RawTime.size() < n) {
            for (TChartSeries *s : all)
                s->clear();
            return;
        }
        Chart_BL->beginUpdate();
        for (TChartSeries *s : all) {
            s->beginUpdate();
            s->clear();
        }
        const TThemeColors &t = theme();
        for (size_t i = 0; i < n; ++i) {
            const QString label = kline::DivergencePointText(bars.RawTime[i]);
            const double x = double(i);
            Series_NEW_BL->addXY(x, bars.Close[i], label);
            Series_TDH_BL->addXY(x, f.Money1[i], label);
            Series_DH_BL->addXY(x, f.Money2[i], label);
            Series_SH_BL->addXY(x, f.Money3[i], label);
            const double d = p.blLines.Divergence[i];
            Series_BL_BL->addXY(x, d, label, d >= 0 ? t.kup_color : t.kdown_color);
        }
        for (TChartSeries *s : all)
            s->endUpdate();
        const auto [first, last] = kline::DivergenceWindow(int(n), visibleBars);
        Chart_BL->bottomAxis()->setMinMax(first, last);
        const double hi = GetSeriesVisibleMax(Series_NEW_BL), lo = GetSeriesVisibleMin(Series_NEW_BL);
        if (lo <= hi) {
            Chart_BL->leftAxis()->setMinMax(lo, hi);
            Chart_BL->leftAxis()->setIncrement((hi - lo) / 3);
        }
        auto fit = [](TChartAxis *a, TChartSeries *s) {
            const double top = GetSeriesVisibleMax(s), bottom = GetSeriesVisibleMin(s);
            if (bottom <= top) {
                a->setMinMax(bottom, top);
                a->setIncrement((top - bottom) / 2);
            }
        };
        fit(Chart_BL->customAxis(0), Series_TDH_BL);
        fit(Chart_BL->customAxis(1), Series_SH_BL);
        fit(Chart_BL->customAxis(3), Series_DH_BL);
        const double amplitude = lo > 0 ? (hi - lo) * 100 / lo : 0;
        Label_M_1_BL->setText(QString::fromStdString(vt::formatFloat("0.00", amplitude)) + QLatin1Char('%'));
        Label_M_1_BL->setFixedWidth(QFontMetrics(Label_M_1_BL->font()).horizontalAdvance(Label_M_1_BL->text()) + 2);
        Chart_BL->endUpdate();
    } catch (...) {
        WriteErrorLog("<kline - draw blt>");
        if (Chart_BL->inUpdate())
            Chart_BL->endUpdate();
    }
}

void TDivergenceChart::ShowFewer()
{
    if (visibleBars >= 20)
        visibleBars -= 10;
    Redraw();
}

void TDivergenceChart::ShowMore()
{
    visibleBars += 10;
    Redraw();
}

void TDivergenceChart::afterDraw(TChart *c)
{
    try {
        if (c->seriesCount() <= 2 || !shown || Series_NEW_BL->count() == 0)
            return;
        TCanvas *cv = c->canvas();
        if (!cv)
            return;
        const TThemeColors &t = theme();
        const double last = Series_NEW_BL->yValues().back();
        int y = Chart_BL->leftAxis()->calcYPosValue(last);
        cv->font.font.setFamily(QStringLiteral("宋体"));
        cv->pen.color = t.gray_color;
        cv->pen.style = Qt::DotLine;
        cv->pen.width = 1;
        cv->line(50, y, c->width() - 6, y);
        cv->brush.clear = true;
        cv->font.color = t.chart_text_spj;
        cv->font.font.setPointSize(9);
        if (y <= 23)
            y += 5;
        const bool index = IsIndexCode(code_);
        const QString price = QString::fromStdString(vt::formatFloat(index ? "0.00" : priceFormat_, last));
        cv->textOut(index ? 35 : 15, y - 7, price);
        const QString time = kline::DivergenceCornerTime(Series_NEW_BL->label(Series_NEW_BL->count() - 1), period_);
        cv->textOut(c->width() - (period_ == "day" ? 20 : 30), c->height() - 15, time);
    } catch (...) {
        WriteErrorLog("<kline - chart bl afterdraw>");
    }
}

void TDivergenceChart::ApplyTheme()
{
    const TThemeColors &t = theme();
    for (QWidget *w : {static_cast<QWidget *>(this), Panel_Top_BL}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, t.form_color);
        w->setPalette(p);
    }
    auto textColour = [](QWidget *w, const QColor &c) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::ButtonText, c);
        w->setPalette(p);
    };
    textColour(Label_M_Title_BL, t.yellow_color);
    textColour(Label_M_1_BL, t.label_bt);
    for (QPushButton *b : {scGPGlyphButton6, scGPGlyphButton7, scGPGlyphButton8})
        textColour(b, t.label_bt);
    Chart_BL->setColor(t.form_color);
    Chart_BL->bottomAxis()->gridPen().color = t.chart_grid_color;
    Chart_BL->bottomAxis()->labelsFont().color = t.chart_botaxis_label_color;
    Series_NEW_BL->setColor(t.series_spj_color);
    Series_TDH_BL->setColor(t.series_tdh_color);
    Series_DH_BL->setColor(t.series_dh_color);
    Series_SH_BL->setColor(t.series_sh_color);
    Chart_BL->invalidate();
}
