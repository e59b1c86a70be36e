/*
 * Turns text and rows already in memory into lookup maps. The levels text is cut into lines, each
 * line into fields at "|||", and the third field into numbers that replace the list under the
 * line's key. Parameter rows are copied unparsed into a map emptied first. No state is kept
 * between calls.
 */
#include "common/Reftables.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view trimBlanks(std::string_view s)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be trimmed
    // as blanks.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// The comma list of field 2: items that are empty or not whole decimal numbers are left out.
std::vector<double> parseLevels(std::string_view field)
{
    std::vector<double> out;
    while (true) {
        const size_t comma = field.find(',');
        const std::string_view item = trimBlanks(field.substr(0, comma));
        if (!item.empty()) {
            double v = 0;
            const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), v, std::chars_format::fixed);
            // The number must use up the item, so "36x0" and "1e3" are dropped; isfinite drops
            // "inf" and "nan", which from_chars accepts.
            if (ec == std::errc() && ptr == item.data() + item.size() && std::isfinite(v))
                out.push_back(v);
        }
        if (comma == std::string_view::npos)
            break;
        field.remove_prefix(comma + 1);
    }
    return out;
}

} // namespace

void LoadYlzcText(std::string_view text, std::map<std::string, std::vector<double>> &levels)
{
    constexpr std::string_view sep = "|||";
    while (!text.empty()) {
        // CRLF yields an extra empty line, skipped below for having one field.
        size_t eol = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, eol);
        if (eol == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(eol + 1);
        std::string_view fields[3];
        int n = 0;
        std::string_view rest = line;
        while (n < 3) {
            const size_t at = rest.find(sep);
            fields[n++] = rest.substr(0, at);
            if (at == std::string_view::npos) {
                rest = {};
                break;
            }
            rest.remove_prefix(at + sep.size());
            if (n == 2) {
                // field 2 ends at the next separator, if any
                fields[n++] = rest.substr(0, rest.find(sep));
                break;
            }
        }
        if (n < 3)
            continue;
        // The key stays untrimmed; a third field with no valid number stores an empty list.
        levels[std::string(fields[0])] = parseLevels(fields[2]);
    }
}

void LoadAiParamRows(const std::vector<std::pair<QString, QString>> &rows, std::map<QString, QString> &params)
{
    params.clear();
    for (const auto &[id, text] : rows)
        params[id] = text;
}
