/*
 * Draws a price line, three money lines and a divergence area in stacked bands of one chart, all
 * plotted by bar index. The free functions turn a bar's time code into a point label, then into
 * axis or corner text, and two presets bundle such choices into settings. The constructors build
 * the header strip and chart from those settings, and SetTarget and ApplyTheme supply codes,
 * formats and colours. DrawBlt stores a pass and runs Redraw, which refills the series, sets the
 * visible span, then fits the axes to what is in view. Axis labels, the last-price line and the
 * cursor boxes come later through chart callbacks that read the same stored pass and series.
 */
#include "kline/Divergencechart.h"

#include "chart/ChartFormat.h"
#include "common/Commfun.h"
#include "analytics/Primitives.h"
#include "platform/ErrorLog.h"
#include "platform/Numbers.h"
#include "platform/ThreadChecks.h"
#include "viewkit/Commchart.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace kline {

// Returns the first and last visible bar index, both inclusive. With 100 bars and 60 visible it
// gives {40, 99}; with 30 bars it gives {0, 29}. A visibleBars below 1 counts as 1, so the last
// bar stays in view.
std::pair<int, int> DivergenceWindow(int n, int visibleBars)
{
    // The last index lies below the first, so a loop over the range runs zero times.
    if (n <= 0)
        return {0, -1};
    return {std::max(0, n - std::max(1, visibleBars)), n - 1};
}

// Takes characters 4 to 9 of the time code, which the label functions below read as day, hour and
// minute: a ten-character code ending in 150905 gives "150905". A shorter code gives six zeros, so
// the result is six characters long either way and passes their length checks.
QString DivergencePointText(const std::string &timeCode)
{
    return timeCode.size() >= 10 ? QString::fromLatin1(timeCode.data() + 4, 6) : QStringLiteral("000000");
}

// Same slice as DivergencePointText, but a short code gives an empty string, which the axis label
// functions hand back unchanged.
QString DivergencePointLabel(const std::string &timeCode)
{
    return timeCode.size() >= 10 ? QString::fromLatin1(timeCode.data() + 4, 6) : QString();
}

// Keeps whatever part of the six characters exists: an eight-character code yields its last four.
// Codes under five characters have nothing at position 4 and give an empty string.
QString DivergencePointPrefix(const std::string &timeCode)
{
    if (timeCode.size() < 5)
        return {};
    // The count is capped by the characters left after position 4, so the read stays inside the
    // string.
    return QString::fromLatin1(timeCode.data() + 4, qsizetype(std::min<size_t>(6, timeCode.size() - 4)));
}

namespace {

// The designed width of the labelled axes' label area; wider labels widen it.
constexpr int kLabelledAxisSize = 32;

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

// Expects exactly six characters, which each caller checks first: "150905" becomes "09:05".
QString hourMinute(const QString &sixDigits)
{
    return sixDigits.mid(2, 2) + QLatin1Char(':') + sixDigits.mid(4, 2);
}

} // namespace

// Labels a bar only at a session boundary or at the very start. Text that is not six characters
// long, and periods without a boundary table, pass through unchanged; "day" shows just the first
// two digits, padded with spaces.
QString DivergenceAxisLabel(const QString &t, int valueIndex, int n, const std::string &period)
{
    if (t.size() != 6 || n <= 0)
        return t;
    if (period == "day")
        return QStringLiteral("  ") + t.left(2) + QStringLiteral("  ");
    const auto *times = sessionBoundaryTimes(period);
    if (!times)
        return t;
    const QString hm = hourMinute(t);
    const std::string key = hm.toStdString();
    // A boundary time near either edge is blanked to keep clear of the ends: with n = 100 only
    // indexes 6 to 89 show it. The branch returns either way, so a boundary on bar 0 stays blank
    // and does not get the day form.
    if (std::find(times->begin(), times->end(), key) != times->end())
        return valueIndex > 5 && valueIndex < n - 10 ? hm : QString();
    // For min1, "150907" on bar 0 becomes "15/09:07"; later bars that are no boundary stay blank.
    return valueIndex == 0 ? t.left(2) + QLatin1Char('/') + hm : QString();
}

// Unlike DivergenceAxisLabel, this also labels the last bar, and it knows boundary times only for
// min1, min3 and min5. Other periods get the two end labels alone.
QString BlWindowAxisLabel(const QString &label, int i, int barCount, const std::string &period)
{
    if (label.size() != 6 || barCount <= 0 || i < 0)
        return label;
    const QString t = hourMinute(label);
    const char *minute = period == "min1" ? "01" : period == "min3" ? "03" : period == "min5" ? "05" : nullptr;
    if (minute) {
        const QString m = QString::fromLatin1(minute);
        // Boundaries are tested before the ends, so one that falls on the first or last bar is
        // blanked. With barCount 100 the time shows on indexes 6 to 94.
        if (t == QLatin1String("11:30") || t == QLatin1String("00:00") || t == QStringLiteral("09:") + m ||
            t == QStringLiteral("21:") + m)
            return i >= 6 && i < barCount - 5 ? t : QString();
    }
    // Tested before the last bar, so a single bar gets the form with the day.
    if (i == 0)
        return label.left(2) + QLatin1Char('/') + t;
    if (i == barCount - 1)
        return t;
    return {};
}

// Six minute periods share the 11:30 and midnight boundaries and differ in the first bar after
// each open. Any other period leaves the loop without a match and labels only bar 0.
QString SectorDivergenceAxisLabel(const QString &label, int i, int count, const std::string &period)
{
    if (label.size() != 6 || count <= 0 || i < 0)
        return label;
    static const std::array<std::pair<std::string_view, std::string_view>, 6> opens{
        {{"min1", "01"}, {"min2", "02"}, {"min3", "03"}, {"min5", "05"}, {"min10", "10"}, {"min15", "15"}}};
    const QString hm = hourMinute(label);
    for (const auto &[key, minute] : opens) {
        if (key != period)
            continue;
        const QString m = QString::fromLatin1(minute.data(), qsizetype(minute.size()));
        // The right margin is wider here than in BlWindowAxisLabel: with count 100, indexes 6 to
        // 91 may show the time and a boundary outside them is blank.
        if (hm == QLatin1String("11:30") || hm == QLatin1String("00:00") || hm == QStringLiteral("09:") + m ||
            hm == QStringLiteral("21:") + m)
            return i >= 6 && i < count - 8 ? hm : QString();
    }
    return i == 0 ? label.left(2) + QLatin1Char('/') + hm : QString();
}

// Formats the last bar's label for the chart corner: "150905" gives "15" for "day" and "09:05" for
// other periods. Text of another length is returned as it is.
QString DivergenceCornerTime(const QString &label, const std::string &period)
{
    if (label.size() != 6)
        return label;
    return period == "day" ? label.left(2) : hourMinute(label);
}

// Only fields that differ from or matter beyond the defaults are set; the price and money bands
// keep the defaults of TDivergenceSettings.
TDivergenceSettings DivergenceWindowSettings()
{
    TDivergenceSettings s;
    s.logPrefix = "<bl - ";
    s.headerInChart = true;
    s.headerHeight = 14;
    s.help = TDivergenceSettings::Help::None;
    s.zoomButtonSize = QSize(14, 14);
    s.timeLabel = true;
    s.titleColour = &TThemeColors::label_bt_yellow;
    const int m[4] = {6, 15, 5, 3};
    std::copy(std::begin(m), std::end(m), s.margins);
    s.labelledAxes = true;
    s.valueGrid = true;
    // Custom axis 3 is also the divergence axis, so large money and divergence compete for one
    // band and only one of them should be drawn.
    s.largeMoneyAxis = 3;
    // The window draws the large money ("大") in the bottom band; the divergence and the smoothed
    // price are filled for the cursor and the hosts but not drawn.
    s.drawLargeMoney = true;
    s.drawDivergence = false;
    s.smoothedPrice = true;
    s.guideLines = true;
    s.crosshair = true;
    // With this on, a money line shorter than the prices leaves gaps; with it off, fill rejects
    // the whole pass.
    s.gapsForShortLines = true;
    s.spanIncludesEnd = true;
    s.marginFit = true;
    s.amplitudeFormat = QStringLiteral("+0.00;-0.00");
    s.pointLabel = DivergencePointLabel;
    s.axisLabel = BlWindowAxisLabel;
    s.lineFrom = 40;
    s.lineRightGap = 35;
    s.priceX = s.priceXContract = 5;
    // afterDraw needs more points than this, so the last-price line first appears with 11 bars.
    s.minPoints = 10;
    s.corner = TDivergenceSettings::Corner::None;
    return s;
}

// Prices take 0 to 40 percent of the height, with three bands of about 20 percent below them.
TDivergenceSettings SectorDivergenceSettings()
{
    TDivergenceSettings s;
    s.logPrefix = "<klinebk - ";
    s.headerInChart = true;
    s.headerHeight = 14;
    s.help = TDivergenceSettings::Help::Left;
    s.zoomButtonSize = QSize(22, 13);
    const int m[4] = {6, 14, 5, 3};
    std::copy(std::begin(m), std::end(m), s.margins);
    s.labelledAxes = true;
    s.priceBand[0] = 0;
    s.priceBand[1] = 40;
    // Rows are custom axes 0 to 3. Rows 0 and 2 cover the same 41 to 60 band, which works because
    // the large money on axis 2 is filled but not drawn; turning drawLargeMoney on would lay it
    // over the Money1 line.
    const double bands[4][2] = {{41, 60}, {61, 80}, {41, 60}, {81, 100}};
    for (int k = 0; k < 4; ++k)
        std::copy(std::begin(bands[k]), std::end(bands[k]), s.moneyBands[k]);
    s.largeMoneyAxis = 2;
    s.drawLargeMoney = false;
    s.drawDivergence = true;
    s.spanIncludesEnd = true;
    s.pointLabel = DivergencePointPrefix;
    s.axisLabel = SectorDivergenceAxisLabel;
    s.lineFrom = 40;
    s.lineRightGap = 35;
    s.priceX = s.priceXContract = 5;
    s.corner = TDivergenceSettings::Corner::RightAligned;
    return s;
}

} // namespace kline

TDivergenceChart::TDivergenceChart(std::function<const TThemeColors &()> theme, QWidget *parent)
    : TDivergenceChart(TDivergenceSettings(), std::move(theme), parent)
{
}

// The chart is created before the header because the header strip may be its child, and the strip
// joins the layout first so that it sits on top. No colour is taken from the theme here; that
// waits for ApplyTheme.
TDivergenceChart::TDivergenceChart(const TDivergenceSettings &settings, std::function<const TThemeColors &()> theme,
                                   QWidget *parent)
    : QWidget(parent), settings_(settings), theme_(std::move(theme))
{
    setObjectName(QStringLiteral("Panel_Right_Top5"));
    setAutoFillBackground(true);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Chart_BL = new TChart(this);
    Chart_BL->setObjectName(QStringLiteral("Chart_BL"));
    buildHeader();
    if (!settings_.headerInChart)
        v->addWidget(Panel_Top_BL);
    v->addWidget(Chart_BL, 1);
    buildChart();
}

TDivergenceChart::~TDivergenceChart()
{
    // Series and tools are children of this widget but paint in Chart_BL: free them while it lives.
    std::vector<QObject *> owned;
    // Gathered into a separate list first, because deleting a child removes it from children()
    // while the loop would still be walking it.
    for (QObject *o : children())
        if (qobject_cast<TChartSeries *>(o) || qobject_cast<TChartTool *>(o))
            owned.push_back(o);
    for (QObject *o : owned)
        delete o;
}

// Builds every label and button whatever the settings say and hides the unwanted ones, so other
// methods can use these pointers without null checks.
void TDivergenceChart::buildHeader()
{
    // Inside the chart the strip is in no layout, so resizeEvent has to give it its width.
    Panel_Top_BL = new QWidget(settings_.headerInChart ? static_cast<QWidget *>(Chart_BL) : this);
    Panel_Top_BL->setObjectName(QStringLiteral("Panel_Top_BL"));
    Panel_Top_BL->setAutoFillBackground(true);
    Panel_Top_BL->setFixedHeight(settings_.headerHeight);
    auto *h = new QHBoxLayout(Panel_Top_BL);
    h->setContentsMargins(settings_.headerInChart ? 2 : 4, 0, 2, 0);
    h->setSpacing(4);
    auto label = [&](const char *name, const QString &text) {
        auto *l = new QLabel(text, Panel_Top_BL);
        l->setObjectName(QString::fromLatin1(name));
        if (settings_.headerInChart) {
            QFont f = l->font();
            f.setFamily(QStringLiteral("宋体"));
            f.setPixelSize(12);
            // The strip is a line high: the text shrinks until a whole line fits it.
            while (f.pixelSize() > 9 && QFontMetrics(f).size(0, QStringLiteral("价格 Ag")).height() > settings_.headerHeight)
                f.setPixelSize(f.pixelSize() - 1);
            l->setFont(f);
        }
        return l;
    };
    auto glyph = [&](const char *name, const char *text, const char *tip, QSize size) {
        auto *b = new QPushButton(QString::fromUtf8(text), Panel_Top_BL);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(size);
        QFont f = b->font();
        f.setPixelSize(11);
        b->setFont(f);
        b->setToolTip(QString::fromUtf8(tip));
        return b;
    };
    Label_M_Title_BL = label("Label_M_Title_BL", QString());
    Label_M_1_BL = label("Label_M_1_BL", settings_.headerInChart ? QStringLiteral("价格") : QString());
    Label_M_2_BL = label("Label_M_2_BL", QStringLiteral("时间"));
    Label_M_2_BL->setVisible(settings_.timeLabel);
    Button_Help = glyph("scGPGlyphButton6", "?", "帮助", settings_.headerInChart ? QSize(13, 13) : QSize(18, 16));
    Button_Fewer = glyph("scGPGlyphButton7", "+", "少显示10根", settings_.zoomButtonSize);
    Button_More = glyph("scGPGlyphButton8", "-", "多显示10根", settings_.zoomButtonSize);
    Button_Help->setVisible(settings_.help != TDivergenceSettings::Help::None);
    // The help button goes first or just before the zoom buttons. With Help::None it joins no
    // layout and stays hidden.
    if (settings_.help == TDivergenceSettings::Help::Left)
        h->addWidget(Button_Help);
    h->addWidget(Label_M_Title_BL);
    h->addWidget(Label_M_1_BL);
    h->addStretch();
    h->addWidget(Label_M_2_BL);
    if (settings_.help == TDivergenceSettings::Help::Right)
        h->addWidget(Button_Help);
    h->addWidget(Button_Fewer);
    h->addWidget(Button_More);
    connect(Button_Help, &QPushButton::clicked, this, [this] {
        // The callback is looked up at click time, so a host may set onHelp after construction or
        // leave it empty.
        if (onHelp)
            onHelp();
    });
    connect(Button_Fewer, &QPushButton::clicked, this, [this] { ShowFewer(); });
    connect(Button_More, &QPushButton::clicked, this, [this] { ShowMore(); });
}

namespace {
constexpr int kLabelledBandInset = 8; // pixels: half a 13-pixel label and a spare one
} // namespace

// Sets up axes first, then the series that hang on them, then tools and callbacks. Ranges of 0 to
// 1 are placeholders until fill and fitAxes have data.
void TDivergenceChart::buildChart()
{
    const TDivergenceSettings &s = settings_;
    Chart_BL->setMinimumHeight(120);
    Chart_BL->setMargins(s.margins[0], s.margins[1], s.margins[2], s.margins[3]);
    Chart_BL->setLegendVisible(false);
    Chart_BL->topAxis()->setVisible(false);
    TChartAxis *left = Chart_BL->leftAxis();
    TChartAxis *right = Chart_BL->rightAxis();
    // Labelled charts put the price on the right axis, others on the left, and the opposite one is
    // hidden. PriceAxis must make the same choice.
    TChartAxis *price = s.labelledAxes ? right : left;
    (s.labelledAxes ? left : right)->setVisible(false);
    price->setStartPosition(s.priceBand[0]);
    price->setEndPosition(s.priceBand[1]);
    price->setMinMax(0, 1);
    price->axisPen().visible = false;
    if (s.labelledAxes) {
        price->setValueFormat(QStringLiteral("###0"));
        price->setLabelsSize(kline::kLabelledAxisSize);
        // The bands touch: the end labels of each axis stand half a line inside its band, clear of
        // the next band's labels.
        price->setMaximumOffset(kLabelledBandInset);
        price->setMinimumOffset(kLabelledBandInset);
        price->gridPen().visible = s.valueGrid;
        price->gridPen().style = Qt::DotLine;
    } else {
        price->setLabelsVisible(false);
        price->setLabelsSize(1);
        price->gridPen().visible = false;
    }
    // Custom axes are found by index from here on: 0 carries Money1, 1 carries Money3, 3 the
    // divergence, and largeMoneyAxis picks the one for Money2. Adding or reordering axes would
    // shift all of these.
    for (int k = 0; k < 4; ++k) {
        TChartAxis *a = Chart_BL->addCustomAxis();
        a->setStartPosition(s.moneyBands[k][0]);
        a->setEndPosition(s.moneyBands[k][1]);
        a->setMinMax(0, 1);
        if (s.labelledAxes) {
            a->setOtherSide(true);
            a->setValueFormat(QStringLiteral("###0.0"));
            a->setLabelsSize(kline::kLabelledAxisSize);
            a->setMaximumOffset(kLabelledBandInset);
            a->setMinimumOffset(kLabelledBandInset);
            a->axisPen().visible = false;
            a->gridPen().visible = s.valueGrid;
            a->gridPen().style = Qt::DotLine;
            // An axis that carries no drawn series shows no labels of its own.
            const bool carries = k < 2 || (k == 3 && s.drawDivergence) || (k == s.largeMoneyAxis && s.drawLargeMoney);
            a->setVisible(carries);
        } else {
            a->setVisible(false);
        }
    }
    TChartAxis *bottom = Chart_BL->bottomAxis();
    bottom->setMinMax(0, 1);
    bottom->axisPen().visible = false;
    bottom->gridPen().style = Qt::DotLine;
    // The axis takes its text from the labels stored with the points, which onGetAxisLabel below
    // then thins out.
    bottom->setLabelStyle(talText);

    // A null axis means the series shares the price axis.
    auto line = [&](const char *name, const char *title, TChartAxis *axis) {
        auto *l = new TLineSeries(this);
        l->setName(QString::fromLatin1(name));
        l->setTitle(QString::fromUtf8(title));
        l->setParentChart(Chart_BL);
        if (axis)
            l->setCustomVertAxis(axis);
        else
            l->setVertAxis(s.labelledAxes ? aRightAxis : aLeftAxis);
        return l;
    };
    Series_NEW_BL = line("Series_NEW_BL", "价", nullptr);
    Series_TDH_BL = line("Series_TDH_BL", "特大", Chart_BL->customAxis(0));
    Series_DH_BL = line("Series_DH_BL", "大", Chart_BL->customAxis(s.largeMoneyAxis));
    Series_SH_BL = line("Series_SH_BL", "散", Chart_BL->customAxis(1));
    // An inactive series is still filled by fill, so its values can be read although nothing is
    // drawn.
    Series_DH_BL->setActive(s.drawLargeMoney);
    Series_BL_BL = new TAreaSeries(this);
    Series_BL_BL->setName(QStringLiteral("Series_BL_BL"));
    Series_BL_BL->setTitle(QString::fromUtf8("背离度"));
    Series_BL_BL->setParentChart(Chart_BL);
    Series_BL_BL->setCustomVertAxis(Chart_BL->customAxis(3));
    // The area is measured from zero, so positive and negative values extend to opposite sides of
    // that line.
    Series_BL_BL->useOrigin = true;
    Series_BL_BL->origin = 0;
    Series_BL_BL->setColorEachPoint(true);
    Series_BL_BL->pen().visible = false;
    Series_BL_BL->setActive(s.drawDivergence);
    // Without this setting Series_BBD_BL is not created, so every use of it elsewhere is guarded
    // by a null check.
    if (s.smoothedPrice) {
        Series_BBD_BL = line("Series_BBD_BL", "BBD", nullptr);
        Series_BBD_BL->setVertAxis(aLeftAxis);
        Series_BBD_BL->setActive(false);
    }

    if (s.guideLines) {
        int k = 0;
        for (TColorLineTool **t : {&ChartTool_1, &ChartTool_2}) {
            *t = new TColorLineTool(this);
            (*t)->setObjectName(k == 0 ? QStringLiteral("ChartTool_1") : QStringLiteral("ChartTool_2"));
            (*t)->axis = Chart_BL->customAxis(k++);
            (*t)->lineStyle = clMaximum;
            (*t)->drawBehindSeries = true;
            (*t)->pen.style = Qt::DotLine;
            (*t)->pen.color = QColor(192, 192, 192);
            (*t)->setParentChart(Chart_BL);
        }
    }
    Crosshair = new TCursorTool(this);
    Crosshair->setObjectName(QStringLiteral("CursorTool1"));
    Crosshair->setSeries(Series_NEW_BL);
    Crosshair->pen.style = Qt::DotLine;
    Crosshair->pen.color = QColor(128, 128, 128);
    Crosshair->setParentChart(Chart_BL);
    Crosshair->setActive(false);
    Crosshair->onChange = [this](TCursorTool *, int x, int y, double xv, double yv, TChartSeries *, int) {
        cursorChanged(x, y, xv, yv);
    };
    ChartTool_X = new TAnnotationTool(this);
    ChartTool_X->setObjectName(QStringLiteral("ChartTool_X"));
    ChartTool_Y = new TAnnotationTool(this);
    ChartTool_Y->setObjectName(QStringLiteral("ChartTool_Y"));
    for (TAnnotationTool *a : {ChartTool_X, ChartTool_Y}) {
        a->setHeight(13);
        a->shape().color = QColor(192, 192, 192);
        a->shape().frame.visible = false;
        a->setParentChart(Chart_BL);
        a->setActive(false);
    }

    Chart_BL->onAfterDraw = [this](TChart *c) { afterDraw(c); };
    Chart_BL->onGetAxisLabel = [this](TChartAxis *axis, TChartSeries *, int valueIndex, QString &text) {
        vt::logged(settings_.logPrefix, "chart bl axislabel>", [&] {
            // Leaving early keeps the text the chart proposed; vertical axes therefore show their
            // plain numbers.
            if (!shown || !axis || !axis->isHorizontal() || !settings_.axisLabel)
                return;
            // The text is replaced in place. The count is that of the price series, which has one
            // point per bar, so the label functions can tell how near a bar is to either end.
            text = settings_.axisLabel(text, valueIndex, Series_NEW_BL->count(), period_);
        });
    };
    if (s.crosshair)
        Chart_BL->onDblClick = [this](TChart *) { ToggleCursor(); };
}

void TDivergenceChart::log(const char *rest) const
{
    WriteErrorLog(settings_.logPrefix + rest);
}

TChartAxis *TDivergenceChart::PriceAxis() const
{
    return settings_.labelledAxes ? Chart_BL->rightAxis() : Chart_BL->leftAxis();
}

// Index codes show two decimals; other codes use the format given to SetTarget.
QString TDivergenceChart::PriceText(double v) const
{
    // The conditional yields a temporary string in both cases, and binding it to a const reference
    // keeps it alive to the end of the function.
    const std::string &format = IsIndexCode(code_) ? std::string("0.00") : priceFormat_;
    return QString::fromStdString(vt::formatFloat(format, v));
}

void TDivergenceChart::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (settings_.headerInChart)
        Panel_Top_BL->setGeometry(0, 0, Chart_BL->width(), settings_.headerHeight);
}

// Stores the values without redrawing. The code also becomes the title, so a custom title must be
// set with SetTitle after this call.
void TDivergenceChart::SetTarget(const std::string &code, const std::string &period, const std::string &priceFormat)
{
    code_ = code;
    period_ = period;
    priceFormat_ = priceFormat;
    Label_M_Title_BL->setText(QString::fromStdString(code));
}

void TDivergenceChart::SetTitle(const QString &title)
{
    Label_M_Title_BL->setText(title);
}

// Drops the pass as well as the points, so a later zoom click finds nothing to draw. The axis
// ranges are left as they were.
void TDivergenceChart::Clear()
{
    pass_.reset();
    for (TChartSeries *s : Chart_BL->seriesList())
        s->clear();
    Label_M_1_BL->clear();
}

// Must run on the GUI thread. The pass is kept because zooming and the cursor read it again later;
// a null pass empties the series.
void TDivergenceChart::DrawBlt(TKlinePassPtr pass)
{
    VT_ASSERT_GUI_THREAD();
    pass_ = std::move(pass);
    Redraw();
}

// Adds one point per bar with x equal to the bar index, and returns false when there is nothing to
// plot. The series must already be cleared, which Redraw does.
bool TDivergenceChart::fill(const TKlinePass &p)
{
    const TKSeries &bars = p.bars;
    const TFundFlowLines &f = p.fundFlowLines;
    size_t n = bars.Close.size();
    // Two policies for uneven data. With 100 closes and times but 98 Money2 values, the gap policy
    // plots 100 points and the last two of that line are NaN; the strict policy sets n to 0 and
    // plots nothing.
    if (settings_.gapsForShortLines)
        n = std::min(n, bars.RawTime().size());
    else if (n == 0 || f.Money1.size() < n || f.Money2.size() < n || f.Money3.size() < n ||
             p.blLines.Divergence.size() < n || bars.RawTime().size() < n)
        n = 0;
    if (n == 0)
        return false;
    // Every line is read only up to its own length: a short line leaves a gap, never a read past its end.
    auto at = [](const TSeries &v, size_t i) { return i < v.size() ? v[i] : std::nan(""); };
    const TThemeColors &t = theme();
    for (size_t i = 0; i < n; ++i) {
        const QString label = settings_.pointLabel(bars.RawTime()[i]);
        const double x = double(i);
        Series_NEW_BL->addXY(x, bars.Close[i], label);
        Series_TDH_BL->addXY(x, at(f.Money1, i), label);
        Series_DH_BL->addXY(x, at(f.Money2, i), label);
        Series_SH_BL->addXY(x, at(f.Money3, i), label);
        const double d = at(p.blLines.Divergence, i);
        // Zero takes the rise colour. A missing value is NaN, fails the comparison and takes the
        // fall colour; ApplyTheme uses the same test.
        Series_BL_BL->addXY(x, d, label, d >= 0 ? t.kup_color : t.kdown_color);
    }
    if (Series_BBD_BL) {
        // Smoothing runs over all n closes and not just the visible ones, so zooming does not
        // change the values. The labels are copied from the price series, which must be filled
        // first.
        const TSeries smoothed = CalcEma(TSeries(bars.Close.begin(), bars.Close.begin() + long(n)), 44);
        for (size_t i = 0; i < n; ++i)
            Series_BBD_BL->addXY(double(i), at(smoothed, i), Series_NEW_BL->label(int(i)));
    }
    // With 100 bars and visibleBars 60, the first form gives 39 to 99, which is 61 points, and the
    // second 40 to 99, which is 60. Both stop at 0 on the left when fewer bars are loaded.
    const auto [first, last] = settings_.spanIncludesEnd
                                   ? std::pair<int, int>{std::max(0, int(n) - 1 - visibleBars), int(n) - 1}
                                   : kline::DivergenceWindow(int(n), visibleBars);
    Chart_BL->bottomAxis()->setMinMax(first, last);
    return true;
}

// Scales each vertical axis to the points in view, so it has to run after fill has set the bottom
// axis.
void TDivergenceChart::fitAxes()
{
    const TDivergenceSettings &s = settings_;
    auto fit = [&](TChartAxis *a, TChartSeries *series, int steps) {
        if (!a || series->count() == 0)
            return;
        const double hi = GetSeriesVisibleMax(series), lo = GetSeriesVisibleMin(series);
        // Nothing in view gives endless extremes: such an axis keeps its range.
        if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo)
            return;
        if (!s.marginFit) {
            a->setMinMax(lo, hi);
            a->setIncrement((hi - lo) / steps);
            return;
        }
        // One percent is added at each end: values from 100 to 200 give 99 to 201, and with 4
        // steps an increment of 25.5. A flat line at 50 gets 49.5 to 50.5, and one at 0 gets -0.01
        // to 0.01.
        double m = (hi - lo) * 0.01;
        if (!(hi > lo))
            m = std::max(std::abs(hi) * 0.01, 0.01); // a flat line still gets a window around it
        a->setMinMax(lo - m, hi + m);
        a->setIncrement((hi - lo + 2 * m) / steps);
    };
    if (s.marginFit)
        Chart_BL->layoutAxes();
    fit(PriceAxis(), Series_NEW_BL, s.marginFit ? 4 : 3);
    fit(Chart_BL->customAxis(0), Series_TDH_BL, 2);
    fit(Chart_BL->customAxis(1), Series_SH_BL, 2);
    // A large-money line that is not drawn and shares the divergence band leaves that band to the divergence.
    if (s.drawLargeMoney || s.largeMoneyAxis != 3)
        fit(Chart_BL->customAxis(s.largeMoneyAxis), Series_DH_BL, 2);
    // Runs after the large-money fit, so if both are drawn on axis 3 the divergence decides the
    // range.
    if (s.drawDivergence)
        fit(Chart_BL->customAxis(3), Series_BL_BL, 2);
    if (s.labelledAxes) {
        // Every labelled axis writes right of the plot, in the room the price axis keeps there: as wide
        // as the widest label of any of them, so no money label is cut at the chart's edge.
        std::vector<const TChartAxis *> labelled{PriceAxis()};
        for (int k = 0; k < Chart_BL->customAxisCount(); ++k)
            if (Chart_BL->customAxis(k)->visible())
                labelled.push_back(Chart_BL->customAxis(k));
        const int size = LabelAreaWidth(labelled, kline::kLabelledAxisSize);
        if (PriceAxis()->labelsSize() != size)
            PriceAxis()->setLabelsSize(size);
    }
}

// Shows the visible price range as a percentage of its low: 100 to 105 gives 5. The time label
// shows the last bar's hour and minute.
void TDivergenceChart::showAmplitude()
{
    const double hi = GetSeriesVisibleMax(Series_NEW_BL), lo = GetSeriesVisibleMin(Series_NEW_BL);
    // A low of zero or less, or an empty view with endless extremes, shows 0 and avoids a
    // meaningless division.
    const double amplitude = std::isfinite(lo) && std::isfinite(hi) && lo > 0 ? (hi - lo) * 100 / lo : 0;
    Label_M_1_BL->setText(chartFormatFloat(settings_.amplitudeFormat, amplitude) + QLatin1Char('%'));
    // The label is refitted to its text each time, with two spare pixels.
    Label_M_1_BL->setFixedWidth(QFontMetrics(Label_M_1_BL->font()).horizontalAdvance(Label_M_1_BL->text()) + 2);
    if (settings_.timeLabel && pass_ && !pass_->bars.RawTime().empty()) {
        const std::string &tc = pass_->bars.RawTime().back();
        if (tc.size() >= 10)
            Label_M_2_BL->setText(QString::fromLatin1(tc.data() + 6, 2) + QLatin1Char(':') +
                                  QString::fromLatin1(tc.data() + 8, 2));
    }
}

// Rebuilds everything from the stored pass inside one chart update. Failures are logged and do not
// reach the caller, so button handlers and hosts need no handling of their own.
void TDivergenceChart::Redraw()
{
    std::vector<TChartSeries *> all{Series_NEW_BL, Series_TDH_BL, Series_DH_BL, Series_SH_BL, Series_BL_BL};
    if (Series_BBD_BL)
        all.push_back(Series_BBD_BL);
    try {
        Chart_BL->beginUpdate();
        for (TChartSeries *s : all) {
            s->beginUpdate();
            s->clear();
        }
        // Stands in for a null pass: it has no bars, so fill returns false and the series stay
        // cleared.
        static const TKlinePass none;
        bool filled = false;
        try {
            filled = fill(pass_ ? *pass_ : none);
        } catch (...) {
            // Each series had its update opened above, so each must be closed before the error
            // goes on to the outer handler; otherwise the counts would stay unbalanced.
            for (TChartSeries *s : all)
                s->endUpdate();
            throw;
        }
        for (TChartSeries *s : all)
            s->endUpdate();
        // Missing or short data: the series stay empty, the axes and the amplitude keep their state.
        if (filled) {
            fitAxes();
            showAmplitude();
        }
        Chart_BL->endUpdate();
    } catch (...) {
        log("draw blt>");
        // The error may come before or after the chart's own endUpdate, so the update is closed
        // only if it is still open.
        if (Chart_BL->inUpdate())
            Chart_BL->endUpdate();
    }
}

void TDivergenceChart::ShowFewer()
{
    // The count goes from 20 to 10 and then stays there, so the view never asks for fewer than 10
    // bars through this button.
    if (visibleBars >= 20)
        visibleBars -= 10;
    Redraw();
}

// The count has no upper limit; past the number of loaded bars the view simply shows them all.
void TDivergenceChart::ShowMore()
{
    visibleBars += 10;
    Redraw();
}

// Paints over the finished chart a dotted line at the last close, its price at the left and,
// depending on the corner setting, the last bar's time at the lower right.
void TDivergenceChart::afterDraw(TChart *c)
{
    vt::logged(settings_.logPrefix, "chart bl afterdraw>", [&] {
        const TDivergenceSettings &s = settings_;
        // The comparison is inclusive, so a minPoints of 10 needs at least 11 points.
        if (c->seriesCount() <= 2 || !shown || Series_NEW_BL->count() <= s.minPoints)
            return;
        TCanvas *cv = c->canvas();
        if (!cv)
            return;
        // Points exist at this stage unless minPoints is negative, so back() has a value to
        // return; a NaN close has no position and ends the drawing.
        const double last = Series_NEW_BL->yValues().back();
        if (!std::isfinite(last))
            return;
        const TThemeColors &t = theme();
        int y = PriceAxis()->calcYPosValue(last);
        cv->pen.color = t.gray_color;
        cv->pen.style = Qt::DotLine;
        cv->pen.width = 1;
        cv->line(s.lineFrom, y, c->width() - s.lineRightGap, y);
        cv->brush.clear = true;
        QFont f(QStringLiteral("宋体"));
        f.setPointSize(9);
        cv->font.font = f;
        cv->font.color = t.chart_text_spj.isValid() ? t.chart_text_spj : t.label_bt;
        // Only the text moves, as the line is already drawn. At y = 20 the text is tried with its
        // top at 18 and then at 27.
        if (y <= 23)
            y += 5;
        // On its line, else just below it (a header strip inside the chart may cover the line's place).
        const int x = IsIndexCode(code_) ? s.priceX : s.priceXContract;
        cv->placeText(c->rect(), {QPoint(x, y - 7), QPoint(x, y + 2)}, PriceText(last));
        const QString label = Series_NEW_BL->label(Series_NEW_BL->count() - 1);
        QString time;
        int top = c->height() - 14;
        if (s.corner == TDivergenceSettings::Corner::Period) {
            time = kline::DivergenceCornerTime(label, period_);
            top = c->height() - 15;
        } else if (s.corner == TDivergenceSettings::Corner::RightAligned) {
            // Done here without the period, so even daily bars would show hours and minutes,
            // unlike Corner::Period.
            time = label.size() == 6 ? label.mid(2, 2) + QLatin1Char(':') + label.mid(4, 2) : label;
            cv->font.color = t.gray_color;
        }
        // Right-aligned inside the chart, and left out where the time axis already labels the bar.
        if (!time.isEmpty())
            cv->placeText(c->rect(), {QPoint(c->width() - cv->textWidth(time) - 2, top)}, time);
    });
}

// The crosshair's state is the master: both text boxes follow it, and cursorChanged gives them
// their text and place on the next move.
void TDivergenceChart::ToggleCursor()
{
    const bool on = !Crosshair->active();
    Crosshair->setActive(on);
    ChartTool_X->setActive(on);
    ChartTool_Y->setActive(on);
    Chart_BL->invalidateOverlay();
}

// Called by the crosshair on each move. It writes the bar's time at the bottom edge and the price
// at the cursor's height at the right edge.
void TDivergenceChart::cursorChanged(int x, int y, double xValue, double yValue)
{
    if (!Crosshair->active()) {
        ChartTool_X->setActive(false);
        ChartTool_Y->setActive(false);
        return;
    }
    const int i = FindNearestIndexSorted(Series_NEW_BL, xValue);
    // Point i of the price series is bar i of the pass, so one index serves both. It is still
    // checked against the pass, and on a miss the boxes keep their last state.
    if (!pass_ || i < 0 || size_t(i) >= pass_->bars.RawTime().size())
        return;
    ChartTool_Y->setTop(y);
    const std::string &tc = pass_->bars.RawTime()[size_t(i)];
    // A code ending in 150905 shows as "15/09:05"; one shorter than ten characters shows nothing.
    const QString time = tc.size() >= 10 ? QString::fromLatin1(tc.data() + 4, 2) + QLatin1Char('/') +
                                               QString::fromLatin1(tc.data() + 6, 2) + QLatin1Char(':') +
                                               QString::fromLatin1(tc.data() + 8, 2)
                                         : QString();
    FitAnnotationWidth(this, ChartTool_X, 6);
    FitAnnotationWidth(this, ChartTool_Y, 6);
    ChartTool_X->setText(time);
    // This is the value under the cursor on the axis, not the close of the nearest bar.
    ChartTool_Y->setText(PriceText(yValue));
    ChartTool_X->setTop(Chart_BL->height() - 13);
    // The box flips to the left of the cursor when it would cross the right edge: in a chart 400
    // wide, a 60-pixel box at x = 380 starts at 320.
    ChartTool_X->setLeft(x + ChartTool_X->width() > Chart_BL->width() ? x - ChartTool_X->width() : x);
    ChartTool_Y->setLeft(Chart_BL->width() - ChartTool_Y->width() - 2);
    ChartTool_X->setActive(true);
    ChartTool_Y->setActive(true);
}

// Pushes the current theme into widgets, axes and existing points without refilling the series.
// Call it again whenever the theme changes, since the colours are copied.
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
    // titleColour is a pointer to a member of TThemeColors, so the settings pick which colour of
    // the current theme the title takes.
    textColour(Label_M_Title_BL, t.*settings_.titleColour);
    textColour(Label_M_1_BL, t.label_bt);
    const QColor title = t.chart_title.isValid() ? t.chart_title : t.label_bt;
    textColour(Label_M_2_BL, title);
    // Glyphs of a few pixels: the whole face holds the character, no padding of a text button.
    const QColor glyph = settings_.headerInChart ? title : t.label_bt;
    for (QPushButton *b : {Button_Help, Button_Fewer, Button_More}) {
        textColour(b, glyph);
        // The colours are written into the style text, so it has to be rebuilt for each theme.
        b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;padding:0;}"
                                        "QPushButton:hover{border:1px solid %2;}")
                             .arg(glyph.name(), t.chart_grid_color.name()));
    }
    Chart_BL->setColor(t.form_color);
    std::vector<TChartAxis *> axes{Chart_BL->rightAxis(), Chart_BL->leftAxis(), Chart_BL->bottomAxis()};
    for (int k = 0; k < 4; ++k)
        axes.push_back(Chart_BL->customAxis(k));
    for (TChartAxis *a : axes) {
        a->gridPen().color = t.chart_grid_color;
        a->axisPen().color = t.chart_axis_color;
        // Ticks take the background colour, which makes them disappear.
        a->ticksPen().color = t.form_color;
    }
    PriceAxis()->labelsFont().color = t.series_spj_color;
    Chart_BL->bottomAxis()->labelsFont().color = t.chart_botaxis_label_color;
    Chart_BL->customAxis(0)->labelsFont().color = t.series_tdh_color;
    Chart_BL->customAxis(1)->labelsFont().color = t.series_sh_color;
    Chart_BL->customAxis(2)->labelsFont().color = t.series_dh_color;
    // Axes 2 and 3 share the large-money colour because either may carry that line, depending on
    // largeMoneyAxis.
    Chart_BL->customAxis(3)->labelsFont().color = t.series_dh_color;
    for (TColorLineTool *tool : {ChartTool_1, ChartTool_2})
        if (tool)
            tool->pen.color = t.chart_grid_color;
    Series_NEW_BL->setColor(t.series_spj_color);
    Series_TDH_BL->setColor(t.series_tdh_color);
    Series_DH_BL->setColor(t.series_dh_color);
    if (Series_BBD_BL)
        Series_BBD_BL->setColor(t.series_bbd_color);
    Series_SH_BL->setColor(t.series_sh_color);
    // The divergence drawn so far takes the new rise and fall colours now, not at the next fill.
    const auto &degrees = Series_BL_BL->yValues();
    for (size_t i = 0; i < degrees.size(); ++i)
        Series_BL_BL->setValueColor(int(i), degrees[i] >= 0 ? t.kup_color : t.kdown_color);
    Chart_BL->invalidate();
}
