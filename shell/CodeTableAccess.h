/*
 * Templates that take any form type and test at compile time whether it has the members they read.
 * A form without them still compiles and gives no rows, a count of 0 or an empty code.
 */
#pragma once
// The code-table members the shell reads (keyboard wizard rows, carousel), looked up without
// inserting into the shared maps.
#include <string>
#include <vector>

struct TWizardRow {
    std::string name, code, market, pinyin;
};

// Gives one row per entry of ContractCodeList, in that order, provided the form has all four
// members. A code that one of the maps lacks keeps its row with that field empty.
template <class Form>
std::vector<TWizardRow> WizardRows(const Form &f)
{
    std::vector<TWizardRow> rows;
    if constexpr (requires {
                      f.ContractCodeList;
                      f.NameByCode;
                      f.ExchangeNameByCode;
                      f.PinyinByCode;
                  }) {
        auto text = [](const auto &map, const std::string &code) -> std::string {
            auto it = map.find(code);
            return it == map.end() ? std::string() : std::string(it->second);
        };
        rows.reserve(f.ContractCodeList.size());
        for (const auto &code : f.ContractCodeList)
            rows.push_back({text(f.NameByCode, code), std::string(code), text(f.ExchangeNameByCode, code),
                            text(f.PinyinByCode, code)});
    }
    return rows;
}

template <class Form>
int ContractCountOf(const Form &f)
{
    if constexpr (requires { f.ContractCount; })
        return int(f.ContractCount);
    else
        return 0;
}

// Contract code by number; "" outside the table.
template <class Form>
std::string ContractCodeAt(const Form &f, int number)
{
    // The sign is tested before the cast, since a negative number turned into size_t would become
    // a huge index.
    if constexpr (requires { f.ContractCodeByNumber; }) {
        if (number >= 0 && size_t(number) < f.ContractCodeByNumber.size())
            return std::string(f.ContractCodeByNumber[size_t(number)]);
    }
    return {};
}
