/*
 * Shows a quote as a block of named labels and its deals as a custom-painted scrolling list with
 * the newest row last. The block turns a snapshot into texts and remembers each price's rise or
 * fall against the previous settlement, so a theme change can recolour it without new data. The
 * list formats deals to text as they arrive and numbers them consecutively; an append compares the
 * top row's id before and after, shifts the pixels by the difference and repaints what is new.
 * Scroll-bar moves made by the list's own code are flagged by quietScroll_, so the scroll callback
 * does not shift the pixels twice.
 */
#include "kline/Klinequote.h"

#include "chart/ChartCanvas.h"
#include "kline/Klinecontrols.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "widgets/GridView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// What a value label reads before a quote is taken.
constexpr const char *kNoValue = "--";

// Every value label of the block in the order the update writes them.
const char *const kValueLabels[] = {"Label_Tick_New",    "Label_Right_WT_B1",   "Label_Right_WT_B2",
                                    "Label_Right_WT_S1", "Label_Right_WT_S2",   "Label_Right_BJ_open",
                                    "Label_Right_BJ_zs", "Label_Right_BJ_xs",   "Label_Right_BJ_cc",
                                    "Label_Right_BJ_js", "Label_Right_BJ_zj",   "Label_Tick_Zd",
                                    "Label_Tick_Zdf",    "Label_Right_BJ_high", "Label_Right_BJ_low"};

// Exact match against kValueLabels; ApplyTheme uses it to give the plain value colour to labels
// that none of its name patterns caught.
bool isValueLabel(const QString &name)
{
    for (const char *v : kValueLabels)
        if (name == QLatin1String(v))
            return true;
    return false;
}

} // namespace

// Colours are derived from the cell's finished text rather than from the deal, so a cell can be
// recoloured at any paint against the current prevSettle.
QColor kline::TickCellColour(int column, const QString &text, double prevSettle, const TThemeColors &t)
{
    switch (column) {
    case 0: return t.label_bt;
    // A price equal to prevSettle, or a text that does not parse, counts as up. With prevSettle
    // 3500, "3499.0" is down while "3500.0" is up.
    case 1: {
        double p = 0;
        return vt::tryParseDouble(text.toStdString(), p) && prevSettle > p ? t.tableview_content_down
                                                                           : t.tableview_content_up;
    }
    case 2:
    case 4: return t.yellow_color;
    case 3: return text.contains(QLatin1Char('-')) ? t.tableview_content_down : t.tableview_content_up;
    // An invalid colour tells paintEvent to fall back to tableview_content_text_color.
    default: return QColor();
    }
}

// ---------------------------------------------------------------- quote block

TKlineQuoteBlock::TKlineQuoteBlock(TThemeSource theme, QWidget *parent, bool indexBlock)
    : QWidget(parent), theme_(std::move(theme)), indexBlock_(indexBlock)
{
    setObjectName(QStringLiteral("Panel_Right_Quote"));
    // Each label is parented at once and given an object name, because both the lookup table below
    // and ApplyTheme find the labels through findChildren and tell them apart by that name.
    auto label = [](QWidget *p, const char *name, const char *utf8 = "") {
        auto *l = new QLabel(QString::fromUtf8(utf8), p);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(2);
    auto *top1 = new QHBoxLayout;
    Label_Code = label(this, "Label_Code");
    Label_FullName = label(this, "Label_FullName");
    top1->addWidget(Label_Code);
    top1->addWidget(Label_FullName);
    top1->addStretch();
    v->addLayout(top1);
    auto *top2 = new QHBoxLayout;
    QLabel *last = label(this, "Label_Tick_New", kNoValue);
    QFont big = last->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    last->setFont(big);
    top2->addWidget(last);
    top2->addWidget(label(this, "Label_Tick_Zd", kNoValue));
    top2->addWidget(label(this, "Label_Tick_Zdf", kNoValue));
    top2->addStretch();
    v->addLayout(top2);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    grid->addWidget(label(this, "Label_Right_WT_S0", "卖出"), 0, 0);
    grid->addWidget(label(this, "Label_Right_WT_S1", kNoValue), 0, 1);
    grid->addWidget(label(this, "Label_Right_WT_S2", kNoValue), 0, 2);
    grid->addWidget(label(this, "Label_Right_WT_B0", "买入"), 1, 0);
    grid->addWidget(label(this, "Label_Right_WT_B1", kNoValue), 1, 1);
    grid->addWidget(label(this, "Label_Right_WT_B2", kNoValue), 1, 2);
    // Caption and value names by position: entry k goes to row 2 + k / 2, in the left pair of
    // columns for even k and the right pair for odd k. Entry 5 lands in row 4, columns 2 and 3.
    // The captions array must stay in the same order.
    const char *pairs[8][2] = {
        {"Label_Right_BJ_bt1", "Label_Right_BJ_open"}, {"Label_Right_BJ_bt2", "Label_Right_BJ_zs"},
        {"Label_Right_BJ_bt7", "Label_Right_BJ_high"}, {"Label_Right_BJ_bt3", "Label_Right_BJ_xs"},
        {"Label_Right_BJ_bt8", "Label_Right_BJ_low"},  {"Label_Right_BJ_bt4", "Label_Right_BJ_cc"},
        {"Label_Right_BJ_bt5", "Label_Right_BJ_js"},   {"Label_Right_BJ_bt6", "Label_Right_BJ_zj"}};
    const char *captions[8] = {"开盘", "总手", "最高", "现手", "最低", "持仓", "结算", "昨结"};
    for (int k = 0; k < 8; ++k) {
        const int row = 2 + k / 2, col = (k % 2) * 2;
        grid->addWidget(label(this, pairs[k][0], captions[k]), row, col);
        grid->addWidget(label(this, pairs[k][1], kNoValue), row, col + 1);
    }
    v->addLayout(grid);
    // Must run after the last label is created, since Value searches only this table; the hiding
    // below already depends on it.
    for (QLabel *l : findChildren<QLabel *>())
        labels_.emplace_back(l->objectName().toStdString(), l);
    if (indexBlock_) {
        // An index has no book, no last deal and no settlement of its own.
        Label_Code->hide();
        Label_FullName->setAlignment(Qt::AlignCenter);
        // Together with the stretch added at the end of the row, this centres the name once the
        // code label is hidden.
        top1->insertStretch(0);
        for (const char *n :
             {"Label_Right_WT_S0", "Label_Right_WT_S1", "Label_Right_WT_S2", "Label_Right_WT_B0", "Label_Right_WT_B1",
              "Label_Right_WT_B2", "Label_Right_BJ_bt3", "Label_Right_BJ_xs", "Label_Right_BJ_bt5", "Label_Right_BJ_js"})
            Value(n)->hide();
    }
}

// Nothing is touched when the open is NaN, so the previous figures stay. Otherwise all texts are
// written first and the colours afterwards, so an exception while formatting also leaves the old
// colours in place.
void TKlineQuoteBlock::UpdateIndex(const TTickRecord &tick, const QString &name)
{
    if (std::isnan(tick.Open))
        return;
    try {
        auto price = [](double v) { return q(vt::formatFloat("0.00", v)); };
        auto set = [&](const char *n, const QString &t) { Value(n)->setText(t); };
        Label_FullName->setText(name);
        set("Label_Tick_New", price(tick.Last));
        // Example: last 3030 against 3000 gives a change of 30 and "+1.00%". A reference of 0,
        // below 0 or NaN gives 0 percent and avoids a meaningless division.
        const double ref = tick.PrevSettle;
        const double change = tick.Last - ref;
        const double percent = ref > 0 ? change * 100 / ref : 0;
        set("Label_Tick_Zd", price(change));
        set("Label_Tick_Zdf", q(vt::formatFloat("+0.00;-0.00", percent)) + QLatin1Char('%'));
        set("Label_Right_BJ_open", price(tick.Open));
        set("Label_Right_BJ_zs", QString::number(tick.Volume));
        set("Label_Right_BJ_cc", q(vt::floatToStr(tick.OpenInterest)));
        set("Label_Right_BJ_zj", q(vt::floatToStr(ref)));
        set("Label_Right_BJ_high", price(tick.High));
        set("Label_Right_BJ_low", price(tick.Low));
        // Equal counts as up; NaN reads as a fall.
        paintDirection(Value("Label_Right_BJ_open"), tick.Open >= ref);
        paintDirection(Value("Label_Tick_New"), tick.Last >= ref);
        paintDirection(Value("Label_Right_BJ_high"), tick.High >= ref);
        paintDirection(Value("Label_Right_BJ_low"), tick.Low >= ref);
        paintDirection(Value("Label_Tick_Zd"), change >= 0);
        paintDirection(Value("Label_Tick_Zdf"), change >= 0);
    } catch (...) {
        // Labels already written keep their new texts.
    }
}

// A linear search by exact name that returns null for an unknown one. The text setters in Update
// and UpdateIndex dereference the result unchecked, so a name used there must belong to a label
// made in the constructor.
QLabel *TKlineQuoteBlock::Value(const char *name) const
{
    for (const auto &[n, label] : labels_)
        if (n == name)
            return label;
    return nullptr;
}

// Every name in kValueLabels must exist as a label, since the lookup result is used without a null
// check. Only texts change here; colours are left to Update and ApplyTheme.
void TKlineQuoteBlock::Reset(const std::string &code, const QString &name)
{
    Label_FullName->setText(name);
    Label_Code->setText(q(code));
    // No quote yet (or none the feed gave was taken): no figure, rather than a price of 0.
    for (const char *n : kValueLabels)
        Value(n)->setText(QString::fromLatin1(kNoValue));
}

void TKlineQuoteBlock::Update(const TQuoteSnapshot &quote, const std::string &code, const QString &nameWithMonth,
                              const std::string &priceFormat)
{
    // An empty contract code marks a snapshot that holds no quote, so what the block shows,
    // including the dashes from Reset, stays.
    if (quote.Code.empty())
        return;
    try {
        auto price = [&](double v) { return q(vt::formatFloat(priceFormat, v)); };
        auto set = [&](const char *n, const QString &t) { Value(n)->setText(t); };
        Label_FullName->setText(nameWithMonth);
        Label_Code->setText(q(code));
        set("Label_Tick_New", price(quote.Last));
        set("Label_Right_WT_B1", price(quote.BidPrice[0]));
        set("Label_Right_WT_B2", QString::number(quote.BidVolume[0]));
        set("Label_Right_WT_S1", price(quote.AskPrice[0]));
        set("Label_Right_WT_S2", QString::number(quote.AskVolume[0]));
        set("Label_Right_BJ_open", price(quote.Open));
        set("Label_Right_BJ_zs", QString::number(quote.TotalVolume));
        set("Label_Right_BJ_xs", QString::number(quote.LastVolume));
        set("Label_Right_BJ_cc", q(vt::floatToStr(quote.OpenInterest)));
        set("Label_Right_BJ_js", price(quote.Settlement));
        set("Label_Right_BJ_zj", q(vt::floatToStr(quote.PrevSettlement)));
        // Change and percentage are worked out here from the last price. Example: last 3970
        // against 4000 gives -30 and "-0.75%"; a previous settlement not above 0 gives "+0.00%".
        const double ref = quote.PrevSettlement;
        const double change = quote.Last - ref;
        const double percent = ref > 0 ? change * 100 / ref : 0;
        set("Label_Tick_Zd", price(change));
        set("Label_Tick_Zdf", q(vt::formatFloat("+0.00;-0.00", percent)) + QLatin1Char('%'));
        set("Label_Right_BJ_high", price(quote.High));
        set("Label_Right_BJ_low", price(quote.Low));
        // Each price against the previous settlement on its own; NaN reads as a fall.
        paintDirection(Value("Label_Right_BJ_open"), quote.Open >= ref);
        paintDirection(Value("Label_Right_WT_B1"), quote.BidPrice[0] >= ref);
        paintDirection(Value("Label_Right_WT_S1"), quote.AskPrice[0] >= ref);
        paintDirection(Value("Label_Tick_New"), quote.Last >= ref);
        paintDirection(Value("Label_Right_BJ_high"), quote.High >= ref);
        paintDirection(Value("Label_Right_BJ_low"), quote.Low >= ref);
        // The change and its percentage take the last price's colour.
        paintDirection(Value("Label_Tick_Zd"), quote.Last >= ref);
        paintDirection(Value("Label_Tick_Zdf"), quote.Last >= ref);
    } catch (...) {
        // Labels already written keep their new texts.
    }
}

QColor TKlineQuoteBlock::directionColour(bool up) const
{
    const TThemeColors &t = theme_();
    // A contract's block in the text colours, an index's in the candle colours.
    if (indexBlock_)
        return up ? t.kup_color : t.kdown_color;
    return up ? t.text_color_up : t.text_color_down;
}

// Keeps one entry per label: a repeated call overwrites the stored direction, so the list stays as
// short as the number of coloured labels however many quotes arrive. A null label is ignored.
void TKlineQuoteBlock::paintDirection(QLabel *l, bool up)
{
    if (!l)
        return;
    kline::SetTextColour(l, directionColour(up));
    for (auto &[label, rising] : directions_)
        if (label == l) {
            rising = up;
            return;
        }
    directions_.emplace_back(l, up);
}

// Works in two passes: base colours chosen by object name, then the stored directions on top. The
// order matters, because the first pass also gives the price labels the plain colour, which the
// second replaces for those already compared with the settlement.
void TKlineQuoteBlock::ApplyTheme()
{
    const TThemeColors &t = theme_();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, t.form_color);
    setPalette(p);
    kline::SetTextColour(Label_Code, t.yellow_color);
    kline::SetTextColour(Label_FullName, t.yellow_color);
    for (QLabel *l : findChildren<QLabel *>()) {
        const QString n = l->objectName();
        // The order of these tests is part of the rule. "Label_Right_BJ_bt2" ends in 2 and would
        // turn yellow as a volume if the captions were not caught first; the endsWith("2") test
        // below is meant for the bid and ask volumes.
        if (n.contains(QStringLiteral("_bt")) || n.endsWith(QStringLiteral("S0")) || n.endsWith(QStringLiteral("B0")))
            kline::SetTextColour(l, t.label_bt);
        else if (n == QStringLiteral("Label_Right_BJ_zs") || n == QStringLiteral("Label_Right_BJ_xs") ||
                 n == QStringLiteral("Label_Right_BJ_cc") || n.endsWith(QStringLiteral("2")))
            kline::SetTextColour(l, t.yellow_color);
        else if (n == QStringLiteral("Label_Right_BJ_js") || n == QStringLiteral("Label_Right_BJ_zj"))
            kline::SetTextColour(l, QColor(128, 128, 128));
        else if (n.startsWith(QStringLiteral("Label_Tick_")) || isValueLabel(n))
            // A price not yet compared with the settlement (the "--" before the first quote) reads
            // in the theme's plain value colour, never in the platform's default text colour.
            kline::SetTextColour(l, t.label_bt_white);
    }
    // The prices shown keep telling a rise from a fall, in the new theme's colours, without
    // waiting for the next quote.
    for (const auto &[label, up] : directions_)
        kline::SetTextColour(label, directionColour(up));
}

// ---------------------------------------------------------------- tick list

namespace {

constexpr int kCellPadding = 3;   // text inset of a cell
constexpr int kHeaderPadding = 2; // text inset of a caption

const char *const kTickCaptions[5] = {"时间", "价格", "现手", "增仓", "性质"};

// The captions strip above the rows: form colour, a line above and below, captions in label_bt.
class TTickHeader : public QWidget {
public:
    explicit TTickHeader(TKlineTickList *list) : QWidget(list), list_(list)
    {
        setObjectName(QStringLiteral("TreeList1_Header"));
        // The attribute tells Qt not to clear the background first, so paintEvent has to cover the
        // whole widget, which its fillRect does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TThemeColors &t = list_->Theme();
        QPainter p(this);
        p.fillRect(rect(), t.form_color);
        p.setPen(t.splitter_color);
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        p.setPen(t.label_bt);
        // Font and column widths are read from the list at each paint, so the captions stay above
        // their columns after FitColumns without any copy to keep in step.
        const QFont f = list_->font();
        const int y = (height() - chartTextHeight(f)) / 2;
        int x = 0;
        for (int c = 0; c < 5; ++c) {
            const int w = list_->columnWidth(c);
            // Clipping to the column keeps a caption from running into its neighbour when the
            // column is too narrow.
            p.setClipRect(QRect(x, 0, w, height()));
            drawChartText(&p, x + kHeaderPadding, y, f, QString::fromUtf8(kTickCaptions[c]));
            x += w;
        }
    }

private:
    TKlineTickList *list_;
};

} // namespace

TKlineTickList::TKlineTickList(TThemeSource theme, QWidget *parent)
    : QAbstractScrollArea(parent), theme_(std::move(theme))
{
    setObjectName(QStringLiteral("TreeList1"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every paint fills its rows itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // The header has to exist before FitColumns and before any resize, as both set its geometry
    // without a null check. It is a child of the list, not of the viewport, so it stays put when
    // the rows scroll.
    header_ = new TTickHeader(this);
    // Each pass after the full load trims a row: the range moves while the handle mostly stays put.
    setVerticalScrollBar(new vt::SteadyScrollBar(Qt::Vertical, this));
    verticalScrollBar()->setSingleStep(1);
    // The style fills the whole bar, so its repaint need not repaint the list's frame and the bar's
    // container under it too.
    verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    FitColumns();
    hide(); // the first fill shows it
}

int TKlineTickList::rowHeight() const
{
    return chartTextHeight(font()) + 4;
}

int TKlineTickList::headerHeight() const
{
    return chartTextHeight(font()) + 6;
}

// Counts whole rows only: a viewport 205 pixels high with rows of 20 gives 10. The minimum of 1
// keeps the page step usable while the viewport is still smaller than a row.
int TKlineTickList::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

QString TKlineTickList::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= 5)
        return {};
    return rows_[size_t(row)].cells[column];
}

QStringList TKlineTickList::rowTexts() const
{
    QStringList out;
    out.reserve(rowCount());
    for (const Row &r : rows_)
        out.append(QStringList(std::begin(r.cells), std::end(r.cells)).join(QLatin1Char('\t')));
    return out;
}

int TKlineTickList::rowAt(int y) const
{
    // Needed because integer division rounds toward zero: y = -5 would otherwise give the top row.
    if (y < 0)
        return -1;
    const int row = verticalScrollBar()->value() + y / rowHeight();
    return row < rowCount() ? row : -1;
}

// For an empty list this is the id the next row will get. The first deal appended then becomes the
// top row under the same id, so showMoved sees no shift and simply paints the new row.
std::uint64_t TKlineTickList::topId() const
{
    if (rows_.empty())
        return nextId_;
    const int top = std::clamp(verticalScrollBar()->value(), 0, rowCount() - 1);
    return rows_[size_t(top)].id;
}

// The scroll value counts rows, not pixels: 51 rows with 10 in view give a range of 0 to 41.
// Shrinking the range can make Qt change the value, so the callers set quietScroll_ around this.
void TKlineTickList::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int shown = visibleRows();
    bar->setPageStep(shown);
    bar->setRange(0, std::max(0, rowCount() - shown));
}

// Only stores the formatted row; scroll range and repaint are left to the caller. A time of six or
// more characters gets colons, "093015" becoming "09:30:15", and a shorter one is kept as it is.
// The ids must stay consecutive, because showMoved takes a difference of ids as a distance in
// rows.
void TKlineTickList::AddTickRow(const TTickRow &row, const std::string &priceFormat)
{
    const std::string &t = row.time;
    const QString time = t.size() >= 6 ? q(t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2)) : q(t);
    rows_.push_back({nextId_++,
                     {time, q(vt::formatFloat(priceFormat, row.price)), QString::number(row.volume),
                      QString::number(row.oiChange), QString::fromStdString(row.nature)}});
}

void TKlineTickList::FillAll(const std::vector<TTickRow> &rows, const std::string &priceFormat)
{
    fill(rows.data(), rows.data() + rows.size(), priceFormat);
}

void TKlineTickList::CatchUp(const std::vector<TTickRow> &rows, bool replace, const std::string &priceFormat)
{
    // Read before anything is changed. With 51 rows or fewer the bound is 51; with 200 it is 199,
    // so successive catch-ups bring a long list down by a row each, even when they carry more than
    // one deal.
    const int bound = std::max(kKeptRows + 1, rowCount() - 1);
    const TTickRow *first = rows.data(), *last = rows.data() + rows.size();
    if (!replace) {
        appendDeals(first, last, priceFormat, bound);
        return;
    }
    // Only the newest deals are kept when the replacement is longer than the bound.
    if (last - first > bound)
        first = last - bound;
    fill(first, last, priceFormat);
}

// Replaces all rows and scrolls to the newest. nextId_ is not reset, so the new rows never share
// an id with the old ones. The whole viewport is repainted, which makes the blit of showMoved
// unnecessary here.
void TKlineTickList::fill(const TTickRow *first, const TTickRow *last, const std::string &priceFormat)
{
    show();
    rows_.clear();
    rows_.reserve(std::max<size_t>(size_t(last - first), 52));
    for (const TTickRow *r = first; r != last; ++r)
        AddTickRow(*r, priceFormat);
    quietScroll_ = true;
    updateScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    quietScroll_ = false;
    viewport()->update();
}

void TKlineTickList::clear()
{
    rows_.clear();
    quietScroll_ = true;
    updateScrollRange();
    quietScroll_ = false;
    viewport()->update();
}

void TKlineTickList::AppendDeal(const TTickRow &row, const std::string &priceFormat)
{
    // One deal never needs more than the pass's trim.
    appendDeals(&row, &row + 1, priceFormat, std::max(rowCount(), kKeptRows + 1));
}

// Trims one row, appends, cuts down to bound, then moves the view. Example with 51 rows, 10 in
// view and the bar at its maximum of 41: the oldest row goes, the new deal brings the count back
// to 51, the bar stays at 41, and the top id rises by one, so the pixels move up one row. With the
// bar at 5 it goes to 4 and the same rows stay in view.
void TKlineTickList::appendDeals(const TTickRow *first, const TTickRow *last, const std::string &priceFormat, int bound)
{
    QScrollBar *bar = verticalScrollBar();
    // Position, top id and next id are taken before any row changes; afterwards there would be no
    // telling whether the user was at the newest row or which rows had already been painted.
    const bool following = bar->value() >= bar->maximum();
    const std::uint64_t oldTop = topId(), oldEnd = nextId_;
    int value = bar->value();
    bool moved = false;
    // Deals that would go again at once are not added at all.
    if (last - first > bound)
        first = last - bound;
    // Happens even when no deals were passed, so a pass without news still shortens a long list.
    if (overlong()) {
        rows_.erase(rows_.begin());
        value = std::max(0, value - 1); // the rows the user looks at stay in view
        moved = true;
    }
    // Deals with a time of three characters or fewer are skipped. If nothing was trimmed or added,
    // moved stays false and the scroll bar is left alone.
    for (const TTickRow *row = first; row != last; ++row)
        if (row->time.size() > 3) {
            AddTickRow(*row, priceFormat);
            moved = true;
        }
    // Each row removed at the front lowers the remaining indexes by one, so the scroll value drops
    // by the same number, but not below 0.
    if (const int excess = rowCount() - bound; excess > 0) {
        rows_.erase(rows_.begin(), rows_.begin() + excess);
        value = std::max(0, value - excess);
    }
    if (prevSettle != paintedSettle_)
        viewport()->update(); // the prices' colours follow the new reference
    if (!moved)
        return;
    quietScroll_ = true;
    updateScrollRange();
    bar->setValue(following ? bar->maximum() : value);
    quietScroll_ = false;
    showMoved(oldTop, oldEnd);
}

// Relies on rows being removed only from the front and added only at the back, which keeps the ids
// in the list gapless.
void TKlineTickList::showMoved(std::uint64_t oldTop, std::uint64_t oldEnd)
{
    const int h = rowHeight();
    const int inView = visibleRows() + 1; // the part-shown row under the whole ones as well
    const std::uint64_t newTop = topId();
    if (newTop != oldTop) {
        // Signed, so a move either way can be measured. Once the shift reaches the rows in view,
        // nothing painted can be reused and everything is repainted. A positive shift means later
        // rows are on top, so the pixels go up, hence the minus sign.
        const long long shift = (long long)newTop - (long long)oldTop;
        if (shift >= inView || -shift >= inView) {
            viewport()->update();
            return;
        }
        viewport()->scroll(0, int(-shift * h)); // the uncovered strip is painted
    }
    // Rows that arrived into inView that were painted empty.
    const int top = verticalScrollBar()->value();
    // The blit uncovers nothing when a new row falls into blank space below a short list. Rows
    // with an id from oldEnd on have not been painted yet, so their slots are marked one by one.
    for (int s = 0; s < inView && top + s < rowCount(); ++s)
        if (rows_[size_t(top + s)].id >= oldEnd)
            viewport()->update(QRect(0, s * h, viewport()->width(), h));
}

// Handles moves by the user. Qt passes the old value minus the new one, here in rows, so scrolling
// down one row gives -1 and shifts the pixels up by one row height.
void TKlineTickList::scrollContentsBy(int, int dy)
{
    if (quietScroll_ || dy == 0)
        return;
    viewport()->scroll(0, dy * rowHeight());
}

void TKlineTickList::paintEvent(QPaintEvent *event)
{
    const TThemeColors &t = theme_();
    QPainter p(viewport());
    const QRect area = event->rect();
    p.fillRect(area, t.form_color);
    const int h = rowHeight();
    const QFont f = font();
    const int textTop = (h - chartTextHeight(f)) / 2;
    const int top = verticalScrollBar()->value();
    // Only the rows touched by the exposed area are drawn. With rows of 20, top at 41 and an area
    // from y 40 to 59, just row 43 is painted. The background fill above covers the space below
    // the last row.
    const int first = top + std::max(0, area.top() / h);
    const int last = std::min(rowCount() - 1, top + area.bottom() / h);
    for (int r = first; r <= last; ++r) {
        const int y = (r - top) * h;
        int x = 0;
        for (int c = 0; c < 5; ++c) {
            const QString &text = rows_[size_t(r)].cells[c];
            const QColor colour = kline::TickCellColour(c, text, prevSettle, t);
            p.setPen(colour.isValid() ? colour : t.tableview_content_text_color);
            p.setClipRect(QRect(x, y, widths_[size_t(c)], h));
            drawChartText(&p, x + kCellPadding, y + textTop, f, text);
            x += widths_[size_t(c)];
        }
    }
    // appendDeals compares this with prevSettle to see whether the prices in view still have the
    // right colours; assigning prevSettle alone repaints nothing.
    paintedSettle_ = prevSettle;
}

void TKlineTickList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect r = contentsRect();
    header_->setGeometry(r.left(), r.top(), viewport()->width(), headerHeight());
    // Has to be read before the range changes. If the view shrinks from 10 to 8 rows of 51, the
    // maximum goes from 41 to 43, and a list left at 41 would hide the two newest deals.
    const bool following = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    quietScroll_ = true;
    updateScrollRange();
    if (following)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    quietScroll_ = false;
    viewport()->update();
}

void TKlineTickList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Column widths and the header's height depend on the font, so they are measured again.
    if (event->type() == QEvent::FontChange)
        FitColumns();
}

void TKlineTickList::ApplyTheme()
{
    const TThemeColors &t = theme_();
    // Opaque in the list's own colour: a new deal repaints the list, not the column under it too.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.form_color);
    pal.setColor(QPalette::Base, t.form_color);
    setPalette(pal);
    setAutoFillBackground(true);
    vt::paletteScrollBar(verticalScrollBar(), t.form_color, t.splitter_color, t.label_bt);
    FitColumns();
    header_->update();
    viewport()->update();
}

void TKlineTickList::FitColumns()
{
    // Each column as wide as its header or its widest usual cell in the list's own font, whichever
    // is wider, plus the padding.
    const QFont f = font();
    const char *samples[5] = {"00:00:00", "00000.0", "000", "-000", "空平"};
    // The 6 leaves kCellPadding, 3 pixels, on either side of the widest sample. A longer text does
    // not widen the column; paintEvent clips it.
    for (int c = 0; c < 5; ++c)
        widths_[size_t(c)] = std::max(chartTextWidth(f, QString::fromUtf8(kTickCaptions[c])),
                                      chartTextWidth(f, QString::fromUtf8(samples[c]))) +
                             6;
    // Reserves the strip above the viewport in which the header is placed, so the rows' y
    // coordinates start at 0 below the captions.
    setViewportMargins(0, headerHeight(), 0, 0);
    const QRect r = contentsRect();
    header_->setGeometry(r.left(), r.top(), viewport()->width(), headerHeight());
    header_->update();
    viewport()->update();
}
