#pragma once
// Whole files read for comparison with what the code under test wrote or served, and written as
// the input it reads.
#include <QString>

#include <algorithm>
#include <concepts>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vttest {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
// Qt paths as well (a template, so that a literal still means a std::filesystem::path).
template <std::same_as<QString> Path>
std::string readFile(const Path &path)
{
    return readFile(std::filesystem::path(path.toStdString()));
}

// Replaces the file's bytes, making its folders first; false when any of it cannot be written.
[[nodiscard]] inline bool writeFile(const std::filesystem::path &path, std::string_view bytes)
{
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    f.close();
    return bool(f);
}
template <std::same_as<QString> Path>
[[nodiscard]] bool writeFile(const Path &path, std::string_view bytes)
{
    return writeFile(std::filesystem::path(path.toStdString()), bytes);
}

inline size_t lineCount(const std::filesystem::path &path)
{
    const std::string text = readFile(path);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

} // namespace vttest
