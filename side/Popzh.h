#pragma once
// The combined-analysis pop-up ("综合分析"): the K-line chart, the top-ten seat donut and the
// top-ten member positions of one contract, side by side in a borderless window. Opening it for
// another contract retargets the same views. Views are loaded one after the other without
// serving events in between, so closing or retargeting can never run inside a load.
#include "shell/ShellView.h"
#include "side/Sidecontext.h"
#include "side/Viewhost.h"

#include <QWidget>

class QLabel;
class QPushButton;

class TFrm_PopZH : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_PopZH(const TSideContext &context, QWidget *parent = nullptr);
    ~TFrm_PopZH() override;

    std::string Code;
    bool FormShown = false;
    THostedView KLine, SeatDonut, Positions; // "Frm_KX_Pop", "Frm_CC_JH3_Pop", "Frm_CC_JH_Pop"

    QWidget *Panel_Title = nullptr, *Panel_M = nullptr;
    QLabel *Label_Form_Title = nullptr;
    QPushButton *Btn_Form_Close = nullptr;
    QWidget *Panel_1 = nullptr, *Panel_2 = nullptr, *Panel_3 = nullptr, *Panel_4 = nullptr, *Panel_5 = nullptr;

    void FormShow();
    void ArrangePanels();
    void LoadViews() override;
    void SetViewCode(const std::string &code) override { Code = code; }
    std::string ViewCode() const override { return Code; }
    void ApplyTheme() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSideContext ctx_;
};

// The hosting table of the pop-up.
extern const THostSpec kPopKLine, kPopSeatDonut, kPopPositions;
