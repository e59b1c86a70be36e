#pragma once
// The right-hand column's quote block and tick list of the K-line windows. Both are filled on the
// GUI thread from what the tick worker handed over; colours come from the theme at every paint.
#include "analytics/Quotesnapshot.h"
#include "data/Datatypes.h"
#include "kline/Klineticks.h"
#include "shell/ThemeColors.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

    // The start of a tick run: code and plain name, every value "--" (no quote taken yet).
    void Reset(const std::string &code, const QString &name);
    // UpdateQuoteBlock: the labels from quote (nothing while its contract is empty); prices are
    // coloured against the previous settlement price.
    void Update(const TQuoteSnapshot &quote, const std::string &code, const QString &nameWithMonth,
                const std::string &priceFormat);
    // The index block from the quote record of a sector or "dp": prices "0.00", the change against
    // the previous settlement (+0.00% when that is not above 0), volume as an integer, open interest
    // and previous settlement in their shortest text; nothing changes for a record whose open is NaN.
    void UpdateIndex(const TTickRecord &tick, const QString &name);
    // The theme's colours of the labels, then the rise and fall colours of the prices last shown
    // again, from the theme now on show: a block off screen, whose worker waits, follows the theme
    // as one on screen does.
    void ApplyTheme();

private:
    // Colours a price label as a rise or a fall and keeps which, for the next theme.
    void paintDirection(QLabel *label, bool up);
    QColor directionColour(bool up) const;

    TThemeSource theme_;
    bool indexBlock_ = false;
    // The labels that show a rise or a fall, and which, as last coloured.
    std::vector<std::pair<QLabel *, bool>> directions_;
    // Every label by its name, kept once: each quote pass looks up twenty of them.
    std::vector<std::pair<std::string, QLabel *>> labels_;
};

// TreeList1: 时间 价格 现手 增仓 性质, the newest deal last. A list of its own rather than an item
// view: a deal or a trim moves the rows in view by a blit and paints only the rows that came into
// view (an item view lays out and repaints every row on each insert or removal).
class TKlineTickList : public QAbstractScrollArea {
    Q_OBJECT
public:
    TKlineTickList(TThemeSource theme, QWidget *parent);

    // Previous settlement price the price column is coloured against (captured once per pass; a
    // new one repaints the rows at the next fill).
    double prevSettle = 0;

    void AddTickRow(const TTickRow &row, const std::string &priceFormat);
    // DrawIniFBAll: the whole list of the full load, scrolled to the newest.
    void FillAll(const std::vector<TTickRow> &rows, const std::string &priceFormat);
    // DrawFbList: drops the oldest row beyond 50, appends the new deal (a time of 4 characters or
    // more) and follows the newest row unless the user has scrolled up.
    void AppendDeal(const TTickRow &row, const std::string &priceFormat);
    // A catch-up from the server's tick list: its deals appended (or, with replace, in place of
    // the list), and then the oldest rows beyond 50 and the newest, or beyond the longer list less
    // the pass's one row, go at once: however busy the feed, the list comes back to its 50 rows as
    // it does from a long full load, one row a pass.
    void CatchUp(const std::vector<TTickRow> &rows, bool replace, const std::string &priceFormat);
    void clear();
    void ApplyTheme();
    const TThemeColors &Theme() const { return theme_(); }
    // Column widths from the headers and the usual cells in the current font.
    void FitColumns();

    int rowCount() const { return int(rows_.size()); }
    // The deals the list keeps; each new deal or pass trims one row off a longer list.
    static constexpr int kKeptRows = 50;
    bool overlong() const { return rowCount() > kKeptRows; }
    QString cellText(int row, int column) const;
    // Every row as its five cells joined by tabs, oldest first: what the list shows, for the tour's
    // probe, which reads it by name without knowing the class.
    Q_INVOKABLE QStringList rowTexts() const;
    int rowHeight() const;
    int headerHeight() const;
    // The row under a point of the viewport, -1 below the last.
    int rowAt(int y) const;
    int columnWidth(int column) const { return widths_[size_t(column)]; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        std::uint64_t id; // rows are numbered in arrival order: what a slot shows is known by id
        QString cells[5];
    };
    int visibleRows() const; // rows whole in view
    void updateScrollRange();
    // The viewport moved from showing `oldTop` (a row id) at its top: blit what stays in view and
    // paint what came into it; rows after lastOld had no paint yet.
    void showMoved(std::uint64_t oldTop, std::uint64_t lastOld);
    std::uint64_t topId() const;
    // The pass's trim, the deals appended, and the oldest rows beyond `bound` dropped.
    void appendDeals(const TTickRow *first, const TTickRow *last, const std::string &priceFormat, int bound);
    void fill(const TTickRow *first, const TTickRow *last, const std::string &priceFormat);

    TThemeSource theme_;
    std::vector<Row> rows_;
    std::uint64_t nextId_ = 0;
    std::array<int, 5> widths_{};
    QWidget *header_ = nullptr;
    double paintedSettle_ = 0; // the reference the rows in view were painted against
    bool quietScroll_ = false; // our own scroll-bar moves: the viewport is moved by showMoved
};
