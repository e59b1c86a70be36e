// The standard indicators against the pandas/numpy reference of tests/golden/make_golden.py.
#include "analytics/Kformula.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

using Columns = std::map<std::string, TSeries>;

// Returns the columns keyed by header name, with row i of the file at index i of each series. A
// file that cannot be opened or is empty gives an empty map and no failure here; the size checks
// in EveryReferenceColumnAgrees catch that.
Columns readCsv(const std::string &path)
{
    Columns cols;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line))
        return cols;
    std::vector<std::string> names;
    std::stringstream header(line);
    for (std::string name; std::getline(header, name, ',');)
        names.push_back(name);
    while (std::getline(in, line)) {
        size_t pos = 0;
        for (const std::string &name : names) {
            // The last field has no comma after it, so find gives npos and min brings that down to
            // the end of the line.
            const size_t end = std::min(line.find(',', pos), line.size());
            double v = 0;
            const char *first = line.data() + pos;
            // from_chars ignores the locale and reads "nan" as NaN, which is how bars without a
            // value can come in. An empty field is an error, reported with the file's path.
            if (std::from_chars(first, line.data() + end, v).ec != std::errc())
                ADD_FAILURE() << "unreadable number in " << path << ": " << line.substr(pos, end - pos);
            // Pushed even after a failed parse, as 0, so that the columns stay the same length and
            // later bars keep their index.
            cols[name].push_back(v);
            pos = end + 1;
        }
    }
    return cols;
}

// Relative 1e-9; values below 1 in magnitude are compared absolutely (a MACD near 0 carries
// the rounding of two averages near the price, not of itself). NaN must meet NaN.
void expectClose(const TSeries &got, const TSeries &want, const std::string &name)
{
    // The assertion leaves only this function, so the caller goes on to the next column; it also
    // keeps got[i] in range below.
    ASSERT_EQ(got.size(), want.size()) << name;
    int reported = 0;
    for (size_t i = 0; i < want.size() && reported < 5; ++i) {
        // A reference of 3500 allows a difference of 3.5e-6, one of 0.02 allows 1e-9. A NaN result
        // against a finite reference compares false and so fails.
        const bool ok = std::isnan(want[i]) ? std::isnan(got[i])
                                            : std::fabs(got[i] - want[i]) <= 1e-9 * std::max(1.0, std::fabs(want[i]));
        if (!ok) {
            ADD_FAILURE() << name << " bar " << i << ": got " << got[i] << " want " << want[i];
            ++reported;
        }
    }
}

class Golden : public ::testing::Test {
protected:
    // Runs once for the suite: both tests read the same static tables.
    static void SetUpTestSuite()
    {
        input = readCsv(std::string(VT_SOURCE_DIR) + "/tests/golden/golden_input.csv");
        expected = readCsv(std::string(VT_SOURCE_DIR) + "/tests/golden/golden_expected.csv");
    }
    static Columns input, expected;
    TKFormula f;
};
Columns Golden::input, Golden::expected;

TEST_F(Golden, EveryReferenceColumnAgrees)
{
    ASSERT_GE(input["close"].size(), 1000u);
    const TSeries &c = input["close"], &h = input["high"], &l = input["low"], &flow = input["flow"];
    const TMacdLines macd = f.CalcMacd(c, 12, 26, 9);
    const TBollLines boll = f.CalcBoll(c, 20, 2.0);
    const TKdjLines kdj = CalcKdjLines(StochPosition(c, h, l, 9), 3, 3);

    // The keys must match the header names of golden_expected.csv exactly, as the loop below pairs
    // them by name.
    const std::map<std::string, TSeries> computed = {
        {"ema_close_12", CalcEma(c, 12)},
        {"ema_close_26", CalcEma(c, 26)},
        {"ema_flow_5", CalcEma(flow, 5)},
        {"sma_close_3_1", CalcSma(c, 3, 1)},
        {"sma_close_13_8", CalcSma(c, 13, 8)},
        {"sma_flow_5_1", CalcSma(flow, 5, 1)},
        {"ma_close_5", CalcMa(c, 5)},
        {"ma_close_20", CalcMa(c, 20)},
        {"ma_high_60", CalcMa(h, 60)},
        {"std_close_20", CalcStd(c, 20)},
        {"std_high_20", CalcStd(h, 20)},
        {"std_high_7", CalcStd(h, 7)},
        {"hhv_high_9", CalcHhv(h, 9)},
        {"llv_low_9", CalcLlv(l, 9)},
        {"hhv_high_34", CalcHhv(h, 34)},
        {"llv_low_0", CalcLlv(l, 0)},
        {"hhv_close_9", CalcHhv(c, 9)},
        {"ref_close_3", CalcRef(c, 3)},
        {"macd_dif", macd.Dif},
        {"macd_dea", macd.Dea},
        {"macd_macd", macd.Macd},
        {"boll_mid", boll.Mid},
        {"boll_upper", boll.Upper},
        {"boll_lower", boll.Lower},
        {"kdj_k", kdj.K},
        {"kdj_d", kdj.D},
        {"kdj_j", kdj.J},
        {"rsi_9", CalcRsi(c, 9)},
        {"rsi_26", CalcRsi(c, 26)},
    };
    for (const auto &[name, want] : expected) {
        const auto it = computed.find(name);
        if (it == computed.end()) {
            ADD_FAILURE() << "reference column without a computation: " << name;
            continue;
        }
        expectClose(it->second, want, name);
    }
    // Catches the opposite gap to the loop above: 29 computations against 28 matched columns would
    // otherwise pass unnoticed.
    EXPECT_EQ(computed.size(), expected.size()) << "a computation lacks its reference column";
}

// The flat runs of the input: a deviation over a flat window is exactly 0, not rounding noise.
TEST_F(Golden, FlatWindowsHaveZeroDeviation)
{
    const TSeries &h = input["high"];
    const TSeries s = CalcStd(h, 20);
    const TSeries &want = expected["std_high_20"];
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] == 0) {
            // Exact on purpose: expectClose would let a residue of 1e-10 pass as 0. Bars whose
            // reference is NaN fail the == 0 test and are skipped.
            EXPECT_EQ(s[i], 0.0) << "bar " << i;
        }
}

} // namespace
