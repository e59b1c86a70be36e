/*
 * Generates a synthetic futures market as files below one directory, and writes starting settings
 * for the terminal that shows it. writeDemoData goes through the contracts once: it makes a
 * contract's daily history, continues it in one-minute bars, writes the contract's own files from
 * them and appends the same text to bulk strings that are written out after the loop. The loop
 * needs contracts of one product to stand together, because product files are made at the last of
 * them. panoramaPages lays out pages from the same contract list, and writeTerminalSettings stores
 * them without replacing what a user already has. Random draws are seeded from the options and the
 * codes, so a changed order of draws changes the data after it.
 */
#include "tools/demodata/Demodata.h"

#include "data/Inflate.h"
#include "platform/IniFile.h"
#include "tools/demodata/Demobars.h"
#include "tools/demodata/Demoproducts.h"

#include <QFileInfo>
#include <QString>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace demo {
namespace {

// ------------------------------------------------------------------ files
struct Writer {
    std::string root;
    size_t bytes = 0;
    // Holds the first failure. Callers below ignore the result of single writes, and writeDemoData
    // looks here at its end.
    std::string error;

    bool write(const std::string &rel, std::string_view data)
    {
        fs::path p = fs::path(root) / rel;
        std::error_code ec;
        // A failure here is not reported by itself; it shows up when the file cannot be opened.
        fs::create_directories(p.parent_path(), ec);
        // Binary mode, since the texts carry their own line ends and compressed bytes must not be
        // translated.
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        // Writing to a stream that did not open fails as well, so this one test covers both cases.
        if (!f.write(data.data(), std::streamsize(data.size()))) {
            if (error.empty())
                error = "cannot write " + p.string();
            return false;
        }
        // Counts what goes to disk, which for compressed files is the compressed size.
        bytes += data.size();
        return true;
    }
    bool writeCompressed(const std::string &rel, std::string_view text, int level = 6)
    {
        return write(rel, vtdata::deflateText(text, level));
    }
};

const char *const kSeatNames[] = {"中信期货", "国泰君安", "永安期货", "海通期货", "东证期货", "银河期货", "华泰期货",
                                  "国投安信", "光大期货", "方正中期", "中泰期货", "南华期货", "广发期货", "招商期货",
                                  "申银万国", "五矿期货", "宏源期货", "浙商期货", "兴证期货", "徽商期货"};

// Seat names in GBK that the cc10 line test accepts (no byte of the letter e or E).
std::vector<std::string> seatNames()
{
    std::vector<std::string> out;
    for (const char *n : kSeatNames) {
        // The second byte of a GBK character can fall in the range of ASCII letters, so a name
        // without any Latin letter may still contain the byte of e or E. Such names are dropped,
        // and the list can be shorter than the table.
        std::string s = gbk(n);
        if (s.find_first_of("eE") == std::string::npos)
            out.push_back(s);
    }
    return out;
}

// Product key as the fullsx and cc10 files write it: one-letter roots carry "1".
std::string statsKey(const Product &p)
{
    // Root m gives m1, while rb stays rb.
    std::string root = p.root;
    return root.size() == 1 ? root + "1" : root;
}

} // namespace

bool writeDemoData(const std::string &outDir, const Options &opt, Summary *summary, std::string *error)
{
    Writer w;
    w.root = outDir;
    // The clamps guarantee at least one day with minute bars, which the back() calls below depend
    // on. With days 2, historyDays 10 and scaleDays 3 there are 6 minute days after 30 history
    // days.
    const int scaleDays = std::max(1, opt.scaleDays);
    const int days = std::max(1, opt.days) * scaleDays;
    const int historyDays = std::max(0, opt.historyDays) * scaleDays;
    // A lastDay of zero or less selects the weekday before today, so such a run depends on the
    // date; a fixed lastDay makes it repeatable.
    std::vector<int64_t> allDays = tradingDays(days + historyDays, opt.lastDay > 0 ? opt.lastDay : defaultLastDay());
    const int64_t lastDay = allDays.back();
    // The newest days get minute bars; the older ones exist as daily bars alone.
    std::vector<int64_t> minuteDays(allDays.end() - days, allDays.end());
    std::vector<Contract> contracts = listContracts(opt.maxContracts, lastDay, opt.scaleContracts);
    const std::vector<std::string> seats = seatNames();

    std::string codeTable, min1All, min3All, min5All, min15All, dayAll, osrAll, fullsxAll, sx10All, cc10All;
    std::string tick1, tick2, bcnew, newk, ylzc, cc10tj;
    std::string periodNew[5]; // <period>/new_k.cps of the four bulk minute periods
    const char *periods[] = {"min1", "min3", "min5", "min15", "min60"};
    const int periodMinutes[] = {1, 3, 5, 15, 60};
    // Parallel to periods and periodMinutes, by the same index. The null entry means that min60
    // has per-contract files but no bulk or incremental file.
    std::string *bulk[] = {&min1All, &min3All, &min5All, &min15All, nullptr};

    const std::string lastDate = dateText(lastDay);
    std::vector<Bar> mainDayBars; // of the product being written
    for (size_t ci = 0; ci < contracts.size(); ++ci) {
        const Contract &c = contracts[ci];
        const Product &p = *c.product;
        // Two streams for each contract. This one depends on the contract code; the xor keeps it
        // apart from the product stream even if the code and the root were the same text.
        Rng rng(mix(opt.seed, textHash(c.code) ^ 0x5bd1e995u));
        // Seeded afresh from the root for each contract, so the contracts of a product replay the
        // same draws and their prices move together.
        Rng productRng(mix(opt.seed, textHash(p.root)));
        const int dec = p.decimals;
        const double volDay = 0.012; // daily volatility
        // Thins out volume and open interest by rank: 1 for rank 0, 1/3 for rank 1, 1/5 for rank
        // 2.
        const double liquidity = c.rank == 0 ? 1.0 : 1.0 / (1.0 + 2.0 * c.rank);

        // code table line: exchange, code, name, pinyin, multiplier, decimals, margin, session, weight
        codeTable += p.exchange;
        codeTable += ',' + c.code + ',' + gbk(p.name) + ',' + p.pinyin + ',';
        num(codeTable, p.multiplier, 0);
        codeTable += ',';
        integer(codeTable, dec);
        codeTable += ',';
        num(codeTable, p.margin, 2);
        codeTable += ',';
        codeTable += p.session;
        codeTable += ',';
        num(codeTable, c.weight, 1);
        // The code table ends its lines with CR LF, unlike the bar files, which use LF alone.
        codeTable += "\r\n";

        // daily history: a random walk that ends where the minute bars start
        double level = p.price * c.basis;
        std::vector<Bar> dayBars;
        double histPrice = level;
        std::vector<double> closes(static_cast<size_t>(historyDays));
        // Walks backward from the product's price level. Each close is stored before the step, so
        // the newest history day closes at that level, and histPrice ends as the close before the
        // first day.
        for (int i = historyDays - 1; i >= 0; --i) {
            closes[size_t(i)] = histPrice;
            // Shared and own noise add up to about 0.94 of volDay, the root of 0.64 + 0.25. Each
            // generator is used once here, so the order of evaluation does not matter.
            histPrice /= std::exp(volDay * productRng.normal() * 0.8 + volDay * 0.5 * rng.normal());
        }
        // Between about 101000 and 301000 for rank 0. The variable runs on through the daily and
        // then the minute bars, so open interest has no jump where they meet.
        int64_t oi = int64_t(200000 * liquidity * (0.5 + rng.uniform())) + 1000;
        double prevClose = onTick(histPrice, p.tick);
        for (int i = 0; i < historyDays; ++i) {
            Bar b{};
            b.t = {allDays[size_t(i)], 1500};
            // Opens near the previous close, with a gap of about 0.3 percent.
            b.open = onTick(prevClose * (1 + 0.003 * rng.normal()), p.tick);
            b.close = onTick(closes[size_t(i)], p.tick);
            b.high = onTick(std::max(b.open, b.close) * (1 + std::fabs(0.006 * rng.normal())), p.tick);
            b.low = onTick(std::min(b.open, b.close) * (1 - std::fabs(0.006 * rng.normal())), p.tick);
            // Rounding to ticks comes first, so this and the next line make sure that high and low
            // still enclose open and close.
            b.high = std::max({b.high, b.open, b.close});
            b.low = std::min({b.low, b.open, b.close});
            b.volume = int64_t(300000 * liquidity * (0.6 + rng.uniform())) + 10;
            // Drifts by about 2 percent a day and does not fall below 1000.
            oi = std::max<int64_t>(1000, oi + int64_t(oi * 0.02 * rng.normal()));
            b.oi = oi;
            b.value7 = (b.high + b.low + b.close) / 3;
            b.xl = 1000 + 200 * rng.uniform();
            b.large = 800 + 200 * rng.uniform();
            b.retail = -1500 - 300 * rng.uniform();
            dayBars.push_back(b);
            prevClose = b.close;
        }

        // minute bars of the generated days
        std::vector<Bar> min1;
        // Starts at the last history close, so the two series join. Without history days it is the
        // product's level itself.
        double price = std::max(p.tick, prevClose);
        // A size of 2000 to 5000 with either sign; large is made the same way from 1500 to 3500.
        double xl = (rng.uniform() < 0.5 ? -1 : 1) * (2000 + 3000 * rng.uniform());
        double large = (rng.uniform() < 0.5 ? -1 : 1) * (1500 + 2000 * rng.uniform());
        // Retail takes the other side of the two sums: xl 3000 and large -2000 with a factor of 1
        // give -1000.
        double retail = -(xl + large) * (0.8 + 0.4 * rng.uniform());
        // If xl and large nearly cancel, retail starts near zero, and the percentage steps below
        // could hardly move it from there.
        if (std::fabs(retail) < 100)
            retail = -500;
        // Volatility grows with the square root of time: 0.012 over 400 minutes is 0.0006 a
        // minute.
        const double volMinute = volDay / std::sqrt(400.0);
        // Updated after each day but the last, so the quotes below compare the last day with the
        // one before it. With a single day it stays the starting price.
        double prevSettle = price;
        std::string lastOsr;
        std::vector<std::string> osrLines;
        for (size_t di = 0; di < minuteDays.size(); ++di) {
            std::vector<Minute> minutes = sessionMinutes(minuteDays[di], p.session);
            // The sums restart for each trading day, not at midnight, so a night session counts
            // toward the day it opens.
            double sumPV = 0, sumV = 0, cumVolume = 0, turnover = 0;
            double dayOpen = 0, dayHigh = 0, dayLow = 0;
            int64_t dayVolume = 0, startOi = oi;
            // A flag that hides the outer lastDay, a day number, inside this loop.
            bool lastDay = di + 1 == minuteDays.size();
            for (size_t k = 0; k < minutes.size(); ++k) {
                Bar b{};
                b.t = minutes[k];
                // Volume is heavy at both ends of the day: about 2.5 at the first minute, near 1
                // in the middle and about 1.9 at the last.
                double shape = 1.0 + 1.5 * std::exp(-double(k) / 20.0) + 1.0 * std::exp(-double(minutes.size() - k) / 15.0);
                // price still holds the unrounded value of the minute before, so a bar opens where
                // the last one closed.
                b.open = onTick(price, p.tick);
                // Only the bar fields are rounded to ticks. The walk keeps the exact price, or
                // steps smaller than half a tick would be lost. The floor of ten ticks leaves room
                // for the low and for the five quote levels below the last price.
                price = std::max(p.tick * 10,
                                 price * std::exp(volMinute * (0.7 * productRng.normal() + 0.7 * rng.normal())));
                b.close = onTick(price, p.tick);
                b.high = onTick(std::max(b.open, b.close) * (1 + std::fabs(volMinute * 0.6 * rng.normal())), p.tick);
                b.low = onTick(std::min(b.open, b.close) * (1 - std::fabs(volMinute * 0.6 * rng.normal())), p.tick);
                b.high = std::max({b.high, b.open, b.close});
                b.low = std::max(p.tick, std::min({b.low, b.open, b.close}));
                // At least 1, so sumV is above zero at the division below. Rank 0 with a shape of
                // 1 gives 180 to 1020.
                b.volume = std::max<int64_t>(1, int64_t(600 * liquidity * shape * (0.3 + 1.4 * rng.uniform())));
                // Changes by about a fifth of the minute's volume, up or down, with a floor of
                // 100.
                oi = std::max<int64_t>(100, oi + int64_t(std::round(b.volume * 0.2 * rng.normal())));
                b.oi = oi;
                sumPV += b.close * double(b.volume);
                sumV += double(b.volume);
                // The average price of the day so far: closes weighted by volume, to two decimals.
                b.value7 = std::round(sumPV / sumV * 100) / 100;
                // Steps by about 1 percent. A normal draw stays within about 7.4, so the factor is
                // positive and the three values keep their sign. The bar gets rounded copies while
                // the walk goes on unrounded.
                xl *= 1 + 0.01 * rng.normal();
                large *= 1 + 0.01 * rng.normal();
                retail *= 1 + 0.01 * rng.normal();
                b.xl = std::round(xl * 100) / 100;
                b.large = std::round(large * 100) / 100;
                b.retail = std::round(retail * 100) / 100;
                min1.push_back(b);
                // High and low must start from a real bar: a low starting at 0 would stay 0.
                if (k == 0) {
                    dayOpen = b.open;
                    dayHigh = b.high;
                    dayLow = b.low;
                }
                dayHigh = std::max(dayHigh, b.high);
                dayLow = std::min(dayLow, b.low);
                dayVolume += b.volume;
                cumVolume += double(b.volume);
                // Price times volume times multiplier, in units of ten thousand.
                turnover += b.close * double(b.volume) * p.multiplier / 10000.0;
                if (lastDay) {
                    // Ostrel record: price, three money classes, average price, open-interest
                    // change, cumulative volume, open interest, cumulative turnover
                    std::string line;
                    appendTimeCode(line, b.t);
                    line += ',';
                    num(line, b.close, dec);
                    line += ',';
                    num(line, b.xl, 2);
                    line += ',';
                    num(line, b.large, 2);
                    line += ',';
                    num(line, b.retail, 2);
                    line += ',';
                    num(line, b.value7, 2);
                    line += ',';
                    // startOi was taken before the first minute, so this is the change since the
                    // end of the previous day.
                    integer(line, oi - startOi);
                    line += ',';
                    integer(line, int64_t(cumVolume));
                    line += ',';
                    integer(line, oi);
                    line += ',';
                    num(line, turnover, 2);
                    osrLines.push_back(std::move(line));
                }
            }
            Bar day{};
            // Carries the trading day's own date at 15:00, as the history bars do, even when its
            // first minutes lie on an earlier evening.
            day.t = {minuteDays[di], 1500};
            day.open = dayOpen;
            day.high = dayHigh;
            day.low = dayLow;
            day.close = min1.back().close;
            day.volume = dayVolume;
            day.oi = oi;
            day.value7 = min1.back().value7;
            day.xl = min1.back().xl;
            day.large = min1.back().large;
            day.retail = min1.back().retail;
            // The last day is left out, as its average price is not yet a previous one.
            if (!lastDay)
                prevSettle = onTick(day.value7, p.tick);
            dayBars.push_back(day);
        }

        // per-contract files and bulk blocks of every period
        for (int pi = 0; pi < 5; ++pi) {
            // aggregate works in time order and starts new buckets by calendar day, so a night
            // session past midnight is split there.
            std::vector<Bar> bars = periodMinutes[pi] == 1 ? min1 : aggregate(min1, periodMinutes[pi]);
            std::string text;
            text.reserve(bars.size() * 80);
            for (const Bar &b : bars) {
                appendBarLine(text, b, dec);
                text += '\n';
            }
            // The result is not checked here; the writer remembers a failure and the other files
            // are still written.
            w.write(std::string("userdata/") + periods[pi] + "/" + c.code + ".min", text);
            if (bulk[pi]) {
                bulk[pi]->append(text);
                // The mark with the code closes a block: a reader meets the lines first and then
                // learns which contract they belong to.
                bulk[pi]->append("{{}}" + c.code + "\n");
            }
            // the newest two bars of each bulk period go to the incremental file
            if (bulk[pi])
                for (size_t k = bars.size() >= 2 ? bars.size() - 2 : 0; k < bars.size(); ++k) {
                    // An entry names its period and contract, such as "min5,<code>__", before the
                    // bar. The same text goes to the joint file and to the period's own.
                    std::string entry = std::string(periods[pi]) + "," + c.code + "__";
                    appendBarLine(entry, bars[k], dec);
                    entry += '\n';
                    bcnew += entry;
                    periodNew[pi] += entry;
                }
        }
        {
            // History and generated days in one file, oldest first.
            std::string text;
            for (const Bar &b : dayBars) {
                appendBarLine(text, b, dec);
                text += '\n';
            }
            w.write("userdata/day/" + c.code + ".min", text);
            dayAll += text + "{{}}" + c.code + "\n";
        }
        {
            std::string text;
            for (const std::string &l : osrLines)
                text += l + '\n';
            w.write("userdata/osr/" + c.code + ".min", text);
            osrAll += text + "{{}}" + c.code + "\n";
            // The size test keeps the unsigned subtraction from wrapping when there are fewer than
            // two lines.
            for (size_t k = osrLines.size() >= 2 ? osrLines.size() - 2 : 0; k < osrLines.size(); ++k)
                newk += "osr," + c.code + "__" + osrLines[k] + '\n';
        }

        // quotes: the tick files, the tick list and the snapshot at the close
        const Bar &last = min1.back();
        // today is the whole last trading day, while last is its final minute; both exist because
        // there is at least one minute day.
        const Bar &today = dayBars.back();
        // The quotes are split in two: this line has last price and previous average, the tick2
        // line has volume, open interest, open, high and low.
        tick1 += c.code + ',';
        num(tick1, last.close, dec);
        tick1 += ',';
        num(tick1, prevSettle, dec);
        tick1 += '\n';
        tick2 += c.code + ',';
        integer(tick2, today.volume);
        tick2 += ',';
        integer(tick2, today.oi);
        tick2 += ',';
        num(tick2, today.open, dec);
        tick2 += ',';
        num(tick2, today.high, dec);
        tick2 += ',';
        num(tick2, today.low, dec);
        tick2 += '\n';
        {
            std::string ticks;
            // Begins at the close of 14:31, the thirtieth bar from the end, or at the first bar if
            // there are no more than 30.
            double tp = min1[min1.size() > 30 ? min1.size() - 30 : 0].close;
            // Starts at 14:50 and moves 1 to 7 seconds a tick, so 150 ticks take about ten
            // minutes; the loop stops early on reaching 15:00.
            int secondOfDay = 14 * 3600 + 50 * 60;
            for (int k = 0; k < 150; ++k) {
                secondOfDay += 1 + rng.below(7);
                if (secondOfDay >= 15 * 3600)
                    break;
                // One tick down, unchanged or one tick up, with equal chances.
                double np = onTick(tp + p.tick * double(rng.below(3) - 1), p.tick);
                // From -10 to 10. The code built from it is 0 to 2 when open interest rises, 3 to
                // 5 when it falls and 6 to 8 when it stays, and within a group a higher, lower or
                // equal price. A change of 4 at a lower price gives 1. It needs the old price, so
                // tp is moved afterwards.
                int oiChange = rng.below(21) - 10;
                // clang-format off
                int nature = oiChange > 0 ? (np > tp ? 0 : np < tp ? 1 : 2)
                             : oiChange < 0 ? (np > tp ? 3 : np < tp ? 4 : 5)
                                            : (np > tp ? 6 : np < tp ? 7 : 8);
                // clang-format on
                tp = np;
                char t[32];
                std::snprintf(t, sizeof t, "%02d%02d%02d", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
                ticks += t;
                ticks += ',';
                num(ticks, tp, dec);
                ticks += ',';
                // The + 1 keeps the argument of below above zero for thin contracts, since below
                // divides by it. Rank 0 gives 1 to 21.
                integer(ticks, 1 + rng.below(int(20 * liquidity) + 1));
                ticks += ',';
                integer(ticks, oiChange);
                ticks += ',';
                integer(ticks, nature);
                ticks += '\n';
            }
            w.write("userdata/tick/" + c.code + ".txt", ticks);
        }
        {
            // One line without a line end. Its fields go by position, so the order of the appends
            // below is the format.
            std::string fb = "150000__";
            fb += p.exchange;
            fb += ',' + c.code + ',' + lastDate + " 15:00:00.500,";
            num(fb, today.value7 > 0 ? today.value7 : last.close, dec);
            for (double v : {today.open, today.high, today.low, last.close})
                fb += ',', num(fb, v, dec);
            fb += ',';
            integer(fb, today.oi);
            fb += ',';
            integer(fb, today.volume);
            fb += ',';
            // Turnover from the closing price, not the running sum used above, and at least 1.
            integer(fb, std::max<int64_t>(1, int64_t(today.volume * last.close * p.multiplier / 10000)));
            fb += ',';
            // The day's average price on the tick grid, followed by the previous day's, which was
            // rounded the same way.
            num(fb, onTick(today.value7, p.tick), dec);
            fb += ',';
            num(fb, prevSettle, dec);
            fb += ',';
            integer(fb, 1 + rng.below(20));
            fb += ",0,0";
            // Side 0 steps down from the last price and side 1 steps up, five prices and then five
            // quantities each. At 100 with a tick of 1 that is 99 to 95, then 101 to 105.
            for (int side = 0; side < 2; ++side) {
                for (int k = 1; k <= 5; ++k)
                    fb += ',', num(fb, onTick(last.close + (side == 0 ? -k : k) * p.tick, p.tick), dec);
                for (int k = 1; k <= 5; ++k)
                    fb += ',', integer(fb, 1 + rng.below(200));
            }
            w.write("userdata/fb/" + c.code + ".txt", fb);
        }

        // product-level files, after its main contract (listed last)
        bool lastOfProduct = ci + 1 == contracts.size() || contracts[ci + 1].product != &p;
        // Products are compared by address, so a product whose contracts were not neighbours would
        // get several blocks. What follows uses the bars and the generator of this last contract.
        if (!lastOfProduct)
            continue;
        const std::string key = statsKey(p);
        // The newest 60 days at most, or fewer if there are not that many.
        size_t rows = std::min<size_t>(dayBars.size(), 60);
        // These three start on either side of zero; small starts at zero or below.
        double inst = 20000 * (rng.uniform() - 0.5), priv = 10000 * (rng.uniform() - 0.5);
        double big = 15000 * (rng.uniform() - 0.5), small = -8000 * rng.uniform();
        std::string fullsx, cc10, sx10;
        // Ten starting positions whose upper limit falls with the index, from 25000 for the first
        // to 12400 for the tenth.
        std::vector<double> seatPos(10);
        for (int k = 0; k < 10; ++k)
            seatPos[size_t(k)] = 5000 + 20000 * rng.uniform() * (1.0 - 0.07 * k);
        // Drawn once for the product, so the same seats appear on all its rows. Seats are then
        // taken in turn with wraparound; the list must not be empty, and needs ten names for ten
        // different seats.
        int firstSeat = rng.below(int(seats.size()));
        for (size_t r = dayBars.size() - rows; r < dayBars.size(); ++r) {
            const Bar &b = dayBars[r];
            std::string date = dateText(b.t.day);
            inst += 800 * rng.normal();
            priv += 500 * rng.normal();
            big += 600 * rng.normal();
            small += 400 * rng.normal();
            fullsx += date + ',';
            // The order here is close, open, high, low; cc10 below has close, high, low, open.
            for (double v : {b.close, b.open, b.high, b.low})
                num(fullsx, v, dec), fullsx += ',';
            for (double v : {inst, priv, big, small})
                num(fullsx, std::round(v), 0), fullsx += ',';
            integer(fullsx, b.oi);
            fullsx += '\n';
            sx10 += date + ',';
            num(sx10, b.close, dec);
            // The last three columns are fixed fillers.
            sx10 += ",1,2,3\n";
            cc10 += date + ',';
            for (double v : {b.close, b.high, b.low, b.open})
                num(cc10, v, dec), cc10 += ',';
            integer(cc10, b.volume);
            cc10 += ',';
            integer(cc10, b.oi);
            for (int k = 0; k < 10; ++k) {
                // A move of about 3 percent a day, written beside the new position; the position
                // itself is held at 100 or more.
                double change = std::round(seatPos[size_t(k)] * 0.03 * rng.normal());
                seatPos[size_t(k)] = std::max(100.0, seatPos[size_t(k)] + change);
                cc10 += ',' + seats[size_t(firstSeat + k) % seats.size()] + ',';
                num(cc10, std::round(seatPos[size_t(k)]), 0);
                cc10 += ',';
                num(cc10, change, 0);
            }
            cc10 += '\n';
        }
        // Product blocks end in "{{}}code" and the product key, such as "{{}}codem1", where
        // contract blocks have the contract code right after the braces.
        fullsxAll += fullsx + "{{}}code" + key + "\n";
        sx10All += sx10 + "{{}}code" + key + "\n";
        cc10All += cc10 + "{{}}code" + key + "\n";
        cc10tj += key;
        for (int k = 0; k < 12; ++k)
            cc10tj += ',', num(cc10tj, std::round(4000 * rng.normal()), 0);
        cc10tj += '\n';
        ylzc += c.productKey + "|||" + p.root + "|||";
        // Five prices around the last one in steps of 2 percent, with some noise: at 1000 about
        // 960, 980, 1000, 1020 and 1040.
        for (int k = -2; k <= 2; ++k) {
            if (k != -2)
                ylzc += ',';
            num(ylzc, onTick(last.close * (1 + 0.02 * k + 0.004 * rng.normal()), p.tick), dec);
        }
        ylzc += '\n';
    }

    // The joint files can be written only now, when the loop has added the last contract.
    w.write("userdata/base/code2023.ini", codeTable);
    w.write("userdata/ylzc.min", ylzc);
    w.write("userdata/bc/cc10_tj.min", cc10tj);
    const std::pair<const char *, std::string *> kinds[] = {
        {"min1", &min1All}, {"min3", &min3All},     {"min5", &min5All}, {"min15", &min15All}, {"day", &dayAll},
        {"osr", &osrAll},   {"fullsx", &fullsxAll}, {"sx10", &sx10All}, {"cc10", &cc10All}};
    for (const auto &[kind, text] : kinds)
        w.writeCompressed(std::string("userdata/bc/") + kind + "_all.cps", *text, 4);
    w.writeCompressed("userdata/bc/bctick.cps", tick1, 12);
    // Compressed by hand rather than through writeCompressed, because the summary reports this
    // size.
    std::string tick2Compressed = vtdata::deflateText(tick2, 12);
    w.write("userdata/bc/bctick2.cps", tick2Compressed);
    w.writeCompressed("userdata/bc/bcnew_all.cps", bcnew, 6);
    w.writeCompressed("userdata/osr/new_k.cps", newk, 6);
    for (int pi = 0; pi < 5; ++pi)
        if (bulk[pi])
            w.writeCompressed(std::string("userdata/") + periods[pi] + "/new_k.cps", periodNew[pi], 6);

    // sectors of the sector file; "dp" is added by the loader
    struct Sector {
        const char *name;
        const char *codes;
    };
    // A one-letter root is followed by 2, as in i2 or m2, so that codes have two characters.
    const Sector sectors[] = {
        {"有色金属", "cu,al,zn,pb,ni,sn,ao,bc,ss"},
        {"贵金属", "au,ag"},
        {"黑色系", "rb,hc,i2,j2,jm,wr,SF,SM"},
        {"能源化工", "sc,fu,lu,bu,pg,MA,TA,eg,eb,l2,pp,v2,PF,PX,SA,FG,UR,SH"},
        {"油脂油料", "a2,b2,m2,y2,p2,OI,RM,PK"},
        {"农副产品", "c2,cs,jd,lh,AP,CJ,CF,SR,CY"},
        {"软商品", "ru,nr,sp,br"},
        {"新能源", "si,lc,ps"},
    };
    std::string block;
    for (size_t i = 0; i < std::size(sectors); ++i) {
        block += "[block_" + std::to_string(i + 1) + "]\r\n";
        block += "chinese_name=" + gbk(sectors[i].name) + "\r\n";
        block += std::string("code=") + sectors[i].codes + "\r\n";
    }
    w.write("cfg/block.ini", block);

    // Indicator groups of the K-line window: without any, its panes stay hidden.
    struct Group {
        const char *section, *name;
        std::vector<const char *> panes;
    };
    // Panes are numbered from 0 and chartCount is their number, so three panes give Indicators0 to
    // Indicators2.
    auto groupFile = [&](std::initializer_list<Group> groups) {
        std::string text;
        for (const Group &g : groups) {
            text += std::string("[") + g.section + "]\r\n";
            text += "NameStr=" + gbk(g.name) + "\r\n";
            text += "chartCount=" + std::to_string(g.panes.size()) + "\r\n";
            for (size_t k = 0; k < g.panes.size(); ++k)
                text += "Indicators" + std::to_string(k) + "=" + g.panes[k] + "\r\n";
        }
        return text;
    };
    w.write("cfg/zhibiao.ini",
            groupFile({{"ZJFX_1", "趋势", {"itKMA::5,10,20,30,60,120::", "itVOL::5::", "itMACD::12,26,9::"}},
                       {"ZJFX_2", "资金", {"itKMA::5,10,20,30,60,120::", "itZJ", "itLMSJ", "itBDFX"}},
                       {"ZJFX_3", "多空", {"itDKX::18::", "itEXHY::60,9,27::", "itVOL::5::"}}}));
    // The sector K-line window's groups (sectors and "dp" carry money columns, no open interest).
    w.write("cfg/zhibiao_bk.ini",
            groupFile({{"ZJFX_XX",
                        "资金博弈",
                        {"itKMA::5,10,20,30,60,120::", "itZJ", "itXLC", "itMACD::12,26,9::", "itBOLL::20,2::", "itBDFX"}},
                       {"ZJFX_QS", "趋势为王", {"itDKX::18::", "itXL::13,73::", "itZJ_TD::7::"}},
                       {"ZJFX_DD", "顶底捕捉", {"itHLBD::5,30::", "itLB::84,18::", "itEXHY::60,9,27::", "itJHQS"}}}));

    // Filled in even when a write failed; the byte count then covers the files that succeeded.
    if (summary) {
        summary->contracts = int(contracts.size());
        summary->bytesWritten = w.bytes;
        summary->tick2Compressed = tick2Compressed.size();
    }
    // Checked once at the end: one failed file does not stop the rest, and the caller gets the
    // first error.
    if (!w.error.empty()) {
        if (error)
            *error = w.error;
        return false;
    }
    return true;
}

std::vector<PanoramaPage> panoramaPages(const Options &options)
{
    // The products listed: a product's key as the pages file stores it.
    std::vector<std::string> listed;
    // Needs the same options as writeDemoData, or pages may list products that have no data.
    for (const Contract &c : listContracts(options.maxContracts, options.lastDay > 0 ? options.lastDay : defaultLastDay(),
                                           options.scaleContracts)) {
        // Undoes the padding of one-letter roots: a code starting with i2 gives i, one starting
        // with rb stays rb. Several contracts of a product leave one entry.
        std::string key = c.code.substr(0, 2);
        key.erase(std::remove(key.begin(), key.end(), '2'), key.end());
        if (std::find(listed.begin(), listed.end(), key) == listed.end())
            listed.push_back(key);
    }
    // Keeps the order of the wanted list and drops products that are not listed, so a small
    // maxContracts gives shorter pages.
    auto keep = [&](std::initializer_list<const char *> wanted) {
        std::vector<std::string> keys;
        for (const char *k : wanted)
            if (std::find(listed.begin(), listed.end(), k) != listed.end())
                keys.emplace_back(k);
        return keys;
    };
    // Follows the order of the product table, and a root that occurs twice is taken once.
    auto ofExchange = [&](const char *exchange) {
        std::vector<std::string> keys;
        for (const Product &p : products()) {
            const std::string key = p.root;
            if (std::string(p.exchange) == exchange && std::find(listed.begin(), listed.end(), key) != listed.end() &&
                std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
        return keys;
    };
    // The zeros are placeholders; rows and columns are set by the loop below, once the keys of a
    // page are known.
    std::vector<PanoramaPage> pages = {
        {"主力品种", 0, 0, keep({"rb", "hc", "i",  "j",  "jm", "cu", "al", "zn", "ni", "au", "ag", "sc", "fu", "bu",
                                 "ru", "TA", "MA", "SA", "FG", "UR", "CF", "SR", "m",  "y",  "p",  "c",  "l",  "pp"})},
        {"黑色建材", 0, 0, keep({"rb", "hc", "i", "j", "jm", "wr", "SF", "SM", "FG", "ss", "ZC", "SA"})},
        {"有色贵金属", 0, 0, keep({"cu", "al", "zn", "pb", "ni", "sn", "ao", "bc", "au", "ag", "si", "lc"})},
        {"能源化工", 0, 0, keep({"sc", "fu", "lu", "bu", "pg", "MA", "TA", "eg", "eb", "l", "pp",
                                 "v",  "PF", "PX", "SA", "UR", "SH", "ru", "nr", "br", "sp"})},
        {"农产品", 0, 0,
         keep({"a", "b", "m", "y", "p", "OI", "RM", "PK", "c", "cs", "jd", "lh", "AP", "CJ", "CF", "SR", "CY", "rr", "WH"})},
        {"上期能源", 0, 0,
         [&] {
             // One page for two exchange codes, the products of "sc" first. The lambda is called
             // on the spot to build its list inside the initializer.
             std::vector<std::string> keys = ofExchange("sc");
             for (const std::string &k : ofExchange("sn"))
                 keys.push_back(k);
             return keys;
         }()},
        {"郑商所", 0, 0, ofExchange("zc")},
        {"大商所", 0, 0, ofExchange("dc")},
    };
    // The panorama's layouts, fewest cells first; a page takes the first that holds it.
    static const int layouts[][2] = {{2, 2}, {2, 3}, {2, 4}, {3, 3}, {2, 5}, {3, 4}, {3, 5},
                                     {4, 4}, {3, 6}, {4, 5}, {3, 7}, {4, 6}, {4, 7}};
    for (PanoramaPage &page : pages) {
        // 28 is the largest layout, 4 by 7, and also the number of code entries that
        // writeTerminalSettings stores.
        if (page.keys.size() > 28)
            page.keys.resize(28);
        page.rows = 4;
        page.cols = 7;
        // The first layout that is large enough wins, so their order matters: 7 keys get 2 by 4,
        // 13 get 3 by 5, and an empty page gets 2 by 2.
        for (const auto &l : layouts)
            if (size_t(l[0] * l[1]) >= page.keys.size()) {
                page.rows = l[0];
                page.cols = l[1];
                break;
            }
    }
    return pages;
}

bool writeTerminalSettings(const std::string &settingsDir, std::string *error, const Options &options)
{
    // The panorama's pages: a page already named (the user's own) keeps everything it holds.
    vt::IniFile pagesFile(QString::fromStdString(settingsDir + "/page_qjt.ini"));
    // A missing file is fine and starts empty. One that exists but cannot be read ends the run,
    // since saving would replace the user's settings.
    if (QFileInfo::exists(pagesFile.path()) && !pagesFile.load()) {
        if (error)
            *error = settingsDir + "/page_qjt.ini cannot be read";
        return false;
    }
    const std::vector<PanoramaPage> pages = panoramaPages(options);
    for (size_t n = 0; n < pages.size(); ++n) {
        char section[32];
        // Sections count from 001, in the order of the pages.
        std::snprintf(section, sizeof section, "page_qjt_%03d", int(n + 1));
        if (!pagesFile.value(section, "pageName").empty())
            continue;
        const PanoramaPage &page = pages[n];
        pagesFile.setValue(section, "pageName", gbk(page.name.c_str()));
        pagesFile.setValue(section, "numRows", std::to_string(page.rows));
        pagesFile.setValue(section, "numCols", std::to_string(page.cols));
        // Writes all 28 entries, blank past the end of the list, so no codes remain from what the
        // section held before.
        for (size_t i = 0; i < 28; ++i)
            pagesFile.setValue(section, "code" + std::to_string(i), i < page.keys.size() ? page.keys[i] : std::string());
    }
    if (!pagesFile.save()) {
        if (error)
            *error = settingsDir + "/page_qjt.ini cannot be written";
        return false;
    }

    // A first watch list, so the watched contracts' signal turns reach the watch assistant; a list
    // the user has already filled is kept.
    vt::IniFile watchFile(QString::fromStdString(settingsDir + "/zx.ini"));
    if (QFileInfo::exists(watchFile.path()) && !watchFile.load()) {
        if (error)
            *error = settingsDir + "/zx.ini cannot be read";
        return false;
    }
    // Tests for the key and not its text, so a list the user has emptied stays empty.
    if (!watchFile.hasKey("zx_01", "code") && !pages.empty()) {
        // A list holds a contract's first two characters, as the terminal's own "加入自选" writes them.
        const std::vector<std::string> &first = pages.front().keys;
        std::vector<std::string> watched;
        // Takes up to 12 products of the first page in contract order. The page holds roots and
        // the watch list two-character keys, so one is used for the lookup and the other is
        // stored.
        for (const Contract &c : listContracts(
                 options.maxContracts, options.lastDay > 0 ? options.lastDay : defaultLastDay(), options.scaleContracts))
            if (watched.size() < 12 && std::find(first.begin(), first.end(), std::string(c.product->root)) != first.end() &&
                std::find(watched.begin(), watched.end(), c.productKey) == watched.end())
                watched.push_back(c.productKey);
        std::string keys;
        for (const std::string &key : watched)
            keys += (keys.empty() ? "" : ",") + key;
        watchFile.setValue("zx_01", "code", keys);
        if (!watchFile.save()) {
            if (error)
                *error = settingsDir + "/zx.ini cannot be written";
            return false;
        }
    }

    vt::IniFile config(QString::fromStdString(settingsDir + "/config.ini"));
    if (QFileInfo::exists(config.path()) && !config.load()) {
        if (error)
            *error = settingsDir + "/config.ini cannot be read";
        return false;
    }
    // Adds a setting only if the key is absent, so a second run leaves the user's choices alone.
    auto setDefault = [&](const char *section, const char *key, const char *value) {
        if (!config.hasKey(section, key))
            config.setValue(section, key, value);
    };
    setDefault("main_theme", "theme", "dark");
    // Toolbar buttons with an opener in the main window are shown; the four without one are not.
    const char *const toolbar[] = {"HQ_1", "HQ_2", "HQ_3", "HQ_4", "HQ_5", "JS_1", "JS_2", "JS_3", "JS_4", "GD_1",
                                   "GD_2", "GD_3", "GD_4", "RD_1", "RD_2", "RD_3", "RD_4", "ZN_1", "ZN_2", "ZN_3",
                                   "YM_2", "YM_3", "YM_4", "YM_5", "YM_1", "ZX_1", "ZX_2", "JS_5", "RD_5"};
    for (const char *key : toolbar) {
        const std::string k = key;
        const bool hidden = k == "GD_3" || k == "GD_4" || k == "ZX_1" || k == "ZX_2";
        setDefault("main_toolbar", key, hidden ? "0" : "1");
    }
    // The last of three separate saves: a failure here leaves the pages and the watch list already
    // written, and a later run keeps them.
    if (!config.save()) {
        if (error)
            *error = settingsDir + "/config.ini cannot be written";
        return false;
    }
    return true;
}

} // namespace demo
