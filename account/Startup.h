#pragma once
// The staged data start-up that follows a good sign-in: base data, the bulk data sets stage by
// stage, derived periods and index sets, the worker threads, the main window, the reference
// parameters, the error-log trim, the update log and the news poll.
#include <QRect>
#include <QString>

#include <functional>

class TForm1;
class TWorkerThread;

// One stage of the progress: text, caption (empty: unchanged), bar value after it.
struct TStartupStage {
    const char *Text;
    const char *Caption;
    const char *Kind;
    int Bar;
};
// The bulk stages in their order ("osr" .. "tick2").
extern const TStartupStage kBulkStages[11];

// What the start-up reports to the window that shows it (the sign-in dialog) and asks of it, all on
// the GUI thread: the start-up knows no widget of that window.
struct TStartupProgress {
    // A stage begins: its text and the sign-in button's caption ("登  录 22%").
    std::function<void(const QString &text, const QString &caption)> stage;
    // The progress bar's value after a stage.
    std::function<void(int value)> bar;
    // The data stages are over, through or stopped: the button reads "登  录" again.
    std::function<void()> stagesEnded;
    // The start-up is through and the main window shown: the dialog closes.
    std::function<void()> finished;
    // Whether the user has closed the window meanwhile (the start-up then ends before any thread starts).
    std::function<bool()> closeRequested;
    // The worker of the data stages while they run, then null: closing the window stops it.
    std::function<void(TWorkerThread *worker)> running;
};

void RunStagedStartup(const TStartupProgress &progress, TForm1 &form);
// Steps 1 to 6 (base data, bulk stages, derived periods, index sets, levels) on a worker while the
// dialog stays responsive; false when the dialog was closed meanwhile (the worker is stopped then)
// or when the code table could be neither downloaded nor read (the user has been told).
bool RunDataStages(const TStartupProgress &progress, TForm1 &form);

// Nine tenths of the screen, centred, 30 pixels left for the task bar.
QRect MainWindowGeometry(int screenWidth, int screenHeight);

// The session heartbeat and the news poll threads of the main window.
void StartSessionHeartbeat(TForm1 &form);
void StartNewsPoll(TForm1 &form);
// TokenCheckFailed: tells the user and ends the program with exit code 9.
void TokenCheckFailed(TForm1 &form);
