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

QString priceText(double v, const std::string &priceFormat) { return QString::fromStdString(vt::formatFloat(priceFormat, v)); }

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
    if (index < 0 || i >= bars.Close.size() || i >= bars.RawTime.size() || i >= bars.Open.size() ||
        i >= bars.High.size() || i >= bars.Low.size() || bars.RawTime[i].size() != 10)
        return std::nullopt;
    auto q = [](const std::string &s) { return QString::fromStdString(s); };
    const TBarChange c = changeAt(bars, i);
    TTipTexts t;
    t.date = q(TimeCodeToDateText(bars.RawTime[i]));
    t.time = q(TimeCodeToTimeText(bars.RawTime[i]));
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

const char *const kValueNames[] = {"Label_TS_open", "Label_TS_high", "Label_TS_low",  "Label_TS_close",
                                   "Label_TS_zd",   "Label_TS_zdf",  "Label_TS_vol",  "Label_TS_position"};
const char *const kCaptions[] = {"开盘", "最高", "最低", "收盘", "涨跌", "涨幅", "量", "持仓"};

// The value column's design width, and where the rows start below the title, date and time.
constexpr int kValueWidth = 74, kFirstRow = 40;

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
    Label_TS_title->setGeometry(4, 2, 104, 16);
    QLabel *close = label(this, "Label_TS_title_Close", QStringLiteral("×"));
    close->setGeometry(112, 2, 14, 16);
    for (QLabel *l : {Label_TS_title, close})
        kline::SetTextColour(l, kTitleColour);
    label(this, "Label_TS_date")->setGeometry(4, 20, 60, 16);
    label(this, "Label_TS_time")->setGeometry(70, 20, 56, 16);
    QWidget *left = fillPanel(this, "Panel_TS_Left");
    QWidget *right = fillPanel(this, "Panel_TS_Right");
    left->setGeometry(2, kFirstRow, 50, 148);
    right->setGeometry(54, kFirstRow, kValueWidth, 148);
    // Captions and values in the same order, one row each.
    for (int r = 0; r < 8; ++r) {
        label(left, "", QString::fromUtf8(kCaptions[r]))->setGeometry(0, r * 18, 50, 16);
        label(right, kValueNames[r])->setGeometry(0, r * 18, kValueWidth, 16);
    }
    installEventFilter(this);
    for (QLabel *l : findChildren<QLabel *>())
        l->installEventFilter(this);
}

void TKlineTipPanel::FitTo(const TKSeries &bars, const std::string &priceFormat)
{
    std::vector<QLabel *> column;
    for (const char *n : kValueNames)
        column.push_back(Value(n));
    const int width = fitValueColumn(column, kline::WidestTipTexts(bars, priceFormat), kValueWidth, 2);
    QWidget *right = findChild<QWidget *>(QStringLiteral("Panel_TS_Right"));
    if (!right || right->width() == width)
        return;
    right->resize(width, right->height());
    const int panel = right->x() + width + 2;
    resize(panel, height());
    if (QLabel *close = findChild<QLabel *>(QStringLiteral("Label_TS_title_Close")))
        close->move(panel - 18, close->y());
    Label_TS_title->resize(panel - 26, Label_TS_title->height());
}

QLabel *TKlineTipPanel::Value(const char *name) const { return findChild<QLabel *>(QString::fromLatin1(name)); }

void TKlineTipPanel::Fill(const TKSeries &bars, int index, const std::string &priceFormat, const QColor &up,
                          const QColor &down)
{
    const auto t = kline::TipTextsAt(bars, index, priceFormat);
    if (!t)
        return;
    const QString *texts[] = {&t->date, &t->time, &t->open, &t->high, &t->low, &t->close,
                              &t->change, &t->percent, &t->volume, &t->openInterest};
    const char *names[] = {"Label_TS_date", "Label_TS_time", "Label_TS_open", "Label_TS_high",
                           "Label_TS_low",  "Label_TS_close", "Label_TS_zd",  "Label_TS_zdf",
                           "Label_TS_vol",  "Label_TS_position"};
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
    // Rows closer together (down to a line of text each) on a pane too low for the design's: the
    // panel then ends above the next pane's legend strip instead of hiding it.
    const int pitch = std::clamp((room - kFirstRow - 2 - 22) / 7, 15, 18);
    auto *left = findChild<QWidget *>(QStringLiteral("Panel_TS_Left"));
    auto *right = findChild<QWidget *>(QStringLiteral("Panel_TS_Right"));
    if (!left || !right)
        return;
    const int rows = 7 * pitch + 22;
    for (QWidget *column : {left, right}) {
        column->resize(column->width(), rows);
        int r = 0;
        for (QObject *o : column->children())
            if (auto *l = qobject_cast<QLabel *>(o))
                l->setGeometry(0, r++ * pitch, l->width(), std::min(16, pitch));
    }
    resize(width(), kFirstRow + rows + 2);
}

void TKlineTipPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (placed_)
        return;
    if (home_) {
        const QRect plot = home_->chartRect();
        FitRows(plot.bottom() - plot.top() - 2);
    }
    ownPlace_ = HomePlace();
    move(ownPlace_);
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
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
