#pragma once
// TFrm_BKFX: the "板块分析" page. It puts the sector views side by side: the sector trend with
// its radar and ranking grid, the market-index trend, the divergence chart of the picked
// sector and the sector bars. A pick in any of them (or the sector double-click of the main
// window) points the trend chart and the divergence chart at that sector.
#include "sectors/Sectorcontext.h"
#include "shell/ShellView.h"

#include <QWidget>

#include <string>

class QSplitter;
class TFrm_BK_QS;
class TFrm_DP_QS;
class TFrm_BKTJBar;
class TFrm_BL;

class TFrm_BKFX : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_BKFX(const TSectorContext &context, QWidget *parent = nullptr);
    ~TFrm_BKFX() override;

    TFrm_BK_QS *Frm_BK_QS = nullptr;
    TFrm_DP_QS *Frm_DP_QS = nullptr;
    TFrm_BL *Frm_BL = nullptr;
    TFrm_BKTJBar *Frm_BKTJBar = nullptr;

    // Points the trend chart and the divergence chart at a sector id or "dp".
    void PickSector(const std::string &id);

    void SetViewCode(const std::string &code) override { PickSector(code); }
    std::string ViewCode() const override { return picked_; }
    void ApplyTheme() override;

    // Instance names of the hosted views, registered as shown while the page is on screen.
    static const char *const kViewNames[4];

    // A double click on a sector's row of the ranking grid, or on the market-index trend's title,
    // opens that sector's (or "dp"'s) K-line window.
    void OpenKline(const std::string &id);

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retargetDivergence(const std::string &id);

    TSectorContext ctx_;
    QSplitter *across_ = nullptr, *right_ = nullptr, *bottom_ = nullptr;
    std::string picked_;
    bool shownOnce_ = false;
};
