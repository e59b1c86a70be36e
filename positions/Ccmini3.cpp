/*
 * Shows one product's latest top-ten positions as a donut under a title strip that carries the
 * date. The constructor only builds the widgets. LoadData then copies the record for Code, so Code
 * must be set before it runs, and it fills the strip's date and the donut from the same entry.
 * ApplyTheme touches colours alone and needs no loaded data.
 */
#include "positions/Ccmini3.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "common/Codetable.h"
#include "platform/Gbk.h"
#include "positions/Seatcharts.h"

#include <QLabel>
#include <QVBoxLayout>

TFrm_CC_JH3::TFrm_CC_JH3(const TPositionsContext &context, QWidget *parent) : TPositionsWindow(context, parent)
{
    setObjectName(QStringLiteral("Frm_CC_JH3"));
    setWindowTitle(QStringLiteral("Frm_CC_JH3"));
    resize(222, 218);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Top = MakeTopStrip(this, Qt::BottomEdge, QStringLiteral("Top10总持仓"), 107, 62);
    AnswerHelp(Top.GPButton_help);
    Top.Label_Top_2->setFixedWidth(70); // the full date "yyyy-mm-dd" must fit
    column->addWidget(Top.Panel_Top);
    Panel_Bot = new TSkinPanel("Panel_Bot", this);
    // The stretch of 1 gives this panel the height left by the 20-pixel strip: 198 of the initial
    // 218 pixels.
    column->addWidget(Panel_Bot, 1);
    auto *inner = new QVBoxLayout(Panel_Bot);
    inner->setContentsMargins(0, 0, 0, 0);
    Chart_Sum = new TChart(Panel_Bot);
    Chart_Sum->setObjectName(QStringLiteral("Chart_Sum"));
    Chart_Sum->setMargins(0, 0, 0, 0);
    inner->addWidget(Chart_Sum);
    Series_SUM = MakeSeatDonut(this, Chart_Sum, "Series_SUM");
}

void TFrm_CC_JH3::LoadData()
{
    Stats = ctx_.PositionsOf(ProductKeyOf(Code));
    const size_t n = Stats.Time.size();
    DateCount = int(n);
    // A product without data shows an empty donut and no date, not the previous product's.
    if (n == 0) {
        SeatNames = {};
        Top.Label_Top_2->clear();
        FillSeatDonut(Series_SUM, {});
        return;
    }
    // The last entry is taken as the latest day. n is unsigned, so the empty case has to return
    // before n - 1 is formed.
    const positions::TSeatRow row = positions::SeatRowAt(Stats, n - 1, false);
    SeatNames = row.names;
    Top.Label_Top_2->setText(vt::gbkToUtf16(Stats.Time[n - 1]));
    FillSeatDonut(Series_SUM, positions::BuildSeatSlices(row.positions, SeatNames));
}

void TFrm_CC_JH3::ApplyTheme()
{
    const TThemeColors &t = Theme();
    FillForm();
    Chart_Sum->setColor(t.form_color);
    // A slice text too wide for its slice stands beside the ring, on the form's colour.
    Series_SUM->outsideTextColor = t.label_bt;
    ColorTopStrip(Top, t, t.label_bt);
    // Panel_Bot was built without frame sides, so only the fill colour is painted.
    Panel_Bot->SetColors(t.form_color, t.splitter_color);
}
