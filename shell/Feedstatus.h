#pragma once
// The status bar's word on the data server: the time of the last good reply, or a warning once
// several fetches in a row have failed or a request has waited too long for its answer.
#include <QString>
#include <cstdint>

struct TFeedStatus {
    QString Text;
    bool Warning = false;
};

// Failures in a row before the status bar warns (the fast refresh fetches two tick files a pass).
constexpr int kFeedWarnFailures = 4;

// How long the server may leave a refresh request unanswered before the status bar warns: beyond
// the UDP time-out (2 s), which a live server's replies never come near, and short enough that a
// frozen server is told within 5 s whatever transport is waiting on it (TCP 5 s, HTTP 10 s).
constexpr int64_t kFeedStallMs = 2500;

// lastGoodMs: ms since the epoch of the last good reply (0: none yet); failures since then;
// unansweredForMs: how long the server has left a request unanswered (0: none waits).
TFeedStatus FeedStatusText(int64_t lastGoodMs, int failures, int64_t unansweredForMs = 0);
