#include "data/Bulkparsers.h"

#include "common/Scopedlock.h"
#include "data/MainData.h"

#include <cstring>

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
