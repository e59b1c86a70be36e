// Session templates, minute slots, the time-axis tables, merging replies, the shown day, the lines
// and the price scale of the intraday windows.
#include "data/Bulkparsers.h"
#include "intraday/Fspass.h"
#include "intraday/Fssessions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fs;

// Each template is checked against hand-counted sizes. The day part has 76 slots from 0900 to
// 1015, 61 from 1030 to 1130 and 91 from 1330 to 1500, 228 in all. The night up to 0230 adds 331
// (2100 to 0230, both ends counted), giving 559 and putting "0900" at index 331, right after night
// slots 0 to 330. A key ending in "y" is the night part alone, so its band is 0.
TEST(Sessions, TemplateSlotCountsAndTheNightBand)
{
    struct Row {
        const char *key;
        int count;
        int band; // slot of "0900", 0 when none
        const char *first, *last;
    } rows[] = {{"0230", 559, 331, "2100", "1500"}, {"0100", 469, 241, "2100", "1500"},
                {"2300", 349, 121, "2100", "1500"}, {"1500", 228, 0, "0900", "1500"},
                {"0230y", 331, 0, "2100", "0230"},  {"0100y", 241, 0, "2100", "0100"},
                {"2300y", 121, 0, "2100", "2300"}};
    const auto templates = BuildSessionTemplates();
    EXPECT_EQ(templates.size(), 7u);
    for (const Row &r : rows) {
        const TSessionSlotsPtr s = SessionSlotsFor(r.key);
        // Fatal on a mismatch, so front() and back() below are not called on an empty slot list.
        ASSERT_EQ(s->Count(), r.count) << r.key;
        EXPECT_EQ(templates.at(r.key), s->Slots()) << r.key;
        EXPECT_EQ(s->NightBandEnd(), r.band) << r.key;
        EXPECT_EQ(s->Slots().front(), r.first) << r.key;
        EXPECT_EQ(s->Slots().back(), r.last) << r.key;
        // The look-up map agrees with the plain search for every slot and for minutes that are none.
        for (int hhmm = 0; hhmm < 2400; ++hhmm) {
            // The loop counts plain numbers, so it also produces keys such as "0060" or "1299"
            // that are no time of day; both searches must return the same -1 for them. The zero
            // padding matters because slots are compared as four-character text.
            char key[8];
            std::snprintf(key, sizeof key, "%04d", hhmm);
            ASSERT_EQ(s->IndexOf(key), IndexOfSlot(s->Slots(), key)) << r.key << " " << key;
        }
    }
}

// A break belongs to no slot, but the minutes on either side of it do: 1015 and 1030 are found,
// 1016 is not.
TEST(Sessions, SlotEdgesAndKeysWithoutATemplate)
{
    const TSessionSlotsPtr day = SessionSlotsFor("1500");
    for (const char *k : {"1015", "1030", "1130", "1330", "1500"})
        EXPECT_GE(day->IndexOf(k), 0) << k;
    for (const char *k : {"1016", "1329", "0859", "2100", "abcd", "2460", ""})
        EXPECT_EQ(day->IndexOf(k), -1) << k;
    const TSessionSlotsPtr night = SessionSlotsFor("0230");
    // The night runs through midnight without a gap or a repeated slot: 2100 is slot 0, 2359 is
    // 179 and 0000 is 180. Index order is therefore trading order, which the order of the "hhmm"
    // text is not.
    EXPECT_EQ(night->IndexOf("0000"), night->IndexOf("2359") + 1);
    // A full time code is looked up by its last four characters, so the date plays no part. Six
    // characters carry no minute and give -1.
    EXPECT_EQ(night->IndexOfTimeCode("2310091015"), night->IndexOf("1015"));
    EXPECT_EQ(night->IndexOfTimeCode("231009"), -1);
    // A contract without a night session: "夜" asks for "1500y", which has no slots.
    EXPECT_TRUE(SessionSlotsFor("1500y")->Empty());
    EXPECT_TRUE(SessionSlotsFor("")->Empty());
    EXPECT_TRUE(SessionSlotsFor("y")->Empty());
    EXPECT_EQ(IndexOfSlot({}, "0900"), -1);
    // With a duplicate slot the plain search returns the first match, 0 and not 2.
    EXPECT_EQ(IndexOfSlot({"0900", "0901", "0900"}, "0900"), 0);
}

// Day gives "1500" whatever the contract's night is, Night appends "y" to the night key, and All
// takes that key as it is. Only None looks at the current key, which is why the other rows can
// pass "x" there. Night on a "1500" contract still yields "1500y", a key without slots, so callers
// must cope with an empty template.
TEST(Sessions, ButtonsChooseTheKey)
{
    struct Row {
        TSessionButton b;
        const char *night, *current, *want;
    } rows[] = {{TSessionButton::Day, "0230", "x", "1500"},
                {TSessionButton::Night, "0230", "x", "0230y"},
                {TSessionButton::All, "0100", "x", "0100"},
                {TSessionButton::None, "0100", "2300y", "2300y"},
                {TSessionButton::Night, "1500", "", "1500y"}};
    for (const Row &r : rows)
        EXPECT_EQ(ChooseSessionKey(r.b, r.night, r.current), r.want) << r.night << " " << r.current;
    EXPECT_TRUE(HasNightSession("2300"));
    EXPECT_FALSE(HasNightSession("1500"));
    EXPECT_FALSE(HasNightSession(""));
}

// The compact flag thins out the marks of the night templates (18 down to 11 for "0230") but
// leaves "1500" at 9. An unknown key such as "" gives an empty table.
TEST(Sessions, TimeAxisTables)
{
    struct Row {
        const char *key;
        bool compact;
        size_t entries;
    } rows[] = {{"0230", false, 18},  {"0100", false, 16}, {"2300", false, 13}, {"1500", false, 9},
                {"0230y", false, 11}, {"0100y", false, 8}, {"2300y", false, 5}, {"0230", true, 11},
                {"0100", true, 9},    {"2300", true, 7},   {"1500", true, 9},   {"", false, 0}};
    for (const Row &r : rows)
        EXPECT_EQ(TimeAxisTable(r.key, r.compact).size(), r.entries) << r.key << r.compact;
    // Only "1500" captions 11:30; the compact "0100" has no mark at its night close.
    bool caption1130 = false;
    for (const TTimeLabel &l : TimeAxisTable("1500", false))
        caption1130 |= std::string(l.slot) == "1130" && std::string(l.caption) == "11:30";
    EXPECT_TRUE(caption1130);
    for (const TTimeLabel &l : TimeAxisTable("0100", true))
        EXPECT_NE(std::string(l.slot), "0100");
}

// ---------------------------------------------------------------- merging replies

namespace {

// Ten comma-separated fields, the shape the OSR row reader takes. Price is field 1, xl field 2 and
// vol field 7; the others are fixed so that a test varies only what it measures. The volume is a
// running total, not the volume of one minute.
std::string osrLine(const char *time, double price, double xl = 100, double vol = 1000)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s,%.2f,%.2f,50.00,-30.00,3800.00,5,%.0f,20000,1.5", time, price, xl, vol);
    return buf;
}

// The records go in through the merge itself, so they pass the same validation and jump checks as
// a real reply: a line that is refused is missing from the fixture. The lines end in "\r\n" while
// the test replies use "\n", which exercises both line breaks.
TOsrSeries held(std::initializer_list<std::string> lines)
{
    TOsrSeries s;
    std::string text;
    for (const std::string &l : lines)
        text += l + "\r\n";
    MergeOsrReply(s, text, 7);
    return s;
}

} // namespace

TEST(Merge, RepliesIntoTheHeldRecords)
{
    // Newest held minute is 1014 at 3801. In the first row the reply's 1014 replaces that record
    // and 1015 is appended, so merged is 2 although the series grows by one. In the jump row 9000
    // is refused against 3801, yet 3802 after it is still taken: a dropped line does not become
    // the reference for the next one.
    const TOsrSeries base = held({osrLine("2310091013", 3800), osrLine("2310091014", 3801)});
    ASSERT_EQ(base.size(), 2u);
    struct Row {
        const char *name;
        std::string reply;
        TTimeColumn times;
        double lastPrice;
        int merged;
    } rows[] = {
        {"overlap replaces the newest minute",
         osrLine("2310091014", 3805) + "\n" + osrLine("2310091015", 3806),
         {"2310091013", "2310091014", "2310091015"},
         3806,
         2},
        {"a bad line of the newest minute deletes nothing", "2310091014,3805,x,1,1,1,1,1,1,1\n", {"2310091013", "2310091014"}, 3801, 0},
        {"a line holding the newest minute elsewhere is no overlap",
         "9,2310091014,1,1,1,1,1,1,1,1\n",
         {"2310091013", "2310091014"},
         3801,
         0},
        {"older lines are ignored", osrLine("2310091012", 3700) + "\n", {"2310091013", "2310091014"}, 3801, 0},
        {"a price jump the stores refuse is dropped",
         osrLine("2310091015", 9000) + "\n" + osrLine("2310091016", 3802),
         {"2310091013", "2310091014", "2310091016"},
         3802,
         1},
        {"exponent letters fail validation", "2310091015,3.8e3,1,1,1,1,1,1000,1,1\n", {"2310091013", "2310091014"}, 3801, 0},
        {"an empty reply keeps everything", "", {"2310091013", "2310091014"}, 3801, 0},
    };
    for (const Row &r : rows) {
        // Each row works on its own copy, since the merge changes the series in place.
        TOsrSeries s = base;
        const TMergeResult m = MergeOsrReply(s, r.reply, 7);
        EXPECT_EQ(s.RawTime(), r.times) << r.name;
        EXPECT_DOUBLE_EQ(s.Value1.back(), r.lastPrice) << r.name;
        EXPECT_EQ(m.merged, r.merged) << r.name;
        EXPECT_EQ(m.mergedLines.size(), size_t(r.merged)) << r.name;
        EXPECT_DOUBLE_EQ(s.Weight.back(), 7) << r.name;
        // The columns are parallel arrays indexed by record; one that is longer or shorter than
        // Time would pair values with the wrong minute.
        EXPECT_EQ(s.Value9.size(), s.Time.size()) << r.name;
    }
}

// Every line of a reply is measured against what was held before it: the lines merged from the
// same reply walk no limit forward, and a window that held nothing takes no line dated years
// ahead (which would have stood as its newest minute, every real one after it older). A time code
// is ten digits.
TEST(Merge, NothingDatedFarAheadOrOtherThanDigits)
{
    const vtdata::TRowChecks anyDate{"9912312359"};
    // Parsed directly with its own date check, because held() merges into an empty series and
    // would drop a line this far ahead, as the second row below shows.
    const TOsrSeries farAhead = vtdata::parseOsrLines({osrLine("9001010900", 3800)}, 7, &anyDate); // beyond any today
    // In the first row 9001200900 is 19 days after the held 9001010900 and is taken. 9002100900 is
    // 40 days after it and is dropped, although only 21 days after the line just merged. The two
    // bad time codes are still ten bytes long, so a length check alone would let them in. The
    // high-byte literal is split because "\xd015" would be read as one longer hex escape.
    struct Row {
        const char *name;
        TOsrSeries base;
        std::string reply;
        TTimeColumn times;
    } rows[] = {
        {"a month a line", farAhead, osrLine("9001200900", 3801) + "\n" + osrLine("9002100900", 3802), {"9001010900", "9001200900"}},
        {"years ahead into nothing", TOsrSeries(), osrLine("9912312359", 3801) + "\n" + osrLine("2310091015", 3802), {"2310091015"}},
        {"a letter in the time", held({osrLine("2310091014", 3800)}), osrLine("231009101a", 3801), {"2310091014"}},
        {"a high byte in the time",
         held({osrLine("2310091014", 3800)}),
         osrLine("2310091\xd0"
                 "15",
                 3801),
         {"2310091014"}},
    };
    for (const Row &r : rows) {
        TOsrSeries s = r.base;
        MergeOsrReply(s, r.reply, 7);
        EXPECT_EQ(s.RawTime(), r.times) << r.name;
        EXPECT_EQ(s.Value9.size(), s.Time.size()) << r.name;
    }
}

// The newest time code is cut in two: 2310091015 becomes date 231009 and minute 1015. That minute
// is asked for again, not the one after it, so the reply overlaps and the merge can replace it.
// With nothing held the request starts at 160101 and 0000.
TEST(Merge, TheRequestAsksFromTheNewestHeldMinute)
{
    EXPECT_EQ(MakeIntradayRequest("rb2310", TOsrSeries()),
              "N_OSR__rb2310__160101__1000__0000__userdata//osr//rb2310.min__other");
    EXPECT_EQ(MakeIntradayRequest("rb2310", held({osrLine("2310091015", 3800)})),
              "N_OSR__rb2310__231009__1000__1015__userdata//osr//rb2310.min__other");
}

// ---------------------------------------------------------------- the shown day

TEST(ShownDay, StartsAfterThePreviousAfternoon)
{
    const TSessionSlots &night = *SessionSlotsFor("0230");
    // The start threshold is exclusive and differs by window: the full window opens a night at
    // 2101, the compact one at 2100. A trading day spans two dates, so 2310092101 and 2310100900
    // are shown together while the 2310090900 before them belongs to the older day. Minute 1016
    // lies in the morning break and has no slot to be drawn at.
    struct Row {
        const char *name;
        std::vector<const char *> times;
        std::string_view startAbove;
        TTimeColumn want;
    } rows[] = {
        {"previous afternoon skipped",
         {"2310081401", "2310081459", "2310081500", "2310082101", "2310082102"},
         kFullDayStartAbove,
         {"2310082101", "2310082102"}},
        {"a day session starts at once", {"2310090901", "2310090902"}, kFullDayStartAbove, {"2310090901", "2310090902"}},
        {"2100 does not start the full window", {"2310082100", "2310082101"}, kFullDayStartAbove, {"2310082101"}},
        {"2100 starts the compact window", {"2310082100", "2310082101"}, kCompactDayStartAbove, {"2310082100", "2310082101"}},
        {"1600 and 1400 start neither", {"2310081600", "2310081400", "2310082101"}, kCompactDayStartAbove, {"2310082101"}},
        {"a record older than its neighbour is skipped",
         {"2310091001", "2310091003", "2310091002", "2310091004"},
         kFullDayStartAbove,
         {"2310091001", "2310091003", "2310091004"}},
        {"two trading days held: the newer one",
         {"2310082101", "2310090900", "2310091500", "2310092101", "2310100900"},
         kFullDayStartAbove,
         {"2310092101", "2310100900"}},
        {"two day-session days held: the newer one", {"2310090901", "2310091500", "2310100901"}, kFullDayStartAbove, {"2310100901"}},
        {"the compact window changes day at 21:00", {"2310090901", "2310091500", "2310092100"}, kCompactDayStartAbove, {"2310092100"}},
        {"minutes between sessions are held, not shown", {"2310091016", "2310091030"}, kFullDayStartAbove, {"2310091030"}},
    };
    for (const Row &r : rows) {
        TOsrSeries s;
        for (const char *t : r.times) {
            s.Time.push_back(t);
            // Only the times matter here, but every column gets a value for each record so that
            // the series stays well formed.
            for (auto *c : {&s.Value1, &s.Value2, &s.Value3, &s.Value4, &s.Value5, &s.Value6, &s.Value8, &s.Value7, &s.Value9})
                c->push_back(1);
            s.Weight.push_back(1);
        }
        std::vector<double> x;
        const TOsrSeries out = ExtractShownDay(s, night, r.startAbove, &x);
        EXPECT_EQ(out.RawTime(), r.want) << r.name;
        // Fatal, because the loop below indexes want by the size of x.
        ASSERT_EQ(x.size(), r.want.size()) << r.name;
        // x is the slot index and not the position in the result: 2310082101 sits at 1, as slot 0
        // is 2100. Missing minutes therefore leave a gap on the axis.
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_EQ(int(x[i]), night.IndexOfTimeCode(r.want[i])) << r.name;
        EXPECT_TRUE(out.Weight.empty()) << r.name;
    }
    // "日" on a night contract: the night minutes are held but not shown.
    TOsrSeries s = held({osrLine("2310082101", 3800), osrLine("2310090901", 3801)});
    // The template alone decides what is visible: "1500" has no slot 2101, so that record drops
    // out.
    EXPECT_EQ(ExtractShownDay(s, *SessionSlotsFor("1500"), kFullDayStartAbove).RawTime(), (TTimeColumn{"2310090901"}));
}

// ---------------------------------------------------------------- lines

TEST(Lines, OneRecordAndMinuteVolumes)
{
    const TSessionSlotsPtr day = SessionSlotsFor("1500");
    // A single record has no predecessor to subtract, so minute volume and the flow lines must
    // come out as one 0 each, neither empty nor the running total of 1000.
    TOsrSeries one = held({osrLine("2310090901", 3800, 500, 1000)});
    for (const TFsLineSettings &set : {FullWindowLines(), CompactWindowLines()}) {
        auto p = ComputeFsPass(one, day, "rb2310", "1500", set);
        ASSERT_EQ(p->ShownCount(), 1);
        EXPECT_EQ(p->minuteVolume, std::vector<double>{0});
        EXPECT_EQ(p->superLarge, std::vector<double>{0});
        EXPECT_EQ(p->retail, std::vector<double>{0});
        EXPECT_EQ(p->avg, std::vector<double>{3800});
    }
    TOsrSeries three = held({osrLine("2310090901", 3800, 1300, 1000), osrLine("2310090902", 3802, 2600, 1500),
                             osrLine("2310090903", 3804, 2600, 1600)});
    auto full = ComputeFsPass(three, day, "rb2310", "1500", FullWindowLines());
    // Differences of the running totals 1000, 1500 and 1600, with 0 for the first minute.
    EXPECT_EQ(full->minuteVolume, (std::vector<double>{0, 500, 100}));
    EXPECT_EQ(full->x, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(full->macd.Dif.size(), 3u);
    EXPECT_DOUBLE_EQ(full->priceLow, 3800);
    EXPECT_DOUBLE_EQ(full->priceHigh, 3804);
    // EMA7 of 1300, 2600, 2600: 1300, 1625, 1868.75; the full line is EMA/1300 minus its first value.
    ASSERT_EQ(full->superLarge.size(), 3u);
    // An EMA over 7 uses the factor 2/(7+1) = 0.25, so 1300 + 0.25 * (2600 - 1300) = 1625, and the
    // line stands at 0.25.
    EXPECT_NEAR(full->superLarge[1], 1625.0 / 1300 - 1, 1e-12);
    auto mini = ComputeFsPass(three, day, "rb2310", "1500", CompactWindowLines());
    // The compact line is the change of EMA/130 from minute to minute.
    EXPECT_NEAR(mini->superLarge[1], (1625.0 - 1300) / 130, 1e-9);
    // The EMA still rises by 243.75 although the input stays at 2600, so the compact line falls
    // from 2.5 to 1.875 and not to 0.
    EXPECT_NEAR(mini->superLarge[2], (1868.75 - 1625.0) / 130, 1e-9);
    // The compact settings leave these lines empty, so code drawing a pass cannot assume one value
    // per record in them.
    EXPECT_TRUE(mini->macd.Dif.empty());
    EXPECT_TRUE(mini->large.empty());
}

// ---------------------------------------------------------------- price scale

TEST(PriceScale, CentredOnTheReferenceUnlessThereIsNone)
{
    // Row one: the price farthest from the reference 100 is 102, so the span is 98 to 102, and 1 %
    // of its width of 4 goes on each end. Row two: a width of 2 is under 1 % of 3799, so the scale
    // becomes 37.99 wide, 18.995 on each side of 3800. With reference 0 the centre is the middle
    // of the prices, (3790 + 3810) / 2 = 3800.
    struct Row {
        const char *name;
        double lo0, hi0, ref;
        int n;
        bool some;
        double lo, hi, inc;
    } rows[] = {
        {"padded by 1 %", 99, 102, 100, 6, true, 97.96, 102.04, (102.04 - 97.96) / 6},
        {"widened to 1 % of the low end", 3799, 3801, 3800, 6, true, 3781.005, 3818.995, (3818.995 - 3781.005) / 6},
        {"no reference: around the prices themselves", 3790, 3810, 0, 4, true, 3781.05, 3818.95, 37.9 / 4},
        {"no divisions: four", 99, 102, 100, 0, true, 97.96, 102.04, (102.04 - 97.96) / 4},
        {"all prices equal to a reference of 0", 0, 0, 0, 6, false, 0, 0, 0},
    };
    for (const Row &r : rows) {
        const auto got = MainAxisRange(r.lo0, r.hi0, r.ref, r.n);
        // Fatal, so that an unexpected empty result is not dereferenced below; where empty is the
        // expected answer the row ends here.
        ASSERT_EQ(got.has_value(), r.some) << r.name;
        if (!got)
            continue;
        EXPECT_NEAR(got->lo, r.lo, 1e-9) << r.name;
        EXPECT_NEAR(got->hi, r.hi, 1e-9) << r.name;
        EXPECT_NEAR(got->increment, r.inc, 1e-9) << r.name;
        EXPECT_GT(got->lo, 0) << r.name << ": never a scale around 0";
    }
    // A base of 0 gives 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(AmplitudePercent(0, 5), 0);
    EXPECT_DOUBLE_EQ(AmplitudePercent(100, 101.25), 1.25);
}
