/*
 * Lays out the detail window, fills its chart from a product's top-ten series and fits the axes to
 * the window's size. The constructor creates every widget, series and axis once; LoadData then
 * clears and refills them for the product of Code, and FitPriceAxis turns the result into pixel
 * positions. Candles, seat lines, change bars and DateLabels share one X, counted from 0 at the
 * oldest charted day, and the crosshair and tip rely on that. The zoom handlers change VisibleBars
 * and run LoadData again, while ApplyTheme recolours what is already charted.
 */
#include "positions/Ccmini2.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "common/Codetable.h"
#include "platform/Gbk.h"
#include "positions/Seatcharts.h"
#include "positions/Seatstats.h"
#include "viewkit/Commchart.h"
#include "widgets/Titlebar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Bands of the ten seat ranks in per cent of the plot height.
constexpr double kBandStart[10] = {20, 28, 36, 43, 51, 59, 67, 75, 83, 91};
// The price axes end at 19, just above the first band at 20. Chart_MAfterDraw places the seat
// texts by its own formula, 20 % plus 8 % per rank, so a change to these tables has to be matched
// there.
constexpr double kBandEnd[10] = {27, 35, 43, 50, 58, 66, 74, 82, 90, 99};

// The size is in pixels, not points, because the tip rows and annotation boxes that use this font
// are a fixed 15 pixels high.
QFont songti(int px)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(px);
    return f;
}

} // namespace

// buildChart has to run before wireOverlay, which sets handlers on the chart, the candle series
// and the cursor tool. No data is read here; the chart stays empty until LoadData runs.
TFrm_CC_JH2::TFrm_CC_JH2(const TPositionsContext &context, QWidget *parent) : TPositionsWindow(context, parent)
{
    setObjectName(QStringLiteral("Frm_CC_JH2"));
    setWindowTitle(QStringLiteral("Frm_CC_JH2"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(375, 602);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title bar is created hidden and takes no room in the column until SetPopupMode shows it.
    Panel_Title = new TTitleBar(this, QString(), QColor(40, 40, 40));
    Panel_Title->setFixedHeight(22);
    Panel_Title->Btn_Form_Close->setFixedSize(40, 21);
    QFont titleFont(QStringLiteral("微软雅黑"));
    titleFont.setPixelSize(13);
    Panel_Title->Label_Form_Title->setFont(titleFont);
    Panel_Title->setVisible(false);
    column->addWidget(Panel_Title);

    Top = MakeTopStrip(this, Qt::LeftEdge | Qt::RightEdge, QString(), 40, 57);
    AnswerHelp(Top.GPButton_help);
    Button_MoreDays = new QPushButton(QStringLiteral("－"), Top.Panel_Top);
    Button_MoreDays->setObjectName(QStringLiteral("scGPGlyphButton2"));
    Button_FewerDays = new QPushButton(QStringLiteral("＋"), Top.Panel_Top);
    Button_FewerDays->setObjectName(QStringLiteral("scGPGlyphButton3"));
    for (QPushButton *b : {Button_MoreDays, Button_FewerDays}) {
        b->setFixedSize(22, 19);
        // Without focus, a click on a zoom button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        Top.Panel_Top->layout()->addWidget(b);
    }
    column->addWidget(Top.Panel_Top);

    Panel_Bot = new TSkinPanel("Panel_Bot", this, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    column->addWidget(Panel_Bot, 1);
    auto *bot = new QVBoxLayout(Panel_Bot);
    // The margins keep one pixel free on the left, right and bottom, the same edges Panel_Bot was
    // given, so the chart does not cover the border there.
    bot->setContentsMargins(1, 0, 1, 1);
    Chart_M = new TChart(Panel_Bot);
    Chart_M->setObjectName(QStringLiteral("Chart_M"));
    bot->addWidget(Chart_M);
    buildChart();
    buildTipPanel();
    wireOverlay();

    connect(Button_MoreDays, &QPushButton::clicked, this, [this] { ShowMoreDays(); });
    connect(Button_FewerDays, &QPushButton::clicked, this, [this] { ShowFewerDays(); });
}

TFrm_CC_JH2::~TFrm_CC_JH2() = default;

// Stacks the plot by axis positions in per cent: candles and the total line in the top 19, then
// one custom axis per seat rank. The series are created once and kept; LoadData empties and
// refills them.
void TFrm_CC_JH2::buildChart()
{
    Chart_M->setLegendVisible(false);
    Chart_M->setMargins(0, 0, 5, 0);
    TChartAxis *bottom = Chart_M->bottomAxis();
    // An empty range, the same one LoadData sets when it charts no day.
    bottom->setMinMax(0, -1);
    // A starting value; FitPriceAxis moves it right when the texts on the left need more than 7 %.
    bottom->setStartPosition(7);
    bottom->axisPen().visible = false;
    bottom->gridPen().visible = false;
    bottom->ticksPen().visible = false;
    bottom->setTickLength(2);
    bottom->labelsFont().font = songti(12);
    // 15 pixels hold a 12-pixel 宋体 line; the CJK font that stands in for it may be taller.
    bottom->setLabelsSize(std::max(15, QFontMetrics(songti(12)).height()));
    bottom->setLabelSeparation(50);
    TChartAxis *right = Chart_M->rightAxis();
    right->setStartPosition(0);
    right->setEndPosition(19);
    right->setValueFormat(QStringLiteral("###0"));
    right->setLabelsSize(40);
    right->gridPen().style = Qt::DotLine;
    right->axisPen().visible = false;
    right->ticksPen().visible = false;
    right->setTickLength(0);
    // The total position line gets the left axis with the same 0 to 19 span as the price axis. It
    // lies over the candles but keeps its own scale, since positions and prices differ in size.
    TChartAxis *left = Chart_M->leftAxis();
    left->setStartPosition(0);
    left->setEndPosition(19);
    left->setLabelsVisible(false);
    left->axisPen().visible = false;
    left->ticksPen().visible = false;
    left->setTickLength(0);
    left->gridPen().visible = false;

    Series_Candle = new TCandleSeries(this);
    Series_Candle->setName(QStringLiteral("Series_Candle"));
    Series_Candle->setVertAxis(aRightAxis);
    Series_Candle->candleWidth = 6;
    Series_Candle->setParentChart(Chart_M);
    Series_CCSUM = new TLineSeries(this);
    Series_CCSUM->setName(QStringLiteral("Series_CCSUM"));
    Series_CCSUM->setVertAxis(aLeftAxis);
    Series_CCSUM->setParentChart(Chart_M);
    // Filled for the overlay and the tip, never drawn.
    Series_BDSUM = new TBarSeries(this);
    Series_BDSUM->setName(QStringLiteral("Series_BDSUM"));
    Series_BDSUM->setVertAxis(aRightAxis);
    Series_BDSUM->setActive(false);
    Series_BDSUM->setTag(-1); // an inactive series must not stretch the price axis
    Series_BDSUM->setParentChart(Chart_M);
    // A seat's bars and line share one custom axis, so both are measured on the same scale inside
    // the band of that rank.
    for (size_t k = 0; k < 10; ++k) {
        TChartAxis *axis = Chart_M->addCustomAxis();
        axis->setOtherSide(true);
        axis->setStartPosition(kBandStart[k]);
        axis->setEndPosition(kBandEnd[k]);
        axis->setLabelsVisible(false);
        axis->axisPen().visible = false;
        axis->ticksPen().visible = false;
        axis->setTickLength(0);
        axis->gridPen().style = Qt::DotLine;
        BandAxes[k] = axis;
        auto *bars = new TBarSeries(this);
        bars->setName(QStringLiteral("Series_BD%1").arg(k + 1));
        // Lets every bar keep the rise or fall colour passed with its point in LoadData.
        bars->setColorEachPoint(true);
        bars->pen().visible = false;
        bars->barWidthPercent = 33;
        bars->setCustomVertAxis(axis);
        bars->setParentChart(Chart_M);
        auto *line = new TLineSeries(this);
        line->setName(QStringLiteral("Series_CC%1").arg(k + 1));
        line->setCustomVertAxis(axis);
        line->setParentChart(Chart_M);
        ChangeBars[k] = bars;
        PositionLines[k] = line;
    }

    ChartTool_M = new TCursorTool(this);
    ChartTool_M->setObjectName(QStringLiteral("ChartTool_M"));
    ChartTool_M->setSeries(Series_Candle);
    ChartTool_M->pen.color = QColor(192, 192, 192);
    ChartTool_M->pen.style = Qt::DotLine;
    ChartTool_M->setActive(false);
    ChartTool_M->setParentChart(Chart_M);
    // Chart_MDblClick activates both boxes before the cursor has moved. At left -310 and 33 wide
    // they lie outside the chart until ChartTool_MChange places them.
    for (TAnnotationTool **box : {&ChartTool_X, &ChartTool_Y}) {
        *box = new TAnnotationTool(this);
        (*box)->shape().font.font = songti(12);
        (*box)->shape().textAlignment = Qt::AlignCenter;
        (*box)->setWidth(33);
        (*box)->setHeight(15);
        (*box)->setLeft(-310);
        (*box)->setTop(0);
        (*box)->setActive(false);
        (*box)->setParentChart(Chart_M);
    }
    ChartTool_X->setObjectName(QStringLiteral("ChartTool_X"));
    ChartTool_Y->setObjectName(QStringLiteral("ChartTool_Y"));
}

// Builds a floating panel that belongs to no layout, so all positions are fixed pixels: two
// columns of 26 rows, 15 pixels each, start at y 34 and end at 424 inside the 440-pixel panel.
void TFrm_CC_JH2::buildTipPanel()
{
    Panel_TS = new TSkinPanel("Panel_TS", this, Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge);
    Panel_TS->setGeometry(5, 25, 82, 440);
    Panel_TS->setVisible(false);
    auto label = [](QWidget *parent, const char *name, const QString &text, QRect geometry, Qt::Alignment align) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setFont(songti(12));
        return l;
    };
    // The "_title" in the object names of this label and the close label matters: ApplyTheme skips
    // such names, so the colours set here survive a theme change.
    Label_TS_title = label(Panel_TS, "Label_TS_title", QString(), QRect(1, 1, 80, 17), Qt::AlignLeft);
    Label_TS_title->setAutoFillBackground(true);
    QPalette tp = Label_TS_title->palette();
    tp.setColor(QPalette::Window, QColor(180, 0, 0));
    tp.setColor(QPalette::WindowText, QColor(220, 220, 220));
    Label_TS_title->setPalette(tp);
    // Created after the title label, whose right end it overlaps, so it is stacked on top and
    // receives the clicks there.
    Label_TS_title_Close = label(Panel_TS, "Label_TS_title_Close", QStringLiteral("×"), QRect(66, 1, 15, 17),
                                 Qt::AlignHCenter);
    QPalette cp = Label_TS_title_Close->palette();
    cp.setColor(QPalette::WindowText, QColor(192, 192, 192));
    Label_TS_title_Close->setPalette(cp);
    Label_TS_title_Close->setCursor(Qt::PointingHandCursor);
    // The date row as tall as the others, so the whole date shows; the rows below move down by two.
    Label_TS_date = label(Panel_TS, "Label_TS_date", QString(), QRect(1, 18, 78, 15), Qt::AlignRight);
    Panel_TS_Left = new QWidget(Panel_TS);
    Panel_TS_Left->setObjectName(QStringLiteral("Panel_TS_Left"));
    Panel_TS_Left->setGeometry(1, 34, 30, 26 * 15);
    Panel_TS_Right = new QWidget(Panel_TS);
    Panel_TS_Right->setObjectName(QStringLiteral("Panel_TS_Right"));
    Panel_TS_Right->setGeometry(31, 34, 50, 26 * 15);
    struct Row {
        QString caption;
        std::string suffix;
    };
    // The row order is a contract with ShowCursorTip, which writes by index: 0 to 3 prices, 4 the
    // total, 5 its change, then two rows per seat. Inserting a row means changing the indexes
    // there.
    std::vector<Row> rows = {{QStringLiteral("开盘"), "open"}, {QStringLiteral("最高"), "high"},
                             {QStringLiteral("最低"), "low"},  {QStringLiteral("收盘"), "close"},
                             {QStringLiteral("总"), "topz"},   {QStringLiteral("动"), "topzbd"}};
    const char *ranks[10] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    for (int k = 1; k <= 10; ++k) {
        rows.push_back({QString::fromUtf8(ranks[k - 1]), "top" + std::to_string(k)});
        rows.push_back({QStringLiteral("动"), "top" + std::to_string(k) + "bd"});
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // Suffixes ending in "bd" mark change rows, such as "topzbd" or "top1bd". Their values are
        // aligned left and the others right, which makes the two kinds easy to tell apart in one
        // column.
        const bool change = rows[i].suffix.size() > 2 && rows[i].suffix.ends_with("bd");
        const std::string caption = "Label_BT_" + rows[i].suffix, value = "Label_TS_" + rows[i].suffix;
        TipCaptions.push_back(
            label(Panel_TS_Left, caption.c_str(), rows[i].caption, QRect(0, int(i) * 15, 30, 15), Qt::AlignHCenter));
        TipValues.push_back(label(Panel_TS_Right, value.c_str(), QString(),
                                  change ? QRect(3, int(i) * 15, 47, 15) : QRect(0, int(i) * 15, 48, 15),
                                  change ? Qt::AlignLeft : Qt::AlignRight));
    }
    // The panel can be dragged by itself, its two columns and any of its labels.
    Panel_TS->installEventFilter(this);
    Panel_TS_Left->installEventFilter(this);
    Panel_TS_Right->installEventFilter(this);
    // The search is recursive and so reaches the labels inside both columns, but it finds just
    // those that exist now; a label added after this loop could not be used to drag the panel.
    for (QLabel *l : Panel_TS->findChildren<QLabel *>())
        l->installEventFilter(this);
}

// The frame colour depends on PopupMode, so it is set again here without waiting for the next
// ApplyTheme.
void TFrm_CC_JH2::SetPopupMode(bool on)
{
    PopupMode = on;
    Panel_Title->setVisible(on);
    frameColors();
}

void TFrm_CC_JH2::SetTitle(const QString &title)
{
    Panel_Title->Label_Form_Title->setText(title);
}

// Empties the date and the values but keeps the captions, so that no figures of the previous
// product stay in an open tip until the cursor moves.
void TFrm_CC_JH2::clearTip()
{
    Label_TS_date->clear();
    for (QLabel *l : TipValues)
        l->clear();
}

// Reads the product's whole history into Stats, charts the newest part of it and ends with
// FitPriceAxis. The zoom handlers call it too, so it must work repeatedly on the same product.
void TFrm_CC_JH2::LoadData()
{
    const std::string product = ProductKeyOf(Code);
    Stats = ctx_.PositionsOf(product);
    const QString name = vt::gbkToUtf16(ctx_.NameOf(ctx_.MainCodeOf(product)));
    Top.Label_Top_1->setText(QStringLiteral("Top10持仓-") + name);
    Label_TS_title->setText(name);
    clearTip();

    const size_t n = Stats.Time.size();
    // Counts the whole history, not the charted days. An index into the chart must therefore be
    // checked against DateLabels as well.
    DateCount = int(n);
    const TThemeColors &t = Theme();
    Chart_M->beginUpdate();
    ClearAllSeries(Chart_M);
    DateLabels.clear();
    std::string lastDate;
    double x = 0;
    // The newest VisibleBars days, and only for a product with more than VisibleBars + 1 of them:
    // a shorter history charts nothing (the date stays empty).
    const size_t window = size_t(std::max(VisibleBars, 1));
    // x restarts at 0 whatever row r begins with, and DateLabels grows in step with it. With 100
    // days and VisibleBars 36, r runs from 64 to 99 and x from 0 to 35.
    for (size_t r = positions::FirstShownRow(n, window, window + 1); r < n; ++r, x += 1) {
        lastDate = positions::TextAt(Stats.Time, r);
        DateLabels.push_back(lastDate);
        const QString label = QString::fromStdString(lastDate);
        Series_Candle->addCandle(x, positions::ValueAt(Stats.Open, r), positions::ValueAt(Stats.High, r),
                                 positions::ValueAt(Stats.Low, r), positions::ValueAt(Stats.Close, r), label);
        Series_CCSUM->addXY(x, positions::ValueAt(Stats.Top10Position, r), label);
        // A change of zero takes the rise colour, here as well as for the seats below.
        const double sumChange = positions::ValueAt(Stats.Top10Change, r);
        Series_BDSUM->addXY(x, sumChange, label, sumChange >= 0 ? t.kup_color : t.kdown_color);
        const positions::TSeatRow row = positions::SeatRowAt(Stats, r, true);
        for (size_t k = 0; k < 10; ++k) {
            PositionLines[k]->addXY(x, row.positions[k], label);
            ChangeBars[k]->addXY(x, row.changes[k], label, row.changes[k] >= 0 ? t.kup_color : t.kdown_color);
        }
    }
    // A product without data keeps no names of the previous product.
    SeatNames = n > 0 ? positions::SeatRowAt(Stats, n - 1, true).names : std::array<QString, 10>{};
    // After the loop x equals the number of charted points: 36 points give the range 0 to 35, none
    // gives 0 to -1. FitPriceAxis needs this range in place, since it fits the prices to the
    // visible candles.
    Chart_M->bottomAxis()->setMinMax(0, x - 1);
    Chart_M->endUpdate();
    Top.Label_Top_2->setText(positions::MonthDayText(lastDate, QStringLiteral("/")));
    FitPriceAxis();
}

// Works in pixels and therefore has to run again after new data and after a resize. It does
// nothing until the window is shown and candles exist.
void TFrm_CC_JH2::FitPriceAxis()
{
    if (!Shown || Series_Candle->count() == 0)
        return;
    // The candles and lines begin at 7 % of the width, or after the texts written on the left
    // (totals, seat names, averages) when those are wider, so no candle or line runs under them.
    std::vector<QString> texts(SeatNames.begin(), SeatNames.end());
    for (const TChartSeries *s :
         {static_cast<const TChartSeries *>(Series_CCSUM), static_cast<const TChartSeries *>(Series_BDSUM)})
        if (s->count() > 0)
            texts.push_back(positions::GeneralNumber(s->yValue(s->count() - 1)));
    for (const TLineSeries *line : PositionLines)
        if (line->count() > 0)
            texts.push_back(AverageText(line));
    // The plot rectangle must be current before it is measured. The second layoutAxes below is
    // needed too, because the new start position changes the width from which the candle width is
    // calculated.
    Chart_M->layoutAxes();
    const QRect plot = Chart_M->chartRect();
    // The 6 is the x at which Chart_MAfterDraw writes these texts. If they need 62 pixels of a
    // 400-pixel plot, the axis starts at 15.5 %; if they need 20, that would be 5 %, and the 7 %
    // minimum holds. The lower bound of 1 avoids a division by zero in a collapsed plot.
    const int room = StripWidth(6, texts, 0) + 2 - (plot.left() - Chart_M->rect().left());
    Chart_M->bottomAxis()->setStartPosition(std::max(7.0, 100.0 * room / std::max(1, plot.width())));
    Chart_M->layoutAxes();
    const int w = CalcCandleWidth(Chart_M, Series_Candle);
    Series_Candle->candleWidth = w;
    // One candle width of room at both ends keeps the first and last candle from being cut at the
    // edges of the axis.
    Chart_M->bottomAxis()->setMinimumOffset(w);
    Chart_M->bottomAxis()->setMaximumOffset(w);
    const double lo = GetSeriesVisibleMin(Series_Candle), hi = GetSeriesVisibleMax(Series_Candle);
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    Chart_M->rightAxis()->setMinMax(lo, hi);
    // Divides the price range into four steps: 3000 to 3200 gives a line every 50.
    Chart_M->rightAxis()->setIncrement((hi - lo) / 4);
}

// From the initial 36 one click leads to 21, and there the test against 25 stops any further step.
void TFrm_CC_JH2::ShowFewerDays()
{
    if (VisibleBars > 25) {
        VisibleBars -= 15;
        LoadData();
    }
}

// The limit keeps the new count at least 11 below the number of days, so LoadData still finds
// enough history to chart. With 100 days the steps are 36, 51, 66 and 81, then 81 is no longer
// below 75. The cast to int matters: a short history gives a negative limit instead of a huge
// unsigned one.
void TFrm_CC_JH2::ShowMoreDays()
{
    if (VisibleBars < int(Stats.Time.size()) - 25) {
        VisibleBars += 15;
        LoadData();
    }
}

// A docked window draws its frame in the background colour, so the border blends in; a stand-alone
// one gets a visible border.
void TFrm_CC_JH2::frameColors()
{
    const TThemeColors &t = Theme();
    const QColor frame = PopupMode ? t.form_border_color : t.form_color;
    Top.Panel_Top->SetColors(t.form_color, frame);
    Panel_Bot->SetColors(t.form_color, frame);
}

void TFrm_CC_JH2::ApplyTheme()
{
    const TThemeColors &t = Theme();
    FillForm();
    Chart_M->setColor(t.form_color);
    ColorTopStrip(Top, t, t.label_bt);
    frameColors();
    for (QPushButton *b : {Button_MoreDays, Button_FewerDays})
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;padding:0}")
                             .arg(t.form_color.name(), t.label_bt.name()));
    Series_CCSUM->setColor(t.series_spj_color);
    // Five colours serve ten seats, so seat 6 has the colour of seat 1 again.
    const QColor *lines[5] = {&t.series_line1, &t.series_line2, &t.series_line3, &t.series_line4, &t.series_line5};
    for (size_t k = 0; k < 10; ++k)
        PositionLines[k]->setColor(*lines[k % 5]);
    // Points already charted carry the colours of the old theme, so they are recoloured here by
    // the same sign rule that LoadData applies.
    ColourBySign(Series_BDSUM, t.kup_color, t.kdown_color);
    for (TBarSeries *bars : ChangeBars)
        ColourBySign(bars, t.kup_color, t.kdown_color);
    ColorBottomAxis(Chart_M, t);
    TChartAxis *right = Chart_M->rightAxis();
    right->axisPen().color = t.chart_axis_color;
    right->labelsFont().color = t.label_bt;
    right->gridPen().color = t.chart_grid_color;
    Chart_M->frame().color = t.chart_axis_color;
    for (TChartAxis *a : BandAxes) {
        a->labelsFont().color = t.label_bt;
        a->gridPen().color = t.chart_grid_color;
    }
    Panel_TS->SetColors(t.form_color, t.tableview_content_up);
    for (QWidget *w : {Panel_TS_Left, Panel_TS_Right}) {
        QPalette wp = w->palette();
        wp.setColor(QPalette::Window, t.form_color);
        w->setPalette(wp);
        w->setAutoFillBackground(true);
    }
    for (QLabel *l : Panel_TS->findChildren<QLabel *>()) {
        if (l->objectName().contains(QStringLiteral("_zd")) || l->objectName().contains(QStringLiteral("_title")))
            continue;
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, t.chart_title2);
        l->setPalette(lp);
    }
    for (TAnnotationTool *box : {ChartTool_X, ChartTool_Y}) {
        box->shape().font.color = t.label_bt;
        box->shape().frame.color = t.chart_axis_color;
        box->shape().color = t.form_color;
    }
    Chart_M->invalidate();
}

void TFrm_CC_JH2::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Both the share of the plot taken by the left texts and the candle width depend on the
    // window's width.
    if (Shown)
        FitPriceAxis();
}

void TFrm_CC_JH2::FormClose()
{
    // The callback is tested as well, because calling an empty std::function throws.
    if (HostName == "Frm_BBCC" && OnHostedClose)
        OnHostedClose();
}
