/*
 * Turns a downloaded text into report rows and wraps them, with chart data and a status, into the
 * pass the window shows. The collector keeps the last accepted rows and their time between passes,
 * so a failed or short download still yields the old rows, with charts read afresh from the
 * stores. Rows are shared as const, so an earlier pass stays valid while the next is made.
 */
#include "positions/Bbccrows.h"

#include "common/Codetable.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "data/Bytes.h"
#include "data/Datavalidator.h"

#include <algorithm>
#include <map>
#include <mutex>

const std::vector<double> &TPositionReportRows::Figure(int column) const
{
    const std::vector<double> *columns[8] = {&Top10Day1, &Top10Day3, &Top10Day5, &Top10Day10,
                                             &Top5Day1,  &Top5Day3,  &Top5Day5,  &Top5Day10};
    // An index outside 0 to 7 gives the nearest end column instead of reading past the array.
    return *columns[std::clamp(column, 0, 7)];
}

TPositionReportRows ParsePositionReport(std::string_view text, const TTextMap &mainCodeByProduct)
{
    TPositionReportRows rows;
    std::vector<std::string_view> lines, fields;
    SplitLines(text, lines);
    // Same order as in Figure: field f + 1 of a line goes to column f, so field 5 is the first
    // Top5 figure.
    std::vector<double> *figures[8] = {&rows.Top10Day1, &rows.Top10Day3, &rows.Top10Day5, &rows.Top10Day10,
                                       &rows.Top5Day1,  &rows.Top5Day3,  &rows.Top5Day5,  &rows.Top5Day10};
    for (std::string_view line : lines) {
        // The indexing of fields 0 to 8 below relies on this test; a line that fails it leaves no
        // row, so all columns keep equal length.
        if (!ValidatePositionStatLine(line))
            continue;
        SplitTextView(line, ",", fields);
        std::string key(fields[0]);
        std::replace(key.begin(), key.end(), '1', '2');
        // The lookup uses the changed key and must come before the next line moves it away.
        rows.Codes.push_back(LookupText(mainCodeByProduct, key));
        rows.ProductKeys.push_back(std::move(key));
        // read as the line check read them (it lets blanks before a number pass, TextToDouble
        // only spaces), so a passed figure is never shown as 0
        for (size_t f = 0; f < 8; ++f) {
            double v = 0;
            vtdata::parseNumber(fields[f + 1], v);
            figures[f]->push_back(v);
        }
    }
    return rows;
}

QString ReportStatusText(const TReportStatus &s)
{
    const QString shown = s.LastGood.empty() ? QStringLiteral("暂无数据")
                                             : QStringLiteral("显示 %1 的数据").arg(QString::fromStdString(s.LastGood));
    switch (s.Fetch) {
    case TReportFetch::Ok: return QStringLiteral("持仓统计更新于 %1").arg(QString::fromStdString(s.LastGood));
    case TReportFetch::Failed: return QStringLiteral("持仓统计下载失败，") + shown;
    case TReportFetch::Short: return QStringLiteral("持仓统计数据不完整（%1行），").arg(s.ValidLines) + shown;
    case TReportFetch::None: break;
    }
    return QStringLiteral("持仓统计下载中…");
}

namespace {

void appendTail(std::vector<double> &out, const std::vector<double> &column)
{
    // Replaces out instead of adding to it. Of 200 values the last 60 are copied, indices 140 to
    // 199; a shorter column is copied whole and an empty one gives nothing.
    const size_t n = std::min(column.size(), kMiniChartValues);
    out.assign(column.end() - std::ptrdiff_t(n), column.end());
}

} // namespace

std::vector<TReportRowCharts> CollectRowCharts(const TMainData &data, const TPositionReportRows &rows)
{
    // One entry per row from the start, so a product missing from a store keeps empty charts and
    // the indices still match.
    std::vector<TReportRowCharts> charts(rows.size());
    {
        // The block ends this lock before the next one is taken, so the two are never held
        // together.
        TScopedLock lock(0);
        for (size_t i = 0; i < rows.size(); ++i)
            if (const TKSeries *day = FindPeriodSeries(data.BarStore, rows.Codes[i], "day"))
                appendTail(charts[i].Closes, day->Close);
    }
    std::lock_guard<std::mutex> lock(data.Cc10StoreLock);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string key = ProductKeyOf(rows.Codes[i]);
        // Keys that are not two characters long, and "sc", get no position charts.
        if (key.size() != 2 || key == "sc")
            continue;
        auto it = data.Cc10Store.find(key);
        if (it == data.Cc10Store.end())
            continue;
        appendTail(charts[i].Top10, it->second.Top10Position);
        appendTail(charts[i].Top5, it->second.Top5Position);
    }
    return charts;
}

TReportPass TReportCollector::Pass(const TMainData &data, const std::optional<std::string> &reply, TDateTime now)
{
    TReportPass pass;
    if (!reply) {
        pass.Status.Fetch = TReportFetch::Failed;
    } else {
        TPositionReportRows fresh = ParsePositionReport(*reply, data.MainCodeByProduct);
        pass.Status.ValidLines = fresh.size();
        // Ten rows are still Short, eleven are accepted. A short reply leaves rows_ and lastGood_
        // untouched.
        if (fresh.size() > kMinReportRows) {
            rows_ = std::make_shared<const TPositionReportRows>(std::move(fresh));
            lastGood_ = vt::formatDateTime("hh:nn:ss", now);
            pass.Status.Fetch = TReportFetch::Ok;
        } else {
            pass.Status.Fetch = TReportFetch::Short;
        }
    }
    pass.Status.LastGood = lastGood_;
    pass.Rows = rows_;
    // Uses rows_ and not the fresh parse, so the charts match the rows handed out after a failure
    // too.
    pass.Charts = CollectRowCharts(data, *rows_);
    return pass;
}
