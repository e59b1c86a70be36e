#pragma once
// What a K-line window's worker needs of each indicator id: the lines a pass computes for it while
// the group shows it (its record in TKlinePass), the record carried over from the pass before while
// no pane shows it, and the first bar from which two passes' lines differ. The pass looks this half
// up by id (LinesOf) and reaches no widget; each kind of Indicatorkinds.h is this half and the
// panes' half (series, theme, drawing, fitting) in one small class.
#include "analytics/Kformula.h"
#include "kline/Klinepass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kline {

// The first index where two lines differ (numbers as stored), the shorter length when one runs on,
// SIZE_MAX when they are the same.
template <class T>
size_t FirstDifference(const std::vector<T> &a, const std::vector<T> &b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        if (n > 0 && std::memcmp(a.data(), b.data(), n * sizeof(T)) != 0)
            while (std::memcmp(&a[i], &b[i], sizeof(T)) == 0)
                ++i;
        else
            i = n;
    } else {
        while (i < n && a[i] == b[i])
            ++i;
    }
    return i < n || a.size() != b.size() ? i : SIZE_MAX;
}

// The first bar from which a line of `Lines` differs between two passes.
template <class Lines, class... M>
size_t FirstLineChange(const Lines &a, const Lines &b, M... members)
{
    return std::min({SIZE_MAX, FirstDifference(a.*members, b.*members)...});
}

class TIndicatorLines {
public:
    virtual ~TIndicatorLines() = default;

    // The pass's record of the id, computed from the bars while the group shows the id (the
    // worker thread); ids drawn from the bars and the money lines have none.
    virtual void compute(const TKFormula &, const TKSeries &, const TKlinePassInput &, TKlinePass &) const {}
    // The record carried over from the pass before while the id is not shown (emptied without one).
    virtual void carry(const TKlinePass *, TKlinePass &) const {}
    // The first bar from which the id's lines differ between two passes, SIZE_MAX when they do not.
    virtual size_t firstChange(const TKlinePass &a, const TKlinePass &b) const = 0;
};

// The worker's half of the kind of an indicator id (defined beside the kinds); null outside 0..17.
const TIndicatorLines *LinesOf(int id);

} // namespace kline
