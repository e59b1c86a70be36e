#include "data/Bulkload.h"

#include "common/Commfun.h"
#include "data/Bulkparsers.h"
#include "common/Inflate.h"
#include "data/MainData.h"
#include "data/Tickdata.h"

#include <exception>

using namespace vtdata;

void ReadInflateSettings(TMainData &d)
{
    const vt::InflateLimits defaults;
    const std::string cap = ReadIniString("config2", "data", "inflate_cap_mb");
    const std::string ratio = ReadIniString("config2", "data", "inflate_max_ratio");
    double value = 0;
    d.Inflate.cap = TryTextToDouble(cap, value) && value >= 1 && value <= 4096 ? size_t(value) << 20 : defaults.cap;
    d.Inflate.maxRatio = TryTextToDouble(ratio, value) && value >= 10 && value <= 100000 ? size_t(value)
                                                                                          : defaults.maxRatio;
    // One budget for all inflations at once: a larger cap per reply does not raise it.
    const std::string total = ReadIniString("config2", "data", "inflate_total_mb");
    vt::setInflateTotal(TryTextToDouble(total, value) && value >= 16 && value <= 65536 ? size_t(value) << 20
                                                                                      : vt::kDefaultInflateTotal);
}

void CreateDataClients(TMainData &d)
{
    ReadInflateSettings(d);
    MakeDataFetcher(d.AllDataTcpClient, d.ServerAddress, d.TcpPort, "tcp", 5000);
    MakeDataFetcher(d.NewDataTcpClient, d.ServerAddress, d.TcpPort, "tcp", 5000);
    MakeDataFetcher(d.TickTcpClient, d.ServerAddress, d.TcpPort, "tcp", 5000);
    MakeDataFetcher(d.TickUdpClient, d.ServerAddress, d.UdpPort, "udp", 2000);
    MakeDataFetcher(d.DataHttpClient, "127.0.0.1", 10070, "http", 10000);
}

int KindIndex(std::string_view kind)
{
    static const struct {
        std::string_view name;
        int code;
    } kinds[] = {{"min1", 0},  {"min2", 1},   {"min3", 2},   {"min5", 3},    {"min10", 4},  {"min15", 5},
                 {"min30", 6}, {"min60", 7},  {"day", 8},    {"qjm3", 21},   {"qjm9", 22},  {"qjm15", 23},
                 {"osr", 41},  {"cc10", 52},  {"fullsx", 61}, {"sx10", 62}};
    for (const auto &k : kinds)
        if (k.name == kind)
            return k.code;
    return -1;
}

const std::string &BulkFileHost(const TMainData &d, std::string_view kind)
{
    if (kind == "fullsx" || kind == "sx10" || kind == "cc10")
        return d.StatsFileHost;
    return d.FileHost;
}

namespace {

BulkParser parserOfKind(std::string_view kind)
{
    const int code = KindIndex(kind);
    if (code >= 0 && code <= 15)
        return BulkParser::Bars;
    switch (code) {
    case 41:
        return BulkParser::Osr;
    case 61:
        return BulkParser::Fullsx;
    case 52:
        return BulkParser::Cc10;
    default:
        return BulkParser::None; // known kinds no parser takes, and unknown ones: blocks dropped
    }
}

} // namespace

void LoadBulkText(TMainData &d, std::string_view text, const std::string &kind)
{
    TBulkBlockLoader(d, parserOfKind(kind), kind).finish(text);
}

bool LoadBulkBody(TMainData &d, std::string_view body, const std::string &kind, const char *inflateErrorTag)
{
    // The thread's own inflater: the text is written once, into the buffer the thread's next
    // inflation reuses (the kinds of a sign-in one after another), and parsed where it lies, part
    // by part while the rest is still being inflated.
    vt::TextInflater &inflater = vt::threadTextInflater();
    // The inflater's buffer holds the budget's bytes: the loader's idle helpers fault its pages in
    // ahead of the inflater. The text comes in pieces of one part each, so the parsers follow the
    // inflater closely and the last part, parsed once the stream is whole, is a small one.
    const size_t budget = vt::inflateBudget(body.size(), d.Inflate);
    TBulkBlockLoader blocks(d, parserOfKind(kind), kind);
    std::exception_ptr parseError;
    const auto follow = [&](std::string_view soFar) {
        if (parseError)
            return;
        try {
            blocks.textUpTo(soFar, budget);
        } catch (...) {
            parseError = std::current_exception(); // goes on to the caller once the inflater is out
        }
    };
    std::optional<std::string_view> text;
    try {
        text = inflater.inflate(body, budget, vt::DeflateWrapper::Zlib, follow, TBulkBlockLoader::kPartBytes);
    } catch (const std::exception &) {
        WriteErrorLog(inflateErrorTag);
        return false;
    }
    if (!text)
        return false; // damaged, cut short or beyond the bounds: the parts parsed so far are dropped
    if (parseError)
        std::rethrow_exception(parseError);
    blocks.finish(*text);
    return true;
}

namespace {

void loadBody(TMainData &d, const std::optional<std::string> &body, const std::string &kind, const char *tag)
{
    if (body)
        LoadBulkBody(d, *body, kind, tag);
}

} // namespace

TLoadClients MainDataClients(TMainData &d)
{
    return {d.AllDataTcpClient.get(), d.DataHttpClient.get(), d.TickTcpClient.get(), d.TickUdpClient.get()};
}

TLoadClients TOwnDataClients::Clients() const
{
    return {AllDataTcp.get(), Http.get(), TickTcp.get(), TickUdp.get()};
}

namespace {

std::unique_ptr<TDataFetcher> copyFetcher(const std::unique_ptr<TDataFetcher> &f)
{
    if (!f)
        return nullptr;
    const char *transport = f->HasHttpClient() ? "http" : f->HasUdpClient() ? "udp" : f->HasTcpClient() ? "tcp" : "";
    auto copy = std::make_unique<TDataFetcher>(f->Host(), f->Port(), transport, f->TimeoutMs);
    copy->SetLimits(f->GetLimits());
    return copy;
}

} // namespace

TOwnDataClients CopyDataClients(const TMainData &d)
{
    TOwnDataClients own;
    own.AllDataTcp = copyFetcher(d.AllDataTcpClient);
    own.Http = copyFetcher(d.DataHttpClient);
    own.TickTcp = copyFetcher(d.TickTcpClient);
    own.TickUdp = copyFetcher(d.TickUdpClient);
    return own;
}

void BC_All_Data_TCP(TMainData &d, const std::string &kind, TDataFetcher *client)
{
    std::optional<std::string> body;
    if (client)
        body = client->TcpGetStream("02___userdata___bc___" + kind + "_all.cps");
    loadBody(d, body, kind, "<main - BC_All_Data_TCP>");
}

void BC_All_Data_HTTP(TMainData &d, const std::string &kind, TDataFetcher *client)
{
    std::optional<std::string> body;
    if (client)
        body = client->HttpGetStream("http://" + BulkFileHost(d, kind) + "/userdata/bc/" + kind + "_all.cps");
    loadBody(d, body, kind, "<main - BC_All_Data_HTTP - 01>");
}

void BC_All_Data_TCP(TMainData &d, const std::string &kind)
{
    BC_All_Data_TCP(d, kind, d.AllDataTcpClient.get());
}

void BC_All_Data_HTTP(TMainData &d, const std::string &kind)
{
    BC_All_Data_HTTP(d, kind, d.DataHttpClient.get());
}

void Initial_BC(TMainData &d, const std::string &kind)
{
    Initial_BC(d, kind, MainDataClients(d));
    // The slow refresh's reloads come minutes apart on a thread that lives for the session: the
    // buffer a load inflated into would stay taken in between, at the size of the largest text.
    vt::threadTextInflater().release();
}

void Initial_BC(TMainData &d, const std::string &kind, const TLoadClients &clients)
{
    static const std::string_view bulkKinds[] = {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "sx10", "cc10"};
    bool bulk = false;
    for (auto k : bulkKinds)
        bulk = bulk || k == kind;
    const char *tag = nullptr;
    try {
        if (bulk) {
            if (d.AllDataProtocol == "TCP") {
                tag = "<main - Initial_BC>  01";
                BC_All_Data_TCP(d, kind, clients.AllDataTcp);
            } else if (d.AllDataProtocol == "HTTP") {
                tag = "<main - Initial_BC>  02";
                BC_All_Data_HTTP(d, kind, clients.Http);
            }
        } else if (kind == "tick") {
            tag = "<main - Initial_BC>  03";
            BC_Tick_Data(d, clients);
        } else if (kind == "tick2") {
            tag = "<main - Initial_BC>  04";
            BC_Tick_Data2(d, clients);
        }
    } catch (...) {
        if (tag)
            WriteErrorLog(tag);
    }
}
