#include "kline/Kxian.h"

#include "common/Commfun.h"
#include "common/Commvcl.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "kline/Barmerge.h"
#include "kline/Klineperiods.h"
#include "kline/Klinerequest.h"
#include "kline/Viewloop.h"
#include "platform/Gbk.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QWidget *panel(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAutoFillBackground(true);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const char *utf8Text = "")
{
    auto *l = new QLabel(QString::fromUtf8(utf8Text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFlat(true);
    return b;
}

void setTextColor(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

void setFill(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

} // namespace

// ---------------------------------------------------------------- construction

TFrm_KX::TFrm_KX(const TKlineContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_KX"));
    setWindowTitle(QStringLiteral("Frm_KX"));
    caption_ = "Frm_KX";

    TKlineEnv env;
    env.theme = ctx_.theme ? ctx_.theme : &fallbackTheme_;
    if (TMainData *d = ctx_.data) {
        env.signalPicture = [d](int n) { return SetSeriesIcon(*d, n); };
        env.longIcon = [d] { return d->LongMarkIcon.empty() ? std::string("0") : d->LongMarkIcon; };
        env.shortIcon = [d] { return d->ShortMarkIcon.empty() ? std::string("0") : d->ShortMarkIcon; };
    }
    TKlineSettings settings;
    core = new TKlineCore(settings, env, this);

    const std::string host = ctx_.data ? ctx_.data->ServerAddress : std::string("127.0.0.1");
    const int port = ctx_.data ? ctx_.data->UdpPort : 16010;
    MakeDataFetcher(kFetcher, host, port, "udp", 2000);
    MakeDataFetcher(tickFetcher, host, port, "udp", 2000);

    IdThread_K = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runBarWorker(t); });
    IdThread_FB = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runTickWorker(t); });

    code = ctx_.defaultCode;
    buildControls();
    core->onShowLabelAt = [this](int i) {
        if (onShowLabelAt)
            onShowLabelAt(i);
    };
}

TFrm_KX::~TFrm_KX()
{
    // Stopped here as well, in case the window is freed without being closed.
    stopTickWorker(false);
    stopBarWorker(false);
}

void TFrm_KX::buildControls()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panel_Title = panel(this, "Panel_Title");
    Panel_Title->setFixedHeight(28);
    auto *tl = new QHBoxLayout(Panel_Title);
    tl->setContentsMargins(6, 0, 2, 0);
    Label_Form_Title = label(Panel_Title, "Label_Form_Title", "K线");
    tl->addWidget(Label_Form_Title);
    tl->addStretch();
    auto *close = button(Panel_Title, QStringLiteral("Btn_Form_Close"), QStringLiteral("×"));
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    tl->addWidget(close);
    Panel_Title->hide();
    root->addWidget(Panel_Title);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    root->addLayout(body, 1);

    Panel_Left = panel(this, "Panel_Left");
    auto *left = new QVBoxLayout(Panel_Left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    body->addWidget(Panel_Left, 1);

    QWidget *top = panel(Panel_Left, "Panel_KX_Top");
    top->setFixedHeight(28);
    auto *topl = new QHBoxLayout(top);
    topl->setContentsMargins(2, 0, 2, 0);
    Panel_KX_Top_Left = panel(top, "Panel_KX_Top_Left");
    auto *pl = new QHBoxLayout(Panel_KX_Top_Left);
    pl->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < kline::kPeriodButtons.size(); ++i) {
        const auto &pb = kline::kPeriodButtons[i];
        auto *b = button(Panel_KX_Top_Left, QString::fromLatin1(pb.buttonName.data(), qsizetype(pb.buttonName.size())),
                         QString::fromUtf8(pb.caption.data(), qsizetype(pb.caption.size())));
        b->setCheckable(true);
        b->setChecked(pb.key == "min3");
        connect(b, &QPushButton::clicked, this, [this, i] { PeriodButtonClick(int(i)); });
        pl->addWidget(b);
        periodButtons[i] = b;
    }
    pl->addWidget(button(Panel_KX_Top_Left, QStringLiteral("Button_Top_Left7"), QString::fromUtf8("更多")));
    topl->addWidget(Panel_KX_Top_Left);
    topl->addStretch();
    auto *qxbk = button(top, QStringLiteral("scGPGlyphButton_qxbk"), QString::fromUtf8("隐藏"));
    qxbk->setToolTip(QString::fromUtf8("隐藏品种晴雨表"));
    topl->addWidget(qxbk);
    QWidget *topRight = panel(top, "Panel_KX_Top_Right");
    auto *trl = new QHBoxLayout(topRight);
    trl->setContentsMargins(0, 0, 0, 0);
    auto *zin = button(topRight, QStringLiteral("btn_ZoomIn"), QStringLiteral("-"));
    auto *zout = button(topRight, QStringLiteral("btn_ZoomOut"), QStringLiteral("+"));
    auto *hide = button(topRight, QStringLiteral("btn_HideRight"), QStringLiteral(">"));
    hide->setToolTip(QString::fromUtf8("显示/隐藏行情信息"));
    connect(zin, &QPushButton::clicked, this, [this] { core->ZoomIn(); });
    connect(zout, &QPushButton::clicked, this, [this] { core->ZoomOut(); });
    connect(hide, &QPushButton::clicked, this, [this] { btn_HideRightClick(); });
    trl->addWidget(zin);
    trl->addWidget(zout);
    trl->addWidget(hide);
    topl->addWidget(topRight);
    left->addWidget(top);

    core->setParent(Panel_Left);
    left->addWidget(core, 1);
    Label_M_JC = label(core->legendStrips[0], "Label_M_JC");
    Label_X = label(core->charts[0], "Label_X");
    Label_Y = label(core->charts[0], "Label_Y");
    Label_X->hide();
    Label_Y->hide();

    Panel_Bottom = panel(Panel_Left, "Panel_Bottom");
    Panel_Bottom->setFixedHeight(26);
    auto *bl = new QHBoxLayout(Panel_Bottom);
    bl->setContentsMargins(2, 0, 2, 0);
    for (int i = 0; i < 8; ++i) {
        auto *b = button(Panel_Bottom, QStringLiteral("Button_ZBZ") + QString::number(i + 1), QString());
        b->setCheckable(true);
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, i] { GroupButtonClick(i); });
        bl->addWidget(b);
        groupButtons[size_t(i)] = b;
    }
    bl->addWidget(button(Panel_Bottom, QStringLiteral("Button_ZBZ_Set"), QString::fromUtf8("管理组")));
    bl->addStretch();
    left->addWidget(Panel_Bottom);

    Panel_Right = panel(this, "Panel_Right");
    Panel_Right->setFixedWidth(250);
    auto *rl = new QVBoxLayout(Panel_Right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    QWidget *r1 = panel(Panel_Right, "Panel_Right_Top1");
    auto *r1l = new QHBoxLayout(r1);
    Label_Code = label(r1, "Label_Code");
    Label_FullName = label(r1, "Label_FullName");
    r1l->addWidget(Label_Code);
    r1l->addWidget(Label_FullName);
    rl->addWidget(r1);
    for (const char *n : {"Panel_Right_Top2", "Panel_Right_Top3", "Panel_Right_Top4"}) {
        QWidget *w = panel(Panel_Right, n);
        w->setMinimumHeight(40);
        rl->addWidget(w);
    }
    QWidget *r5 = panel(Panel_Right, "Panel_Right_Top5");
    auto *r5l = new QVBoxLayout(r5);
    r5l->setContentsMargins(0, 0, 0, 0);
    QWidget *blTop = panel(r5, "Panel_Top_BL");
    blTop->setFixedHeight(16);
    Label_M_Title_BL = label(blTop, "Label_M_Title_BL");
    r5l->addWidget(blTop);
    Chart_BL = new TChart(r5);
    Chart_BL->setObjectName(QStringLiteral("Chart_BL"));
    Chart_BL->setMinimumHeight(120);
    r5l->addWidget(Chart_BL);
    rl->addWidget(r5);
    TreeList1 = new QTreeWidget(Panel_Right);
    TreeList1->setObjectName(QStringLiteral("TreeList1"));
    TreeList1->setRootIsDecorated(false);
    TreeList1->setHeaderLabels({QString::fromUtf8("时间"), QString::fromUtf8("价格"), QString::fromUtf8("现手"),
                                QString::fromUtf8("增仓"), QString::fromUtf8("性质")});
    rl->addWidget(TreeList1, 1);
    body->addWidget(Panel_Right);

    Panel_TS = panel(this, "Panel_TS");
    Panel_TS->setGeometry(10, 40, 130, 190);
    Panel_TS->hide();
    Label_TS_title = label(Panel_TS, "Label_TS_title");
    Label_TS_title->move(4, 2);
    for (const char *n : {"Label_TS_date", "Label_TS_time"})
        label(Panel_TS, n);
    label(Panel_TS, "Label_TS_title_Close", "×")->move(112, 2);
    QWidget *tsl = panel(Panel_TS, "Panel_TS_Left");
    QWidget *tsr = panel(Panel_TS, "Panel_TS_Right");
    tsl->setGeometry(2, 40, 50, 148);
    tsr->setGeometry(54, 40, 74, 148);
    int y = 0;
    for (const char *c : {"收盘", "最高", "涨跌", "涨幅", "最低", "开盘", "量", "持仓"}) {
        auto *l = new QLabel(QString::fromUtf8(c), tsl);
        l->move(0, y);
        y += 18;
    }
    y = 0;
    for (const char *n : {"Label_TS_open", "Label_TS_high", "Label_TS_low", "Label_TS_close", "Label_TS_zd",
                          "Label_TS_zdf", "Label_TS_vol", "Label_TS_position"}) {
        label(tsr, n)->move(0, y);
        y += 18;
    }
    // The panel is dragged by itself and by any of its labels.
    Panel_TS->installEventFilter(this);
    for (QWidget *host : {Panel_TS, tsl, tsr})
        for (QLabel *l : host->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            l->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char *name, const char *text) {
        QAction *a = PopupMenu1->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    N7 = item("N7", "重新获取数据");
    connect(N7, &QAction::triggered, this, [this] {
        ThreadKTerminate();
        ThreadKStart();
    });
    item("N8", "设置主图修饰符");
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N6"));
    N_YLZC = item("N_YLZC", "显示智能压力支撑位");
    N_YLZC->setCheckable(true);
    N_HJFG = item("N_HJFG", "显示黄金线");
    N_HJFG->setCheckable(true);
    connect(N_HJFG, &QAction::toggled, this, [this](bool on) { signalMarksOn_ = on; });
    N_Reload = item("N_Reload", "重启所有");
    N_Reload->setVisible(false);
    connect(N_Reload, &QAction::triggered, this, [this] {
        ThreadKTerminate();
        ReadIndicatorGroups(ctx_.groupsFile);
        for (size_t b = 0; b < groupButtons.size(); ++b)
            if (groupButtons[b]->isChecked() && b < groupSections.size()) {
                core->groupKey = groupSections[b];
                break;
            }
        seriesRebuildPending = true;
        ThreadKStart();
    });
    QMenu *groups = PopupMenu1->addMenu(QString::fromUtf8("指标组"));
    groups->menuAction()->setObjectName(QStringLiteral("N2"));
    groups->addAction(QString::fromUtf8("管理指标组"))->setObjectName(QStringLiteral("N3"));
    groups->addAction(QString::fromUtf8("保存当前指标组"))->setObjectName(QStringLiteral("N1"));
    QMenu *zx = PopupMenu1->addMenu(QString::fromUtf8("加入自选"));
    zx->menuAction()->setObjectName(QStringLiteral("N_AddZX"));
    const char *zxNames[] = {"加入自选一", "加入自选二", "加入自选三", "加入自选四", "加入自选五"};
    for (int i = 0; i < 5; ++i)
        zx->addAction(QString::fromUtf8(zxNames[i]))->setObjectName(QStringLiteral("N_ZX") + QString::number(i + 1));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N4"));
    item("N5", "观看本功能视频教程");
    item("N9", "查看本功能文字版教程");
    core->charts[0]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(core->charts[0], &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(core->charts[0]->mapToGlobal(p)); });
}

// ---------------------------------------------------------------- bars

void TFrm_KX::GetBars(TKSeries &out) const
{
    std::lock_guard<std::mutex> lock(barsLock_);
    out = bars_;
}

void TFrm_KX::SetBars(const TKSeries &in)
{
    std::lock_guard<std::mutex> lock(barsLock_);
    bars_ = in;
}

// ---------------------------------------------------------------- caption seen by the workers

std::string TFrm_KX::captionForWorker() const
{
    std::lock_guard<std::mutex> lock(captionLock_);
    return caption_;
}

void TFrm_KX::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::WindowTitleChange) {
        std::lock_guard<std::mutex> lock(captionLock_);
        caption_ = windowTitle().toStdString();
    }
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------- lifecycle

void TFrm_KX::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TFrm_KX::FormShow()
{
    if (shownOnce)
        return;
    if (ctx_.registerOpen)
        ctx_.registerOpen(this);
    SetThemeColors();
    ReadIndicatorGroups(ctx_.groupsFile);
    // Without any section the window keeps "ZJFX_XX", a group without panes.
    if (!groupSections.empty())
        core->groupKey = groupSections.front();
    startBarWorker();
    startTickWorker();
    shownOnce = true;
}

void TFrm_KX::closeEvent(QCloseEvent *e)
{
    shownOnce = false;
    if (ctx_.unregisterOpen)
        ctx_.unregisterOpen(this);
    stopBarWorker(false);
    stopTickWorker(false);
    if (ctx_.removeShown)
        ctx_.removeShown(captionForWorker());
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void TFrm_KX::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    core->AutoChartSize();
}

// ---------------------------------------------------------------- workers

void TFrm_KX::startBarWorker()
{
    kRunning = true;
    IdThread_K->Start();
}

void TFrm_KX::startTickWorker()
{
    fbRunning = true;
    IdThread_FB->Start();
}

void TFrm_KX::stopBarWorker(bool drain)
{
    if (!kRunning && !IdThread_K->Running())
        return;
    kRunning = false;
    IdThread_K->TerminateAndWait();
    if (drain && kFetcher)
        kFetcher->UdpDrain();
}

void TFrm_KX::stopTickWorker(bool drain)
{
    if (!fbRunning && !IdThread_FB->Running())
        return;
    fbRunning = false;
    IdThread_FB->TerminateAndWait();
    if (drain && tickFetcher)
        tickFetcher->UdpDrain();
}

void TFrm_KX::ThreadKTerminate()
{
    try {
        stopTickWorker(true);
    } catch (...) {
        WriteErrorLog("<kline - thread k terminate> 01");
    }
    try {
        stopBarWorker(true);
    } catch (...) {
        WriteErrorLog("<kline - thread k terminate> 02");
    }
}

void TFrm_KX::ThreadKStart()
{
    ClearChartData();
    try {
        startBarWorker();
    } catch (...) {
        WriteErrorLog("<kline - thread k start> 01");
    }
    try {
        startTickWorker();
    } catch (...) {
        WriteErrorLog("<kline - thread k start> 02");
    }
}

void TFrm_KX::RestartBarWorker()
{
    stopBarWorker(false);
    startBarWorker();
}

void TFrm_KX::ClearChartData()
{
    core->ClearChartData();
    SetBars(TKSeries());
}

void TFrm_KX::runBarWorker(TWorkerThread &t)
{
    TViewLoop loop;
    loop.start = [&] {
        barsLoaded_ = false;
        emptyStoreLogged_ = false;
        workerPass_.reset();
        t.Synchronize([this] { IniChart(); });
    };
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(captionForWorker()) : true; };
    // code and period change only while this worker is stopped, so reading them here is safe.
    loop.pass = [&](bool) {
        try {
            LoadData(code, period);
        } catch (...) {
            WriteErrorLog("<kline - threadk> 01");
        }
        TKlinePassPtr pass;
        try {
            pass = CalcIndicators();
        } catch (...) {
            WriteErrorLog("<kline - calculate indicator kx> ");
        }
        try {
            t.Synchronize([this, pass] {
                if (pass)
                    core->SetPass(pass);
                core->DrawSeries();
            });
        } catch (...) {
            WriteErrorLog("<kline - threadk> 03");
        }
        try {
            t.Synchronize([this] { core->AdaptChart(); });
        } catch (...) {
            WriteErrorLog("<kline - threadk> 04");
        }
        try {
            if (onDrawBlt)
                t.Synchronize([this] { onDrawBlt(); });
        } catch (...) {
            WriteErrorLog("<kline - threadk> 05");
        }
        ++passCount_;
    };
    RunViewLoop(t, kRunning, loop);
}

void TFrm_KX::runTickWorker(TWorkerThread &t)
{
    TViewLoop loop;
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(captionForWorker()) : true; };
    loop.pass = [&](bool) {
        if (onTickPass)
            onTickPass(t);
    };
    loop.shownSliceMs = 20;
    loop.slices = 30;
    RunViewLoop(t, fbRunning, loop);
}

// ---------------------------------------------------------------- the steps of a pass

void TFrm_KX::IniChart()
{
    try {
        priceFormat = ctx_.priceFormat ? ctx_.priceFormat(code) : std::string();
        const QString name = vt::gbkToUtf16(ctx_.contractName ? ctx_.contractName(code) : std::string());
        Label_TS_title->setText(name);
        Label_M_JC->setText(name);
        Label_M_Title_BL->setText(QString::fromStdString(code));
        Label_X->clear();
        Label_Y->clear();
        for (const char *n : {"Label_TS_date", "Label_TS_time", "Label_TS_open", "Label_TS_high", "Label_TS_low",
                              "Label_TS_close", "Label_TS_zd", "Label_TS_zdf", "Label_TS_vol", "Label_TS_position"})
            if (auto *l = Panel_TS->findChild<QLabel *>(QString::fromLatin1(n)))
                l->clear();
        Label_M_JC->adjustSize();
        Label_M_JC->resize(Label_M_JC->width() + 5, Label_M_JC->height());
        Label_M_JC->move(core->titleLabels[0]->geometry().right() + 6, 0);
        Label_M_Title_BL->adjustSize();
        core->period = period;
        if (seriesRebuildPending) {
            core->RebuildMainSeries();
            core->LoadIndicators(core->groupKey);
            seriesRebuildPending = false;
        }
        core->ApplySignalIcons();
        core->BindCursorTools();
    } catch (...) {
        WriteErrorLog("<kline - ini chart> ");
        return;
    }
    try {
        TKSeries copy;
        if (ctx_.data) {
            TScopedLock lock(0);
            const auto &store = ctx_.data->BarStore;
            auto c = store.find(code);
            if (c != store.end()) {
                auto p = c->second.find(kline::BasePeriodOf(period));
                if (p != c->second.end())
                    copy = p->second;
            }
        }
        SetBars(copy);
    } catch (...) {
        WriteErrorLog("<kline - ini chart> - 01");
    }
}

void TFrm_KX::LoadData(const std::string &c, const std::string &p)
{
    TKSeries copy;
    GetBars(copy);
    if (copy.RawTime.empty()) {
        // Nothing held: no time code to ask from. Said once per start, not at every pass.
        if (!emptyStoreLogged_) {
            WriteErrorLog("<kline - threadk> 01 " + c + " " + kline::BasePeriodOf(p));
            emptyStoreLogged_ = true;
        }
        barsLoaded_ = true;
        return;
    }
    if (barsLoaded_ && kFetcher) {
        const std::string reply = kFetcher->UdpGetText(
            kline::MakeKcodeMinRequest(c, copy.RawTime.back(), kline::BasePeriodOf(p)));
        const double weight = ctx_.contractNumber ? ctx_.contractNumber(c) : 0.0;
        if (kline::MergeBarReply(copy, kline::TakeCodeCheckedReply(reply, c), weight) == kline::MergeOutcome::Merged)
            SetBars(copy);
    }
    barsLoaded_ = true;
}

TKlinePassPtr TFrm_KX::CalcIndicators()
{
    TKSeries copy;
    GetBars(copy);
    if (kline::IsDerivedPeriod(period)) {
        copy = FoldDerivedPeriod(copy, period);
        SetBars(copy);
    }
    TKlinePassInput in;
    in.code = code;
    in.period = period;
    in.groupKey = core->groupKey;
    in.groups = &core->indicatorGroups;
    in.signalMarks = signalMarksOn_;
    in.previous = workerPass_;
    TKlinePassPtr pass = ComputeKlinePass(std::move(copy), in);
    workerPass_ = pass;
    return pass;
}

void TFrm_KX::ShowPass(TKlinePassPtr pass)
{
    core->SetPass(std::move(pass));
    core->DrawSeries();
    core->AdaptChart();
}

// ---------------------------------------------------------------- handlers

void TFrm_KX::PeriodButtonClick(int index)
{
    if (index < 0 || index >= int(periodButtons.size()))
        return;
    try {
        SetButtonDown(Panel_KX_Top_Left, periodButtons[size_t(index)]);
        stopBarWorker(false);
        period = std::string(kline::kPeriodButtons[size_t(index)].key);
        startBarWorker();
    } catch (...) {
        if (index <= 1)
            WriteErrorLog(index == 0 ? "<kline - button type1> " : "<kline - button type2> ");
        else
            throw;
    }
}

void TFrm_KX::GroupButtonClick(int index)
{
    if (index < 0 || size_t(index) >= groupSections.size())
        return;
    ThreadKTerminate();
    for (size_t b = 0; b < groupButtons.size(); ++b)
        groupButtons[b]->setChecked(int(b) == index);
    core->groupKey = groupSections[size_t(index)];
    seriesRebuildPending = true;
    ThreadKStart();
}

void TFrm_KX::ReadIndicatorGroups(const QString &path)
{
    TGroupFileIndex idx = ReadIndicatorGroupFile(path, core->indicatorGroups);
    groupSections = std::move(idx.sections);
    groupNames = std::move(idx.names);
    for (size_t b = 0; b < groupButtons.size(); ++b) {
        if (b < groupSections.size()) {
            groupButtons[b]->setText(vt::gbkToUtf16(groupNames[b]));
            groupButtons[b]->show();
        } else {
            groupButtons[b]->hide();
        }
    }
}

void TFrm_KX::btn_HideRightClick()
{
    Panel_Right->setVisible(Panel_Right->isHidden());
    stopTickWorker(false);
    startTickWorker();
}

void TFrm_KX::ApplySignalIcons() { core->ApplySignalIcons(); }

void TFrm_KX::SetThemeColors()
{
    const TThemeColors &t = core->Theme();
    setAutoFillBackground(true);
    setFill(this, t.form_color);
    for (const char *n : {"Panel_Left", "Panel_Right", "Panel_KX_Top", "Panel_Bottom", "Panel_KX_Top_Left",
                          "Panel_KX_Top_Right", "Panel_TS", "Panel_TS_Left", "Panel_TS_Right", "Panel_Right_Top1",
                          "Panel_Right_Top2", "Panel_Right_Top3", "Panel_Right_Top4", "Panel_Right_Top5", "Panel_Top_BL"})
        setFill(findChild<QWidget *>(QString::fromLatin1(n)), t.form_color);
    core->setAutoFillBackground(true);
    setFill(core, t.form_color);
    for (QWidget *s : core->legendStrips)
        setFill(s, t.form_color);
    setFill(Label_X, t.panel_color);
    setFill(Label_Y, t.panel_color);
    setTextColor(Label_X, t.label_bt);
    setTextColor(Label_Y, t.label_bt);
    for (QLabel *l : Panel_TS->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (!l->objectName().contains(QStringLiteral("_zd")) && !l->objectName().contains(QStringLiteral("_title")))
            setTextColor(l, t.chart_title2);
    for (const char *n : {"Panel_TS_Left", "Panel_TS_Right"})
        if (auto *w = Panel_TS->findChild<QWidget *>(QString::fromLatin1(n)))
            for (QLabel *l : w->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                setTextColor(l, t.chart_title2);
    const double scale = ctx_.data && ctx_.data->ScreenScale > 0 ? ctx_.data->ScreenScale : 1.0;
    core->ApplyPaneTheme(scale);
    setTextColor(Label_FullName, t.yellow_color);
    setTextColor(Label_Code, t.yellow_color);
    setTextColor(Label_M_JC, t.label_bt);
    setTextColor(Label_M_Title_BL, t.yellow_color);
    Chart_BL->setColor(t.form_color);
    for (QPushButton *b : groupButtons)
        setTextColor(b, t.label_bt);
    for (QPushButton *b : periodButtons)
        setTextColor(b, t.label_bt);
    TreeList1->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; color: %2; }")
                                 .arg(t.form_color.name(), t.tableview_content_text_color.name()));
}

void TFrm_KX::ApplyTheme()
{
    SetThemeColors();
    core->RecolourGroupSeries();
}

bool TFrm_KX::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !Panel_TS || (w != Panel_TS && !Panel_TS->isAncestorOf(w)))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (w->objectName() == QStringLiteral("Label_TS_title_Close")) {
            Panel_TS->hide();
            return true;
        }
        tsDrag_ = m->position().toPoint();
        tsDragging_ = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!tsDragging_)
            break;
        auto *m = static_cast<QMouseEvent *>(event);
        const QPoint d = m->position().toPoint() - tsDrag_;
        int left = Panel_TS->x() + d.x(), top = Panel_TS->y() + d.y();
        left = left < 0 ? 0 : std::min(left, width() - Panel_TS->width());
        top = top < 0 ? 0 : std::min(top, height() - Panel_TS->height());
        Panel_TS->move(left, top);
        core->charts[0]->update();
        return true;
    }
    case QEvent::MouseButtonRelease:
        tsDragging_ = false;
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
