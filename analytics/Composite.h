#pragma once
// Composite records of sectors and of the composite index "dp": the builders that compute one
// from the records of its member products, the accessors of the composite maps, and the
// immutable-snapshot holder of the maps that views read while a refresh rebuilds them.
#include "data/Datatypes.h"
#include "common/Commtypes.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

// A weighted composite price: the weighted sum A over the divisor D, to 2 decimals, halves
// away from zero.
inline double RoundCompositePrice(double a, double d)
{
    return std::round(a / d * 100) / 100;
}
// An integer column summed in floating point, truncated toward zero; a sum beyond the 32-bit
// range saturates (and NaN gives 0) instead of being undefined.
int32_t SaturatedInt(double sum);

// First-member rule: the first listed code gives the time axis; a row that some other present
// member lacks is dropped. Prices are weighted and divided by 5 x (number of listed codes).
TKSeries BuildCompositeKSeries(const TBarStore &store, const TTextList &members, const std::string &period, int first);
TFullsxSeries BuildCompositeFullSxSeries(const TFullsxStore &store, const TTextList &members, int first);
TOsrSeries BuildCompositeOsrSeries(const TOsrStore &store, const TTextList &members, int first);
TCc10Series BuildCompositeCc10Series(const TCc10Store &store, const TTextList &members, int first);
// Merged rule: every date of any present member, kept where the summed column 13 is above 0.
TFullsxSeries BuildIndexFullSxSeries(const TFullsxStore &store, const TTextList &members, int first);

// Find-or-create accesses for the owner of a map (a step building it, a view's own copy).
TFullsxSeries &IndexStatsAt(TFullsxStore &map, const std::string &key);
TCc10Series &PositionStatsAt(TCc10Store &map, const std::string &key);
TOsrSeries &OsrStatsAt(TOsrStore &map, const std::string &key);
// Look-ups in a shared or published map: never insert; an empty record for a missing key.
const TFullsxSeries &IndexStatsAt(const TFullsxStore &map, const std::string &key);
const TCc10Series &PositionStatsAt(const TCc10Store &map, const std::string &key);
const TOsrSeries &OsrStatsAt(const TOsrStore &map, const std::string &key);

// A map published whole: a rebuild makes a new map and swaps it in under a short lock, so a
// reader holding a snapshot never sees a half-built record and never waits for a rebuild.
template <class Map>
class TSnapshotMap {
public:
    std::shared_ptr<const Map> snapshot() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return current_;
    }
    void publish(Map next)
    {
        auto fresh = std::make_shared<const Map>(std::move(next));
        std::lock_guard<std::mutex> hold(lock_);
        current_.swap(fresh);
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<const Map> current_ = std::make_shared<const Map>();
};
