#include "data/Tickdata.h"

#include "common/Commfun.h"
#include "data/Bulkload.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "common/Inflate.h"
#include "data/MainData.h"

#include <algorithm>
#include <chrono>
#include <exception>

using namespace vtdata;

void TFeedHealth::Good()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    LastGoodMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), std::memory_order_relaxed);
    Failures.store(0, std::memory_order_relaxed);
}

namespace {

// A tick line is a code and a few numbers; anything much longer is damage, refused on its own so
// the good lines around it still count.
constexpr size_t kMaxTickLine = 1024;

std::optional<std::string> fetchTickFile(TMainData &d, const TLoadClients &c, const std::string &file)
{
    if (d.TickProtocol == "TCP")
        return c.TickTcp ? c.TickTcp->TcpGetStream("02___userdata___bc___" + file) : std::nullopt;
    if (d.TickProtocol == "HTTP")
        return c.Http ? c.Http->HttpGetStream("http://" + d.FileHost + "/userdata/bc/" + file) : std::nullopt;
    if (d.TickProtocol == "UDP")
        return c.TickUdp ? c.TickUdp->UdpGetStream("YSFILE__rb2310__0000__1000__0000__userdata//bc//" + file +
                                                   "__other")
                         : std::nullopt;
    return std::nullopt;
}

void loadTickFile(TMainData &d, const TLoadClients &clients, const std::string &file, bool second, const char *tag)
{
    std::string text;
    const auto body = fetchTickFile(d, clients, file);
    if (body) {
        try {
            size_t dropped = 0;
            if (auto inflated = vt::inflateLines(*body, d.Inflate, kMaxTickLine, &dropped))
                text = std::move(*inflated);
            if (dropped > 0)
                WriteErrorLog(std::string(tag) + " " + std::to_string(dropped) + " overlong lines refused");
        } catch (const std::exception &) {
            WriteErrorLog(tag);
            text.clear();
        }
    }
    // The store first, then the health stamp: a view that waits for the stamp reads new quotes.
    ApplyTickText(d, text, second);
    if (text.empty())
        d.FeedHealth.Failed();
    else
        d.FeedHealth.Good();
}

} // namespace

void ApplyTickText(TMainData &d, std::string_view text, bool second)
{
    // Parse outside the lock; the lock covers only the writes.
    struct Parsed {
        std::string code;
        TickRow row;
        double weight;
    };
    std::vector<Parsed> rows;
    forEachLine(text, [&](std::string_view line) {
        TickRow row;
        if (second ? parseTick2Row(line, row) : parseTickRow(line, row)) {
            std::string code(row.code);
            double weight = second ? WeightByCode(d, code) : 0;
            rows.push_back({std::move(code), row, weight});
        }
    });
    TScopedLock lock(2);
    for (const Parsed &p : rows) {
        TTickRecord &r = TickRecordAt(d.TickStore, p.code);
        r.Code = p.code;
        if (!second) {
            r.Last = p.row.v[1];
            r.PrevSettle = p.row.v[2];
        } else {
            r.Volume = truncToInt(p.row.v[1]);
            r.OpenInterest = p.row.v[2];
            r.Open = p.row.v[3];
            r.High = p.row.v[4];
            r.Low = p.row.v[5];
            r.Weight = p.weight;
        }
    }
}

void BC_Tick_Data(TMainData &d, const TLoadClients &clients)
{
    loadTickFile(d, clients, "bctick.cps", false, "<main - BC_Tick_Data>  01");
}

void BC_Tick_Data2(TMainData &d, const TLoadClients &clients)
{
    loadTickFile(d, clients, "bctick2.cps", true, "<main - BC_Tick_Data2> -01");
}

void BC_Tick_Data(TMainData &d)
{
    BC_Tick_Data(d, MainDataClients(d));
}

void BC_Tick_Data2(TMainData &d)
{
    BC_Tick_Data2(d, MainDataClients(d));
}
