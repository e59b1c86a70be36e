#include "data/Supplement.h"

#include "common/Inflate.h"
#include "data/Bulkload.h"
#include "data/Datafetcher.h"
#include "data/MainData.h"

#include <optional>
#include <utility>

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

TSupplementResult RunSupplement(TMainData &d, TDataFetcher &http, const std::string &kind,
                                const TSupplementProgress &progress)
{
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    report(10);
    std::optional<std::string> body = http.HttpGetStream(SupplementUrl(d, kind));
    if (!body)
        return TSupplementResult::NotDownloaded;
    std::optional<std::string> text = vt::inflateBounded(*body, d.Inflate);
    // The compressed body is no longer needed: at most two copies of the reply live at once.
    std::string().swap(*body);
    report(90);
    if (!text)
        return TSupplementResult::BadStream;
    if (KindIndex(kind) < 0 || kind == "sx10" || kind.rfind("qjm", 0) == 0)
        return TSupplementResult::NoParser;
    LoadBulkText(d, *text, kind);
    report(100);
    return TSupplementResult::Ok;
}
