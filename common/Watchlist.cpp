/*
 * Reads and edits comma lists kept in an ini file, and tells views when to read them again.
 * Reading scans the file once for all five lists; an edit reads one stored list, changes it in
 * memory and writes it back whole. Both kinds of edit step a shared counter, which also steps when
 * a stat shows that the file has changed.
 */
#include "common/Watchlist.h"

#include "common/Commfun.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"

#include <QFile>

#include <atomic>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace {
// One edit may step this twice, once at the write and once when the new stamp is noticed, so
// compare it for change only.
std::atomic<int> generation{0};


// What tells one state of the file from another without reading it.
struct FileStamp {
    bool exists = false;
    off_t size = 0;
    time_t seconds = 0;
    long nanoseconds = 0;
    ino_t inode = 0; // a save replaces the file: a new one of the same size in the same tick
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    struct stat st {};
    // Any stat failure gives the default stamp, so a file that stays missing counts as unchanged.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ino};
}

// Maps "zx_01" to 0 up to "zx_05" to 4, the index used by the arrays in ReadWatchLists.
int listOfSection(std::string_view section)
{
    for (int n = 1; n <= 5; ++n)
        if (vt::iniNameEquals(section, WatchListName(n)))
            return n - 1;
    return -1;
}
} // namespace

QString WatchListFile()
{
    return vt::settingsFolder() + QStringLiteral("zx.ini");
}

int WatchListGeneration()
{
    static std::mutex lock;
    static std::optional<FileStamp> seen;
    const FileStamp now = stampOf(WatchListFile());
    std::lock_guard hold(lock);
    // The first call has no stamp to compare with and so always steps the counter.
    if (!seen || !(*seen == now)) {
        seen = now;
        ++generation;
    }
    return generation.load();
}

std::array<TTextList, 5> ReadWatchLists(vt::IniScan *scan, std::array<bool, 5> *found)
{
    std::array<std::string, 5> stored;
    // Kept apart from the text, so that an empty first "code" still counts as found and a later
    // one cannot replace it.
    std::array<bool, 5> seen{};
    const vt::IniScan read = vt::scanIniSections(WatchListFile(), kWatchListReadLimit, listOfSection,
                                                 [&](int list, std::string_view key, std::string value) {
                                                     // The first "code" of a list, as IniFile reads it.
                                                     if (!seen[size_t(list)] && vt::iniNameEquals(key, "code")) {
                                                         seen[size_t(list)] = true;
                                                         stored[size_t(list)] = std::move(value);
                                                     }
                                                 });
    if (read.cut) {
        static std::atomic<bool> told{false};
        // exchange lets just one caller log, even when several threads read at once.
        if (!told.exchange(true))
            WriteErrorLog(QStringLiteral("<commfun zx> %1 is larger than %2 bytes: only its first %2 bytes are read")
                              .arg(WatchListFile())
                              .arg(kWatchListReadLimit));
    }
    if (scan)
        *scan = read;
    if (found)
        *found = seen;
    std::array<TTextList, 5> lists;
    for (size_t i = 0; i < lists.size(); ++i)
        lists[i] = SplitCommaList(stored[i]);
    return lists;
}

std::string WatchListName(int n)
{
    return "zx_0" + std::to_string(n);
}

TTextList ReadWatchList(std::string_view listName)
{
    const int list = listOfSection(listName);
    if (list < 0)
        return SplitCommaList(ReadIniString("zx", listName, "code"));
    // Indexing the temporary array gives an lvalue; without std::move the list would be copied.
    return std::move(ReadWatchLists()[size_t(list)]);
}

bool AddToWatchList(std::string_view listName, std::string_view code)
{
    std::string stored;
    if (!vt::iniTryRead(WatchListFile(), listName, "code", stored)) {
        WriteErrorLog("<commfun add_zx - read error>");
        return false;
    }
    TTextList list = SplitCommaList(stored);
    // "rb2410" gives "rb"; a shorter code is taken whole.
    const std::string key(code.substr(0, 2));
    if (FindInList(list, key))
        return false;
    list.push_back(key);
    std::string text;
    JoinCommaList(list, text);
    WriteIniString("zx", listName, "code", text);
    // Stepped after the write, so a view that sees the new number does not read the old list.
    ++generation;
    return true;
}

bool RemoveFromWatchList(std::string_view listName, std::string_view productKey)
{
    if (productKey.empty())
        return false;
    std::string stored;
    if (!vt::iniTryRead(WatchListFile(), listName, "code", stored)) {
        WriteErrorLog("<commfun del_zx - read error>");
        return false;
    }
    const TTextList list = SplitCommaList(stored);
    TTextList kept;
    for (const std::string &k : list)
        if (k != productKey)
            kept.push_back(k);
    // Equal sizes mean that no entry matched, so the file is left untouched. Removing "rb" from
    // "rb,cu,rb" keeps one of three and goes on to write "cu".
    if (kept.size() == list.size())
        return false;
    std::string text;
    JoinCommaList(kept, text);
    WriteIniString("zx", listName, "code", text);
    ++generation;
    return true;
}
