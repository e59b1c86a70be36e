/*
 * Builds the text requests sent to the data server and takes its replies apart. Request fields are
 * joined by "__"; the requests for bars and open interest records share one layout and differ in
 * kind and path. Replies are cut into lines and those into fields, both as views into the caller's
 * text, which must outlive them. No state is kept between calls.
 */
#include "kline/Klinerequest.h"

namespace kline {

// Any other name passes through unchanged, so a base period such as min5 maps to itself.
std::string BasePeriodOf(std::string_view period)
{
    if (period == "min2")
        return "min1";
    if (period == "min10")
        return "min5";
    if (period == "min30")
        return "min15";
    return std::string(period);
}

namespace {

// The seven-field record request: kind, code, date, "1000", time, server path, "other".
std::string recordRequest(std::string_view kind, std::string_view code, std::string_view timeCode, std::string_view path)
{
    std::string_view date = timeCode.substr(0, 6);
    // The size test matters because substr throws when its start lies past the end. "2401150930"
    // gives date 240115 and time 0930; six characters or fewer leave the time field empty.
    std::string_view time = timeCode.size() > 6 ? timeCode.substr(6, 4) : std::string_view();
    std::string r;
    r.reserve(64 + 2 * code.size() + path.size());
    r.append(kind).append("__").append(code).append("__").append(date).append("__1000__").append(time);
    r.append("__").append(path).append("__other");
    return r;
}

std::string minPath(std::string_view code, std::string_view period)
{
    std::string p = "userdata//";
    p.append(period).append("//").append(code).append(".min");
    return p;
}

} // namespace

std::string MakeKcodeMinRequest(std::string_view code, std::string_view timeCode, std::string_view period)
{
    return recordRequest("KCODE_MIN", code, timeCode, minPath(code, period));
}

std::string MakeKMinRequest(std::string_view code, std::string_view timeCode, std::string_view period)
{
    return recordRequest("K_MIN", code, timeCode, minPath(code, period));
}

std::string MakeOsrRequest(std::string_view code, std::string_view timeCode)
{
    if (timeCode.size() < 10)
        timeCode = "1601010000";
    std::string path = "userdata//osr//";
    path.append(code).append(".min");
    return recordRequest("N_OSR", code, timeCode, path);
}

std::string MakeTickRequest(std::string_view code)
{
    return std::string("TICK__").append(code);
}

std::string MakeQuoteRequest(std::string_view code, std::string_view stamp)
{
    return std::string("FB__").append(code).append("__").append(stamp);
}

std::string TakeCodeCheckedReply(std::string_view reply, std::string_view code)
{
    std::string mark = "_";
    mark.append(code);
    // An empty code would shrink the mark to a bare "_" and match unrelated replies.
    if (code.empty() || reply.find(mark) == std::string_view::npos)
        return {};
    std::string out;
    out.reserve(reply.size());
    size_t pos = 0;
    while (true) {
        size_t hit = reply.find(mark, pos);
        if (hit == std::string_view::npos) {
            out.append(reply.substr(pos));
            break;
        }
        out.append(reply.substr(pos, hit - pos));
        // The search resumes past the mark, so text joined by a removal is not searched again.
        pos = hit + mark.size();
    }
    return out;
}

std::vector<std::string_view> SplitReplyLines(std::string_view reply)
{
    std::vector<std::string_view> lines;
    if (reply.empty())
        return lines;
    size_t start = 0;
    size_t i = 0;
    while (i < reply.size()) {
        char c = reply[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(reply.substr(start, i - start));
            if (c == '\r' && i + 1 < reply.size() && reply[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Only an unterminated last line is left here: "a\r\n\r\nb" gives a, an empty line and b,
    // while a closing line break adds no further line.
    if (start < reply.size())
        lines.push_back(reply.substr(start));
    return lines;
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> f;
    size_t start = 0;
    while (true) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            // The rest is added even when empty, so the result holds at least one field.
            f.push_back(line.substr(start));
            return f;
        }
        f.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

bool SplitQuoteReply(std::string_view reply, std::string &stamp, std::string &line)
{
    size_t sep = reply.find("__");
    if (sep == std::string_view::npos)
        return false;
    stamp.assign(reply.substr(0, sep));
    line.assign(reply.substr(sep + 2));
    return true;
}

std::string TickNatureText(std::string_view natureCode)
{
    // The order is shared with TickNatureOf, which adds a row of 0, 3 or 6 to a column of 0, 1 or
    // 2: 3 + 1 gives 空平.
    static const char *const names[] = {"多开", "空开", "双开", "多平", "空平", "双平", "多换", "空换", "双换"};
    if (natureCode.size() == 1 && natureCode[0] >= '0' && natureCode[0] <= '8')
        return names[natureCode[0] - '0'];
    return {};
}

} // namespace kline
