/*
 * Turns a closed trading day's figures into new rows of the statistics files under the root's
 * userdata/bc. The first publish reads the files into memory, and from then on that copy is the
 * source: later calls add rows to it and write the files out whole, so a change made on disk in
 * between is overwritten. New positions are random moves drawn from a generator seeded by product,
 * date and file. Nothing here locks; the live market calls publish while holding its own lock.
 */
#include "tools/dataserver/Daystats.h"

#include "data/Bytes.h"
#include "data/Inflate.h"
#include "tools/dataserver/Rootfiles.h"
#include "tools/demodata/Demobars.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace dataserver {

namespace {

std::vector<std::string> fieldsOf(std::string_view line)
{
    // The fields are copied out as strings, so a caller may replace or move the line they came
    // from. Fields past kMax are dropped.
    vtdata::Fields f;
    vtdata::splitFields(line, ',', f);
    std::vector<std::string> out;
    for (int i = 0; i < f.count && i < vtdata::Fields::kMax; ++i)
        out.emplace_back(f[i]);
    return out;
}

double numberOf(const std::string &field)
{
    double v = 0;
    vtdata::parseNumber(field, v);
    return v;
}

std::string priceText(double v, int decimals)
{
    std::string s;
    demo::num(s, v, decimals);
    return s;
}

std::string wholeText(double v)
{
    std::string s;
    demo::num(s, std::round(v), 0);
    return s;
}

} // namespace

std::string StatsKeyOfCode(const std::string &code)
{
    if (code.size() < 2)
        return code;
    // "CF2605" gives "CF". The cast matters because isdigit is undefined for a negative char.
    return std::isdigit(static_cast<unsigned char>(code[1])) ? code.substr(0, 1) + "1" : code.substr(0, 2);
}

DayStats::DayStats(std::string root, uint64_t seed) : root_(std::move(root)), seed_(seed) {}

DayStats::Blocks DayStats::read(const char *kind) const
{
    Blocks blocks;
    // A file that cannot be inflated counts as one without blocks.
    const auto text = vtdata::inflateCapped(readAll(root_ + "/userdata/bc/" + kind + "_all.cps"));
    if (!text)
        return blocks;
    std::vector<std::string> pending;
    vtdata::forEachLine(*text, [&](std::string_view line) {
        const size_t mark = line.find("{{}}");
        if (mark == std::string_view::npos) {
            if (!line.empty())
                pending.emplace_back(line);
            return;
        }
        // A block's code line follows its data lines: "{{}}code" + key.
        std::string code(line.substr(mark + 4));
        if (code.rfind("code", 0) == 0)
            code.erase(0, 4);
        blocks.push_back({code, std::move(pending)});
        // A moved-from vector has no guaranteed content, so it is cleared before the next block's
        // lines go in. Lines after the last mark belong to no block and are dropped.
        pending.clear();
    });
    return blocks;
}

void DayStats::write(const char *kind, const Blocks &blocks) const
{
    std::string text;
    for (const Block &b : blocks) {
        for (const std::string &l : b.lines)
            text += l + '\n';
        text += "{{}}code" + b.key + '\n';
    }
    writeAtomic(root_ + "/userdata/bc/" + kind + "_all.cps", vtdata::deflateText(text, 4));
}

void DayStats::load()
{
    loaded_ = true;
    fullsx_ = read("fullsx");
    sx10_ = read("sx10");
    cc10_ = read("cc10");
    const std::string report = readAll(root_ + "/userdata/bc/cc10_tj.min");
    vtdata::forEachLine(report, [&](std::string_view line) {
        if (!line.empty())
            report_.emplace_back(line);
    });
}

bool DayStats::publish(const std::string &date, const std::vector<DayFigures> &products)
{
    if (!loaded_)
        load();
    // The pointers lead into products and hold for this call only. If a key comes twice, the last
    // entry wins.
    std::map<std::string, const DayFigures *> byKey;
    for (const DayFigures &p : products)
        byKey[p.key] = &p;
    // A block is due when its newest row is of an earlier day (dates yyyy-mm-dd sort as text).
    const auto due = [&](const Block &b) -> const DayFigures * {
        auto it = byKey.find(b.key);
        if (it == byKey.end())
            return nullptr;
        // With a newest row of 2026-05-08 the date 2026-05-11 is due; a second call for 2026-05-11
        // then finds its own row and adds nothing. A block without rows is due too.
        if (!b.lines.empty() && fieldsOf(b.lines.back()).front() >= date)
            return nullptr;
        return it->second;
    };
    const auto rngOf = [&](const std::string &key, const char *kind) {
        // Seeding by key, date and file makes a row's draws independent of the order of the blocks
        // and of which other products are due.
        return demo::Rng(demo::mix(seed_, demo::textHash(key + '|' + date + '|' + kind)));
    };
    bool any = false;
    for (Block &b : fullsx_) {
        const DayFigures *p = due(b);
        if (!p)
            continue;
        // date, close, open, high, low, institutions, private funds, large, small traders, open interest
        double classes[4] = {};
        if (!b.lines.empty()) {
            const auto f = fieldsOf(b.lines.back());
            // Fields 5 to 8 of the row before are the four classes' positions; one that is missing
            // starts from 0.
            for (int k = 0; k < 4 && size_t(5 + k) < f.size(); ++k)
                classes[k] = numberOf(f[size_t(5 + k)]);
        }
        demo::Rng rng = rngOf(b.key, "fullsx");
        const double steps[4] = {800, 500, 600, 400};
        std::string line = date;
        for (double v : {p->close, p->open, p->high, p->low})
            line += ',' + priceText(v, p->decimals);
        // A class at 12000 with step 800 and a draw of 0.5 goes to 12400.
        for (int k = 0; k < 4; ++k)
            line += ',' + wholeText(classes[k] + steps[k] * rng.normal());
        line += ',' + std::to_string(p->oi);
        b.lines.push_back(std::move(line));
        any = true;
    }
    for (Block &b : sx10_) {
        if (const DayFigures *p = due(b)) {
            b.lines.push_back(date + ',' + priceText(p->close, p->decimals) + ",1,2,3");
            any = true;
        }
    }
    for (Block &b : cc10_) {
        const DayFigures *p = due(b);
        if (!p || b.lines.empty())
            continue; // the seats' names come from the row before
        // date, close, high, low, open, volume, open interest, then ten seats: name, position, change
        const auto f = fieldsOf(b.lines.back());
        demo::Rng rng = rngOf(b.key, "cc10");
        std::string line = date;
        for (double v : {p->close, p->high, p->low, p->open})
            line += ',' + priceText(v, p->decimals);
        line += ',' + std::to_string(p->volume) + ',' + std::to_string(p->oi);
        // Seats start at field 7 in groups of three, and the new row has as many as the row
        // before; an incomplete last group is left out.
        for (size_t name = 7; name + 2 < f.size(); name += 3) {
            const double position = numberOf(f[name + 1]);
            // A position of 5000 and a draw of 1 give a change of 150 and a new position of 5150.
            // No position is written below 100.
            const double change = std::round(position * 0.03 * rng.normal());
            line += ',' + f[name] + ',' + wholeText(std::max(100.0, position + change)) + ',' + wholeText(change);
        }
        b.lines.push_back(std::move(line));
        any = true;
    }
    // The report's lines are not checked for a date, so the rows added above decide whether its
    // figures are renewed.
    if (!any)
        return false;
    // The position report's figures of the day: the products that have them get new ones.
    for (std::string &l : report_) {
        const auto f = fieldsOf(l);
        if (f.empty() || !byKey.count(f[0]))
            continue;
        demo::Rng rng = rngOf(f[0], "cc10_tj");
        std::string line = f[0];
        // The old line only sets how many figures there are; their values do not carry over.
        for (size_t k = 1; k < f.size(); ++k)
            line += ',' + wholeText(4000 * rng.normal());
        l = std::move(line);
    }
    write("fullsx", fullsx_);
    write("sx10", sx10_);
    write("cc10", cc10_);
    std::string report;
    for (const std::string &l : report_)
        report += l + '\n';
    writeAtomic(root_ + "/userdata/bc/cc10_tj.min", report);
    return true;
}

} // namespace dataserver
