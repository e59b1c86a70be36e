/*
 * Answers the position windows' look-ups from the shared engine data and returns the results by
 * value. Without engine data, the look-ups give an empty record or text and the scale is 1, so a
 * window can be built and loaded without it.
 */
#include "positions/Positionscontext.h"

#include "common/Codetable.h"
#include "data/Storecopy.h"

double TPositionsContext::Scale() const
{
    // A stored scale of 1.25 is returned as it is, while 0 or less counts as unset and gives 1.0,
    // so the result is above zero.
    return data && data->ScreenScale > 0 ? data->ScreenScale : 1.0;
}

TCc10Series TPositionsContext::PositionsOf(const std::string &productKey) const
{
    return data ? CopyCc10Series(*data, productKey) : TCc10Series{};
}

TFullsxSeries TPositionsContext::GroupStatsOf(const std::string &code) const
{
    if (!data)
        return {};
    // One snapshot is held for the whole look-up, so the returned record comes from a single
    // published state.
    auto snapshot = data->GroupPositionStats.snapshot();
    return IndexStatsAt(*snapshot, code);
}

std::string TPositionsContext::MainCodeOf(const std::string &productKey) const
{
    return data ? LookupText(data->MainCodeByProduct, productKey) : std::string();
}

std::string TPositionsContext::NameOf(const std::string &code) const
{
    return data ? LookupText(data->NameByCode, code) : std::string();
}

std::string TPositionsContext::DisplayNameOf(const std::string &code) const
{
    return data ? LookupText(data->DisplayNameByCode, code) : std::string();
}

std::string TPositionsContext::PriceFormatOf(const std::string &code) const
{
    return data ? LookupText(data->PriceFormatByCode, code) : std::string();
}

std::string TPositionsContext::ExchangeOf(const std::string &code) const
{
    return data ? LookupText(data->ExchangeNameByCode, code) : std::string();
}

std::string TPositionsContext::PositionStatsUrl() const
{
    return "http://" + (data ? data->StatsFileHost : std::string()) + "/userdata/bc/cc10_tj.min";
}
