#pragma once
// What a user may type into a free-text box: one check for every box, so each refuses an empty,
// overlong or unprintable entry the same way and says why in the same words. The box keeps what
// was there before when its entry is refused.
#include <QString>

namespace vt {

enum class TextFault {
    None,
    Empty,       // nothing typed (or only spaces, where spaces are not part of the entry)
    TooShort,    // fewer characters than minChars
    TooLong,     // more characters than maxChars
    EdgeSpace,   // a space before the first or after the last character
    Space,       // a space inside
    Unprintable, // a control, format, private-use or unassigned character, or a broken pair
    NotGbk,      // a character the GBK files cannot hold
};

struct TextRule {
    int minChars = 1; // characters (code points); 0 lets an empty entry through
    int maxChars = 32;
    bool innerSpaces = true; // spaces between words are part of the entry
    bool edgeSpaces = false; // spaces at either end: refused when false, never trimmed silently
    bool gbk = true;         // the entry is stored as GBK text
};

// The first fault of text under rule, in the order of TextFault.
TextFault CheckText(const QString &text, const TextRule &rule);

// Characters of text as a user counts them (a pair of UTF-16 units is one).
int TextChars(const QString &text);

// The message for a fault, naming the box: "组名不能超过16个字，请检查！". Empty for None.
QString TextFaultMessage(TextFault fault, const QString &what, const TextRule &rule);

// CheckText and its message in one: empty when the entry is accepted.
QString TextRefusal(const QString &text, const QString &what, const TextRule &rule);

} // namespace vt
