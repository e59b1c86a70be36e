#pragma once
// Whole-file reads and writes of the data root, shared by the live market's writers.
#include <string>
#include <string_view>

namespace dataserver {

// The file's bytes; empty when it cannot be read.
std::string readAll(const std::string &path);
// Readers on other threads see the old file or the new one, never a half-written one.
void writeAtomic(const std::string &path, std::string_view data);

} // namespace dataserver
