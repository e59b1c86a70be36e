/*
 * Charts five trader classes, each as a position line with daily-change bars in a band of its own,
 * and writes class names and newest figures to the left of the bands. LoadData copies the record
 * for Code, refills the series and fits the left margin; after the chart has drawn,
 * Chart_MAfterDraw reads the last points of those series for the texts. Showing the window runs
 * ApplyColors and then LoadData. The class index 0 to 4 ties names, colours, bands, axes and
 * series together, so their orders must agree.
 */
#include "positions/Xwmini.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "common/Commfun.h"
#include "platform/ErrorLog.h"
#include "platform/Numbers.h"
#include "positions/Seatcharts.h"
#include "positions/Seatstats.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The reference points into s, so s must outlive its use. An index outside 0 to 3 falls to the
// last class.
const std::vector<double> &classColumn(const TFullsxSeries &s, int k)
{
    switch (k) {
    case 0: return s.Institutions;
    case 1: return s.PrivateFunds;
    case 2: return s.LargeTraders;
    case 3: return s.MediumTraders;
    default: return s.SmallTraders;
    }
}

const QColor &classColor(const TThemeColors &t, int k)
{
    // There is no range check here: k must be 0 to 4, in the same order as classColumn and
    // ClassNames.
    const QColor *colors[5] = {&t.series_line1, &t.series_line2, &t.series_line3, &t.series_line4, &t.series_line5};
    return *colors[k];
}

// Bands of the five classes in per cent of the chart height, top to bottom.
constexpr double kBandStart[5] = {0, 20, 41, 60, 80};
// The gaps of two or three per cent keep neighbouring classes apart. The texts in Chart_MAfterDraw
// step by even fifths of the height, so a change to the bands has to be matched there.
constexpr double kBandEnd[5] = {18, 38, 58, 78, 98};

} // namespace

const std::array<QString, TFrm_XW_JH::kClasses> &TFrm_XW_JH::ClassNames()
{
    static const std::array<QString, kClasses> names = {QStringLiteral("机构"), QStringLiteral("私募"),
                                                        QStringLiteral("大户"), QStringLiteral("中户"),
                                                        QStringLiteral("散户")};
    return names;
}

QString TFrm_XW_JH::ValueText(double position, double change)
{
    // fitTextStrip measures this same text and Chart_MAfterDraw draws it, so a longer format
    // widens the margin as well.
    return QString::fromStdString(vt::formatFloat("0.00;-0.00", position / 1000) + "/" +
                                  vt::formatFloat("0.00;-0.00", change / 1000));
}

TFrm_XW_JH::TFrm_XW_JH(const TPositionsContext &context, QWidget *parent) : TPositionsWindow(context, parent)
{
    setObjectName(QStringLiteral("Frm_XW_JH"));
    setWindowTitle(QStringLiteral("Frm_XW_JH"));
    resize(219, 295);
    Code = ctx_.MainCodeOf("rb");

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Top = MakeTopStrip(this, Qt::BottomEdge, QStringLiteral("WidelensQuenmar数据"), 114, 62);
    AnswerHelp(Top.GPButton_help);
    column->addWidget(Top.Panel_Top);

    Chart_M = new TChart(this);
    Chart_M->setObjectName(QStringLiteral("Chart_M"));
    Chart_M->setMargins(60, 2, 9, 0);
    Chart_M->setLegendVisible(false);
    column->addWidget(Chart_M, 1);
    TChartAxis *bottom = Chart_M->bottomAxis();
    bottom->setVisible(false);
    bottom->axisPen().visible = false;
    bottom->gridPen().visible = false;
    bottom->setLabelsVisible(false);
    bottom->setTickLength(0);
    for (int k = 0; k < kClasses; ++k) {
        // A separate axis per class gives small classes a scale of their own. The line and the
        // bars of one class share it, so position and change are drawn to the same scale.
        TChartAxis *axis = k == 0 ? Chart_M->leftAxis() : Chart_M->addCustomAxis();
        axis->setStartPosition(kBandStart[k]);
        axis->setEndPosition(kBandEnd[k]);
        axis->axisPen().visible = false;
        axis->setLabelsVisible(false);
        axis->setTickLength(0);
        axis->gridPen().color = QColor(169, 169, 169);
        axis->gridPen().style = Qt::DotLine;

        auto *bars = new TBarSeries(this);
        bars->setName(QStringLiteral("Series_BD%1").arg(k + 1));
        // Bars carry a colour per point, set by sign in LoadData and set again by ColourBySign in
        // ApplyColors.
        bars->setColorEachPoint(true);
        bars->barWidthPercent = 45;
        bars->pen().visible = false;
        bars->setParentChart(Chart_M);
        auto *line = new TLineSeries(this);
        line->setName(QStringLiteral("Series_CC%1").arg(k + 1));
        line->setParentChart(Chart_M);
        if (k == 0) {
            bars->setVertAxis(aLeftAxis);
            line->setVertAxis(aLeftAxis);
        } else {
            bars->setCustomVertAxis(axis);
            line->setCustomVertAxis(axis);
        }
        Series_BD[size_t(k)] = bars;
        Series_CC[size_t(k)] = line;
    }
    // These colours hold until ApplyColors puts the theme's in their place at the first show.
    const QColor formLines[5] = {Qt::red, QColor(255, 0, 255), Qt::gray, Qt::blue, QColor(0, 193, 0)};
    for (int k = 0; k < kClasses; ++k)
        Series_CC[size_t(k)]->setColor(formLines[k]);
    Chart_M->onAfterDraw = [this](TChart *) { vt::logged("<xwmini - chartm after draw>", [&] { Chart_MAfterDraw(); }); };
}

void TFrm_XW_JH::LoadData()
{
    // Leaving before Stats is touched keeps the record, the series and the date caption of the
    // last load together.
    if (!IsIndexCode(Code))
        return;
    Stats = ctx_.GroupStatsOf(Code);
    const size_t n = Stats.Time.size();
    // Counts all days of the record, not just the charted ones: 40 days give 40 here, though 15
    // are drawn.
    DateCount = int(n);
    const TThemeColors &t = Theme();
    Chart_M->beginUpdate();
    for (int k = 0; k < kClasses; ++k) {
        Series_CC[size_t(k)]->clear();
        Series_BD[size_t(k)]->clear();
    }
    QString caption;
    // The newest fifteen days, each change against the day before; a history of sixteen days or
    // fewer charts nothing.
    const size_t first = positions::FirstShownRow(n, kShownDays, kShownDays + 1);
    double x = 0;
    for (size_t r = first; r < n; ++r, x += 1) {
        // After the loop this holds the newest day's date, which goes to the top strip; with
        // nothing charted it stays empty and blanks the label.
        caption = positions::MonthDayChinese(positions::TextAt(Stats.Time, r));
        for (int k = 0; k < kClasses; ++k) {
            const std::vector<double> &col = classColumn(Stats, k);
            const double p = positions::ValueAt(col, r);
            // r - 1 cannot wrap: rows are charted from 17 days up, so the first one is at least 2.
            // Positions of 1200 after 1500 give a bar of -300 in the down colour; no change counts
            // as up.
            const double d = p - positions::ValueAt(col, r - 1);
            Series_CC[size_t(k)]->addXY(x, p, caption);
            Series_BD[size_t(k)]->addXY(x, d, caption, d >= 0 ? t.kup_color : t.kdown_color);
        }
    }
    Chart_M->endUpdate();
    Top.Label_Top_2->setText(caption);
    fitTextStrip();
}

// The class names and the newest values stand left of the bands: the plot starts after the
// widest of them, never before the margin the code asks for.
void TFrm_XW_JH::fitTextStrip()
{
    std::vector<QString> texts(ClassNames().begin(), ClassNames().end());
    for (int k = 0; k < kClasses; ++k) {
        const TLineSeries *line = Series_CC[size_t(k)];
        const TBarSeries *bars = Series_BD[size_t(k)];
        // Without points there is no newest value to measure, so the class names alone set the
        // width.
        if (line->count() > 0 && bars->count() > 0)
            texts.push_back(ValueText(line->yValue(line->count() - 1), bars->yValue(bars->count() - 1)));
    }
    Chart_M->setMarginLeft(StripWidth(7, texts, IsIndexCode(Code) ? 30 : 60));
}

void TFrm_XW_JH::ApplyColors()
{
    const TThemeColors &t = Theme();
    FillForm();
    Chart_M->setColor(t.form_color);
    ColorTopStrip(Top, t, t.yellow_color);
    for (int k = 0; k < kClasses; ++k) {
        Series_CC[size_t(k)]->setColor(classColor(t, k));
        // Bars already charted are recoloured too, because LoadData leaves them in place when Code
        // is a contract code.
        ColourBySign(Series_BD[size_t(k)], t.kup_color, t.kdown_color);
    }
    ColorBottomAxis(Chart_M, t);
    QFont &f = Chart_M->bottomAxis()->labelsFont().font;
    // Qt accepts pixel sizes above zero only, hence the lower bound of 1 for very small scales.
    f.setPixelSize(std::max(1, int(13 * ctx_.Scale())));
    fitTextStrip();
    Chart_M->invalidate();
}

void TFrm_XW_JH::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    RegisterOpen();
    Shown = true;
    // Colours come first, so a theme changed while the window was hidden is taken up even if
    // LoadData then returns early.
    ApplyColors();
    LoadData();
}

void TFrm_XW_JH::Chart_MAfterDraw()
{
    TCanvas *c = OverlayCanvas(Chart_M, DateCount);
    if (!c)
        return;
    const TThemeColors &t = Theme();
    const double h = Chart_M->height() - 2;
    const double s = ctx_.Scale();
    // The right limit for the texts, just left of the plot that fitTextStrip has moved aside.
    const int strip = Chart_M->chartRect().left() - 1;
    for (int k = 0; k < kClasses; ++k) {
        const double f = 0.2 * k;
        c->font.color = classColor(t, k);
        StripText(c, 7, int(h * f + 2), ClassNames()[size_t(k)], strip);
    }
    c->font.color = t.label_bt;
    for (int k = 0; k < kClasses; ++k) {
        const TLineSeries *line = Series_CC[size_t(k)];
        const TBarSeries *bars = Series_BD[size_t(k)];
        if (line->count() == 0 || bars->count() == 0)
            continue;
        const double p = line->yValue(line->count() - 1);
        const double d = bars->yValue(bars->count() - 1);
        // With a chart height of 252 and scale 1, h is 250: class 2 has its name at 102 and its
        // figures at 118.
        StripText(c, 7, int(h * 0.2 * k + 18 * s), ValueText(p, d), strip);
    }
}
