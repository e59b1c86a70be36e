#pragma once
// Intermediate lines of a formula drawn from a per-thread pool: their storage outlives the call,
// so a refresh neither allocates nor clears them again, and they are still warm in the cache when
// the next refresh runs. A scratch line's values are left over from its last use: every writer
// sets all of them.
#include "common/Commseries.h"
#include "data/Centscolumn.h"

#include <utility>
#include <vector>

class TScratchLine {
public:
    explicit TScratchLine(size_t n) : line_(take()) { line_.resize(n); }
    // The values of a money column, for a formula that takes them as one block.
    explicit TScratchLine(const TCentsColumn &column) : TScratchLine(column.size())
    {
        column.copyTo(0, column.size(), line_.data());
    }
    ~TScratchLine()
    {
        // Lines longer than a chart window holds are given back rather than kept per thread.
        if (line_.capacity() <= kKeepUpTo)
            pool().push_back(std::move(line_));
    }
    TScratchLine(const TScratchLine &) = delete;
    TScratchLine &operator=(const TScratchLine &) = delete;

    operator TSeries &() { return line_; }
    operator const TSeries &() const { return line_; }
    double &operator[](size_t i) { return line_[i]; }
    const double &operator[](size_t i) const { return line_[i]; }

    // Lines up to this many bars (1 MiB) are kept per thread for the next use.
    static constexpr size_t kKeepUpTo = size_t(1) << 17;

private:
    static std::vector<TSeries> &pool()
    {
        thread_local std::vector<TSeries> lines;
        return lines;
    }
    static TSeries take()
    {
        std::vector<TSeries> &p = pool();
        if (p.empty())
            return {};
        TSeries line = std::move(p.back());
        p.pop_back();
        return line;
    }
    TSeries line_;
};
