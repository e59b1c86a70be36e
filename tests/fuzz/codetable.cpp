// The code table: a downloaded reply saved as the local copy (only when it holds enough contracts)
// and loaded from it. The saved copy parses to the very table the reply parses to, a short reply
// keeps the old copy, and no taken contract carries a control byte.
#include "tests/fuzz/Fuzz.h"

#include "common/Codetable.h"
#include "common/Commfun.h"
#include "tests/support/Files.h"

#include <cmath>

namespace {

// Compares two maps entry by entry, counting NaN equal to NaN. The sizes are compared first, so
// the second iterator cannot run past its end.
bool sameNumbers(const TNumberMap &a, const TNumberMap &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !(i->second == j->second || (std::isnan(i->second) && std::isnan(j->second))))
            return false;
    return true;
}

bool sameTable(const TCodeTable &a, const TCodeTable &b)
{
    // The number maps go through sameNumbers because a plain == would call a table holding a NaN
    // different from itself.
    return a.ContractCodeList == b.ContractCodeList && a.ContractCount == b.ContractCount &&
           a.ContractCodeByNumber == b.ContractCodeByNumber && a.NameByCode == b.NameByCode &&
           a.DisplayNameByCode == b.DisplayNameByCode && a.MonthByCode == b.MonthByCode &&
           a.PinyinByCode == b.PinyinByCode && a.SessionKeyByCode == b.SessionKeyByCode &&
           a.ExchangeNameByCode == b.ExchangeNameByCode && a.PriceFormatByCode == b.PriceFormatByCode &&
           a.ContractCodeSet == b.ContractCodeSet && sameNumbers(a.MultiplierByCode, b.MultiplierByCode) &&
           sameNumbers(a.MarginRatioByCode, b.MarginRatioByCode) && sameNumbers(a.IndexWeightByCode, b.IndexWeightByCode) &&
           a.MainCodeByProduct == b.MainCodeByProduct && sameNumbers(a.IndexWeightByProduct, b.IndexWeightByProduct);
}

bool plain(const std::string &s)
{
    // The cast matters where char is signed: the bytes of a Chinese name are 0x80 and up, and
    // would otherwise be negative and count as control bytes. A tab is allowed.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return false;
    return true;
}

} // namespace

VT_FUZZ_TARGET(codetable)
{
    vtfuzz::setUpProcess();
    const std::string_view reply(reinterpret_cast<const char *>(data), size);
    static const std::string path = (vtfuzz::settingsFolder() + "code2023.ini").toStdString();
    static const std::string oldCopy = "sc,rb2510,螺纹,lw,10,0,0.1,ye,1\r\n";
    // Written afresh for each input, since an earlier input in this process may have saved its own
    // reply over it.
    FUZZ_CHECK(vttest::writeFile(path, oldCopy));

    const TCodeTable parsed = ParseCodeTable(reply);
    FUZZ_CHECK(parsed.ContractCount == int(parsed.ContractCodeList.size()));
    FUZZ_CHECK(parsed.ContractCodeByNumber == parsed.ContractCodeList);
    // The set holds a repeated code once, so it may be smaller than the list but never larger.
    FUZZ_CHECK(parsed.ContractCodeSet.size() <= parsed.ContractCodeList.size());
    for (const std::string &code : parsed.ContractCodeList)
        FUZZ_CHECK(plain(code) && plain(LookupText(parsed.NameByCode, code)) &&
                   plain(LookupText(parsed.SessionKeyByCode, code)));

    // Starts at a count no table can have, so the check below also fails if the call leaves it
    // unset.
    int taken = -1;
    const std::string copy = CodeTableCopyText(reply, &taken);
    FUZZ_CHECK(taken == parsed.ContractCount);
    // The copy may outgrow the reply by at most two bytes for each contract taken: 31 contracts
    // allow 62 more.
    FUZZ_CHECK(copy.size() <= reply.size() + 2 * size_t(taken));
    FUZZ_CHECK(sameTable(ParseCodeTable(copy), parsed));

    const bool saved = SaveCodeTableReply(reply, path);
    // Thirty contracts are still too few; 31 are saved.
    FUZZ_CHECK(saved == (taken > 30));
    TCodeTable loaded;
    loaded.ContractCodeList = {"stale"}; // a load replaces the members whole
    const int count = LoadCodeTable(loaded, path);
    FUZZ_CHECK(count == loaded.ContractCount);
    // After a save the file must load as the reply's table. Otherwise the old copy must be
    // unchanged byte for byte, and its single line gives the count of 1.
    if (saved)
        FUZZ_CHECK(sameTable(loaded, parsed));
    else
        FUZZ_CHECK(ReadTextFile(path) == oldCopy && count == 1);
    return 0;
}
