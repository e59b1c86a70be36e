#pragma once
// The news poll: the twenty newest rows of the news table, read on the news thread over a
// connection of its own and handed to the GUI thread as a finished snapshot.
#include "account/UserDb.h"
#include "platform/DateTime.h"
#include "platform/WorkerThread.h"

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct TNewsSnapshot {
    std::vector<std::array<std::string, 4>> Rows; // dat, lx, bt, nr (GBK), newest first
    bool HasLatest = false;                       // at least one row: the fields below are new
    std::string LatestDate, LatestTitle, LatestBody;
    TDateTime LatestStamp = 0;
};

// Reads one snapshot; throws TUserDbError on a database failure.
TNewsSnapshot ReadNewsSnapshot(TUserDb &db, int limit = 20);
// "yyyy-MM-dd hh:mm:ss" read as a date-time; a text that does not convert gives 2000-01-01.
TDateTime NewsTextToDateTime(const std::string &text);

struct TNewsPollConfig {
    TUserDbSettings Db;
    QString ProductCode = QStringLiteral("vtr8");
    int SliceMs = 200;
    int Slices = 500;
};

// IdThread_ZXRun: a snapshot is read, then `publish` runs on the GUI thread with it; a failed
// pass is dropped without a word.
void RunNewsPoll(TWorkerThread &thread, const std::atomic<bool> &running, const TNewsPollConfig &config,
                 const std::function<void(const TNewsSnapshot &)> &publish);
