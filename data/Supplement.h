#pragma once
// The data supplement: one bulk data kind fetched again on demand over HTTP and merged into
// the stores block by block, as the bulk loaders do. Runs on any thread; the stores are
// written under their own locks.
#include <functional>
#include <string>

struct TMainData;
class TDataFetcher;

enum class TSupplementResult {
    Ok,              // downloaded, inflated and handed to the kind's parser
    NotDownloaded,   // no reply: no connection, a time-out, the connection closed before the body's end
    NotFound,        // the server has no such file (404, 410)
    ServerError,     // the server answered with another status (SupplementStatus)
    RedirectRefused, // the server sent the request elsewhere, to a place not followed (this machine)
    BadReply,        // a reply whose status line or headers the client refuses
    BadStream,       // the body does not inflate, is cut short or damaged
    TooLarge,        // its text is beyond the inflate bounds (a zip bomb, or bounds set too small)
    NoParser,        // a kind the stores have no parser for: downloaded and dropped
};

// "http://" + host + "/userdata/bc/" + kind + "_all.cps", the host by kind as for the bulk files.
std::string SupplementUrl(const TMainData &d, const std::string &kind);

// The kind the K-line window's "重新获取数据" fetches for its period: the derived periods are
// built from their base ("min2" from "min1", "min10" from "min5", "min30" from "min15").
std::string SupplementKindForPeriod(const std::string &period);

// Progress 0..100 as the run goes (10 when the request is sent, 90 once the body is in).
using TSupplementProgress = std::function<void(int percent)>;

// Downloads and stores one kind. Nothing is stored unless the whole body arrived and inflated.
// After every run, good or failed, the heap's free pages go back to the system once the series it
// replaced are freed (GiveBackReloadMemory).
// status, when given, hears the reply's HTTP status when one came (a ServerError's).
TSupplementResult RunSupplement(TMainData &d, TDataFetcher &http, const std::string &kind,
                                const TSupplementProgress &progress = {}, int *status = nullptr);
