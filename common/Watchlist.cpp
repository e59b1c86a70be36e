#include "common/Watchlist.h"

#include "common/Commfun.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"

#include <atomic>

namespace {
std::atomic<int> generation{0};

QString watchFilePath()
{
    return vt::settingsFolder() + QStringLiteral("zx.ini");
}
} // namespace

int WatchListGeneration()
{
    return generation.load();
}

std::string WatchListName(int n)
{
    return "zx_0" + std::to_string(n);
}

TTextList ReadWatchList(std::string_view listName)
{
    return SplitCommaList(ReadIniString("zx", listName, "code"));
}

bool AddToWatchList(std::string_view listName, std::string_view code)
{
    std::string stored;
    if (!vt::iniTryRead(watchFilePath(), listName, "code", stored)) {
        WriteErrorLog("<commfun add_zx - read error>");
        return false;
    }
    TTextList list = SplitCommaList(stored);
    const std::string key(code.substr(0, 2));
    if (FindInList(list, key))
        return false;
    list.push_back(key);
    std::string text;
    JoinCommaList(list, text);
    WriteIniString("zx", listName, "code", text);
    ++generation;
    return true;
}

bool RemoveFromWatchList(std::string_view listName, std::string_view productKey)
{
    if (productKey.empty())
        return false;
    std::string stored;
    if (!vt::iniTryRead(watchFilePath(), listName, "code", stored)) {
        WriteErrorLog("<commfun del_zx - read error>");
        return false;
    }
    const TTextList list = SplitCommaList(stored);
    TTextList kept;
    for (const std::string &k : list)
        if (k != productKey)
            kept.push_back(k);
    if (kept.size() == list.size())
        return false;
    std::string text;
    JoinCommaList(kept, text);
    WriteIniString("zx", listName, "code", text);
    ++generation;
    return true;
}
