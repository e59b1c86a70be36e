#include "platform/ErrorLog.h"
#include "sectors/Bl.h"

#include "analytics/EngineData.h"
#include "chart/ChartFormat.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "kline/Barmerge.h"
#include "kline/Klinerequest.h"
#include "platform/Gbk.h"
#include "platform/ThreadChecks.h"
#include "viewkit/Viewloop.h"
#include "widgets/Titlebar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrm_BL::TFrm_BL(const TSectorContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_BL"));
    setWindowTitle(QStringLiteral("Frm_BL"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(800, 500);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    Panel_Title = new QWidget(this);
    Panel_Title->setObjectName(QStringLiteral("Panel_Title"));
    Panel_Title->setFixedHeight(22);
    Panel_Title->setAutoFillBackground(true);
    Panel_Title->setAttribute(Qt::WA_StyledBackground); // its ground comes from the window's sheet
    auto *tl = new QHBoxLayout(Panel_Title);
    tl->setContentsMargins(6, 0, 2, 0);
    Label_Form_Title = new QLabel(QStringLiteral("背离图"), Panel_Title);
    Label_Form_Title->setObjectName(QStringLiteral("Label_Form_Title"));
    Btn_Form_Close = new QPushButton(QStringLiteral("×"), Panel_Title);
    Btn_Form_Close->setObjectName(QStringLiteral("Btn_Form_Close"));
    Btn_Form_Close->setFlat(true);
    Btn_Form_Close->setFixedSize(22, 20);
    tl->addWidget(Label_Form_Title);
    tl->addStretch(1);
    tl->addWidget(Btn_Form_Close);
    new TWindowDragger(this, {Panel_Title}); // floating, the window moves by its title strip
    Panel_Title->hide();
    lay->addWidget(Panel_Title);
    chart = new TDivergenceChart(
        kline::DivergenceWindowSettings(), [this]() -> const TThemeColors & { return ThemeOrBuiltIn(ctx_.theme); }, this);
    lay->addWidget(chart, 1);
    connect(Btn_Form_Close, &QPushButton::clicked, this, &QWidget::close);

    const std::string host = ctx_.data ? ctx_.data->ServerAddress : std::string("127.0.0.1");
    const int port = ctx_.data ? ctx_.data->UdpPort : 16010;
    MakeDataFetcher(Fetcher, host, port, "udp", 2000);
    Code = ctx_.defaultCode;
    IdThread_BL = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { run(t); });
    IdThread_BL->FollowOnScreen(this); // off screen the worker sleeps
}

TFrm_BL::~TFrm_BL()
{
    StopWorker();
}

bool TFrm_BL::indexCode() const
{
    return IsIndexCode(Code);
}

// ---------------------------------------------------------------- worker

void TFrm_BL::StartWorker()
{
    RunFlag = true;
    IdThread_BL->Start();
}

void TFrm_BL::StopWorker()
{
    if (!RunFlag && !IdThread_BL->Running())
        return;
    RunFlag = false;
    IdThread_BL->TerminateAndWait();
    if (Fetcher)
        Fetcher->UdpDrain();
}

void TFrm_BL::StartViewWorkers()
{
    StopWorker();
    chart->Clear();
    chart->Label_M_1_BL->setText(QStringLiteral("价格"));
    chart->Label_M_2_BL->setText(QStringLiteral("时间"));
    StartWorker();
}

void TFrm_BL::run(TWorkerThread &t)
{
    TViewLoop loop;
    loop.start = [&] {
        vt::logged("<bl - load title and bars> ", [&] { t.Synchronize([this] { LoadTitleAndBars(); }); });
        barsLoaded_ = false;
        drawnBars_ = false;
    };
    // Every step catches its own failure and logs it: one bad pass never ends the worker.
    loop.pass = [&](bool) {
        bool moved = true;
        try {
            moved = RefreshBars();
        } catch (const std::exception &e) {
            WriteErrorLog("<bl - refresh bars> ", e);
        } catch (...) {
            WriteErrorLog("<bl - refresh bars> ");
        }
        // The bars move every few seconds, a pass comes every two: bars that stand as they were
        // drawn leave the chart (and the GUI thread) alone.
        if (!moved && drawnBars_) {
            ++passes_;
            return;
        }
        TKlinePassPtr pass;
        vt::logged("<bl - compute lines> ", [&] { pass = ComputeLines(); });
        vt::logged("<bl - fill series> ", [&] {
            drawnBars_ = false;
            if (pass) {
                // Counted with the drawing on the GUI thread, so whoever sees the bars also sees the count.
                t.Synchronize([this, pass] {
                    ShowPass(pass);
                    ++shownPasses_;
                });
                drawnBars_ = true;
            }
        });
        ++passes_;
    };
    // A fixed pace, shown or not: 200 slices of 10 ms.
    loop.shownSliceMs = loop.hiddenSliceMs = 10;
    loop.slices = 200;
    RunViewLoop(t, RunFlag, loop);
}

void TFrm_BL::LoadTitleAndBars()
{
    VT_ASSERT_GUI_THREAD();
    std::string title;
    if (ctx_.data) {
        const TEngineData &d = *ctx_.data;
        if (indexCode())
            title = LookupText(d.SectorNameById, Code) + " " + Code;
        else
            title = LookupText(d.NameByCode, Code) + " " + LookupText(d.ContractCodeSet, Code);
    }
    const std::string format = ctx_.data && !indexCode() ? LookupText(ctx_.data->PriceFormatByCode, Code) : "0.00";
    chart->SetTarget(Code, Period, format);
    chart->SetTitle(vt::gbkToUtf16(title));
    bars_.clear();
    if (ctx_.data && !indexCode()) {
        TScopedLock lock(0);
        if (const TKSeries *s = FindPeriodSeries(ctx_.data->BarStore, Code, Period))
            bars_ = *s;
    }
}

bool TFrm_BL::RefreshBars()
{
    if (!ctx_.data)
        return false;
    // The store's series of the chart is on screen: its passed bars are settled first.
    if (!indexCode())
        ctx_.data->SeriesOnScreen.Showing(Code, Period);
    bool moved = true;
    if (indexCode()) {
        TKSeries copy;
        {
            TScopedLock lock(3);
            const TKSeries *s = FindPeriodSeries(ctx_.data->IndexBarStore, Code, Period);
            moved = s ? !(*s == bars_) : !bars_.empty(); // the same bars: nothing to copy
            if (s && moved)
                copy = *s;
        }
        if (moved)
            bars_ = std::move(copy);
    } else if (bars_.empty()) {
        // Nothing held gives no time code to ask from: take the store's bars again, which the
        // refresh threads fill once the server answers.
        TKSeries copy;
        {
            TScopedLock lock(0);
            if (const TKSeries *s = FindPeriodSeries(ctx_.data->BarStore, Code, Period))
                copy = *s;
        }
        bars_ = std::move(copy);
    } else if (barsLoaded_ && Fetcher) {
        const std::string reply = Fetcher->UdpGetText(kline::MakeKMinRequest(Code, bars_.RawTime().back(), Period));
        // The shared merge: anchored on the newest held bar, which it replaces; no bar is added twice.
        // It changes nothing before that bar, so the count and the newest bar tell whether it moved.
        TKSeries merged = bars_;
        moved = false;
        if (kline::MergeBarReply(merged, reply, LookupNumber(ctx_.data->IndexWeightByCode, Code), &ctx_.data->FeedClock,
                                 Period) == kline::MergeOutcome::Merged) {
            TKSeries was, now;
            was.appendFrom(bars_, bars_.size() - 1);
            if (!merged.empty())
                now.appendFrom(merged, merged.size() - 1);
            moved = merged.size() != bars_.size() || !(was == now);
            bars_ = std::move(merged);
        }
    }
    barsLoaded_ = true;
    return moved;
}

TKlinePassPtr TFrm_BL::ComputeLines() const
{
    TKlinePassInput in;
    in.code = Code;
    in.period = Period;
    return ComputeKlinePass(bars_, in);
}

void TFrm_BL::ShowPass(TKlinePassPtr pass)
{
    VT_ASSERT_GUI_THREAD();
    chart->DrawBlt(std::move(pass));
}

// ---------------------------------------------------------------- lifecycle

void TFrm_BL::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (ShownOnce)
        return;
    if (ctx_.registerOpen)
        ctx_.registerOpen(this);
    ApplyTheme();
    ShownOnce = true;
    chart->shown = true;
    if (PopupMode) {
        Panel_Title->show();
        // Floating and unframed: a line along its edges in the theme's border colour, which also resize it.
        SetUpResizableEdges(this, [this] {
            const QColor c = ThemeOrBuiltIn(ctx_.theme).form_border_color;
            return c.isValid() ? c : QColor(80, 0, 0);
        });
    }
    StartWorker();
}

void TFrm_BL::closeEvent(QCloseEvent *e)
{
    if (ctx_.unregisterOpen)
        ctx_.unregisterOpen(this);
    StopWorker();
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void TFrm_BL::ApplyTheme()
{
    const TThemeColors &t = ThemeOrBuiltIn(ctx_.theme);
    const QColor form = t.form_color;
    if (PopupMode) {
        // The sheet gives the title strip its ground as well as its caption's and close glyph's
        // colour. A new sheet puts back, on the window and everything in it, the palettes they had
        // when first styled: so it comes first, and the palettes of this theme after it (they had
        // left the window, the chart's header and the strip in the theme before).
        const QColor text = ReadableTextColour(t.label_bt, form);
        setStyleSheet(
            QStringLiteral("#Panel_Title { background: %2; }"
                           "#Panel_Title QLabel, #Panel_Title QPushButton { color: %1; background: transparent;"
                           " border: none; }")
                .arg(text.name(), form.name()));
    }
    chart->ApplyTheme();
    QPalette p = palette();
    p.setColor(QPalette::Window, form);
    p.setColor(QPalette::WindowText, t.label_bt);
    setPalette(p);
    setAutoFillBackground(true);
    if (!PopupMode)
        Panel_Title->setPalette(p);
}
