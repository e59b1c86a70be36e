/*
 * Reads files whole, and replaces them by writing a sibling .tmp file and renaming it over the old
 * name.
 */
#include "tools/dataserver/Rootfiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace dataserver {

std::string readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeAtomic(const std::string &path, std::string_view data)
{
    std::string tmp = path + ".tmp";
    {
        // The end of this scope closes and flushes the stream before the rename.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(data.data(), std::streamsize(data.size()));
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
}

} // namespace dataserver
