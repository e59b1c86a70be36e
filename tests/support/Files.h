#pragma once
// Whole files read for comparison with what the code under test wrote or served.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vttest {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline size_t lineCount(const std::filesystem::path &path)
{
    const std::string text = readFile(path);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

} // namespace vttest
