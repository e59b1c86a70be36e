#include "panorama/Qjt.h"

#include "chart/Chart.h"
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "data/Datafetcher.h"
#include "data/MainData.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "shell/ThemeColors.h"
#include "viewkit/Viewloop.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <utility>

namespace {

const char *const kPeriods[4] = {"min1", "min3", "min5", "min15"};
const char *const kHorizonCaptions[4] = {"超短", "短线", "小波段", "大波段"};
const QColor kMarkedHorizon(0, 128, 255);
constexpr int kTopHeight = 23;
constexpr int kTabStripWidth = 22;

QString buttonStyle(const QColor &bg, const QColor &fg, const QColor &hot, int padding = 6)
{
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;padding:0 %4px;}"
                          "QPushButton:hover{color:%3;}QPushButton:disabled{color:gray;}")
        .arg(bg.isValid() ? bg.name() : QStringLiteral("transparent"), fg.name(), hot.name())
        .arg(padding);
}

// The page tab strip: each tab as high as its page's name asks (qjt::TabHeights).
class TQjtTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    void SetTabHeights(std::vector<int> heights)
    {
        if (heights == heights_)
            return;
        heights_ = std::move(heights);
        // Lays the tabs out again from their new sizes.
        QEvent refresh(QEvent::FontChange);
        QApplication::sendEvent(this, &refresh);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        if (index >= 0 && size_t(index) < heights_.size())
            size.setHeight(heights_[size_t(index)]);
        return size;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    std::vector<int> heights_;
};

} // namespace

// ---------------------------------------------------------------- construction

TFrm_QJT::TFrm_QJT(const TQjtContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_QJT"));
    setWindowTitle(QStringLiteral("Frm_QJT"));

    // The three clients of the form; only the HTTP one fetches (the per-period incremental file).
    std::unique_ptr<TDataFetcher> http;
    MakeDataFetcher(http, "127.0.0.1", 10070, "http", ctx_.httpTimeoutMs);
    HttpFetcher = std::move(http);

    CellCodes.assign(size_t(qjt::kMaxCells), std::string());
    CellNotes = qjt::ReadPageNotes(PageSection);

    IdThread_QJT = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runWorker(t); });
    IdThread_QJT->FollowOnScreen(this); // off screen the worker sleeps
    buildControls();
    buildMenus();
    CreateCellCharts();

    Timer_JK = new QTimer(this);
    Timer_JK->setInterval(3000);
    connect(Timer_JK, &QTimer::timeout, this, &TFrm_QJT::Timer_JKTimer); // runs while on screen
}

TFrm_QJT::~TFrm_QJT()
{
    RunFlag = false;
    if (IdThread_QJT)
        IdThread_QJT->TerminateAndWait();
    // The cells go before the strip on them: nothing is placed again while the form comes down.
    if (Panel_Tool)
        Panel_Tool->removeEventFilter(this);
}

const TThemeColors &TFrm_QJT::theme() const
{
    return ThemeOrBuiltIn(ctx_.theme);
}

double TFrm_QJT::scale() const
{
    const double s = ctx_.data ? ctx_.data->ScreenScale : 0.0;
    return s > 0 ? s : 1.0;
}

void TFrm_QJT::showMessage(const QString &text)
{
    if (ctx_.message)
        ctx_.message(text);
    else
        QMessageBox::information(this, QStringLiteral("全景图"), text);
}

void TFrm_QJT::buildControls()
{
    Panel_Top = new QFrame(this);
    Panel_Top->setObjectName(QStringLiteral("Panel_Top"));
    Panel_Top->installEventFilter(this);
    auto *top = new QHBoxLayout(Panel_Top);
    top->setContentsMargins(4, 0, 4, 0);
    top->setSpacing(2);
    auto addButton = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, Panel_Top);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(kTopHeight - 2);
        top->addWidget(b);
        return b;
    };
    for (int i = 0; i < 4; ++i) {
        HorizonButtons[size_t(i)] = addButton(("Button_" + std::to_string(i + 1)).c_str(),
                                              QString::fromUtf8(kHorizonCaptions[i]));
        connect(HorizonButtons[size_t(i)], &QPushButton::clicked, this, [this, i] { HorizonClick(i); });
    }
    Button_FD = addButton("Button_FD", QStringLiteral("+"));
    Button_SX = addButton("Button_SX", QStringLiteral("-"));
    connect(Button_FD, &QPushButton::clicked, this, &TFrm_QJT::Button_FDClick);
    connect(Button_SX, &QPushButton::clicked, this, &TFrm_QJT::Button_SXClick);
    btn_Config = addButton("btn_Config", QStringLiteral("布局"));
    CheckBox_YP = new QCheckBox(QStringLiteral("日盘"), Panel_Top);
    CheckBox_YP->setObjectName(QStringLiteral("CheckBox_YP"));
    // Nothing reads the day-session switch yet: shown, but not offered as if it did something.
    CheckBox_YP->setEnabled(false);
    CheckBox_YP->setToolTip(QStringLiteral("暂未提供"));
    top->addWidget(CheckBox_YP);
    btn_AI = addButton("btn_AI", QStringLiteral("AI指令"));
    btn_AI->setEnabled(false);
    btn_AI->setToolTip(QStringLiteral("暂未提供"));
    btn_BKAI = addButton("btn_BKAI", QStringLiteral("分组AI"));
    top->addStretch(1);

    Panel_M = new QFrame(this);
    Panel_M->setObjectName(QStringLiteral("Panel_M"));
    Panel_M->setAutoFillBackground(true);
    Panel_M->installEventFilter(this);

    VertTab1 = new TQjtTabBar(this);
    VertTab1->setObjectName(QStringLiteral("VertTab1"));
    VertTab1->setShape(QTabBar::RoundedEast);
    VertTab1->setExpanding(false);
    VertTab1->setDrawBase(false);
    for (int n = 0; n < qjt::kPages; ++n)
        VertTab1->addTab(QString());
    connect(VertTab1, &QTabBar::currentChanged, this, &TFrm_QJT::VertTab1ChangeTab);

    Panel_Tool = new QFrame(Panel_M);
    Panel_Tool->setObjectName(QStringLiteral("Panel_Tool"));
    auto *tool = new QHBoxLayout(Panel_Tool);
    tool->setContentsMargins(0, 0, 0, 0);
    tool->setSpacing(1);
    const char *toolNames[5] = {"btnButton_Tool_1", "btnButton_Tool_3", "btnButton_Tool_4", "btnButton_Tool_2",
                                "btnButton_Tool_5"};
    const char *toolCaptions[5] = {"仓", "背", "K", "席", "AI"};
    // Each caption gets a button wide enough to read it; the strip is as wide as its buttons.
    const int toolWidth = int(scale() * 22.0);
    for (int i = 0; i < 5; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(toolCaptions[i]), Panel_Tool);
        b->setObjectName(QString::fromLatin1(toolNames[i]));
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(toolWidth, 16);
        tool->addWidget(b);
        ToolButtons[size_t(i)] = b;
    }
    connect(ToolButtons[0], &QPushButton::clicked, this, [this] { OpenDrillDown(0); });
    connect(ToolButtons[1], &QPushButton::clicked, this, [this] { OpenDrillDown(1); });
    connect(ToolButtons[2], &QPushButton::clicked, this, [this] { OpenDrillDown(2); });
    // The seat view of a cell has no window yet.
    ToolButtons[3]->setEnabled(false);
    ToolButtons[3]->setToolTip(QStringLiteral("暂未提供"));
    connect(ToolButtons[4], &QPushButton::clicked, this, &TFrm_QJT::btnButton_Tool_5Click);
    Panel_Tool->setFixedSize(5 * toolWidth + 4, 16);
    Panel_Tool->hide();
    Panel_Tool->installEventFilter(this);

    for (QLabel **l : {&Label_X, &Label_Y}) {
        *l = new QLabel(Panel_M);
        (*l)->setAlignment(Qt::AlignVCenter | (l == &Label_X ? Qt::AlignRight : Qt::AlignLeft));
        QFont f(QStringLiteral("宋体"));
        f.setPixelSize(12);
        (*l)->setFont(f);
        (*l)->setAutoFillBackground(true);
        (*l)->hide();
    }
    Label_X->setObjectName(QStringLiteral("Label_X"));
    Label_Y->setObjectName(QStringLiteral("Label_Y"));
}

// ---------------------------------------------------------------- caption seen by the worker

std::string TFrm_QJT::captionForWorker() const
{
    return caption_.Get();
}

void TFrm_QJT::changeEvent(QEvent *e)
{
    caption_.Follow(*this, *e);
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------- first show, close, resize

void TFrm_QJT::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
    // Off screen the worker sleeps and its watchdog rests; back on screen it is judged afresh.
    if (RunFlag && !Timer_JK->isActive()) {
        Heartbeat.Stamp();
        Timer_JK->start();
    }
}

void TFrm_QJT::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    Timer_JK->stop();
}

void TFrm_QJT::FormShow()
{
    if (FormShown)
        return;
    if (ctx_.registerOpen)
        ctx_.registerOpen(this);
    const TTextMap none;
    // One read of the pages file for the page shown and the tabs' names.
    const qjt::TQjtPages pages = qjt::ReadPages(ctx_.data ? ctx_.data->MainCodeByProduct : none);
    const qjt::TQjtPage &page = pages.pages[size_t(std::max(0, qjt::PageIndex(PageSection)))];
    NumRows = page.layout.rows;
    NumCols = page.layout.cols;
    LayoutCells();
    ApplyTheme();
    FormShown = true;
    CellCodes = page.codes;
    CellNotes = page.notes;
    StartWorker();
    BuildContractMenu();
    HorizonButtons[1]->setStyleSheet(buttonStyle(QColor(), kMarkedHorizon, theme().label_bt_yellow));
    BuildSectorMenu();
    {
        const QSignalBlocker block(VertTab1);
        for (int n = 0; n < qjt::kPages; ++n)
            VertTab1->setTabText(n, vt::gbkToUtf16(pages.pages[size_t(n)].name));
    }
    StyleTabs(); // the tabs' height follows their names
}

void TFrm_QJT::closeEvent(QCloseEvent *e)
{
    if (ctx_.unregisterOpen)
        ctx_.unregisterOpen(this);
    if (ctx_.removeShown)
        ctx_.removeShown(captionForWorker());
    StopWorker();
    Timer_JK->stop();
    FormShown = false;
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void TFrm_QJT::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    formHeight_ = height();
    Panel_Top->setGeometry(0, 0, width(), kTopHeight);
    VertTab1->setGeometry(width() - kTabStripWidth, kTopHeight, kTabStripWidth, std::max(0, height() - kTopHeight));
    StyleTabs();
    if (FormShown)
        LayoutCells();
}

// ---------------------------------------------------------------- layout and pages

void TFrm_QJT::LayoutCells()
{
    if (height() > 60) {
        CellCount = NumRows * NumCols;
        const int W = std::max(0, width() - kTabStripWidth), H = std::max(0, height() - kTopHeight);
        Panel_M->setGeometry(0, kTopHeight, W, H);
        const std::vector<QRect> rects = qjt::CellRects(W, H, {NumRows, NumCols});
        for (int k = 0; k < qjt::kMaxCells; ++k) {
            TChart *c = CellCharts[size_t(k)];
            if (size_t(k) < rects.size() && k < CellCount) {
                c->setGeometry(rects[size_t(k)]);
                c->frame().visible = false;
                c->show();
            } else {
                c->hide();
            }
        }
        if (Zoomed) {
            Zoomed = false;
            ZoomedIndex = -1;
            ApplyLineWidths();
        }
        dropZoomBackdrop();
    }
    StyleTabs();
}

void TFrm_QJT::ReadPageCodes()
{
    const TTextMap none;
    CellCodes = qjt::ReadPage(PageSection, ctx_.data ? ctx_.data->MainCodeByProduct : none).codes;
}

void TFrm_QJT::WritePageCodes()
{
    qjt::WritePage(PageSection, {&CellCodes, nullptr, nullptr, nullptr});
}

void TFrm_QJT::LoadPage(int page)
{
    StopWorker();
    PageSection = qjt::PageSection(std::clamp(page, 1, qjt::kPages));
    const TTextMap none;
    const qjt::TQjtPage p = qjt::ReadPage(PageSection, ctx_.data ? ctx_.data->MainCodeByProduct : none);
    NumRows = p.layout.rows;
    NumCols = p.layout.cols;
    CellCodes = p.codes;
    CellNotes = p.notes;
    LayoutCells();
    StartWorker();
}

void TFrm_QJT::ApplyLayout(int rows, int cols)
{
    StopWorker();
    const qjt::TQjtLayout layout = qjt::LayoutFromTexts(std::to_string(rows), std::to_string(cols));
    NumRows = layout.rows;
    NumCols = layout.cols;
    qjt::WritePage(PageSection, {nullptr, nullptr, &layout, nullptr});
    LayoutCells();
    StartWorker();
}

void TFrm_QJT::VertTab1ChangeTab(int tab)
{
    if (tab < 0)
        return;
    LoadPage(tab + 1);
}

// ---------------------------------------------------------------- theme

// The tabs' height follows the strip's, their colours the theme's: one sheet holds both, so a new
// layout (a resize, a cell restored, the form shown again after a drill-down closed) never drops
// the colours back to the style's light default.
void TFrm_QJT::StyleTabs()
{
    const TThemeColors &t = theme();
    // The tabs stand on end: a name runs along the tab's height.
    std::vector<int> lengths;
    const QFontMetrics fm(VertTab1->font());
    for (int n = 0; n < VertTab1->count(); ++n)
        lengths.push_back(fm.horizontalAdvance(VertTab1->tabText(n)));
    static_cast<TQjtTabBar *>(VertTab1)->SetTabHeights(qjt::TabHeights(VertTab1->height(), lengths));
    VertTab1->setStyleSheet(QStringLiteral("QTabBar::tab{background:%1;color:%2;border:1px solid %3;}")
                                .arg(t.window_color.isValid() ? t.window_color.name() : QStringLiteral("#303030"),
                                     t.label_bt.isValid() ? t.label_bt.name() : QStringLiteral("#c8c8c8"),
                                     t.silver_color.isValid() ? t.silver_color.name() : QStringLiteral("#808080")));
}

void TFrm_QJT::ApplyTheme()
{
    const TThemeColors &t = theme();
    auto fill = [](QWidget *w, const QColor &c) {
        if (!c.isValid())
            return;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    fill(this, t.form_color);
    fill(Panel_Top, t.form_color);
    fill(Panel_M, t.chart_panel_color);
    fill(Panel_Tool, t.form_color);
    for (QLabel *l : {Label_X, Label_Y}) {
        fill(l, t.panel_color.isValid() ? t.panel_color : t.silver_color);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, t.label_bt);
        l->setPalette(p);
    }
    const QColor fg = t.label_bt, hot = t.label_bt_yellow;
    for (QPushButton *b : HorizonButtons)
        b->setStyleSheet(buttonStyle(QColor(), fg, hot));
    for (QPushButton *b : {Button_FD, Button_SX, btn_Config, btn_AI, btn_BKAI})
        b->setStyleSheet(buttonStyle(QColor(), fg, hot));
    for (QPushButton *b : ToolButtons)
        b->setStyleSheet(buttonStyle(t.panel_tool_btn_bg_color,
                                     t.panel_tool_btn_text_color.isValid() ? t.panel_tool_btn_text_color : t.label_bt,
                                     t.tabfont_color.isValid() ? t.tabfont_color : hot, 0));
    CheckBox_YP->setStyleSheet(QStringLiteral("QCheckBox{color:%1;}").arg(fg.name()));
    StyleTabs();
    for (TChart *c : CellCharts) {
        if (t.chart_bg_color.isValid())
            c->setColor(t.chart_bg_color);
        const QColor colours[3] = {t.series_spj_color, t.series_tdh_color, t.series_sh_color};
        for (int s = 0; s < 3; ++s)
            if (colours[s].isValid() && c->series(s))
                c->series(s)->setColor(colours[s]);
        ShowLeftLabels(c, N_Show_LeftLabel && N_Show_LeftLabel->isChecked());
        c->leftAxis()->gridPen().color = t.chart_grid_color;
        // The price and money marks in the axis colour, not the chart's default black.
        c->leftAxis()->ticksPen().color = t.chart_axis_color;
        for (int k = 0; k < c->customAxisCount(); ++k)
            c->customAxis(k)->ticksPen().color = t.chart_axis_color;
        c->bottomAxis()->labelsFont().color = t.chart_botaxis_label_color;
        c->bottomAxis()->gridPen().color = t.chart_grid_color;
        if (c->customAxis(0))
            c->customAxis(0)->labelsFont().color = t.series_tdh_color;
        if (c->customAxis(1))
            c->customAxis(1)->labelsFont().color = QColor(0, 128, 0);
        c->invalidate();
    }
    update();
}

// ---------------------------------------------------------------- worker

void TFrm_QJT::StartWorker()
{
    RunFlag = true;
    if (IdThread_QJT->Running())
        return; // the run under way keeps the page it started with
    workerPage_ = {Period, CellCodes, std::min<int>(NumRows * NumCols, int(CellCodes.size()))};
    IdThread_QJT->Start();
}

void TFrm_QJT::StopWorker()
{
    // The worker waits in short slices, and its stop ends a pending download at once (the
    // fetcher polls the worker's stop token), so this returns within a slice or one hand-over.
    RunFlag = false;
    IdThread_QJT->TerminateAndWait();
}

void TFrm_QJT::HorizonClick(int index)
{
    if (index < 0 || index > 3)
        return;
    for (int i = 0; i < 4; ++i)
        HorizonButtons[size_t(i)]->setStyleSheet(
            buttonStyle(QColor(), i == index ? kMarkedHorizon : QColor(0xC0, 0xC0, 0xC0), theme().label_bt_yellow));
    StopWorker();
    Period = kPeriods[index];
    StartWorker();
}

void TFrm_QJT::Timer_JKTimer()
{
    if (!Heartbeat.Stamped() || !RunFlag)
        return;
    if (Heartbeat.AgeMs() <= WatchdogMs())
        return;
    ++restarts_;
    RestartWorker();
}

void TFrm_QJT::runWorker(TWorkerThread &t)
{
    // The page, its codes and the period as they were when this run started.
    const std::string period = workerPage_.period;
    const std::vector<std::string> &codes = workerPage_.codes;
    const int cellCount = std::max(0, workerPage_.cellCount);
    TViewLoop loop;
    loop.start = [&] {
        Heartbeat.Stamp();
        downloadReady_ = false;
        mergedBody_.clear();
        passShown_ = false;
        lastPass_.reset();
        t.Synchronize([this] { ClearCells(); });
        std::vector<std::string> shownCodes(codes.begin(), codes.begin() + cellCount);
        if (ctx_.data) {
            storeSeen_ = ctx_.data->BarStoreVersion.load(std::memory_order_acquire);
            workerBars_ = qjt::CopyMainBars(*ctx_.data, shownCodes, period);
        }
    };
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(captionForWorker()) : true; };
    loop.pass = [&](bool) {
        bool followed = false;
        vt::logged("<qjt - thread qjt> 01", [&] {
            // The refresh keeps the store current while this worker sleeps off screen or a file
            // changes twice between two fetches: what the store holds now, the cells show.
            if (ctx_.data)
                followed = qjt::FollowMainBars(*ctx_.data, workerBars_, period, storeSeen_) > 0;
        });
        try {
            if (downloadReady_ && ctx_.data) {
                const std::string url = qjt::NewBarFileUrl(ctx_.data->FileHost, period);
                std::optional<std::string> body;
                vt::logged("<qjt - load new data> 01", [&] { body = HttpFetcher->HttpGetStream(url); });
                if (passShown_ && !followed && (!body || *body == mergedBody_)) {
                    // No file, or the same file as last time: the bars have not moved and their
                    // pass is on screen.
                    ++passCount_;
                    return;
                }
                if (body) {
                    mergedBody_ = *body;
                    const auto text = qjt::InflateNewBarFile(*ctx_.data, *body);
                    const TMainData *d = ctx_.data;
                    if (text)
                        qjt::MergeNewBarText(
                            workerBars_, *text, period,
                            [d](const std::string &code) { return LookupNumber(d->IndexWeightByCode, code); },
                            &d->FeedClock);
                }
            }
            downloadReady_ = true;
        } catch (...) {
            WriteErrorLog("<qjt - thread qjt> 01");
        }
        if (t.Terminated())
            return;
        qjt::TQjtPassPtr pass;
        vt::logged("<qjt - thread qjt> 02", [&] {
            pass = qjt::ComputePass(workerBars_, codes, cellCount, period, {lastPass_.get(), visibleBarsShown_.load()});
        });
        // The pass the GUI thread shows now is let go here, after the hand-over, so its cells are
        // freed on this thread.
        qjt::TQjtPassPtr retired = pass ? std::exchange(lastPass_, pass) : nullptr;
        if (pass && passShown_ && retired && qjt::SameCells(*pass, *retired)) {
            // Every cell is the one on screen: there is nothing to hand over.
            ++passCount_;
            return;
        }
        passShown_ = false;
        if (formHeight_ > 60 && pass) {
            vt::logged("<qjt - thread qjt> 03", [&] {
                bool onScreen = false;
                t.Synchronize([this, pass, &onScreen] {
                    onScreen = isVisible(); // hidden cells are not drawn: the next pass draws them
                    ShowPass(pass);
                    ++shownPasses_; // with the drawing, so whoever sees the cells also sees the count
                });
                passShown_ = onScreen;
            });
        }
        ++passCount_;
    };
    loop.afterSlice = [this] { Heartbeat.Stamp(); };
    loop.shownSliceMs = 12;
    loop.hiddenSliceMs = 100;
    loop.slices = 100;
    RunViewLoop(t, RunFlag, loop);
}
