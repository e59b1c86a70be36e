#pragma once
// What the stores hold, in bytes: the storage their columns have taken (capacity, not size) and
// their records, for the memory figures of the page changes (VT_TRACE).
#include "data/Datatypes.h"

#include <cstddef>
#include <string>

struct TMainData;

// Bytes held by one record: its columns' storage and the record itself.
size_t HeldBytes(const TKSeries &s);
size_t HeldBytes(const TOsrSeries &s);
size_t HeldBytes(const TFullsxSeries &s);
size_t HeldBytes(const TCc10Series &s);

// Bytes of column storage a record holds beyond its bars (capacity - size), the spare a growing
// column keeps for the bars to come.
size_t SpareBytes(const TKSeries &s);

struct TStoreBytes {
    size_t Bars = 0;    // BarStore, the received periods
    size_t Derived = 0; // BarStore, min2, min10 and min30 built here
    size_t Spare = 0;   // of Bars and Derived: column room not yet filled
    size_t Index = 0;   // IndexBarStore
    size_t Ticks = 0;   // TickStore and ProductTickStore
    size_t Others = 0;  // OsrStore, FullsxStore, Cc10Store
    size_t Total() const { return Bars + Derived + Index + Ticks + Others; }
};

// Takes each store's lock in turn (never two at once).
TStoreBytes MeasureStores(const TMainData &d);
// One line: "stores 212.3 MiB (bars 120.0, derived 19.1, spare 40.2, index 30.1, ticks 0.4, others 12.7)".
std::string StoreBytesText(const TStoreBytes &b);
