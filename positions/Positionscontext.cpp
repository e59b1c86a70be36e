#include "positions/Positionscontext.h"

#include "common/Codetable.h"
#include "data/Storecopy.h"
#include "kline/Klinecore.h"

const TThemeColors &PositionsFallbackTheme()
{
    static const TThemeColors theme = [] {
        TThemeColors t = kline::DefaultKlineTheme();
        t.form_border_color = QColor(120, 0, 0);
        t.tabfont_color = QColor(192, 192, 192);
        t.tableview_content_bg_color = QColor(0, 0, 0);
        t.tableview_content_text_color = QColor(192, 192, 192);
        t.tableview_header_text_color = QColor(192, 192, 192);
        t.tableview_content_up = QColor(255, 60, 60);
        t.tableview_content_down = QColor(0, 230, 0);
        t.label_bt_yellow = QColor(255, 255, 0);
        t.series_line7 = QColor(255, 160, 160);
        t.series_line8 = QColor(160, 255, 160);
        t.series_line9 = QColor(160, 160, 255);
        t.series_line10 = QColor(255, 200, 0);
        return t;
    }();
    return theme;
}

const TThemeColors &TPositionsContext::Theme() const
{
    return theme && kline::ThemeLoaded(*theme) ? *theme : PositionsFallbackTheme();
}

double TPositionsContext::Scale() const
{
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
