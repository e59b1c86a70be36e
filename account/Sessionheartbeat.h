#pragma once
// The session heartbeat: every 10 seconds the account's token in the user database is compared
// with the token of this sign-in; equal, the last-seen time is stamped; replaced by a later
// sign-in elsewhere, `tokenCheckFailed` runs on the GUI thread (it tells the user and ends
// the program). The thread keeps a database connection of its own.
#include "account/UserDb.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <functional>
#include <string>

struct TSessionHeartbeatConfig {
    TUserDbSettings Db;
    QString ProductCode = QStringLiteral("vtr8");
    int SleepMs = 10000;
};

// Removes the characters below code 33 at both ends, as a fixed-width column pads them.
QString TrimTokenText(const QString &token);

// IdThread_GXRun. `userName` and `token` are copied at the start of every pass.
void RunSessionHeartbeat(TWorkerThread &thread, const std::atomic<bool> &running, const TSessionHeartbeatConfig &config,
                         const std::function<std::string()> &userName, const std::function<std::string()> &token,
                         const std::function<void()> &tokenCheckFailed);
