#include "sectors/Classtrendchart.h"

#include "platform/ErrorLog.h"
#include "platform/ThreadChecks.h"
#include "sectors/Viewkit.h"

#include "chart/ChartFormat.h"
#include "chart/TipColumn.h"
#include "common/Commfun.h"
#include "kline/Klinecore.h"
#include "viewkit/Commchart.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace sectors;

namespace {

const char *const kClassCaptions[kClasses] = {"机构", "私募", "大户", "中户", "散户"};
const char *const kClassKeys[kClasses] = {"jg", "sm", "dh", "zh", "sh"};
// Fill colours of the shaded areas under the position lines.
const QColor kRegionColors[kClasses] = {QColor(255, 79, 79), QColor(255, 74, 255), QColor(255, 255, 0),
                                        QColor(0, 255, 255), QColor(0, 251, 0)};
const double kPaneBands[kClasses][2] = {{42, 52}, {54, 64}, {66, 76}, {78, 88}, {90, 99}};
// The least height of a class pane that shows a value label (12 px) beside its lines.
constexpr int kLeastClassPane = 14;

template <class T>
T *named(T *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QColor lineColor(const TThemeColors &t, int k)
{
    const QColor c[kClasses] = {t.series_line1, t.series_line2, t.series_line3, t.series_line4, t.series_line5};
    return c[k];
}


bool finite2(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

// The index of a day among dates (oldest first): the day itself, else the first day after it, else
// the newest; -1 without dates.
int DayIndex(const std::vector<std::string> &dates, const std::string &day)
{
    if (dates.empty())
        return -1;
    const auto it = std::lower_bound(dates.begin(), dates.end(), day);
    return it == dates.end() ? int(dates.size()) - 1 : int(it - dates.begin());
}

QFont legendFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

// Top of pane k's legend row: just above the pane, the rows a twelfth of the chart's height apart
// from the bottom up (the candles above them). On a low chart the rows keep room for a line of
// text and a pane with one value label, taken from the candles' share, down to nine tenths of
// the chart for the five of them.
double legendStep(const TChart *chart)
{
    const int h = chart->height() - 19 - chart->marginTop();
    const double least = chartTextHeight(legendFont()) + 1 + kLeastClassPane;
    return std::max(h * 0.12, std::min(least, h * 0.9 / kClasses));
}

// Whether the rows stand at their usual shares (a chart high enough for them).
bool usualRows(const TChart *chart)
{
    return legendStep(chart) <= (chart->height() - 19 - chart->marginTop()) * 0.12;
}

int legendTop(const TChart *chart, int k)
{
    const int top = chart->marginTop();
    const int h = chart->height() - 19 - top;
    if (usualRows(chart))
        return int(h * (0.40 + 0.12 * k)) + top + 1;
    return int(h - (kClasses - k) * legendStep(chart)) + top + 1;
}

} // namespace

TClassTrendChart::TClassTrendChart(const TClassTrendSettings &settings, QWidget *parent)
    : QWidget(parent), DefaultBars(settings.defaultBars), settings_(settings), trend_(std::make_shared<TClassTrend>())
{
    setObjectName(QStringLiteral("Panel_Chart"));
    buildChart();
    buildTopPanel();
    buildTipPanel();
    ApplyTheme();
}

TClassTrendChart::~TClassTrendChart()
{
    // Series and tools are owned by this widget; free them while the chart still lives.
    DeleteChartObjects(this);
}

const TThemeColors &TClassTrendChart::theme() const
{
    return ThemeOrBuiltIn(theme_);
}

void TClassTrendChart::buildChart()
{
    Chart_M = named(new TChart(this), QStringLiteral("Chart_M"));
    Chart_M->setMargins(5, 16, settings_.marginRight, 0);
    Chart_M->setLegendVisible(false);

    TChartAxis *bottom = Chart_M->bottomAxis();
    bottom->setLabelsSize(16);
    bottom->gridPen().visible = false;
    bottom->setTickLength(2);
    bottom->setLabelStyle(talText);
    TChartAxis *right = Chart_M->rightAxis();
    right->setStartPosition(1);
    right->setEndPosition(39);
    right->setValueFormat(QStringLiteral("###0.0"));
    right->setLabelsSize(35);
    right->axisPen().visible = false;
    right->ticksPen().visible = false;
    right->gridPen().style = Qt::DotLine;
    Chart_M->leftAxis()->setVisible(false);

    Candle_K = named(new TCandleSeries(this), QStringLiteral("Candle_K"));
    Candle_K->setVertAxis(aRightAxis);
    Candle_K->setParentChart(Chart_M);
    Candle_K->onGetPointerStyle = [this](TChartSeries *, int i) {
        const auto &o = Candle_K->openValues();
        const auto &c = Candle_K->closeValues();
        if (i >= 0 && size_t(i) < o.size() && size_t(i) < c.size()) {
            const QColor col = c[size_t(i)] >= o[size_t(i)] ? theme().kup_color2 : theme().kdown_color2;
            Candle_K->upCloseColor = Candle_K->downCloseColor = col;
            Candle_K->pen().color = col;
            Candle_K->highLowPen.color = col;
        }
        return psRectangle;
    };

    for (int k = 0; k < kClasses; ++k) {
        TChartAxis *a = Chart_M->addCustomAxis();
        a->setStartPosition(kPaneBands[k][0]);
        a->setEndPosition(kPaneBands[k][1]);
        a->setOtherSide(true);
        a->setValueFormat(QStringLiteral("###0.0"));
        a->setLabelsSize(35);
        a->axisPen().visible = false;
        a->ticksPen().visible = false;
        a->gridPen().style = Qt::DotLine;
        a->labelsFont().font = QFont(QStringLiteral("宋体"));
        a->labelsFont().font.setPixelSize(12);
    }
    for (int k = 0; k < kClasses; ++k) {
        auto *bd = named(new TVolumeSeries(this), QStringLiteral("Series_BD%1").arg(k + 1));
        bd->useOrigin = true;
        bd->origin = 0;
        bd->setColorEachPoint(true);
        bd->setParentChart(Chart_M);
        bd->setCustomVertAxis(Chart_M->customAxis(k));
        Series_BD[size_t(k)] = bd;
    }
    for (int k = 0; k < kClasses; ++k) {
        auto *cc = named(new TAreaSeries(this), QStringLiteral("Series_CC%1").arg(k + 1));
        cc->transparency = 90;
        cc->areaColor = kRegionColors[k];
        cc->setParentChart(Chart_M);
        cc->setCustomVertAxis(Chart_M->customAxis(k));
        Series_CC[size_t(k)] = cc;
    }

    ChartTool_M = named(new TCursorTool(this), QStringLiteral("ChartTool_M"));
    ChartTool_M->setSeries(Candle_K);
    ChartTool_M->pen.style = Qt::DotLine;
    ChartTool_M->pen.color = QColor(128, 128, 128);
    ChartTool_M->setParentChart(Chart_M);
    ChartTool_M->setActive(false);
    ChartTool_M->onChange = [this](TCursorTool *, int x, int y, double xv, double yv, TChartSeries *, int) {
        cursorChanged(x, y, xv, yv);
    };
    for (TAnnotationTool **a : {&ChartTool_X, &ChartTool_Y}) {
        *a = new TAnnotationTool(this);
        (*a)->setObjectName(a == &ChartTool_X ? QStringLiteral("ChartTool_X") : QStringLiteral("ChartTool_Y"));
        (*a)->shape().font.font = QFont(QStringLiteral("宋体"));
        (*a)->shape().font.font.setPixelSize(12);
        (*a)->setHeight(a == &ChartTool_X ? 16 : 15);
        (*a)->setParentChart(Chart_M);
        (*a)->setActive(false);
    }

    Chart_M->onAfterDraw = [this](TChart *c) {
        if (Loaded && PointCount() > 0)
            drawPaneLegends(c);
    };
    Chart_M->onGetAxisLabel = [this](TChartAxis *axis, TChartSeries *, int i, QString &text) {
        if (!axis->isHorizontal() || !axis->visible())
            return;
        text = DailyAxisLabel(trend_->dates, i, axis->minimum(), axis->maximum());
    };
    Chart_M->onDblClick = [this](TChart *) { ToggleCursor(); };
}

void TClassTrendChart::buildTopPanel()
{
    Panel_Top = named(new QFrame(Chart_M), QStringLiteral("Panel_Top"));
    Panel_Top->setAutoFillBackground(true);
    Panel_Top->installEventFilter(this);
    auto label = [this](const char *name, const QString &text) {
        auto *l = named(new QLabel(text, Panel_Top), QString::fromLatin1(name));
        QFont f = l->font();
        f.setPixelSize(12);
        l->setFont(f);
        return l;
    };
    GPButton_M_help = named(new QPushButton(QStringLiteral("?"), Panel_Top), QStringLiteral("GPButton_M_help"));
    GPButton_M_help->setFlat(true);
    GPButton_M_help->setFocusPolicy(Qt::NoFocus);
    Label_M_Title = label("Label_M_Title", settings_.fixedTitle.isEmpty() ? QStringLiteral("板块趋势") : settings_.fixedTitle);
    Label_M_1 = label("Label_M_1", QString());
    Label_M_2 = label("Label_M_2", QString());
    Label_M_3 = label("Label_M_3", QString());
    scGPGlyphButton10 = named(new QPushButton(QStringLiteral("+"), Panel_Top), QStringLiteral("scGPGlyphButton10"));
    scGPGlyphButton9 = named(new QPushButton(QStringLiteral("−"), Panel_Top), QStringLiteral("scGPGlyphButton9"));
    for (QPushButton *b : {GPButton_M_help, scGPGlyphButton10, scGPGlyphButton9}) {
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(15, 15);
        // A glyph small enough for the 15-pixel button to hold whole.
        QFont f = b->font();
        f.setPixelSize(11);
        b->setFont(f);
    }
    connect(scGPGlyphButton10, &QPushButton::clicked, this, &TClassTrendChart::ZoomIn);
    connect(scGPGlyphButton9, &QPushButton::clicked, this, &TClassTrendChart::ZoomOut);
    connect(GPButton_M_help, &QPushButton::clicked, this, [this] {
        if (openArticle && !settings_.helpArticle.empty())
            openArticle(settings_.helpArticle, settings_.helpWidth, settings_.helpHeight);
    });
    if (!settings_.videoArticle.empty()) {
        PopupMenu1 = new QMenu(this);
        PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
        N1 = PopupMenu1->addAction(QStringLiteral("观看本功能视频教程"));
        N1->setObjectName(QStringLiteral("N1"));
        connect(N1, &QAction::triggered, this, [this] {
            if (openArticle)
                openArticle(settings_.videoArticle, settings_.videoWidth, settings_.videoHeight);
        });
        Chart_M->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(Chart_M, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { PopupMenu1->popup(Chart_M->mapToGlobal(at)); });
    }
}

void TClassTrendChart::buildTipPanel()
{
    Panel_TS = named(new QFrame(Chart_M), QStringLiteral("Panel_TS"));
    Panel_TS->setFrameShape(QFrame::Box);
    Panel_TS->setAutoFillBackground(true);
    const bool dated = settings_.tipTitle.isEmpty();
    auto mk = [this](const QString &name, const QString &text, Qt::Alignment al) {
        auto *l = named(new QLabel(text, Panel_TS), name);
        QFont f = l->font();
        f.setPixelSize(11);
        l->setFont(f);
        l->setAlignment(al | Qt::AlignVCenter);
        l->installEventFilter(this);
        return l;
    };
    Label_TS_title = mk(QStringLiteral("Label_TS_title"), dated ? QStringLiteral("25/03/15") : settings_.tipTitle,
                        Qt::AlignLeft);
    Label_TS_title_Close = mk(QStringLiteral("Label_TS_title_Close"), QStringLiteral("×"), Qt::AlignCenter);
    if (!dated)
        Label_TS_date = mk(QStringLiteral("Label_TS_date"), QString(), Qt::AlignRight);
    const char *priceKeys[4] = {"open", "high", "low", "close"};
    for (int r = 0; r < 4; ++r) {
        tipPriceCaptions_[size_t(r)] = mk(QStringLiteral("Label_BT_") + QLatin1String(priceKeys[r]),
                                          settings_.priceCaptions[size_t(r)], Qt::AlignRight);
        Label_TS_price[size_t(r)] = mk(QStringLiteral("Label_TS_") + QLatin1String(priceKeys[r]), QString(), Qt::AlignRight);
    }
    for (int k = 0; k < kClasses; ++k) {
        const QString key = QLatin1String(kClassKeys[k]);
        Label_BT_class[size_t(k)] = mk(QStringLiteral("Label_BT_") + key, QString::fromUtf8(kClassCaptions[k]),
                                       Qt::AlignRight);
        Label_TS_pos[size_t(k)] = mk(QStringLiteral("Label_TS_") + key, QString(), Qt::AlignRight);
        tipChangeCaptions_[size_t(k)] = mk(QStringLiteral("Label_BT_") + key + QStringLiteral("bd"),
                                           QStringLiteral("动"), Qt::AlignRight);
        Label_TS_chg[size_t(k)] = mk(QStringLiteral("Label_TS_") + key + QStringLiteral("bd"), QString(), Qt::AlignRight);
    }
    layoutTip(std::numeric_limits<int>::max());
    Panel_TS->installEventFilter(this);
    Panel_TS->hide();
}

void TClassTrendChart::layoutTip(int room)
{
    tipRoom_ = room;
    const bool dated = Label_TS_date != nullptr;
    constexpr int titleH = 17, rowH = 15, captionW = kTipCaptionRight - 2;
    const int dateH = dated ? 13 : 0;
    const int vw = tipValueWidth_;
    // The design's fourteen rows when they fit; else nine, closing up to 13 pixels apart.
    const bool tall = titleH + dateH + 14 * rowH + 3 <= room;
    const int pitch = tall ? rowH : std::clamp((room - titleH - 3) / 9, 13, rowH);
    const int rowTop = titleH + (tall ? dateH : 0);
    const int width = kTipCaptionRight + vw + (tall ? 0 : 4 + vw) + 2;
    auto row = [&](QLabel *caption, QLabel *value, int r) {
        if (caption)
            caption->setGeometry(2, rowTop + r * pitch, captionW, pitch);
        value->setGeometry(kTipCaptionRight, rowTop + r * pitch, vw, pitch);
    };
    for (int r = 0; r < 4; ++r)
        row(tipPriceCaptions_[size_t(r)], Label_TS_price[size_t(r)], r);
    for (int k = 0; k < kClasses; ++k) {
        if (tall) {
            row(Label_BT_class[size_t(k)], Label_TS_pos[size_t(k)], 4 + 2 * k);
            row(tipChangeCaptions_[size_t(k)], Label_TS_chg[size_t(k)], 5 + 2 * k);
        } else {
            // The change beside its position, in the trend's up and down colours: its caption goes.
            row(Label_BT_class[size_t(k)], Label_TS_pos[size_t(k)], 4 + k);
            Label_TS_chg[size_t(k)]->setGeometry(kTipCaptionRight + vw + 4, rowTop + (4 + k) * pitch, vw, pitch);
        }
        tipChangeCaptions_[size_t(k)]->setVisible(tall);
    }
    Panel_TS->resize(width, rowTop + (tall ? 14 : 9) * pitch + 3);
    Label_TS_title_Close->setGeometry(width - 14, 1, 12, titleH);
    if (!dated) {
        Label_TS_title->setGeometry(2, 1, width - 16, titleH);
    } else if (tall) {
        Label_TS_title->setGeometry(2, 1, width - 16, titleH);
        Label_TS_date->setGeometry(2, titleH, width - 4, dateH);
    } else {
        // The market's date (yyyy-mm-dd) in the title row, right of its fixed title.
        const int dw = QFontMetrics(Label_TS_date->font()).horizontalAdvance(QStringLiteral("0000-00-00")) + 4;
        Label_TS_date->setGeometry(width - 16 - dw, 1, dw, titleH);
        Label_TS_title->setGeometry(2, 1, std::max(0, Label_TS_date->x() - 2), titleH);
    }
}

// The value column takes the widest value the trend can show (a five-digit index, a negative
// change); the panel, its title and its close mark follow.
void TClassTrendChart::fitTipPanel()
{
    const TClassTrend &t = *trend_;
    std::vector<QString> texts;
    for (const std::vector<double> *v : {&t.low, &t.high})
        for (QString &s : extremeTexts(QStringLiteral("0.0"), *v))
            texts.push_back(std::move(s));
    for (int k = 0; k < kClasses; ++k) {
        for (QString &s : extremeTexts(QStringLiteral("0.0"), t.position[size_t(k)]))
            texts.push_back(std::move(s));
        for (QString &s : extremeTexts(QStringLiteral("0.00"), t.change[size_t(k)]))
            texts.push_back(std::move(s));
    }
    std::vector<QLabel *> column(Label_TS_price.begin(), Label_TS_price.end());
    column.insert(column.end(), Label_TS_pos.begin(), Label_TS_pos.end());
    column.insert(column.end(), Label_TS_chg.begin(), Label_TS_chg.end());
    tipValueWidth_ = fitValueColumn(column, texts, kTipValueWidth, 2);
    layoutTip(tipRoom_);
}

void TClassTrendChart::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Chart_M->setGeometry(rect());
    layoutTop();
    fitPaneBands();
    RescaleAxes();
    placeTip();
}

// Each class pane starts below its legend row, so the bars and the line never run through the
// legend's text; on a tall chart the panes keep their usual shares.
void TClassTrendChart::fitPaneBands()
{
    Chart_M->layoutAxes();
    const QRect plot = Chart_M->chartRect();
    if (plot.height() <= 0)
        return;
    const int rowBottom = chartTextHeight(legendFont()) + 1;
    auto share = [&](int y) { return double(y - plot.top()) * 100.0 / plot.height(); };
    // The candles end above the first legend row, and start low enough that the price label at
    // their top stands below the title strip, which lies over the chart's top (it was cut by the
    // strip and ran into its + and − buttons).
    const bool usual = usualRows(Chart_M);
    TChartAxis *price = Chart_M->rightAxis();
    const int labelTop = Panel_Top->geometry().bottom() + 1 + (chartTextHeight(price->labelsFont().font) + 1) / 2 + 1;
    price->setStartPosition(std::clamp(share(labelTop), 1.0, 10.0));
    Chart_M->rightAxis()->setEndPosition(usual ? 39.0 : std::clamp(share(legendTop(Chart_M, 0) - 2), 2.0, 39.0));
    for (int k = 0; k < kClasses; ++k) {
        const double below = share(legendTop(Chart_M, k) + rowBottom);
        // On a low chart a pane ends above the next pane's legend row, which has moved up.
        const double end = !usual && k + 1 < kClasses ? std::min(kPaneBands[k][1], share(legendTop(Chart_M, k + 1) - 2))
                                                      : kPaneBands[k][1];
        TChartAxis *a = Chart_M->customAxis(k);
        const double start = usual ? std::clamp(below, kPaneBands[k][0], std::max(kPaneBands[k][0], end - 3))
                                   : std::min(below, end - 1);
        a->setEndPosition(end);
        a->setStartPosition(start);
        // A pane lower than a value label shows its lines alone: its labels would print over the
        // panes beside it.
        a->setLabelsVisible((end - start) * plot.height() / 100.0 >= kLeastClassPane);
    }
    Chart_M->invalidate();
}

void TClassTrendChart::layoutTop()
{
    Panel_Top->setGeometry(0, 0, Chart_M->width(), 15);
    int x = 2;
    GPButton_M_help->move(x, 0);
    x += 17;
    for (QLabel *l : {Label_M_Title, Label_M_1, Label_M_2, Label_M_3}) {
        l->adjustSize();
        l->setGeometry(x, 0, l->sizeHint().width() + 5, 15);
        x += l->width() + 4;
    }
    scGPGlyphButton9->move(Panel_Top->width() - 17, 0);
    scGPGlyphButton10->move(Panel_Top->width() - 34, 0);
}

// ---------------------------------------------------------------- loading and scaling

void TClassTrendChart::SetTrend(TClassTrendPtr trend)
{
    VT_ASSERT_GUI_THREAD();
    // A refresh of the trend shown keeps the crosshair on the day it stands on; another trend
    // (a pick) starts with it off.
    const TClassTrendPtr before = trend_;
    const int beforeIndex = ChartTool_M->active() ? FindNearestIndexSorted(Candle_K, ChartTool_M->xValue()) : -1;
    trend_ = trend ? std::move(trend) : std::make_shared<TClassTrend>();
    const TClassTrend &t = *trend_;
    const TThemeColors &th = theme();
    Chart_M->beginUpdate();
    ClearAllSeries(Chart_M);
    for (size_t i = 0; i < t.size(); ++i) {
        const QString date = QString::fromLatin1(t.dates[i].data(), qsizetype(t.dates[i].size()));
        Candle_K->addCandle(double(i), t.open[i], t.high[i], t.low[i], t.close[i], date);
        for (int k = 0; k < kClasses; ++k) {
            Series_CC[size_t(k)]->addXY(double(i), t.position[size_t(k)][i], date);
            const double chg = t.change[size_t(k)][i];
            Series_BD[size_t(k)]->addXY(double(i), chg, date, chg >= 0 ? th.kup_color : th.kdown_color);
        }
    }
    ApplyInitialWindow();
    Chart_M->endUpdate();
    RescaleAxes();
    fitTipPanel();
    if (Panel_TS->isHidden())
        placeTip(); // a panel on screen stays still while the chart refreshes under it
    const int kept = beforeIndex >= 0 && size_t(beforeIndex) < before->size() && before->code == t.code
                         ? DayIndex(t.dates, before->dates[size_t(beforeIndex)])
                         : -1;
    if (kept >= 0) {
        // On the same day wherever it now stands; the tip shows that day's values as they are now.
        ChartTool_M->setXValue(double(kept));
    } else {
        HideCursor();
    }
    if (stateHost) {
        // What the chart shows, for a script comparing it with the other views: the index, its
        // newest day and close.
        stateHost->setProperty("vtCode", QString::fromStdString(t.code));
        stateHost->setProperty("vtLastBarTime", t.empty() ? QString() : QString::fromStdString(t.dates.back()));
        stateHost->setProperty("vtLastBarClose", t.empty() ? 0.0 : t.close.back());
        stateHost->setProperty("vtIndexBasis", t.fewerMembersThanQuote ? QStringLiteral("statistics") : QString());
        // The newest days (date, close, whether the statistics gave its classes): a day kept from the
        // live session reads without them.
        QVariantList recent;
        for (size_t i = t.size() > 4 ? t.size() - 4 : 0; i < t.size(); ++i)
            recent.push_back(QVariantMap{{QStringLiteral("date"), QString::fromStdString(t.dates[i])},
                                         {QStringLiteral("close"), t.close[i]},
                                         {QStringLiteral("classes"), !std::isnan(t.position[0][i])}});
        stateHost->setProperty("vtRecentDays", recent);
    }
}

void TClassTrendChart::ApplyInitialWindow()
{
    const int n = PointCount();
    if (n < 1)
        return;
    TChartAxis *b = Chart_M->bottomAxis();
    const double mn = b->minimum(), mx = b->maximum();
    const int span = finite2(mn, mx) ? int(std::trunc(mx)) - int(std::trunc(mn)) : 0;
    const int last = n - 1;
    int first;
    if (span > n)
        first = 0;
    else if (span >= 10)
        first = last - span;
    else
        first = n - (DefaultBars < 1 ? 50 : DefaultBars);
    if (!settings_.windowMayStartBelowZero || span >= 10)
        first = std::max(0, first);
    b->setMinMax(first, last);
}

void TClassTrendChart::RescaleAxes()
{
    if (!Loaded || Candle_K->count() == 0)
        return;
    Chart_M->layoutAxes();
    const int w = CalcCandleWidth(Chart_M, Candle_K);
    Candle_K->candleWidth = w;
    int b = w;
    if (settings_.narrowBars) {
        if (b >= 4)
            b -= 2;
        if (b > 10)
            b = 10;
    }
    for (TVolumeSeries *s : Series_BD)
        s->pen().width = b;
    // A window that holds no point gives endless extremes: such an axis keeps its range.
    const double hi = GetSeriesVisibleMax(Candle_K), lo = GetSeriesVisibleMin(Candle_K);
    if (finite2(hi, lo) && hi > lo) {
        Chart_M->rightAxis()->setMinMax(lo, hi);
        const int steps = settings_.tallPriceSteps && Chart_M->height() <= 500 ? 4 : 7;
        Chart_M->rightAxis()->setIncrement((hi - lo) / steps);
    }
    for (int k = 0; k < kClasses; ++k) {
        const double h = GetPairVisibleMax(Series_BD[size_t(k)], Series_CC[size_t(k)]);
        const double l = GetPairVisibleMin(Series_BD[size_t(k)], Series_CC[size_t(k)]);
        if (finite2(h, l) && h > l) {
            Chart_M->customAxis(k)->setMinMax(l, h);
            Chart_M->customAxis(k)->setIncrement((h - l) / 3);
        }
    }
    Chart_M->bottomAxis()->setMinimumOffset(b);
    Chart_M->bottomAxis()->setMaximumOffset(b);
    Chart_M->invalidate();
}

void TClassTrendChart::ZoomIn()
{
    ShrinkBottomAxis(Chart_M);
    RescaleAxes();
}

void TClassTrendChart::ZoomOut()
{
    ExtendBottomAxis(Chart_M);
    RescaleAxes();
}

// ---------------------------------------------------------------- drawing over the chart

bool TClassTrendChart::legendRow(int k, QString &position, QString &change, int &changeX, double &chg) const
{
    // The newest date's values, whatever the window or the cursor shows; an empty series shows
    // nothing. The live day has no values before its statistics come: the day before's show.
    const auto &py = Series_CC[size_t(k)]->yValues();
    const auto &cy = Series_BD[size_t(k)]->yValues();
    size_t at = std::min(py.size(), cy.size());
    while (at > 0 && !std::isfinite(py[at - 1]))
        --at;
    if (at == 0)
        return false;
    const double pos = py[at - 1];
    chg = cy[at - 1];
    // The change follows the position on the same row, at its usual place or, when the position's
    // text is wider, just after it.
    position = QString::fromUtf8(kClassCaptions[k]) + QStringLiteral(": ") + chartFormatFloat(QStringLiteral("0.00"), pos);
    change = settings_.changePrefix + chartFormatFloat(QStringLiteral("0.00"), chg) +
             (chg >= 0 ? QStringLiteral("↑") : QStringLiteral("↓"));
    changeX = std::max(91, 5 + chartTextWidth(legendFont(), position) + 8);
    return true;
}

void TClassTrendChart::placeTip()
{
    if (tipPlaced_)
        return;
    // Right of the class legends the panes write from their left end, over the plot alone: the
    // panel never hides a legend, and stays there until the trader drags it.
    int right = 0;
    for (int k = 0; k < kClasses; ++k) {
        QString position, change;
        int changeX = 0;
        double chg = 0;
        if (legendRow(k, position, change, changeX, chg))
            right = std::max(right, changeX + chartTextWidth(legendFont(), change));
    }
    Chart_M->layoutAxes();
    // It ends above the date axis, where the crosshair's date box stands too.
    if (const int room = Chart_M->chartRect().bottom() - 16; room != tipRoom_)
        layoutTip(room);
    const int last = std::max(1, Chart_M->chartRect().right() - Panel_TS->width());
    Panel_TS->move(std::clamp(right > 0 ? right + 6 : 1, 1, last), 16);
}

void TClassTrendChart::drawPaneLegends(TChart *chart)
{
    vt::logged(settings_.tipTitle.isEmpty() ? "<bkqs - chart a draw>  " : "<dpqs - chart a draw>  ", [&] {
        TCanvas *c = chart->canvas();
        if (!c || !chart->isVisible())
            return;
        const TThemeColors &th = theme();
        const QFont f = legendFont();
        // On a low chart the rows stand closer than a line of text: a row that would print over
        // the one above it is left out whole, and comes back as the chart grows.
        const int rowHeight = chartTextHeight(f);
        int freeFrom = std::numeric_limits<int>::min();
        legendBoxes_.clear();
        // Each text where it stands, or left out where the tip panel (a child of the chart) stands
        // over it: on a chart too narrow for the panel right of the legends.
        auto write = [&](int x, int y, const QColor &colour, const QString &text) {
            legendBoxes_.emplace_back(x, y, chartTextWidth(f, text), rowHeight);
            c->font.font = f;
            c->font.color = colour;
            c->placeText(chart->rect(), {QPoint(x, y)}, text);
        };
        for (int k = 0; k < kClasses; ++k) {
            QString position, change;
            int changeX = 0;
            double chg = 0;
            if (!legendRow(k, position, change, changeX, chg))
                continue;
            const int y = legendTop(chart, k) - 1;
            if (y + 1 < freeFrom)
                continue;
            // Nor is a row drawn over its pane's lines or the pane's above it (a chart too low for both).
            if (y + 1 + rowHeight > chart->customAxis(k)->iStartPos() ||
                (k > 0 && y + 1 <= chart->customAxis(k - 1)->iEndPos()))
                continue;
            freeFrom = y + 1 + rowHeight;
            write(5, y + 1, settings_.legendInSilver ? th.silver_color : th.gray_color, position);
            write(changeX, y + 1, chg >= 0 ? th.kup_color : th.kdown_color, change);
            if (settings_.drawSeparators) {
                c->pen.color = th.splitter_color;
                c->pen.width = 1;
                c->pen.style = Qt::SolidLine;
                c->line(0, y, chart->width(), y);
            }
        }
        const auto &closes = Candle_K->closeValues();
        if (!closes.empty()) {
            Label_M_1->setText(QStringLiteral("收:") + chartFormatFloat(QStringLiteral("0.00"), closes.back()));
            layoutTop();
        }
    });
}

// ---------------------------------------------------------------- crosshair and tip panel

void TClassTrendChart::ToggleCursor()
{
    const bool on = !ChartTool_M->active();
    ChartTool_M->setActive(on);
    ChartTool_X->setActive(on);
    ChartTool_Y->setActive(on);
    if (on)
        placeTip();
    Panel_TS->setVisible(on);
    if (!on) {
        Chart_M->setAxisCovers({});
        publishCursorDay(-1);
    }
    if (on) {
        Panel_TS->raise();
        // The cursor comes on where the mouse is (the double click's place), or on the newest
        // point when the mouse is off the plot, so the tip shows values from the start.
        if (PointCount() > 0) {
            Chart_M->layoutAxes();
            const QRect plot = Chart_M->chartRect();
            QPoint at = Chart_M->mapFromGlobal(QCursor::pos());
            if (!plot.contains(at))
                at = QPoint(Chart_M->bottomAxis()->calcXPosValue(PointCount() - 1),
                            (Chart_M->rightAxis()->iStartPos() + Chart_M->rightAxis()->iEndPos()) / 2);
            ChartTool_M->mouseMove(at.x(), at.y());
        }
    }
    Chart_M->invalidateOverlay();
}

void TClassTrendChart::HideCursor()
{
    ChartTool_M->setActive(false);
    ChartTool_X->setActive(false);
    ChartTool_Y->setActive(false);
    Panel_TS->hide();
    Chart_M->setAxisCovers({});
    publishCursorDay(-1);
}

void TClassTrendChart::publishCursorDay(int i)
{
    if (!stateHost)
        return;
    // The day under the cursor as the series draw it (a class value not known yet is null), for a
    // script to hold the tip panel to; empty while the cursor is off.
    QVariantMap day;
    const size_t u = size_t(i);
    if (i >= 0 && i < PointCount() && u < Candle_K->closeValues().size()) {
        auto number = [](double v) { return std::isfinite(v) ? QVariant(v) : QVariant(); };
        day[QStringLiteral("time")] = QString::fromStdString(trend_->dates[u]);
        day[QStringLiteral("open")] = number(Candle_K->openValues()[u]);
        day[QStringLiteral("high")] = number(Candle_K->highValues()[u]);
        day[QStringLiteral("low")] = number(Candle_K->lowValues()[u]);
        day[QStringLiteral("close")] = number(Candle_K->closeValues()[u]);
        for (int k = 0; k < kClasses; ++k) {
            const QString key = QLatin1String(kClassKeys[k]);
            const auto &pos = Series_CC[size_t(k)]->yValues();
            const auto &chg = Series_BD[size_t(k)]->yValues();
            day[key] = u < pos.size() ? number(pos[u]) : QVariant();
            day[key + QStringLiteral("bd")] = u < chg.size() ? number(chg[u]) : QVariant();
        }
    }
    if (stateHost->property("vtCrosshairBar") != QVariant(day))
        stateHost->setProperty("vtCrosshairBar", day);
}

void TClassTrendChart::cursorChanged(int x, int y, double xValue, double yValue)
{
    if (!ChartTool_M->active()) {
        ChartTool_X->setActive(false);
        ChartTool_Y->setActive(false);
        return;
    }
    const int i = FindNearestIndexSorted(Candle_K, xValue);
    if (i < 0 || i > PointCount() - 1)
        return;
    ChartTool_Y->setTop(y);
    // Each box is fitted to the text it is about to show, so the date and the value never
    // spill out of a box sized for the previous ones.
    ChartTool_X->setText(DateMmDd(trend_->dates[size_t(i)]));
    ChartTool_Y->setText(chartFormatFloat(QStringLiteral("0.0"), yValue));
    FitAnnotationWidth(this, ChartTool_X, 6);
    FitAnnotationWidth(this, ChartTool_Y, 6);
    ChartTool_X->setTop(Chart_M->height() - 15);
    ChartTool_X->setLeft(x + ChartTool_X->width() > Chart_M->width() ? x - ChartTool_X->width() : x);
    ChartTool_Y->setLeft(Chart_M->width() - ChartTool_Y->width() - 2);
    // The axis labels under the date and the value boxes give way to them.
    std::vector<QRect> covers;
    for (const TAnnotationTool *a : {ChartTool_X, ChartTool_Y})
        covers.emplace_back(a->left(), a->top(), a->width(), a->height());
    Chart_M->setAxisCovers(std::move(covers));
    ShowCursorTip(i);
    publishCursorDay(i);
}

void TClassTrendChart::ShowCursorTip(int i)
{
    if (i < 0 || i >= PointCount())
        return;
    const TThemeColors &th = theme();
    const size_t u = size_t(i);
    if (Label_TS_date)
        Label_TS_date->setText(QString::fromLatin1(trend_->dates[u].data(), qsizetype(trend_->dates[u].size())));
    else
        Label_TS_title->setText(DateYyMmDd(trend_->dates[u]));
    const double prices[4] = {trend_->open[u], trend_->high[u], trend_->low[u], trend_->close[u]};
    for (int r = 0; r < 4; ++r)
        Label_TS_price[size_t(r)]->setText(chartFormatFloat(QStringLiteral("0.0"), prices[r]));
    for (int k = 0; k < kClasses; ++k) {
        // The live day's classes are not known yet: their places stay empty.
        const double pos = trend_->position[size_t(k)][u];
        Label_TS_pos[size_t(k)]->setText(std::isfinite(pos) ? chartFormatFloat(QStringLiteral("0.0"), pos) : QString());
        SetTextColor(Label_TS_pos[size_t(k)], lineColor(th, k));
        const double chg = trend_->change[size_t(k)][u];
        Label_TS_chg[size_t(k)]->setText(std::isfinite(chg) ? chartFormatFloat(QStringLiteral("0.00"), chg) : QString());
        SetTextColor(Label_TS_chg[size_t(k)], chg >= 0 ? th.kup_color : th.kdown_color);
    }
}

bool TClassTrendChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel_TS) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize) {
            // The class legends under the panel give way to it: drawn again when the panel comes
            // over a legend or leaves one.
            uint32_t under = 0;
            if (Panel_TS->isVisible())
                for (size_t k = 0; k < legendBoxes_.size() && k < 32; ++k)
                    if (legendBoxes_[k].intersects(Panel_TS->geometry()))
                        under |= 1u << k;
            if (under != legendsUnderTip_) {
                legendsUnderTip_ = under;
                Chart_M->invalidate();
            }
        }
    }
    auto *w = qobject_cast<QWidget *>(watched);
    // A double click on the title strip is the title's own (nothing, unless a host takes it);
    // it never reaches the chart to switch the crosshair.
    if (w == Panel_Top && event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (!w || (w != Panel_TS && w->parentWidget() != Panel_TS))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (w == Label_TS_title_Close) {
            Panel_TS->hide(); // the cursor stays on
            return true;
        }
        dragOrigin_ = w->mapTo(Panel_TS, m->position().toPoint());
        dragging_ = true;
        return true;
    }
    case QEvent::MouseMove:
        if (dragging_) {
            auto *m = static_cast<QMouseEvent *>(event);
            const QPoint at = w->mapTo(Panel_TS, m->position().toPoint());
            int left = Panel_TS->x() + at.x() - dragOrigin_.x();
            int top = Panel_TS->y() + at.y() - dragOrigin_.y();
            left = left < 0 ? 0 : std::min(left, width() - Panel_TS->width());
            top = top < 0 ? 0 : std::min(top, height() - Panel_TS->height());
            Panel_TS->move(std::max(0, left), std::max(0, top));
            tipPlaced_ = true;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: dragging_ = false; return true;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- colours

void TClassTrendChart::ApplyTheme()
{
    const TThemeColors &t = theme();
    Chart_M->setColor(t.form_color);
    Chart_M->setBackWallColor(QColor());
    for (QWidget *w : std::initializer_list<QWidget *>{Panel_Top, Panel_TS}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, t.form_color);
        p.setColor(QPalette::WindowText, ColorOr(t.tableview_content_up, t.splitter_color));
        w->setPalette(p);
    }
    TChartAxis *b = Chart_M->bottomAxis();
    b->axisPen().color = b->ticksPen().color = t.chart_axis_color;
    b->labelsFont().color = t.chart_botaxis_label_color;
    b->gridPen().color = t.chart_grid_color;
    TChartAxis *r = Chart_M->rightAxis();
    r->axisPen().color = t.chart_axis_color;
    r->labelsFont().color = t.chart_leftaxis_label_color;
    r->gridPen().color = r->ticksPen().color = t.chart_grid_color;
    for (int k = 0; k < kClasses; ++k) {
        TChartAxis *a = Chart_M->customAxis(k);
        a->labelsFont().color = t.chart_leftaxis_label_color;
        a->ticksPen().color = a->gridPen().color = t.chart_grid_color;
        Series_CC[size_t(k)]->setColor(lineColor(t, k));
        SetTextColor(Label_BT_class[size_t(k)], lineColor(t, k));
        // The change bars shown take the new rise and fall colours now, not at the next pick.
        TVolumeSeries *bars = Series_BD[size_t(k)];
        const auto &changes = bars->yValues();
        for (size_t i = 0; i < changes.size(); ++i)
            bars->setValueColor(int(i), changes[i] >= 0 ? t.kup_color : t.kdown_color);
    }
    for (QLabel *l : Panel_TS->findChildren<QLabel *>())
        if (!l->objectName().startsWith(QLatin1String("Label_BT_")) || l->objectName().endsWith(QLatin1String("bd")) ||
            l->objectName().contains(QLatin1String("open")) || l->objectName().contains(QLatin1String("high")) ||
            l->objectName().contains(QLatin1String("low")) || l->objectName().contains(QLatin1String("close")))
            SetTextColor(l, t.chart_title2);
    for (int k = 0; k < kClasses; ++k)
        SetTextColor(Label_BT_class[size_t(k)], lineColor(t, k));
    for (QWidget *w : std::initializer_list<QWidget *>{Label_M_Title, Label_M_1, Label_M_2, Label_M_3, GPButton_M_help,
                                                       scGPGlyphButton10, scGPGlyphButton9})
        SetTextColor(w, t.label_bt);
    if (settings_.fixedTitle.isEmpty())
        SetTextColor(Label_M_Title, t.label_bt);
    else
        SetTextColor(Label_M_Title, ColorOr(t.chart_title, t.label_bt));
    for (TAnnotationTool *a : {ChartTool_X, ChartTool_Y}) {
        a->shape().font.color = t.label_bt;
        a->shape().frame.color = t.chart_axis_color;
        a->shape().color = t.form_color;
    }
    Chart_M->invalidate();
}
