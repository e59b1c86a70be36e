#pragma once
// The right-hand column's quote block and tick list of the K-line windows. Both are filled on the
// GUI thread from what the tick worker handed over; colours come from the theme at every paint.
#include "analytics/Quotesnapshot.h"
#include "data/Datatypes.h"
#include "kline/Klineticks.h"
#include "shell/ThemeColors.h"

#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;

using TThemeSource = std::function<const TThemeColors &()>;

namespace kline {
// Text colour of a tick-list cell: time label_bt; volume and nature yellow; the open-interest change
// down when it holds "-"; the price down below prevSettle, else up. Invalid: unchanged.
QColor TickCellColour(int column, const QString &text, double prevSettle, const TThemeColors &t);
} // namespace kline

// The quote labels: Label_Code, Label_FullName, Label_Tick_New / _Zd / _Zdf, the best bid and ask
// (Label_Right_WT_*) and the day's figures (Label_Right_BJ_*).
class TKlineQuoteBlock : public QWidget {
    Q_OBJECT
public:
    // indexBlock: the block of a sector or "dp" (no code, no bid and ask, no last volume, no settlement).
    TKlineQuoteBlock(TThemeSource theme, QWidget *parent, bool indexBlock = false);

    QLabel *Label_Code = nullptr, *Label_FullName = nullptr;
    QLabel *Value(const char *name) const; // a label by its name, or null

    // The start of a tick run: code and plain name, every value "0".
    void Reset(const std::string &code, const QString &name);
    // UpdateQuoteBlock: the labels from quote (nothing while its contract is empty); prices are
    // coloured against the previous settlement price.
    void Update(const TQuoteSnapshot &quote, const std::string &code, const QString &nameWithMonth,
                const std::string &priceFormat);
    // The index block from the quote record of a sector or "dp": prices "0.00", the change against
    // the previous settlement (+0.00% when that is not above 0), volume as an integer, open interest
    // and previous settlement in their shortest text; nothing changes for a record whose open is NaN.
    void UpdateIndex(const TTickRecord &tick, const QString &name);
    void ApplyTheme();

private:
    TThemeSource theme_;
    bool indexBlock_ = false;
};

// TreeList1: 时间 价格 现手 增仓 性质, the newest deal last.
class TKlineTickList : public QTreeWidget {
    Q_OBJECT
public:
    TKlineTickList(TThemeSource theme, QWidget *parent);

    // Previous settlement price the price column is coloured against (captured once per pass).
    double prevSettle = 0;

    void AddTickRow(const TTickRow &row, const std::string &priceFormat);
    // DrawIniFBAll: the whole list of the full load, scrolled to the newest.
    void FillAll(const std::vector<TTickRow> &rows, const std::string &priceFormat);
    // DrawFbList: drops the oldest row beyond 50, appends the new deal (a time of 4 characters or
    // more) and follows the newest row unless the user has scrolled up.
    void AppendDeal(const TTickRow &row, const std::string &priceFormat);
    void ApplyTheme();
    const TThemeColors &Theme() const { return theme_(); }
    // Column widths from the headers and the usual cells in the current font.
    void FitColumns();

private:
    TThemeSource theme_;
};
