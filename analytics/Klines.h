/*
 * Bundles the output lines of each indicator formula into one aggregate, so a caller takes them as
 * a single value and reads the same index across members. Inline helpers create, move and empty
 * some of these records and keep no state of their own. Nothing here checks that members agree in
 * length: whoever fills a record keeps them equal.
 */
#pragma once
// Result records of the indicator formulas: plain values whose every member holds one entry
// per input bar; a default-constructed record holds empty members.
#include "common/Commseries.h"

#include <utility>

struct TMacdLines {
    TSeries Dif, Dea, Macd;
};

struct TBollLines {
    TSeries Mid, Upper, Lower;
};

struct TKmaLines {
    TSeries Ema1, Ema2, Ema3, Ema4, Ema5, Ema6;
};

struct TFundFlowLines {
    TSeries Money1, Money2, Money3;
};

struct TDkxLines {
    TSeries Line;
    TFlags Rising;
    TStates Turn;
};

struct TXlLines {
    TSeries Fast, Slow, Spread;
    TFlags Above;
    TStates Turn;
};

struct THlbdLines {
    TSeries Trend, TrendPrev, Fast, Lower, Upper;
    TFlags Rising;
    TStates Turn;
};

struct TLbLines {
    TSeries Fast, Slow;
    TFlags Above;
    TStates Turn;
};

struct TExhyLines {
    TSeries Line, Mirror, JShort, JLong;
};

// Money-divergence lines; the divergence chart holds one of these.
struct TBlLines {
    TSeries SuperLargeChange, RetailChange, Divergence;
};

struct TBlSignalLines {
    TSeries Line, LinePrev;
    TFlags Sell, Buy;
    TStates Signal;
};

struct TSignalMarkLines {
    TSeries HighMarks, LowMarks;
};

struct TBdfxLines {
    TSeries Dif, Dea, Macd, Slow, Position, Fast, Stoch;
};

struct TJhqsLines {
    TSeries Swing, CrossUp, CrossDown, ShortLine, MidLine, LongLine;
    TFlags TopZone, LowZone, BottomSignal;
};

struct TSsccLines {
    TSeries LongSide, ShortSide, Net;
};

// Neighbouring members share a type, so reordering them would silently change what a positional
// initialiser fills.
struct TLmsjLines {
    TFlags MacdLong, KdjLong, RsiLong, KdjLong2, AvgLong, MomentumLong;
    TStates BullCount;
    TFlags LongRun, ShortRun;
    TStates RunState, RunStart;
};

// clang-format off
inline TBlLines InitBlLines() { return {}; }
// Drops the target's former lines; the source's contents are not to be relied on until it is
// assigned again.
inline void MoveBlLines(TBlLines &target, TBlLines &source) { target = std::move(source); }
inline TJhqsLines InitJhqsLines() { return {}; }
// Assigning a fresh record resets every member, including one added later, and may be repeated.
inline void FreeJhqsLines(TJhqsLines &r) { r = {}; }
inline TSsccLines InitSsccLines() { return {}; }
inline void FreeSsccLines(TSsccLines &r) { r = {}; }
inline TLmsjLines InitLmsjLines() { return {}; }
// clang-format on
