#include "kline/Klinequote.h"

#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

void setTextColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// Every value label of the block in the order the update writes them.
const char *const kValueLabels[] = {"Label_Tick_New",      "Label_Right_WT_B1",  "Label_Right_WT_B2",
                                    "Label_Right_WT_S1",   "Label_Right_WT_S2",  "Label_Right_BJ_open",
                                    "Label_Right_BJ_zs",   "Label_Right_BJ_xs",  "Label_Right_BJ_cc",
                                    "Label_Right_BJ_js",   "Label_Right_BJ_zj",  "Label_Tick_Zd",
                                    "Label_Tick_Zdf",      "Label_Right_BJ_high", "Label_Right_BJ_low"};

// Colours the cells by column as they are painted: time, volume and nature fixed, the open-interest
// change by its sign, the price against the previous settlement.
class TTickCellDelegate : public QStyledItemDelegate {
public:
    explicit TTickCellDelegate(TKlineTickList *list) : QStyledItemDelegate(list), list_(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(o, index);
        const QColor c = kline::TickCellColour(index.column(), o->text, list_->prevSettle, list_->Theme());
        if (c.isValid())
            o->palette.setColor(QPalette::Text, c);
    }

private:
    TKlineTickList *list_;
};

} // namespace

QColor kline::TickCellColour(int column, const QString &text, double prevSettle, const TThemeColors &t)
{
    switch (column) {
    case 0:
        return t.label_bt;
    case 1: {
        double p = 0;
        return vt::tryParseDouble(text.toStdString(), p) && prevSettle > p ? t.tableview_content_down
                                                                           : t.tableview_content_up;
    }
    case 2:
    case 4:
        return t.yellow_color;
    case 3:
        return text.contains(QLatin1Char('-')) ? t.tableview_content_down : t.tableview_content_up;
    default:
        return QColor();
    }
}

// ---------------------------------------------------------------- quote block

TKlineQuoteBlock::TKlineQuoteBlock(TThemeSource theme, QWidget *parent, bool indexBlock)
    : QWidget(parent), theme_(std::move(theme)), indexBlock_(indexBlock)
{
    setObjectName(QStringLiteral("Panel_Right_Quote"));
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
    QLabel *last = label(this, "Label_Tick_New", "0");
    QFont big = last->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    last->setFont(big);
    top2->addWidget(last);
    top2->addWidget(label(this, "Label_Tick_Zd", "0"));
    top2->addWidget(label(this, "Label_Tick_Zdf", "0"));
    top2->addStretch();
    v->addLayout(top2);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    grid->addWidget(label(this, "Label_Right_WT_S0", "卖出"), 0, 0);
    grid->addWidget(label(this, "Label_Right_WT_S1", "0"), 0, 1);
    grid->addWidget(label(this, "Label_Right_WT_S2", "0"), 0, 2);
    grid->addWidget(label(this, "Label_Right_WT_B0", "买入"), 1, 0);
    grid->addWidget(label(this, "Label_Right_WT_B1", "0"), 1, 1);
    grid->addWidget(label(this, "Label_Right_WT_B2", "0"), 1, 2);
    const char *pairs[8][2] = {{"Label_Right_BJ_bt1", "Label_Right_BJ_open"}, {"Label_Right_BJ_bt2", "Label_Right_BJ_zs"},
                               {"Label_Right_BJ_bt7", "Label_Right_BJ_high"}, {"Label_Right_BJ_bt3", "Label_Right_BJ_xs"},
                               {"Label_Right_BJ_bt8", "Label_Right_BJ_low"},  {"Label_Right_BJ_bt4", "Label_Right_BJ_cc"},
                               {"Label_Right_BJ_bt5", "Label_Right_BJ_js"},   {"Label_Right_BJ_bt6", "Label_Right_BJ_zj"}};
    const char *captions[8] = {"开盘", "总手", "最高", "现手", "最低", "持仓", "结算", "昨结"};
    for (int k = 0; k < 8; ++k) {
        const int row = 2 + k / 2, col = (k % 2) * 2;
        grid->addWidget(label(this, pairs[k][0], captions[k]), row, col);
        grid->addWidget(label(this, pairs[k][1], "0"), row, col + 1);
    }
    v->addLayout(grid);
    if (indexBlock_) {
        // An index has no book, no last deal and no settlement of its own.
        Label_Code->hide();
        Label_FullName->setAlignment(Qt::AlignCenter);
        top1->insertStretch(0);
        for (const char *n : {"Label_Right_WT_S0", "Label_Right_WT_S1", "Label_Right_WT_S2", "Label_Right_WT_B0",
                              "Label_Right_WT_B1", "Label_Right_WT_B2", "Label_Right_BJ_bt3", "Label_Right_BJ_xs",
                              "Label_Right_BJ_bt5", "Label_Right_BJ_js"})
            Value(n)->hide();
    }
}

void TKlineQuoteBlock::UpdateIndex(const TTickRecord &tick, const QString &name)
{
    if (std::isnan(tick.Open))
        return;
    try {
        auto price = [](double v) { return q(vt::formatFloat("0.00", v)); };
        auto set = [&](const char *n, const QString &t) { Value(n)->setText(t); };
        Label_FullName->setText(name);
        set("Label_Tick_New", price(tick.Last));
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
        const TThemeColors &t = theme_();
        // Equal counts as up; NaN reads as a fall.
        auto colour = [&](const char *n, bool up) { setTextColour(Value(n), up ? t.kup_color : t.kdown_color); };
        colour("Label_Right_BJ_open", tick.Open >= ref);
        colour("Label_Tick_New", tick.Last >= ref);
        colour("Label_Right_BJ_high", tick.High >= ref);
        colour("Label_Right_BJ_low", tick.Low >= ref);
        colour("Label_Tick_Zd", change >= 0);
        colour("Label_Tick_Zdf", change >= 0);
    } catch (...) {
        // Labels already written keep their new texts.
    }
}

QLabel *TKlineQuoteBlock::Value(const char *name) const { return findChild<QLabel *>(QString::fromLatin1(name)); }

void TKlineQuoteBlock::Reset(const std::string &code, const QString &name)
{
    Label_FullName->setText(name);
    Label_Code->setText(q(code));
    for (const char *n : kValueLabels)
        Value(n)->setText(QStringLiteral("0"));
}

void TKlineQuoteBlock::Update(const TQuoteSnapshot &quote, const std::string &code, const QString &nameWithMonth,
                              const std::string &priceFormat)
{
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
        const double ref = quote.PrevSettlement;
        const double change = quote.Last - ref;
        const double percent = ref > 0 ? change * 100 / ref : 0;
        set("Label_Tick_Zd", price(change));
        set("Label_Tick_Zdf", q(vt::formatFloat("+0.00;-0.00", percent)) + QLatin1Char('%'));
        set("Label_Right_BJ_high", price(quote.High));
        set("Label_Right_BJ_low", price(quote.Low));
        const TThemeColors &t = theme_();
        // Each price against the previous settlement on its own; NaN reads as a fall.
        auto colour = [&](const char *n, double v) {
            setTextColour(Value(n), v >= ref ? t.text_color_up : t.text_color_down);
        };
        colour("Label_Right_BJ_open", quote.Open);
        colour("Label_Right_WT_B1", quote.BidPrice[0]);
        colour("Label_Right_WT_S1", quote.AskPrice[0]);
        colour("Label_Tick_New", quote.Last);
        colour("Label_Right_BJ_high", quote.High);
        colour("Label_Right_BJ_low", quote.Low);
        const QColor lastColour = Value("Label_Tick_New")->palette().color(QPalette::WindowText);
        setTextColour(Value("Label_Tick_Zd"), lastColour);
        setTextColour(Value("Label_Tick_Zdf"), lastColour);
    } catch (...) {
        // Labels already written keep their new texts.
    }
}

void TKlineQuoteBlock::ApplyTheme()
{
    const TThemeColors &t = theme_();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, t.form_color);
    setPalette(p);
    setTextColour(Label_Code, t.yellow_color);
    setTextColour(Label_FullName, t.yellow_color);
    for (QLabel *l : findChildren<QLabel *>()) {
        const QString n = l->objectName();
        if (n.contains(QStringLiteral("_bt")) || n.endsWith(QStringLiteral("S0")) || n.endsWith(QStringLiteral("B0")))
            setTextColour(l, t.label_bt);
        else if (n == QStringLiteral("Label_Right_BJ_zs") || n == QStringLiteral("Label_Right_BJ_xs") ||
                 n == QStringLiteral("Label_Right_BJ_cc") || n.endsWith(QStringLiteral("2")))
            setTextColour(l, t.yellow_color);
        else if (n == QStringLiteral("Label_Right_BJ_js") || n == QStringLiteral("Label_Right_BJ_zj"))
            setTextColour(l, QColor(128, 128, 128));
    }
}

// ---------------------------------------------------------------- tick list

TKlineTickList::TKlineTickList(TThemeSource theme, QWidget *parent) : QTreeWidget(parent), theme_(std::move(theme))
{
    setObjectName(QStringLiteral("TreeList1"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setUniformRowHeights(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHeaderLabels({QString::fromUtf8("时间"), QString::fromUtf8("价格"), QString::fromUtf8("现手"),
                     QString::fromUtf8("增仓"), QString::fromUtf8("性质")});
    FitColumns();
    setItemDelegate(new TTickCellDelegate(this));
    hide(); // the first fill shows it
}

void TKlineTickList::AddTickRow(const TTickRow &row, const std::string &priceFormat)
{
    const std::string &t = row.time;
    const QString time = t.size() >= 6 ? q(t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2)) : q(t);
    auto *item = new QTreeWidgetItem({time, q(vt::formatFloat(priceFormat, row.price)), QString::number(row.volume),
                                      QString::number(row.oiChange), QString::fromStdString(row.nature)});
    addTopLevelItem(item);
}

void TKlineTickList::FillAll(const std::vector<TTickRow> &rows, const std::string &priceFormat)
{
    setUpdatesEnabled(false);
    show();
    clear();
    for (const TTickRow &r : rows)
        AddTickRow(r, priceFormat);
    setUpdatesEnabled(true);
    scrollToBottom();
}

void TKlineTickList::AppendDeal(const TTickRow &row, const std::string &priceFormat)
{
    QScrollBar *bar = verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    int value = bar->value();
    if (topLevelItemCount() > 50) {
        delete takeTopLevelItem(0);
        value = std::max(0, value - 1); // the rows the user looks at stay in view
    }
    if (row.time.size() > 3)
        AddTickRow(row, priceFormat);
    if (following)
        scrollToBottom();
    else
        bar->setValue(value);
}

void TKlineTickList::ApplyTheme()
{
    const TThemeColors &t = theme_();
    setStyleSheet(QStringLiteral("QTreeWidget { background: %1; color: %2; border: none; }"
                                 "QHeaderView::section { background: %1; color: %3; border: none;"
                                 " border-top: 1px solid %4; border-bottom: 1px solid %4; padding-left: 2px; }")
                      .arg(t.form_color.name(), t.tableview_content_text_color.name(), t.label_bt.name(),
                           t.splitter_color.name()));
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Opaque in the list's own colour: a new deal repaints the list, not the column under it too.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.form_color);
    setPalette(pal);
    setAutoFillBackground(true);
    FitColumns();
    viewport()->update();
}

void TKlineTickList::FitColumns()
{
    // Each column as wide as its header or its widest usual cell in the list's own font, whichever
    // is wider, plus the header's padding.
    const QFontMetrics fm(font());
    const char *samples[5] = {"00:00:00", "00000.0", "000", "-000", "空平"};
    for (int c = 0; c < 5; ++c)
        setColumnWidth(c, std::max(fm.horizontalAdvance(headerItem()->text(c)),
                                   fm.horizontalAdvance(QString::fromUtf8(samples[c]))) + 6);
}
