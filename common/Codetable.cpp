/*
 * Turns downloaded code-table text into a saved local copy, and that copy into lookup maps of
 * contracts. Both ways share one line parser, so a line kept in the copy meets the same rules when
 * it is read back. A download goes from fetch through filtering and the size checks to the file;
 * loading reads the file and builds a fresh table that replaces the old one. The contract ceiling
 * refuses a whole reply when saving, but only cuts the table short when loading.
 */
#include "common/Codetable.h"

#include "common/Commfun.h"
#include "common/Lines.h"
#include "platform/Gbk.h"

#include <vector>

std::string CodeTableUrl(std::string_view fileHost)
{
    return "http://" + std::string(fileHost) + "/userdata/base/code2023.ini";
}

std::string ProductKeyOf(std::string_view code)
{
    return std::string(code.substr(0, 2));
}

std::string ExchangeShortName(std::string_view exchangeCode)
{
    static const struct {
        std::string_view code;
        const char *utf8;
    } names[] = {{"sc", "上期所"}, {"zc", "郑商所"}, {"dc", "大商所"}, {"sn", "上能源"}, {"gc", "广期所"}};
    for (const auto &n : names)
        if (n.code == exchangeCode)
            return vt::gbk(n.utf8);
    return {};
}

namespace {
struct ParsedLine {
    std::string_view exchange, code, name, pinyin, decimals, sessionKey;
    double multiplier = 0, marginRatio = 0, weight = 0;
};

enum class LineKind { Skipped, Bad, Taken };

// Classifies one line and splits it into out. The text fields are views into line and live no
// longer than the buffer behind it. Use out only when the result is Taken: a Bad line may have
// overwritten part of it.
LineKind parseLine(std::string_view line, std::vector<std::string_view> &fields, ParsedLine &out)
{
    // Control bytes (NULs among them) belong in no field of the table: the line is damaged.
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return LineKind::Bad;
    SplitTextView(line, ",", fields);
    if (fields.size() <= 8)
        return LineKind::Skipped;
    out.exchange = fields[0];
    out.code = fields[1];
    out.name = fields[2];
    out.pinyin = fields[3];
    out.decimals = fields[5];
    out.sessionKey = fields[7];
    if (!TryTextToDouble(fields[8], out.weight) || !TryTextToDouble(fields[4], out.multiplier) ||
        !TryTextToDouble(fields[6], out.marginRatio))
        return LineKind::Bad;
    return LineKind::Taken;
}
} // namespace

int CodeTableCeiling()
{
    double value = 0;
    const std::string text = ReadIniString("config2", "data", "max_contracts");
    // The lower bound is 31 because a save needs more than 30 contracts: with a ceiling of 30 no
    // reply could be saved. A missing, non-numeric or out-of-range setting gives the default, and
    // a fraction is cut, 500.7 to 500.
    return TryTextToDouble(text, value) && value >= 31 && value <= 1000000 ? int(value) : kDefaultMaxContracts;
}

TCodeTable ParseCodeTable(std::string_view text, int *badLines, int maxContracts, int *overLines)
{
    TCodeTable t;
    int bad = 0, over = 0;
    std::vector<std::string_view> fields;
    ParsedLine p;
    vt::forEachLine(text, [&](std::string_view line) {
        const LineKind kind = parseLine(line, fields, p);
        if (kind == LineKind::Bad)
            ++bad;
        if (kind != LineKind::Taken)
            return true;
        // Lines past the ceiling are still parsed, so both counters cover the whole text.
        if (int(t.ContractCodeList.size()) >= maxContracts) {
            ++over;
            return true;
        }
        const std::string code(p.code);
        const std::string product = ProductKeyOf(code);
        // A code that occurs twice stands twice in the lists and in ContractCount, while a map
        // assignment overwrites the earlier value.
        t.ContractCodeList.push_back(code);
        t.ContractCodeByNumber.push_back(code);
        std::string month = DigitsOfText(code);
        // "SR405" gives "405" and so "2405"; "rb2405" already has four digits and stays.
        if (month.size() == 3)
            month = "2" + month;
        t.DisplayNameByCode[code] = std::string(p.name) + month;
        t.MonthByCode[code] = month;
        t.NameByCode[code] = std::string(p.name);
        t.SessionKeyByCode[code] = std::string(p.sessionKey);
        t.ContractCodeSet[code] = code;
        t.ExchangeNameByCode[code] = ExchangeShortName(p.exchange);
        t.PinyinByCode[code] = std::string(p.pinyin);
        t.MainCodeByProduct[product] = code;
        t.IndexWeightByCode[code] = p.weight;
        t.IndexWeightByProduct[product] = p.weight;
        // Another decimals text adds no entry, and LookupText then gives an empty format.
        if (p.decimals == "0")
            t.PriceFormatByCode[code] = "0";
        else if (p.decimals == "1")
            t.PriceFormatByCode[code] = "0.0";
        else if (p.decimals == "2")
            t.PriceFormatByCode[code] = "0.00";
        t.MultiplierByCode[code] = p.multiplier;
        t.MarginRatioByCode[code] = p.marginRatio;
        return true;
    });
    t.ContractCount = int(t.ContractCodeList.size());
    if (badLines)
        *badLines = bad;
    if (overLines)
        *overLines = over;
    return t;
}

std::string CodeTableCopyText(std::string_view replyText, int *takenLines, int maxContracts)
{
    std::string copy;
    int taken = 0;
    std::vector<std::string_view> fields;
    ParsedLine p;
    vt::forEachLine(replyText, [&](std::string_view line) {
        if (parseLine(line, fields, p) != LineKind::Taken)
            return true;
        if (taken >= maxContracts) {
            taken = -1; // one line too many: the rest is not even looked at
            return false;
        }
        copy.append(line);
        copy += "\r\n";
        ++taken;
        return true;
    });
    // An oversized reply yields no text at all, not a cut one; -1 tells it from a reply without
    // contracts, which gives 0.
    if (taken < 0)
        copy = std::string();
    if (takenLines)
        *takenLines = taken;
    return copy;
}

bool SaveCodeTableReply(std::string_view replyText, std::string_view path, int maxContracts, int *saveError)
{
    if (saveError)
        *saveError = 0;
    // The copy holds the lines that parse and nothing else of the reply, and replaces the saved
    // copy only when it still has more than 30 of them, and no more than the ceiling.
    int taken = 0;
    const std::string copy = CodeTableCopyText(replyText, &taken, maxContracts);
    if (taken < 0) {
        WriteErrorLog("<main - DownloadCodeTable> code table refused: more than " + std::to_string(maxContracts) +
                      " contracts (config2 [data] max_contracts); the saved table is kept");
        return false;
    }
    // A reply with 30 contracts or fewer leaves the saved copy alone, without a log line and with
    // saveError at 0.
    if (taken <= 30)
        return false;
    const vt::SaveResult saved = WriteDownloadedFile(path, copy);
    if (saveError)
        *saveError = saved.error;
    // The file is read back, so true means it really returns the copy; a mismatch gives false even
    // though saveError is 0.
    return saved.ok() && ReadTextFile(path) == copy;
}

bool DownloadCodeTable(const std::function<std::string()> &fetch, std::string_view path, int *saveError)
{
    // Set here as well, because a throwing fetch returns before SaveCodeTableReply can clear it.
    if (saveError)
        *saveError = 0;
    std::string reply;
    try {
        reply = fetch ? fetch() : std::string();
    } catch (const std::exception &e) {
        WriteErrorLog("<main - DownloadCodeTable> ", e);
        return false;
    } catch (...) {
        WriteErrorLog("<main - DownloadCodeTable>");
        return false;
    }
    return SaveCodeTableReply(reply, path, CodeTableCeiling(), saveError);
}

int LoadCodeTable(TCodeTable &table, std::string_view path, int maxContracts)
{
    int bad = 0, over = 0;
    // The file text is a temporary that lasts until this statement ends, which is enough because
    // the parser copies the views it keeps into strings. An unreadable file reads as empty text
    // and leaves the table empty.
    table = ParseCodeTable(ReadTextFile(path), &bad, maxContracts, &over);
    const std::string file(path);
    if (bad > 0)
        WriteErrorLog("<main - LoadCodeTable> " + file + ": " + std::to_string(bad) + " malformed lines skipped");
    if (over > 0)
        WriteErrorLog("<main - LoadCodeTable> " + file + ": " + std::to_string(over) +
                      " contracts past the ceiling of " + std::to_string(maxContracts) + " skipped");
    return table.ContractCount;
}

const std::string &LookupText(const TTextMap &map, std::string_view key)
{
    // The result refers into the map or to this one shared string, so it must not outlive the map;
    // a missing key and an empty value look the same.
    static const std::string empty;
    const auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

double LookupNumber(const TNumberMap &map, std::string_view key, double def)
{
    const auto it = map.find(key);
    return it == map.end() ? def : it->second;
}
