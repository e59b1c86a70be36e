#pragma once
// A market as a textbook program keeps it, the trading-day bench's anchor: each bulk file's
// blocks parsed line by line with strtod into a map of row vectors by the block's code.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vtbench {

// One data line as a textbook loader keeps it: its time code and every number of the line.
struct Row {
    char time[12] = {};
    std::vector<double> values;
};
using Book = std::map<std::string, std::vector<Row>>; // by the block's code

// The file's blocks parsed line by line; with share below 1, only that share of its lines before
// the load gives up (a file cut short) and nothing is kept.
inline Book parseBook(const std::string &text, double share = 1)
{
    Book book;
    std::vector<Row> pending;
    const size_t end = size_t(double(text.size()) * share);
    for (size_t at = 0; at < end;) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string line = text.substr(at, eol - at);
        at = eol + 1;
        if (const size_t mark = line.find("{{}}"); mark != std::string::npos) {
            std::string code = line.substr(mark + 4);
            while (!code.empty() && (code.back() == '\r' || code.back() == ' '))
                code.pop_back();
            book[code] = std::move(pending);
            pending.clear();
            continue;
        }
        if (line.size() <= 10)
            continue;
        Row row;
        std::memcpy(row.time, line.data(), std::min<size_t>(10, line.size()));
        for (const char *p = std::strchr(line.c_str(), ','); p; p = std::strchr(p + 1, ','))
            row.values.push_back(std::strtod(p + 1, nullptr));
        pending.push_back(std::move(row));
    }
    if (share < 1)
        return {};
    return book;
}

inline size_t bookBytes(const Book &book)
{
    size_t n = 0;
    for (const auto &[code, rows] : book) {
        n += code.capacity() + rows.capacity() * sizeof(Row) + 64; // the map's node
        for (const Row &r : rows)
            n += r.values.capacity() * sizeof(double);
    }
    return n;
}

} // namespace vtbench
