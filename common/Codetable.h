#pragma once
// Members of the instrument code table, filled by LoadCodeTable, and the code-table loader.
// All texts are narrow GBK text. After sign-in the maps are only read: look them up with
// LookupText / LookupNumber (never operator[] off the GUI thread: it would insert).
#include "common/Commtypes.h"

#include <climits>
#include <functional>
#include <string>
#include <string_view>

struct TCodeTable {
    TTextList ContractCodeList;      // code of every taken line, in file order
    int ContractCount = 0;           // number of taken lines
    TTextList ContractCodeByNumber;  // code of the n-th taken line under n; every contract
    TTextMap NameByCode;             // field 2, Chinese name
    TTextMap DisplayNameByCode;      // name followed by the four-digit month
    TTextMap MonthByCode;            // digits of the code, "2" put before a three-digit month
    TTextMap PinyinByCode;           // field 3
    TTextMap SessionKeyByCode;       // field 7, session template key
    TTextMap ExchangeNameByCode;     // 上期所, 郑商所, 大商所, 上能源, 广期所 or ""
    TTextMap PriceFormatByCode;      // "0", "0.0" or "0.00"; no entry for other decimals
    TTextMap ContractCodeSet;        // code -> code, walked in key order
    TNumberMap MultiplierByCode;     // field 4
    TNumberMap MarginRatioByCode;    // field 6, a fraction
    TNumberMap IndexWeightByCode;    // field 8
    TTextMap MainCodeByProduct;      // product key -> code of the product's last line
    TNumberMap IndexWeightByProduct; // product key -> field 8 of the product's last line
};

// Where the downloaded copy is written and read: below the working folder, one place for both.
inline constexpr std::string_view CodeTableFile = "userdata/base/code2023.ini";
// "http://" + host + "/userdata/base/code2023.ini".
std::string CodeTableUrl(std::string_view fileHost);

// Product key of a contract code: its first two characters (the whole code when shorter).
std::string ProductKeyOf(std::string_view code);
// "上期所" etc. for "sc", "zc", "dc", "sn", "gc"; "" otherwise.
std::string ExchangeShortName(std::string_view exchangeCode);

// The most contracts a code table may hold: far above any exchange's list, far below what would
// fill memory (every contract costs a dozen map entries). Setting config2 [data] max_contracts.
inline constexpr int kDefaultMaxContracts = 20000;
int CodeTableCeiling();

// Parses code-table text into a fresh table. Lines of 8 fields or fewer are skipped; so is a
// line whose multiplier, margin or weight is not a number or that holds a control byte (counted
// in badLines). At most maxContracts lines are taken; overLines counts the contract lines after.
TCodeTable ParseCodeTable(std::string_view text, int *badLines = nullptr, int maxContracts = INT_MAX,
                          int *overLines = nullptr);

// The lines of a reply that parse as contracts (9 or more fields, numbers where numbers belong,
// no control bytes), each ended by CR LF; takenLines gets their count. With more than
// maxContracts of them the reply is refused: nothing is copied and takenLines is -1.
std::string CodeTableCopyText(std::string_view replyText, int *takenLines = nullptr, int maxContracts = INT_MAX);
// Saves the parsed lines of a downloaded reply as the local copy when there are more than 30 of
// them and no more than maxContracts; otherwise keeps the saved copy (an oversized reply is
// logged). True when saved; saveError, when given, gets errno of a copy that was due but could not
// be written (0 otherwise).
bool SaveCodeTableReply(std::string_view replyText, std::string_view path = CodeTableFile,
                        int maxContracts = CodeTableCeiling(), int *saveError = nullptr);
// Fetches with fetch (which may throw) and saves as above; a failure keeps the saved copy.
bool DownloadCodeTable(const std::function<std::string()> &fetch, std::string_view path = CodeTableFile,
                       int *saveError = nullptr);

// Reads the local copy and replaces the table's members whole (loading twice duplicates
// nothing); a copy beyond the ceiling gives its first maxContracts contracts, and a log line.
// Returns the number of contracts.
int LoadCodeTable(TCodeTable &table, std::string_view path = CodeTableFile, int maxContracts = CodeTableCeiling());

// Look-ups that never insert.
const std::string &LookupText(const TTextMap &map, std::string_view key);
double LookupNumber(const TNumberMap &map, std::string_view key, double def = 0.0);
