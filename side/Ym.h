#pragma once
// The page combinations ("页面组合"): four fixed sets of views for one contract, one per tab of a
// vertical tab strip: "全景跟庄" (only through its opener), "顺势看盘", "综合跟庄", "标准看盘".
// Each set is loaded when its tab is first shown; a new contract retargets the views of the tab
// on screen. Each page is loaded once per activation path: the first show and the opener's tab
// change do not load the first page twice.
#include "shell/ShellView.h"
#include "side/Sidecontext.h"
#include "side/Viewhost.h"

#include <QWidget>

#include <array>

class QStackedWidget;
class QTabBar;

class TFrm_YM : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_YM(const TSideContext &context, QWidget *parent = nullptr);
    ~TFrm_YM() override;

    std::string Code;
    bool FormShown = false;
    std::array<bool, 4> PageLoaded{};
    // "Frm_KX_YM1"; "Frm_DP_QS_YM2", "Frm_KX_BK_YM2", "Frm_KX_YM2"; "Frm_KX_YM3", "Frm_CC_JH3_YM3",
    // "Frm_CC_JH_YM3"; "Frm_FS_YM4", "Frm_KX_YM4".
    std::array<THostedView, 9> Views;

    QTabBar *TabBar_YM = nullptr;             // the vertical strip: tab i is page i, tab 0 hidden
    QStackedWidget *PageControl_YM = nullptr; // the four pages
    std::array<QWidget *, 4> Pages{};
    std::array<std::array<QWidget *, 3>, 4> Panels{}; // Panel_YM<tab+1>_<n>

    void FormShow();
    void ArrangePage();
    void PageControl_YMChangePage();
    void LoadPage(int tab); // LoadPage1 .. LoadPage4

    // ShellView
    void SetViewCode(const std::string &code) override { Code = code; }
    std::string ViewCode() const override { return Code; }
    int CombinationTab() const override;
    void SetCombinationTab(int tab) override;
    void LoadCombinationPage(int tab) override { LoadPage(tab); }
    void ApplyTheme() override;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSideContext ctx_;
};

// The panel rectangles of a combination tab for a page of PW x PH pixels at a screen scale
// (x, y, width, height per panel; unused panels are empty).
std::array<QRect, 3> CombinationLayout(int tab, int PW, int PH, double screenScale);
