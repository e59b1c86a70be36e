/*
 * Holds the fixed table of futures products and expands it into dated contracts. listContracts
 * takes the table row by row, has listedMonths pick the months from the one after the last trading
 * day, and gives each month a code, rank, weight and price factor. The result depends only on the
 * arguments and the table, so equal arguments give the same list in the same order. Each contract
 * points back into the table.
 */
#include "tools/demodata/Demoproducts.h"
#include "tools/demodata/Demobars.h"

#include <algorithm>
#include <cstdio>

namespace demo {

// Built on the first call and kept until the program ends, so references and Product pointers
// taken from it stay valid.
const std::vector<Product> &products()
{
    // The values are positional and follow the field order of Product, so a change there has to be
    // made in every row. Row order is also contract order, which decides what a cap keeps. Each
    // price is a whole number of ticks. The text sc occurs both as an exchange and as a root
    // listed under sn, so a lookup has to know which of the two it compares.
    static const std::vector<Product> list = {
        // Shanghai Futures Exchange
        {"sc", "cu", "铜", "T", 5, 0, 0.10, "0100", 78000, 10, 1, 6},
        {"sc", "al", "铝", "L", 5, 0, 0.10, "0100", 20500, 5, 1, 6},
        {"sc", "zn", "锌", "X", 5, 0, 0.10, "0100", 23500, 5, 1, 5},
        {"sc", "pb", "铅", "Q", 5, 0, 0.10, "0100", 18500, 5, 1, 4},
        {"sc", "ni", "镍", "N", 1, 0, 0.12, "0100", 138000, 10, 1, 5},
        {"sc", "sn", "锡", "X", 1, 0, 0.12, "0100", 265000, 10, 1, 4},
        {"sc", "ao", "氧化铝", "YHL", 20, 0, 0.10, "0100", 3900, 1, 1, 4},
        {"sc", "au", "黄金", "HJ", 1000, 2, 0.10, "0230", 553, 0.02, 3, 4},
        {"sc", "ag", "白银", "BY", 15, 0, 0.12, "0230", 7600, 1, 1, 5},
        {"sc", "rb", "螺纹", "LW", 10, 0, 0.10, "2300", 3620, 1, 2, 5},
        {"sc", "wr", "线材", "XC", 10, 0, 0.10, "1500", 3900, 1, 2, 2},
        {"sc", "hc", "热卷", "RJ", 10, 0, 0.10, "2300", 3780, 1, 2, 5},
        {"sc", "ss", "不锈钢", "BXG", 5, 0, 0.10, "0100", 14100, 5, 1, 4},
        {"sc", "fu", "燃油", "RY", 10, 0, 0.12, "2300", 3350, 1, 2, 4},
        {"sc", "bu", "沥青", "LQ", 10, 0, 0.12, "2300", 3610, 2, 3, 4},
        {"sc", "ru", "橡胶", "XJ", 10, 0, 0.10, "2300", 14600, 5, 2, 4},
        {"sc", "sp", "纸浆", "ZJ", 10, 0, 0.10, "2300", 6020, 2, 3, 4},
        {"sc", "br", "丁二烯橡胶", "DEXXJ", 5, 0, 0.12, "2300", 13600, 5, 1, 4},
        // Shanghai International Energy Exchange
        {"sn", "sc", "原油", "YY", 1000, 1, 0.12, "0230", 586.5, 0.1, 1, 5},
        {"sn", "lu", "低硫燃油", "DLRY", 10, 0, 0.12, "2300", 4350, 1, 1, 4},
        {"sn", "nr", "20号胶", "EHJ", 10, 0, 0.10, "2300", 12600, 5, 1, 4},
        {"sn", "bc", "国际铜", "GJT", 5, 0, 0.10, "0100", 69500, 10, 1, 4},
        {"sn", "ec", "集运欧线", "JYOX", 50, 1, 0.18, "1500", 4260, 0.1, 3, 4},
        // Dalian Commodity Exchange
        {"dc", "a", "豆一", "DY", 10, 0, 0.10, "2300", 4620, 1, 3, 5},
        {"dc", "b", "豆二", "DE", 10, 0, 0.10, "2300", 3810, 1, 1, 4},
        {"dc", "m", "豆粕", "DP", 10, 0, 0.10, "2300", 3330, 1, 3, 6},
        {"dc", "y", "豆油", "DY", 10, 0, 0.10, "2300", 7760, 2, 3, 5},
        {"dc", "p", "棕榈油", "ZLY", 10, 0, 0.10, "2300", 7920, 2, 1, 6},
        {"dc", "c", "玉米", "YM", 10, 0, 0.10, "2300", 2430, 1, 3, 5},
        {"dc", "cs", "淀粉", "DF", 10, 0, 0.10, "2300", 2760, 1, 3, 4},
        {"dc", "jd", "鸡蛋", "JD", 10, 0, 0.10, "1500", 3720, 1, 1, 5},
        {"dc", "lh", "生猪", "SZ", 16, 0, 0.15, "1500", 17650, 5, 3, 5},
        {"dc", "rr", "粳米", "JM", 10, 0, 0.10, "2300", 3500, 1, 3, 2},
        {"dc", "l", "塑料", "SL", 5, 0, 0.10, "2300", 8420, 1, 2, 5},
        {"dc", "v", "PVC", "PVC", 5, 0, 0.10, "2300", 6020, 1, 2, 5},
        {"dc", "pp", "聚丙烯", "JBX", 5, 0, 0.10, "2300", 7620, 1, 2, 5},
        {"dc", "eg", "乙二醇", "YEC", 10, 0, 0.10, "2300", 4630, 1, 1, 5},
        {"dc", "eb", "苯乙烯", "BYX", 5, 0, 0.10, "2300", 9310, 1, 1, 5},
        {"dc", "pg", "液化气", "YHQ", 20, 0, 0.10, "2300", 4520, 1, 1, 5},
        {"dc", "j", "焦炭", "JT", 100, 1, 0.20, "2300", 2152.5, 0.5, 2, 4},
        {"dc", "jm", "焦煤", "JM", 60, 1, 0.20, "2300", 1508.5, 0.5, 2, 4},
        {"dc", "i", "铁矿石", "TKS", 100, 1, 0.15, "2300", 831.5, 0.5, 2, 6},
        {"dc", "fb", "纤维板", "XWB", 10, 1, 0.10, "1500", 1105.5, 0.5, 2, 2},
        {"dc", "bb", "胶合板", "JHB", 500, 2, 0.40, "1500", 162.45, 0.05, 2, 2},
        // Zhengzhou Commodity Exchange
        {"zc", "CF", "棉花", "MH", 5, 0, 0.07, "2300", 15550, 5, 3, 5},
        {"zc", "CY", "棉纱", "MS", 5, 0, 0.07, "2300", 21100, 5, 3, 3},
        {"zc", "SR", "白糖", "BT", 10, 0, 0.07, "2300", 6230, 1, 3, 5},
        {"zc", "TA", "PTA", "PTA", 5, 0, 0.07, "2300", 5910, 2, 1, 6},
        {"zc", "MA", "甲醇", "JC", 10, 0, 0.07, "2300", 2560, 1, 1, 6},
        {"zc", "FG", "玻璃", "BL", 20, 0, 0.09, "2300", 1520, 1, 1, 5},
        {"zc", "OI", "菜油", "CY", 10, 0, 0.09, "2300", 8610, 1, 3, 5},
        {"zc", "RM", "菜粕", "CP", 10, 0, 0.09, "2300", 2720, 1, 3, 5},
        {"zc", "SA", "纯碱", "CJ", 20, 0, 0.09, "2300", 2010, 1, 1, 5},
        {"zc", "SF", "硅铁", "GT", 5, 0, 0.12, "2300", 6330, 2, 1, 4},
        {"zc", "SM", "锰硅", "MG", 5, 0, 0.12, "2300", 6810, 2, 1, 4},
        {"zc", "UR", "尿素", "NS", 20, 0, 0.08, "2300", 2030, 1, 1, 5},
        {"zc", "AP", "苹果", "PG", 10, 0, 0.10, "1500", 7850, 1, 3, 5},
        {"zc", "CJ", "红枣", "HZ", 5, 0, 0.12, "1500", 10550, 5, 3, 4},
        {"zc", "PK", "花生", "HS", 5, 0, 0.08, "1500", 8620, 2, 3, 4},
        {"zc", "PF", "短纤", "DX", 5, 0, 0.08, "2300", 7230, 2, 1, 5},
        {"zc", "PX", "对二甲苯", "DEJB", 5, 0, 0.08, "2300", 8520, 2, 1, 5},
        {"zc", "SH", "烧碱", "SJ", 30, 0, 0.08, "2300", 2610, 1, 1, 5},
        {"zc", "ZC", "动力煤", "DLM", 100, 1, 0.50, "1500", 801.2, 0.2, 2, 2},
        {"zc", "WH", "强麦", "QM", 20, 0, 0.08, "1500", 2710, 1, 3, 2},
        {"zc", "PM", "普麦", "PM", 50, 0, 0.08, "1500", 2700, 1, 3, 2},
        {"zc", "RI", "早籼稻", "ZXD", 20, 0, 0.08, "1500", 2820, 1, 3, 2},
        {"zc", "LR", "晚籼稻", "WXD", 20, 0, 0.08, "1500", 2930, 1, 3, 2},
        {"zc", "JR", "粳稻", "JD", 20, 0, 0.08, "1500", 3120, 1, 3, 2},
        {"zc", "RS", "油菜籽", "YCZ", 10, 0, 0.20, "1500", 5830, 1, 3, 2},
        // Guangzhou Futures Exchange
        {"gc", "si", "工业硅", "GYG", 5, 0, 0.09, "1500", 10550, 5, 1, 5},
        {"gc", "lc", "碳酸锂", "TSL", 1, 0, 0.09, "1500", 95200, 50, 1, 5},
        {"gc", "ps", "多晶硅", "DJG", 3, 0, 0.09, "1500", 45150, 5, 1, 4},
    };
    return list;
}

namespace {

// The next `count` listed months from (y, m) on under the product's cycle, as (year, month).
std::vector<std::pair<int, int>> listedMonths(int cycle, int count, int y, int m)
{
    // The start month is tested before the step, so it counts if the cycle lists it: cycle 2 with
    // count 3 from July 2024 gives 2024-09, 2025-01 and 2025-05. A cycle other than 1, 2 or 3
    // matches no month and the loop would not end.
    std::vector<std::pair<int, int>> out;
    while (int(out.size()) < count) {
        bool listed = cycle == 1 || (cycle == 2 && (m == 1 || m == 5 || m == 9)) || (cycle == 3 && m % 2 == 1);
        if (listed)
            out.emplace_back(y, m);
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return out;
}

} // namespace

// A row needs at least one active contract, and at least two for cycle 2, because the main
// contract is taken by its position in the month list.
std::vector<Contract> listContracts(int maxContracts, int64_t lastDay, int perProduct)
{
    int y, m, d;
    civil(lastDay, y, m, d);
    // Only the month of lastDay matters, not the day: any day in December 2024 starts the listing
    // at January 2025.
    if (++m > 12) {
        m = 1;
        ++y;
    }
    std::vector<Contract> out;
    // Taken by reference because the address of p is stored in the contracts; a copy would be gone
    // after its turn of the loop.
    for (const Product &p : products()) {
        // A perProduct below 1 counts as 1. Scaling appends later months, which can move the main
        // contract of a short list: rr from July 2024 has 2407 and 2409 with 2409 as main, but
        // doubled to four months its main is the third, 2411.
        auto months = listedMonths(p.months, p.active * std::max(1, perProduct), y, m);
        // the main contract: the second listed month of a 1-5-9 cycle, else the third (or the last)
        size_t main = p.months == 2 ? 1 : std::min<size_t>(2, months.size() - 1);
        std::vector<Contract> list;
        for (size_t k = 0; k < months.size(); ++k) {
            char code[16];
            // Two code forms: September 2024 is CF409 with one year digit here and rb2409 with two
            // elsewhere. One digit repeats after ten years, so these codes are distinct only while
            // a product's months span no more than that.
            bool zhengzhou = std::string(p.exchange) == "zc";
            if (zhengzhou)
                std::snprintf(code, sizeof code, "%s%d%02d", p.root, months[k].first % 10, months[k].second);
            else
                std::snprintf(code, sizeof code, "%s%02d%02d", p.root, months[k].first % 100, months[k].second);
            Contract c;
            c.product = &p;
            c.code = code;
            // With a one-letter root the second character is the first year digit, so a2409 gives
            // a2.
            c.productKey = c.code.substr(0, 2);
            // Both are unsigned, so they are converted before the subtraction to let months ahead
            // of the main one come out negative.
            int distance = int(k) - int(main);
            // Rank is the distance in listed months on either side, so two contracts can share
            // one. For rb from July 2024, with 2501 as main, 2409 and 2505 both get 1.
            c.rank = k == main ? 0 : (distance < 0 ? -distance : distance);
            c.weight = k == main ? 1.0 : 0.5;
            // Each listed month adds 0.4 percent to the price level: 0.996 just before the main
            // contract, 1.0 for it, 1.008 two after.
            c.basis = 1.0 + 0.004 * distance;
            list.push_back(c);
        }
        // main contract last, the others in month order
        Contract mainContract = list[main];
        // The copy above has to come first, since erasing moves the later entries down and
        // list[main] would then be another month.
        list.erase(list.begin() + long(main));
        list.push_back(mainContract);
        for (auto &c : list) {
            // The cap counts contracts over all products and is tested before each append: 8 keeps
            // the six of cu and the first two of al. Zero means no cap.
            if (maxContracts > 0 && int(out.size()) >= maxContracts)
                return out;
            out.push_back(c);
        }
    }
    return out;
}

} // namespace demo
