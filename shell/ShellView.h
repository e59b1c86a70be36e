#pragma once
// What the main window asks of the views it hosts. A view class derives from QWidget and
// from ShellView and overrides the operations it has; the others do nothing.
#include <string>

class ShellView {
public:
    virtual ~ShellView() = default;

    // The view's own contract or sector code (GBK narrow text), set before a start or reload.
    virtual void SetViewCode(const std::string &code) { (void)code; }
    virtual std::string ViewCode() const { return {}; }

    // Stop every worker of the view and wait until they have ended (TFrm_KX and TFrm_KX_BK:
    // ThreadKTerminate; TFrm_FS: StopRefreshThread).
    virtual void StopViewWorkers() {}
    // Clear and start the workers on the view's code (ThreadKStart; StartRefreshThread).
    virtual void StartViewWorkers() {}
    // Show another code: hosts call this on every selection (a row click). The default stops the
    // workers, sets the code and starts them; a view that can switch without waiting for its worker
    // (a pending code its worker picks up) overrides it, so the host's click never blocks.
    virtual void RetargetView(const std::string &code)
    {
        StopViewWorkers();
        SetViewCode(code);
        StartViewWorkers();
    }

    // What a composite page writes into a view it hosts: the instance name kept beside the caption
    // (InstanceName, or HostName where the class calls it so), the number of newest bars a chart
    // shows before the user zooms (visibleBars, VisibleBars, DefaultBars, InitialBarCount), and
    // whether a K-line view shows its right-hand column.
    virtual void SetInstanceName(const std::string &name) { (void)name; }
    virtual void SetInitialBarCount(int bars) { (void)bars; }
    virtual void SetRightPanelVisible(bool visible) { (void)visible; }

    // Page combination (TFrm_YM): the tab its PageControl_YM shows, selecting a tab, and
    // LoadPage2..LoadPage4 for tabs 1..3.
    virtual int CombinationTab() const { return -1; }
    virtual void SetCombinationTab(int tab) { (void)tab; }
    virtual void LoadCombinationPage(int tab) { (void)tab; }

    // Combined-analysis pop-up (TFrm_PopZH): LoadViews.
    virtual void LoadViews() {}

    // Recolour from Form1->ThemeColors; the theme broadcast calls it for every open view.
    virtual void ApplyTheme() {}
    // K-line windows: dress the main chart's signal marks again from the main window's picture
    // numbers (the signal-icon dialog calls it on the window that opened it).
    virtual void ApplySignalIcons() {}
};
