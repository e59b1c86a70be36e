#include "data/Bulkparsers.h"

#include "common/Scopedlock.h"
#include "data/MainData.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <system_error>
#include <sys/mman.h>

namespace vtdata {

void splitLines(std::string_view text, LineList &out)
{
    out.clear();
    forEachLine(text, [&](std::string_view line) { out.push_back(line); });
}

void cutBlocks(std::string_view text,
               const std::function<void(const std::string &code, const LineList &lines)> &onBlock)
{
    LineList pending;
    std::string code;
    // Code lines are rare (one in a thousand): the next mark is looked for once, not in every line.
    size_t mark = text.find("{{}}");
    forEachLine(text, [&](std::string_view line) {
        if (mark < size_t(line.data() + line.size() - text.data())) {
            mark = text.find("{{}}", size_t(line.data() + line.size() - text.data()));
            code = removeAll(line, "{{}}");
            if ((code.size() == 5 || code.size() == 6) && !pending.empty())
                onBlock(code, pending);
            pending.clear();
        } else if (line.size() > 10) {
            pending.push_back(line);
        }
    });
}

namespace {

// A row's numbers go to their columns by index: a block's columns are grown for all its lines at
// once and cut to the rows kept afterwards, so the hot loop checks no capacity per value (eleven
// push_backs a bar cost more than the row's conversion). The times are appended: a validated
// time code is always 10 bytes, a constant length that lets the copy inline.
template <class T>
T *lastOf(std::vector<T> &column, size_t n)
{
    return column.data() + column.size() - n;
}

// Calls fn on every number column of s (a TKSeries or a TOsrSeries), in the series' own list.
template <class Series, class Fn>
void eachNumberColumn(Series &s, Fn &&fn)
{
    Series::eachColumn([&](auto column, auto...) {
        if constexpr (!kIsTimeColumn<decltype(s.*column)>)
            fn(s.*column);
    });
}

struct BarColumns {
    // The last n entries of every number column.
    BarColumns(TKSeries &s, size_t n)
        : s(s), open(lastOf(s.Open, n)), high(lastOf(s.High, n)), low(lastOf(s.Low, n)), close(lastOf(s.Close, n)),
          weight(lastOf(s.Weight, n)), value7(lastOf(s.Value7, n)), extraLarge(lastOf(s.ExtraLargeMoney, n)),
          large(lastOf(s.LargeMoney, n)), retail(lastOf(s.RetailMoney, n)), volume(lastOf(s.Volume, n)),
          openInterest(lastOf(s.OpenInterest, n))
    {
    }
    void put(size_t k, const BarRow &row, double w)
    {
        s.Time.emplace_back(row.time.data(), size_t(10));
        s.RawTime.emplace_back(row.time.data(), size_t(10));
        open[k] = row.v[1];
        high[k] = row.v[2];
        low[k] = row.v[3];
        close[k] = row.v[4];
        weight[k] = w;
        volume[k] = truncToInt(row.v[5]);
        openInterest[k] = truncToInt(row.v[6]);
        value7[k] = row.v[7];
        extraLarge[k] = row.v[8];
        large[k] = row.v[9];
        retail[k] = row.v[10];
    }
    TKSeries &s;
    double *open, *high, *low, *close, *weight, *value7, *extraLarge, *large, *retail;
    int32_t *volume, *openInterest;
};

struct OsrColumns {
    OsrColumns(TOsrSeries &s, size_t n)
        : s(s), value{nullptr,
                      lastOf(s.Value1, n),
                      lastOf(s.Value2, n),
                      lastOf(s.Value3, n),
                      lastOf(s.Value4, n),
                      lastOf(s.Value5, n),
                      lastOf(s.Value6, n),
                      lastOf(s.Value7, n),
                      lastOf(s.Value8, n),
                      lastOf(s.Value9, n)},
          weight(lastOf(s.Weight, n))
    {
    }
    void put(size_t k, const OsrRow &row, double w)
    {
        s.Time.emplace_back(row.time.data(), size_t(10));
        s.RawTime.emplace_back(row.time.data(), size_t(10));
        for (int i = 1; i <= 9; ++i)
            value[i][k] = row.v[i];
        weight[k] = w;
    }
    TOsrSeries &s;
    double *value[10];
    double *weight;
};

// One row at the end of a series (the incremental files' merge).
template <class Columns, class Series, class Row>
void appendRow(Series &s, const Row &row, double weight)
{
    RoomForOneMore(s.Time);
    RoomForOneMore(s.RawTime);
    eachNumberColumn(s, [](auto &col) {
        RoomForOneMore(col);
        col.resize(col.size() + 1);
    });
    Columns(s, 1).put(0, row, weight);
}

// The row checks of a block: a record dated after the latest time code is refused, one dated
// before the record above it noted; a line its reader refused is noted when a value is at fault.
class RowGate {
public:
    RowGate(const TRowChecks *checks, RowKind kind) : kind_(kind)
    {
        if (checks) {
            latest_ = checks->latest;
            refused_ = checks->refused;
        } else {
            own_ = TPlausibleTimes().latest();
            latest_ = own_;
        }
    }
    void unread(std::string_view line)
    {
        if (refused_)
            noteRefusedLine(line, kind_, *refused_);
    }
    // Whether a read record with this time code may join the block: not when it is dated
    // implausibly far ahead. One dated before the record above it is kept (rows stay in the
    // file's order) and noted.
    bool admits(std::string_view line, std::string_view time)
    {
        if (time > latest_) {
            if (refused_)
                refused_->add(line, kDatedAhead);
            return false;
        }
        if (time < previous_ && refused_)
            refused_->add(line, kOutOfOrder);
        previous_ = time;
        return true;
    }

private:
    RowKind kind_;
    std::string own_;
    std::string_view latest_, previous_;
    TRefusals *refused_ = nullptr;
};

// The lines of a block that pass the row parser and the row checks, in one pass; the others are
// skipped.
template <class Columns, class Series, class Row, bool (*Parse)(std::string_view, Row &)>
Series parseRowLines(const LineList &lines, double weight, const TRowChecks *checks, RowKind kind)
{
    const size_t n = lines.size();
    Series s;
    // With the room the live bars take (RoomToGrow): the first of them then finds it.
    const size_t room = n + RoomToGrow(n);
    s.Time.reserve(room);
    s.RawTime.reserve(room);
    eachNumberColumn(s, [n, room](auto &col) {
        col.reserve(room);
        col.resize(n);
    });
    Columns columns(s, n);
    RowGate gate(checks, kind);
    Row row;
    size_t kept = 0;
    for (std::string_view line : lines) {
        if (!Parse(line, row))
            gate.unread(line);
        else if (gate.admits(line, row.time))
            columns.put(kept++, row, weight);
    }
    if (kept < n)
        eachNumberColumn(s, [kept](auto &col) { col.resize(kept); });
    return s;
}

} // namespace

void appendBarRow(TKSeries &s, const BarRow &row, double weight)
{
    appendRow<BarColumns>(s, row, weight);
}

namespace {

// A row's value for each number column of its bar, the assignment BarColumns::put makes.
template <class Fn>
void forEachBarValue(const BarRow &row, double w, Fn &&fn)
{
    fn(&TKSeries::Open, row.v[1]);
    fn(&TKSeries::High, row.v[2]);
    fn(&TKSeries::Low, row.v[3]);
    fn(&TKSeries::Close, row.v[4]);
    fn(&TKSeries::Weight, w);
    fn(&TKSeries::Volume, truncToInt(row.v[5]));
    fn(&TKSeries::OpenInterest, truncToInt(row.v[6]));
    fn(&TKSeries::Value7, row.v[7]);
    fn(&TKSeries::ExtraLargeMoney, row.v[8]);
    fn(&TKSeries::LargeMoney, row.v[9]);
    fn(&TKSeries::RetailMoney, row.v[10]);
}

} // namespace

bool newestBarEquals(const TKSeries &s, const BarRow &row, double weight)
{
    if (s.Time.back() != row.time || s.RawTime.back() != row.time)
        return false;
    // bit for bit, as the tick store compares: -0 against 0 or a changed NaN is a change
    bool same = true;
    forEachBarValue(row, weight, [&](auto column, auto value) {
        const auto stored = (s.*column).back();
        if constexpr (std::is_same_v<decltype(value), double>)
            same &= std::bit_cast<uint64_t>(stored) == std::bit_cast<uint64_t>(value);
        else
            same &= stored == value;
    });
    return same;
}

void replaceNewestBar(TKSeries &s, const BarRow &row, double weight)
{
    s.Time.back() = TTimeCode(row.time.data(), size_t(10));
    s.RawTime.back() = TTimeCode(row.time.data(), size_t(10));
    forEachBarValue(row, weight, [&](auto column, auto value) { (s.*column).back() = value; });
}

void appendOsrRow(TOsrSeries &s, const OsrRow &row, double weight)
{
    appendRow<OsrColumns>(s, row, weight);
}

TKSeries parseBarLines(const LineList &lines, double weight, const TRowChecks *checks)
{
    return parseRowLines<BarColumns, TKSeries, BarRow, parseBarRow>(lines, weight, checks, RowKind::Bar);
}

TOsrSeries parseOsrLines(const LineList &lines, double weight, const TRowChecks *checks)
{
    return parseRowLines<OsrColumns, TOsrSeries, OsrRow, parseOsrRow>(lines, weight, checks, RowKind::Osr);
}

TFullsxSeries parseFullsxLines(const LineList &lines, double weight, const TRowChecks *checks)
{
    TFullsxSeries s;
    s.reserve(lines.size());
    RowGate gate(checks, RowKind::Fullsx);
    FullsxRow row;
    for (std::string_view line : lines) {
        if (!parseFullsxRow(line, row)) {
            gate.unread(line);
            continue;
        }
        if (!gate.admits(line, row.time))
            continue;
        const double *v = row.v;
        s.Time.emplace_back(row.time);
        s.RawTime.emplace_back(row.time);
        s.Close.push_back(v[1]);
        s.Open.push_back(v[2]);
        s.High.push_back(v[3]);
        s.Low.push_back(v[4]);
        s.Weight.push_back(weight);
        s.Institutions.push_back(v[5]);
        s.PrivateFunds.push_back(v[6]);
        s.LargeTraders.push_back(v[7]);
        s.SmallTraders.push_back(v[8]);
        s.MediumTraders.push_back(0 - v[5] - v[6] - v[7] - v[8]);
        s.Value9.push_back(v[9]);
    }
    return s;
}

TCc10Series parseCc10Lines(const LineList &lines, double weight, const TRowChecks *checks)
{
    TCc10Series s;
    s.reserve(lines.size());
    RowGate gate(checks, RowKind::Cc10);
    Cc10Row row;
    for (std::string_view line : lines) {
        if (!parseCc10Row(line, row)) {
            gate.unread(line);
            continue;
        }
        if (!gate.admits(line, row.fields[0]))
            continue;
        const double *v = row.v;
        double top10p = 0, top10c = 0, top5p = 0, top5c = 0;
        for (int k = 0; k < 10; ++k) {
            int name = 7 + 3 * k;
            top10p += v[name + 1];
            top10c += v[name + 2];
            if (k < 5) {
                top5p += v[name + 1];
                top5c += v[name + 2];
            }
            s.SeatName[k].emplace_back(row.fields[name]);
            s.SeatPosition[k].push_back(v[name + 1]);
            s.SeatChange[k].push_back(v[name + 2]);
        }
        s.Time.emplace_back(row.fields[0]);
        s.RawTime.emplace_back(row.fields[0]);
        s.Close.push_back(v[1]);
        s.High.push_back(v[2]);
        s.Low.push_back(v[3]);
        s.Open.push_back(v[4]);
        s.Weight.push_back(weight);
        s.Top10Position.push_back(top10p);
        s.Top10Change.push_back(top10c);
        s.Top5Position.push_back(top5p);
        s.Top5Change.push_back(top5c);
    }
    return s;
}

std::string productKeyOfBlockCode(std::string_view code)
{
    return replaceAll(removeAll(code, "code"), "1", "2");
}

void storeBarBlock(TMainData &d, const LineList &lines, const std::string &code, const std::string &period)
{
    TKSeries s = parseBarLines(lines, WeightByCode(d, code));
    if (s.empty())
        return;
    TScopedLock lock(0);
    PeriodSeriesAt(d.BarStore, code, period) = std::move(s);
    d.BarStoreChanged();
}

void storeOsrBlock(TMainData &d, const LineList &lines, const std::string &code)
{
    TOsrSeries s = parseOsrLines(lines, WeightByCode(d, code));
    if (s.empty())
        return;
    TScopedLock lock(1);
    d.OsrStore[code] = std::move(s);
}

void storeFullsxBlock(TMainData &d, const LineList &lines, const std::string &blockCode)
{
    std::string key = productKeyOfBlockCode(blockCode);
    TFullsxSeries s = parseFullsxLines(lines, WeightByProduct(d, key));
    if (s.empty())
        return;
    std::lock_guard<std::mutex> lock(d.FullsxStoreLock);
    d.FullsxStore[key] = std::move(s);
}

void storeCc10Block(TMainData &d, const LineList &lines, const std::string &blockCode)
{
    std::string key = productKeyOfBlockCode(blockCode);
    TCc10Series s = parseCc10Lines(lines, WeightByProduct(d, key));
    if (s.empty())
        return;
    std::lock_guard<std::mutex> lock(d.Cc10StoreLock);
    d.Cc10Store[key] = std::move(s);
}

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
void swapIntoStore(std::deque<Part> &parts, std::vector<std::pair<std::string, Series>> Part::*blocks,
                   SlotOf &&slotOf)
{
    for (Part &part : parts) {
        for (auto &[key, series] : part.*blocks)
            std::swap(slotOf(key), series);
        if (part.error)
            break;
    }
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

template <class Part>
bool holdsSeries(const Part &part)
{
    auto any = [](const auto &blocks) {
        return std::any_of(blocks.begin(), blocks.end(), [](const auto &block) { return !block.second.empty(); });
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

TBulkBlockLoader::TBulkBlockLoader(TMainData &d, BulkParser parser, std::string period, size_t partBytes,
                                   unsigned helpers)
    : d_(d), parser_(parser), period_(std::move(period)), latest_(TPlausibleTimes().latest()),
      partBytes_(std::max<size_t>(partBytes, 1)),
      wantHelpers_(std::min(helpers, kMaxHelpers))
{
}

TBulkBlockLoader::~TBulkBlockLoader()
{
    stopHelpers(); // unfinished: whatever is left is not parsed, what was parsed is dropped
}

void TBulkBlockLoader::textUpTo(std::string_view textSoFar, size_t room)
{
    if (parser_ == BulkParser::None)
        return;
    if (!base_)
        base_ = textSoFar.data();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        arrived_ = textSoFar.size();
        room_ = std::max(room, textSoFar.size());
        releasable_ = releasable_ || room > 0;
        // Every part the room can hold made at once, before any helper runs: a part added while
        // the text arrives takes no memory then. The helpers allocate as they parse, and in a
        // fresh process an allocation can wait behind one that faults in new heap pages; the
        // inflating thread must not wait with it.
        if (room > 0 && parts_.empty())
            parts_.resize(std::min(room / partBytes_ + 2, kMadeParts));
    }
    cutParts(textSoFar, false);
    if (partCount_ > 0 || room > textSoFar.size())
        startHelpers(); // the text is still coming: its first parts are parsed meanwhile
}

bool TBulkBlockLoader::faultInAhead(std::unique_lock<std::mutex> &lock)
{
#ifdef MADV_POPULATE_WRITE
    // One helper at a time, one large page at a time (to its end), from the text's end so far,
    // once the pages in lead less than kFaultAhead.
    constexpr size_t kPage = 4096;
    const size_t from = std::max(faultedTo_, arrived_ & ~(kPage - 1));
    if (faulting_ || from + kFaultStep > arrived_ + kFaultAhead || from >= room_)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base_) + from;
    const size_t length = std::min<size_t>(room_ - from, ((start + kFaultStep) & ~uintptr_t(kFaultStep - 1)) - start);
    faultedTo_ = from + length;
    faulting_ = true;
    lock.unlock();
    // Faults the pages in as a write would, without writing: the bytes the inflater writes there
    // meanwhile stay as they are.
    const bool done = madvise(reinterpret_cast<void *>(start & ~uintptr_t(kPage - 1)),
                              length + (start & (kPage - 1)), MADV_POPULATE_WRITE) == 0;
    lock.lock();
    faulting_ = false;
    if (!done)
        room_ = 0; // a kernel without it, or memory it refuses: the writer faults its own pages
    return true;
#else
    (void)lock;
    return false;
#endif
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
    const size_t upTo = std::min(parts_[parsedParts_ - 1].end, arrived_ > kBehind ? arrived_ - kBehind : 0);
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
    parseParts();  // the caller parses too, until no part is left to take
    stopHelpers(); // each comes back from its last part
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (partCount_ == parts_.size())
            parts_.emplace_back();
        Part &part = parts_[partCount_++];
        part.begin = cutFrom_;
        part.end = end;
    }
    cutFrom_ = searchFrom_ = end;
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

void TBulkBlockLoader::parseParts()
{
    for (;;) {
        Part *part = nullptr;
        bool skip;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The pages ahead of the inflater before any part: the inflater sets the pace.
            while (!closed_ && !faultInAhead(lock) && nextPart_ >= partCount_)
                wake_.wait_for(lock, kPollInterval);
            if (nextPart_ >= partCount_) {
                if (!closed_)
                    continue; // faulted a page in: look again
                return;
            }
            part = &parts_[nextPart_++];
            skip = failed_;
        }
        if (!skip)
            parsePart(*part);
        std::unique_lock<std::mutex> lock(mutex_);
        part->parsed = true;
        releaseParsed(lock);
    }
}

void TBulkBlockLoader::parsePart(Part &part)
{
    const TRowChecks checks{latest_, &part.refused};
    try {
        cutBlocks(std::string_view(base_ + part.begin, part.end - part.begin),
                  [&](const std::string &code, const LineList &blockLines) {
                      switch (parser_) {
                      case BulkParser::Bars:
                          if (TKSeries s = parseBarLines(blockLines, WeightByCode(d_, code), &checks); !s.empty()) {
                              // The derived period of the code table's contracts, while the bars are warm.
                              if (derived_ && d_.ContractCodeSet.find(code) != d_.ContractCodeSet.end())
                                  part.derived.emplace_back(part.bars.size(), derived_->Build(s));
                              part.bars.emplace_back(code, std::move(s));
                          }
                          break;
                      case BulkParser::Osr:
                          if (TOsrSeries s = parseOsrLines(blockLines, WeightByCode(d_, code), &checks); !s.empty())
                              part.osr.emplace_back(code, std::move(s));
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
                      case BulkParser::None:
                          break;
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
    switch (parser_) {
    case BulkParser::Bars: {
        TScopedLock lock(0);
        swapIntoStore(parts_, &Part::bars,
                      [this](const std::string &code) -> TKSeries & { return PeriodSeriesAt(d_.BarStore, code, period_); });
        if (derived_) {
            // The derived series of the bars just stored: the same parts, the same order.
            for (Part &part : parts_) {
                for (auto &[bar, series] : part.derived) {
                    const std::string &code = part.bars[bar].first;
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
        swapIntoStore(parts_, &Part::osr, [this](const std::string &code) -> TOsrSeries & { return d_.OsrStore[code]; });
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
    case BulkParser::None:
        break;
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
    partCount_ = 0;
    return error;
}

} // namespace vtdata

using namespace vtdata;

void ParseBarBlock(TMainData &d, std::string_view blockText, const std::string &code, const std::string &period)
{
    LineList lines;
    splitLines(blockText, lines);
    storeBarBlock(d, lines, code, period);
}

void ParseOsrBlock(TMainData &d, std::string_view blockText, const std::string &code)
{
    LineList lines;
    splitLines(blockText, lines);
    storeOsrBlock(d, lines, code);
}

void ParseFullsxBlock(TMainData &d, std::string_view blockText, const std::string &blockCode)
{
    LineList lines;
    splitLines(blockText, lines);
    storeFullsxBlock(d, lines, blockCode);
}

void ParseCc10Block(TMainData &d, std::string_view blockText, const std::string &blockCode)
{
    LineList lines;
    splitLines(blockText, lines);
    storeCc10Block(d, lines, blockCode);
}

double WeightByCode(const TMainData &d, const std::string &code)
{
    return LookupNumber(d.IndexWeightByCode, code);
}

double WeightByProduct(const TMainData &d, const std::string &productKey)
{
    return LookupNumber(d.IndexWeightByProduct, productKey);
}
