/*
 * Adds up the memory the stores take, for one line of trace figures. MeasureStores walks the
 * stores one lock at a time and charges each entry a map node, its key and its record; HeldBytes
 * gives the record with its columns' storage, and the columnBytes overloads know how each kind of
 * column keeps its entries. The result is an estimate: the node size is a fixed figure and
 * allocator overhead is left out.
 */
#include "data/Storebytes.h"

#include "common/Scopedlock.h"
#include "data/MainData.h"

#include <cstdio>
#include <mutex>

namespace {

// A map node: its links and colour beside the key and the value.
constexpr size_t kMapNode = 32;

template <class T>
size_t columnBytes(const std::vector<T> &col)
{
    size_t bytes = col.capacity() * sizeof(T);
    if constexpr (std::is_same_v<T, std::string>) {
        for (const std::string &s : col)
            if (s.capacity() > 15) // beyond the text kept inside the string itself
                bytes += s.capacity() + 1;
    }
    return bytes;
}

// Room taken but not filled: a column of doubles with capacity 1000 and 900 entries counts 8000
// bytes held, 800 of them spare.
template <class T>
size_t spareBytes(const std::vector<T> &col)
{
    return (col.capacity() - col.size()) * sizeof(T);
}

// RawTime holds entries only where the series' differ from Time.
size_t columnBytes(const TRawTimeColumn &col)
{
    return col.capacity() * sizeof(TTimeCode);
}

size_t spareBytes(const TRawTimeColumn &col)
{
    return (col.capacity() - col.size()) * sizeof(TTimeCode);
}

// A uniform column holds its value in the record; entries of their own once one differs.
template <class T>
size_t columnBytes(const TUniformColumn<T> &col)
{
    return col.capacity() * sizeof(T);
}

template <class T>
size_t spareBytes(const TUniformColumn<T> &col)
{
    // While uniform, the column's size counts bars without entries in storage, so capacity less
    // size could wrap round below zero.
    return col.uniform() ? 0 : (col.capacity() - col.size()) * sizeof(T);
}

// A money column holds hundredths while its values have them, doubles from the first that has not.
size_t columnBytes(const TCentsColumn &col)
{
    return col.heldBytes();
}

size_t spareBytes(const TCentsColumn &col)
{
    return col.spareBytes();
}

// Every column of a bar or intraday series, in the series' own list: a column added there is
// counted here too.
template <class Series, class Fn>
void forEachColumn(const Series &s, Fn &&fn)
{
    // The column's type picks the columnBytes or spareBytes overload inside fn, so a new kind of
    // column needs both.
    Series::eachColumn([&](auto column, auto...) { fn(s.*column); });
}

bool isDerivedPeriod(const std::string &period)
{
    return period == "min2" || period == "min10" || period == "min30";
}

template <class Store>
size_t storeBytes(const Store &store)
{
    size_t bytes = 0;
    // HeldBytes already includes the record itself, so only the node and the key are added here.
    for (const auto &[key, record] : store)
        bytes += kMapNode + sizeof(key) + HeldBytes(record);
    return bytes;
}

} // namespace

size_t HeldBytes(const TKSeries &s)
{
    size_t bytes = sizeof(TKSeries);
    forEachColumn(s, [&bytes](const auto &col) { bytes += columnBytes(col); });
    return bytes;
}

size_t SpareBytes(const TKSeries &s)
{
    size_t bytes = 0;
    forEachColumn(s, [&bytes](const auto &col) { bytes += spareBytes(col); });
    return bytes;
}

size_t HeldBytes(const TOsrSeries &s)
{
    size_t bytes = sizeof(TOsrSeries);
    forEachColumn(s, [&bytes](const auto &col) { bytes += columnBytes(col); });
    return bytes;
}

size_t HeldBytes(const TFullsxSeries &s)
{
    size_t bytes = sizeof(TFullsxSeries) + columnBytes(s.Time) + columnBytes(s.RawTime);
    // These columns are named by hand, as are those of TCc10Series below: a column added to either
    // record is missed in the figures until it is listed here too.
    for (const auto *col : {&s.Open, &s.High, &s.Low, &s.Close, &s.Weight, &s.Institutions, &s.PrivateFunds,
                            &s.LargeTraders, &s.MediumTraders, &s.SmallTraders, &s.Value9})
        bytes += columnBytes(*col);
    return bytes;
}

size_t HeldBytes(const TCc10Series &s)
{
    size_t bytes = sizeof(TCc10Series) + columnBytes(s.Time) + columnBytes(s.RawTime) + columnBytes(s.Column8) +
                   columnBytes(s.Column9) + columnBytes(s.Column10);
    for (const auto *col :
         {&s.Open, &s.High, &s.Low, &s.Close, &s.Weight, &s.Top10Position, &s.Top10Change, &s.Top5Position, &s.Top5Change})
        bytes += columnBytes(*col);
    for (int k = 0; k < 10; ++k)
        bytes += columnBytes(s.SeatName[k]) + columnBytes(s.SeatPosition[k]) + columnBytes(s.SeatChange[k]);
    return bytes;
}

// Each block releases its lock before the next one is taken, so the figures come from slightly
// different moments, and a writer waits for the walk of one store at most.
TStoreBytes MeasureStores(const TMainData &d)
{
    TStoreBytes b;
    {
        TScopedLock hold(0);
        for (const auto &[code, periods] : d.BarStore) {
            b.Bars += kMapNode + sizeof(code);
            for (const auto &[period, series] : periods) {
                (isDerivedPeriod(period) ? b.Derived : b.Bars) += kMapNode + sizeof(period) + HeldBytes(series);
                // Already counted in Bars or Derived above, so Total leaves it out; adding it
                // there would count it twice.
                b.Spare += SpareBytes(series);
            }
        }
    }
    {
        TScopedLock hold(1);
        b.Others += storeBytes(d.OsrStore);
    }
    {
        TScopedLock hold(2);
        // Tick records have no columns to walk, so the entry counts times a fixed size are enough
        // and the lock is held only briefly.
        b.Ticks += (d.TickStore.size() + d.ProductTickStore.size()) * (kMapNode + sizeof(std::string) + sizeof(TTickRecord));
    }
    {
        TScopedLock hold(3);
        for (const auto &[key, periods] : d.IndexBarStore) {
            b.Index += kMapNode + sizeof(key);
            for (const auto &[period, series] : periods)
                b.Index += kMapNode + sizeof(period) + HeldBytes(series);
        }
    }
    {
        std::lock_guard<std::mutex> hold(d.FullsxStoreLock);
        b.Others += storeBytes(d.FullsxStore);
    }
    {
        std::lock_guard<std::mutex> hold(d.Cc10StoreLock);
        b.Others += storeBytes(d.Cc10Store);
    }
    return b;
}

std::string StoreBytesText(const TStoreBytes &b)
{
    auto mib = [](size_t bytes) { return double(bytes) / 1048576.0; };
    char line[200];
    // snprintf cuts the text to fit the buffer and still ends it with a zero, so the string built
    // from it below is well formed.
    std::snprintf(line, sizeof line,
                  "stores %.1f MiB (bars %.1f, derived %.1f, spare %.1f, index %.1f, ticks %.1f, others %.1f)",
                  mib(b.Total()), mib(b.Bars), mib(b.Derived), mib(b.Spare), mib(b.Index), mib(b.Ticks), mib(b.Others));
    return line;
}
