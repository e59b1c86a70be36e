#pragma once
// The listed futures products of the five exchanges with their exchange codes, multipliers,
// price decimals, margin ratios and night-session keys, and the contracts the demo lists.
#include <string>
#include <vector>

namespace demo {

struct Product {
    const char *exchange; // sc, zc, dc, sn, gc
    const char *root;     // cu, CF, a ...
    const char *name;     // Chinese name, UTF-8 here, written as GBK
    const char *pinyin;
    double multiplier;
    int decimals;
    double margin;
    const char *session; // night-session key: "0230", "0100", "2300" or "1500"
    double price;        // price level at the start of the demo
    double tick;
    int months; // listing cycle: 1 monthly, 2 the months 1, 5 and 9, 3 odd months
    int active; // active contracts listed
};

const std::vector<Product> &products();

struct Contract {
    const Product *product;
    std::string code;       // rb2410, CF409, a2409
    std::string productKey; // first two characters
    int rank;               // 0 = main contract
    double weight;          // index weight
    double basis;           // price factor against the product's level
};

// Contracts of every product, each product's main contract listed last (the code table's last
// line of a product names its main contract). maxContracts > 0 keeps only that many products' worth.
// The listed months start with the month after lastDay's; perProduct lists that many times each
// product's active contracts (the further months).
std::vector<Contract> listContracts(int maxContracts, int64_t lastDay, int perProduct = 1);

} // namespace demo
