#include "tools/dataserver/Livemarket.h"

#include "data/Bytes.h"
#include "data/Inflate.h"
#include "tools/dataserver/Daystats.h"
#include "tools/dataserver/Rootfiles.h"
#include "tools/demodata/Demobars.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dataserver {

namespace {

// The demo data's calendar, minutes and number text, so live files match the written ones.
using demo::civil;
using demo::daysFromCivil;
using demo::Minute;
using demo::num;
using demo::weekday;

int64_t nextWeekday(int64_t day)
{
    do
        ++day;
    while (!weekday(day));
    return day;
}

std::string timeCode(const Minute &t)
{
    std::string code;
    demo::appendTimeCode(code, t);
    return code;
}

bool parseTimeCode(std::string_view code, Minute &out)
{
    if (code.size() < 10)
        return false;
    int v[5];
    for (int i = 0; i < 5; ++i)
        if (std::from_chars(code.data() + 2 * i, code.data() + 2 * i + 2, v[i]).ec != std::errc())
            return false;
    out = {daysFromCivil(2000 + v[0], v[1], v[2]), v[3] * 100 + v[4]};
    return true;
}

int plusOne(int hhmm)
{
    int h = hhmm / 100, m = hhmm % 100 + 1;
    if (m == 60) {
        m = 0;
        ++h;
    }
    return h * 100 + m;
}

// Whether the minute ending at t lies in a trading session of the night key, on the sessions
// sessionMinutes writes: the day sessions on a weekday, the night from a weekday's 21:01 to
// 23:00, 23:59 or past midnight to 01:00 / 02:30.
bool inSession(const Minute &t, const std::string &key)
{
    const int h = t.hhmm;
    if (h >= 901 && h <= 1500)
        return weekday(t.day) && (h <= 1015 || (h >= 1031 && h <= 1130) || h >= 1331);
    if (key == "1500")
        return false;
    if (h >= 2101)
        return weekday(t.day) && (key != "2300" || h <= 2300);
    const int close = key == "0100" ? 100 : key == "0230" ? 230 : -1;
    return h <= close && weekday(t.day - 1);
}

// The trading day a minute belongs to: the night session opens the next weekday's.
int64_t tradingDayOf(const Minute &t)
{
    if (t.hhmm >= 2100)
        return nextWeekday(t.day);
    if (t.hhmm < 900)
        return nextWeekday(t.day - 1);
    return t.day;
}

bool before(const Minute &a, const Minute &b)
{
    return a.day < b.day || (a.day == b.day && a.hhmm < b.hhmm);
}

// The market's next minute after t: the first minute in which some contract of the listed
// sessions trades. One clock for the whole market, as a real one runs: at 21:01 the contracts
// without a night session stand at their 15:00 close instead of trading their next day.
Minute nextMarketMinute(Minute t, const std::vector<std::string> &sessions)
{
    for (int guard = 0; guard < 8 * 24 * 60; ++guard) {
        t.hhmm = plusOne(t.hhmm);
        if (t.hhmm >= 2400)
            t = {t.day + 1, 0};
        for (const std::string &key : sessions)
            if (inSession(t, key))
                return t;
    }
    return t;
}

struct Rand {
    uint64_t &s;
    double uniform()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return double(s >> 11) * (1.0 / 9007199254740992.0);
    }
    double normal()
    {
        double u1 = std::max(uniform(), 1e-12), u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
};

// Replaces the file's last line when it begins with label, else appends line; gives the last line
// as it stood. Only the tail is touched, so a step costs a few hundred bytes per file.
std::string putLineInPlace(const std::string &path, const std::string &label, const std::string &line,
                           const std::function<std::string(std::string_view last)> &make = {})
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    struct stat st {};
    ::fstat(fd, &st);
    off_t size = st.st_size;
    off_t from = size > 4096 ? size - 4096 : 0;
    std::string tail(size_t(size - from), '\0');
    ssize_t got = tail.empty() ? 0 : ::pread(fd, tail.data(), tail.size(), from);
    tail.resize(got > 0 ? size_t(got) : 0);
    size_t end = tail.size();
    while (end > 0 && (tail[end - 1] == '\n' || tail[end - 1] == '\r'))
        --end;
    size_t start = tail.rfind('\n', end == 0 ? 0 : end - 1);
    start = start == std::string::npos || end == 0 ? 0 : start + 1;
    std::string last = tail.substr(start, end - start);
    off_t at = size;
    std::string out = (make ? make(last) : line) + "\n";
    if (last.size() >= label.size() && last.compare(0, label.size(), label) == 0)
        at = from + off_t(start);
    else if (!tail.empty() && tail.back() != '\n')
        out = "\n" + out;
    // Cut only a file the line left shorter: a cut at its end costs the file system as much as the write.
    if (::pwrite(fd, out.data(), out.size(), at) == ssize_t(out.size()) && at + off_t(out.size()) < size)
        (void)!::ftruncate(fd, at + off_t(out.size()));
    ::close(fd);
    return last;
}

// The last n lines of a file, oldest first, read from its tail.
std::vector<std::string> lastLines(const std::string &path, size_t n)
{
    std::vector<std::string> lines;
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = f.tellg();
    if (size <= 0)
        return lines;
    const std::streamoff from = size > 4096 ? size - 4096 : 0;
    std::string tail(size_t(size - from), '\0');
    f.seekg(from);
    f.read(tail.data(), std::streamsize(tail.size()));
    size_t end = tail.size();
    while (lines.size() < n && end > 0) {
        while (end > 0 && (tail[end - 1] == '\n' || tail[end - 1] == '\r'))
            --end;
        if (end == 0)
            break;
        const size_t start = tail.rfind('\n', end - 1);
        const size_t first = start == std::string::npos ? 0 : start + 1;
        if (first == 0 && from > 0)
            break; // a line cut by the tail's start
        lines.insert(lines.begin(), tail.substr(first, end - first));
        end = first;
    }
    return lines;
}

// The periods of the incremental bar files, in the order their lines are written.
constexpr int kIncrementalPeriods[] = {1, 3, 5, 15};

} // namespace

struct LiveMarket::Contract {
    std::string exchange, code, session;
    // Held while a step writes the contract's files and while the rebuild reads one of them, so
    // the rebuild takes each file whole (a step rewrites a file's last line in place).
    std::mutex files;
    int decimals = 0;
    double tick = 1;
    Minute last{};
    double close = 0, value7 = 0, xl = 0, large = 0, retail = 0;
    int64_t oi = 0;
    double prevSettle = 0, open = 0, high = 0, low = 0, turnover = 0;
    int64_t volume = 0, startOi = 0;
    double lastDeal = 0; // price of the newest deal of the tick list
    struct Deal {
        char time[8];
        double price;
        int64_t volume, oiChange;
        int nature;
    };
    // On the way to a start minute (moveTo): the deals of the contract's newest minute, written
    // with its quote when the way ends (a contract that stops trading on the way, rb's night at
    // 23:00 on the way to 01:10, keeps its last deals and the quote after them).
    std::vector<Deal> heldDeals;
    Minute heldAt{};
    int heldStep = 0;
    // Per period of kIncrementalPeriods: the bar before the newest and the newest, as the
    // per-contract file holds them (empty while the file holds fewer).
    std::string newestBars[4][2];
};

LiveMarket::LiveMarket(std::string root, uint64_t seed, int bulkEvery, std::function<int()> rebuildPauseMs)
    : root_(std::move(root)), seed_(seed), rng_(seed * 0x9E3779B97F4A7C15ull | 1), bulkEvery_(std::max(1, bulkEvery)),
      rebuildPauseMs_(std::move(rebuildPauseMs))
{
}

LiveMarket::~LiveMarket()
{
    {
        std::lock_guard<std::mutex> guard(rebuildLock_);
        stopping_ = true;
    }
    rebuildWake_.notify_all();
    rebuildDone_.notify_all();
    if (rebuilder_.joinable())
        rebuilder_.join();
}

void LiveMarket::waitForBulkFiles()
{
    std::unique_lock<std::mutex> lock(rebuildLock_);
    rebuildDone_.wait(lock, [this] { return stopping_ || (!rebuildDue_ && !rebuilding_); });
}

void LiveMarket::rebuildLoop()
{
    std::unique_lock<std::mutex> lock(rebuildLock_);
    for (;;) {
        rebuildWake_.wait(lock, [this] { return stopping_ || rebuildDue_; });
        if (stopping_)
            return;
        // Rebuilds asked for while this one runs come to one more after it: the files catch up
        // with the market without a queue of rebuilds behind a slow one.
        rebuildDue_ = false;
        rebuilding_ = true;
        lock.unlock();
        rebuildBulkFiles();
        lock.lock();
        rebuilding_ = false;
        rebuildDone_.notify_all();
    }
}

void LiveMarket::rebuildBulkFiles()
{
    if (const int pause = rebuildPauseMs_ ? rebuildPauseMs_() : 0; pause > 0) {
        std::unique_lock<std::mutex> lock(rebuildLock_);
        rebuildWake_.wait_for(lock, std::chrono::milliseconds(pause), [this] { return stopping_.load(); });
    }
    // The contracts are those of the first step's load, which no later step changes. They are
    // read last to first, against the steps' order: a step that meets the rebuild at a contract
    // waits for that one file, then each goes its own way (in the same order the step would
    // follow the rebuild, waiting at every contract for its read).
    for (const char *kind : {"min1", "min3", "min5", "min15", "day", "osr"}) {
        std::string text;
        for (auto it = contracts_.rbegin(); it != contracts_.rend(); ++it) {
            const auto &c = *it;
            if (stopping_)
                return;
            {
                std::lock_guard<std::mutex> files(c->files);
                text += readAll(root_ + "/userdata/" + kind + "/" + c->code + ".min");
            }
            if (!text.empty() && text.back() != '\n')
                text += '\n';
            text += "{{}}" + c->code + "\n";
        }
        const std::string compressed = vtdata::deflateText(text, 4);
        std::string().swap(text);
        if (stopping_)
            return;
        writeAtomic(root_ + "/userdata/bc/" + kind + "_all.cps", compressed);
    }
}

void LiveMarket::appendQuoteLines(const Contract &c, std::string &tick1, std::string &tick2)
{
    tick1 += c.code + ',';
    num(tick1, c.close, c.decimals);
    tick1 += ',';
    num(tick1, c.prevSettle, c.decimals);
    tick1 += '\n';
    tick2 += c.code + ',' + std::to_string(std::max<int64_t>(1, c.volume)) + ',' + std::to_string(c.oi) + ',';
    num(tick2, c.open, c.decimals);
    tick2 += ',';
    num(tick2, c.high, c.decimals);
    tick2 += ',';
    num(tick2, c.low, c.decimals);
    tick2 += '\n';
}

void LiveMarket::load()
{
    loaded_ = true;
    std::map<std::string, std::vector<double>> tick1, tick2;
    for (auto [file, target] : {std::pair{"bctick.cps", &tick1}, std::pair{"bctick2.cps", &tick2}}) {
        auto text = vtdata::inflateCapped(readAll(root_ + "/userdata/bc/" + file));
        if (!text)
            continue;
        vtdata::forEachLine(*text, [&](std::string_view line) {
            vtdata::Fields f;
            vtdata::splitFields(line, ',', f);
            std::vector<double> v;
            for (int i = 1; i < f.count && i < vtdata::Fields::kMax; ++i) {
                double x = 0;
                vtdata::parseNumber(f[i], x);
                v.push_back(x);
            }
            if (f.count > 0)
                (*target)[std::string(f[0])] = v;
        });
    }
    std::string table = readAll(root_ + "/userdata/base/code2023.ini");
    vtdata::forEachLine(table, [&](std::string_view line) {
        vtdata::Fields f;
        vtdata::splitFields(line, ',', f);
        if (f.count < 9)
            return;
        auto c = std::make_unique<Contract>();
        c->exchange = std::string(f[0]);
        c->code = std::string(f[1]);
        c->decimals = f[5] == "2" ? 2 : f[5] == "1" ? 1 : 0;
        c->tick = std::pow(10.0, -c->decimals);
        c->session = std::string(f[7]);
        std::string min1 = readAll(root_ + "/userdata/min1/" + c->code + ".min");
        while (!min1.empty() && (min1.back() == '\n' || min1.back() == '\r'))
            min1.pop_back();
        size_t start = min1.rfind('\n');
        std::string_view lastLine = std::string_view(min1).substr(start == std::string::npos ? 0 : start + 1);
        vtdata::Fields b;
        vtdata::splitFields(lastLine, ',', b);
        if (b.count != 11 || !parseTimeCode(b[0], c->last))
            return;
        double v[11] = {};
        for (int i = 1; i <= 10; ++i)
            vtdata::parseNumber(b[i], v[i]);
        c->close = v[4];
        c->oi = int64_t(v[6]);
        c->value7 = v[7];
        c->xl = v[8];
        c->large = v[9];
        c->retail = v[10];
        auto t1 = tick1.find(c->code);
        c->prevSettle = t1 != tick1.end() && t1->second.size() >= 2 ? t1->second[1] : c->close;
        auto t2 = tick2.find(c->code);
        if (t2 != tick2.end() && t2->second.size() >= 5) {
            c->volume = int64_t(t2->second[0]);
            c->open = t2->second[2];
            c->high = t2->second[3];
            c->low = t2->second[4];
        } else {
            c->open = c->high = c->low = c->close;
        }
        c->startOi = c->oi;
        c->lastDeal = c->close;
        for (size_t k = 0; k < std::size(kIncrementalPeriods); ++k) {
            std::vector<std::string> lines =
                lastLines(root_ + "/userdata/min" + std::to_string(kIncrementalPeriods[k]) + "/" + c->code + ".min", 2);
            for (size_t i = 0; i < lines.size(); ++i)
                c->newestBars[k][2 - lines.size() + i] = std::move(lines[i]);
        }
        if (before({marketDay_, marketHhmm_}, c->last)) {
            marketDay_ = c->last.day;
            marketHhmm_ = c->last.hhmm;
        }
        if (std::find(sessions_.begin(), sessions_.end(), c->session) == sessions_.end())
            sessions_.push_back(c->session);
        contracts_.push_back(std::move(c));
    });
}

void LiveMarket::step()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!loaded_)
        load();
    Rand rnd{rng_};
    std::string tick1, tick2, bcnew, newk;
    std::map<std::string, std::string> periodNew; // period key -> this step's lines of <period>/new_k.cps
    const Minute previous{marketDay_, marketHhmm_};
    const Minute t = nextMarketMinute(previous, sessions_);
    // The trading day that closed: its statistics come out before the new day's first minute.
    if (tradingDayOf(t) != tradingDayOf(previous))
        publishDayStats(tradingDayOf(previous));
    marketDay_ = t.day;
    marketHhmm_ = t.hhmm;
    for (auto &cp : contracts_) {
        Contract &c = *cp;
        const std::lock_guard<std::mutex> files(c.files);
        if (!inSession(t, c.session) || !before(c.last, t)) {
            // Not trading this minute: no bar, and its quote stands.
            appendQuoteLines(c, tick1, tick2);
            continue;
        }
        const bool newDay = tradingDayOf(t) != tradingDayOf(c.last);
        if (newDay) {
            c.prevSettle = std::round(c.value7 / c.tick) * c.tick;
            c.volume = 0;
            c.turnover = 0;
            c.open = 0;
            c.startOi = c.oi;
        }
        c.last = t;
        std::string code = timeCode(t);
        double open = c.close;
        c.close = std::max(c.tick, std::round(c.close * std::exp(0.0007 * rnd.normal()) / c.tick) * c.tick);
        double high = std::max(open, c.close) + c.tick * std::floor(2 * rnd.uniform());
        double low = std::max(c.tick, std::min(open, c.close) - c.tick * std::floor(2 * rnd.uniform()));
        int64_t volume = 1 + int64_t(400 * rnd.uniform());
        const int64_t oiBefore = c.oi;
        c.oi = std::max<int64_t>(100, c.oi + int64_t(std::round(volume * 0.2 * rnd.normal())));
        if (c.open <= 0)
            c.open = c.high = c.low = open;
        c.high = std::max(c.high, high);
        c.low = std::min(c.low, low);
        c.volume += volume;
        c.turnover += c.close * double(volume) / 10000.0;
        c.value7 = std::round((c.value7 * 0.98 + c.close * 0.02) * 100) / 100;
        c.xl = std::round(c.xl * (1 + 0.01 * rnd.normal()) * 100) / 100;
        c.large = std::round(c.large * (1 + 0.01 * rnd.normal()) * 100) / 100;
        c.retail = std::round(c.retail * (1 + 0.01 * rnd.normal()) * 100) / 100;

        auto bar = [&](const std::string &label, double o, double h, double l, int64_t vol) {
            std::string line = label + ',';
            num(line, o, c.decimals), line += ',';
            num(line, h, c.decimals), line += ',';
            num(line, l, c.decimals), line += ',';
            num(line, c.close, c.decimals), line += ',';
            line += std::to_string(vol) + ',' + std::to_string(c.oi) + ',';
            num(line, c.value7, 2), line += ',';
            num(line, c.xl, 2), line += ',';
            num(line, c.large, 2), line += ',';
            num(line, c.retail, 2);
            return line;
        };
        std::string min1Line = bar(code, open, high, low, volume);
        for (int p : {1, 3, 5, 15, 60}) {
            std::string period = "min" + std::to_string(p);
            std::string path = root_ + "/userdata/" + period + "/" + c.code + ".min";
            int minutes = t.hhmm / 100 * 60 + t.hhmm % 100;
            int end = std::min((minutes + p - 1) / p * p, 24 * 60 - 1);
            std::string label = timeCode({t.day, end / 60 * 100 + end % 60});
            std::string line = min1Line;
            if (p > 1) {
                // merged with the stored bar of the same bucket
                putLineInPlace(path, label, {}, [&](std::string_view lastLine) {
                    vtdata::Fields f;
                    vtdata::splitFields(lastLine, ',', f);
                    double o = open, h = high, l = low;
                    int64_t vol = volume;
                    if (f.count == 11 && f[0] == label) {
                        double v[7] = {};
                        for (int i = 1; i <= 6; ++i)
                            vtdata::parseNumber(f[i], v[i]);
                        o = v[1], h = std::max(h, v[2]), l = std::min(l, v[3]), vol += int64_t(v[5]);
                    }
                    line = bar(label, o, h, l, vol);
                    return line;
                });
            } else {
                putLineInPlace(path, label, line);
            }
            if (p <= 15) {
                const size_t k = size_t(std::find(std::begin(kIncrementalPeriods), std::end(kIncrementalPeriods), p) -
                                        std::begin(kIncrementalPeriods));
                std::string(&bars)[2] = c.newestBars[k];
                if (bars[1].compare(0, label.size(), label) != 0)
                    bars[0] = std::move(bars[1]); // a new bar: the one before it is settled
                bars[1] = line;
                if (incrementalBars_ < 2) {
                    std::string entry = period + "," + c.code + "__" + line + "\n";
                    bcnew += entry;
                    periodNew[period] += entry;
                }
            }
        }
        {
            std::string path = root_ + "/userdata/day/" + c.code + ".min";
            int64_t tradingDay = t.hhmm >= 2100 ? nextWeekday(t.day) : t.hhmm < 900 ? nextWeekday(t.day - 1) : t.day;
            std::string label = timeCode({tradingDay, 1500});
            putLineInPlace(path, label, bar(label, c.open, c.high, c.low, c.volume));
        }
        {
            std::string line = code + ',';
            num(line, c.close, c.decimals), line += ',';
            num(line, c.xl, 2), line += ',';
            num(line, c.large, 2), line += ',';
            num(line, c.retail, 2), line += ',';
            num(line, c.value7, 2), line += ',';
            line += std::to_string(c.oi - c.startOi) + ',' + std::to_string(std::max<int64_t>(1, c.volume)) + ',' +
                    std::to_string(c.oi) + ',';
            num(line, c.turnover, 2);
            putLineInPlace(root_ + "/userdata/osr/" + c.code + ".min", code, line);
            newk += "osr," + c.code + "__" + line + "\n";
        }
        // The minute's deals, one to three: their volumes and open-interest changes add up to the
        // minute's, the last is at the close. The tick list holds them all and the snapshot is the
        // state after the last, so a deal's volume and open-interest change are those between two
        // consecutive snapshots of this feed, read alike by whoever lists them.
        using Deal = Contract::Deal;
        std::vector<Deal> deals;
        {
            const int64_t count = std::min<int64_t>(volume, 1 + int64_t(3 * rnd.uniform()));
            const int64_t oiChange = c.oi - oiBefore;
            int h = t.hhmm / 100, m = t.hhmm % 100 - 1;
            if (m < 0) {
                m = 59;
                h = (h + 23) % 24;
            }
            int64_t volumeLeft = volume, oiLeft = oiChange;
            for (int64_t k = 0; k < count; ++k) {
                Deal d{};
                // hhmmss of the minute before t (the modulos only tell the compiler it fits)
                const auto second = unsigned(60 * (k + 1) / (count + 1));
                std::snprintf(d.time, sizeof d.time, "%02u%02u%02u", unsigned(h) % 24, unsigned(m) % 60, second % 60);
                const bool lastDeal = k + 1 == count;
                d.volume = lastDeal ? volumeLeft
                                    : std::max<int64_t>(1, std::min(volumeLeft - (count - 1 - k), volume / count));
                d.oiChange = lastDeal ? oiLeft : int64_t(std::round(double(oiChange) * double(d.volume) / double(volume)));
                d.price = lastDeal ? c.close : std::round((low + (high - low) * rnd.uniform()) / c.tick) * c.tick;
                volumeLeft -= d.volume;
                oiLeft -= d.oiChange;
                const int direction = d.price > c.lastDeal ? 0 : d.price < c.lastDeal ? 1 : 2;
                d.nature = (d.oiChange > 0 ? 0 : d.oiChange < 0 ? 3 : 6) + direction;
                c.lastDeal = d.price;
                deals.push_back(d);
            }
        }
        c.heldDeals = std::move(deals);
        c.heldAt = t;
        c.heldStep = steps_ + 1;
        // On the way to a start minute only the newest deals and quote are kept (moveTo): held
        // until the way ends.
        if (keepDealsAndQuote_) {
            writeDealsAndQuote(c, rng_);
            c.heldDeals.clear();
        }
        appendQuoteLines(c, tick1, tick2);
    }
    writeAtomic(root_ + "/userdata/bc/bctick.cps", vtdata::deflateText(tick1, 12));
    writeAtomic(root_ + "/userdata/bc/bctick2.cps", vtdata::deflateText(tick2, 12));
    if (incrementalBars_ >= 2) {
        // Every contract's two newest bars of each period, traded in this minute or standing: a
        // bar that ran when a terminal last fetched is settled in the next file it fetches.
        for (const auto &cp : contracts_)
            for (size_t k = 0; k < std::size(kIncrementalPeriods); ++k)
                for (const std::string &line : cp->newestBars[k]) {
                    if (line.empty())
                        continue;
                    const std::string period = "min" + std::to_string(kIncrementalPeriods[k]);
                    std::string entry = period + "," + cp->code + "__" + line + "\n";
                    bcnew += entry;
                    periodNew[period] += entry;
                }
    }
    writeAtomic(root_ + "/userdata/bc/bcnew_all.cps", vtdata::deflateText(bcnew, 6));
    writeAtomic(root_ + "/userdata/osr/new_k.cps", vtdata::deflateText(newk, 6));
    for (const auto &[period, text] : periodNew)
        writeAtomic(root_ + "/userdata/" + period + "/new_k.cps", vtdata::deflateText(text, 6));
    ++steps_;
    writeAtomic(root_ + "/" + kStatusFile, statusText());
    if (steps_ % bulkEvery_ == 0 && !movingOn_)
        askForRebuild();
}

std::string LiveMarket::minute()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!loaded_)
        load();
    return timeCode({marketDay_, marketHhmm_});
}

// The clock's state as one JSON object: the market's minute and the steps so far, and for each
// session key of the listed contracts whether it trades in that minute ("trading"), in how many
// of the market's next minutes it goes on trading within that trading day ("left"), and, when it
// does not trade now, in how many it trades next ("next"; -1 beyond the look-ahead). The market's
// minutes come one a step, so a script that wants a chart to move picks a contract whose session
// has minutes left, or waits for the next.
std::string LiveMarket::statusText() const
{
    const Minute t{marketDay_, marketHhmm_};
    struct Ahead {
        bool trading = false, done = false;
        int left = 0, next = -1;
    };
    std::vector<Ahead> ahead(sessions_.size());
    size_t open = sessions_.size();
    for (size_t i = 0; i < sessions_.size(); ++i)
        if ((ahead[i].trading = inSession(t, sessions_[i])))
            ahead[i].next = 0;
    const int64_t day = tradingDayOf(t);
    Minute u = t;
    for (int n = 1; n <= 4000 && open > 0; ++n) {
        u = nextMarketMinute(u, sessions_);
        for (size_t i = 0; i < sessions_.size(); ++i) {
            Ahead &a = ahead[i];
            if (a.done)
                continue;
            const bool in = inSession(u, sessions_[i]);
            if (a.trading && in && tradingDayOf(u) == day) {
                a.left = n;
                continue;
            }
            if (a.trading || in) {
                a.done = true;
                --open;
                if (!a.trading)
                    a.next = n;
            }
        }
    }
    std::string out = "{\"minute\": \"" + timeCode(t) + "\", \"step\": " + std::to_string(steps_) + ", \"sessions\": {";
    for (size_t i = 0; i < sessions_.size(); ++i)
        out += std::string(i ? ", " : "") + "\"" + sessions_[i] +
               "\": {\"trading\": " + (ahead[i].trading ? "true" : "false") +
               ", \"left\": " + std::to_string(ahead[i].left) + ", \"next\": " + std::to_string(ahead[i].next) + "}";
    return out + "}}\n";
}

// The deals of the contract's newest minute appended to its tick list and its quote written as
// the state after the last of them, stamped with the step they were made in.
void LiveMarket::writeDealsAndQuote(const Contract &c, uint64_t &rng)
{
    using Deal = Contract::Deal;
    const std::vector<Deal> &deals = c.heldDeals;
    const Minute &t = c.heldAt;
    const int step = c.heldStep;
    if (deals.empty())
        return;
    Rand rnd{rng};
    {
        std::string path = root_ + "/userdata/tick/" + c.code + ".txt";
        std::string text;
        for (const Deal &d : deals) {
            text += d.time;
            text += ',';
            num(text, d.price, c.decimals);
            text += ',' + std::to_string(d.volume) + ',' + std::to_string(d.oiChange) + ',' + std::to_string(d.nature) + '\n';
        }
        std::error_code ec;
        if (fs::file_size(path, ec) > 200000) {
            // keep the file to the newest deals
            std::string all = readAll(path);
            all.erase(0, all.find('\n', all.size() - 60000) + 1);
            writeAtomic(path, all + text);
        } else {
            // One append: a reader sees whole lines and at most a part of the last one.
            std::ofstream(path, std::ios::binary | std::ios::app) << text;
        }
    }
    {
        int y, mo, d;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%06d", step);
        char when[32];
        // The time of the last deal, on the calendar day it was made.
        const Deal &lastDeal = deals.back();
        const int64_t dealDay = t.hhmm < 1 ? t.day - 1 : t.day;
        civil(dealDay, y, mo, d);
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %.2s:%.2s:%.2s.000", y, mo, d, lastDeal.time,
                      lastDeal.time + 2, lastDeal.time + 4);
        std::string fb = std::string(stamp) + "__" + c.exchange + ',' + c.code + ',' + when + ',';
        num(fb, c.value7, c.decimals);
        for (double v : {c.open, c.high, c.low, c.close})
            fb += ',', num(fb, v, c.decimals);
        fb += ',' + std::to_string(c.oi) + ',' + std::to_string(std::max<int64_t>(1, c.volume)) + ',' +
              std::to_string(std::max<int64_t>(1, int64_t(c.turnover))) + ',';
        num(fb, c.value7, c.decimals);
        fb += ',';
        num(fb, c.prevSettle, c.decimals);
        fb += ',' + std::to_string(lastDeal.volume) + ",0,0";
        for (int side = 0; side < 2; ++side) {
            for (int k = 1; k <= 5; ++k)
                fb += ',', num(fb, std::max(c.tick, c.close + (side == 0 ? -k : k) * c.tick), c.decimals);
            for (int k = 1; k <= 5; ++k)
                fb += ',' + std::to_string(1 + int(rnd.uniform() * 200));
        }
        writeAtomic(root_ + "/userdata/fb/" + c.code + ".txt", fb);
    }
}

void LiveMarket::askForRebuild()
{
    std::lock_guard<std::mutex> guard(rebuildLock_);
    rebuildDue_ = true;
    if (!rebuilder_.joinable())
        rebuilder_ = std::thread([this] { rebuildLoop(); });
    rebuildWake_.notify_one();
}

void LiveMarket::publishDayStats(int64_t day)
{
    // Each product's statistics follow its main contract, the code table's last line of it, on
    // the day it traded.
    std::map<std::string, DayFigures> byKey;
    for (const auto &cp : contracts_) {
        const Contract &c = *cp;
        const std::string key = StatsKeyOfCode(c.code);
        if (tradingDayOf(c.last) != day) {
            byKey.erase(key);
            continue;
        }
        byKey[key] = {key, c.decimals, c.open, c.high, c.low, c.close, c.volume, c.oi};
    }
    std::vector<DayFigures> figures;
    for (auto &[key, f] : byKey)
        figures.push_back(std::move(f));
    if (!dayStats_)
        dayStats_ = std::make_unique<DayStats>(root_, seed_);
    // The day's bars are in the bulk files too, the next time a client loads them.
    if (dayStats_->publish(demo::dateText(day), figures) && !movingOn_)
        askForRebuild();
}

bool LiveMarket::moveTo(int hhmm)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!loaded_)
            load();
        // A minute no session of the market trades in is never reached: a midweek day tells.
        int64_t day = marketDay_;
        while (!weekday(day) || !weekday(day - 1))
            ++day;
        if (std::none_of(sessions_.begin(), sessions_.end(), [&](const std::string &key) {
                return inSession({day, hhmm}, key);
            }))
            return false;
    }
    movingOn_ = true;
    bool reached = false;
    // A week of market minutes at the most.
    for (int guard = 0; guard < 7 * 24 * 60 && !reached; ++guard) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (!loaded_)
                load();
            keepDealsAndQuote_ = nextMarketMinute({marketDay_, marketHhmm_}, sessions_).hhmm == hhmm;
        }
        step();
        std::lock_guard<std::mutex> lock(lock_);
        reached = marketHhmm_ == hhmm;
    }
    keepDealsAndQuote_ = true;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (auto &cp : contracts_) {
            const std::lock_guard<std::mutex> files(cp->files);
            writeDealsAndQuote(*cp, rng_);
            cp->heldDeals.clear();
        }
    }
    movingOn_ = false;
    askForRebuild();
    waitForBulkFiles();
    return reached;
}

} // namespace dataserver
