// The watch lists ("zx.ini", sections zx_01 .. zx_05): an add or a removal changes only its own
// list, by exactly its key, and keeps every other key of that list in its place.
#include "tests/fuzz/Fuzz.h"

#include "common/Watchlist.h"
#include "tests/support/Files.h"

#include <algorithm>

VT_FUZZ_TARGET(watchlist)
{
    vtfuzz::setUpProcess();
    static const QString path = vtfuzz::settingsFolder() + "zx.ini";
    vtfuzz::Input in(data, size);
    const uint8_t op = in.byte();
    // a contract code as the code table gives them: letters and digits
    std::string code;
    for (int i = 0, n = 1 + (op & 3); i < n; ++i)
        code += "abcdefghijklmnopqrstuvwxyz0123456789"[in.byte() % 36];
    FUZZ_CHECK(vttest::writeFile(path, in.rest()));

    const std::string list = WatchListName(1 + (op >> 2) % 5);
    TTextList lists[6];
    for (int n = 1; n <= 5; ++n) {
        lists[n] = ReadWatchList(WatchListName(n));
        for (const std::string &key : lists[n])
            FUZZ_CHECK(!key.empty() && key.find(',') == std::string::npos);
    }
    const TTextList before = ReadWatchList(list);
    const std::string key = code.substr(0, 2);
    TTextList expected = before;
    bool wrote = false;
    if (op & 0x80) {
        wrote = AddToWatchList(list, code);
        const bool listed = std::find(before.begin(), before.end(), key) != before.end();
        FUZZ_CHECK(wrote == !listed);
        if (wrote)
            expected.push_back(key);
    } else {
        wrote = RemoveFromWatchList(list, key);
        expected.erase(std::remove(expected.begin(), expected.end(), key), expected.end());
        FUZZ_CHECK(wrote == (expected.size() != before.size()));
    }
    size_t bytes = 0;
    for (const std::string &k : expected)
        bytes += k.size() + 1;
    if (bytes <= 2000) // a longer list is cut when read back
        FUZZ_CHECK(ReadWatchList(list) == expected);
    for (int n = 1; n <= 5; ++n)
        if (WatchListName(n) != list)
            FUZZ_CHECK(ReadWatchList(WatchListName(n)) == lists[n]);
    return 0;
}
