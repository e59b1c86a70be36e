#pragma once
// Bulk download by data kind over TCP or HTTP, the refresh entry Initial_BC, and the
// construction of the main window's data clients.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/Datafetcher.h"

class TDataFetcher;
struct TMainData;
namespace vtdata {
struct TDerivedAlong;
}

// The data clients one load goes through. A client serves one request at a time, so loads that
// run at once each go through their own copies (TOwnDataClients).
struct TLoadClients {
    TDataFetcher *AllDataTcp = nullptr, *Http = nullptr, *TickTcp = nullptr, *TickUdp = nullptr;
};
// The main window's own clients.
TLoadClients MainDataClients(TMainData &d);
// Copies of the main window's clients: same servers, time-outs and limits, connections of their own.
struct TOwnDataClients {
    std::unique_ptr<TDataFetcher> AllDataTcp, Http, TickTcp, TickUdp;
    TLoadClients Clients() const;
};
TOwnDataClients CopyDataClients(const TMainData &d);

// The inflate bounds from config2 [data] inflate_cap_mb (1..4096, default 1024),
// inflate_max_ratio (10..100000, default 100) and inflate_total_mb (16..65536, default 4096);
// values out of range keep the defaults.
void ReadInflateSettings(TMainData &d);

// Reads the inflate settings, then builds AllDataTcpClient, NewDataTcpClient, TickTcpClient, TickUdpClient,
// NewBarUdpClient and DataHttpClient.
void CreateDataClients(TMainData &d);

// Kind code of a kind name: 0..8 bar periods, 21..23 qjm, 41 osr, 52 cc10, 61 fullsx, 62 sx10; -1 else.
int KindIndex(std::string_view kind);

// HTTP host of a kind's bulk file: StatsFileHost for fullsx, sx10 and cc10, else FileHost.
const std::string &BulkFileHost(const TMainData &d, std::string_view kind);

// With along, the load builds that derived period beside its parse (see TDerivedAlong).
void BC_All_Data_TCP(TMainData &d, const std::string &kind, TDataFetcher *client, vtdata::TDerivedAlong *along = nullptr);
void BC_All_Data_HTTP(TMainData &d, const std::string &kind, TDataFetcher *client, vtdata::TDerivedAlong *along = nullptr);
void BC_All_Data_TCP(TMainData &d, const std::string &kind);  // on AllDataTcpClient
void BC_All_Data_HTTP(TMainData &d, const std::string &kind); // on DataHttpClient

// How a bulk file's download over HTTP ended.
enum class TBulkDownload {
    Loaded,        // the whole body came and inflated; its blocks are stored
    NotDownloaded, // no whole 200 reply: transport failure, time-out, another status, a body cut short
    BadStream,     // the body is no stream, is damaged, or inflates beyond the bounds: nothing stored
};
// Why a download stored nothing, for its caller's log line.
struct TBulkFailure {
    std::string cause;           // in a few words: how the transfer failed, or what is wrong with the stream
    bool logged = false;         // the load has logged it already (refused for its size, or under inflateErrorTag)
    bool refusedForSize = false; // its text was refused for its size (logged the first time only)
    THttpFailure transfer;       // NotDownloaded: how the request failed
};
// The kind's bulk file over HTTP on client (the host by kind), inflated and parsed as it arrives
// into the thread's inflater, and stored once whole; an exception while inflating is logged as
// inflateErrorTag, a text refused for its size under refusalTag. The text stays in the thread's
// inflater until its next inflation or release. failure, when given, hears why nothing was stored.
TBulkDownload LoadBulkOverHttp(TMainData &d, const std::string &kind, TDataFetcher &client, const char *inflateErrorTag,
                               vtdata::TDerivedAlong *along = nullptr, TBulkFailure *failure = nullptr,
                               const char *refusalTag = "<main - Initial_BC>");

// Inflates a bulk file's body within d.Inflate's bounds and loads its blocks. A body that does
// not inflate (damaged, cut short, beyond the bounds) loads nothing and gives false; an exception
// while inflating is logged as inflateErrorTag and loads nothing.
bool LoadBulkBody(TMainData &d, std::string_view body, const std::string &kind, const char *inflateErrorTag,
                  vtdata::TDerivedAlong *along = nullptr);

// Why a bulk file's text was refused for its size.
enum class TRefusedSize {
    Cap,        // beyond the absolute cap (config2 [data] inflate_cap_mb)
    Proportion, // out of proportion to its compressed size (inflate_max_ratio): a zip bomb
    Block,      // a block longer than any contract's series can be: no bulk file
    Honest,     // larger than an honest file of its kind holds at the market's size (MostHonestText)
};
// Why a bulk file's text was refused for its size, in a few words with the setting that bounds it
// (for Honest, the bound of the file's kind).
std::string RefusedSizeReason(const TMainData &d, TRefusedSize why, std::string_view kind = {});
// A bulk file refused for its size: logged under tag and marked in d.RefusedKinds the first time
// only (true then).
bool ReportRefusedDownload(TMainData &d, const std::string &kind, TRefusedSize why = TRefusedSize::Cap,
                           const char *tag = "<main - Initial_BC>");
// The kinds of a RefusedKinds mask, comma-separated ("min1, min3").
std::string RefusedKindsText(uint64_t refused);

// How one kind's bulk load ended, for a caller that tells the user.
struct TBulkOutcome {
    bool asked = false;   // a bulk kind's file was asked for
    bool loaded = false;  // it came whole and was read (its blocks stored, or dropped by a kind without parser)
    std::string host;     // where it was asked: its file host over HTTP, the data server over TCP
    TBulkFailure failure; // why not, when not
};

// Cuts an inflated bulk file into blocks and hands each to its kind's parser.
void LoadBulkText(TMainData &d, std::string_view text, const std::string &kind);

// Refreshes one kind by AllDataProtocol (bulk kinds) or the tick loaders ("tick", "tick2");
// catches and logs every failure. Each kind writes only its own store, under that store's lock,
// so calls for different kinds may run at once when each has clients of its own.
// With along (bar kinds), the derived period is built beside the load: along's Codes is emptied
// first and lists afterwards the contracts it was built for.
// outcome, when given, hears how a bulk kind's load ended.
void Initial_BC(TMainData &d, const std::string &kind, const TLoadClients &clients,
                vtdata::TDerivedAlong *along = nullptr, TBulkOutcome *outcome = nullptr);
// On the main window's clients (the slow refresh): gives the reload's memory back after it
// (GiveBackReloadMemory).
void Initial_BC(TMainData &d, const std::string &kind);

// The end of a reload on a thread that reloads seldom (the slow refresh's, a supplement's), done
// or failed: the thread's inflate buffer goes back at once, and once the series the load replaced
// are freed (on the thread that frees them; the parts of a failed load are freed already) the
// heap's free pages go back to the system. The heap keeps freed memory for good otherwise: every
// reload would leave the generation it replaced resident for the rest of the session.
void GiveBackReloadMemory();
