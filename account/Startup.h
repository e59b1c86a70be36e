#pragma once
// The staged data start-up that follows a good sign-in: base data, the bulk data sets stage by
// stage, derived periods and index sets, the worker threads, the main window, the reference
// parameters, the error-log trim, the update log and the news poll.
#include <QRect>
#include <QString>

class TForm1;
class TFrm_Login;

// One stage of the progress: text, caption (empty: unchanged), bar value after it.
struct TStartupStage {
    const char *Text;
    const char *Caption;
    const char *Kind;
    int Bar;
};
// The bulk stages in their order ("osr" .. "tick2").
extern const TStartupStage kBulkStages[11];

void RunStagedStartup(TFrm_Login &dialog, TForm1 &form);
// Steps 1 to 6 (base data, bulk stages, derived periods, index sets, levels) on a worker while the
// dialog stays responsive; false when the dialog was closed meanwhile (the worker is stopped then)
// or when the code table could be neither downloaded nor read (the user has been told).
bool RunDataStages(TFrm_Login &dialog, TForm1 &form);

// Nine tenths of the screen, centred, 30 pixels left for the task bar.
QRect MainWindowGeometry(int screenWidth, int screenHeight);

// The session heartbeat and the news poll threads of the main window.
void StartSessionHeartbeat(TForm1 &form);
void StartNewsPoll(TForm1 &form);
// TokenCheckFailed: tells the user and ends the program with exit code 9.
void TokenCheckFailed(TForm1 &form);
