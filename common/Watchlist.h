#pragma once
// The five watch lists: settings file "zx", sections "zx_01" .. "zx_05", key "code",
// product keys joined by ",".
#include "common/Commtypes.h"
#include "platform/IniFile.h"

#include <array>
#include <string_view>

// The section name of list n (1..5): "zx_01" .. "zx_05".
std::string WatchListName(int n);
// The list's product keys (empty pieces dropped); empty for a missing file, section or key.
// Only the file's first kWatchListReadLimit bytes are read: five lists take a few kilobytes, and a
// file grown huge (by another program) must not hold up the view that reads it; the error log
// says once that the rest was left.
TTextList ReadWatchList(std::string_view listName);
inline constexpr size_t kWatchListReadLimit = size_t(1) << 20;
// The five lists in one read; scan, when given, says what was read of the file, and found which
// lists stood in what was read (a list past the read limit of a huge file reads empty).
std::array<TTextList, 5> ReadWatchLists(vt::IniScan *scan = nullptr, std::array<bool, 5> *found = nullptr);
// The watch-list file: zx.ini in the settings folder.
QString WatchListFile();
// Adds the product key of code (its first two characters) at the end unless it is listed.
// When the stored list cannot be read, nothing is written, so the list is never replaced by
// one holding only the new key. True when the key was written.
bool AddToWatchList(std::string_view listName, std::string_view code);
// Moves with every write of AddToWatchList and RemoveFromWatchList in this process and with every
// change of the file's size, modification time or identity (an edit by hand or by another copy of
// the program): a view that shows a list reads the file again when it moved, instead of at every
// refresh. Costs one stat of the file; any thread.
int WatchListGeneration();
// Removes every entry equal to productKey (an empty key removes nothing); the other keys stay,
// also those the code table does not know. Nothing is written after a failed read. True when written.
bool RemoveFromWatchList(std::string_view listName, std::string_view productKey);
