#pragma once
// The status bar's word on the data server: the time of the last good reply, or a warning once
// several fetches in a row have failed.
#include <QString>
#include <cstdint>

struct TFeedStatus {
    QString Text;
    bool Warning = false;
};

// Failures in a row before the status bar warns (the fast refresh fetches two tick files a pass).
constexpr int kFeedWarnFailures = 4;

// lastGoodMs: ms since the epoch of the last good reply (0: none yet); failures since then.
TFeedStatus FeedStatusText(int64_t lastGoodMs, int failures);
