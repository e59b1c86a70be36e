#pragma once
// The --live market clock of the data server: each step adds one minute to every contract of
// the data root's code table, extending the per-contract files and rewriting the incremental,
// tick and snapshot files, so incremental requests and refresh threads see the market move.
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
    std::string root_;
    uint64_t rng_;
    int bulkEvery_;
    std::vector<std::unique_ptr<Contract>> contracts_;
    bool loaded_ = false;
    int steps_ = 0;
    std::mutex lock_;
};

} // namespace dataserver
