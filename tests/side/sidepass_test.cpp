// The side panel's worker passes one after the other over a moving market: each rebuilds an older
// snapshot and table of its own in place once nothing else holds them, so every pass is checked
// against one built from nothing, and what was handed over earlier against what it showed then.
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "side/Sidepass.h"
#include "tests/support/DemoBars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace side;

namespace {

TKSeries series(const std::vector<double> &closes)
{
    return vttest::closeBars(closes, 7);
}

const char *const kCodes[] = {"rb2410", "CF409", "m2409", "au2412", "SR409", "i2409"};

// Six contracts of three exchanges, four periods each, quoted.
void fillMarket(TMainData &d)
{
    int c = 0;
    for (const char *code : kCodes) {
        d.ContractCodeList.push_back(code);
        d.NameByCode[code] = vt::gbk("螺纹钢") + code;
        const bool zc = code[0] == 'C' || code[0] == 'S', dc = code[1] == '2';
        d.ExchangeNameByCode[code] = vt::gbk(zc ? "郑商所" : dc ? "大商所" : "上期所");
        int p = 0;
        for (const char *period : {"min1", "min3", "min5", "min15"}) {
            std::vector<double> closes;
            for (int i = 0; i < 40; ++i)
                closes.push_back(3000 + 40 * ((i * (c + 2) + p * 7) % 11) - 3 * i);
            d.BarStore[code][period] = series(closes);
            ++p;
        }
        d.TickStore[code].Code = code;
        d.TickStore[code].Last = 3000 + c;
        d.TickStore[code].PrevSettle = 2990;
        ++c;
    }
    d.BarStoreChanged();
    d.TickStoreChanged();
}

// The feed's merge: the running bar of one series replaced, or a new bar appended.
void moveBar(TMainData &d, const std::string &code, const char *period, double close, bool append)
{
    TScopedLock lock(0);
    TKSeries &s = d.BarStore[code][period];
    if (!append)
        s.dropLast();
    s.appendFrom(series({close}), 0);
    d.BarSeriesChanged(s);
}

void quote(TMainData &d, const std::string &code, double last)
{
    d.TickStore[code].Last = last;
    d.TickStoreChanged();
}

// What a hand-over showed when it was handed, copied deep (no text or data shared with it, so the
// copy never keeps the worker from rebuilding anything in place).
struct Shown {
    std::vector<std::string> codes;
    std::vector<double> last, ref;
    std::vector<TSideBars> bars;
    struct Row {
        std::string key;
        bool group = false;
        std::vector<std::u16string> texts;
        std::vector<std::vector<float>> charts;
    };
    std::vector<Row> rows;

    static Shown of(const TSideSnapshot &snap, const vt::GridTable *table)
    {
        Shown s;
        for (size_t i = 0; i < snap.rows.size(); ++i) {
            s.codes.push_back(snap.codeAt(i));
            s.last.push_back(snap.rows[i].quote.Last);
            s.ref.push_back(snap.rows[i].quote.PrevSettle);
            s.bars.push_back(snap.rows[i].barsOrNone());
        }
        for (const vt::GridRow &r : table ? table->rows : std::vector<vt::GridRow>()) {
            Row row{r.key, r.group, {}, {}};
            for (const vt::GridCell &c : r.cells) {
                row.texts.push_back(c.text.toStdU16String());
                row.charts.push_back(c.chart);
            }
            s.rows.push_back(row);
        }
        return s;
    }
};

void expectSame(const Shown &a, const Shown &b, const std::string &name)
{
    EXPECT_EQ(a.codes, b.codes) << name;
    ASSERT_EQ(a.bars.size(), b.bars.size()) << name;
    for (size_t i = 0; i < a.bars.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.last[i], &b.last[i], sizeof(double)), 0) << name << " last price of " << a.codes[i];
        EXPECT_EQ(a.ref[i], b.ref[i]) << name << " reference price of " << a.codes[i];
        EXPECT_TRUE(a.bars[i] == b.bars[i]) << name << " bar data of " << a.codes[i];
    }
    ASSERT_EQ(a.rows.size(), b.rows.size()) << name;
    for (size_t r = 0; r < a.rows.size(); ++r) {
        EXPECT_EQ(a.rows[r].key, b.rows[r].key) << name << " row " << r;
        EXPECT_EQ(a.rows[r].group, b.rows[r].group) << name << " row " << r;
        EXPECT_EQ(a.rows[r].texts, b.rows[r].texts) << name << " row " << r;
        EXPECT_EQ(a.rows[r].charts, b.rows[r].charts) << name << " row " << r;
    }
}

struct Step {
    const char *name;
    std::function<void(TMainData &)> change;
    bool shows = true; // the panel shows something new: a hand-over is due
};

} // namespace

// Pass after pass over the changes a session brings, one at a time: each pass shows what a pass
// from nothing shows, hands over only when that moved, and nothing handed over earlier changes
// while it is held; whether the GUI thread lets the older hand-overs go (their memory then holds
// the later passes) or keeps every one of them.
TEST(SidePasses, EachPassShowsWhatAPassFromNothingShowsAndHeldOnesStand)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    const Step steps[] = {
        {"one quote", [](TMainData &d) { quote(d, "CF409", 3007.5); }},
        {"the same quote again", [](TMainData &d) { quote(d, "CF409", 3007.5); }, false},
        {"volumes alone (not shown)",
         [](TMainData &d) {
             for (const char *code : kCodes)
                 d.TickStore[code].Volume += 9;
             d.TickStoreChanged();
         },
         false},
        {"every quote",
         [](TMainData &d) {
             for (const char *code : kCodes)
                 quote(d, code, d.TickStore[code].Last + 1);
         }},
        {"a price back to what it was two passes ago", [](TMainData &d) { quote(d, "CF409", 3001); }},
        {"one contract's running bar", [](TMainData &d) { moveBar(d, "m2409", "min3", 2500, false); }},
        {"a running bar written again as it was", [](TMainData &d) { moveBar(d, "m2409", "min3", 2500, false); }, false},
        {"every contract's running bars",
         [](TMainData &d) {
             for (const char *code : kCodes)
                 for (const char *period : {"min1", "min3", "min5", "min15"})
                     moveBar(d, code, period, 2800, false);
         }},
        {"a new bar of every period of one contract",
         [](TMainData &d) {
             for (const char *period : {"min1", "min3", "min5", "min15"})
                 moveBar(d, "au2412", period, 3900, true);
         }},
        {"every contract's quote and running bars together",
         [](TMainData &d) {
             for (const char *code : kCodes) {
                 quote(d, code, d.TickStore[code].Last - 2);
                 for (const char *period : {"min1", "min3", "min5", "min15"})
                     moveBar(d, code, period, 2700, false);
             }
         }},
        {"a quote gone from the store",
         [](TMainData &d) {
             d.TickStore.erase("SR409");
             d.TickStoreChanged();
         }},
        {"a reference price alone",
         [](TMainData &d) {
             d.TickStore["rb2410"].PrevSettle = 2950;
             d.TickStoreChanged();
         }},
        {"a name the code table changed",
         [](TMainData &d) {
             d.NameByCode["au2412"] = vt::gbk("黄金");
             quote(d, "au2412", 4000);
         }},
        {"the first contract moved to another exchange (the exchanges change places)",
         [](TMainData &d) {
             d.ExchangeNameByCode["rb2410"] = vt::gbk("广期所");
             quote(d, "CF409", 2999);
         }},
        {"a contract added to the code table",
         [](TMainData &d) {
             d.ContractCodeList.insert(d.ContractCodeList.begin() + 1, "ag2412");
             d.ExchangeNameByCode["ag2412"] = vt::gbk("上期所");
             d.BarStore["ag2412"] = d.BarStore["rb2410"];
             d.BarStoreChanged();
             quote(d, "ag2412", 7000);
         }},
        {"a contract vanishing from the code table",
         [](TMainData &d) {
             std::erase(d.ContractCodeList, "m2409");
             quote(d, "rb2410", 3333);
         }},
        {"one quote after the list changed", [](TMainData &d) { quote(d, "i2409", 812.5); }},
        {"every quote after the list changed",
         [](TMainData &d) {
             for (const std::string &code : d.ContractCodeList)
                 quote(d, code, d.TickStore[code].Last + 0.5);
         }},
    };
    // What the GUI thread holds besides the last hand-over: none, every other one, or every one.
    const struct {
        const char *name;
        int keepEvery; // 0: none
    } holdings[] = {{"the last hand-over held: ", 0}, {"every other hand-over held: ", 2}, {"every hand-over held: ", 1}};
    for (const auto &holding : holdings) {
        TMainData d;
        fillMarket(d);
        TSidePasses passes(nullptr);
        TSidePassInputs in;
        in.options.points = 30;
        std::vector<std::pair<TSideHandOver, Shown>> held; // by the GUI thread, with what each showed
        int handOvers = 0;
        auto pass = [&] {
            TSideHandOver out;
            if (!passes.Due(d, in) || !passes.Pass(d, in, out, [](const std::exception &) { FAIL(); }) || !out.snap)
                return false;
            // The last one goes unless it is one to keep.
            if (!held.empty() && (holding.keepEvery == 0 || handOvers % holding.keepEvery != 0))
                held.pop_back();
            ++handOvers;
            held.emplace_back(out, Shown::of(*out.snap, out.contracts.get()));
            passes.Handed(out);
            return true;
        };
        ASSERT_TRUE(pass());
        // Each step twice: the second pass after a step moves nothing, and its memory is the older one.
        for (const Step &step : steps)
            for (int again = 0; again < 2; ++again) {
                const std::string name = holding.name + std::string(step.name) + (again ? " (and the pass after)" : "");
                if (!again)
                    step.change(d);
                else
                    quote(d, "rb2410", d.TickStore["rb2410"].Last + 0.25);
                EXPECT_EQ(pass(), again || step.shows) << name;
                const TSideHandOver &shown = held.back().first;
                auto whole = BuildSideSnapshot(d, in.options, nullptr);
                expectSame(Shown::of(*shown.snap, shown.contracts.get()),
                           Shown::of(*whole, BuildContractTable(d, *whole).get()), name);
                for (const auto &[handed, then] : held)
                    expectSame(Shown::of(*handed.snap, handed.contracts.get()), then, name + ", held");
            }
    }
}

// Another tab or another watch list with the stores standing hands over the last snapshot as it is
// (and, back on the contract tab, the table built from it); once a store moved, a new one.
TEST(SidePasses, AnotherTabWithTheStoresStandingHandsOverTheLastSnapshot)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TMainData d;
    fillMarket(d);
    TSidePasses passes(nullptr);
    TSidePassInputs in;
    auto pass = [&] {
        TSideHandOver out;
        EXPECT_TRUE(passes.Due(d, in));
        EXPECT_TRUE(passes.Pass(d, in, out, [](const std::exception &) { FAIL(); }));
        if (out.snap)
            passes.Handed(out);
        return out;
    };
    const TSideHandOver first = pass();
    ASSERT_TRUE(first.snap && first.contracts);
    in.tab = 2;
    const TSideHandOver watchTab = pass();
    EXPECT_EQ(watchTab.snap, first.snap);
    EXPECT_EQ(watchTab.contracts, nullptr);
    in.watch = 7; // another window wrote a watch list
    EXPECT_EQ(pass().snap, first.snap);
    in.tab = 0;
    const TSideHandOver back = pass();
    EXPECT_EQ(back.snap, first.snap);
    EXPECT_EQ(back.contracts, first.contracts);

    in.tab = 2;
    quote(d, "m2409", 4321);
    const TSideHandOver moved = pass();
    ASSERT_TRUE(moved.snap);
    EXPECT_NE(moved.snap, first.snap);
    EXPECT_EQ(moved.snap->find("m2409")->quote.Last, 4321);
    EXPECT_EQ(first.snap->find("m2409")->quote.Last, 3002) << "a handed snapshot stands";
}
