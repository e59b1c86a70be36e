#include "data/Supplement.h"

#include "common/Commfun.h"
#include "common/Inflate.h"
#include "data/Bulkload.h"
#include "data/Bulkparsers.h"
#include "data/Datafetcher.h"
#include "data/MainData.h"

std::string SupplementUrl(const TMainData &d, const std::string &kind)
{
    return "http://" + BulkFileHost(d, kind) + "/userdata/bc/" + kind + "_all.cps";
}

std::string SupplementKindForPeriod(const std::string &period)
{
    if (period == "min2")
        return "min1";
    if (period == "min10")
        return "min5";
    if (period == "min30")
        return "min15";
    return period;
}

namespace {

const char kSupplementTag[] = "<main - LoadDate_HTTP_Once >";

// What a download that came to nothing tells the user, by how its request failed.
TSupplementResult notDownloaded(const THttpFailure &f)
{
    switch (f.fault) {
    case THttpFault::Status:
        return f.status == 404 || f.status == 410 ? TSupplementResult::NotFound : TSupplementResult::ServerError;
    case THttpFault::Redirect: return TSupplementResult::RedirectRefused;
    case THttpFault::BadReply:
    case THttpFault::Coding: return TSupplementResult::BadReply;
    case THttpFault::None:
    case THttpFault::Transport:
    case THttpFault::Declined:
    case THttpFault::Stopped: break;
    }
    return TSupplementResult::NotDownloaded;
}

} // namespace

TSupplementResult RunSupplement(TMainData &d, TDataFetcher &http, const std::string &kind,
                                const TSupplementProgress &progress, int *status)
{
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    report(10);
    // Inflated and parsed as the body arrives, as the bulk loads are: the body is never held
    // whole, and the text only in this thread's inflater.
    TBulkFailure failure;
    const TBulkDownload got = LoadBulkOverHttp(d, kind, http, "<main - LoadDate_HTTP_Once > -01", nullptr, &failure,
                                               kSupplementTag);
    // The process keeps what the refreshed stores hold, not the generation they replaced too, nor
    // what a failed run parsed before it stopped (a 4x market's 1-minute supplement left close to
    // a gigabyte, a failed one 150 to 225 MB, for the rest of the session).
    GiveBackReloadMemory();
    // One line for every run that stored nothing, with its cause: the user was only told that it
    // failed, and a cut, trickled or garbled download left no trace.
    if (got != TBulkDownload::Loaded && !failure.logged)
        WriteErrorLog(std::string(kSupplementTag) + " " + kind +
                      "_all.cps not loaded: " + (failure.cause.empty() ? std::string("no reason known") : failure.cause));
    if (status)
        *status = failure.transfer.status;
    if (got == TBulkDownload::NotDownloaded)
        return notDownloaded(failure.transfer);
    report(90);
    if (got == TBulkDownload::BadStream)
        return failure.refusedForSize ? TSupplementResult::TooLarge : TSupplementResult::BadStream;
    if (KindIndex(kind) < 0 || kind == "sx10" || kind.rfind("qjm", 0) == 0)
        return TSupplementResult::NoParser;
    report(100);
    return TSupplementResult::Ok;
}
