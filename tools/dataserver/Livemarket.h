#pragma once
// The --live market clock of the data server: each step moves the market one minute on in its
// sessions (one clock for every contract); each contract of the data root's code table that
// trades in that minute gets a bar, extending the per-contract files, and the incremental, tick
// and snapshot files are rewritten, so incremental requests and refresh threads see the market
// move. A contract outside its sessions (no night session at night) stands at its last quote.
// Every bulkEvery steps the bulk files are rebuilt from the per-contract files, so a periodic
// bulk reload does not take the market back to where the demo data began. The rebuild runs on a
// thread of its own: at the size of a large market it reads and compresses a gigabyte of text, a
// minute's work, and the clock goes on meanwhile (it only waits, at a contract's files, for the
// rebuild to finish reading the one file it reads at that moment).
// When a trading day closes (the step into the next one), the day's statistics come out before
// the new day's first minute, as a real data server publishes them after the close.
// Each step also writes the clock's state, kStatusFile under the root, for scripts that need a
// contract trading now (see statusText).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace dataserver {

class DayStats;

class LiveMarket {
public:
    // rebuildPauseMs (when given) tells how much longer each rebuild of the bulk files is to take.
    LiveMarket(std::string root, uint64_t seed, int bulkEvery = 20, std::function<int()> rebuildPauseMs = {});
    ~LiveMarket(); // a rebuild under way stops at its next file
    // One minute on; asks for a rebuild of the bulk files when one is due, without waiting for it.
    void step();
    // Waits until the bulk files are rebuilt as far as the steps so far asked for.
    void waitForBulkFiles();
    int steps() const { return steps_; }
    // Bars of each period the incremental bar files carry per contract (Options::liveNewBars).
    void setIncrementalBars(int bars) { incrementalBars_ = bars; }
    // Steps on at once (no rebuild of the bulk files on the way) until the market's clock reads
    // hhmm, then rebuilds them and waits: a market started shortly before a session's end. False
    // when no minute of a week's sessions reads hhmm.
    bool moveTo(int hhmm);
    // The market's minute as a time code (yyMMddhhmm).
    std::string minute();

    static constexpr const char *kStatusFile = "live-market.json";

private:
    struct Contract;
    void load();
    void rebuildLoop();
    void rebuildBulkFiles();
    void askForRebuild();
    void publishDayStats(int64_t day);
    std::string statusText() const; // under lock_
    static void appendQuoteLines(const Contract &c, std::string &tick1, std::string &tick2);
    // The contract's held deals appended to its tick list and its quote written after them.
    void writeDealsAndQuote(const Contract &c, uint64_t &rng);
    std::string root_;
    uint64_t seed_;
    uint64_t rng_;
    int bulkEvery_;
    int incrementalBars_ = 2;
    std::function<int()> rebuildPauseMs_;
    std::vector<std::unique_ptr<Contract>> contracts_;
    std::vector<std::string> sessions_; // the night keys of the listed contracts
    int64_t marketDay_ = 0;             // the market's minute: the newest a contract has reached
    int marketHhmm_ = 0;
    bool loaded_ = false;
    int steps_ = 0;
    std::mutex lock_;                    // the market's state; held for a whole step
    std::unique_ptr<DayStats> dayStats_; // read at the first close
    std::atomic<bool> movingOn_{false};  // moveTo runs: the bulk files wait for its end
    bool keepDealsAndQuote_ = true;      // under lock_: the step writes its deals and quote files

    std::mutex rebuildLock_;
    std::condition_variable rebuildWake_, rebuildDone_;
    bool rebuildDue_ = false, rebuilding_ = false; // under rebuildLock_
    std::atomic<bool> stopping_{false};
    std::thread rebuilder_; // started with the first rebuild
};

} // namespace dataserver
