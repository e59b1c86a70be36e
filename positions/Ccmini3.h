#pragma once
// TFrm_CC_JH3: the top-ten total position donut. One donut of how the ten largest members'
// positions of a product are shared on the latest trading day, with that day in the title.
// No worker: the host writes Code and calls LoadData (through ShellView: SetViewCode, then
// StartViewWorkers).
#include "positions/Positionswindow.h"

#include <array>

class TChart;
class TDonutSeries;

class TFrm_CC_JH3 : public TPositionsWindow {
    Q_OBJECT
public:
    explicit TFrm_CC_JH3(const TPositionsContext &context, QWidget *parent = nullptr);

    TCc10Series Stats; // own copy of the product's record
    int DateCount = 0;
    std::array<QString, 10> SeatNames; // the latest day's names as stored

    void LoadData() override;
    void ApplyTheme() override;


    TTopStrip Top;
    TSkinPanel *Panel_Bot = nullptr;
    TChart *Chart_Sum = nullptr;
    TDonutSeries *Series_SUM = nullptr;
};
