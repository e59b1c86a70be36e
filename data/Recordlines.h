#pragma once
// One pass over a record line that both tests it (the rules of the validators) and converts
// its fields, so the parsers never read a line twice and never disagree with the validators.
#include "data/Bytes.h"

#include <string_view>

namespace vtdata {

// Bar line: field 0 the time code, fields 1 to 10 numbers.
struct BarRow {
    std::string_view time;
    double v[11]; // v[1]..v[10] as read; v[0] unused
};
bool parseBarRow(std::string_view line, BarRow &row);

// Ostrel line: field 0 the time code, fields 1 to 9 numbers.
struct OsrRow {
    std::string_view time;
    double v[10];
};
bool parseOsrRow(std::string_view line, OsrRow &row);

// fullsx line: field 0 the time code, fields 1 to 9 numbers.
struct FullsxRow {
    std::string_view time;
    double v[10];
};
bool parseFullsxRow(std::string_view line, FullsxRow &row);

// cc10 line: 37 fields; seat names are fields 7, 10, ..., 34.
struct Cc10Row {
    Fields fields;
    double v[37]; // numbers of the numeric fields; 0 for the name fields
};
bool parseCc10Row(std::string_view line, Cc10Row &row);

// Tick lines: field 0 the contract code, then 2 or 5 numbers.
struct TickRow {
    std::string_view code;
    double v[6];
};
bool parseTickRow(std::string_view line, TickRow &row);
bool parseTick2Row(std::string_view line, TickRow &row);

} // namespace vtdata
