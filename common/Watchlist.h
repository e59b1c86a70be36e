#pragma once
// The five watch lists: settings file "zx", sections "zx_01" .. "zx_05", key "code",
// product keys joined by ",".
#include "common/Commtypes.h"

#include <string_view>

// The section name of list n (1..5): "zx_01" .. "zx_05".
std::string WatchListName(int n);
// The list's product keys (empty pieces dropped); empty for a missing file, section or key.
TTextList ReadWatchList(std::string_view listName);
// Adds the product key of code (its first two characters) at the end unless it is listed.
// When the stored list cannot be read, nothing is written, so the list is never replaced by
// one holding only the new key. True when the key was written.
bool AddToWatchList(std::string_view listName, std::string_view code);
// Counts the writes of AddToWatchList and RemoveFromWatchList in this process: a view that shows
// a list reads the file again when the count moved, instead of at every refresh.
int WatchListGeneration();
// Removes every entry equal to productKey (an empty key removes nothing); the other keys stay,
// also those the code table does not know. Nothing is written after a failed read. True when written.
bool RemoveFromWatchList(std::string_view listName, std::string_view productKey);
