/*
 * Hosts four sector views in nested splitters and keeps the trend chart and the divergence chart
 * on the same sector. A pick from the bars, from SetViewCode or from the first show runs through
 * PickSector into the trend view's LoadSectorChart, whose onSectorPicked callback then stores
 * picked_ and retargets the divergence view. A pick made inside the trend view enters at that same
 * callback, so both routes end alike. Double clicks on a ranking row or on the market title go
 * another way, through OpenKline to the context's callback.
 */
#include "sectors/Bkfx.h"

#include "analytics/EngineData.h"
#include "sectors/Bkqs.h"
#include "sectors/Bktjbar.h"
#include "sectors/Bl.h"
#include "sectors/Dpqs.h"

#include "sectors/Classtrendchart.h"
#include "widgets/GridView.h"

#include <QEvent>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

// The order matches the views array in the constructor, which takes its window titles from here by
// index; the instance names set there use indices 1, 0 and 3.
const char *const TFrm_BKFX::kViewNames[4] = {"Frm_BK_QS_M", "Frm_DP_QS_M", "Frm_BL_M", "Frm_BKTJBar_M"};

TFrm_BKFX::TFrm_BKFX(const TSectorContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_BKFX"));
    setWindowTitle(QStringLiteral("Frm_BKFX_M"));
    resize(1400, 800);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *across = new QSplitter(Qt::Horizontal, this);
    across->setObjectName(QStringLiteral("Splitter_BKFX"));
    across->setHandleWidth(2);
    lay->addWidget(across);

    // The views and the two inner splitters are made without a parent; addWidget below hands each
    // to a splitter, which owns it from then on.
    Frm_BK_QS = new TFrm_BK_QS(ctx_);
    Frm_DP_QS = new TFrm_DP_QS(ctx_);
    Frm_BL = new TFrm_BL(ctx_);
    Frm_BKTJBar = new TFrm_BKTJBar(ctx_);
    QWidget *views[4] = {Frm_BK_QS, Frm_DP_QS, Frm_BL, Frm_BKTJBar};
    for (int i = 0; i < 4; ++i) {
        views[i]->setWindowFlags(Qt::Widget);
        views[i]->setWindowTitle(QString::fromLatin1(kViewNames[i]));
    }
    Frm_DP_QS->InstanceName = kViewNames[1];
    Frm_BK_QS->InstanceName = kViewNames[0];
    Frm_BKTJBar->InstanceName = kViewNames[3];
    Frm_BL->Code = "dp";

    auto *right = new QSplitter(Qt::Vertical);
    right->setHandleWidth(2);
    auto *bottom = new QSplitter(Qt::Horizontal);
    bottom->setHandleWidth(2);
    across->addWidget(Frm_BK_QS);
    across->addWidget(right);
    right->addWidget(Frm_DP_QS);
    right->addWidget(bottom);
    bottom->addWidget(Frm_BL);
    bottom->addWidget(Frm_BKTJBar);
    for (QWidget *v : views)
        v->show(); // re-parenting hid them
    across->setStretchFactor(0, 2);
    across->setStretchFactor(1, 3);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 1);
    across_ = across;
    right_ = right;
    bottom_ = bottom;

    Frm_BK_QS->onSectorPicked = [this](const std::string &id) {
        picked_ = id;
        retargetDivergence(id);
    };
    Frm_BKTJBar->onSectorPicked = [this](const std::string &id) { PickSector(id); };
    connect(Frm_BK_QS->cxGrid_QX, &vt::GridView::rowActivated, this,
            [this](int row) { OpenKline(Frm_BK_QS->cxGrid_QX->rowKey(row)); });
    Frm_BK_QS->cxGrid_QX->setToolTip(QStringLiteral("双击打开板块K线"));
    if (QLabel *title = Frm_DP_QS->chart->Label_M_Title) {
        title->setToolTip(QStringLiteral("双击打开商品大盘K线"));
        title->installEventFilter(this);
    }
}

void TFrm_BKFX::OpenKline(const std::string &id)
{
    if (!id.empty() && ctx_.openKline)
        ctx_.openKline(id);
}

bool TFrm_BKFX::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched == Frm_DP_QS->chart->Label_M_Title) {
        OpenKline("dp");
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

TFrm_BKFX::~TFrm_BKFX() = default;

void TFrm_BKFX::PickSector(const std::string &id)
{
    if (id.empty())
        return;
    Frm_BK_QS->LoadSectorChart(id); // tells onSectorPicked, which retargets the divergence chart
}

void TFrm_BKFX::retargetDivergence(const std::string &id)
{
    // A repeated pick leaves running workers alone, while the same id with stopped workers still
    // goes through to the lines below. Before the view's first show only its code is set and no
    // worker is started here.
    if (id == Frm_BL->Code && Frm_BL->RunFlag)
        return;
    // A sector or "dp" sends no request, so stopping never waits on the network.
    Frm_BL->StopViewWorkers();
    Frm_BL->SetViewCode(id);
    if (Frm_BL->ShownOnce)
        Frm_BL->StartViewWorkers();
}

void TFrm_BKFX::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Later shows end here, so splitter handles the user has dragged keep their place.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Shares of the page: the trend window two fifths; the index trend over divergence and bars.
    const int w = std::max(width(), 500), h = std::max(height(), 400);
    // At 1400 by 800 the trend window gets 560 and the right side 840; that side splits into 400
    // over 400, with 420 for each of the two lower views.
    across_->setSizes({w * 2 / 5, w - w * 2 / 5});
    right_->setSizes({h / 2, h - h / 2});
    bottom_->setSizes({w * 3 / 10, w * 3 / 10});
    // The page opens on the first sector of the file, so none of its charts starts empty.
    if (picked_.empty() && ctx_.data && !ctx_.data->SectorIds.empty())
        PickSector(ctx_.data->SectorIds.front());
}

void TFrm_BKFX::ApplyTheme()
{
    // The hosted views are in the open-form list themselves; the broadcast reaches them.
}
