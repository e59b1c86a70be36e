#pragma once
// The per-contract quote statistics: the newest bar, indicator turn states and trend flags
// of four intraday periods, the money-divergence values, and the position changes of the
// trader classes and the top members. Written by the fast refresh thread only.
#include "analytics/Bltail.h"
#include "data/MainData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TXhqRecord {
    std::string LastTime1;
    double LastClose1 = 0;
    std::string LastTime3;
    double LastClose3 = 0;
    std::string LastTime5;
    double LastClose5 = 0;
    std::string LastTime15;
    double LastClose15 = 0;
    std::array<int32_t, 10> DkxState{}, XlState{}, LbState{}, HlbdState{}, LmsjStart{};
    std::array<bool, 10> DkxUp{}, XlUp{}, LbUp{}, HlbdUp{};
    std::array<int32_t, 10> LmsjZone{}, BlState{};
    std::array<double, 11> InstChange{}, PrivChange{}, InstPrivChange{}, Top5Change{}, Top10Change{};
    std::array<double, 10> BlDiff{}, BlSuper{}, BlRetail{};
    bool operator==(const TXhqRecord &) const = default;
};

// Contract code -> record; records are created at their first write and never removed.
using TXhqStats = std::map<std::string, TXhqRecord>;

// The slot periods, in slot order.
inline constexpr const char *kXhqPeriods[4] = {"min1", "min3", "min5", "min15"};
inline constexpr int kXhqWindow = 80;

// The states a slot last took that the window's bars before the newest fix: LMSJ's run state and
// start at the bar before the newest, and the BL signal at the newest, which reads the BL line at
// the three bars before it. Both look back only, so while every bar of the window but the newest
// holds the same bits (the running bar moved, no new bar) they are the same again, as long as the
// bars before decide them (`...Decided`: finite bars, the smoothings seeded before the newest).
struct TSettledStates {
    TSeries High, Low, Close; // the window's bars but its newest
    bool Known = false;
    int32_t LmsjStart = 0, LmsjZone = 0, BlState = 0;
    bool LmsjDecided = false, BlDecided = false;
};

// One code's carried state, by slot.
struct TXhqCodeCarry {
    std::array<TBlTail, 4> Tails;
    std::array<TSettledStates, 4> Settled;
    std::array<std::string, 4> Newest; // each slot's newest bar the last pass read
};

// What a pass leaves the next: the money-divergence lines' running state per code and slot, so
// a pass reads and computes only the bars past the settled ones, and the states the settled bars
// fix. The feed's merges change only a series' newest bar; a load that may rewrite older bars
// raises the store's whole-change count (`WholeChange`, read under lock 0), and every
// money-divergence state is dropped when it moved (the settled states compare their bars).
struct TXhqCarry {
    std::map<std::string, TXhqCodeCarry> Codes;
    const std::atomic<uint64_t> *WholeChange = nullptr; // TMainData::BarStoreWholeChange
    uint64_t WholeSeen = 0;
    // Under lock 0: the oldest bar of a series rewritten since the last pass (a bar settled after
    // a newer one came, bars filled in), or null (TMainData::BarsRewrittenSince). A rewrite that
    // reaches the bars that pass took as settled drops the slot's money-divergence state.
    std::function<const TTimeCode *(const TKSeries &)> Rewritten;
    size_t MissingLogged = 0; // codes without bars the log last named: said again only when it changes
};

// One pass over `codes`: bars are copied out of the bar store under global lock 0 and the
// indicators run on the copies. A code that fails keeps what it had and is logged; codes with a
// period the store holds no bars of are logged together, in one line (with `carry`, only when
// their number changes).
// `moved`, asked under lock 0, tells whether a series may have changed since the last pass: a
// code none of whose four series moved keeps its record (the same bars give the same record).
// Unset: every code is computed. Without `carry` the money-divergence lines run over every bar.
using TSeriesMoved = std::function<bool(const TKSeries &)>;
void Calculate_XHQ_SS(const std::vector<std::string> &codes, const TBarStore &bars, TXhqStats &stats,
                      const TSeriesMoved &moved = {}, TXhqCarry *carry = nullptr);

// One pass of the position changes: the trader-class series and the member-position series
// of each code's product are copied under their stores' locks.
void CalcPositionChanges(const std::vector<std::string> &codes, const TFullsxStore &fullsx, std::mutex &fullsxLock,
                         const TCc10Store &cc10, std::mutex &cc10Lock, TXhqStats &stats);
