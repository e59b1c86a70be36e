#pragma once
// The latest quote of one contract as the K-line window's quote block shows it, parsed from
// one 36-field quote line (the part of the reply after its first "__").
#include <cstdint>
#include <string>
#include <string_view>

struct TQuoteSnapshot {
    std::string ExchangeCode;
    std::string Code;
    std::string TimeStamp; // 23 characters; hour, minute, second at characters 12-13, 15-16, 18-19
    double ExtraPrice = 0;
    double Open = 0, High = 0, Low = 0, Last = 0;
    double OpenInterest = 0; // read as an integer, held as a real
    int32_t TotalVolume = 0;
    int32_t ExtraInt1 = 0;
    double Settlement = 0, PrevSettlement = 0;
    int32_t LastVolume = 0;
    int32_t ExtraInt2 = 0, ExtraInt3 = 0;
    double BidPrice[5] = {};
    int32_t BidVolume[5] = {};
    double AskPrice[5] = {};
    int32_t AskVolume[5] = {};
};

// Reads the 36 fields in record order. A field without a number at its start (an empty one
// included) throws std::invalid_argument; a number beyond its type's range throws
// std::out_of_range; no record is returned then. Numbers are read without the locale.
TQuoteSnapshot ParseQuoteLine(std::string_view line);
