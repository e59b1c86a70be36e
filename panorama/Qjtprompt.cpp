/*
 * Builds the text sent to the AI for one contract, and looks up and orders sector ids.
 * BuildAiPrompt computes the indicator lines over the whole series, writes the newest bars as
 * comma-separated rows, and puts the caller's paragraphs around a line with the code and its price
 * range. Undefined values travel as NaN from the formulas to appendNumber, which leaves their
 * field empty, so each row keeps its columns. The sector functions work on the given map alone.
 */
#include "panorama/Qjtprompt.h"

#include "analytics/Kformula.h"
#include "common/Codetable.h"
#include "common/Commk.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace qjt {

namespace {

// A value the formulas leave undefined (too few bars) is written as an empty field.
void appendNumber(std::string &out, double v)
{
    if (std::isfinite(v))
        out += vt::formatFloat("0.00", v);
}

double at(const std::vector<double> &v, size_t i)
{
    // A formula line may be shorter than the closes, or empty; the NaN then becomes an empty field
    // instead of a read past the end.
    return i < v.size() ? v[i] : std::nan("");
}

double moneyScale(const std::vector<double> &line)
{
    // The largest absolute value of the line, used as a divisor; starting at 0.01 keeps an empty
    // or all-zero line from dividing by zero.
    double m = 0.01;
    for (double v : line)
        if (std::isfinite(v))
            m = std::max(m, std::fabs(v));
    return m;
}

QString paragraph(const std::map<QString, QString> &params, const char *id, const QString &code, const QString &periodName)
{
    auto it = params.find(QString::fromLatin1(id));
    // A missing paragraph gives an empty text, and the caller still adds its line end, so the
    // prompt has a blank line there.
    if (it == params.end())
        return {};
    QString text = it->second;
    text.replace(QStringLiteral("[[pos_pzcode]]"), code);
    text.replace(QStringLiteral("[[optotype]]"), periodName);
    return text;
}

int blockNumber(const std::string &id, bool &isBlock)
{
    isBlock = false;
    if (id.rfind("block_", 0) != 0)
        return 0;
    int n = 0;
    // Text after "block_" that is not a whole number leaves isBlock false, and the id then sorts
    // among the others.
    isBlock = vt::tryParseInt(std::string_view(id).substr(6), n);
    return n;
}

} // namespace

QString PeriodDisplayName(const std::string &period)
{
    static const std::pair<const char *, const char *> names[] = {
        {"min1", "1分钟"},   {"min2", "2分钟"},   {"min3", "3分钟"},   {"min5", "5分钟"}, {"min10", "10分钟"},
        {"min15", "15分钟"}, {"min30", "30分钟"}, {"min60", "60分钟"}, {"day", "日线"}};
    for (const auto &[key, name] : names)
        if (period == key)
            return QString::fromUtf8(name);
    return {};
}

QString BuildAiPrompt(const TKSeries &bars, const std::string &code, const std::string &period,
                      const std::map<QString, QString> &aiParams)
{
    const size_t n = bars.Close.size();
    // With 500 bars the rows are 320 to 499; with 180 or fewer, all of them.
    const size_t start = n > size_t(kPromptRows) ? n - size_t(kPromptRows) : 0;
    TKFormula f;
    TFundFlowLines money;
    TDkxLines dkx;
    TBollLines boll;
    TMacdLines macd;
    if (n > 0) {
        money = f.CalcFundFlowLines(TScratchLine(bars.ExtraLargeMoney), TScratchLine(bars.LargeMoney),
                                    TScratchLine(bars.RetailMoney));
        dkx = f.CalcDkx(bars.Close, bars.Volume, 18);
        boll = f.CalcBoll(bars.Close, 20, 2.0);
        macd = f.CalcMacd(bars.Close, 12, 26, 9);
    }
    const double mS = moneyScale(money.Money1), mL = moneyScale(money.Money2), mR = moneyScale(money.Money3);

    // The table is plain ASCII apart from the header; built as bytes, converted once.
    std::string table;
    table.reserve((n - start) * 110);
    for (size_t i = start; i < n; ++i) {
        table += "20";
        table += TimeCodeToDateTimeText(i < bars.Time.size() ? bars.Time[i].str() : std::string());
        // The order must match the header line below: the time and these eleven values make its
        // twelve columns. Money is scaled to -50 .. 50, so -100 in a line whose largest size is
        // 200 is written as -25.00.
        for (double v : {bars.Close[i], at(money.Money1, i) * 50 / mS, at(money.Money2, i) * 50 / mL,
                         at(money.Money3, i) * 50 / mR, at(dkx.Line, i), at(boll.Mid, i), at(boll.Upper, i),
                         at(boll.Lower, i), at(macd.Macd, i), at(macd.Dif, i), at(macd.Dea, i)}) {
            table += ',';
            appendNumber(table, v);
        }
        table += "\r\n";
    }

    // The range covers the whole series, not just the rows in the table, and is 0 to 0 when there
    // are no bars.
    double lo = 0, hi = 0;
    if (!bars.Low.empty()) {
        lo = *std::min_element(bars.Low.begin(), bars.Low.end());
        hi = *std::max_element(bars.High.begin(), bars.High.end());
    }
    const QString qcode = vt::gbkToUtf16(code);
    const QString periodName = PeriodDisplayName(period);
    const QString crlf = QStringLiteral("\r\n");

    QString out = QStringLiteral("时间,收盘价,特大户资金,大户资金,散户资金,多空线,布林带中轨,布林带上轨,布林带下轨,"
                                 "MACD的MACD,MACD的快线DIFF,MACD的慢线DEA") +
                  crlf;
    out += QString::fromLatin1(table.data(), qsizetype(table.size()));
    out += QStringLiteral("上面包含1行标题和") + QString::number(qulonglong(n - start)) + QStringLiteral("行数据") + crlf;
    for (const char *id : {"para_kx_read_1", "para_kx_sm_1", "para_kx_and_1"})
        out += paragraph(aiParams, id, qcode, periodName) + crlf;
    out += qcode + QLatin1Char(',') + QString::fromStdString(vt::formatFloat("0.00", lo)) + QLatin1Char(',') +
           QString::fromStdString(vt::formatFloat("0.00", hi)) + crlf;
    for (const char *id : {"para_kx_read_2", "para_kx_sm_2", "para_kx_and_2"})
        out += paragraph(aiParams, id, qcode, periodName) + crlf;
    return out;
}

std::string SectorIdOfName(const TTextMap &sectorNameById, const std::string &caption)
{
    std::string id;
    for (const auto &[key, name] : sectorNameById)
        if (name == caption)
            id = key;
    return id;
}

TTextList SortedSectorIds(const TTextMap &sectorNameById)
{
    TTextList ids;
    for (const auto &entry : sectorNameById)
        ids.push_back(entry.first);
    // Ids with equal numbers, such as "block_2" and "block_02", compare as equivalent, and the
    // stable sort leaves them in the map's key order.
    std::stable_sort(ids.begin(), ids.end(), [](const std::string &a, const std::string &b) {
        bool ba = false, bb = false;
        const int na = blockNumber(a, ba), nb = blockNumber(b, bb);
        if (ba != bb)
            return ba; // numbered sectors first
        if (ba)
            return na < nb;
        return a < b;
    });
    return ids;
}

} // namespace qjt
