#include "common/Textinput.h"

#include "platform/Gbk.h"

#include <QStringView>

namespace vt {

namespace {

// A character nobody sees or that changes how the rest reads: NUL and the other controls (tab and
// line breaks among them), format characters (zero widths, direction overrides), private use,
// unassigned code points and a half of a surrogate pair.
bool unprintable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

// A blank a user types: the space, the ideographic space and the other spacing blanks. Tabs and
// line breaks are controls, refused wherever they stand.
bool space(char32_t c)
{
    return QChar::category(c) == QChar::Separator_Space;
}

// Code points of text, a broken pair coming through as the lone surrogate it is.
template <typename Fn>
void forEachCodePoint(const QString &text, Fn &&fn)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            fn(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            fn(char32_t(c.unicode()));
        }
    }
}

} // namespace

int TextChars(const QString &text)
{
    int n = 0;
    forEachCodePoint(text, [&](char32_t) { ++n; });
    return n;
}

TextFault CheckText(const QString &text, const TextRule &rule)
{
    int chars = 0, spaces = 0;
    bool bad = false;
    forEachCodePoint(text, [&](char32_t c) {
        ++chars;
        if (space(c))
            ++spaces;
        else if (unprintable(c))
            bad = true;
    });
    if (chars == 0 || (spaces == chars && !rule.edgeSpaces))
        return rule.minChars <= 0 && chars == 0 ? TextFault::None : TextFault::Empty;
    if (chars < rule.minChars)
        return TextFault::TooShort;
    if (chars > rule.maxChars)
        return TextFault::TooLong;
    if (!rule.edgeSpaces) {
        // Checked on the raw text: a space at either end is refused, not trimmed away unseen.
        const char32_t first = text.at(0).unicode();
        const char32_t last = text.at(text.size() - 1).unicode();
        if (space(first) || space(last))
            return TextFault::EdgeSpace;
    }
    if (!rule.innerSpaces && spaces > 0)
        return TextFault::Space;
    if (bad)
        return TextFault::Unprintable;
    if (rule.gbk && gbkToUtf16(utf16ToGbk(text)) != text)
        return TextFault::NotGbk;
    return TextFault::None;
}

QString TextFaultMessage(TextFault fault, const QString &what, const TextRule &rule)
{
    switch (fault) {
    case TextFault::None: return {};
    case TextFault::Empty: return what + QStringLiteral("不能为空，请检查！");
    case TextFault::TooShort: return what + QStringLiteral("至少需要%1个字，请检查！").arg(rule.minChars);
    case TextFault::TooLong: return what + QStringLiteral("不能超过%1个字，请检查！").arg(rule.maxChars);
    case TextFault::EdgeSpace: return what + QStringLiteral("首尾不能有空格，请检查！");
    case TextFault::Space: return what + QStringLiteral("不能包含空格，请检查！");
    case TextFault::Unprintable: return what + QStringLiteral("不能包含不可见字符，请检查！");
    case TextFault::NotGbk: return what + QStringLiteral("含有无法保存的字符，请改用常用汉字！");
    }
    return {};
}

QString TextRefusal(const QString &text, const QString &what, const TextRule &rule)
{
    return TextFaultMessage(CheckText(text, rule), what, rule);
}

} // namespace vt
