// The one check behind every free-text box: each row an entry a user might type, the fault it
// has under a rule, and the message the box shows.
#include "common/Textinput.h"

#include <gtest/gtest.h>

namespace {

using vt::TextFault;

struct Row {
    const char *name;
    QString text;
    vt::TextRule rule;
    TextFault fault;
};

// Called with two limits, it allows inner spaces, refuses edge spaces and requires GBK, so a row
// spells out only what differs.
vt::TextRule rule(int minChars, int maxChars, bool innerSpaces = true, bool edgeSpaces = false, bool gbk = true)
{
    return {minChars, maxChars, innerSpaces, edgeSpaces, gbk};
}

// The text ends at the first NUL and must be valid UTF-8, which is why the NUL and the lone
// surrogate are appended as QChar.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(TextInput, EachEntryGetsItsFault)
{
    const QString nul = u("demo8888") + QChar(0);
    // Several rows fit more than one fault and so fix which is reported: spaces alone are Empty,
    // not EdgeSpace, even when the minimum is 0. Length counts characters, not QChars: U+20000
    // plus x is three QChars but passes a limit of 2. The ideographic space counts as an edge
    // space like the ASCII one. The lone surrogate's row turns GBK off, so its fault cannot come
    // from that check.
    const Row rows[] = {
        {"plain ascii", u("macd1"), rule(1, 16), TextFault::None},
        {"chinese within the limit", u("趋势组合"), rule(1, 8), TextFault::None},
        {"empty", u(""), rule(1, 16), TextFault::Empty},
        {"empty where allowed", u(""), rule(0, 16), TextFault::None},
        {"spaces alone", u("   "), rule(1, 16), TextFault::Empty},
        {"spaces alone even where blanks may be empty", u("   "), rule(0, 16), TextFault::Empty},
        {"one character short", u("a"), rule(2, 16), TextFault::TooShort},
        {"exactly the limit", QString(16, u'x'), rule(1, 16), TextFault::None},
        {"one past the limit", QString(17, u'x'), rule(1, 16), TextFault::TooLong},
        {"200 chinese characters", QString(200, QChar(0x4E2D)), rule(0, 8), TextFault::TooLong},
        {"a pair counts as one character", QString::fromUcs4(U"\U00020000", 1) + u("x"), rule(1, 2, true, false, false),
         TextFault::None},
        {"leading space", u(" abcd"), rule(1, 16), TextFault::EdgeSpace},
        {"trailing space", u("abcd "), rule(1, 16), TextFault::EdgeSpace},
        {"trailing ideographic space", u("组合　"), rule(1, 16), TextFault::EdgeSpace},
        {"edge spaces where allowed", u(" ab "), rule(1, 16, true, true), TextFault::None},
        {"inner space where allowed", u("ab cd"), rule(1, 16), TextFault::None},
        {"inner space refused", u("ab cd"), rule(1, 16, false), TextFault::Space},
        {"trailing NUL", nul, rule(1, 16), TextFault::Unprintable},
        {"tab inside", u("ab\tcd"), rule(1, 16), TextFault::Unprintable},
        {"line break inside", u("ab\ncd"), rule(1, 16), TextFault::Unprintable},
        {"escape", u("ab\x1b[31m"), rule(1, 16), TextFault::Unprintable},
        {"zero-width space", u("ab\u200bcd"), rule(1, 16), TextFault::Unprintable},
        {"right-to-left override", u("ab\u202ecd"), rule(1, 16), TextFault::Unprintable},
        {"private use", u("ab\ue000"), rule(1, 16), TextFault::Unprintable},
        {"lone surrogate", u("ab") + QChar(0xD800), rule(1, 16, true, false, false), TextFault::Unprintable},
        {"emoji GBK cannot hold", u("组合\U0001F600"), rule(1, 16), TextFault::NotGbk},
        {"emoji where GBK is not needed", u("组合\U0001F600"), rule(1, 16, true, false, false), TextFault::None},
    };
    for (const Row &r : rows)
        EXPECT_EQ(vt::CheckText(r.text, r.rule), r.fault) << r.name;
}

TEST(TextInput, MessagesNameTheBoxAndTheLimit)
{
    // The limits 2 and 16 differ so that a message quoting the wrong one fails: TooShort must name
    // 2 and TooLong 16.
    const vt::TextRule r = rule(2, 16);
    const struct {
        TextFault fault;
        const char *message;
    } rows[] = {
        {TextFault::None, ""},
        {TextFault::Empty, "组名不能为空，请检查！"},
        {TextFault::TooShort, "组名至少需要2个字，请检查！"},
        {TextFault::TooLong, "组名不能超过16个字，请检查！"},
        {TextFault::EdgeSpace, "组名首尾不能有空格，请检查！"},
        {TextFault::Space, "组名不能包含空格，请检查！"},
        {TextFault::Unprintable, "组名不能包含不可见字符，请检查！"},
        {TextFault::NotGbk, "组名含有无法保存的字符，请改用常用汉字！"},
    };
    // These rows have no name, so the fault's number marks the one that failed.
    for (const auto &row : rows)
        EXPECT_EQ(vt::TextFaultMessage(row.fault, u("组名"), r), u(row.message)) << int(row.fault);
    // TextRefusal joins the check and the wording: 17 characters against a limit of 16 give the
    // TooLong message.
    EXPECT_EQ(vt::TextRefusal(QString(17, u'x'), u("组名"), r), u("组名不能超过16个字，请检查！"));
    // An empty refusal means the text is accepted; "macd" has 4 characters, within 2 to 16.
    EXPECT_TRUE(vt::TextRefusal(u("macd"), u("组名"), r).isEmpty());
}

} // namespace
