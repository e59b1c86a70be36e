#pragma once
// TFrm_FS_JH: the compact intraday window that the quote and money-flow tables embed for their
// selected row ("Frm_FS_JH_BB", "Frm_FS_JH_BBZJ"). The intraday window's price chart over a fixed
// stack of three charts: price and average (Chart_M), the minute-to-minute change of the
// super-large and the retail traders' money (Chart_F1, upper and lower half) and the volume of each
// minute (Chart_F2). Its records come from the main window's Ostrel store at every pass; what it
// fetches goes into the store through the store's own merge.
//
// Hosting (see docs/architecture.md): create it with vt::createView("TFrm_FS_JH"), name it with
// setWindowTitle, SetViewCode(code) (PendingCode), dock it and show it; the first show starts the
// worker. To switch: RetargetView(code); it returns at once, the worker drops its pending request
// and starts over on the new code (StopViewWorkers, SetViewCode, StartViewWorkers also work).
#include "intraday/Fsview.h"

#include <array>

class QFrame;

class TFrm_FS_JH : public TIntradayView {
    Q_OBJECT
public:
    explicit TFrm_FS_JH(const TIntradayContext &context, QWidget *parent = nullptr);
    ~TFrm_FS_JH() override;

    // The contract a host asks for; the next start takes it into Code.
    std::string PendingCode;
    int LastClientHeight = 0;

    TChart *Chart_F1 = nullptr, *Chart_F2 = nullptr;
    QFrame *Splitter_M = nullptr;
    TVolumeSeries *Series_TDH = nullptr; // main-force change, upper half of Chart_F1
    TVolumeSeries *Series_SH = nullptr;  // retail change, lower half (first custom axis)
    TVolumeSeries *Series_LN = nullptr;  // volume of each minute, Chart_F2
    TColorLineTool *ChartTool_F1_Max = nullptr;
    QWidget *Panel_Lab_F = nullptr;
    std::array<QLabel *, 8> Label_F{}; // Label_F_1 .. Label_F_8
    QPushButton *GPButton_F_help = nullptr;

    // The lower strip's help glyph: the three time axes back to slots 0 .. 345, a label every 30.
    void GPButton_F_helpClick();
    void AlignSubAxes(TChart *chart, int divisions);
    void AdaptCharts() override;
    void ShowLabelsAt(int index) override;
    void ApplyTheme() override;
    void FormResize();

    // ---- ShellView: hosts write PendingCode ------------------------------------------------------
    void SetViewCode(const std::string &code) override;
    std::string ViewCode() const override { return PendingCode; }
    void RetargetView(const std::string &code) override;

protected:
    std::string CodeForStart() const override { return PendingCode; }
    void PrepareIntradayView() override;
    void DrawIntradaySeries() override;
    void BeforeFirstStart() override { LastClientHeight = height(); }
    void resizeEvent(QResizeEvent *e) override;
};
