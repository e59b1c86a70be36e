#include "data/Bulkblockloader.h"

#include "common/Scopedlock.h"
#include "data/Feedclock.h"
#include "data/MainData.h"
#include "data/Sharedbars.h"
#include "data/Statsdays.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>
#include <sys/mman.h>

namespace vtdata {

namespace {

// The helper threads all loads may hold at once: one core is the callers'. A load that finds
// none free parses on its caller's thread alone.
std::atomic<int> &freeHelpers()
{
    static std::atomic<int> n{int(std::max(2u, std::thread::hardware_concurrency())) - 1};
    return n;
}

unsigned takeHelpers(unsigned want)
{
    int have = freeHelpers().load();
    while (have > 0) {
        const int take = std::min(have, int(want));
        if (freeHelpers().compare_exchange_weak(have, have - take))
            return unsigned(take);
    }
    return 0;
}

// Every block of the parts, in file order, swapped into its slot (the slot's old series is left
// in the part, to be freed outside the store's lock); stops after a part whose parse threw.
template <class Series, class Part, class SlotOf>
void swapIntoStore(std::deque<Part> &parts, std::vector<std::pair<std::string, Series>> Part::*blocks, SlotOf &&slotOf)
{
    for (Part &part : parts) {
        for (auto &[key, series] : part.*blocks) {
            if constexpr (std::is_invocable_v<SlotOf &, const std::string &, Series &>)
                std::swap(slotOf(key, series), series);
            else
                std::swap(slotOf(key), series);
        }
        if (part.error)
            break;
    }
}

// The bulk stores of each bar period (and of the Ostrel series, under ""), counted under the
// store's lock: a load that compared its series with the stored ones knows whether another load
// of the same period stored in between.
class TStoreGenerations {
public:
    uint64_t of(BulkParser parser, const std::string &period)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_[key(parser, period)];
    }
    void stored(BulkParser parser, const std::string &period)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_[key(parser, period)];
    }

private:
    static std::string key(BulkParser parser, const std::string &period)
    {
        return parser == BulkParser::Bars ? period : std::string();
    }
    std::mutex mutex_;
    std::map<std::string, uint64_t> counts_;
};

TStoreGenerations &storeGenerations()
{
    static TStoreGenerations g;
    return g;
}

// A block into its slot: a whole series is swapped in (the slot's old series is left in the
// block, to be freed outside the store's lock); one that shares its first bars with the stored
// series keeps those and takes the rest. When another load of the period stored in between, or the
// slot no longer starts with the bars compared, the slot is left as it stands: it was written
// whole since (as new as this load's file), and the bars it shared are not here to restore it.
// beforeApply(key, slot, parsed, kept) sees each block that is stored, before it is: it may
// change what is stored (parsed after the first `kept` of the slot's bars).
template <class Series, class Block, class BeforeApply>
void applyBlock(Series &slot, Block &b, bool sameGeneration, BeforeApply &beforeApply)
{
    if (b.kept > 0 && (!sameGeneration || !StillLeadsWith(slot, b.kept, b.lastKept))) {
        b.series = Series();
        return;
    }
    beforeApply(std::as_const(b.key), slot, b.series, b.kept);
    if (b.kept == 0) {
        std::swap(slot, b.series);
        return;
    }
    KeepLeadingAndAppend(slot, b.kept, b.series);
    if constexpr (requires { slot.Changed; })
        slot.Changed = {}; // stamped as a series stored whole is
}

// Every block of the parts into its slot, in file order; stops after a part whose parse threw.
template <class Part, class Blocks, class SlotOf, class BeforeApply>
void applyIntoStore(std::deque<Part> &parts, Blocks Part::*blocks, uint64_t generation, SlotOf &&slotOf,
                    BeforeApply &&beforeApply)
{
    for (Part &part : parts) {
        for (auto &b : part.*blocks)
            applyBlock(slotOf(b.key), b, b.generation == generation, beforeApply);
        if (part.error)
            break;
    }
}

template <class Part, class Blocks, class SlotOf>
void applyIntoStore(std::deque<Part> &parts, Blocks Part::*blocks, uint64_t generation, SlotOf &&slotOf)
{
    applyIntoStore(parts, blocks, generation, slotOf, [](const std::string &, auto &, auto &, size_t &) {});
}

// Frees what a load replaced on a thread of its own: destroying a store's worth of series (some
// 700,000 time strings, each looked at) takes milliseconds that the loading thread, and the load
// after it, need not wait for. Started with the first load that replaces anything; at exit it
// frees what is left and stops.
class TDisposer {
public:
    ~TDisposer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }
    // Runs then on this thread once everything handed over so far is freed.
    void after(std::function<void()> then)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (startLocked()) {
                then_.push_back(std::move(then));
                then = nullptr;
            }
        }
        if (then)
            then(); // no thread to be had: nothing is pending either (it was freed where it was given)
        else
            wake_.notify_one();
    }
    void dispose(std::shared_ptr<void> garbage)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!startLocked())
                return; // no thread to be had: garbage is freed here, as it goes out of scope
            pending_.push_back(std::move(garbage));
        }
        wake_.notify_one();
    }

private:
    bool startLocked()
    {
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                return false;
            }
        }
        return true;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !pending_.empty() || !then_.empty(); });
            if (pending_.empty() && then_.empty())
                return; // stopped, nothing left
            // What was handed over before each `then` is in this batch or was freed before it.
            std::vector<std::shared_ptr<void>> batch;
            std::vector<std::function<void()>> then;
            batch.swap(pending_);
            then.swap(then_);
            lock.unlock();
            batch.clear();
            for (auto &f : then)
                f();
            then.clear();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<void>> pending_;
    std::vector<std::function<void()>> then_;
    bool stop_ = false;
    std::thread thread_;
};

TDisposer &disposer()
{
    static TDisposer d;
    return d;
}

template <class Series>
const Series &seriesOfBlock(const std::pair<std::string, Series> &block)
{
    return block.second;
}

template <class Block>
const auto &seriesOfBlock(const Block &block)
{
    return block.series;
}

template <class Part>
bool holdsSeries(const Part &part)
{
    auto any = [](const auto &blocks) {
        return std::any_of(blocks.begin(), blocks.end(), [](const auto &block) { return !seriesOfBlock(block).empty(); });
    };
    return any(part.bars) || any(part.osr) || any(part.fullsx) || any(part.cc10);
}

} // namespace

void AfterReplacedSeriesFreed(std::function<void()> then)
{
    disposer().after(std::move(then));
}

void TBulkBlockLoader::disposeOf(std::deque<Part> parts)
{
    for (const Part &part : parts)
        if (holdsSeries(part)) {
            disposer().dispose(std::make_shared<std::deque<Part>>(std::move(parts)));
            return;
        }
}

TBulkBlockLoader::TBulkBlockLoader(TMainData &d, BulkParser parser, std::string period, size_t partBytes, unsigned helpers)
    : d_(d), parser_(parser), period_(std::move(period)), latest_(TPlausibleTimes().latest()),
      lastStatsDay_(parser == BulkParser::Fullsx || parser == BulkParser::Cc10 ? StatsDayLimit(d) : 0),
      partBytes_(std::max<size_t>(partBytes, 1)), wantHelpers_(std::min(helpers, kMaxHelpers))
{
    // A reload compares what it parses with the series the store holds; a first load finds none.
    if (parser_ == BulkParser::Bars) {
        TScopedLock lock(0);
        againstStore_ = std::any_of(d_.BarStore.begin(), d_.BarStore.end(),
                                    [this](const auto &code) { return code.second.count(period_) > 0; });
    } else if (parser_ == BulkParser::Osr) {
        TScopedLock lock(1);
        againstStore_ = !d_.OsrStore.empty();
    }
    // The helpers are started before the text comes (they wait for its first part): a thread's
    // start maps its stack, which waits for every page fault under way in the process, and the
    // writer's own first pieces and the pages faulted in ahead of it would hold it up.
    if (parser_ != BulkParser::None)
        startHelpers();
}

TBulkBlockLoader::~TBulkBlockLoader()
{
    stopHelpers(); // unfinished: whatever is left is not parsed, what was parsed is dropped
}

void TBulkBlockLoader::textUpTo(std::string_view textSoFar, size_t room)
{
    if (parser_ == BulkParser::None)
        return;
    if (!base_) {
        base_ = textSoFar.data();
        std::lock_guard<std::mutex> lock(mutex_);
        releasable_ = room > 0;
        // Every part the room can hold made at once, before any helper runs: a part added while
        // the text arrives takes no memory then. The helpers allocate as they parse, and in a
        // fresh process an allocation can wait behind one that faults in new heap pages; the
        // inflating thread must not wait with it.
        if (room > 0 && parts_.empty())
            parts_.resize(std::min(room / partBytes_ + 2, kMadeParts));
    }
    // The writer takes no lock while it writes: the helpers take the parts it publishes.
    arrived_.store(textSoFar.size(), std::memory_order_relaxed);
    cutParts(textSoFar, false);
    if (partCount_.load(std::memory_order_relaxed) > 0)
        startHelpers(); // the helpers other loads held when this one began, as they are given back
}

void TBulkBlockLoader::releaseParsed(std::unique_lock<std::mutex> &lock)
{
    // The text a load holds whole until it is stored would be the largest thing alive at its end
    // (a 400 MB 1-minute file beside the bars parsed from it): what is parsed is given back in
    // whole large pages, behind the writer by more than the back-references of its stream reach.
    constexpr size_t kStep = size_t(2) << 20, kBehind = size_t(64) << 10;
    while (parsedParts_ < partCount_ && parts_[parsedParts_].parsed)
        ++parsedParts_;
    if (!releasable_ || releasing_ || parsedParts_ == 0)
        return;
    const size_t arrived = arrived_.load(std::memory_order_relaxed);
    const size_t upTo = std::min(parts_[parsedParts_ - 1].end, arrived > kBehind ? arrived - kBehind : 0);
    const uintptr_t base = reinterpret_cast<uintptr_t>(base_);
    const uintptr_t from = (base + releasedTo_ + kStep - 1) & ~uintptr_t(kStep - 1);
    const uintptr_t to = (base + upTo) & ~uintptr_t(kStep - 1);
    if (to <= from)
        return;
    releasedTo_ = to - base;
    releasing_ = true;
    lock.unlock();
    madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
    lock.lock();
    releasing_ = false;
}

void TBulkBlockLoader::finish(std::string_view text)
{
    if (parser_ == BulkParser::None)
        return;
    if (!base_)
        base_ = text.data();
    cutParts(text, true);
    bool several;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        several = partCount_ - nextPart_ >= 2;
    }
    if (several)
        startHelpers();
    wake_.notify_all();
    parseParts();      // the caller parses too, until no part is left to take
    stopHelpers();     // each comes back from its last part
    TRefusals refused; // of the whole file, in file order
    for (size_t i = 0; i < partCount_ && i < parts_.size(); ++i)
        refused.add(parts_[i].refused);
    const std::exception_ptr error = store();
    logRefusals("<main - BC_All_Data>", period_ + "_all.cps", refused, text);
    if (error)
        std::rethrow_exception(error);
}

void TBulkBlockLoader::cutParts(std::string_view text, bool whole)
{
    const char *data = text.data();
    const size_t size = text.size();
    // A part ends right after the first line break (CR or LF) after a code line's mark ("{{}}"
    // holds neither): the cutter empties its pending lines at every code line, so the text after
    // it cuts into the same blocks on its own. When the break is a CR LF, the next part starts
    // with the LF: an empty line, which the cutter skips like every line of ten bytes or fewer.
    while (cutFrom_ < size) {
        const size_t from = std::max(searchFrom_, cutFrom_ + partBytes_);
        if (from >= size)
            break;
        const size_t mark = text.find("{{}}", from);
        if (mark == std::string_view::npos) {
            searchFrom_ = std::max(from, size - std::min<size_t>(size, 3)); // a mark may straddle the end
            break;
        }
        const char *br = findLineBreak(data + mark + 4, data + size);
        if (br == data + size && !whole) {
            searchFrom_ = mark; // the code line is not whole yet
            break;
        }
        addPart(br < data + size ? size_t(br - data) + 1 : size);
    }
    if (whole && cutFrom_ < size)
        addPart(size); // the last blocks, and any lines after the last code line (dropped by the cutter)
}

void TBulkBlockLoader::addPart(size_t end)
{
    // Only the writer adds parts. A part made ahead is filled in without the lock and published by
    // the count (the helpers read no part at or past it); the deque grows under the lock, as the
    // helpers look parts up under it.
    const size_t count = partCount_.load(std::memory_order_relaxed);
    if (count == parts_.size()) {
        std::lock_guard<std::mutex> lock(mutex_);
        parts_.emplace_back();
    }
    Part &part = parts_[count];
    part.begin = cutFrom_;
    part.end = end;
    partCount_.store(count + 1, std::memory_order_release);
    cutFrom_ = searchFrom_ = end;
    if (count == 0) {
        std::lock_guard<std::mutex> lock(mutex_); // a helper between its look and its sleep is not missed
        wake_.notify_all();
    }
}

int TBulkBlockLoader::freeHelperThreads()
{
    return freeHelpers().load();
}

void TBulkBlockLoader::startHelpers()
{
    // Called again as the text arrives: a load that found the helpers taken by loads started with
    // it takes theirs as they finish (the largest file, still arriving when the small ones are
    // done, would otherwise parse on the one helper it found and lag far behind its inflation).
    if (heldHelpers_ >= wantHelpers_ || freeHelpers().load(std::memory_order_relaxed) <= 0)
        return;
    const unsigned took = takeHelpers(wantHelpers_ - heldHelpers_);
    if (!took)
        return;
    heldHelpers_ += took;
    try {
        while (helpers_.size() < heldHelpers_)
            helpers_.emplace_back([this] { parseParts(); });
    } catch (const std::system_error &) {
        // no thread to be had: the ones started and the caller do the work
    }
}

void TBulkBlockLoader::stopHelpers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        failed_ = true; // whatever is left untaken is not parsed (a text that never finished)
    }
    wake_.notify_all();
    for (std::thread &t : helpers_)
        t.join();
    helpers_.clear();
    freeHelpers().fetch_add(int(heldHelpers_));
    heldHelpers_ = 0;
}

void TBulkBlockLoader::waitForHelpers()
{
    std::unique_lock<std::mutex> lock(mutex_);
    helpersWaited_ = true;
    partDone_.wait(lock, [this] { return heldHelpers_ == 0 || partsDone_ >= partCount_.load(); });
    helpersWaited_ = false;
}

void TBulkBlockLoader::parseParts()
{
    for (;;) {
        Part *part = nullptr;
        bool skip;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Asleep until the first part (the writer wakes the helpers once), then looking for
            // parts as they come.
            wake_.wait(lock, [this] { return closed_ || partCount_ > 0; });
            while (!closed_ && nextPart_ >= partCount_)
                wake_.wait_for(lock, kPollInterval);
            if (nextPart_ >= partCount_)
                return;
            part = &parts_[nextPart_++];
            skip = failed_;
        }
        if (!skip)
            parsePart(*part);
        std::unique_lock<std::mutex> lock(mutex_);
        part->parsed = true;
        ++partsDone_;
        if (helpersWaited_)
            partDone_.notify_all();
        releaseParsed(lock);
    }
}

template <class Series>
TBulkBlockLoader::Block<Series> TBulkBlockLoader::blockOf(const std::string &key, Series parsed)
{
    Block<Series> b;
    b.key = key;
    b.series = std::move(parsed);
    if (!againstStore_)
        return b;
    {
        constexpr bool bars = std::is_same_v<Series, TKSeries>;
        TScopedLock lock(bars ? 0 : 1);
        const Series *stored = nullptr;
        if constexpr (bars) {
            stored = FindPeriodSeries(d_.BarStore, key, period_);
        } else {
            const auto it = d_.OsrStore.find(key);
            stored = it == d_.OsrStore.end() ? nullptr : &it->second;
        }
        if (!stored)
            return b;
        b.kept = SharedLeadingBars(*stored, b.series);
        b.generation = storeGenerations().of(parser_, period_);
    }
    if (b.kept > 0) {
        b.lastKept = b.series.Time[b.kept - 1];
        b.series = BarsFrom(b.series, b.kept);
    }
    return b;
}

void TBulkBlockLoader::parsePart(Part &part)
{
    const TRowChecks checks{latest_, &part.refused, lastStatsDay_};
    try {
        cutBlocks(std::string_view(base_ + part.begin, part.end - part.begin), [&](const std::string &code,
                                                                                   const LineList &blockLines) {
            switch (parser_) {
            case BulkParser::Bars:
                if (TKSeries s = parseBarLines(blockLines, WeightByCode(d_, code), &checks); !s.empty()) {
                    // The derived period of the code table's contracts, while the bars are warm.
                    if (derived_ && d_.ContractCodeSet.find(code) != d_.ContractCodeSet.end())
                        part.derived.emplace_back(part.bars.size(), derived_->Build(s));
                    part.bars.push_back(blockOf(code, std::move(s)));
                }
                break;
            case BulkParser::Osr:
                if (TOsrSeries s = parseOsrLines(blockLines, WeightByCode(d_, code), &checks); !s.empty())
                    part.osr.push_back(blockOf(code, std::move(s)));
                break;
            case BulkParser::Fullsx: {
                std::string key = productKeyOfBlockCode(code);
                if (TFullsxSeries s = parseFullsxLines(blockLines, WeightByProduct(d_, key), &checks); !s.empty())
                    part.fullsx.emplace_back(std::move(key), std::move(s));
                break;
            }
            case BulkParser::Cc10: {
                std::string key = productKeyOfBlockCode(code);
                if (TCc10Series s = parseCc10Lines(blockLines, WeightByProduct(d_, key), &checks); !s.empty())
                    part.cc10.emplace_back(std::move(key), std::move(s));
                break;
            }
            case BulkParser::None: break;
            }
        });
    } catch (...) {
        part.error = std::current_exception();
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
    }
}

std::exception_ptr TBulkBlockLoader::store()
{
    for (const Part &part : parts_) {
        for (const auto &b : part.bars)
            parsedBars_ += b.series.size();
        for (const auto &b : part.osr)
            parsedBars_ += b.series.size();
    }
    switch (parser_) {
    case BulkParser::Bars: {
        TScopedLock lock(0);
        // A file older than the store leaves it the bars the feed brought since: the reload sets
        // no series back (it would lose them, and the feed would pass every series' bar at once).
        std::vector<std::pair<TKSeries *, TTimeCode>> kept;
        auto &pending = d_.NewBarSettling.Pending;
        applyIntoStore(
            parts_, &Part::bars, storeGenerations().of(parser_, period_),
            [this](const std::string &code) -> TKSeries & { return PeriodSeriesAt(d_.BarStore, code, period_); },
            [&](const std::string &code, TKSeries &slot, TKSeries &loaded, size_t &shared) {
                // Bars passed unsettled that the file holds before its newest are the server's now.
                if (!pending.empty() && (!loaded.empty() || shared > 0))
                    if (const auto p = pending.find({code, period_});
                        p != pending.end() &&
                        p->second.Through < (loaded.empty() ? slot.RawTime()[shared - 1] : loaded.RawTime().back()))
                        pending.erase(p);
                if (const std::optional<TTimeCode> from = KeepNewerBars(slot, loaded, shared))
                    kept.emplace_back(&slot, *from);
            });
        storeGenerations().stored(parser_, period_);
        // Told as bars rewritten from where the file ends: the derived periods and the index bars
        // build those buckets again with the bars kept.
        for (const auto &[series, from] : kept)
            d_.BarSeriesRewritten(*series, from);
        if (derived_) {
            // The derived series of the bars just stored: the same parts, the same order.
            for (Part &part : parts_) {
                for (auto &[bar, series] : part.derived) {
                    const std::string &code = part.bars[bar].key;
                    std::swap(PeriodSeriesAt(d_.BarStore, code, derived_->Period), series);
                    derived_->Codes.push_back(code);
                }
                if (part.error)
                    break;
            }
        }
        d_.BarStoreChanged();
        break;
    }
    case BulkParser::Osr: {
        TScopedLock lock(1);
        applyIntoStore(parts_, &Part::osr, storeGenerations().of(parser_, period_),
                       [this](const std::string &code) -> TOsrSeries & { return d_.OsrStore[code]; });
        storeGenerations().stored(parser_, period_);
        break;
    }
    case BulkParser::Fullsx: {
        std::lock_guard<std::mutex> lock(d_.FullsxStoreLock);
        swapIntoStore(parts_, &Part::fullsx,
                      [this](const std::string &key) -> TFullsxSeries & { return d_.FullsxStore[key]; });
        break;
    }
    case BulkParser::Cc10: {
        std::lock_guard<std::mutex> lock(d_.Cc10StoreLock);
        swapIntoStore(parts_, &Part::cc10, [this](const std::string &key) -> TCc10Series & { return d_.Cc10Store[key]; });
        break;
    }
    case BulkParser::None: break;
    }
    std::exception_ptr error;
    for (const Part &part : parts_)
        if (part.error) {
            error = part.error;
            break;
        }
    // What the parts hold now: the series they replaced (and any after a part that threw).
    disposeOf(std::move(parts_));
    parts_.clear();
    partCount_.store(0, std::memory_order_relaxed);
    return error;
}

std::optional<TTimeCode> KeepNewerBars(const TKSeries &stored, TKSeries &loaded, size_t &shared)
{
    if (stored.empty() || shared > stored.size() || (loaded.empty() && shared == 0))
        return std::nullopt;
    const TTimeCode newest = loaded.empty() ? stored.RawTime()[shared - 1] : loaded.RawTime().back();
    if (!(newest < stored.RawTime().back()))
        return std::nullopt;
    // A store further ahead than a file's rebuilds lag (a weekend's break at most) is not the
    // feed's since the file: the file's history holds.
    const int64_t ahead = MinuteOfTimeCode(stored.RawTime().back().view()) - MinuteOfTimeCode(newest.view());
    if (MinuteOfTimeCode(newest.view()) < 0 || ahead > kKeptAheadMinutes)
        return std::nullopt;
    size_t at = size_t(std::lower_bound(stored.RawTime().begin(), stored.RawTime().end(), newest) - stored.RawTime().begin());
    if (at < stored.size() && stored.RawTime()[at] == newest) {
        // The store's bar of that minute, which the feed passed, in place of the file's.
        if (loaded.empty())
            --shared;
        else
            loaded.dropLast();
    } else {
        at = size_t(std::upper_bound(stored.RawTime().begin(), stored.RawTime().end(), newest) - stored.RawTime().begin());
    }
    const TTimeCode from = stored.RawTime()[at];
    for (size_t i = at; i < stored.size(); ++i)
        loaded.appendFrom(stored, i);
    return from;
}

std::optional<TTimeCode> KeepNewerBars(const TKSeries &stored, TKSeries &loaded)
{
    size_t shared = 0;
    return KeepNewerBars(stored, loaded, shared);
}

} // namespace vtdata
