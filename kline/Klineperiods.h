#pragma once
// The period buttons of the K-line window and the period each one stores and requests.
#include <array>
#include <string_view>

namespace kline {

struct TPeriodButton {
    std::string_view buttonName; // objectName of the button
    std::string_view caption;
    std::string_view key;        // period key shown
    std::string_view basePeriod; // period stored in the main window and requested from the server
};

inline constexpr std::array<TPeriodButton, 8> kPeriodButtons{{
    {"Button_Type1", "1分", "min1", "min1"},
    {"Button_Type2", "2分", "min2", "min1"},
    {"Button_Type3", "3分", "min3", "min3"},
    {"Button_Type4", "5分", "min5", "min5"},
    {"Button_Type5", "10分", "min10", "min5"},
    {"Button_Type6", "15分", "min15", "min15"},
    {"Button_Type7", "30分", "min30", "min15"},
    {"Button_Type8", "日", "day", "day"},
}};

// True for the periods folded locally from a shorter stored period.
inline bool IsDerivedPeriod(std::string_view period)
{
    return period == "min2" || period == "min10" || period == "min30";
}

} // namespace kline
