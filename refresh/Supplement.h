#pragma once
// The "补充数据" menu and the K-line window's "重新获取数据": one data kind downloaded again
// on a worker, one run at a time, with the main window's progress panel showing meanwhile.
#include <QString>
#include <functional>
#include <string>

class TForm1;
enum class TSupplementResult;

// Starts a run of that kind. False while another run is going: then nothing is fetched, `done`
// runs at once with false, and the user is told that the other run is still going
// (SupplementBusyText). Otherwise `done` runs on the GUI thread after the run, with true when the
// stores were updated.
bool StartSupplement(TForm1 &form, const std::string &kind, std::function<void(bool ok)> done = {});
bool SupplementRunning(TForm1 &form);

// What a run that did not store shows the user; empty for a good run. status: the reply's HTTP
// status (a ServerError's).
QString SupplementFailureText(TSupplementResult result, const std::string &kind, int status = 0);
// What a request while a run of `running` goes on tells the user.
QString SupplementBusyText(const std::string &running);
// What the progress panel says after a good run, for SupplementDoneNoteMs before it goes.
QString SupplementDoneText(const std::string &kind);
inline constexpr int SupplementDoneNoteMs = 1500;

// Binds the supplement menu of the main window to StartSupplement.
void InstallSupplement(TForm1 &form);
