#pragma once
// What the intraday window TFrm_FS and its compact form TFrm_FS_JH share: the main chart with the
// price and average lines, night band and reference line, the legend strip with the day / night /
// all buttons, the refresh worker (prepare, fetch, compute, draw, adapt), cursors over the charts,
// time-axis captions, the price scale around the reference price and the theme colours.
// The two windows differ in their lower charts and in a few settings.
#include "chart/Chart.h"
#include "chart/PaintBox.h"
#include "chart/SeriesKinds.h"
#include "platform/DateTime.h"
#include "data/Datafetcher.h"
#include "intraday/Fspass.h"
#include "platform/WorkerThread.h"
#include "shell/ShellView.h"
#include "shell/ThemeColors.h"
#include "viewkit/Viewloop.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TLegendRow;
class QLabel;
class QPushButton;
struct TMainData;

// What an intraday window reads of the main window; IntradayContextFromMainWindow fills it from
// Form1, tests fill it themselves.
struct TIntradayContext {
    TMainData *data = nullptr;                        // server, code table, OsrStore (lock 1), TickStore (lock 2)
    const TThemeColors *theme = nullptr;              // read at colouring and drawing time
    std::function<bool(const std::string &)> isShown; // ShownForms, safe on a worker thread
    std::function<void(QWidget *)> registerOpen, unregisterOpen;
    // The main window's article viewer (an empty id: the viewer's line that there is none).
    std::function<void(const std::string &id, double width, double height)> openArticle;
    std::string defaultCode; // the contract of product "rb"
};

// What differs between the two windows.
struct TIntradaySettings {
    std::string logPrefix; // "<fs - " or "<fsmini - "
    fs::TFsLineSettings lines;
    bool compact = false;    // time-axis table and amplitude sign
    bool seedAtStart = true; // the full window copies the store once per start; the compact one every pass
    QString avgSeriesName;   // "Series_JJ" or "Series_BBD"
};

namespace fs {
// The report of a timed pass: the local date and time, " 计算完毕  ", the milliseconds, "ms  ".
QString TimedPassText(TDateTime now, long long elapsedMs);
} // namespace fs

class TIntradayView : public QWidget, public ShellView {
    Q_OBJECT
public:
    TIntradayView(const TIntradayContext &context, const TIntradaySettings &settings, QWidget *parent);
    ~TIntradayView() override;

    // ---- state (GUI thread; Code and SessionKey change only while the worker is stopped) ----
    std::string Code;
    std::string SessionKey;
    std::string InstanceName; // written by some hosts beside the caption; kept only
    double RefPrice = 1000.0;
    bool WasShown = false;
    std::atomic<bool> Running{false};
    fs::TSessionSlotsPtr SessionSlots = fs::SessionSlotsFor(std::string());

    // ---- controls shared by both windows --------------------------------------------------
    std::vector<TChart *> Charts;
    std::vector<TCursorTool *> CursorTools;
    std::vector<TColorBandTool *> NightBands; // ChartTool_BG_M, ChartTool_BG_F1 ..
    TChart *HoverChart = nullptr;
    TChart *Chart_M = nullptr;
    TLineSeries *Series_NEW = nullptr;
    TLineSeries *AvgSeries = nullptr; // Series_JJ / Series_BBD
    TCursorTool *ChartTool_M = nullptr;
    TColorLineTool *ChartTool_Bal = nullptr;
    QWidget *Panel_Lab_M = nullptr;
    QPushButton *Button_Tool1 = nullptr, *Button_Tool2 = nullptr, *Button_Tool3 = nullptr;
    QPushButton *GPButton_M_help = nullptr;
    QLabel *Label_M_Title = nullptr;
    std::array<QLabel *, 8> MainLabels{}; // Label_M_1 .. Label_M_8
    TPaintBox *PaintBox_M2 = nullptr;

    // ---- worker ------------------------------------------------------------------------------
    void StopRefreshThread();
    void StartRefreshThread();
    // The pass on screen (GUI thread); cursors, labels and painting read only it.
    const fs::TFsPassPtr &Pass() const { return pass_; }
    int ShownCount() const { return pass_ ? pass_->ShownCount() : 0; }
    int passCount() const { return passCount_.load(); }
    // Slices of the wait between passes (10 ms shown, 100 ms not); set before a start.
    int PassSlices = 60;

    // ---- session buttons, cursors, labels -------------------------------------------------------
    void Button_Tool1Click();
    void Button_Tool2Click();
    void Button_Tool3Click();
    void ChartTool_MChange(double x);
    void SyncCursorTools(TCursorTool *source, double x);
    void SetCursorStyles(int chartIndex);
    void Chart_MDblClick();
    // The main legend strip's help glyph: the next pass of the worker is timed (prepare, fetch,
    // compute, draw, fit) and its time reported in a message box. Nothing while the worker is stopped.
    void GPButton_M_helpClick();
    // A "?" without an article of its own says so in the viewer's one line rather than nothing.
    void ShowNoArticle();
    // The crosshair's tags: the value at the mouse height on the right axis of the chart under it,
    // and under the cursors' line on the main chart's time axis the minute the legends show (the
    // market's minute nearest the line). Shown only while the cursors are on.
    QLabel *Label_X = nullptr, *Label_Y = nullptr;
    void ShowCursorTags(TChart *chart, int x, int y);
    void HideCursorTags();
    // The tags shown put again where their value and the cursors' line are now (a chart resized
    // under them, a pass that brought a minute nearer the line).
    void PlaceCursorTags();
    void coverAxesWithTags();
    void DrawTimeAxisLabels(TChart *chart);
    void AlignMainAxes(TChart *chart, int divisions);
    virtual void ShowLabelsAt(int index);
    // After a pass: the legends of the newest minute, or with the cursors on of the minute under
    // them, read from the new pass.
    void ShowLabelsAfterPass();
    // The state a script reads: vtCrosshairBar (the time, price and average of the minute under
    // the cursors, empty when they are off), vtNewestMinute (the time code of the newest minute)
    // and vtRefPrice (the reference price the zero line and the per-cent scale stand on, with
    // vtCode the contract).
    void publishCursorMinute(int index);
    virtual void AdaptCharts() = 0;
    // The parts every intraday view has in the record's colours; a view colours its own parts in
    // its override after these, and then calls RedrawInTheme.
    void ApplyTheme() override;
    // Once shown: the pass held drawn again in the colours just applied (per-point colours, axis
    // labels and legends were drawn with the old ones).
    void RedrawInTheme();

    // ---- ShellView -----------------------------------------------------------------------------
    void StopViewWorkers() override { StopRefreshThread(); }
    void StartViewWorkers() override { StartRefreshThread(); }
    void SetInstanceName(const std::string &name) override { InstanceName = name; }

    const TThemeColors &Theme() const;
    const TIntradayContext &Context() const { return ctx_; }

protected:
    // The GUI steps of a start (one hand-over) and of every pass (two hand-overs).
    virtual void PrepareIntradayView();
    virtual void DrawIntradaySeries() = 0;
    // The draw hand-over: a pass for the window's own contract becomes the pass on screen, then drawn.
    void publishPass(const fs::TFsPassPtr &pass);
    // The code the next start shows: Code itself, or the compact window's PendingCode.
    virtual std::string CodeForStart() const { return Code; }

    // A legend strip along a chart's top edge: controls left to right, a stretch, then the right box.
    struct TLegendStrip {
        QWidget *panel = nullptr;
        TLegendRow *row = nullptr;
        QFont font;
    };
    TLegendStrip makeStrip(TChart *chart, const QString &name);
    QPushButton *addHelpGlyph(TLegendStrip &strip, const QString &name);
    // What is added after this stands against the strip's right edge.
    void addStretch(TLegendStrip &strip);
    // A strip label: left-aligned with a 5-pixel margin inside it (widths fitted with kLabelMargin more).
    QLabel *addStripLabel(TLegendStrip &strip, const QString &name, const QString &text, bool visible);
    static constexpr int kLabelMargin = 5;
    // Labels name + "1" .. name + "8" with their design captions; the first `shown` are visible.
    std::array<QLabel *, 8> addValueLabels(TLegendStrip &strip, const QString &name,
                                           const std::array<const char *, 8> &captions, int shown);
    // The separator paint box: at 45 from the left of a left box, 46 from the right of a right box.
    TPaintBox *addSeparatorBox(TLegendStrip &strip, const QString &name, bool left);

    // Builds the main chart and its strip inside parent; the subclass places it.
    void buildMainChart(QWidget *parent);
    // A chart with the settings every intraday chart shares, its cursor and its night band.
    TChart *makeChart(QWidget *parent, const QString &suffix);
    // Fills a line series from the pass (begin update, clear, points, end update).
    void fillSeries(TChartSeries *s, const std::vector<double> &y, const std::function<QColor(size_t)> &colour = {});
    // After-draw of one chart: axis lines, on the main chart the coloured price and percent labels.
    void paintChartDecorations(TChart *chart, bool shortenRight);
    void fitStrip(QWidget *strip, TChart *chart);
    void log(const std::string &rest) const;
    // A host named another contract: a reply still on its way for the old one is dropped.
    void NoteRetarget() { ++target_; }
    // The code for the next start (CodeForStart) has changed: a running worker drops its pending
    // request and starts over on it without being stopped, so the caller never waits for it.
    void RestartOnPendingCode();
    // The main window's stores, read without inserting; empty or 0 for an unknown code.
    std::string nightKeyOf(const std::string &code) const;
    std::string priceFormatOf(const std::string &code) const;
    std::string displayNameOf(const std::string &code) const;

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Runs once, on the first show, before the worker starts (the full window lays out its stack).
    virtual void BeforeFirstStart() {}
    void FormShow();
    // The session key and slots follow a button; only while the worker is stopped.
    void pressSessionButton(QPushButton *button, fs::TSessionButton which);

    TIntradayContext ctx_;
    TIntradaySettings settings_;
    int labelIndex_ = -1; // the minute the legends show, so a theme switch recolours them there

private:
    void runWorker(TWorkerThread &t);
    void fetchIntradayData();
    std::string captionForWorker() const;
    // The contract's previous settlement in the quotes (lock 2), 0 without a quote.
    double referencePrice(const std::string &code) const;
    // The reference of the day shown: RefPrice, the zero line and vtRefPrice (GUI thread).
    void setReference(double ref);

    std::unique_ptr<TDataFetcher> Fetcher;
    std::unique_ptr<TWorkerThread> IdThread_ZLT;
    fs::TFsPassPtr pass_;
    bool syncing_ = false;
    // The value the value tag shows and the chart it stands on (the one the mouse last moved over);
    // none while the tags are hidden.
    QPointer<TChart> tagChart_;
    double tagValue_ = 0;

    // Worker-owned while it runs; written by the start hand-over while the worker waits.
    TOsrSeries heldSeries_;
    bool firstPassDone_ = false;
    std::string workerCode_, workerKey_;
    fs::TSessionSlotsPtr workerSlots_;
    double workerWeight_ = 0;
    // The records the pass on screen was computed from: a pass over the same records is skipped.
    TOsrSeries drawnSource_;
    double drawnRef_ = 0;
    bool drawnValid_ = false;
    // Bumped whenever the window takes up another contract: a reply asked for before is dropped.
    std::atomic<unsigned> target_{0};
    // Raised by the help glyph, taken by the worker at the start of its next pass.
    std::atomic<bool> timedPassAsked_{false};
    std::string preparedCode_; // the contract of the last preparation (GUI thread)
    void showTimedPassReport(long long elapsedMs);
    // Raised by RestartOnPendingCode, cleared by the worker when it starts over.
    std::atomic<bool> restart_{false};

    std::atomic<int> passCount_{0};
    TWorkerCaption caption_{""};
};
