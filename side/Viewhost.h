#pragma once
// How a composite page hosts a view of another folder: created once through the view factory
// under a fixed instance name (its caption), docked to fill one panel of the page and shown;
// afterwards only retargeted to a new code, which writes the code and returns (the view's own
// worker picks it up; a stopping worker ends its pending request at once, so nothing waits for a
// network time-out). A class that is not registered leaves the panel empty and is tried again
// on the next load.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

enum class THostLoad {
    None,       // the view loads on its own when shown
    BeforeShow, // write the code and load before the first show (position views)
    AfterShow,  // load once right after the first show (the market-index trend)
};

struct THostSpec {
    const char *className = "";
    const char *instanceName = "";
    int bars = 0;                // newest bars shown before the user zooms; 0 keeps the class default
    bool writeName = true;       // also write the instance name into the view
    bool hideRightPanel = false; // a K-line view without its right-hand column
    THostLoad load = THostLoad::None;
    bool retarget = true; // false: created on its code once and never retargeted
};

class THostedView {
public:
    // Creates the view in panel on first use, or retargets it to code (when the spec says so).
    // code may be null for views without a code. Returns the view (null while the class is missing).
    // setUp runs on a new view before its names are written (the sector bars learn their host).
    QWidget *Host(const THostSpec &spec, QWidget *panel, const std::string *code,
                  const std::function<void(QWidget *)> &setUp = {});
    QWidget *view() const { return view_.data(); }
    bool created() const { return !view_.isNull(); }
    // Closes the view (it frees itself).
    void Close();

private:
    QPointer<QWidget> view_;
};

// The panel's layout that a hosted view fills (made on first use).
void PrepareHostPanel(QWidget *panel);
