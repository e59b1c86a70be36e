#include "panorama/Qjtdata.h"

#include "analytics/Kformula.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "data/Newdata.h"

#include <cmath>
#include <mutex>

namespace qjt {

TQjtBarMap CopyMainBars(const TMainData &d, const std::vector<std::string> &codes, const std::string &period)
{
    TQjtBarMap bars;
    TScopedLock lock(0);
    for (const std::string &code : codes) {
        if (code.empty() || bars.count(code))
            continue;
        const TKSeries *s = FindPeriodSeries(d.BarStore, code, period);
        bars.emplace(code, s ? *s : TKSeries());
    }
    return bars;
}

std::string NewBarFileUrl(const std::string &fileHost, const std::string &period)
{
    return "http://" + fileHost + "/userdata/" + period + "/new_k.cps";
}

int MergeNewBarText(TQjtBarMap &bars, std::string_view text, const std::string &period,
                    const std::function<double(const std::string &)> &weightOf)
{
    int merged = 0;
    ForEachNewRecord(text, [&](std::string_view first, std::string_view code, std::string_view record) {
        if (first != period)
            return;
        auto it = bars.find(code);
        if (it == bars.end())
            return;
        if (MergeNewBarInto(it->second, record, weightOf ? weightOf(it->first) : 0.0))
            ++merged;
    });
    return merged;
}

TQjtCellPtr ComputeCell(const std::string &code, const TKSeries &bars)
{
    auto cell = std::make_shared<TQjtCell>();
    cell->code = code;
    cell->times.assign(bars.Time.begin(), bars.Time.end());
    cell->close = bars.Close;
    cell->labels.reserve(bars.size());
    for (const TTimeCode &t : bars.Time)
        cell->labels.push_back(QString::fromLatin1(t.data(), qsizetype(t.size())));
    if (!bars.empty()) {
        TKFormula f;
        cell->money = f.CalcFundFlowLines(bars.ExtraLargeMoney, bars.LargeMoney, bars.RetailMoney);
        const TBlLines bl = f.CalcBlLines(bars.ExtraLargeMoney, bars.RetailMoney);
        if (!bl.Divergence.empty() && !bl.SuperLargeChange.empty()) {
            cell->divergenceLast = bl.Divergence.back();
            cell->momentumLast = bl.SuperLargeChange.back();
            cell->hasDivergence = true;
        }
    }
    return cell;
}

TQjtPassPtr ComputePass(const TQjtBarMap &bars, const std::vector<std::string> &cellCodes, int cellCount,
                        const std::string &period)
{
    auto pass = std::make_shared<TQjtPass>();
    pass->period = period;
    const int n = std::min<int>(cellCount, int(cellCodes.size()));
    pass->cells.resize(size_t(std::max(n, 0)));
    std::map<std::string_view, TQjtCellPtr> done;
    for (int k = 0; k < n; ++k) {
        const std::string &code = cellCodes[size_t(k)];
        if (code.empty())
            continue;
        auto seen = done.find(code);
        if (seen != done.end()) {
            pass->cells[size_t(k)] = seen->second;
            continue;
        }
        auto it = bars.find(code);
        static const TKSeries none;
        TQjtCellPtr cell = ComputeCell(code, it == bars.end() ? none : it->second);
        done.emplace(code, cell);
        pass->cells[size_t(k)] = std::move(cell);
    }
    return pass;
}

bool AxisLabelAllowed(int valueIndex, int barCount)
{
    return barCount < 30 || valueIndex < barCount - 30;
}

double Amplitude(double hi, double lo)
{
    if (!(lo > 0) || !std::isfinite(hi) || !std::isfinite(lo))
        return 0;
    return (hi - lo) / lo * 100.0;
}

} // namespace qjt
