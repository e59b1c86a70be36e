// The audit of what a trader sees: each kind of fault planted in a small window is reported, and
// a window that reads well reports nothing.
#include "app/audit/Allowances.h"
#include "app/audit/Audit.h"
#include "app/audit/Pixels.h"
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "settings/Theme.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScrolledGrid.h"
#include "tests/support/Spin.h"
#include "widgets/GridView.h"
#include "widgets/Toplevel.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using vt::audit::Fault;
using vt::audit::FaultKind;

std::string listed(const std::vector<Fault> &faults)
{
    std::string all;
    for (const Fault &f : faults)
        all += "\n  " + std::string(vt::audit::kindName(f.kind)) + " " + f.widget.toStdString() + " \"" +
               f.text.toStdString() + "\": " + f.detail.toStdString();
    return all;
}

// The faults of the windows whose object name is `window`.
std::vector<Fault> faultsOf(const QString &window, const vt::audit::Options &options = {})
{
    const vt::audit::Report report = vt::audit::runAudit(options);
    std::vector<Fault> out;
    for (const Fault &f : report.faults)
        if (f.windowName == window)
            out.push_back(f);
    return out;
}

std::unique_ptr<QWidget> window(const char *name, const QString &title, const QSize &size, QWidget *parent = nullptr)
{
    auto w = std::make_unique<QWidget>(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setWindowTitle(title);
    w->setGeometry(QRect(QPoint(20, 40), size));
    return w;
}

QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, const char *name = "")
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    return l;
}

TChart *lineChart(QWidget *parent, const QRect &geometry, const QString &title)
{
    auto *chart = new TChart(parent);
    chart->setObjectName(QStringLiteral("Chart"));
    chart->setGeometry(geometry);
    auto *line = new TLineSeries(chart);
    line->setTitle(title);
    line->setColor(QColor(0xc0, 0x20, 0x20));
    for (int i = 0; i < 20; ++i)
        line->addXY(i, 100 - i * 5);
    chart->addSeries(line);
    return chart;
}

vt::GridView *grid(QWidget *parent, const QRect &geometry, int codeWidth)
{
    auto *g = new vt::GridView(parent);
    g->setObjectName(QStringLiteral("cxGrid1"));
    g->setGeometry(geometry);
    g->setColumns({{QStringLiteral("代码"), codeWidth, vt::GridCellKind::Text, Qt::AlignLeft | Qt::AlignVCenter},
                   {QStringLiteral("最新"), 80, vt::GridCellKind::Number, Qt::AlignRight | Qt::AlignVCenter}});
    auto t = std::make_shared<vt::GridTable>();
    for (const char *code : {"rb2405", "hc2405", "i2409"}) {
        vt::GridRow r;
        r.key = code;
        r.cells = {vt::GridCell::Text(QString::fromLatin1(code)), vt::GridCell::Number(3721, QStringLiteral("3721"))};
        t->rows.push_back(std::move(r));
    }
    g->publish(t);
    return g;
}

bool has(const std::vector<Fault> &faults, FaultKind kind, const QString &detailPart = QString(),
         const QString &text = QString())
{
    return std::any_of(faults.begin(), faults.end(), [&](const Fault &f) {
        return f.kind == kind && f.detail.contains(detailPart) && (text.isEmpty() || f.text.contains(text));
    });
}

void showAndSettle(QWidget *w)
{
    w->show();
    vttest::spinUntil([] { return false; }, 50);
}

class Audit : public ::testing::Test {
protected:
    void SetUp() override { (void)vt::audit::WindowWatch::instance(); }
};

TEST_F(Audit, ACleanWindowReportsNothing)
{
    auto w = window("Clean", QStringLiteral("行情"), QSize(560, 360));
    label(w.get(), QStringLiteral("螺纹钢"), QRect(10, 10, 120, 24));
    auto *b = new QPushButton(QStringLiteral("确定"), w.get());
    b->setGeometry(140, 8, 80, 28);
    auto *e = new QLineEdit(QStringLiteral("rb2405"), w.get());
    e->setGeometry(230, 8, 100, 28);
    // A field found by its frame: the style's default grey frame is too faint on its window.
    e->setStyleSheet(QStringLiteral("border: 1px solid #606060; background: white"));
    grid(w.get(), QRect(10, 44, 240, 140), 90);
    lineChart(w.get(), QRect(260, 44, 290, 300), QString());
    showAndSettle(w.get());
    const vt::audit::Report report = vt::audit::runAudit({});
    EXPECT_GE(report.texts, 10); // the label, button, line edit, grid and chart texts were read
    const auto faults = faultsOf(QStringLiteral("Clean"));
    EXPECT_TRUE(faults.empty()) << listed(faults);
}

// One planted fault per row: what is built in the window, and what the audit must say of it.
struct Planted {
    const char *name;
    std::function<void(QWidget *w)> build;
    FaultKind kind;
    const char *detail; // a part of the fault's detail
};

const Planted kPlanted[] = {
    {"CutGridColumn", [](QWidget *w) { grid(w, QRect(10, 10, 300, 140), 30); }, FaultKind::Cut, "shortened with …"},
    {"WhiteOnWhite",
     [](QWidget *w) {
         label(w, QStringLiteral("成交量"), QRect(10, 10, 120, 24))->setStyleSheet(QStringLiteral("color: white; background: white"));
     },
     FaultKind::Contrast, "contrast 1.0:1 (#ffffff on #ffffff)"},
    {"OverlappingCaptions",
     [](QWidget *w) {
         label(w, QStringLiteral("开盘价"), QRect(10, 10, 80, 24));
         label(w, QStringLiteral("收盘价"), QRect(30, 14, 80, 24));
     },
     FaultKind::Collision, "overlaps"},
    {"ChartTextOverLine",
     [](QWidget *w) {
         TChart *chart = lineChart(w, QRect(10, 10, 300, 200), QStringLiteral("持仓量走势"));
         chart->setLegendVisible(true);
     },
     FaultKind::Collision, "over the plotted series"},
    {"LegendCrossedByAPriceLine",
     [](QWidget *w) {
         // A legend stacked over the chart's top and a price line drawn over the chart through it.
         TChart *chart = lineChart(w, QRect(10, 10, 300, 200), QString());
         chart->setMarginTop(20);
         label(w, QStringLiteral("MA5:3512.00"), QRect(70, 12, 120, 15), "Label_M_1")->raise();
         chart->onAfterDraw = [](TChart *c) {
             c->canvas()->pen = TChartPen{QColor(240, 240, 0), 1, Qt::DashDotLine, true};
             c->canvas()->line(0, 9, c->width(), 9);
         };
     },
     FaultKind::Collision, "crossed by a line TChart Planted/Chart drew over it"},
    {"ChartTextCrossedByALineDrawnAfterIt",
     [](QWidget *w) {
         TChart *chart = lineChart(w, QRect(10, 10, 300, 200), QString());
         chart->onAfterDraw = [](TChart *c) {
             TCanvas *cv = c->canvas();
             cv->font.color = QColor(255, 255, 0);
             cv->textOut(100, 60, QStringLiteral("3498"));
             cv->pen = TChartPen{QColor(20, 20, 240), 1, Qt::SolidLine, true};
             cv->line(60, 60 + cv->textHeight() / 2, 250, 60 + cv->textHeight() / 2);
         };
     },
     FaultKind::Collision, "crossed by a line"},
    {"AxisLabelUnderABox",
     [](QWidget *w) {
         TChart *chart = lineChart(w, QRect(10, 10, 300, 200), QString());
         chart->onAfterDraw = [](TChart *c) {
             const auto labels = c->leftAxis()->shownLabels();
             if (labels.empty())
                 return;
             TCanvas *cv = c->canvas();
             cv->brush = TChartBrush{QColor(20, 20, 20), false};
             cv->pen = TChartPen{Qt::gray, 1, Qt::SolidLine, true};
             cv->rectangle(labels[labels.size() / 2].box.adjusted(-2, -3, 2, 3));
         };
     },
     FaultKind::Cut, "covered by a box TChart Planted/Chart drew over it"},
    {"BlankPanel",
     [](QWidget *w) {
         label(w, QStringLiteral("板块"), QRect(10, 10, 80, 24));
         auto *panel = new QWidget(w);
         panel->setObjectName(QStringLiteral("Panel_Content"));
         panel->setGeometry(10, 40, 300, 160);
         label(panel, QString(), QRect(0, 0, 100, 20));
     },
     FaultKind::Blank, "shows only its background"},
    {"AxisTitleShortenedOfItsNumber",
     [](QWidget *w) {
         // Two halves' captions told apart only by their numbers, in too little room.
         TChart *chart = lineChart(w, QRect(10, 10, 300, 200), QString());
         chart->bottomAxis()->setEndPosition(20);
         chart->bottomAxis()->setTitle(QStringLiteral("主力PK散户 30分"));
     },
     FaultKind::Cut, "shortened with …"},
    {"CutLabel", [](QWidget *w) { label(w, QStringLiteral("上海期货交易所螺纹钢"), QRect(10, 10, 40, 24)); },
     FaultKind::Cut, "needs"},
    {"FaintGlyphButton",
     [](QWidget *w) {
         // A side-panel toggle drawn as a glyph: #1F1F1F on #1B1D22.
         w->setStyleSheet(QStringLiteral("background: #1b1d22"));
         QPixmap glyph(16, 16);
         glyph.fill(Qt::transparent);
         QPainter p(&glyph);
         p.fillRect(QRect(2, 2, 4, 12), QColor(0x1f, 0x1f, 0x1f));
         p.fillRect(QRect(8, 2, 6, 12), QColor(0x1f, 0x1f, 0x1f));
         p.end();
         auto *b = new QPushButton(w);
         b->setObjectName(QStringLiteral("Button_Status_qyb"));
         b->setFlat(true);
         b->setIcon(QIcon(glyph));
         b->setGeometry(10, 10, 26, 22);
     },
     FaultKind::Control, "glyph contrast 1.0:1 (#1f1f1f on #1b1d22)"},
    {"FaintInputFrame",
     [](QWidget *w) {
         // The keyboard wizard's edit: a #131518 outline on black.
         w->setStyleSheet(QStringLiteral("QWidget { background: black }"));
         auto *e = new QLineEdit(w);
         e->setObjectName(QStringLiteral("Edit_JPJL"));
         e->setStyleSheet(QStringLiteral("border: 1px solid #131518; background: black; color: white"));
         e->setGeometry(40, 40, 116, 22);
     },
     FaultKind::Control, "input frame contrast 1.1:1 (frame #131518"},
    {"LabelPrintedOverByAPanel",
     [](QWidget *w) {
         label(w, QStringLiteral("上海期货交易所"), QRect(10, 10, 200, 24));
         auto *panel = new QLabel(QStringLiteral("持仓"), w);
         panel->setObjectName(QStringLiteral("Panel_Over"));
         panel->setAutoFillBackground(true);
         panel->setGeometry(60, 0, 200, 40);
     },
     FaultKind::Cut, "printed over by QLabel Planted/Panel_Over"},
};

class AuditPlanted : public Audit, public ::testing::WithParamInterface<Planted> {};

TEST_P(AuditPlanted, IsReported)
{
    const Planted &p = GetParam();
    auto w = window("Planted", QStringLiteral("计划"), QSize(400, 260));
    p.build(w.get());
    showAndSettle(w.get());
    vt::audit::Options options;
    options.blankAfterMs = 0;
    const auto faults = faultsOf(QStringLiteral("Planted"), options);
    EXPECT_TRUE(has(faults, p.kind, QString::fromUtf8(p.detail))) << p.name << listed(faults);
}

INSTANTIATE_TEST_SUITE_P(Faults, AuditPlanted, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<Planted> &i) { return std::string(i.param.name); });

// A grid whose pixels on screen are not what a fresh paint of it gives is reported: here its cells
// moved sideways with nothing repainted, as a scroll that only moves pixels leaves them. A grid
// scrolled by keys, wheel and bar as a trader does shows a fresh paint and is not reported.
TEST_F(Audit, AGridWhoseScreenIsNotAFreshPaintIsReported)
{
    auto w = window("Scrolled", QStringLiteral("报价"), QSize(400, 260));
    vt::GridView *g = grid(w.get(), QRect(10, 10, 150, 200), 90);
    auto t = std::make_shared<vt::GridTable>();
    for (int r = 0; r < 30; ++r) {
        vt::GridRow row;
        row.key = "k" + std::to_string(r);
        row.cells = {vt::GridCell::Text(QStringLiteral("rb%1").arg(2400 + r)),
                     vt::GridCell::Number(3700 + r, QString::number(0.18 * r, 'f', 2))};
        t->rows.push_back(std::move(row));
    }
    g->publish(t);
    showAndSettle(w.get());
    ASSERT_TRUE(has(faultsOf(QStringLiteral("Scrolled")), FaultKind::Stale) == false)
        << listed(faultsOf(QStringLiteral("Scrolled")));

    bool scrolled = false;
    const std::string stale = vttest::staleAfterScrolls(*g,
                                                        {vttest::gridClickRow(1), vttest::gridKey(Qt::Key_End),
                                                         vttest::gridKey(Qt::Key_Left, 3), vttest::gridKey(Qt::Key_PageDown),
                                                         vttest::gridWheel(1, true), vttest::gridBar(Qt::Horizontal, 1)},
                                                        &scrolled);
    EXPECT_TRUE(scrolled);
    EXPECT_TRUE(stale.empty()) << stale;
    const auto scrolledFaults = faultsOf(QStringLiteral("Scrolled"));
    EXPECT_FALSE(has(scrolledFaults, FaultKind::Stale)) << listed(scrolledFaults);

    // The planted fault: the cells' pixels moved 30 pixels left, the grid's state unchanged.
    g->viewport()->scroll(-30, 0);
    QApplication::processEvents();
    const auto faults = faultsOf(QStringLiteral("Scrolled"));
    EXPECT_TRUE(has(faults, FaultKind::Stale, QStringLiteral("pixels of the cells differ from a fresh paint")))
        << listed(faults);
}

// The stale check tells a text left on screen from a mini chart's line a pixel from where a fresh
// paint draws it (its newest point a pixel higher, as a refresh under load may leave it for a
// moment): each row changes what the grid shows in place, the screen keeping the old pixels.
struct ScreenBehind {
    const char *name;
    // The shown table's cells, and where the painted column's text stands (pixels from its cell's left).
    std::function<void(vt::GridTable &, int &textAt)> change;
    bool stale;
};

// Ten values whose last stands mid-way: moving it by a sixteenth of their spread moves its point
// by one pixel in a cell 24 pixels high.
std::vector<float> chartValues()
{
    return {0, 10, 3, 7, 2, 8, 4, 6, 5, 5};
}

std::vector<float> &chartOf(vt::GridTable &t)
{
    return t.rows[1].cells[2].chart;
}

const ScreenBehind kScreenBehind[] = {
    {"a mini chart's newest point a pixel higher", [](vt::GridTable &t, int &) { chartOf(t).back() += 10.0f / 16; }, false},
    {"a mini chart of other values", [](vt::GridTable &t, int &) { std::reverse(chartOf(t).begin(), chartOf(t).end()); }, true},
    {"a price a digit apart", [](vt::GridTable &t, int &) { t.rows[1].cells[1].text = QStringLiteral("3781"); }, true},
    {"a price gone", [](vt::GridTable &t, int &) { t.rows[1].cells[1].text.clear(); }, true},
    {"a code a character longer", [](vt::GridTable &t, int &) { t.rows[2].cells[0].text += QLatin1Char('1'); }, true},
    // Its pixels each have their colour beside them in a fresh paint, as a line's do: a text all the same.
    {"a painted text a pixel to the right", [](vt::GridTable &, int &textAt) { ++textAt; }, true},
};

class AuditScreenBehind : public Audit, public ::testing::WithParamInterface<ScreenBehind> {};

TEST_P(AuditScreenBehind, StaleOnlyWhereATextOrALineMovedMore)
{
    const ScreenBehind &c = GetParam();
    auto w = window("Behind", QStringLiteral("资金"), QSize(480, 200));
    auto *g = new vt::GridView(w.get());
    g->setObjectName(QStringLiteral("cxGrid_BJ"));
    g->setGeometry(10, 10, 460, 150);
    g->setRowHeight(24);
    g->setColumns({{QStringLiteral("代码"), 80, vt::GridCellKind::Text, Qt::AlignLeft | Qt::AlignVCenter},
                   {QStringLiteral("最新"), 80, vt::GridCellKind::Number, Qt::AlignRight | Qt::AlignVCenter},
                   {QStringLiteral("大户迷你图"), 157, vt::GridCellKind::MiniChart, Qt::AlignLeft | Qt::AlignVCenter},
                   {QStringLiteral("主力"), 60, vt::GridCellKind::Painted, Qt::AlignLeft | Qt::AlignVCenter}});
    int textAt = 4;
    g->setCellPainter([&textAt](QPainter &p, const QRect &r, const vt::GridRow &, int, int) {
        p.fillRect(r, QColor(0x1e, 0x21, 0x27));
        p.setPen(QColor(0xd0, 0xd0, 0xd0));
        drawChartText(&p, r.adjusted(textAt, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("增仓"));
    });
    auto t = std::make_shared<vt::GridTable>();
    for (const char *code : {"rb2405", "hc2405", "i2409"}) {
        vt::GridRow r;
        r.key = code;
        vt::GridCell chart;
        chart.chart = chartValues();
        r.cells = {vt::GridCell::Text(QString::fromLatin1(code)), vt::GridCell::Number(3721, QStringLiteral("3721")),
                   chart, vt::GridCell()};
        t->rows.push_back(std::move(r));
    }
    g->publish(t);
    showAndSettle(w.get());
    ASSERT_FALSE(has(faultsOf(QStringLiteral("Behind")), FaultKind::Stale))
        << listed(faultsOf(QStringLiteral("Behind")));

    const QRect cell = g->visualRect(g->gridModel()->index(1, 2));
    const std::vector<QPoint> before = vt::MiniChartPoints(cell, chartOf(*t));
    c.change(*t, textAt); // the published table itself: nothing asks for a repaint
    const std::vector<QPoint> after = vt::MiniChartPoints(cell, chartOf(*t));
    if (!c.stale) {
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(after.back() - before.back(), QPoint(0, -1)) << "the row moves the point one pixel up";
    }
    const vt::audit::OnscreenDiff d = vt::audit::diffOnscreen(g->viewport());
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.pixels > 0, c.stale) << d.pixels << " stale pixels, " << d.drift << " of a line a pixel apart";
    const auto faults = faultsOf(QStringLiteral("Behind"));
    EXPECT_EQ(has(faults, FaultKind::Stale, QStringLiteral("pixels of the cells differ from a fresh paint")), c.stale)
        << listed(faults);
}

INSTANTIATE_TEST_SUITE_P(Rows, AuditScreenBehind, ::testing::ValuesIn(kScreenBehind), vttest::CaseName());

// What an after-draw handler draws leaves a text readable when the text has its ground: a legend
// strip that fills its background over the line, a text put on a patch drawn after the line, and a
// price written on the box drawn for it.
TEST_F(Audit, OverlaysUnderTextsWithTheirGroundAreNotReported)
{
    auto w = window("Grounded", QStringLiteral("计划"), QSize(400, 260));
    TChart *chart = lineChart(w.get(), QRect(10, 10, 300, 200), QString());
    chart->setMarginTop(20);
    auto *strip = new QWidget(chart);
    strip->setGeometry(60, 0, 240, 18);
    strip->setAutoFillBackground(true);
    label(strip, QStringLiteral("MA5:3512.00"), QRect(4, 2, 120, 15));
    chart->onAfterDraw = [](TChart *c) {
        TCanvas *cv = c->canvas();
        cv->pen = TChartPen{QColor(240, 240, 0), 1, Qt::DashDotLine, true};
        cv->line(60, 9, c->width(), 9);
        cv->line(120, 100, c->width(), 100);
        const int th = cv->textHeight();
        cv->fillRect(QRect(150, 100 - th / 2, cv->textWidth(QStringLiteral("3498")), th), QColor(20, 20, 20));
        cv->font.color = QColor(255, 255, 0);
        cv->textOut(150, 100 - th / 2, QStringLiteral("3498"));
        cv->brush = TChartBrush{QColor(20, 20, 20), false};
        cv->rectangle(QRect(200, 140, 50, th + 2));
        cv->textOut(203, 141, QStringLiteral("3504"));
    };
    showAndSettle(w.get());
    const auto faults = faultsOf(QStringLiteral("Grounded"));
    EXPECT_FALSE(has(faults, FaultKind::Collision, QStringLiteral("crossed by a line"))) << listed(faults);
    EXPECT_FALSE(has(faults, FaultKind::Cut, QStringLiteral("covered by a box"))) << listed(faults);
}

// A text written on a donut's slice stands on it as on a box, so long as the slice is all round
// it: one across two slices, or over the rim onto the chart's ground, has the donut showing
// through it.
TEST_F(Audit, ADonutTextStandsOnItsSliceOnlyWhollyInsideIt)
{
    const struct {
        const char *name;
        QPoint offset; // of the text's middle from the middle of the ring's right-hand band
        bool reported;
    } rows[] = {{"on the upper slice", {0, -30}, false},
                {"across both slices", {0, 0}, true},
                {"across the rim", {22, -30}, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto w = window("Donut", QStringLiteral("持仓"), QSize(300, 240));
        auto *chart = new TChart(w.get());
        chart->setObjectName(QStringLiteral("Chart_Sum"));
        chart->setGeometry(10, 10, 280, 220);
        chart->setMargins(0, 0, 0, 0);
        chart->setLegendVisible(false);
        auto *donut = new TDonutSeries(chart);
        donut->marks().visible = false;
        donut->customRadius = 100;
        donut->add(1, QString(), QColor(149, 0, 0)); // the upper half, from 3 o'clock
        donut->add(1, QString(), QColor(0, 0, 255));
        donut->setParentChart(chart);
        const QPoint offset = row.offset;
        chart->onAfterDraw = [donut, offset](TChart *c) {
            TCanvas *cv = c->canvas();
            const QString text = QStringLiteral("5000");
            const QPoint mid = donut->center() + QPoint(75, 0) + offset;
            cv->font.color = Qt::white;
            cv->textOut(mid.x() - cv->textWidth(text) / 2, mid.y() - cv->textHeight() / 2, text);
        };
        showAndSettle(w.get());
        const auto faults = faultsOf(QStringLiteral("Donut"));
        EXPECT_EQ(has(faults, FaultKind::Collision, QStringLiteral("over the plotted series"), QStringLiteral("5000")), row.reported)
            << listed(faults);
    }
}

// A text hidden under a panel stacked over it is that panel's doing, said once as a cut: the
// panel's own caption over it is no second fault.
TEST_F(Audit, ATextUnderAStackedPanelIsACutNotACollisionWithThePanelsText)
{
    auto w = window("Stacked", QStringLiteral("叠放"), QSize(400, 200));
    label(w.get(), QStringLiteral("上海期货交易所"), QRect(10, 10, 200, 24));
    auto *panel = new QLabel(QStringLiteral("持仓排名"), w.get());
    panel->setObjectName(QStringLiteral("Panel_Over"));
    panel->setAutoFillBackground(true);
    panel->setGeometry(80, 0, 200, 40);
    showAndSettle(w.get());
    const auto faults = faultsOf(QStringLiteral("Stacked"));
    EXPECT_TRUE(has(faults, FaultKind::Cut, QStringLiteral("printed over by"))) << listed(faults);
    EXPECT_FALSE(has(faults, FaultKind::Collision)) << listed(faults);
}

TEST_F(Audit, WhatTheDesignAsksForIsAllowedWithItsReason)
{
    auto w = window("Frm_ZX_NR", QStringLiteral("资讯"), QSize(400, 200));
    auto *bar = new QWidget(w.get());
    bar->setObjectName(QStringLiteral("Panel_Title"));
    bar->setGeometry(0, 0, 400, 28);
    bar->setStyleSheet(QStringLiteral("background: rgb(250, 91, 5)"));
    label(bar, QStringLiteral("演示文章"), QRect(5, 4, 200, 20), "Label_Form_Title")->setStyleSheet(QStringLiteral("color: white"));
    // The same white on orange anywhere else is a fault.
    label(w.get(), QStringLiteral("资金流向"), QRect(5, 60, 200, 20))
        ->setStyleSheet(QStringLiteral("color: white; background: rgb(250, 91, 5)"));
    showAndSettle(w.get());
    const vt::audit::Report report = vt::audit::runAudit({});
    const auto of = [](const std::vector<Fault> &list, const QString &text) {
        return std::count_if(list.begin(), list.end(), [&](const Fault &f) {
            return f.windowName == QLatin1String("Frm_ZX_NR") && f.kind == FaultKind::Contrast && f.text == text;
        });
    };
    EXPECT_EQ(of(report.faults, QStringLiteral("演示文章")), 0) << listed(report.faults);
    EXPECT_EQ(of(report.allowed, QStringLiteral("演示文章")), 1) << listed(report.allowed);
    EXPECT_EQ(of(report.faults, QStringLiteral("资金流向")), 1) << listed(report.faults);
    for (const Fault &f : report.allowed)
        EXPECT_FALSE(f.reason.isEmpty());
}

// Faults as the audit words them on the running terminal (the widget as its class, a space and
// the path below its window): each entry must match the faults it was written for, whatever sits
// at the start of the path, and nothing beside them.
TEST(AuditAllowances, MatchTheFaultsAsTheTerminalReportsThem)
{
    const char *cell = "TChart Form1/Panel_Form/Panel_Client/PageViewer_Main/PageViewerPage_4/PageControl_RD/"
                       "PageControlPage_RD2/Frm_QJT/Panel_M/Chart12";
    const struct {
        FaultKind kind;
        const char *window, *windowName, *widget, *detail;
        bool allowed;
        const char *text = nullptr; // the series' title or name, the text drawn; else as below
    } cases[] = {
        {FaultKind::Theme, "Frm_CC_JH2_QJT", "Frm_CC_JH2", "QLabel Frm_CC_JH2/Panel_TS/Label_TS_title_Close",
         "palette in #c0c0c0 of the previous theme", true},
        {FaultKind::Theme, "Frm_CC_JH2_QJT", "Frm_CC_JH2", "QLabel Frm_CC_JH2/Panel_TS/Label_TS_title",
         "palette in #c0c0c0 of the previous theme", false},
        {FaultKind::Theme, "Frm_CC_JH2_QJT", "Frm_CC_JH2", "QLabel Frm_CC_JH2/Panel_TS/Label_TS_title_Close",
         "palette in #123456 of the previous theme", false},
        {FaultKind::Theme, "Frm_KX_QJT", "Frm_KX", "QLabel Frm_KX/Panel_Right/Panel_Right_Quote/Label_Right_BJ_js",
         "palette in #808080 of the previous theme", true},
        // The K-line tip panel's close mark must read on every theme's panel.
        {FaultKind::Contrast, "Frm_KX_QJT", "Frm_KX", "QLabel Frm_KX/Panel_TS/Label_TS_title_Close",
         "1.2:1 (#c0c0c0 on #d0d0d0)", false},
        // The four fixed colours only on the series the design gives them, each in its own colour, and
        // their legends.
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F2",
         "series in #ff00ff of the previous theme", true, "Series_ZJ_5"},
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F2",
         "series in #ff0000 of the previous theme", false, "Series_ZJ_5"},
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F2",
         "series in #ff00ff of the previous theme", false, "Series_ZJ_TD_2"},
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F2",
         "series in #ff00ff of the previous theme", false, ""},
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_M",
         "series in #ff0000 of the previous theme", false},
        {FaultKind::Theme, "", "Frm_K_JH", "TChart PageViewer_Main/Frm_K_JH_YM1/Panel_M/Chart_F1",
         "series in #008000 of the previous theme", true, "Series_ZJ_6"},
        // The volume bars keep the chart's own red; no other series of the pane, nor another view's.
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F1",
         "series in #ff0000 of the previous theme", true, "Series_VOL_1"},
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F1",
         "series in #ff0000 of the previous theme", false, "Series_KMA_1"},
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F1",
         "series in #ff00ff of the previous theme", false, "Series_VOL_1"},
        {FaultKind::Theme, "", "Frm_BK_QS", "TChart Frm_BKFX/Splitter_BKFX/Frm_BK_QS/Panel_M/Chart_M",
         "series in #ff0000 of the previous theme", false, "Series_VOL_1"},
        // 六脉神剑's value legends in the chart's own red; no other series' legend.
        {FaultKind::Theme, "", "Frm_KX_M", "QLabel PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F4/Panel_Lab_F4/Label_F4_3",
         "palette in #ff0000 of the previous theme", true, "KDJ:1.00"},
        {FaultKind::Theme, "", "Frm_KX_M", "QLabel PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F4/Panel_Lab_F4/Label_F4_3",
         "palette in #ff0000 of the previous theme", false, "MA5:3721.00"},
        {FaultKind::Theme, "", "Frm_FS_M", "QLabel PageViewer_Main/Frm_FS_M/Panel_Top/Label_3",
         "palette in #ff0000 of the previous theme", false, "MACD:1.00"},
        // A panorama cell's large-trader line in fuchsia and its retail axis in green; not its retail
        // line, whose fuchsia comes from the theme, nor a K-line's text in that green.
        {FaultKind::Theme, "", "Frm_QJT", cell, "series in #ff00ff of the previous theme", true, "Series4"},
        {FaultKind::Theme, "", "Frm_QJT", cell, "series in #ff00ff of the previous theme", false, "Series3"},
        {FaultKind::Theme, "", "Frm_QJT", cell, "text in #008000 of the previous theme", true, "-2315.6"},
        {FaultKind::Theme, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_M",
         "text in #008000 of the previous theme", false, "-2315.6"},
        {FaultKind::Theme, "", "Frm_KX_M", "QLabel PageViewer_Main/Frm_KX_M/Panel_Right/Label_Right_BJ_new",
         "palette in #ff0000 of the previous theme", false},
        // The money pane's mid-plot axes: the same rule in the contract and the sector K-line.
        {FaultKind::Collision, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F1",
         "over the plotted series \"散户\"", true},
        {FaultKind::Collision, "", "Frm_KX_BK_M", "TChart PageViewer_Main/Frm_KX_BK_M/Panel_Left/Panel_M/Chart_F2",
         "over the plotted series \"大户\"", true},
        {FaultKind::Collision, "", "Frm_KX_M", "TChart PageViewer_Main/Frm_KX_M/Panel_Left/Panel_M/Chart_F1",
         "over the plotted series \"MA5\"", false},
        // A floating K-line window captioned with its instance name is a fault again.
        {FaultKind::Window, "Frm_KX_QJT", "Frm_KX", "TFrm_KX Frm_KX", "title is not a caption", false},
        // The watch assistant over the main window's title-bar controls, but not over another window's.
        {FaultKind::Window, "", "Form1", "TForm1 Form1", "title-bar controls under TFrm_MN \"盯盘助手\" (Frm_MN)", true},
        {FaultKind::Window, "综合分析", "Frm_PopZH", "TFrm_PopZH Frm_PopZH",
         "close control under TFrm_MN \"盯盘助手\" (Frm_MN)", false},
        {FaultKind::Window, "键盘精灵", "Frm_JPJL", "TFrm_JPJL Frm_JPJL",
         "title-bar controls under TFrm_MN \"盯盘助手\" (Frm_MN)", false},
    };
    for (const auto &c : cases) {
        Fault f;
        f.kind = c.kind;
        f.window = QString::fromUtf8(c.window);
        f.windowName = QString::fromUtf8(c.windowName);
        f.widget = QString::fromUtf8(c.widget);
        f.detail = QString::fromUtf8(c.detail);
        f.text = c.text                                           ? QString::fromUtf8(c.text)
                 : f.detail.contains(QStringLiteral("series in")) ? QString()
                                                                  : QStringLiteral("12.5");
        EXPECT_EQ(!vt::audit::allowance(f).isEmpty(), c.allowed)
            << c.widget << " \"" << (c.text ? c.text : "") << "\": " << c.detail;
    }
}

TEST_F(Audit, AFramelessWindowWithoutCloseControlIsReported)
{
    auto main = window("Main", QStringLiteral("期货终端"), QSize(600, 400));
    showAndSettle(main.get());
    auto w = window("Loose", QStringLiteral("提示"), QSize(200, 100), main.get());
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    label(w.get(), QStringLiteral("数据已更新"), QRect(10, 10, 150, 24));
    showAndSettle(w.get());
    auto faults = faultsOf(QStringLiteral("Loose"));
    EXPECT_TRUE(has(faults, FaultKind::Window, QStringLiteral("no frame and no close control"))) << listed(faults);
    EXPECT_TRUE(has(faults, FaultKind::Window, QStringLiteral("Esc is not handled"))) << listed(faults);

    // Its own close control, and Esc, take both away.
    auto *close = new QPushButton(QStringLiteral("×"), w.get());
    close->setObjectName(QStringLiteral("Btn_Form_Close"));
    close->setGeometry(170, 4, 24, 24);
    close->show();
    w->setProperty("closesOnEscape", true);
    faults = faultsOf(QStringLiteral("Loose"));
    EXPECT_FALSE(has(faults, FaultKind::Window)) << listed(faults);
}

// A window kept on top stays in front of the main window after the main window is activated:
// the main window then covers nothing of it. Without the hint it is covered.
TEST_F(Audit, AWindowKeptOnTopIsNotCoveredByTheWindowActivatedAfterIt)
{
    auto main = window("Main", QStringLiteral("期货终端"), QSize(600, 400));
    showAndSettle(main.get());
    for (const bool onTop : {true, false}) {
        SCOPED_TRACE(onTop ? "kept on top" : "plain");
        auto w = window("Helper", QStringLiteral("盯盘助手"), QSize(200, 120));
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | (onTop ? Qt::WindowStaysOnTopHint : Qt::Widget));
        w->setGeometry(main->geometry().right() - 220, main->geometry().top() + 10, 200, 120);
        auto *close = new QPushButton(QStringLiteral("×"), w.get());
        close->setObjectName(QStringLiteral("Btn_Form_Close"));
        close->setGeometry(176, 0, 20, 20);
        showAndSettle(w.get());
        main->raise();
        main->activateWindow();
        vttest::spinUntil([] { return false; }, 50);
        const auto faults = faultsOf(QStringLiteral("Helper"));
        EXPECT_EQ(has(faults, FaultKind::Window,
                      QStringLiteral("title, close control, buttons under QWidget \"期货终端\" (Main)")),
                  !onTop)
            << listed(faults);
    }
}

TEST_F(Audit, ADialogUnderTheMainWindowAfterItsMessageBoxIsReported)
{
    auto main = window("Main", QStringLiteral("期货终端"), QSize(600, 400));
    showAndSettle(main.get());
    QDialog dialog(main.get());
    dialog.setObjectName(QStringLiteral("Frm_SetPZ"));
    dialog.setWindowTitle(QStringLiteral("品种设置"));
    dialog.setGeometry(100, 100, 300, 200);
    showAndSettle(&dialog);
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("设置已保存"), QMessageBox::Ok, &dialog);
    box.setObjectName(QStringLiteral("Box"));
    showAndSettle(&box);
    auto faults = faultsOf(QStringLiteral("Frm_SetPZ"));
    EXPECT_FALSE(has(faults, FaultKind::Window, QStringLiteral("under"))) << listed(faults);
    faults = faultsOf(QStringLiteral("Box"));
    EXPECT_FALSE(has(faults, FaultKind::Window, QStringLiteral("under"))) << listed(faults);

    // The box closes and the main window comes to the front over the dialog.
    box.hide();
    main->raise();
    main->activateWindow();
    vttest::spinUntil([] { return false; }, 50);
    faults = faultsOf(QStringLiteral("Frm_SetPZ"));
    EXPECT_TRUE(has(faults, FaultKind::Window, QStringLiteral("dialog under"))) << listed(faults);
}

// The dialog the trader must answer, covered where it is used by a window that is not its own:
// the always-on-top assistant over a pop-up's close control, and, as the window manager stacks
// them (which the program's own order of activations need not match), the main window over a
// warning.
TEST_F(Audit, AWindowWhoseTitleOrCloseControlAnotherCoversIsReported)
{
    auto main = window("Main", QStringLiteral("期货终端"), QSize(900, 600));
    showAndSettle(main.get());
    auto popup = window("Frm_PopZH", QStringLiteral("综合分析"), QSize(500, 360), main.get());
    popup->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    popup->setGeometry(200, 150, 500, 360);
    auto *close = new QPushButton(QStringLiteral("×"), popup.get());
    close->setObjectName(QStringLiteral("Btn_Form_Close"));
    close->setGeometry(472, 2, 24, 24);
    popup->setProperty("closesOnEscape", true);
    showAndSettle(popup.get());
    auto faults = faultsOf(QStringLiteral("Frm_PopZH"));
    EXPECT_FALSE(has(faults, FaultKind::Window, QStringLiteral("under"))) << listed(faults);

    // The assistant kept on top, not the pop-up's own, over its close control.
    auto helper = window("Frm_MN", QStringLiteral("盯盘助手"), QSize(220, 200));
    helper->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    helper->setGeometry(600, 120, 220, 200);
    helper->setProperty("closesOnEscape", true);
    auto *helperClose = new QPushButton(QStringLiteral("×"), helper.get());
    helperClose->setObjectName(QStringLiteral("Btn_Form_Close"));
    helperClose->setGeometry(196, 0, 20, 20);
    showAndSettle(helper.get());
    faults = faultsOf(QStringLiteral("Frm_PopZH"));
    EXPECT_TRUE(has(faults, FaultKind::Window, QStringLiteral("close control"), QStringLiteral("综合分析")) &&
                has(faults, FaultKind::Window, QStringLiteral("under QWidget \"盯盘助手\" (Frm_MN)")))
        << listed(faults);
    helper->hide();
    popup->hide();

    // A warning the program brought to the front last, which the window manager put under the main window.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("文件保存失败"), QStringLiteral("以下文件没有保存"),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("SaveFailure"));
    box.setGeometry(300, 250, 300, 120);
    showAndSettle(&box);
    faults = faultsOf(QStringLiteral("SaveFailure"));
    EXPECT_FALSE(has(faults, FaultKind::Window, QStringLiteral("under"))) << listed(faults);
    vt::audit::Options stacked;
    stacked.stacking = {box.winId(), main->winId()};
    faults = faultsOf(QStringLiteral("SaveFailure"), stacked);
    EXPECT_TRUE(has(faults, FaultKind::Window, QStringLiteral("message box under"))) << listed(faults);
    stacked.stacking = {main->winId(), box.winId()};
    faults = faultsOf(QStringLiteral("SaveFailure"), stacked);
    EXPECT_FALSE(has(faults, FaultKind::Window, QStringLiteral("under"))) << listed(faults);
}

// A window the main window owns to keep it in front (a drill-down) is no box the main window waits
// on: over the main window's title-bar buttons it is reported, as any other window there.
TEST_F(Audit, AnOwnedWindowOverTheMainWindowsTitleBarButtonsIsReported)
{
    auto main = window("Main", QStringLiteral("期货终端"), QSize(700, 400));
    main->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    main->setGeometry(100, 100, 700, 400);
    auto *close = new QPushButton(QStringLiteral("×"), main.get());
    close->setObjectName(QStringLiteral("Btn_Form_Close"));
    close->setGeometry(670, 4, 24, 24);
    showAndSettle(main.get());
    auto drill = window("Frm_KX", QStringLiteral("K线 铜"), QSize(300, 200));
    vt::setOwnerWindow(drill.get(), main.get());
    drill->setProperty("closesOnEscape", true);
    drill->setGeometry(650, 90, 300, 200);
    showAndSettle(drill.get());
    vt::audit::Options options;
    options.mainWindow = main.get();
    auto faults = faultsOf(QStringLiteral("Main"), options);
    EXPECT_TRUE(has(faults, FaultKind::Window, QStringLiteral("title-bar controls under"))) << listed(faults);

    // A dialog the main window waits on may stand there.
    drill->hide();
    QDialog dialog(main.get());
    dialog.setObjectName(QStringLiteral("Frm_Ask"));
    dialog.setWindowTitle(QStringLiteral("确认"));
    dialog.setGeometry(650, 90, 300, 200);
    showAndSettle(&dialog);
    faults = faultsOf(QStringLiteral("Main"), options);
    EXPECT_FALSE(has(faults, FaultKind::Window, QStringLiteral("under"))) << listed(faults);
}

// The main window shrunk below an article's size stays the main window: it needs no Esc, and
// a window over its buttons (not its title-bar controls) hides nothing it is used by.
TEST_F(Audit, TheMainWindowShrunkBelowAnotherWindowIsStillTheMainWindow)
{
    auto main = window("Main", QStringLiteral("期货终端"), QSize(500, 300));
    auto *tool = new QPushButton(QStringLiteral("报价"), main.get());
    tool->setGeometry(10, 100, 80, 28);
    showAndSettle(main.get());
    auto article = window("Article", QStringLiteral("资讯"), QSize(700, 500));
    article->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    article->setGeometry(0, 80, 700, 500);
    article->setProperty("closesOnEscape", true);
    auto *close = new QPushButton(QStringLiteral("×"), article.get());
    close->setObjectName(QStringLiteral("Btn_Form_Close"));
    close->setGeometry(676, 2, 22, 22);
    showAndSettle(article.get());
    vt::audit::Options options;
    options.mainWindow = main.get();
    const auto faults = faultsOf(QStringLiteral("Main"), options);
    EXPECT_FALSE(has(faults, FaultKind::Window)) << listed(faults);
}

// A row of period buttons that reads at the window's opening size runs its captions together at
// the smallest window: the audit finds the cut captions at that size without being told where.
TEST_F(Audit, CaptionsCutAtTheSmallestWindowAreReported)
{
    auto w = window("Frm_KX", QStringLiteral("K线"), QSize(1440, 810));
    auto *row = new QWidget(w.get());
    row->setObjectName(QStringLiteral("Panel_KX_Top_Left"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const char *caption : {"1分", "5分", "10分", "15分", "30分", "60分", "日", "周", "月", "季", "年", "更多"}) {
        auto *b = new QPushButton(QString::fromUtf8(caption), row);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setMinimumWidth(0);
        layout->addWidget(b);
    }
    // The period row takes a share of the window's width, as beside the quote block.
    const auto fit = [&] { row->setGeometry(0, 0, w->width() * 30 / 100, 24); };
    fit();
    showAndSettle(w.get());
    auto faults = faultsOf(QStringLiteral("Frm_KX"));
    EXPECT_FALSE(has(faults, FaultKind::Cut)) << listed(faults);
    w->resize(1024, 600);
    fit();
    showAndSettle(w.get());
    faults = faultsOf(QStringLiteral("Frm_KX"));
    EXPECT_TRUE(has(faults, FaultKind::Cut, QStringLiteral("needs"), QStringLiteral("10分"))) << listed(faults);
}

TEST_F(Audit, AColourOfThePreviousThemeIsReportedOnHiddenPagesToo)
{
    const TThemeColors dark = LoadThemeColors("cfg//dark_theme.ini");
    const TThemeColors light = LoadThemeColors("cfg//light_theme.ini");
    vt::audit::Options options;
    for (const QColor &c : ThemeColourValues(light))
        options.theme.current.push_back(c.rgb());
    for (const QColor &c : ThemeColourValues(dark))
        options.theme.previous.push_back(c.rgb());
    // A colour of the dark theme the light one does not use.
    QColor stale;
    for (const QColor &c : ThemeColourValues(dark))
        if (std::find(options.theme.current.begin(), options.theme.current.end(), c.rgb()) == options.theme.current.end()) {
            stale = c;
            break;
        }
    ASSERT_TRUE(stale.isValid());

    auto w = window("Themed", QStringLiteral("行情"), QSize(400, 260));
    auto *pages = new QStackedWidget(w.get());
    pages->setGeometry(0, 0, 400, 260);
    pages->addWidget(new QWidget);
    auto *hidden = new QWidget;
    pages->addWidget(hidden);
    TChart *chart = lineChart(hidden, QRect(0, 0, 300, 200), QStringLiteral("MA5"));
    chart->series(0)->setColor(stale);
    QLabel *caption = label(pages->widget(0), QStringLiteral("螺纹钢"), QRect(10, 10, 120, 24), "Caption");
    caption->setStyleSheet(QStringLiteral("color: %1").arg(stale.name()));
    showAndSettle(w.get());

    auto faults = faultsOf(QStringLiteral("Themed"), options);
    EXPECT_TRUE(has(faults, FaultKind::Theme, QStringLiteral("series in ") + stale.name(), QStringLiteral("MA5")))
        << listed(faults);
    EXPECT_TRUE(has(faults, FaultKind::Theme, QStringLiteral("style sheet in ") + stale.name())) << listed(faults);

    // Pixels no widget's colours explain: a block filled with the colour is reported; the same
    // colour only in one-pixel lines (as the blended edges of texts take greys of every theme) is not.
    struct Painted : QWidget {
        QColor colour;
        bool solid = false;
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.fillRect(rect(), Qt::white);
            if (solid)
                p.fillRect(rect(), colour);
            else
                for (int x = 0; x < width(); x += 3)
                    p.fillRect(x, 0, 1, height(), colour);
        }
    };
    auto *painted = new Painted;
    painted->colour = stale;
    painted->setParent(pages->widget(0));
    painted->setGeometry(10, 60, 120, 80);
    painted->show();
    showAndSettle(w.get());
    faults = faultsOf(QStringLiteral("Themed"), options);
    EXPECT_FALSE(has(faults, FaultKind::Theme, QStringLiteral("pixels in "))) << listed(faults);
    painted->solid = true;
    painted->update();
    showAndSettle(w.get());
    faults = faultsOf(QStringLiteral("Themed"), options);
    EXPECT_TRUE(has(faults, FaultKind::Theme, QStringLiteral("pixels in ") + stale.name())) << listed(faults);
    delete painted;

    // Recoloured from the new theme, nothing is left behind.
    chart->series(0)->setColor(light.series_line1);
    caption->setStyleSheet(QStringLiteral("color: %1").arg(light.tableview_content_text_color.name()));
    faults = faultsOf(QStringLiteral("Themed"), options);
    EXPECT_FALSE(has(faults, FaultKind::Theme)) << listed(faults);
}

// A series' own colour counts where something is drawn in it: not under candles, which take the
// rising and falling colours, nor under bars, sticks and slices that each carry their own colour.
// A point left to the series' colour, a line, an area's top line or a legend entry shows it, and an
// untitled series is named by its name.
TEST_F(Audit, ASeriesIsJudgedByTheColoursItDrawsWith)
{
    const QColor stale(255, 0, 0), fresh(0, 200, 255);
    vt::audit::Options options;
    options.theme.previous = {stale.rgb(), fresh.rgb()};
    options.theme.current = {fresh.rgb()};
    const struct {
        const char *name;
        std::function<TChartSeries *(TChart *)> build;
        bool reported;
    } cases[] = {
        {"Candles",
         [&](TChart *) {
             auto *s = new TCandleSeries;
             s->upCloseColor = s->downCloseColor = fresh;
             for (int i = 0; i < 10; ++i)
                 s->addOHLC(10 + i, 12 + i, 9 + i, i % 2 ? 11 + i : 9.5 + i);
             return s;
         },
         false},
        {"BarsEachColoured",
         [&](TChart *) {
             auto *s = new TBarSeries;
             for (int i = 0; i < 10; ++i)
                 s->addXY(i, i - 5, QString(), fresh);
             return s;
         },
         false},
        {"SticksOfAnEmptySeriesThatColoursEachPoint",
         [&](TChart *) {
             auto *s = new TVolumeSeries;
             s->setColorEachPoint(true);
             return s;
         },
         false},
        {"PointsEachColoured",
         [&](TChart *) {
             auto *s = new TPointSeries;
             for (int i = 0; i < 10; ++i)
                 s->addXY(i, 1, QString(), fresh);
             return s;
         },
         false},
        {"BarsOneLeftToTheSeriesColour",
         [&](TChart *) {
             auto *s = new TBarSeries;
             for (int i = 0; i < 10; ++i)
                 s->addXY(i, i - 5, QString(), i == 4 ? QColor() : fresh);
             return s;
         },
         true},
        {"AnEmptyLine", [&](TChart *) { return new TLineSeries; }, true},
        {"AnAreaWithItsTopLine",
         [&](TChart *) {
             auto *s = new TAreaSeries;
             s->setColorEachPoint(true);
             for (int i = 0; i < 10; ++i)
                 s->addXY(i, i, QString(), fresh);
             return s;
         },
         true},
        {"BarsEachColouredInTheLegend",
         [&](TChart *chart) {
             chart->setLegendVisible(true);
             auto *s = new TBarSeries;
             s->setTitle(QStringLiteral("变动"));
             for (int i = 0; i < 10; ++i)
                 s->addXY(i, i - 5, QString(), fresh);
             return s;
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = window("Series", QStringLiteral("行情"), QSize(400, 260));
        auto *pages = new QStackedWidget(w.get());
        pages->setGeometry(0, 0, 400, 260);
        pages->addWidget(new QWidget);
        auto *hidden = new QWidget;
        pages->addWidget(hidden);
        auto *chart = new TChart(hidden);
        chart->setObjectName(QStringLiteral("Chart_M"));
        chart->setGeometry(0, 0, 300, 200);
        TChartSeries *series = c.build(chart);
        series->setName(QStringLiteral("Series_Planted"));
        series->setColor(stale);
        chart->addSeries(series);
        showAndSettle(w.get());
        const auto faults = faultsOf(QStringLiteral("Series"), options);
        const QString text = series->title().isEmpty() ? series->name() : series->title();
        EXPECT_EQ(has(faults, FaultKind::Theme, QStringLiteral("series in #ff0000"), text), c.reported) << listed(faults);
    }
}

// An untitled series drawn on screen in a colour of the previous theme is named by its name, as a
// series on a hidden page is: what is allowed for one untitled series is not for another.
TEST_F(Audit, AnUntitledSeriesDrawnOnScreenIsNamed)
{
    vt::audit::Options options;
    options.theme.previous = {QColor(255, 0, 0).rgb()};
    options.theme.current = {QColor(0, 200, 255).rgb()};
    auto w = window("Shown", QStringLiteral("行情"), QSize(400, 260));
    TChart *chart = lineChart(w.get(), QRect(10, 10, 300, 200), QString());
    // Drawn in the stale colour point by point while its own colour is current: only what was
    // drawn tells it.
    TChartSeries *s = chart->series(0);
    s->setName(QStringLiteral("Series_VOL_2"));
    s->setColor(QColor(0, 200, 255));
    for (int i = 0; i < s->count(); ++i)
        s->setValueColor(i, QColor(255, 0, 0));
    showAndSettle(w.get());
    const auto faults = faultsOf(QStringLiteral("Shown"), options);
    EXPECT_TRUE(has(faults, FaultKind::Theme, QStringLiteral("series in #ff0000"), QStringLiteral("Series_VOL_2")))
        << listed(faults);
}

} // namespace

namespace {

// A floating window as the views build theirs: a title strip ("Panel_Title") with its caption and
// close glyph over a body in the form's colour.
std::unique_ptr<QWidget> floatingWindow(const char *name, const QColor &strip, const QColor &text, const QColor &body)
{
    auto w = window(name, QStringLiteral("资金背离图"), QSize(500, 320));
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; } #Panel_Title { background: %3; }"
                                    " #Panel_Title QLabel, #Panel_Title QPushButton { color: %4; border: none; }")
                         .arg(QString::fromLatin1(name), body.name(), strip.name(), text.name()));
    w->setAttribute(Qt::WA_StyledBackground);
    auto *title = new QWidget(w.get());
    title->setObjectName(QStringLiteral("Panel_Title"));
    title->setAttribute(Qt::WA_StyledBackground);
    title->setGeometry(0, 0, 500, 22);
    label(title, QStringLiteral("资金背离图 - rb2405"), QRect(6, 2, 200, 18), "Label_Form_Title");
    auto *close = new QPushButton(QStringLiteral("×"), title);
    close->setObjectName(QStringLiteral("Btn_Form_Close"));
    close->setGeometry(476, 1, 22, 20);
    lineChart(w.get(), QRect(0, 22, 500, 298), QStringLiteral("价"));
    return w;
}

} // namespace

// A window that follows the theme (the theme switch recolours it) keeps its title strip on a
// ground of the theme: a strip left black on the light theme's white window is reported, whatever
// its caption's contrast; on the theme's ground, or in a window the theme leaves alone, it is not.
TEST_F(Audit, ATitleStripOffTheThemesGroundsIsReported)
{
    const TThemeColors light = LoadThemeColors("cfg//light_theme.ini");
    ASSERT_TRUE(light.form_color.isValid());
    vt::audit::Options options;
    for (const QColor &c : ThemeColourValues(light))
        options.theme.current.push_back(c.rgb());
    for (const QColor &c : {light.form_color, light.panel_title_color, light.main_panel_title_color})
        options.theme.grounds.push_back(c.rgb());
    const struct {
        const char *what;
        QColor strip, text;
        bool themed, fault;
    } cases[] = {
        {"black strip, white caption", Qt::black, Qt::white, true, true},
        {"black strip, caption for white", Qt::black, QColor(0x3f, 0x3f, 0x3f), true, true},
        {"the form's colour", light.form_color, light.label_bt, true, false},
        {"the panels' title colour", light.panel_title_color, light.label_bt, true, false},
        {"a window the theme leaves alone", QColor(250, 91, 5), Qt::white, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto w = floatingWindow("Frm_BL_QJT", c.strip, c.text, light.form_color);
        options.themed.clear();
        if (c.themed)
            options.themed.push_back(w.get());
        showAndSettle(w.get());
        const auto faults = faultsOf(QStringLiteral("Frm_BL_QJT"), options);
        EXPECT_EQ(has(faults, FaultKind::Theme, QStringLiteral("title strip on ") + c.strip.name()), c.fault)
            << listed(faults);
    }
}

// A window as large as an article holding one short line is mostly blank, and is reported once it
// has had time to fill; the same window with a page of text, a list still empty or the same line
// in a window sized to it is not. The main window is not judged so.
TEST_F(Audit, AWindowMostlyBlankIsReported)
{
    const QString line = QStringLiteral("暂无此教程内容。");
    QString page;
    for (int i = 0; i < 14; ++i)
        page += QStringLiteral(
            "<p>演示数据：上方为收盘价，其下依次为特大户、散户与大户资金；价格与特大户资金方向相反时为背离。</p>");
    const struct {
        const char *what;
        QSize size;
        QString html;
        bool list, main, fault;
    } cases[] = {
        {"one line in an article's size", {545, 470}, line, false, false, true},
        {"a page of text", {545, 470}, page, false, false, false},
        {"an empty list", {545, 470}, QString(), true, false, false},
        {"one line in a window sized to it", {260, 90}, line, false, false, false},
        {"the main window", {545, 470}, line, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto w = window("Frm_ZX_NR", QStringLiteral("帮助"), c.size);
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        auto *column = new QVBoxLayout(w.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto *title = new QWidget(w.get());
        title->setObjectName(QStringLiteral("Panel_Title"));
        title->setFixedHeight(28);
        label(title, QStringLiteral("帮助"), QRect(6, 4, 100, 20), "Label_Form_Title");
        column->addWidget(title);
        if (c.list) {
            auto *g = grid(w.get(), QRect(), 80);
            g->publish(std::make_shared<vt::GridTable>());
            column->addWidget(g, 1);
        } else {
            auto *browser = new QTextBrowser(w.get());
            browser->setObjectName(QStringLiteral("scWebBrowser1"));
            browser->setHtml(c.html);
            column->addWidget(browser, 1);
        }
        vt::audit::Options options;
        options.judgeWholeWindows = true;
        options.blankAfterMs = 0;
        if (c.main)
            options.mainWindow = w.get();
        showAndSettle(w.get());
        const auto faults = faultsOf(QStringLiteral("Frm_ZX_NR"), options);
        EXPECT_EQ(has(faults, FaultKind::Blank, QStringLiteral("window mostly blank")), c.fault) << listed(faults);
        // Just opened, it may still be filling.
        options.blankAfterMs = 60000;
        EXPECT_FALSE(has(faultsOf(QStringLiteral("Frm_ZX_NR"), options), FaultKind::Blank,
                         QStringLiteral("window mostly blank")));
    }
}

namespace {

// On a screen scaled by 1.5 a stroke one pixel thick (a glyph button's "-") stands on a row of
// pixels no whole logical coordinate reads: the ink of its box is still the stroke's colour, not
// the faint edge beside it.
TEST(AuditPixels, TheInkOfAThinStrokeOnAScaledScreen)
{
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int x = 6; x < 24; ++x) {
        image.setPixel(x, 16, qRgb(0x24, 0x24, 0x24)); // the stroke's blended edge
        image.setPixel(x, 17, qRgb(0xd0, 0xd0, 0xd0)); // device row 17: logical 11.33
    }
    QPixmap grab = QPixmap::fromImage(image);
    grab.setDevicePixelRatio(1.5);
    const vt::audit::Pixels pixels(grab);
    EXPECT_EQ(pixels.inkAgainst(QRect(0, 0, 20, 20), Qt::black).name().toStdString(), "#d0d0d0");
    EXPECT_EQ(pixels.inkAgainst(QRect(2, 10, 12, 2), Qt::black).name().toStdString(), "#d0d0d0")
        << "a box around the stroke";
}

} // namespace
