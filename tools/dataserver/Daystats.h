#pragma once
// The statistics a data server publishes once a trading day has closed, as a real one does after
// the close: each product's row of the day in the trader-class file (fullsx), the seat file (sx10)
// and the member-position file (cc10), and the position report's figures (cc10_tj.min). A row
// goes on from the product's row before it (the classes' and the seats' positions move on from
// theirs), at the day's prices of the product's main contract.
#include <cstdint>
#include <string>
#include <vector>

namespace dataserver {

// A product's main contract on the day that closed.
struct DayFigures {
    std::string key; // product key as the statistics files name it ("cu", "CF", "a1")
    int decimals = 0;
    double open = 0, high = 0, low = 0, close = 0;
    int64_t volume = 0, oi = 0;
};

// The statistics files' key of a contract code: its first two characters, a one-letter root
// with "1" ("a2605" gives "a1").
std::string StatsKeyOfCode(const std::string &code);

class DayStats {
public:
    DayStats(std::string root, uint64_t seed);
    // Gives every product whose statistics end before date (yyyy-mm-dd) its row of that day and
    // rewrites the files; a product without statistics gets none. False when no row was new.
    bool publish(const std::string &date, const std::vector<DayFigures> &products);

private:
    struct Block {
        std::string key;
        std::vector<std::string> lines; // data lines, oldest first
    };
    using Blocks = std::vector<Block>;
    void load();
    Blocks read(const char *kind) const;
    void write(const char *kind, const Blocks &blocks) const;

    std::string root_;
    uint64_t seed_;
    bool loaded_ = false;
    Blocks fullsx_, sx10_, cc10_;
    std::vector<std::string> report_; // cc10_tj.min lines
};

} // namespace dataserver
