#pragma once
// What the account layer keeps beside the main window: the user-database settings, the GUI
// thread's own connection, the secret store, the calls of the staged start-up into the layers
// below, and the hooks that layers above (the refresh threads) and tests plug in.
#include "account/Secretstore.h"
#include "account/UserDb.h"
#include "data/Bulkload.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TForm1;
class TNewsAlert;

// The start-up's calls into the data, engine and common layers; an unset call is left out.
// InitialBC runs for several bulk kinds at once, on workers of the start-up; the other calls run
// one at a time.
struct TStartupSteps {
    std::function<void(TForm1 &)> DownloadCodeTable, LoadCodeTable, LoadSectorDefs, CreateIconSettings,
        LoadIconSettings, CreateDataClients;
    std::function<void(TForm1 &, const std::string &kind)> InitialBC, BuildMergedPeriods, BuildIndexDataSets;
    std::function<void(TForm1 &)> LoadYlzcTable, ApplyToolbarVisibility, ApplyLeftLogoSetting, LoadLayoutSettings,
        ShowUpdateLog;
    std::function<double()> DpiScale;
};

struct TAccountServices;

// The calls of the layers that come after the stores (bound by StartupWiring for the real program),
// reporting to the services svc of the window they run for.
TStartupSteps DefaultStartupSteps(TAccountServices &svc);

struct TAccountServices {
    TUserDbSettings Db;
    std::unique_ptr<TSecretStore> Secrets;
    std::unique_ptr<TUserDb> GuiDb; // the GUI thread's connection (parameters, articles, password change)
    TStartupSteps Steps;

    // Started by the start-up in this order; the refresh layer sets the first two.
    std::function<void(TForm1 &)> StartSlowRefresh, StartFastRefresh;

    // Ends the program after a failed token check (exit code 9). Unset: the shell's EndProcess
    // hook when set, else the application's event loop ends with that code.
    std::function<void(int code)> ExitProgram;
    // Plain message boxes. Unset: the shell's Message hook, else a QMessageBox.
    std::function<void(const QString &text)> Message;

    int HeartbeatSleepMs = 10000;
    int NewsSliceMs = 200;
    int NewsSlices = 500;

    // Filled by the sign-in and the start-up.
    bool SignedIn = false;
    bool StartupRunning = false;
    QString ServerLabel;
    QString Version;
    int LastProgress = 0;
    // The reference parameters as the data stages read them on their worker, for the start-up to
    // take once the main window is shown (empty when that read failed: it is made there then).
    std::optional<std::vector<std::pair<QString, QString>>> AiParamRows;
    // errno of a downloaded code table that could not be saved (0: saved, or nothing to save): the
    // start-up then says which folder and why, instead of blaming the network.
    int CodeTableSaveError = 0;
    // How each bulk kind's load ended, as the start-up's loads report it (several at once), for the
    // start-up to tell the trader when a file host gave none of its files.
    std::mutex BulkOutcomesLock;
    std::map<std::string, TBulkOutcome> BulkOutcomes;

    TNewsAlert *Alert = nullptr; // owned by the main window
};

// The services of this main window, made on first use and freed with the window. GUI thread only:
// it looks among the window's children and may add one; a worker is handed the services instead.
TAccountServices &AccountServices(TForm1 &form);

void ShowMessageText(TForm1 &form, const QString &text);
void EndProgram(TForm1 &form, int code);
