#pragma once
// Bar series for the engine tests: one price per time for open, high, low and close, and the
// other columns fixed.
#include "data/Datatypes.h"

#include <string>
#include <vector>

inline TKSeries bars(const std::vector<std::string> &times, const std::vector<double> &close, double weight = 5,
                     int32_t volume = 10, int32_t openInterest = 100, double money = 0.5)
{
    TKSeries s;
    for (size_t i = 0; i < times.size(); ++i) {
        s.Time.push_back(times[i]);
        for (auto *c : {&s.Open, &s.High, &s.Low, &s.Close})
            c->push_back(close[i]);
        s.Weight.push_back(weight);
        s.Volume.push_back(volume);
        s.OpenInterest.push_back(openInterest);
        for (auto *c : {&s.Value7, &s.ExtraLargeMoney, &s.LargeMoney, &s.RetailMoney})
            c->push_back(money);
    }
    return s;
}
