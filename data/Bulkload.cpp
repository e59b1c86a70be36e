#include "data/Bulkload.h"

#include "common/Commfun.h"
#include "data/Bulkblockloader.h"
#include "data/Bulkbounds.h"
#include "common/Inflate.h"
#include "data/MainData.h"
#include "data/Tickdata.h"

#include "platform/Heap.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

using namespace vtdata;

void ReadInflateSettings(TMainData &d)
{
    const vt::InflateLimits defaults;
    const std::string cap = ReadIniString("config2", "data", "inflate_cap_mb");
    const std::string ratio = ReadIniString("config2", "data", "inflate_max_ratio");
    double value = 0;
    d.Inflate.cap = TryTextToDouble(cap, value) && value >= 1 && value <= 4096 ? size_t(value) << 20 : defaults.cap;
    d.Inflate.maxRatio = TryTextToDouble(ratio, value) && value >= 10 && value <= 100000 ? size_t(value) : defaults.maxRatio;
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
    // A tick file comes over TCP when one UDP reply cannot carry it. A server that takes the
    // connection and never answers ends the request in time for the fast refresh's watchdog
    // (5 s a step), a UDP wait before it included. Its body is no larger than a tick file can be.
    TDataFetcher::Limits tickLimits = d.TickTcpClient->GetLimits();
    tickLimits.wholeRequestMs = 3000;
    tickLimits.maxBodyBytes = kMostTickFileBytes;
    d.TickTcpClient->SetLimits(tickLimits);
    MakeDataFetcher(d.TickUdpClient, d.ServerAddress, d.UdpPort, "udp", 2000);
    // The fast refresh's own, for the bars the incremental file passed before it settled them.
    MakeDataFetcher(d.NewBarUdpClient, d.ServerAddress, d.UdpPort, "udp", 2000);
    MakeDataFetcher(d.DataHttpClient, "127.0.0.1", 10070, "http", 10000);
}

int KindIndex(std::string_view kind)
{
    static const struct {
        std::string_view name;
        int code;
    } kinds[] = {{"min1", 0},  {"min2", 1},  {"min3", 2},    {"min5", 3},  {"min10", 4}, {"min15", 5},
                 {"min30", 6}, {"min60", 7}, {"day", 8},     {"qjm3", 21}, {"qjm9", 22}, {"qjm15", 23},
                 {"osr", 41},  {"cc10", 52}, {"fullsx", 61}, {"sx10", 62}};
    for (const auto &k : kinds)
        if (k.name == kind)
            return k.code;
    return -1;
}

namespace {

const char *const kKindNames[] = {"min1", "min2", "min3", "min5",  "min10", "min15", "min30",  "min60",
                                  "day",  "qjm3", "qjm9", "qjm15", "osr",   "cc10",  "fullsx", "sx10"};

} // namespace

std::string RefusedSizeReason(const TMainData &d, TRefusedSize why, std::string_view kind)
{
    switch (why) {
    case TRefusedSize::Cap:
        return "its text is larger than the " + std::to_string(d.Inflate.cap >> 20) +
               " MB allowed (config2 [data] inflate_cap_mb)";
    case TRefusedSize::Proportion:
        return "its text grows to more than " + std::to_string(d.Inflate.maxRatio) +
               " times the compressed bytes read (config2 [data] inflate_max_ratio): no market file";
    case TRefusedSize::Block:
        return "it runs for more than " + std::to_string(vtdata::TBulkBlockLoader::kMostBlockBytes >> 20) +
               " MB without a code line, more than any contract's series holds: no market file";
    case TRefusedSize::Honest: {
        const bool byProduct = HonestShape(kind).byProduct;
        return "its text is larger than the " + ByteCountText(MostHonestText(d, kind)) +
               " an honest file of its kind holds for " + std::to_string(HonestSeries(d, byProduct)) +
               (byProduct ? " products" : " contracts") + ": no market file";
    }
    }
    return {};
}

bool ReportRefusedDownload(TMainData &d, const std::string &kind, TRefusedSize why, const char *tag)
{
    const int code = KindIndex(kind);
    const uint64_t bit = code >= 0 && code < 64 ? uint64_t(1) << code : 0;
    if (bit && (d.RefusedKinds.fetch_or(bit, std::memory_order_relaxed) & bit))
        return false; // said already
    WriteErrorLog(std::string(tag) + " " + kind + "_all.cps not loaded: " + RefusedSizeReason(d, why, kind));
    return true;
}

std::string RefusedKindsText(uint64_t refused)
{
    std::string text;
    for (const char *kind : kKindNames) {
        const int code = KindIndex(kind);
        if (code >= 0 && code < 64 && (refused >> code & 1))
            text += (text.empty() ? "" : ", ") + std::string(kind);
    }
    return text;
}

const std::string &BulkFileHost(const TMainData &d, std::string_view kind)
{
    if (kind == "fullsx" || kind == "sx10" || kind == "cc10")
        return d.StatsFileHost;
    return d.FileHost;
}

namespace {

void traceKind(const std::string &kind, const char *what)
{
    if (vt::traceEnabled())
        vt::traceMark((kind + ": " + what).c_str());
}

BulkParser parserOfKind(std::string_view kind)
{
    const int code = KindIndex(kind);
    if (code >= 0 && code <= 15)
        return BulkParser::Bars;
    switch (code) {
    case 41: return BulkParser::Osr;
    case 61: return BulkParser::Fullsx;
    case 52: return BulkParser::Cc10;
    default: return BulkParser::None; // known kinds no parser takes, and unknown ones: blocks dropped
    }
}

} // namespace

void LoadBulkText(TMainData &d, std::string_view text, const std::string &kind)
{
    TBulkBlockLoader(d, parserOfKind(kind), kind).finish(text);
}

namespace {

// One bulk file loaded as its compressed body arrives: each piece is inflated at once into the
// thread's own inflater (the text is written once, into the buffer the thread's next inflation
// reuses, and parsed where it lies), and the parsers follow the text part by part while the rest
// of the body is still on its way. Nothing is stored unless the whole stream inflates.
class TBulkBodyLoad {
public:
    // What its records take of the heap per compressed byte, on the low side: a bulk file's text
    // is about three times its compressed size, a bar takes some 110 bytes for its 25 to 30
    // compressed ones; a period derived along (min2 of min1: half the bars) takes half as much
    // again. Counted at 4 for the 1-minute file too, its last 300 MB at a 4x market were faulted
    // in by the parsing threads themselves, inside the allocator's lock.
    static constexpr size_t kHeapPerCompressedByte = 4, kHeapPerCompressedByteDerivingAlong = 6;
    TBulkBodyLoad(TMainData &d, const std::string &kind, const char *inflateErrorTag, TDerivedAlong *along,
                  const char *refusalTag = "<main - Initial_BC>")
        : d_(d), kind_(kind), tag_(inflateErrorTag), refusalTag_(refusalTag), blocks_(d, parserOfKind(kind), kind),
          heapPerCompressedByte_(along ? kHeapPerCompressedByteDerivingAlong : kHeapPerCompressedByte)
    {
        blocks_.deriveAlong(along);
    }
    ~TBulkBodyLoad()
    {
        if (begun_)
            inflater_.end(); // a load given up: its share of the inflation budget goes back
    }
    TBulkBodyLoad(const TBulkBodyLoad &) = delete;
    TBulkBodyLoad &operator=(const TBulkBodyLoad &) = delete;

    // The next piece of the body; false once the load cannot succeed (the rest need not come).
    // Throws nothing: it runs inside the transfer's callback.
    bool feed(std::string_view piece, size_t announcedLength) noexcept
    {
        if (failed_)
            return false;
        try {
            if (!begun_) {
                // The bound by the announced size, as for a body at hand (a body of unknown length
                // may take the cap, and its ratio is checked once it is whole), and by what an
                // honest file of the kind holds at the market's size.
                const size_t byRatio = vt::inflateBudget(announcedLength ? announcedLength : SIZE_MAX, d_.Inflate);
                budget_ = std::min(byRatio, MostHonestText(d_, kind_));
                byKind_ = budget_ < byRatio;
                begun_ = true;
                vt::HeapFaultAhead::expect(announcedLength * heapPerCompressedByte_);
                // The inflater's buffer holds the budget's bytes, its pages faulted in ahead of a
                // large text (the announced length tells). The text comes in pieces of one part
                // each, so the parsers follow closely and the last part, parsed at the end, is a
                // small one.
                // The proportion is checked while inflating: a bomb ends within its first megabytes
                // instead of filling the budget.
                if (!inflater_.begin(
                        budget_, vt::DeflateWrapper::Zlib, [this](std::string_view soFar) { follow(soFar); },
                        TBulkBlockLoader::kPartBytes, vt::InflateProportion::of(d_.Inflate), announcedLength)) {
                    failed_ = true;
                    fault_ = "no room for its text in what all inflations together may hold "
                             "(config2 [data] inflate_total_mb)";
                }
            }
            received_ += piece.size();
            if (!failed_ && !inflater_.feed(piece)) {
                failed_ = true;
                if (fault_.empty())
                    fault_ = textBytes_ == 0 ? "its body is no zlib stream"
                                             : "its stream is damaged after " + std::to_string(received_) +
                                                   " bytes of the body (" + std::to_string(textBytes_) + " of text)";
            }
        } catch (const std::exception &) {
            inflateError_ = failed_ = true;
        } catch (...) {
            otherError_ = std::current_exception();
            failed_ = true;
        }
        return !failed_;
    }

    // Whether the load has given up on the body (it is no stream, damaged, or beyond the bounds).
    bool failed() const { return failed_; }
    // What was wrong with the stream, once finish has refused it; whether finish logged it.
    const std::string &fault() const { return fault_; }
    bool faultLogged() const { return faultLogged_; }
    bool refusedForSize() const { return refusedForSize_; }

    // Once the body has ended (whole: all of it came): stores its blocks. False when it did not
    // come whole or did not inflate (damaged, cut short, beyond the bounds), and then no store
    // changes; an exception while inflating is logged under the tag.
    bool finish(bool whole = true)
    {
        if (inflateError_) {
            WriteErrorLog(tag_);
            fault_ = "an exception while inflating";
            faultLogged_ = true;
            return false;
        }
        if (otherError_)
            std::rethrow_exception(otherError_);
        if (!begun_) {
            if (fault_.empty())
                fault_ = "its body is empty";
            return false;
        }
        begun_ = false;
        const std::optional<std::string_view> text = inflater_.end();
        if (inflater_.refusedForSize()) {
            // a real file the bounds are too small for, or a bomb
            const TRefusedSize why = blockTooLong_                      ? TRefusedSize::Block
                                     : inflater_.refusedForProportion() ? TRefusedSize::Proportion
                                     : byKind_                          ? TRefusedSize::Honest
                                                                        : TRefusedSize::Cap;
            fault_ = RefusedSizeReason(d_, why, kind_);
            refusedForSize_ = true;
            faultLogged_ = ReportRefusedDownload(d_, kind_, why, refusalTag_);
            return false;
        }
        if (!whole || !text || failed_) {
            // the parts parsed so far are dropped
            if (fault_.empty() && whole)
                fault_ = "its body ends before its stream does, after " + std::to_string(received_) + " bytes";
            return false;
        }
        if (text->size() > vt::inflateBudget(received_, d_.Inflate)) {
            fault_ = "its text (" + std::to_string(text->size()) + " bytes) is out of proportion to its " +
                     std::to_string(received_) + " compressed bytes";
            return false;
        }
        if (parseError_)
            std::rethrow_exception(parseError_);
        traceKind(kind_, "inflated");
        blocks_.finish(*text);
        if (const int code = KindIndex(kind_); code >= 0 && code < 64)
            d_.RefusedKinds.fetch_and(~(uint64_t(1) << code), std::memory_order_relaxed); // loaded again
        return true;
    }

private:
    void follow(std::string_view soFar)
    {
        textBytes_ = soFar.size();
        if (parseError_)
            return;
        try {
            blocks_.textUpTo(soFar, budget_);
            if (blocks_.blockTooLong(soFar.size())) {
                blockTooLong_ = true; // the rest is not inflated
                inflater_.refuse();
            }
        } catch (...) {
            parseError_ = std::current_exception(); // goes on to the caller once the stream is whole
        }
    }

    TMainData &d_;
    const std::string &kind_;
    const char *tag_, *refusalTag_;
    vt::TextInflater &inflater_ = vt::threadTextInflater();
    TBulkBlockLoader blocks_;
    const size_t heapPerCompressedByte_;
    size_t budget_ = 0, received_ = 0, textBytes_ = 0;
    bool begun_ = false, failed_ = false, inflateError_ = false, blockTooLong_ = false;
    bool byKind_ = false; // the budget is what an honest file of the kind holds, below the other bounds
    std::string fault_;
    bool faultLogged_ = false, refusedForSize_ = false;
    std::exception_ptr parseError_, otherError_;
};

} // namespace

bool LoadBulkBody(TMainData &d, std::string_view body, const std::string &kind, const char *inflateErrorTag,
                  TDerivedAlong *along)
{
    if (body.empty())
        return false;
    TBulkBodyLoad load(d, kind, inflateErrorTag, along);
    load.feed(body, body.size());
    return load.finish();
}

namespace {

// A file that came but cannot be read (cut short, garbled) leaves the stores as they were and says
// so: the charts keep the last good data, and the log tells why they did not move on.
void logUnreadFile(const std::string &kind, const std::string &cause)
{
    WriteErrorLog("<main - Initial_BC> " + kind +
                  "_all.cps not loaded: " + (cause.empty() ? std::string("its body cannot be read") : cause));
}

void loadBody(TMainData &d, const std::optional<std::string> &body, const std::string &kind, const char *tag,
              TDerivedAlong *along, TBulkOutcome *outcome = nullptr)
{
    traceKind(kind, "downloaded");
    if (body && !body->empty()) {
        TBulkBodyLoad load(d, kind, tag, along);
        load.feed(*body, body->size());
        const bool loaded = load.finish();
        if (!loaded && !load.faultLogged() && !load.refusedForSize())
            logUnreadFile(kind, load.fault());
        if (outcome) {
            outcome->loaded = loaded;
            outcome->failure.cause = load.fault();
            outcome->failure.refusedForSize = load.refusedForSize();
        }
    } else if (outcome) {
        outcome->failure.cause = body ? "its body is empty" : "no reply";
        outcome->failure.transfer.fault = THttpFault::Transport;
    }
    traceKind(kind, "loaded");
}

void tcpLoad(TMainData &d, const std::string &kind, TDataFetcher *client, TDerivedAlong *along, TBulkOutcome *outcome)
{
    std::optional<std::string> body;
    if (client)
        body = client->TcpGetStream("02___userdata___bc___" + kind + "_all.cps");
    loadBody(d, body, kind, "<main - BC_All_Data_TCP>", along, outcome);
}

void httpLoad(TMainData &d, const std::string &kind, TDataFetcher *client, TDerivedAlong *along, TBulkOutcome *outcome)
{
    if (!client) {
        traceKind(kind, "request");
        return;
    }
    TBulkFailure failure;
    const TBulkDownload got = LoadBulkOverHttp(d, kind, *client, "<main - BC_All_Data_HTTP - 01>", along, &failure);
    if (got == TBulkDownload::BadStream && !failure.logged && !failure.refusedForSize)
        logUnreadFile(kind, failure.cause);
    if (outcome) {
        outcome->loaded = got == TBulkDownload::Loaded;
        outcome->failure = std::move(failure);
    }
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

void BC_All_Data_TCP(TMainData &d, const std::string &kind, TDataFetcher *client, TDerivedAlong *along)
{
    tcpLoad(d, kind, client, along, nullptr);
}

TBulkDownload LoadBulkOverHttp(TMainData &d, const std::string &kind, TDataFetcher &client, const char *inflateErrorTag,
                               TDerivedAlong *along, TBulkFailure *failure, const char *refusalTag)
{
    traceKind(kind, "request");
    // Inflated and parsed as it arrives: the text is ready about when its last byte is.
    TBulkBodyLoad load(d, kind, inflateErrorTag, along, refusalTag);
    THttpFailure transferFailure;
    const bool whole = client.HttpGetStreamInto(
        "http://" + BulkFileHost(d, kind) + "/userdata/bc/" + kind + "_all.cps",
        [&load](std::string_view piece, size_t announced) { return load.feed(piece, announced); }, {},
        failure ? &transferFailure : nullptr);
    traceKind(kind, "downloaded");
    // A body the load gave up on ends the request early: the stream was at fault, not the transfer.
    const bool streamFailed = load.failed();
    const bool stored = load.finish(whole);
    traceKind(kind, "loaded");
    if (stored)
        return TBulkDownload::Loaded;
    const bool badStream = whole || streamFailed;
    if (failure) {
        failure->cause = badStream ? load.fault() : transferFailure.text;
        failure->logged = badStream && load.faultLogged();
        failure->refusedForSize = badStream && load.refusedForSize();
        if (!badStream)
            failure->transfer = std::move(transferFailure);
    }
    return badStream ? TBulkDownload::BadStream : TBulkDownload::NotDownloaded;
}

void BC_All_Data_HTTP(TMainData &d, const std::string &kind, TDataFetcher *client, TDerivedAlong *along)
{
    httpLoad(d, kind, client, along, nullptr);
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
    // The slow refresh's reloads come minutes apart on a thread that lives for the session.
    GiveBackReloadMemory();
}

void GiveBackReloadMemory()
{
    // The buffer a load inflated into would stay taken until the thread's next load, at the size
    // of the largest text.
    vt::threadTextInflater().release();
    AfterReplacedSeriesFreed([] { vt::releaseFreeHeap(); });
}

void Initial_BC(TMainData &d, const std::string &kind, const TLoadClients &clients, TDerivedAlong *along, TBulkOutcome *outcome)
{
    if (along)
        along->Codes.clear();
    static const std::string_view bulkKinds[] = {"osr", "min1",   "min3", "min5", "min15",
                                                 "day", "fullsx", "sx10", "cc10"};
    bool bulk = false;
    for (auto k : bulkKinds)
        bulk = bulk || k == kind;
    const char *tag = nullptr;
    try {
        if (bulk) {
            if (d.AllDataProtocol == "TCP") {
                tag = "<main - Initial_BC>  01";
                if (outcome)
                    *outcome = {true, false, d.ServerAddress + ":" + std::to_string(d.TcpPort), {}};
                tcpLoad(d, kind, clients.AllDataTcp, along, outcome);
            } else if (d.AllDataProtocol == "HTTP") {
                tag = "<main - Initial_BC>  02";
                if (outcome)
                    *outcome = {true, false, BulkFileHost(d, kind), {}};
                httpLoad(d, kind, clients.Http, along, outcome);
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
