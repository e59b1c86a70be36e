#include "kline/Klinetip.h"

#include "chart/Chart.h"
#include "chart/TipColumn.h"
#include "common/Commk.h"
#include "kline/Klinecontrols.h"
#include "platform/Numbers.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kline {

namespace {

QString priceText(double v, const std::string &priceFormat)
{
    return QString::fromStdString(vt::formatFloat(priceFormat, v));
}

// The change of a close against the close before it, and that change in per cent of it.
struct TBarChange {
    double change = 0, percent = 0;
};
TBarChange changeAt(const TKSeries &bars, size_t i)
{
    const double close = bars.Close[i];
    const double prev = i > 0 ? bars.Close[i - 1] : close;
    const double change = close - prev;
    return {change, prev > 0.000001 ? change * 100 / prev : 0};
}

QString changeText(double change, const std::string &priceFormat)
{
    return (change >= 0 ? QStringLiteral("▲") : QStringLiteral("▼")) + priceText(change, priceFormat);
}

QString percentText(double percent)
{
    return QString::fromStdString(vt::formatFloat("+0.00;-0.00;", percent)) + QLatin1Char('%');
}

} // namespace

std::optional<TTipTexts> TipTextsAt(const TKSeries &bars, int index, const std::string &priceFormat)
{
    const size_t i = size_t(index);
    if (index < 0 || i >= bars.Close.size() || i >= bars.RawTime().size() || i >= bars.Open.size() ||
        i >= bars.High.size() || i >= bars.Low.size() || bars.RawTime()[i].size() != 10)
        return std::nullopt;
    auto q = [](const std::string &s) { return QString::fromStdString(s); };
    const TBarChange c = changeAt(bars, i);
    TTipTexts t;
    t.date = q(TimeCodeToDateText(bars.RawTime()[i]));
    t.time = q(TimeCodeToTimeText(bars.RawTime()[i]));
    t.open = priceText(bars.Open[i], priceFormat);
    t.high = priceText(bars.High[i], priceFormat);
    t.low = priceText(bars.Low[i], priceFormat);
    t.close = priceText(bars.Close[i], priceFormat);
    t.up = c.change >= 0;
    t.change = changeText(c.change, priceFormat);
    t.percent = percentText(c.percent);
    t.volume = i < bars.Volume.size() ? QString::number(bars.Volume[i]) : QString();
    t.openInterest = i < bars.OpenInterest.size() ? QString::number(bars.OpenInterest[i]) : QString();
    return t;
}

std::vector<QString> WidestTipTexts(const TKSeries &bars, const std::string &priceFormat)
{
    const size_t n = bars.Close.size();
    if (n == 0)
        return {};
    const QString pattern = QString::fromStdString(priceFormat);
    std::vector<QString> texts;
    auto add = [&](std::vector<QString> more) { texts.insert(texts.end(), more.begin(), more.end()); };
    add(extremeTexts(pattern, bars.Low));
    add(extremeTexts(pattern, bars.High));
    TBarChange lo, hi;
    for (size_t i = 0; i < n; ++i) {
        const TBarChange c = changeAt(bars, i);
        if (!std::isfinite(c.change) || !std::isfinite(c.percent))
            continue;
        lo = {std::min(lo.change, c.change), std::min(lo.percent, c.percent)};
        hi = {std::max(hi.change, c.change), std::max(hi.percent, c.percent)};
    }
    for (const TBarChange &c : {lo, hi}) {
        texts.push_back(changeText(c.change, priceFormat));
        texts.push_back(percentText(c.percent));
    }
    for (const std::vector<int32_t> *v : {&bars.Volume, &bars.OpenInterest})
        if (!v->empty()) {
            const auto [a, b] = std::minmax_element(v->begin(), v->end());
            texts.push_back(QString::number(*a));
            texts.push_back(QString::number(*b));
        }
    return texts;
}

} // namespace kline

namespace {

const char *const kValueNames[] = {"Label_TS_open", "Label_TS_high", "Label_TS_low", "Label_TS_close",
                                   "Label_TS_zd",   "Label_TS_zdf",  "Label_TS_vol", "Label_TS_position"};
const char *const kCaptions[] = {"开盘", "最高", "最低", "收盘", "涨跌", "涨幅", "量", "持仓"};

// The value column's design width, the captions' in one column and the gap between two columns.
constexpr int kValueWidth = 74, kCaptionWidth = 50, kColumnGap = 6;

// The panel's height for its layout: one column of eight rows under the title and a row for the
// date and time, with a line's room and a little more under the last row as designed; or two
// columns of four rows under a title row that holds the date and time too, closed up below.
struct TTipRows {
    bool two;
    int firstRow() const { return two ? 20 : 40; }
    int rows() const { return two ? 4 : 8; }
    int below() const { return two ? 18 : 22; } // from the last row's top to the panel's border
    int height(int pitch) const { return firstRow() + (rows() - 1) * pitch + below() + 2; }
    int pitchFor(int room) const { return std::clamp((room - height(0)) / (rows() - 1), 15, 18); }
};

// The title and its "×" stay out of the theme, but the panel takes the theme's chart ground: black,
// white or navy. Grey RGB(140, 140, 140), a colour of no theme, reads at 3.3:1 or better on each of
// them, so the close mark is always seen.
const QColor kTitleColour(140, 140, 140);

QWidget *fillPanel(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAutoFillBackground(true);
    return w;
}

} // namespace

TKlineTipPanel::TKlineTipPanel(QWidget *parent, TChart *home) : QWidget(parent), home_(home)
{
    setObjectName(QStringLiteral("Panel_TS"));
    setAutoFillBackground(true);
    setGeometry(10, 40, 130, 190);
    ownPlace_ = pos();
    hide();
    auto label = [](QWidget *p, const char *name, const QString &text = QString()) {
        auto *l = new QLabel(text, p);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Label_TS_title = label(this, "Label_TS_title");
    QLabel *close = label(this, "Label_TS_title_Close", QStringLiteral("×"));
    for (QLabel *l : {Label_TS_title, close})
        kline::SetTextColour(l, kTitleColour);
    label(this, "Label_TS_date");
    label(this, "Label_TS_time");
    left_ = fillPanel(this, "Panel_TS_Left");
    right_ = fillPanel(this, "Panel_TS_Right");
    // Captions and values in the same order, one row each.
    for (int r = 0; r < 8; ++r) {
        captions_.push_back(label(left_, "", QString::fromUtf8(kCaptions[r])));
        values_.push_back(label(right_, kValueNames[r]));
    }
    valueWidth_ = kValueWidth;
    layoutRows();
    installEventFilter(this);
    for (QLabel *l : findChildren<QLabel *>())
        l->installEventFilter(this);
    if (home_) {
        homeObject_ = home_;
        home_->installEventFilter(this);
    }
}

void TKlineTipPanel::layoutRows()
{
    const TTipRows layout{twoColumns_};
    const int rowHeight = std::min(16, pitch_);
    int caption = kCaptionWidth, width = 0;
    if (twoColumns_) {
        // Captions of two characters, each column's as wide as its widest and a gap.
        caption = 0;
        for (const QLabel *l : captions_)
            caption = std::max(caption, QFontMetrics(l->font()).horizontalAdvance(l->text()) + 6);
    }
    for (int r = 0; r < 8; ++r) {
        // One column: the captions in Panel_TS_Left beside the values in Panel_TS_Right; two: the
        // first four rows in Panel_TS_Left beside the last four in Panel_TS_Right.
        const bool second = twoColumns_ && r >= 4;
        const int y = (r % layout.rows()) * pitch_;
        QLabel *c = captions_[size_t(r)], *v = values_[size_t(r)];
        QWidget *const valueColumn = twoColumns_ && !second ? left_ : right_;
        if (c->parentWidget() != (second ? right_ : left_))
            c->setParent(second ? right_ : left_);
        if (v->parentWidget() != valueColumn)
            v->setParent(valueColumn);
        c->setGeometry(0, y, caption, rowHeight);
        v->setGeometry(twoColumns_ ? caption : 0, y, valueWidth_, rowHeight);
    }
    const int rowsHeight = layout.height(pitch_) - layout.firstRow() - 2;
    if (twoColumns_) {
        const int column = caption + valueWidth_;
        left_->setGeometry(2, layout.firstRow(), column, rowsHeight);
        right_->setGeometry(left_->x() + column + kColumnGap, layout.firstRow(), column, rowsHeight);
        width = right_->x() + column + 2;
    } else {
        left_->setGeometry(2, layout.firstRow(), kCaptionWidth, rowsHeight);
        right_->setGeometry(left_->x() + kCaptionWidth + 2, layout.firstRow(), valueWidth_, rowsHeight);
        width = right_->x() + valueWidth_ + 2;
    }
    for (const std::vector<QLabel *> *v : {&captions_, &values_})
        for (QLabel *l : *v)
            if (l->isHidden()) // one moved to the other column
                l->show();
    resize(width, layout.height(pitch_));
    QLabel *close = findChild<QLabel *>(QStringLiteral("Label_TS_title_Close"));
    QLabel *date = Value("Label_TS_date"), *time = Value("Label_TS_time");
    close->setGeometry(width - 18, 2, 14, 16);
    if (twoColumns_) {
        // The date and the time at the title row's right end, before the close mark.
        const int tw = widestNumberWidth(time->font(), QStringLiteral("00:00")) + 2;
        const int dw = widestNumberWidth(date->font(), QStringLiteral("00/00/00")) + 2;
        time->setGeometry(close->x() - 4 - tw, 2, tw, 16);
        date->setGeometry(time->x() - 6 - dw, 2, dw, 16);
        Label_TS_title->setGeometry(4, 2, std::max(0, date->x() - 10), 16);
    } else {
        date->setGeometry(4, 20, 60, 16);
        time->setGeometry(70, 20, 56, 16);
        Label_TS_title->setGeometry(4, 2, width - 26, 16);
    }
}

void TKlineTipPanel::FitTo(const TKSeries &bars, const std::string &priceFormat)
{
    const int width = fitValueColumn(values_, kline::WidestTipTexts(bars, priceFormat), kValueWidth, 2);
    if (width == valueWidth_)
        return;
    valueWidth_ = width;
    layoutRows();
}

QLabel *TKlineTipPanel::Value(const char *name) const
{
    return findChild<QLabel *>(QString::fromLatin1(name));
}

void TKlineTipPanel::Fill(const TKSeries &bars, int index, const std::string &priceFormat, const QColor &up,
                          const QColor &down)
{
    const auto t = kline::TipTextsAt(bars, index, priceFormat);
    if (!t)
        return;
    const QString *texts[] = {&t->date,  &t->time,   &t->open,    &t->high,   &t->low,
                              &t->close, &t->change, &t->percent, &t->volume, &t->openInterest};
    const char *names[] = {"Label_TS_date",  "Label_TS_time", "Label_TS_open", "Label_TS_high", "Label_TS_low",
                           "Label_TS_close", "Label_TS_zd",   "Label_TS_zdf",  "Label_TS_vol",  "Label_TS_position"};
    for (int k = 0; k < 10; ++k)
        if (QLabel *l = Value(names[k]))
            l->setText(*texts[k]);
    for (const char *n : {"Label_TS_zd", "Label_TS_zdf"})
        if (QLabel *l = Value(n))
            kline::SetTextColour(l, t->up ? up : down);
}

void TKlineTipPanel::ClearValues()
{
    for (const char *n : {"Label_TS_date", "Label_TS_time"})
        Value(n)->clear();
    for (const char *n : kValueNames)
        Value(n)->clear();
}

void TKlineTipPanel::ApplyTheme(const QColor &fill, const QColor &textColour, const QColor &borderColour)
{
    border_ = borderColour;
    update();
    for (QWidget *w : {static_cast<QWidget *>(this), findChild<QWidget *>(QStringLiteral("Panel_TS_Left")),
                       findChild<QWidget *>(QStringLiteral("Panel_TS_Right"))}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, fill);
        w->setPalette(p);
    }
    for (QLabel *l : findChildren<QLabel *>())
        if (!l->objectName().contains(QStringLiteral("_title")))
            kline::SetTextColour(l, textColour);
}

QPoint TKlineTipPanel::HomePlace() const
{
    const QWidget *p = parentWidget();
    if (!p || !home_ || !p->isAncestorOf(home_))
        return pos();
    // The price pane writes each support and resistance price from 8 pixels off its left end, in
    // 宋体 9: room for a price of six digits and two decimals, and a gap.
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    const int column = 8 + QFontMetrics(font).horizontalAdvance(QStringLiteral("000000.00")) + 6;
    const QRect plot = home_->chartRect();
    const QPoint at = home_->mapTo(p, QPoint(std::max(plot.left(), column), plot.top() + 2));
    return {std::clamp(at.x(), 0, std::max(0, p->width() - width())),
            std::clamp(at.y(), 0, std::max(0, p->height() - height()))};
}

void TKlineTipPanel::FitRows(int room)
{
    // Eight rows closer together (down to a line of text each) on a pane lower than the design's;
    // on a pane lower still, four rows of two: the panel then ends inside its pane instead of
    // hiding the next pane's legends.
    const bool two = TTipRows{false}.height(15) > room;
    const int pitch = TTipRows{two}.pitchFor(room);
    if (two == twoColumns_ && pitch == pitch_)
        return;
    twoColumns_ = two;
    pitch_ = pitch;
    layoutRows();
}

void TKlineTipPanel::goHome()
{
    if (home_) {
        const QRect plot = home_->chartRect();
        FitRows(plot.bottom() - plot.top() - 2);
    }
    ownPlace_ = HomePlace();
    move(ownPlace_);
}

void TKlineTipPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!placed_)
        goHome();
}

void TKlineTipPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (pos() != ownPlace_)
        placed_ = true;
}

void TKlineTipPanel::paintEvent(QPaintEvent *)
{
    if (!border_.isValid())
        return;
    QPainter p(this);
    p.setPen(border_);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TKlineTipPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A pane resized under the panel on screen (the window maximised or restored): the panel takes
    // the pane's new height and its home there.
    if (event->type() == QEvent::Resize && watched == homeObject_) {
        if (isVisible() && !placed_) {
            home_->layoutAxes();
            goHome();
        }
        return QWidget::eventFilter(watched, event);
    }
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || (w != this && !isAncestorOf(w)))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (w->objectName() == QStringLiteral("Label_TS_title_Close")) {
            hide(); // the crosshair stays as it is
            return true;
        }
        dragFrom_ = static_cast<QMouseEvent *>(event)->position().toPoint();
        dragging_ = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragging_ || !parentWidget())
            break;
        const QPoint d = static_cast<QMouseEvent *>(event)->position().toPoint() - dragFrom_;
        const QWidget *p = parentWidget();
        const int left = std::clamp(x() + d.x(), 0, std::max(0, p->width() - width()));
        const int top = std::clamp(y() + d.y(), 0, std::max(0, p->height() - height()));
        move(left, top);
        return true;
    }
    case QEvent::MouseButtonRelease: dragging_ = false; return true;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
