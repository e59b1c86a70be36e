#pragma once
// The main window's market-data members: server settings, data clients and the stores.
#include "common/CommonData.h"
#include "common/Inflate.h"
#include "common/Scopedlock.h"
#include "data/Datafetcher.h"
#include "data/Datatypes.h"
#include "data/Feedclock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// How the data server answers the refresh: the wall-clock time (ms since the epoch) of the last
// good tick reply and the failed tick fetches since. Written by the refresh threads, read by the
// status bar.
struct TFeedHealth {
    std::atomic<int64_t> LastGoodMs{0};
    std::atomic<int> Failures{0};
    // Since when (steady clock, ms) the server has left a refresh request unanswered; 0 while every
    // request it was asked has been answered. A frozen server holds a request for the whole of its
    // time-out (up to 10 s over HTTP) and fails none meanwhile: this tells it while it waits.
    std::atomic<int64_t> UnansweredSinceMs{0};
    void Good();
    void Failed() { Failures.fetch_add(1, std::memory_order_relaxed); }
    // A refresh request goes out: the wait counts from the first one left unanswered.
    void Asking();
    // The server answered a request (its body came, whatever it holds).
    void Answered() { UnansweredSinceMs.store(0, std::memory_order_relaxed); }
    // How long the server has left a request unanswered by now (0: it is not).
    int64_t UnansweredForMs() const;
    static int64_t SteadyMs();
};

struct TMainData : TCommonData {
    // Data server and file hosts; the sign-in replaces the defaults with the chosen server line.
    std::string ServerAddress = "127.0.0.1";
    int UdpPort = 16010;
    int TcpPort = 10051;
    int SpareTcpPort = 10050;                      // only the spare TCP client of the K-line views
    std::string FileHost = "127.0.0.1:10070";      // every HTTP data file but the three below
    std::string StatsFileHost = "127.0.0.1:10070"; // fullsx, sx10 and cc10 files, position statistics
    std::string UrlStem;
    // Transports of the three data streams, compared exactly ("HTTP", "TCP", "UDP").
    std::string AllDataProtocol = "HTTP";
    std::string NewDataProtocol = "HTTP";
    std::string TickProtocol = "UDP";

    // Data clients: built by CreateDataClients at sign-in; the update-log client by the constructor.
    std::unique_ptr<TDataFetcher> AllDataTcpClient;
    std::unique_ptr<TDataFetcher> NewDataTcpClient;
    std::unique_ptr<TDataFetcher> TickTcpClient;
    std::unique_ptr<TDataFetcher> TickUdpClient;
    std::unique_ptr<TDataFetcher> DataHttpClient;
    std::unique_ptr<TDataFetcher> UpdateLogHttpClient = std::make_unique<TDataFetcher>("127.0.0.1", 10070, "http", 5000);

    // Stores. BarStore: global lock 0; OsrStore: lock 1; TickStore and ProductTickStore: lock 2;
    // IndexBarStore: lock 3. FullsxStore and Cc10Store are written by the slow refresh thread
    // while views read them, so each has a lock of its own (FullsxStoreLock, Cc10StoreLock).
    TBarStore BarStore;
    TBarStore IndexBarStore;
    TOsrStore OsrStore;
    TTickStore TickStore;
    TTickStore ProductTickStore;
    TFullsxStore FullsxStore;
    TCc10Store Cc10Store;
    // The last line logged for each tick file's refused values (lock 2): the feed sends the same
    // files every second, and the same refusal is logged once, not every second.
    std::string TickRefusalLogged[2];
    // What each tick file's last fetched body was and how its apply left the store (lock 2). The
    // feed sends both files every second, and the market moves far less often: a body byte for
    // byte the last one, while the store stands as that apply left it, would write nothing, and
    // is neither inflated nor read again. A hand edit of the store must raise its count too.
    // A body that gave no lines (refused for its size, damaged) writes nothing whatever the store
    // holds: the same body again is not inflated again, told by its size and checksum (a refused
    // body may be megabytes, and is not kept). Nor is it downloaded again on the fast refresh's
    // passes: a reply that announces the refused body's length is declined before its body, until
    // the slow refresh's reload takes the file whole.
    struct TTickBodySeen {
        std::string Body; // a body that gave lines
        uint64_t Version = 0;
        size_t Records = 0;
        bool Read = false; // whether that body gave lines
        bool Valid = false;
        size_t Size = 0;       // a body that gave none: its size
        uint64_t Sum = 0;      // and checksum
        size_t Announced = 0;  // the length its reply announced before it (0: none did)
        bool TooLarge = false; // refused at the fetch, larger than any tick file (no body, no sum)
        int RefusedInARow = 0; // fetches in a row that met a refused body (up to 5)
        int DeclinePasses = 0; // fast passes still to decline a body of the refused length
    };
    TTickBodySeen TickBodySeen[2];
    // Per tick file (0: bctick.cps, 1: bctick2.cps): the compressed size of its last body (0: none
    // yet), which tells whether one UDP file reply can carry it, and its failed fetches in a row.
    std::atomic<size_t> TickFileBytes[2]{};
    std::atomic<int> TickFileMisses[2]{};
    // Tick files that failed on several passes in a row (bit 0: bctick.cps, bit 1: bctick2.cps),
    // for the status bar, until they come again.
    std::atomic<unsigned> MissingTickFiles{0};
    mutable std::mutex FullsxStoreLock;
    mutable std::mutex Cc10StoreLock;

    // What a compressed data file may inflate to (absolute cap and ratio to its size); a file
    // beyond either is refused whole. CreateDataClients reads the settings config2 [data]
    // inflate_cap_mb and inflate_max_ratio.
    vt::InflateLimits Inflate;

    TFeedHealth FeedHealth;
    // The market's own minute as the feed's files show it (written by the fast refresh's merges,
    // read by every thread): what a server sends is held to it.
    vtdata::TFeedClock FeedClock;
    // Bulk kinds whose download was refused for its size (bit: the kind code), for the status bar;
    // each refusal is logged the first time only.
    std::atomic<uint64_t> RefusedKinds{0};

    // Change counts of the stores: every writer raises its store's count after a write that
    // changed something, under the store's lock, so a reader can skip work whose input has not
    // moved (comparing a count, not the data).
    std::atomic<uint64_t> BarStoreVersion{0};  // BarStore, lock 0
    std::atomic<uint64_t> TickStoreVersion{0}; // TickStore, lock 2
    // A write that may have changed any series (a bulk load, a test's hand edit).
    void BarStoreChanged()
    {
        BarStoreWholeChange.store(BarStoreVersion.fetch_add(1, std::memory_order_acq_rel) + 1, std::memory_order_release);
    }
    void TickStoreChanged() { TickStoreVersion.fetch_add(1, std::memory_order_release); }

    // A write of the one series `s` (a merged bar, a refreshed derived bucket), under lock 0: the
    // series keeps the count, so a reader that looked at count `seen` visits only the series
    // moved since instead of every contract.
    void BarSeriesChanged(TKSeries &s)
    {
        VT_ASSERT_LOCK_HELD(0);
        s.Changed.Count = BarStoreVersion.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    // Under lock 0: whether `s` may have changed since the count `seen` (kNeverSeen: never looked).
    static constexpr uint64_t kNeverSeen = ~uint64_t(0);
    bool BarSeriesMovedSince(const TKSeries &s, uint64_t seen) const
    {
        VT_ASSERT_LOCK_HELD(0);
        return seen == kNeverSeen || s.Changed.Count > seen || BarStoreWholeChange.load(std::memory_order_acquire) > seen;
    }
    std::atomic<uint64_t> BarStoreWholeChange{0}; // BarStoreVersion of the last BarStoreChanged

    // Readers that keep state over the bars before a series' newest (the derived periods, the
    // sector and composite index bars, the quote statistics) tell the count they last read the
    // store at, their `seen`: a series' rewrite stamp keeps the oldest bar rewritten until each of
    // them has read past it, so one that reads less often than the rewrites come misses none.
    enum TBarReader { kDerivedReader, kSectorReader, kCompositeReader, kStatsReader, kBarReaders };
    std::atomic<uint64_t> BarReadersSeen[kBarReaders]{}; // seen + 1; 0: that reader has not read
    void BarsReadUpTo(TBarReader reader, uint64_t seen)
    {
        BarReadersSeen[reader].store(seen == kNeverSeen ? 0 : seen + 1, std::memory_order_release);
    }
    // Under lock 0: a write of `s` that changed its bars from `from` on, more than its newest.
    void BarSeriesRewritten(TKSeries &s, const TTimeCode &from)
    {
        VT_ASSERT_LOCK_HELD(0);
        uint64_t floor = kNeverSeen;
        for (const auto &seen : BarReadersSeen)
            if (const uint64_t v = seen.load(std::memory_order_acquire); v != 0)
                floor = std::min(floor, v - 1);
        TTimeCode oldest = from;
        if (s.Changed.Rewrite > floor && !s.Changed.RewriteFrom.empty() && s.Changed.RewriteFrom < oldest)
            oldest = s.Changed.RewriteFrom; // a reader has not seen that one yet
        BarSeriesChanged(s);
        s.Changed.Rewrite = s.Changed.Count;
        s.Changed.RewriteFrom = oldest;
    }
    // Under lock 0: the oldest bar of `s` rewritten since the count `seen`, or null when no write
    // since changed more than its newest bar (and for a reader that never looked: it reads all).
    static const TTimeCode *BarsRewrittenSince(const TKSeries &s, uint64_t seen)
    {
        VT_ASSERT_LOCK_HELD(0);
        return seen != kNeverSeen && s.Changed.Rewrite > seen ? &s.Changed.RewriteFrom : nullptr;
    }

    // The bars a newer bar passed before the incremental file settled them, asked of the data
    // server by BC_New_Data over NewBarUdpClient (fast refresh thread): each series once, from its
    // oldest such bar to its newest. Pending is kept under lock 0.
    struct TPendingSettle {
        TTimeCode From, Through; // the oldest and the newest bar passed unsettled
        int Misses = 0;          // passes whose first request went unanswered while it waited
    };
    struct TNewBarSettling {
        std::map<std::pair<std::string, std::string>, TPendingSettle> Pending; // (code, period)
        int64_t QuietUntilMs = 0;          // steady clock: after an unanswered request, none before this
        std::atomic<uint64_t> Requests{0}; // bar requests sent
        std::atomic<uint64_t> Settled{0};  // series whose bars a reply changed
    } NewBarSettling;
    std::unique_ptr<TDataFetcher> NewBarUdpClient;

    // The bar series the views show now, as (code, period) keys told by their workers at each pass
    // that copies the series out of the store (any thread): the settling of passed bars asks for
    // these first, and for the rest of the store only a few a pass.
    class TSeriesOnScreen {
    public:
        static constexpr int64_t kShownMs = 15000; // a mark this old no longer counts
        void Showing(const std::string &code, const std::string &period) const;
        bool Shown(const std::string &code, const std::string &period) const;

    private:
        mutable std::mutex lock_;
        mutable std::map<std::pair<std::string, std::string>, int64_t> marks_; // steady ms
    } SeriesOnScreen;

    // Byte total announced by the supplement download.
    double SupplementTotalBytes = 100;
};
