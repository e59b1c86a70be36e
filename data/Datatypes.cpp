#include "data/Datatypes.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace {

// Every column of a bar series, as a member pointer.
template <class Fn>
void forEachBarMember(Fn &&fn)
{
    fn(&TKSeries::Time);
    fn(&TKSeries::RawTime);
    fn(&TKSeries::Open);
    fn(&TKSeries::High);
    fn(&TKSeries::Low);
    fn(&TKSeries::Close);
    fn(&TKSeries::Weight);
    fn(&TKSeries::Volume);
    fn(&TKSeries::OpenInterest);
    fn(&TKSeries::Value7);
    fn(&TKSeries::ExtraLargeMoney);
    fn(&TKSeries::LargeMoney);
    fn(&TKSeries::RetailMoney);
}

template <class Fn>
void forEachBarColumn(TKSeries &s, Fn &&fn)
{
    forEachBarMember([&](auto column) { fn(s.*column); });
}

template <class Fn>
void forEachOsrColumn(TOsrSeries &s, Fn &&fn)
{
    fn(s.Time);
    fn(s.RawTime);
    fn(s.Value1);
    fn(s.Weight);
    fn(s.Value2);
    fn(s.Value3);
    fn(s.Value4);
    fn(s.Value5);
    fn(s.Value6);
    fn(s.Value8);
    fn(s.Value7);
    fn(s.Value9);
}

} // namespace

void TKSeries::reserve(size_t n)
{
    forEachBarColumn(*this, [n](auto &col) { col.reserve(n); });
}

void TKSeries::clear()
{
    forEachBarColumn(*this, [](auto &col) { col.clear(); });
}

void TKSeries::appendFrom(const TKSeries &src, size_t i)
{
    forEachBarColumn(*this, [](auto &col) { RoomForOneMore(col); });
    Time.push_back(src.Time[i]);
    RawTime.push_back(src.RawTime[i]);
    Open.push_back(src.Open[i]);
    High.push_back(src.High[i]);
    Low.push_back(src.Low[i]);
    Close.push_back(src.Close[i]);
    Weight.push_back(src.Weight[i]);
    Volume.push_back(src.Volume[i]);
    OpenInterest.push_back(src.OpenInterest[i]);
    Value7.push_back(src.Value7[i]);
    ExtraLargeMoney.push_back(src.ExtraLargeMoney[i]);
    LargeMoney.push_back(src.LargeMoney[i]);
    RetailMoney.push_back(src.RetailMoney[i]);
}

bool TKSeries::sameBarAs(size_t i, const TKSeries &other, size_t j) const
{
    bool same = true;
    forEachBarMember([&](auto column) {
        const auto &a = this->*column;
        const auto &b = other.*column;
        if (!same || a.size() <= i || b.size() <= j) {
            same = false;
            return;
        }
        if constexpr (std::is_same_v<std::decay_t<decltype(a[i])>, double>)
            same = std::bit_cast<uint64_t>(a[i]) == std::bit_cast<uint64_t>(b[j]);
        else
            same = a[i] == b[j];
    });
    return same;
}

void TKSeries::dropLast()
{
    if (Time.empty())
        return;
    forEachBarColumn(*this, [](auto &col) {
        if (!col.empty())
            col.pop_back();
    });
}

void TOsrSeries::reserve(size_t n)
{
    forEachOsrColumn(*this, [n](auto &col) { col.reserve(n); });
}

void TFullsxSeries::reserve(size_t n)
{
    for (auto *col : {&Open, &High, &Low, &Close, &Weight, &Institutions, &PrivateFunds, &LargeTraders,
                      &MediumTraders, &SmallTraders, &Value9})
        col->reserve(n);
    Time.reserve(n);
    RawTime.reserve(n);
}

void TCc10Series::reserve(size_t n)
{
    for (auto *col : {&Open, &High, &Low, &Close, &Weight, &Top10Position, &Top10Change, &Top5Position, &Top5Change})
        col->reserve(n);
    Time.reserve(n);
    RawTime.reserve(n);
    for (int k = 0; k < 10; ++k) {
        SeatName[k].reserve(n);
        SeatPosition[k].reserve(n);
        SeatChange[k].reserve(n);
    }
}

void TOsrSeries::dropLast()
{
    if (Time.empty())
        return;
    forEachOsrColumn(*this, [](auto &col) {
        if (!col.empty())
            col.pop_back();
    });
}

TKSeries &PeriodSeriesAt(TBarStore &store, const std::string &code, const std::string &period)
{
    return store[code][period];
}

TTickRecord &TickRecordAt(TTickStore &store, const std::string &key)
{
    return store[key];
}

const TKSeries *FindPeriodSeries(const TBarStore &store, const std::string &code, const std::string &period)
{
    auto c = store.find(code);
    if (c == store.end())
        return nullptr;
    auto p = c->second.find(period);
    return p == c->second.end() ? nullptr : &p->second;
}
