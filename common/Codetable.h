#pragma once
// Members of the instrument code table, filled by LoadCodeTable, and the code-table loader.
// All texts are narrow GBK text. After sign-in the maps are only read: look them up with
// LookupText / LookupNumber (never operator[] off the GUI thread: it would insert).
#include "common/Commtypes.h"

#include <functional>
#include <string>
#include <string_view>

struct TCodeTable {
    TTextList ContractCodeList;        // code of every taken line, in file order
    int ContractCount = 0;             // number of taken lines
    TTextList ContractCodeByNumber;    // code of the n-th taken line under n; every contract
    TTextMap NameByCode;               // field 2, Chinese name
    TTextMap DisplayNameByCode;        // name followed by the four-digit month
    TTextMap MonthByCode;              // digits of the code, "2" put before a three-digit month
    TTextMap PinyinByCode;             // field 3
    TTextMap SessionKeyByCode;         // field 7, session template key
    TTextMap ExchangeNameByCode;       // 上期所, 郑商所, 大商所, 上能源, 广期所 or ""
    TTextMap PriceFormatByCode;        // "0", "0.0" or "0.00"; no entry for other decimals
    TTextMap ContractCodeSet;          // code -> code, walked in key order
    TNumberMap MultiplierByCode;       // field 4
    TNumberMap MarginRatioByCode;      // field 6, a fraction
    TNumberMap IndexWeightByCode;      // field 8
    TTextMap MainCodeByProduct;        // product key -> code of the product's last line
    TNumberMap IndexWeightByProduct;   // product key -> field 8 of the product's last line
};

// Where the downloaded copy is written and read: below the working folder, one place for both.
inline constexpr std::string_view CodeTableFile = "userdata/base/code2023.ini";
// "http://" + host + "/userdata/base/code2023.ini".
std::string CodeTableUrl(std::string_view fileHost);

// Product key of a contract code: its first two characters (the whole code when shorter).
std::string ProductKeyOf(std::string_view code);
// "上期所" etc. for "sc", "zc", "dc", "sn", "gc"; "" otherwise.
std::string ExchangeShortName(std::string_view exchangeCode);

// Parses code-table text into a fresh table. Lines of 8 fields or fewer are skipped; so is a
// line whose multiplier, margin or weight is not a number or that holds a control byte (counted
// in badLines).
TCodeTable ParseCodeTable(std::string_view text, int *badLines = nullptr);

// The lines of a reply that parse as contracts (9 or more fields, numbers where numbers belong,
// no control bytes), each ended by CR LF; takenLines gets their count.
std::string CodeTableCopyText(std::string_view replyText, int *takenLines = nullptr);
// Saves the parsed lines of a downloaded reply as the local copy when there are more than 30 of
// them; otherwise keeps the saved copy. True when saved.
bool SaveCodeTableReply(std::string_view replyText, std::string_view path = CodeTableFile);
// Fetches with fetch (which may throw) and saves as above; a failure keeps the saved copy.
bool DownloadCodeTable(const std::function<std::string()> &fetch, std::string_view path = CodeTableFile);

// Reads the local copy and replaces the table's members whole (loading twice duplicates
// nothing). Returns the number of contracts.
int LoadCodeTable(TCodeTable &table, std::string_view path = CodeTableFile);

// Look-ups that never insert.
const std::string &LookupText(const TTextMap &map, std::string_view key);
double LookupNumber(const TNumberMap &map, std::string_view key, double def = 0.0);
