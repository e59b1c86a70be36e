#pragma once
// The demo data root: a whole market day (and some history) of every listed product, written
// in the server's file layout. The same options give the same bytes.
#include <cstdint>
#include <string>

namespace demo {

struct Options {
    uint64_t seed = 1;
    int days = 3;         // trading days of minute bars
    int historyDays = 240; // daily bars before them
    int maxContracts = 0; // 0: every active contract of every product
    int64_t lastDay = 0;  // calendar day (days since 1970-01-01) of the last trading day; 0: the one before today
};

struct Summary {
    int contracts = 0;
    size_t bytesWritten = 0;
    size_t tick2Compressed = 0; // must fit one 8,192-byte datagram
};

// Writes the data root under outDir; false with error set when a file cannot be written.
bool writeDemoData(const std::string &outDir, const Options &options, Summary *summary, std::string *error);

// The terminal's first-start settings in settingsDir (the cfg folder beside the program):
// config.ini [main_theme] theme=dark and [main_toolbar] with the buttons that open a view shown.
// Keys already there are left as they are, so the user's own choices survive a new demo root.
bool writeTerminalSettings(const std::string &settingsDir, std::string *error);

} // namespace demo
