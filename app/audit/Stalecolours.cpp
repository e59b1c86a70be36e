// Colours of the theme shown before the last switch, left in a widget or on screen.
#include "app/audit/Checks.h"

#include "chart/Chart.h"
#include "chart/ChartSeries.h"

#include <QApplication>
#include <QRegularExpression>
#include <QWidget>

#include <set>

namespace vt::audit {

namespace {

// A series is told by its title, an untitled one by its name, so that a colour the design
// gives one series is not taken for another's.
QString seriesText(const QString &title, const QString &name)
{
    return title.isEmpty() ? name : title;
}

// Whether anything a series draws takes the series' own colour. A candle's body, wick and
// outline take the rising or falling colour, the candle's own or the pen's; points, bars, volume
// sticks, donut slices and an area without a top line take each point's own colour where it
// has one.
// A series of those kinds whose every point carries its own colour (an empty one that says its
// points will) shows none of the series' colour, unless its legend entry does.
bool showsOwnColour(const TChart &chart, const TChartSeries &s)
{
    if (chart.legendVisible() && !s.title().isEmpty())
        return true;
    switch (s.kind()) {
    case TChartSeries::kCandle: return false;
    case TChartSeries::kArea:
        if (s.pen().visible)
            return true;
        break;
    case TChartSeries::kPoint:
    case TChartSeries::kBar:
    case TChartSeries::kHorizBar:
    case TChartSeries::kVolume:
    case TChartSeries::kDonut: break;
    default: return true;
    }
    if (s.count() == 0)
        return !s.colorEachPoint();
    for (int i = 0; i < s.count(); ++i)
        if (!s.valueColor(i).isValid())
            return true;
    return false;
}

QColor parseSheetColour(const QString &text)
{
    if (text.startsWith(QLatin1Char('#')))
        return QColor(text);
    static const QRegularExpression nums(QStringLiteral("\\d+"));
    QList<int> v;
    for (auto it = nums.globalMatch(text); it.hasNext() && v.size() < 3;)
        v.append(it.next().captured(0).toInt());
    return v.size() == 3 ? QColor(v[0], v[1], v[2]) : QColor();
}

} // namespace

std::vector<WindowFinding> checkStaleColours(const std::vector<WindowShot> &shots, const Drawing &drawing,
                                             const Options &options)
{
    std::vector<WindowFinding> out;
    if (options.theme.previous.empty())
        return out;
    std::set<QRgb> current, stale;
    for (QRgb c : options.theme.current)
        current.insert(c | 0xff000000u);
    for (QRgb c : options.theme.previous)
        if (!current.count(c | 0xff000000u))
            stale.insert(c | 0xff000000u);
    if (stale.empty())
        return out;
    const auto isStale = [&](const QColor &c) {
        return c.isValid() && c.alpha() > 0 && stale.count(c.rgb() | 0xff000000u);
    };
    std::set<std::pair<const QWidget *, QRgb>> told;
    const auto tell = [&](const QWidget *w, const QRect &inTop, const QString &text, const QColor &c, const QString &what) {
        if (!told.insert({w, c.rgb()}).second)
            return;
        add(out, FaultKind::Theme, w, inTop, text, what + QStringLiteral(" in %1 of the previous theme").arg(hexOf(c)));
    };
    // What was drawn: texts and series of the visible windows.
    for (const DrawnText &d : drawing.texts)
        if (d.owner && isStale(d.color))
            tell(d.owner, QRect(d.owner->mapTo(d.owner->window(), d.rect.topLeft()), d.rect.size()), d.text, d.color,
                 QStringLiteral("text"));
    for (const DrawnMarks &m : drawing.marks)
        for (const QColor &c : m.colors)
            if (isStale(c))
                tell(m.owner, QRect(m.owner->mapTo(m.owner->window(), m.bounds.topLeft()), m.bounds.size()),
                     seriesText(m.title, m.name), c, QStringLiteral("series"));
    // Every widget of every window, hidden pages included: its own palette, its style sheet,
    // a chart's model colours.
    static const QRegularExpression sheetColour(QStringLiteral(
        "#[0-9a-fA-F]{6}\\b|#[0-9a-fA-F]{3}\\b|rgba?\\(\\s*\\d+\\s*,\\s*\\d+\\s*,\\s*\\d+\\s*(,[^)]*)?\\)"));
    static const QPalette::ColorRole roles[] = {QPalette::Window,   QPalette::WindowText, QPalette::Base,
                                                QPalette::Text,     QPalette::Button,     QPalette::ButtonText,
                                                QPalette::Highlight};
    for (QWidget *top : QApplication::topLevelWidgets()) {
        std::vector<QWidget *> all{top};
        for (QWidget *c : top->findChildren<QWidget *>())
            all.push_back(c);
        for (QWidget *w : all) {
            const QRect whole(w->mapTo(top, QPoint(0, 0)), w->size());
            const QString sheet = w->styleSheet();
            if (!sheet.isEmpty())
                for (auto it = sheetColour.globalMatch(sheet); it.hasNext();) {
                    const QColor c = parseSheetColour(it.next().captured(0));
                    if (isStale(c))
                        tell(w, whole, QString(), c, QStringLiteral("style sheet"));
                }
            const QWidget *parent = w->isWindow() ? nullptr : w->parentWidget();
            for (QPalette::ColorRole role : roles) {
                if (!(w->palette().resolveMask() & (QPalette::ResolveMask(1) << role)))
                    continue;
                const QColor c = w->palette().color(QPalette::Active, role);
                if (parent && parent->palette().color(QPalette::Active, role) == c)
                    continue; // its parent's colour, told there
                if (isStale(c))
                    tell(w, whole, QString(), c, QStringLiteral("palette"));
            }
            if (auto *chart = qobject_cast<TChart *>(w)) {
                if (isStale(chart->color()))
                    tell(w, whole, QString(), chart->color(), QStringLiteral("chart background"));
                for (const TChartSeries *series : chart->seriesList())
                    if (isStale(series->color()) && showsOwnColour(*chart, *series))
                        tell(w, whole, seriesText(series->title(), series->name()), series->color(),
                             QStringLiteral("series"));
            }
        }
    }
    // What shows on screen though nothing above drew it: stale colours in the windows' pixels.
    for (const WindowShot &s : shots)
        for (const auto &[colour, at] : s.pixels.countColours(stale, 24)) {
            QWidget *w = s.top->childAt(at);
            if (!w)
                w = s.top;
            tell(w, QRect(at, QSize(1, 1)), QString(), QColor::fromRgb(colour), QStringLiteral("pixels"));
        }
    return out;
}

} // namespace vt::audit
