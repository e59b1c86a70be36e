#pragma once
// The demo data root: a whole market day (and some history) of every listed product, written
// in the server's file layout. The same options give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct Options {
    uint64_t seed = 1;
    int days = 3;          // trading days of minute bars
    int historyDays = 240; // daily bars before them
    int maxContracts = 0;  // 0: every active contract of every product
    int64_t lastDay = 0;   // calendar day (days since 1970-01-01) of the last trading day; 0: the one before today
    // A larger market for load and memory figures: each product lists scaleContracts times its
    // contracts (further months), and scaleDays multiplies the minute days and the daily history.
    int scaleContracts = 1;
    int scaleDays = 1;
};

struct Summary {
    int contracts = 0;
    size_t bytesWritten = 0;
    size_t tick2Compressed = 0; // past one 8,192-byte datagram the terminal fetches it over TCP
};

// Writes the data root under outDir; false with error set when a file cannot be written.
bool writeDemoData(const std::string &outDir, const Options &options, Summary *summary, std::string *error);

// The terminal's first-start settings in settingsDir (the cfg folder beside the program):
// config.ini [main_theme] theme=dark and [main_toolbar] with the buttons that open a view shown,
// and page_qjt.ini with eight named panorama pages of the listed products (options decide which
// products are listed). Keys and pages already there are left as they are, so the user's own
// choices survive a new demo root.
bool writeTerminalSettings(const std::string &settingsDir, std::string *error, const Options &options = {});

// One panorama page of the demo: its name, rows x columns and product keys (as the pages file
// stores them: a contract code's first two characters without the digit 2).
struct PanoramaPage {
    std::string name; // UTF-8
    int rows = 0, cols = 0;
    std::vector<std::string> keys;
};
// The eight pages over the products the options list, each page's grid the smallest of the
// panorama's layouts that holds its products (at most 28).
std::vector<PanoramaPage> panoramaPages(const Options &options);

} // namespace demo
