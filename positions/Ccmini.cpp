/*
 * Shows the ten seats' positions of one product: three tabbed charts of the newest day above, and
 * a chart of strips over the recent days below, one for the total and one for each seat. LoadData
 * fetches the statistics into Stats, fills the strips, then sets the left margin and the upper
 * charts from the same data. Seat names and newest values are not chart labels but are painted
 * over the strips after each draw, so margin and painting must agree on the texts; SeatNames and
 * Hovered are the state they share. The constructor creates the series that loading and theming
 * later fill and colour.
 */
#include "positions/Ccmini.h"

#include "chart/Chart.h"
#include "chart/ChartCanvas.h"
#include "chart/SeriesKinds.h"
#include "common/Codetable.h"
#include "platform/ErrorLog.h"
#include "positions/Ccmini2.h"
#include "positions/Seatcharts.h"
#include "viewkit/Commchart.h"

#include <QGuiApplication>

#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QFont songti(int px)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(px);
    return f;
}

// Takes away line, ticks and labels only. The axis can still position its series, and its grid has
// a pen of its own that callers switch off themselves.
void hideAxis(TChartAxis *a)
{
    a->axisPen().visible = false;
    a->ticksPen().visible = false;
    a->setTickLength(0);
    a->setLabelsVisible(false);
}

TChart *makeChart(QWidget *parent, const char *name)
{
    auto *c = new TChart(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setLegendVisible(false);
    return c;
}

} // namespace

TFrm_CC_JH::TFrm_CC_JH(const TPositionsContext &context, QWidget *parent) : TPositionsWindow(context, parent)
{
    setObjectName(QStringLiteral("Frm_CC_JH"));
    setWindowTitle(QStringLiteral("Frm_CC_JH"));
    resize(252, 600);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Top = MakeTopStrip(this, Qt::TopEdge, QStringLiteral("Top10持仓统计"), 107, 62);
    AnswerHelp(Top.GPButton_help);
    Button_Detail = new QPushButton(QStringLiteral("细"), Top.Panel_Top);
    Button_Detail->setObjectName(QStringLiteral("Button_Detail"));
    Button_Detail->setFixedSize(18, 17);
    Button_Detail->setFocusPolicy(Qt::NoFocus);
    Top.Panel_Top->layout()->addWidget(Button_Detail);
    column->addWidget(Top.Panel_Top);

    Panel_Mid = new TSkinPanel("Panel_Mid", this, Qt::BottomEdge);
    Panel_Mid->setFixedHeight(211);
    column->addWidget(Panel_Mid);
    auto *mid = new QVBoxLayout(Panel_Mid);
    mid->setContentsMargins(0, 0, 0, 1);
    PageControl_New = new QTabWidget(Panel_Mid);
    PageControl_New->setObjectName(QStringLiteral("PageControl_New"));
    PageControl_New->setDocumentMode(true);
    mid->addWidget(PageControl_New);
    const char *pageNames[3] = {"PageControlPage_1", "PageControlPage_2", "PageControlPage_3"};
    const char *pageCaptions[3] = {"总", "变动1", "变动2"};
    const char *chartNames[3] = {"Chart_Sum", "Chart_BD1", "Chart_BD2"};
    // Addresses of the members, so the loop can store each new chart in its own field.
    TChart **charts[3] = {&Chart_Sum, &Chart_BD1, &Chart_BD2};
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(pageNames[i]));
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        *charts[i] = makeChart(page, chartNames[i]);
        l->addWidget(*charts[i]);
        PageControl_New->addTab(page, QString::fromUtf8(pageCaptions[i]));
    }
    // Pages count from 0, so the window opens on the bar chart of changes.
    PageControl_New->setCurrentIndex(2);
    Chart_Sum->setMargins(0, 0, 0, 0);
    Chart_BD1->setMargins(0, 0, 0, 0);
    Series_SUM = MakeSeatDonut(this, Chart_Sum, "Series_SUM");
    Series_New_BD1 = MakeSeatDonut(this, Chart_BD1, "Series_New_BD1");

    // Change bars: seat names on the left, ranks on the right, seat 1 at the top.
    Chart_BD2->setMargins(9, 5, 9, 2);
    Chart_BD2->bottomAxis()->setVisible(false);
    // Room at both ends of the bars for the names inside the left axis and the value marks.
    Chart_BD2->bottomAxis()->setMinimumOffset(40);
    // Starting values: once there is data, fillUpperCharts passes this axis to FitBarMarkRoom with
    // the measured widths of names and ranks.
    Chart_BD2->bottomAxis()->setMaximumOffset(34);
    TChartAxis *left = Chart_BD2->leftAxis();
    // Puts index 0 at the top. The right axis is inverted too, otherwise the ranks would run
    // against the bars.
    left->setInverted(true);
    left->axisPen().visible = false;
    left->ticksPen().visible = false;
    left->setTickLength(0);
    left->labelsFont().font = songti(12);
    left->setLabelsInside(true);
    left->setLabelsSize(36);
    left->gridPen().style = Qt::DotLine;
    left->setGridDrawEvery(2);
    left->setGridCentered(true);
    TChartAxis *right = Chart_BD2->rightAxis();
    right->setInverted(true);
    right->axisPen().visible = false;
    right->ticksPen().visible = false;
    right->setTickLength(0);
    right->gridPen().visible = false;
    right->setLabelStyle(talPointValue);
    right->labelsFont().font = songti(12);
    right->labelsFont().color = QColor(255, 49, 49);
    right->setLabelsSize(20);
    right->setLabelsInside(true);
    Series_New_BD2 = new THorizBarSeries(this);
    Series_New_BD2->setName(QStringLiteral("Series_New_BD2"));
    // fillUpperCharts gives every bar a colour by the sign of its change, which needs colours per
    // point.
    Series_New_BD2->setColorEachPoint(true);
    // Tied to both vertical axes, so the ranks on the right share the scale of the names on the
    // left.
    Series_New_BD2->setVertAxis(aBothVertAxis);
    Series_New_BD2->pen().visible = false;
    Series_New_BD2->barWidthPercent = 65;
    Series_New_BD2->marks().visible = true;
    Series_New_BD2->marks().style = smsValue;
    Series_New_BD2->marks().valueFormat = QStringLiteral("###0");
    Series_New_BD2->marks().font.font = songti(12);
    Series_New_BD2->marks().arrowLength = 0;
    Series_New_BD2->setParentChart(Chart_BD2);
    // Replaces the right axis's own label text with the rank: the bar at index 0 reads 1, the last
    // of ten reads 10. Labels of other axes pass through unchanged.
    Chart_BD2->onGetAxisLabel = [this](TChartAxis *axis, TChartSeries *, int index, QString &text) {
        if (axis == Chart_BD2->rightAxis())
            text = QString::fromStdString(positions::FormatInteger(index + 1));
    };

    // Strips: the ten together on the left axis (top 9 per cent), seat k on custom axis k.
    Panel_Bot = new TSkinPanel("Panel_Bot", this);
    column->addWidget(Panel_Bot, 1);
    auto *bot = new QVBoxLayout(Panel_Bot);
    bot->setContentsMargins(0, 0, 0, 0);
    Chart_M = makeChart(Panel_Bot, "Chart_M");
    Chart_M->setMargins(45, 2, 9, 6);
    bot->addWidget(Chart_M);
    Chart_M->bottomAxis()->setVisible(false);
    hideAxis(Chart_M->leftAxis());
    Chart_M->leftAxis()->gridPen().visible = false;
    // The total takes the first 9 per cent of the height; the seats' axes start at 11, below it.
    Chart_M->leftAxis()->setEndPosition(9);
    // Creates the change bars and the position line of one strip on the same axis, so the two
    // share a scale. A null axis leaves them on the chart's default left axis, which is how the
    // total strip is made.
    auto makePair = [this](const QString &suffix, TChartAxis *axis, TVolumeSeries *&bars, TLineSeries *&line) {
        bars = new TVolumeSeries(this);
        bars->setName(QStringLiteral("Series_BD") + suffix);
        bars->setColorEachPoint(true);
        // Bars start from zero, so rises and falls point to opposite sides.
        bars->useOrigin = true;
        bars->origin = 0;
        bars->pen().width = 4;
        bars->setParentChart(Chart_M);
        line = new TLineSeries(this);
        line->setName(QStringLiteral("Series_CC") + suffix);
        line->setParentChart(Chart_M);
        if (axis) {
            bars->setCustomVertAxis(axis);
            line->setCustomVertAxis(axis);
        }
    };
    makePair(QStringLiteral("SUM"), nullptr, Series_BDSUM, Series_CCSUM);
    for (int k = 1; k <= 10; ++k) {
        TChartAxis *axis = Chart_M->addCustomAxis();
        hideAxis(axis);
        axis->gridPen().visible = false;
        // Seat 1 spans 11 to 18 per cent and seat 10 spans 92 to 99, with 2 per cent between
        // neighbours. Chart_MAfterDraw repeats these starts as 0.11 + 0.09 * k with k from 0;
        // change both together or the names leave their strips.
        axis->setStartPosition(2 + 9 * k);
        axis->setEndPosition(9 + 9 * k);
        // Seats count from 1 here and the arrays from 0. The slots are passed by reference, so
        // makePair fills them directly.
        makePair(QString::number(k), axis, ChangeBars[size_t(k - 1)], PositionLines[size_t(k - 1)]);
    }
    Chart_M->onAfterDraw = [this](TChart *) { vt::logged("<ccmini - chartm afterdraw>  ", [&] { Chart_MAfterDraw(); }); };
    Chart_M->onMouseMove = [this](TChart *, Qt::KeyboardModifiers, int, int) { Chart_MMouseMove(); };
    Chart_M->onMouseLeave = [this](TChart *) { Chart_MMouseLeave(); };
    Chart_M->onDblClick = [this](TChart *) { Chart_MDblClick(); };
    connect(Button_Detail, &QPushButton::clicked, this, [this] { Button_DetailClick(); });
}

TFrm_CC_JH::~TFrm_CC_JH()
{
    // Detail windows are created without a parent, so Qt does not delete them with this one. A
    // window already gone reads as null, and deleting null does nothing.
    for (const QPointer<TFrm_CC_JH2> &w : DetailWindows)
        delete w.data();
}

void TFrm_CC_JH::LoadData()
{
    Hovered = false;
    // Kept as a member because the upper charts are filled from it after the strips.
    Stats = ctx_.PositionsOf(ProductKeyOf(Code));
    const size_t n = Stats.Time.size();
    // Counts all days of the product, not only those charted; the painting step passes it on to
    // OverlayCanvas.
    DateCount = int(n);
    const TThemeColors &t = Theme();
    // The clearing and the refilling belong to one update, closed by endUpdate below.
    Chart_M->beginUpdate();
    ClearAllSeries(Chart_M);
    QString caption;
    // The strips chart the newest fifteen days, and only a product with more days than that: a
    // shorter history leaves them (and the date) empty.
    double x = 0;
    // x starts at 0 whichever row comes first: with 20 days, rows 5 to 19 stand at 0 to 14. If the
    // loop does not run, caption stays empty and clears the date label below.
    for (size_t r = positions::FirstShownRow(n, kShownDays, kShownDays); r < n; ++r, x += 1) {
        caption = positions::MonthDayText(positions::TextAt(Stats.Time, r), QStringLiteral("/"));
        const positions::TSeatRow row = positions::SeatRowAt(Stats, r, true);
        Series_CCSUM->addXY(x, positions::ValueAt(Stats.Top10Position, r), caption);
        const double sumChange = positions::ValueAt(Stats.Top10Change, r);
        // No change counts as a rise and is red, here and in the seat strips.
        Series_BDSUM->addXY(x, sumChange, caption, sumChange >= 0 ? t.red_color : t.lime_color);
        for (size_t k = 0; k < 10; ++k) {
            PositionLines[k]->addXY(x, row.positions[k], caption);
            ChangeBars[k]->addXY(x, row.changes[k], caption, row.changes[k] >= 0 ? t.red_color : t.lime_color);
        }
    }
    // A product without data keeps no names of the previous product.
    SeatNames = n > 0 ? positions::SeatRowAt(Stats, n - 1, true).names : std::array<QString, 10>{};
    Series_BDSUM->pen().width = 5;
    for (TVolumeSeries *bars : ChangeBars)
        bars->pen().width = 5;
    Chart_M->endUpdate();
    Top.Label_Top_2->setText(caption);
    // Both calls read SeatNames, so they come after it is set; the margin also depends on the
    // newest points just added.
    fitTextStrip();
    fillUpperCharts(n);
}

// Joins the newest position and the newest change with a slash. Both series must hold at least one
// point, since the index is count - 1; the callers test that first.
QString TFrm_CC_JH::StripPair(const TChartSeries *line, const TChartSeries *bars)
{
    return positions::GeneralNumber(line->yValue(line->count() - 1)) + QLatin1Char('/') +
           positions::GeneralNumber(bars->yValue(bars->count() - 1));
}

// The seat names, and while the pointer is over the strips their newest values, stand left of
// the strips: the plot starts after the widest of them, never before the margin of the state.
void TFrm_CC_JH::fitTextStrip()
{
    std::vector<QString> texts(SeatNames.begin(), SeatNames.end());
    texts.push_back(QStringLiteral("总"));
    // The same conditions as in Chart_MAfterDraw, so exactly the texts that will be painted are
    // measured.
    if (Hovered && Series_CCSUM->count() > 0 && Series_BDSUM->count() > 0) {
        texts.push_back(StripPair(Series_CCSUM, Series_BDSUM));
        for (size_t k = 0; k < 10; ++k)
            if (PositionLines[k]->count() > 0 && ChangeBars[k]->count() > 0)
                texts.push_back(StripPair(PositionLines[k], ChangeBars[k]));
    }
    // The 7 is the x at which the texts are painted; the two have to stay equal.
    Chart_M->setMarginLeft(StripWidth(7, texts, StateMargin));
}

// The three upper charts from the newest row; all empty for a product without data.
void TFrm_CC_JH::fillUpperCharts(size_t n)
{
    const TThemeColors &t = Theme();
    Series_New_BD2->beginUpdate();
    Series_New_BD2->clear();
    // Without a row there is no n - 1 to read. Empty slices wipe the previous product from the
    // donuts, and the update begun above must be closed on this path too.
    if (n == 0) {
        FillSeatDonut(Series_SUM, {});
        FillSeatDonut(Series_New_BD1, {});
        Series_New_BD2->endUpdate();
        return;
    }
    const positions::TSeatRow row = positions::SeatRowAt(Stats, n - 1, true);
    FillSeatDonut(Series_SUM, positions::BuildSeatSlices(row.positions, SeatNames));
    FillSeatDonut(Series_New_BD1, positions::BuildSeatSlices(row.changes, SeatNames));
    // Added in seat order, since the right axis derives the rank from the index.
    for (size_t k = 0; k < 10; ++k)
        Series_New_BD2->add(row.changes[k], SeatNames[k], row.changes[k] < 0 ? t.lime_color : t.red_color);
    // The seat names stand inside the plot on the left, the ranks on the right: the bars and
    // their marks start after them.
    int names = 0;
    // Measured with the axis's own font. An empty name adds nothing, so the result is the widest
    // real name.
    for (const QString &name : SeatNames)
        names = std::max(names, chartTextWidth(Chart_BD2->leftAxis()->labelsFont().font, name));
    THorizBarSeries *const marked[] = {Series_New_BD2};
    // A widest name of 36 pixels asks for 42 on the left. On the right "10" is measured because it
    // is the longest rank.
    FitBarMarkRoom(Chart_BD2->bottomAxis(), marked, names + 6,
                   chartTextWidth(Chart_BD2->rightAxis()->labelsFont().font, QStringLiteral("10")) + 6);
    Series_New_BD2->endUpdate();
}

void TFrm_CC_JH::Chart_MAfterDraw()
{
    // No canvas means nothing to paint on in this draw, so the names are left out as well.
    TCanvas *c = OverlayCanvas(Chart_M, DateCount);
    if (!c)
        return;
    const TThemeColors &t = Theme();
    // Strip tops are shares of the height less 6 pixels. At a height of 406, h is 400: seat 1
    // starts at 44, its name is painted at 46 and its values at 61.
    const double h = Chart_M->height() - 6;
    // Texts get the room up to just before the plot, whose left edge follows the margin set by
    // fitTextStrip.
    const int strip = Chart_M->chartRect().left() - 1;
    // Values only where something is charted (1 to 15 days can leave the strips empty).
    const bool values = Hovered && Series_CCSUM->count() > 0 && Series_BDSUM->count() > 0;
    // Every strip's name before any value: in strips too short for both, the names stay.
    auto stripTop = [h](size_t k) { return int(h * (0.11 + 0.09 * double(k))); };
    c->font.color = t.gray_color;
    StripText(c, 7, 3, QStringLiteral("总"), strip);
    for (size_t k = 0; k < 10; ++k)
        StripText(c, 7, stripTop(k) + 2, SeatNames[k], strip);
    c->font.color = t.label_bt;
    if (values)
        StripText(c, 7, 17, StripPair(Series_CCSUM, Series_BDSUM), strip);
    for (size_t k = 0; k < 10 && values; ++k)
        if (PositionLines[k]->count() > 0 && ChangeBars[k]->count() > 0)
            StripText(c, 7, stripTop(k) + 17, StripPair(PositionLines[k], ChangeBars[k]), strip);
}

void TFrm_CC_JH::Chart_MMouseMove()
{
    // Moves come in a stream; only the first one after entering changes the margin and repaints.
    if (Hovered)
        return;
    Hovered = true;
    // Flag and margin change before fitTextStrip, which reads both: 60 while values are shown
    // beside the names, 30 for names alone. Wider texts still push the plot further right.
    StateMargin = 60;
    fitTextStrip();
    Chart_M->invalidate();
}

void TFrm_CC_JH::Chart_MMouseLeave()
{
    // Without a move before it there is nothing to undo.
    if (!Hovered)
        return;
    Hovered = false;
    StateMargin = 30;
    fitTextStrip();
    Chart_M->invalidate();
}

void TFrm_CC_JH::Chart_MDblClick()
{
    // Switches between the full height of 211 and a 1-pixel remainder; the 100 merely tells the
    // two states apart. The strips' panel has the column's stretch and takes the freed room.
    Panel_Mid->setFixedHeight(Panel_Mid->height() > 100 ? 1 : 211);
}

void TFrm_CC_JH::Button_DetailClick()
{
    const std::string product = ProductKeyOf(Code);
    if (product.empty())
        return; // no product to show
    // Every click opens a window of its own, so two products can be compared side by side.
    auto *w = new TFrm_CC_JH2(ctx_);
    // Drops entries of windows that no longer exist, so the list does not grow with each open and
    // close.
    DetailWindows.erase(std::remove_if(DetailWindows.begin(), DetailWindows.end(),
                                       [](const QPointer<TFrm_CC_JH2> &p) { return p.isNull(); }),
                        DetailWindows.end());
    DetailWindows.emplace_back(w);
    w->HostName = "Frm_CC_JH2_YMZH";
    w->setWindowTitle(QStringLiteral("Frm_CC_JH2_YMZH"));
    w->SetPopupMode(true);
    // Prefers the screen this window is on; with no screen at all a 1920 by 1080 area stands in.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->geometry() : QRect(0, 0, 1920, 1080);
    // Centres a 600 by 700 window: on a 1920 by 1080 screen at 660, 190. Adding the area's own
    // origin keeps it on the chosen screen.
    w->setGeometry(area.x() + (area.width() - 600) / 2, area.y() + (area.height() - 700) / 2, 600, 700);
    w->SetTitle(QStringLiteral("持仓Top10数据 - ") + QString::fromStdString(Code));
    // The window gets the product key, while its title shows the full code. The key must be set
    // before LoadData below.
    w->Code = product;
    w->show();
    w->raise();
    w->LoadData();
}

void TFrm_CC_JH::ApplyTheme()
{
    const TThemeColors &t = Theme();
    FillForm();
    for (TChart *c : {Chart_M, Chart_Sum, Chart_BD1, Chart_BD2})
        c->setColor(t.form_color);
    // A slice text too wide for its slice stands beside the ring, on the form's colour.
    for (TDonutSeries *donut : {Series_SUM, Series_New_BD1})
        donut->outsideTextColor = t.label_bt;
    ColorTopStrip(Top, t, t.yellow_color);
    Panel_Mid->SetColors(t.form_color, t.splitter_color);
    Panel_Bot->SetColors(t.form_color, t.splitter_color);
    Series_CCSUM->setColor(t.series_spj_color);
    // The order assigns series_line1 to the first seat and so on, so a seat's rank decides its
    // line colour.
    const QColor *lines[10] = {&t.series_line1, &t.series_line2, &t.series_line3, &t.series_line4, &t.series_line5,
                               &t.series_line6, &t.series_line7, &t.series_line8, &t.series_line9, &t.series_line10};
    for (size_t k = 0; k < 10; ++k)
        PositionLines[k]->setColor(*lines[k]);
    // Points got their colours when the data was loaded, so a theme change has to colour the
    // existing ones again. The casts give both series types one common type for the list.
    for (TChartSeries *bars : {static_cast<TChartSeries *>(Series_BDSUM), static_cast<TChartSeries *>(Series_New_BD2)})
        ColourBySign(bars, t.red_color, t.lime_color);
    for (TVolumeSeries *bars : ChangeBars)
        ColourBySign(bars, t.red_color, t.lime_color);
    ColorBottomAxis(Chart_M, t);
    Chart_BD2->leftAxis()->labelsFont().color = t.gray_color;
    Chart_BD2->leftAxis()->gridPen().color = t.chart_grid_color;
    Series_New_BD2->marks().font.color = t.label_bt;
    // The tab style sheet has theme colours written into it and must be rebuilt with them.
    styleTabs();
    Button_Detail->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;padding:0}")
                                     .arg(t.form_color.name(), t.label_bt.name(), t.label_bt_yellow.name()));
    // Repaints once all colours are set; the names and values painted over the strips take the new
    // theme in the same draw.
    for (TChart *c : {Chart_M, Chart_Sum, Chart_BD1, Chart_BD2})
        c->invalidate();
}

int TFrm_CC_JH::TabWidth() const
{
    // A third of the width after 3 pixels are taken off, rounded down: 252 gives 83.
    return (width() - 3) / 3;
}

void TFrm_CC_JH::styleTabs()
{
    const TThemeColors &t = Theme();
    // The width in the sheet excludes the 1-pixel border on either side, so 83 is written as 81; a
    // very narrow window still gets 1. The three colours fill %1 to %3 in one call, which leaves
    // %4 for the number.
    PageControl_New->setStyleSheet(
        QStringLiteral("QTabWidget::pane{border:1px solid %1;background:%2}"
                       "QTabBar::tab{background:%2;color:%3;border:1px solid %1;height:15px;width:%4px;padding:0}"
                       "QTabBar::tab:selected{background:%1}")
            .arg(t.splitter_color.name(), t.form_color.name(), t.label_bt.name())
            .arg(std::max(1, TabWidth() - 2)));
}

void TFrm_CC_JH::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The tab width is fixed in the style sheet, so it has to be written again for the new window
    // width.
    if (Shown)
        styleTabs();
}
