#pragma once
// The --live market clock of the data server: each step moves the market one minute on in its
// sessions (one clock for every contract); each contract of the data root's code table that
// trades in that minute gets a bar, extending the per-contract files, and the incremental, tick
// and snapshot files are rewritten, so incremental requests and refresh threads see the market
// move. A contract outside its sessions (no night session at night) stands at its last quote.
// Every bulkEvery steps the bulk files are rebuilt from the per-contract files, so a periodic
// bulk reload does not take the market back to where the demo data began.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dataserver {

class LiveMarket {
public:
    LiveMarket(std::string root, uint64_t seed, int bulkEvery = 20);
    ~LiveMarket();
    void step();
    int steps() const { return steps_; }

private:
    struct Contract;
    void load();
    void rebuildBulkFiles();
    static void appendQuoteLines(const Contract &c, std::string &tick1, std::string &tick2);
    std::string root_;
    uint64_t rng_;
    int bulkEvery_;
    std::vector<std::unique_ptr<Contract>> contracts_;
    std::vector<std::string> sessions_; // the night keys of the listed contracts
    int64_t marketDay_ = 0;              // the market's minute: the newest a contract has reached
    int marketHhmm_ = 0;
    bool loaded_ = false;
    int steps_ = 0;
    std::mutex lock_;
};

} // namespace dataserver
