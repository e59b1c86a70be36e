#pragma once
// TFrm_BK_QS: the sector trend window. Its top half compares the sectors on a radar
// (institutions, private funds, small traders) and in a ranking grid with two mini charts per
// sector; picking a sector in either shows that sector's daily trader-class chart below.
// A worker keeps the radar, the grid and the picked sector's chart current with the published
// statistics.
#include "sectors/Classtrendchart.h"
#include "sectors/Sectorcontext.h"
#include "sectors/Sectordata.h"
#include "sectors/Statswatch.h"
#include "sectors/Viewkit.h"
#include "shell/ShellView.h"
#include "viewkit/Viewloop.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TRadarSeries;
namespace vt {
class GridView;
}

class TFrm_BK_QS : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_BK_QS(const TSectorContext &context, QWidget *parent = nullptr);
    ~TFrm_BK_QS() override;

    // ---- members ---------------------------------------------------------------------------
    // The radar's and the grid's height, and the least the daily chart keeps below them before
    // they give way (to half of the window at the most).
    static constexpr int kTopHeight = 380, kLeastChartHeight = 300;
    std::string InstanceName;
    bool Loaded = false;
    int &DefaultBars() { return chart->DefaultBars; }
    std::vector<sectors::TSectorRadarEntry> RadarEntries; // spoke order
    std::vector<sectors::TRankingRow> RankingRows;        // grid source order
    std::string PickedId() const;
    // The daily chart of a sector: its statistics, then its live trading day from its members' quotes.
    sectors::TClassTrend BuildTrend(const TFullsxStore &stats, const std::string &id) const;

    // ---- controls ----------------------------------------------------------------------------
    QWidget *Panel_Tab = nullptr;
    QPushButton *scGPButton8 = nullptr, *scGPButton9 = nullptr; // "板块谱图" (grid), "板块雷达" (radar)
    QStackedWidget *PageViewer_Top = nullptr;
    QWidget *PageViewerPage_1 = nullptr, *PageViewerPage_2 = nullptr;
    TChart *Chart_LD = nullptr;
    TRadarSeries *Series_LD1 = nullptr, *Series_LD2 = nullptr, *Series_LD3 = nullptr;
    vt::GridView *cxGrid_QX = nullptr;
    TClassTrendChart *chart = nullptr; // Chart_M with its panels and tools

    // ---- operations ----------------------------------------------------------------------------
    // Shows the daily chart of a sector id or "dp" (GUI thread) and names it in the title.
    void LoadSectorChart(const std::string &id);
    void LoadRadar(const std::vector<sectors::TSectorRadarEntry> &entries);
    void LoadRankingGrid(const std::vector<sectors::TRankingRow> &rows);
    void RadarClick(int pointIndex);
    void GridRowClick(int displayRow);
    // Rows the grid shows and the sector id of a shown row ("" outside).
    int GridRowCount() const;
    std::string GridRowId(int displayRow) const;
    void ApplyTheme() override;

    // ShellView: a chosen sector (the sector double-click) is picked like a click in the grid.
    void SetViewCode(const std::string &code) override { LoadSectorChart(code); }
    std::string ViewCode() const override { return PickedId(); }
    void SetInstanceName(const std::string &name) override { InstanceName = name; }
    void SetInitialBarCount(int bars) override { DefaultBars() = bars; }

    TStatsWatch &Watch() { return *watch_; }
    // Told of every pick (a host page points its other views at the sector).
    std::function<void(const std::string &id)> onSectorPicked;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void buildRadar();
    void buildGrid();
    std::string nameOf(const std::string &id) const;

    TSectorContext ctx_;
    std::unique_ptr<TStatsWatch> watch_;
    mutable std::mutex pickLock_;
    std::string pickedId_;
    TWorkerCaption caption_{"Frm_BK_QS"};
    TOpenFormEntry openEntry_;
};
