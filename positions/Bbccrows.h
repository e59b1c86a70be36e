#pragma once
// The rows of the position report and what its worker builds for them on each pass: the parse
// of the position statistics file, the newest daily closes and top-ten / top-five totals the
// row charts paint, and the download status the report shows. Pure of widgets; the worker
// builds a new TReportPass and hands it to the GUI thread whole.
#include "common/Commtypes.h"
#include "data/MainData.h"
#include "platform/DateTime.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rows of one accepted statistics file, one entry per row in file order.
struct TPositionReportRows {
    TTextList ProductKeys; // field 0 with every "1" replaced by "2"
    TTextList Codes;       // the product's contract code; empty when the code table has none
    std::vector<double> Top10Day1, Top10Day3, Top10Day5, Top10Day10;
    std::vector<double> Top5Day1, Top5Day3, Top5Day5, Top5Day10;
    size_t size() const { return Codes.size(); }
    // The eight figure columns in the order of the table's columns "1日Top10" .. "10日Top5".
    const std::vector<double> &Figure(int column) const;
};

// Every line that passes the position-statistics line test, in order.
TPositionReportRows ParsePositionReport(std::string_view text, const TTextMap &mainCodeByProduct);
// A reply is taken only with more than this many rows.
inline constexpr size_t kMinReportRows = 10;

// The newest values a row's mini charts paint (at most 60 each, oldest first).
inline constexpr size_t kMiniChartValues = 60;
struct TReportRowCharts {
    std::vector<double> Closes, Top10, Top5;
};

enum class TReportFetch { None, Ok, Failed, Short };
struct TReportStatus {
    TReportFetch Fetch = TReportFetch::None;
    size_t ValidLines = 0; // of the last reply
    std::string LastGood;  // "hh:nn:ss" of the last accepted download; empty before one
};
// The status line: the update time, or the failure with the time of the rows still shown.
QString ReportStatusText(const TReportStatus &status);
inline bool ReportStatusIsFailure(const TReportStatus &s)
{
    return s.Fetch == TReportFetch::Failed || s.Fetch == TReportFetch::Short;
}

// What one pass hands to the GUI thread: the rows shown, their charts, the status.
struct TReportPass {
    std::shared_ptr<const TPositionReportRows> Rows = std::make_shared<const TPositionReportRows>();
    std::vector<TReportRowCharts> Charts; // one per row
    TReportStatus Status;
};

// The worker's state between passes: the rows last accepted and when.
class TReportCollector {
public:
    TReportCollector() = default;
    // Goes on from a pass already shown (a restarted worker keeps the rows and their time).
    explicit TReportCollector(const TReportPass &shown) : rows_(shown.Rows), lastGood_(shown.Status.LastGood) {}
    // One pass: reply is the downloaded text, nullopt when the download failed. The charts
    // are copied from data's stores: closes under global lock 0, positions under Cc10StoreLock.
    TReportPass Pass(const TMainData &data, const std::optional<std::string> &reply, TDateTime now);

private:
    std::shared_ptr<const TPositionReportRows> rows_ = std::make_shared<const TPositionReportRows>();
    std::string lastGood_;
};

// The charts of rows from the stores (the copy step of a pass).
std::vector<TReportRowCharts> CollectRowCharts(const TMainData &data, const TPositionReportRows &rows);
