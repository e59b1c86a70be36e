#pragma once
// TFrm_XW_JH: the trader-class chart. For the composite index "dp" or one sector it draws, in
// five bands (institutions, private funds, large, medium and small traders), the class's net
// position as a line and its change against the previous trading day as bars, over the last
// fifteen trading days. No worker: the host writes Code and calls LoadData (through ShellView:
// SetViewCode, then StartViewWorkers).
#include "positions/Positionswindow.h"

#include <array>

class TChart;
class TLineSeries;
class TBarSeries;

class TFrm_XW_JH : public TPositionsWindow {
    Q_OBJECT
public:
    explicit TFrm_XW_JH(const TPositionsContext &context, QWidget *parent = nullptr);

    static constexpr int kClasses = 5;
    static constexpr size_t kShownDays = 15;

    // Code: "dp", a sector id, or a contract code (which loads nothing).
    std::string InstanceName; // kept for the host; the window never reads it
    TFullsxSeries Stats;      // own copy of the record last loaded
    int DateCount = 0;

    // Reloads the chart for Code; a contract code changes nothing.
    void LoadData() override;
    void SetInstanceName(const std::string &name) override { InstanceName = name; }
    // The window's colours. Not part of the theme broadcast (ApplyTheme does nothing): the window
    // takes a new theme when it is next shown.
    void ApplyColors();
    void ApplyTheme() override {}

    // ShellView: the host's code, and each start of the host's data threads reloads.

    TTopStrip Top;
    TChart *Chart_M = nullptr;
    std::array<TLineSeries *, kClasses> Series_CC{};
    std::array<TBarSeries *, kClasses> Series_BD{};

    // The class names drawn at the band's left edge, top to bottom.
    static const std::array<QString, kClasses> &ClassNames();
    // The newest position and change in thousands under a class name: "25.60/-1.25".
    static QString ValueText(double position, double change);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Chart_MAfterDraw();
    void fitTextStrip();
};
