/*
 * Tests vt::FixedText with room for 14 bytes, the type used for time codes, against std::string as
 * the model. One table checks what fits and what is refused through each way of building a text,
 * one compares every pair of sample texts, and the last test covers the string-like reads and
 * assignments. A text that does not fit must raise length_error and leave its target unchanged.
 */
#include "common/Fixedtext.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Text = vt::FixedText<14>;

// 14 characters and the zero byte that c_str() needs even at full length take 15 bytes, which
// leaves one byte for everything else.
static_assert(sizeof(Text) == 16, "a time code takes half a std::string");

// Every text that fits is kept byte for byte and reads back as the same std::string; a longer one
// is refused whole, never cut to the room.
TEST(FixedText, KeepsEveryTextThatFitsAndRefusesLongerOnes)
{
    // The text with a zero byte is given as two literals and a length: joined, \0 and 07 would
    // read as the single escape \007, and without the 5 the text would end at "24".
    struct Case {
        const char *name;
        std::string text;
        bool fits;
    } cases[] = {
        {"empty", "", true},
        {"time code", "2407010931", true},
        {"one character", "2", true},
        {"the whole room", "24070109310000", true},
        {"one past the room", "240701093100001", false},
        {"a date-time text", "2024-07-01 09:31:00", false},
        {"zero bytes inside",
         std::string("24\0"
                     "07",
                     5),
         true},
        {"GBK bytes", "\xC8\xD5\xCF\xDF", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Text::fits(c.text), c.fits) << c.name;
        EXPECT_EQ(Text::tryFrom(c.text).has_value(), c.fits) << c.name;
        if (!c.fits) {
            EXPECT_THROW(Text{c.text}, std::length_error) << c.name;
            EXPECT_THROW(Text(std::string_view(c.text)), std::length_error) << c.name;
            EXPECT_THROW(Text(c.text.c_str()), std::length_error) << c.name;
            std::vector<Text> column{Text("2407010931")};
            // push_back first has to turn the string into a Text. That conversion throws before
            // the vector is touched, so the column keeps its one entry.
            EXPECT_THROW(column.push_back(c.text), std::length_error) << c.name;
            EXPECT_EQ(column.size(), 1u) << c.name << ": the column is left as it was";
            continue;
        }
        const Text t(c.text);
        EXPECT_EQ(t.size(), c.text.size()) << c.name;
        EXPECT_EQ(t.empty(), c.text.empty()) << c.name;
        EXPECT_EQ(std::string(t), c.text) << c.name;
        EXPECT_EQ(t.str(), c.text) << c.name;
        EXPECT_EQ(std::string_view(t), c.text) << c.name;
        EXPECT_EQ(std::string(t.data(), t.size()), c.text) << c.name;
        EXPECT_EQ(t.c_str()[t.size()], '\0') << c.name;
        EXPECT_TRUE(t == c.text) << c.name;
        EXPECT_TRUE(c.text == t) << c.name;
        // Built from pointer and length, because a bare pointer would stop at the zero byte inside
        // one of the cases.
        EXPECT_EQ(Text(c.text.data(), c.text.size()), t) << c.name;
    }
}

// Comparisons order as the std::strings they stand for, against each other and against other texts.
TEST(FixedText, ComparesAsItsText)
{
    // Holds the empty text, texts that begin other texts ("24", and "2407010931" before
    // "24070109310000") and neighbours that differ in the last digit, where a comparison by length
    // or by padding could go wrong.
    const char *texts[] = {"", "2", "24", "2407010930", "2407010931", "2407011000", "2501010000", "24070109310000"};
    for (const char *a : texts)
        for (const char *b : texts) {
            const std::string sa = a, sb = b;
            const Text ta(a), tb(b);
            EXPECT_EQ(ta == tb, sa == sb) << a << " " << b;
            EXPECT_EQ(ta != tb, sa != sb) << a << " " << b;
            EXPECT_EQ(ta < tb, sa < sb) << a << " " << b;
            EXPECT_EQ(ta >= tb, sa >= sb) << a << " " << b;
            EXPECT_EQ(ta < sb, sa < sb) << a << " " << b;
            EXPECT_EQ(sa < tb, sa < sb) << a << " " << b;
            EXPECT_EQ(ta == std::string_view(sb), sa == sb) << a << " " << b;
            EXPECT_EQ(ta > b, sa > sb) << a << " " << b;
        }
}

// The reads the column's readers use: substr as std::string's (out_of_range past the end), find,
// concatenation, a key of a map of std::string, assignment from std::string.
TEST(FixedText, ReadsLikeAString)
{
    Text t("2407010931");
    EXPECT_EQ(t.substr(0, 6), "240701");
    EXPECT_EQ(t.substr(6), "0931");
    // Position 10 is the end of the ten characters and gives an empty text; 11 is the first one
    // that throws.
    EXPECT_EQ(t.substr(10), "");
    EXPECT_THROW((void)t.substr(11), std::out_of_range);
    EXPECT_EQ(t.find('0'), 2u);
    EXPECT_EQ(t.front(), '2');
    EXPECT_EQ(t.back(), '1');
    EXPECT_EQ(t + "00", "240701093100");
    EXPECT_EQ(std::string("T") + t, "T2407010931");
    EXPECT_EQ("T" + t, "T2407010931");
    std::map<std::string, int> byTime{{"2407010931", 7}};
    EXPECT_EQ(byTime.count(t), 1u);
    t = std::string("2407011000");
    EXPECT_EQ(t, "2407011000");
    // A shorter text over a longer one: leftovers of the old digits must not make it differ from a
    // newly built "24".
    t = "24";
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t, Text("24")) << "the room past a shorter text is cleared";
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t, Text());
}

} // namespace
