#include "data/Bulkparsers.h"

#include "common/Scopedlock.h"
#include "data/MainData.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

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
    forEachLine(text, [&](std::string_view line) {
        if (std::memchr(line.data(), '{', line.size()) && line.find("{{}}") != std::string_view::npos) {
            code = removeAll(line, "{{}}");
            if ((code.size() == 5 || code.size() == 6) && !pending.empty())
                onBlock(code, pending);
            pending.clear();
        } else if (line.size() > 10) {
            pending.push_back(line);
        }
    });
}

void appendBarRow(TKSeries &s, const BarRow &row, double weight)
{
    // a validated time code is always 10 bytes: a constant length lets the copy inline
    s.Time.emplace_back(row.time.data(), size_t(10));
    s.RawTime.emplace_back(row.time.data(), size_t(10));
    s.Open.push_back(row.v[1]);
    s.High.push_back(row.v[2]);
    s.Low.push_back(row.v[3]);
    s.Close.push_back(row.v[4]);
    s.Weight.push_back(weight);
    s.Volume.push_back(truncToInt(row.v[5]));
    s.OpenInterest.push_back(truncToInt(row.v[6]));
    s.Value7.push_back(row.v[7]);
    s.ExtraLargeMoney.push_back(row.v[8]);
    s.LargeMoney.push_back(row.v[9]);
    s.RetailMoney.push_back(row.v[10]);
}

void appendOsrRow(TOsrSeries &s, const OsrRow &row, double weight)
{
    s.Time.emplace_back(row.time.data(), size_t(10));
    s.RawTime.emplace_back(row.time.data(), size_t(10));
    s.Value1.push_back(row.v[1]);
    s.Weight.push_back(weight);
    s.Value2.push_back(row.v[2]);
    s.Value3.push_back(row.v[3]);
    s.Value4.push_back(row.v[4]);
    s.Value5.push_back(row.v[5]);
    s.Value6.push_back(row.v[6]);
    s.Value8.push_back(row.v[8]);
    s.Value7.push_back(row.v[7]);
    s.Value9.push_back(row.v[9]);
}

namespace {

// one pass for every kind whose rows append one to one: lines that fail the row parser are skipped
template <class Series, class Row, bool (*Parse)(std::string_view, Row &),
          void (*Append)(Series &, const Row &, double)>
Series parseRowLines(const LineList &lines, double weight)
{
    Series s;
    s.reserve(lines.size());
    Row row;
    for (std::string_view line : lines)
        if (Parse(line, row))
            Append(s, row, weight);
    return s;
}

} // namespace

TKSeries parseBarLines(const LineList &lines, double weight)
{
    return parseRowLines<TKSeries, BarRow, parseBarRow, appendBarRow>(lines, weight);
}

TOsrSeries parseOsrLines(const LineList &lines, double weight)
{
    return parseRowLines<TOsrSeries, OsrRow, parseOsrRow, appendOsrRow>(lines, weight);
}

TFullsxSeries parseFullsxLines(const LineList &lines, double weight)
{
    TFullsxSeries s;
    s.reserve(lines.size());
    FullsxRow row;
    for (std::string_view line : lines) {
        if (!parseFullsxRow(line, row))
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

TCc10Series parseCc10Lines(const LineList &lines, double weight)
{
    TCc10Series s;
    s.reserve(lines.size());
    Cc10Row row;
    for (std::string_view line : lines) {
        if (!parseCc10Row(line, row))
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

// The first CR or LF in [p, end), or nullptr.
const char *lineBreak(const char *p, const char *end)
{
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
    const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t((lf ? lf : end) - p)));
    return cr ? cr : lf;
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

} // namespace

TBulkBlockLoader::TBulkBlockLoader(TMainData &d, BulkParser parser, std::string period, size_t partBytes,
                                   unsigned helpers)
    : d_(d), parser_(parser), period_(std::move(period)), partBytes_(std::max<size_t>(partBytes, 1)),
      wantHelpers_(std::min(helpers, kMaxHelpers))
{
}

TBulkBlockLoader::~TBulkBlockLoader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true; // unfinished: whatever is left is not parsed
    }
    stopHelpers();
}

void TBulkBlockLoader::textUpTo(std::string_view textSoFar)
{
    if (parser_ == BulkParser::None)
        return;
    if (!base_)
        base_ = textSoFar.data();
    cutParts(textSoFar, false);
    if (!parts_.empty())
        startHelpers(); // the text is still coming: its first parts are parsed meanwhile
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
        several = parts_.size() - nextPart_ >= 2;
    }
    if (several)
        startHelpers();
    wake_.notify_all();
    work(); // the caller parses too, until no part is left
    stopHelpers();
    store();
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
        const char *br = lineBreak(data + mark + 4, data + size);
        if (!br && !whole) {
            searchFrom_ = mark; // the code line is not whole yet
            break;
        }
        addPart(br ? size_t(br - data) + 1 : size);
    }
    if (whole && cutFrom_ < size)
        addPart(size); // the last blocks, and any lines after the last code line (dropped by the cutter)
}

void TBulkBlockLoader::addPart(size_t end)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Part &part = parts_.emplace_back();
        part.begin = cutFrom_;
        part.end = end;
    }
    cutFrom_ = searchFrom_ = end;
    wake_.notify_one();
}

void TBulkBlockLoader::startHelpers()
{
    if (heldHelpers_ || !wantHelpers_ || !helpers_.empty())
        return;
    heldHelpers_ = takeHelpers(wantHelpers_);
    try {
        while (helpers_.size() < heldHelpers_)
            helpers_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // no thread to be had: the ones started and the caller do the work
    }
}

void TBulkBlockLoader::stopHelpers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : helpers_)
        t.join();
    helpers_.clear();
    freeHelpers().fetch_add(int(heldHelpers_));
    heldHelpers_ = 0;
}

void TBulkBlockLoader::work()
{
    for (;;) {
        Part *part = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return nextPart_ < parts_.size() || closed_; });
            if (nextPart_ >= parts_.size())
                return;
            part = &parts_[nextPart_++];
            if (failed_)
                continue;
        }
        parsePart(*part);
    }
}

void TBulkBlockLoader::parsePart(Part &part)
{
    try {
        cutBlocks(std::string_view(base_ + part.begin, part.end - part.begin),
                  [&](const std::string &code, const LineList &blockLines) {
                      switch (parser_) {
                      case BulkParser::Bars:
                          if (TKSeries s = parseBarLines(blockLines, WeightByCode(d_, code)); !s.empty())
                              part.bars.emplace_back(code, std::move(s));
                          break;
                      case BulkParser::Osr:
                          if (TOsrSeries s = parseOsrLines(blockLines, WeightByCode(d_, code)); !s.empty())
                              part.osr.emplace_back(code, std::move(s));
                          break;
                      case BulkParser::Fullsx: {
                          std::string key = productKeyOfBlockCode(code);
                          if (TFullsxSeries s = parseFullsxLines(blockLines, WeightByProduct(d_, key)); !s.empty())
                              part.fullsx.emplace_back(std::move(key), std::move(s));
                          break;
                      }
                      case BulkParser::Cc10: {
                          std::string key = productKeyOfBlockCode(code);
                          if (TCc10Series s = parseCc10Lines(blockLines, WeightByProduct(d_, key)); !s.empty())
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

void TBulkBlockLoader::store()
{
    switch (parser_) {
    case BulkParser::Bars: {
        TScopedLock lock(0);
        swapIntoStore(parts_, &Part::bars,
                      [this](const std::string &code) -> TKSeries & { return PeriodSeriesAt(d_.BarStore, code, period_); });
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
    parts_.clear(); // the replaced series are freed here, outside the stores' locks
    if (error)
        std::rethrow_exception(error);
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
