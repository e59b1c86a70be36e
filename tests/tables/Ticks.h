#pragma once
// A quote record of the given values, as the tables' tests build their copies from.
#include "data/Datatypes.h"

#include <cstdint>

namespace tablestest {

inline TTickRecord tick(double last, double ref, double open, double high, double low, int32_t vol, double oi)
{
    TTickRecord t;
    t.Last = last;
    t.PrevSettle = ref;
    t.Open = open;
    t.High = high;
    t.Low = low;
    t.Volume = vol;
    t.OpenInterest = oi;
    return t;
}

} // namespace tablestest
