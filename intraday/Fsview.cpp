#include "intraday/Fsview.h"

#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "kline/Klinecore.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/ThreadChecks.h"
#include "viewkit/Commchart.h"
#include "viewkit/Viewloop.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QLayout>
#include <QSpacerItem>
#include <QLabel>
#include <QPushButton>

namespace fs {

QString TimedPassText(TDateTime now, long long elapsedMs)
{
    return QString::fromStdString(vt::dateTimeToText(now)) + QStringLiteral(" 计算完毕  ") +
           QString::number(elapsedMs) + QStringLiteral("ms  ");
}

} // namespace fs

namespace {

constexpr int kStripHeight = 14;

QString buttonStyle(const TThemeColors &t)
{
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;padding:0;}"
                          "QPushButton:checked{border:1px solid %2;}"
                          "QPushButton:disabled{color:%3;}")
        .arg(t.form_color.name(), t.label_bt.name(), t.chart_grid_color.name());
}

} // namespace

// The row of a legend strip: controls left to right at their own widths, the ones after the stretch
// against the right edge. A strip narrower than its controls clips them at the right instead of
// pushing them over each other.
class TLegendRow : public QLayout {
public:
    explicit TLegendRow(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~TLegendRow() override
    {
        while (QLayoutItem *i = takeAt(0))
            delete i;
    }
    void addItem(QLayoutItem *item) override { items_.push_back({item, right_}); }
    void addSpacing(int px) { addItem(new QSpacerItem(px, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)); }
    void addStretch(int) { right_ = true; }
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int i) const override { return i >= 0 && i < count() ? items_[size_t(i)].item : nullptr; }
    QLayoutItem *takeAt(int i) override
    {
        if (i < 0 || i >= count())
            return nullptr;
        QLayoutItem *item = items_[size_t(i)].item;
        items_.erase(items_.begin() + i);
        return item;
    }
    QSize sizeHint() const override { return {0, 14}; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect &r) override
    {
        QLayout::setGeometry(r);
        int left = r.left(), right = r.right() + 1;
        auto place = [&](QLayoutItem *item, bool atRight) {
            if (QSpacerItem *sp = item->spacerItem()) {
                (atRight ? right : left) += atRight ? -sp->sizeHint().width() : sp->sizeHint().width();
                return;
            }
            QWidget *w = item->widget();
            if (!w || w->isHidden())
                return;
            const int width = w->minimumWidth() == w->maximumWidth() ? w->maximumWidth() : w->sizeHint().width();
            const int height = std::min(r.height(), w->maximumHeight());
            const int y = r.top() + (r.height() - height) / 2;
            if (atRight) {
                right -= width;
                w->setGeometry(right, y, width, height);
            } else {
                w->setGeometry(left, y, width, height);
                left += width;
            }
        };
        for (auto it = items_.rbegin(); it != items_.rend(); ++it)
            if (it->right)
                place(it->item, true);
        // The left items end at the last one that fits before the right ones; those after it are
        // left out whole rather than cut ("幅:+4." for the amplitude), and taken in again once they fit.
        bool full = false;
        for (Entry &e : items_) {
            if (e.right)
                continue;
            QWidget *w = e.item->widget();
            if (!w || e.item->spacerItem()) {
                place(e.item, false);
                continue;
            }
            if (w->isHidden() && !e.crowded)
                continue;
            const int width = w->minimumWidth() == w->maximumWidth() ? w->maximumWidth() : w->sizeHint().width();
            full = full || left + width > right;
            if (full) {
                e.crowded = true;
                if (!w->isHidden())
                    w->hide();
                continue;
            }
            if (e.crowded) {
                e.crowded = false;
                w->show();
            }
            place(e.item, false);
        }
    }

private:
    struct Entry {
        QLayoutItem *item;
        bool right;
        bool crowded = false; // hidden here for want of room, not by its view
    };
    std::vector<Entry> items_;
    bool right_ = false;
};

TIntradayView::TIntradayView(const TIntradayContext &context, const TIntradaySettings &settings, QWidget *parent)
    : QWidget(parent), ctx_(context), settings_(settings)
{
    const std::string host = ctx_.data ? ctx_.data->ServerAddress : std::string("127.0.0.1");
    const int port = ctx_.data ? ctx_.data->UdpPort : 16010;
    MakeDataFetcher(Fetcher, host, port, "udp", 2000);
    IdThread_ZLT = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runWorker(t); });
    IdThread_ZLT->FollowOnScreen(this); // off screen the worker sleeps
    Code = ctx_.defaultCode;
    setProperty("vtCrosshairBar", QVariantMap());
}

TIntradayView::~TIntradayView()
{
    StopRefreshThread();
}

void TIntradayView::log(const std::string &rest) const
{
    WriteErrorLog(settings_.logPrefix + rest);
}

const TThemeColors &TIntradayView::Theme() const
{
    return ThemeOrBuiltIn(ctx_.theme);
}

// ---------------------------------------------------------------- look-ups (never inserting)

std::string TIntradayView::nightKeyOf(const std::string &code) const
{
    return ctx_.data ? LookupText(ctx_.data->SessionKeyByCode, code) : std::string();
}

std::string TIntradayView::priceFormatOf(const std::string &code) const
{
    return ctx_.data ? LookupText(ctx_.data->PriceFormatByCode, code) : std::string();
}

std::string TIntradayView::displayNameOf(const std::string &code) const
{
    return ctx_.data ? LookupText(ctx_.data->DisplayNameByCode, code) : std::string();
}

// ---------------------------------------------------------------- controls

TChart *TIntradayView::makeChart(QWidget *parent, const QString &suffix)
{
    const int index = int(Charts.size());
    auto *c = new TChart(parent);
    c->setObjectName(QStringLiteral("Chart_") + suffix);
    c->setMargins(4, kStripHeight + 1, 4, 0);
    c->topAxis()->setVisible(false);
    for (TChartAxis *a : {c->leftAxis(), c->rightAxis()}) {
        a->setLabelsSize(52);
        a->gridPen().style = Qt::DotLine;
        a->setValueFormat(QStringLiteral("###0.00"));
        // Room for the top and bottom labels below the legend strip and above the time axis.
        a->setMaximumOffset(6);
        a->setMinimumOffset(2);
    }
    c->rightAxis()->gridPen().visible = false;
    c->bottomAxis()->gridPen().style = Qt::DotLine;
    c->bottomAxis()->setLabelsSize(16);
    c->bottomAxis()->setMinMax(0, 1);
    c->bottomAxis()->setIncrement(30);
    c->installEventFilter(this);

    auto *band = new TColorBandTool(this);
    band->setObjectName(QStringLiteral("ChartTool_BG_") + suffix);
    band->axis = c->bottomAxis();
    band->setParentChart(c);
    band->setActive(false);

    auto *cursor = new TCursorTool(this);
    cursor->setObjectName(QStringLiteral("ChartTool_") + suffix);
    cursor->setParentChart(c);
    cursor->setActive(false);
    cursor->setStyle(index == 0 ? cssBoth : cssVertical);
    cursor->pen.style = Qt::DotLine;
    cursor->onChange = [this, index](TCursorTool *tool, int, int, double xValue, double, TChartSeries *, int) {
        if (index == 0) {
            ChartTool_MChange(xValue);
        } else if (!syncing_ && HoverChart == Charts[size_t(index)]) {
            SyncCursorTools(tool, xValue);
        }
    };
    c->onMouseMove = [this, index](TChart *chart, Qt::KeyboardModifiers, int x, int y) {
        HoverChart = chart;
        SetCursorStyles(index);
        ShowCursorTags(chart, x, y);
    };

    Charts.push_back(c);
    CursorTools.push_back(cursor);
    NightBands.push_back(band);
    return c;
}

void TIntradayView::buildMainChart(QWidget *parent)
{
    Chart_M = makeChart(parent, QStringLiteral("M"));
    ChartTool_M = CursorTools.front();
    Chart_M->onDblClick = [this](TChart *) { Chart_MDblClick(); };

    Series_NEW = new TLineSeries(this);
    Series_NEW->setName(QStringLiteral("Series_NEW"));
    Series_NEW->setTitle(QStringLiteral("新"));
    Series_NEW->setVertAxis(aBothVertAxis);
    Series_NEW->setParentChart(Chart_M);
    AvgSeries = new TLineSeries(this);
    AvgSeries->setName(settings_.avgSeriesName);
    AvgSeries->setTitle(QStringLiteral("均"));
    AvgSeries->setVertAxis(aBothVertAxis);
    AvgSeries->setParentChart(Chart_M);
    ChartTool_M->setSeries(Series_NEW);

    ChartTool_Bal = new TColorLineTool(this);
    ChartTool_Bal->setObjectName(QStringLiteral("ChartTool_Bal"));
    ChartTool_Bal->axis = Chart_M->leftAxis();
    ChartTool_Bal->value = RefPrice;
    ChartTool_Bal->pen.style = Qt::DashLine;
    ChartTool_Bal->setParentChart(Chart_M);

    TLegendStrip strip = makeStrip(Chart_M, QStringLiteral("Panel_Lab_M"));
    Panel_Lab_M = strip.panel;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, Panel_Lab_M);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(16, kStripHeight);
        b->setFont(strip.font);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        strip.row->addWidget(b);
        return b;
    };
    Button_Tool1 = button("Button_Tool1", QStringLiteral("日"));
    Button_Tool2 = button("Button_Tool2", QStringLiteral("夜"));
    Button_Tool3 = button("Button_Tool3", QStringLiteral("全"));
    Button_Tool3->setChecked(true);
    const std::array<std::pair<QPushButton *, void (TIntradayView::*)()>, 3> handlers = {
        {{Button_Tool1, &TIntradayView::Button_Tool1Click},
         {Button_Tool2, &TIntradayView::Button_Tool2Click},
         {Button_Tool3, &TIntradayView::Button_Tool3Click}}};
    for (auto [b, handler] : handlers)
        connect(b, &QPushButton::clicked, this, [this, b = b, handler = handler](bool checked) {
            // A click toggles the button first: the one already down stays down and nothing restarts.
            b->setChecked(!checked);
            (this->*handler)();
        });
    strip.row->addSpacing(3);
    GPButton_M_help = addHelpGlyph(strip, QStringLiteral("GPButton_M_help"));
    Label_M_Title = addStripLabel(strip, QStringLiteral("Label_M_Title"), QString(), true);
    MainLabels = addValueLabels(strip, QStringLiteral("Label_M_"), {"价格", "均价", "时间", "振幅", "", "", "", ""}, 4);
    strip.row->addStretch(1);
    PaintBox_M2 = addSeparatorBox(strip, QStringLiteral("PaintBox_M2"), false);

    connect(GPButton_M_help, &QPushButton::clicked, this, [this] { GPButton_M_helpClick(); });

    for (const char *n : {"Label_X", "Label_Y"}) {
        auto *l = new QLabel(Chart_M);
        l->setObjectName(QString::fromLatin1(n));
        l->setAutoFillBackground(true);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(strip.font);
        l->hide();
        (n[6] == 'X' ? Label_X : Label_Y) = l;
    }

    Chart_M->onAfterDraw = [this](TChart *c) { paintChartDecorations(c, true); };
}

TIntradayView::TLegendStrip TIntradayView::makeStrip(TChart *chart, const QString &name)
{
    TLegendStrip s;
    s.panel = new QWidget(chart);
    s.panel->setObjectName(name);
    s.panel->setAutoFillBackground(true);
    s.panel->setGeometry(0, 0, 400, kStripHeight);
    s.row = new TLegendRow(s.panel);
    s.font = font();
    s.font.setPixelSize(11);
    return s;
}

QPushButton *TIntradayView::addHelpGlyph(TLegendStrip &strip, const QString &name)
{
    auto *b = new QPushButton(QStringLiteral("?"), strip.panel);
    b->setObjectName(name);
    // The framed glyph holds its character: a 10-pixel font inside the 1-pixel frame.
    b->setFixedSize(14, 14);
    QFont f = strip.font;
    f.setPixelSize(10);
    b->setFont(f);
    b->setFocusPolicy(Qt::NoFocus);
    strip.row->addWidget(b);
    return b;
}

std::array<QLabel *, 8> TIntradayView::addValueLabels(TLegendStrip &strip, const QString &name,
                                                      const std::array<const char *, 8> &captions, int shown)
{
    std::array<QLabel *, 8> out{};
    for (int k = 0; k < 8; ++k)
        out[size_t(k)] = addStripLabel(strip, name + QString::number(k + 1), QString::fromUtf8(captions[size_t(k)]),
                                       k < shown);
    return out;
}

void TIntradayView::addStretch(TLegendStrip &strip)
{
    strip.row->addStretch(1);
}

QLabel *TIntradayView::addStripLabel(TLegendStrip &strip, const QString &name, const QString &text, bool visible)
{
    auto *l = new QLabel(text, strip.panel);
    l->setObjectName(name);
    l->setFont(strip.font);
    l->setContentsMargins(kLabelMargin, 0, 0, 0);
    l->setVisible(visible);
    strip.row->addWidget(l);
    return l;
}

TPaintBox *TIntradayView::addSeparatorBox(TLegendStrip &strip, const QString &name, bool left)
{
    auto *box = new TPaintBox(strip.panel);
    box->setObjectName(name);
    box->setFixedWidth(left ? 46 : 55);
    if (left)
        box->onPaint = [this](TPaintBox *b) { DrawLeftSeparator(b, Theme().chart_axis_color, 45); };
    else
        box->onPaint = [this](TPaintBox *b) { DrawRightSeparator(b, Theme().chart_axis_color, 46); };
    strip.row->addWidget(box);
    return box;
}

bool TIntradayView::eventFilter(QObject *watched, QEvent *event)
{
    // A legend strip spans its chart's width; the crosshair's tags stay at their value and line.
    if (event->type() == QEvent::Resize)
        if (auto *c = qobject_cast<TChart *>(watched)) {
            for (QWidget *strip : c->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (strip->objectName().startsWith(QLatin1String("Panel_Lab")))
                    strip->setGeometry(0, 0, c->width(), strip->height());
            if (c == tagChart_ || c == Chart_M)
                PlaceCursorTags();
        }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- lifecycle

void TIntradayView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TIntradayView::FormShow()
{
    if (WasShown)
        return;
    if (ctx_.registerOpen)
        ctx_.registerOpen(this);
    ApplyTheme();
    SessionKey = nightKeyOf(CodeForStart());
    BeforeFirstStart();
    StartRefreshThread();
    WasShown = true;
}

void TIntradayView::closeEvent(QCloseEvent *e)
{
    if (ctx_.unregisterOpen)
        ctx_.unregisterOpen(this);
    StopRefreshThread();
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void TIntradayView::changeEvent(QEvent *e)
{
    caption_.Follow(*this, *e);
    QWidget::changeEvent(e);
}

std::string TIntradayView::captionForWorker() const
{
    return caption_.Get();
}

// ---------------------------------------------------------------- worker

void TIntradayView::StopRefreshThread()
{
    if (!Running && !IdThread_ZLT->Running())
        return;
    Running = false;
    IdThread_ZLT->TerminateAndWait();
}

void TIntradayView::StartRefreshThread()
{
    Running = true;
    IdThread_ZLT->Start();
}

void TIntradayView::RestartOnPendingCode()
{
    NoteRetarget();
    if (!Running)
        return; // the next start takes the code
    // The cancel comes before the flag: the worker clears both once it has seen the flag, so a
    // request of the new target is never cancelled by this call.
    if (Fetcher)
        Fetcher->Cancel();
    restart_ = true;
    IdThread_ZLT->Wake();
}

void TIntradayView::runWorker(TWorkerThread &t)
{
    TViewLoop loop;
    loop.slices = PassSlices;
    loop.shownSliceMs = 10;
    loop.hiddenSliceMs = 100;
    const auto begin = [&] {
        restart_ = false;
        if (Fetcher)
            Fetcher->ResetCancel();
        firstPassDone_ = false;
        drawnValid_ = false;
        vt::logged(settings_.logPrefix, "prepare view>", [&] { t.Synchronize([this] { PrepareIntradayView(); }); });
        if (settings_.seedAtStart && ctx_.data) {
            // A copy of the store's records: the first pass draws them at once, without a request.
            TScopedLock lock(1);
            auto it = ctx_.data->OsrStore.find(workerCode_);
            heldSeries_ = it == ctx_.data->OsrStore.end() ? TOsrSeries() : it->second;
        }
    };
    loop.start = begin;
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(captionForWorker()) : true; };
    // A host named another code while the worker runs: the wait ends and the worker starts over.
    loop.wake = [&] { return restart_.load() || timedPassAsked_.load(); };
    loop.pass = [&](bool) {
        if (restart_.load())
            begin();
        // A timed pass: prepare, fetch, compute, draw and fit, on this thread as every pass is.
        const bool timed = timedPassAsked_.exchange(false);
        QElapsedTimer clock;
        if (timed) {
            clock.start();
            vt::logged(settings_.logPrefix, "prepare view>", [&] { t.Synchronize([this] { PrepareIntradayView(); }); });
        }
        fs::TFsPassPtr pass;
        double ref = 0;
        try {
            fetchIntradayData();
            if (restart_.load())
                return; // the request was cancelled for a newer target: start over at once
            ref = referencePrice(workerCode_);
            // The same records and reference as the pass on screen (code and session change only
            // at a start): nothing to compute or draw again.
            if (!timed && drawnValid_ && heldSeries_ == drawnSource_ && ref == drawnRef_) {
                ++passCount_;
                return;
            }
            auto made = fs::ComputeFsPass(heldSeries_, workerSlots_, workerCode_, workerKey_, settings_.lines);
            made->refPrice = ref;
            pass = std::move(made);
        } catch (...) {
            log("load data>");
        }
        // Drawn and fitted in one hand-over: the GUI thread never paints the new series on the old
        // axes, and the worker waits for it once, not twice (each wait also sits behind whatever
        // the GUI thread has queued before it).
        vt::logged(settings_.logPrefix, "draw series>", [&] {
            t.Synchronize([this, pass] {
                vt::logged(settings_.logPrefix, "draw series>", [&] { publishPass(pass); });
                vt::logged(settings_.logPrefix, "adapt chart>", [&] {
                    AdaptCharts();
                    // On the axes just fitted: the value tag at its value, the time tag at the
                    // minute the legends now show.
                    PlaceCursorTags();
                });
            });
            if (pass) {
                drawnSource_ = heldSeries_;
                drawnRef_ = ref;
                drawnValid_ = true;
            }
        });
        if (timed) {
            const long long ms = clock.elapsed();
            vt::logged(settings_.logPrefix, "timed pass>",
                       [&] { t.Synchronize([this, ms] { showTimedPassReport(ms); }); });
        }
        ++passCount_;
    };
    RunViewLoop(t, Running, loop);
}

void TIntradayView::GPButton_M_helpClick()
{
    // The worker runs the pass: the click never waits for the network.
    if (Running) {
        timedPassAsked_ = true;
        IdThread_ZLT->Wake();
    }
}

void TIntradayView::ShowNoArticle()
{
    if (ctx_.openArticle)
        ctx_.openArticle(std::string(), 0, 0);
}

void TIntradayView::showTimedPassReport(long long elapsedMs)
{
    VT_ASSERT_GUI_THREAD();
    auto *box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                fs::TimedPassText(vt::nowDateTime(), elapsedMs), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("TimedPassReport"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void TIntradayView::publishPass(const fs::TFsPassPtr &pass)
{
    VT_ASSERT_GUI_THREAD();
    // A pass for a contract the window no longer shows is dropped.
    if (pass && pass->code == Code) {
        pass_ = pass;
        // A new trading day brings a new previous settlement: the zero line and the per-cent scale
        // move with it in the same drawing as the day's minutes.
        setReference(pass_->refPrice);
    }
    // The newest minute shown, and whose: it moves with every pass of the live market while that
    // contract trades.
    const QString newest = pass_ && !pass_->shown.RawTime().empty() ? QString::fromStdString(pass_->shown.RawTime().back())
                                                                    : QString();
    if (property("vtNewestMinute").toString() != newest)
        setProperty("vtNewestMinute", newest);
    const QString code = pass_ ? vt::gbkToUtf16(pass_->code) : QString();
    if (property("vtCode").toString() != code)
        setProperty("vtCode", code);
    DrawIntradaySeries();
}

void TIntradayView::fetchIntradayData()
{
    if (!settings_.seedAtStart) {
        heldSeries_ = TOsrSeries();
        if (ctx_.data) {
            TScopedLock lock(1);
            auto it = ctx_.data->OsrStore.find(workerCode_);
            if (it != ctx_.data->OsrStore.end())
                heldSeries_ = it->second;
        }
    }
    if (firstPassDone_ && Fetcher) {
        const unsigned asked = target_.load();
        const std::string reply = Fetcher->UdpGetText(fs::MakeIntradayRequest(workerCode_, heldSeries_));
        // Merged only while the window still shows the contract it asked for.
        if (!reply.empty() && asked == target_.load() && Running) {
            const fs::TMergeResult r = fs::MergeOsrReply(heldSeries_, reply, workerWeight_,
                                                         ctx_.data ? &ctx_.data->FeedClock : nullptr);
            // The compact window hands the new lines to the store's own merge, under its lock: records
            // the main refresh merged meanwhile stay, and nothing of this copy is written back whole.
            if (!settings_.seedAtStart && ctx_.data)
                for (const std::string &line : r.mergedLines)
                    MergeNewOsrRecord(*ctx_.data, line, workerCode_);
        }
    }
    firstPassDone_ = true;
}

double TIntradayView::referencePrice(const std::string &code) const
{
    if (!ctx_.data)
        return 0;
    TScopedLock lock(2);
    auto it = ctx_.data->TickStore.find(code);
    return it == ctx_.data->TickStore.end() ? 0.0 : it->second.PrevSettle;
}

void TIntradayView::setReference(double ref)
{
    RefPrice = ref;
    ChartTool_Bal->value = RefPrice;
    // Without a quote there is no reference: no line at 0.
    ChartTool_Bal->setActive(RefPrice > 0);
    if (property("vtRefPrice").toDouble() != RefPrice)
        setProperty("vtRefPrice", RefPrice);
}

void TIntradayView::PrepareIntradayView()
{
    VT_ASSERT_GUI_THREAD();
    const std::string code = CodeForStart();
    if (code != Code)
        ++target_;
    if (code != preparedCode_) {
        // The crosshair stood on a minute of the old contract: off, so the legends follow the new one.
        for (TCursorTool *t : CursorTools)
            t->setActive(false);
        HideCursorTags();
        publishCursorMinute(-1);
        preparedCode_ = code;
    }
    Code = code;
    Label_M_Title->setText(vt::gbkToUtf16(displayNameOf(Code)));
    FitLabelWidth(this, Label_M_Title, 5 + kLabelMargin);

    setReference(referencePrice(Code));

    const std::string nightKey = nightKeyOf(Code);
    const bool night = fs::HasNightSession(nightKey);
    Button_Tool2->setEnabled(night);
    if (!night && Button_Tool2->isChecked()) {
        Button_Tool2->setChecked(false);
        Button_Tool3->setChecked(true);
    }
    const fs::TSessionButton which = Button_Tool1->isChecked()   ? fs::TSessionButton::Day
                                     : Button_Tool2->isChecked() ? fs::TSessionButton::Night
                                     : Button_Tool3->isChecked() ? fs::TSessionButton::All
                                                                 : fs::TSessionButton::None;
    SessionKey = fs::ChooseSessionKey(which, nightKey, SessionKey);
    SessionSlots = fs::SessionSlotsFor(SessionKey);

    const int band = SessionSlots->NightBandEnd();
    for (size_t i = 0; i < Charts.size(); ++i) {
        DrawTimeAxisLabels(Charts[i]);
        Charts[i]->bottomAxis()->setMinMax(0, std::max(1, SessionSlots->Count() - 1));
        NightBands[i]->startValue = 0;
        NightBands[i]->endValue = band;
        NightBands[i]->setActive(band > 0);
        Charts[i]->invalidate();
    }
    for (QLabel *l : MainLabels)
        l->clear();

    pass_.reset();
    workerCode_ = Code;
    workerKey_ = SessionKey;
    workerSlots_ = SessionSlots;
    workerWeight_ = ctx_.data ? LookupNumber(ctx_.data->IndexWeightByCode, Code) : 0.0;
    DrawIntradaySeries();
}

// ---------------------------------------------------------------- session buttons

void TIntradayView::pressSessionButton(QPushButton *button, fs::TSessionButton which)
{
    if (!button->isEnabled() || button->isChecked())
        return;
    for (QPushButton *b : {Button_Tool1, Button_Tool2, Button_Tool3})
        b->setChecked(b == button);
    StopRefreshThread();
    SessionKey = fs::ChooseSessionKey(which, nightKeyOf(Code), SessionKey);
    StartRefreshThread();
}

// clang-format off
void TIntradayView::Button_Tool1Click() { pressSessionButton(Button_Tool1, fs::TSessionButton::Day); }
void TIntradayView::Button_Tool2Click() { pressSessionButton(Button_Tool2, fs::TSessionButton::Night); }
void TIntradayView::Button_Tool3Click() { pressSessionButton(Button_Tool3, fs::TSessionButton::All); }
// clang-format on

// ---------------------------------------------------------------- drawing helpers

void TIntradayView::fillSeries(TChartSeries *s, const std::vector<double> &y, const std::function<QColor(size_t)> &colour)
{
    if (!s)
        return;
    s->beginUpdate();
    try {
        s->clear();
        if (pass_) {
            const size_t n = std::min(pass_->x.size(), y.size());
            for (size_t i = 0; i < n; ++i)
                s->addXY(pass_->x[i], y[i], pass_->labels[i], colour ? colour(i) : QColor());
        }
    } catch (...) {
        s->endUpdate();
        throw;
    }
    s->endUpdate();
}

void TIntradayView::paintChartDecorations(TChart *chart, bool shortenRight)
{
    if (!WasShown || !chart->isVisible() || ShownCount() <= 0)
        return;
    try {
        const TThemeColors &t = Theme();
        DrawRightAxisLine(chart, this, t.chart_axis_color, shortenRight);
        DrawLeftAxisLine(chart, this, t.chart_axis_color, true);

    } catch (...) {
        // A decoration that fails leaves the chart as drawn.
    }
}

// ---------------------------------------------------------------- colours

void TIntradayView::RedrawInTheme()
{
    if (!WasShown)
        return; // the first show colours and draws it
    // Per-point colours, axis labels and legends were drawn with the old theme: draw them again from
    // the pass held, at the minute the legends showed.
    DrawIntradaySeries();
    AdaptCharts();
    if (ChartTool_M->active() && labelIndex_ >= 0)
        ShowLabelsAt(labelIndex_);
    for (TChart *c : Charts)
        c->invalidate();
}

void TIntradayView::ApplyTheme()
{
    const TThemeColors &t = Theme();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.form_color);
    setPalette(pal);
    setAutoFillBackground(true);
    for (size_t i = 0; i < Charts.size(); ++i) {
        TChart *c = Charts[i];
        c->setColor(t.form_color);
        for (TChartAxis *a : {c->leftAxis(), c->rightAxis(), c->bottomAxis()}) {
            a->gridPen().color = t.chart_grid_color;
            a->ticksPen().color = t.form_color;
        }
        for (TChartAxis *a : {c->leftAxis(), c->rightAxis()}) {
            // The main chart's labels take their colours from the reference price (AlignMainAxes).
            a->labelsFont().color = t.chart_leftaxis_label_color;
            a->axisPen().color = t.chart_axis_color;
        }
        c->bottomAxis()->labelsFont().color = t.chart_botaxis_label_color;
        c->topAxis()->axisPen().color = t.chart_axis_color;
        if (i > 0 && c->customAxisCount() > 0) {
            TChartAxis *a = c->customAxis(0);
            a->gridPen().color = t.chart_grid_color;
            a->labelsFont().color = t.chart_botaxis_label_color;
            a->axisPen().color = t.chart_axis_color;
            a->ticksPen().color = t.form_color;
        }
        NightBands[i]->color = t.chart_toolbg_color;
        CursorTools[i]->pen.color = t.silver_color;
        for (QWidget *strip : c->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (strip->objectName().startsWith(QLatin1String("Panel_Lab"))) {
                QPalette sp = strip->palette();
                sp.setColor(QPalette::Window, t.form_color);
                sp.setColor(QPalette::WindowText, t.chart_title);
                strip->setPalette(sp);
            }
        c->invalidate();
    }
    QPalette tp = Label_M_Title->palette();
    tp.setColor(QPalette::WindowText, t.label_bt_yellow);
    Label_M_Title->setPalette(tp);
    Series_NEW->setColor(t.series_spj_color);
    AvgSeries->setColor(t.label_bt_yellow);
    ChartTool_Bal->pen.color = t.chart_grid_color;
    const QString bs = buttonStyle(t);
    for (QPushButton *b : {Button_Tool1, Button_Tool2, Button_Tool3})
        b->setStyleSheet(bs);
    for (QLabel *l : {Label_X, Label_Y}) {
        QPalette lp = l->palette();
        lp.setColor(QPalette::Window, t.chart_grid_color);
        lp.setColor(QPalette::WindowText, t.white_color.isValid() ? t.white_color : QColor(Qt::white));
        l->setPalette(lp);
    }
    GPButton_M_help->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;padding:0;}")
                                       .arg(t.form_color.name(), t.label_bt.name(), t.chart_title.name()));
}
