// The texts of a window as a reader meets them: what the chart layer and the grid kit drew
// while it rendered, and what the other widgets show, measured.
#include "app/audit/Checks.h"

#include "chart/Chart.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QWidget>

#include <algorithm>

namespace vt::audit {

namespace {

// A text whose middle a widget stacked over its own hides is not on screen (a chart enlarged
// over its neighbours); one whose end such a widget hides is cut by it.
void markCovered(const QWidget *top, Seen &t)
{
    const QRect shown = t.rect & t.area;
    if (shown.isEmpty())
        return;
    const auto foreign = [&](const QPoint &p) -> const QWidget * {
        const QWidget *at = top->childAt(p);
        if (!at || at == t.owner || t.owner->isAncestorOf(at) || at->isAncestorOf(t.owner))
            return nullptr;
        return at;
    };
    if (foreign(shown.center())) {
        t.area = QRect();
        return;
    }
    // Glyph boxes carry spare space at their edges (most under the descent); that may be covered.
    const QRect inner = shown.adjusted(2, 2, -2, -3);
    for (const QPoint &p : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
        if (const QWidget *over = foreign(p)) {
            t.coveredBy = over;
            return;
        }
}

} // namespace

QString hexOf(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

QString ratioText(double ratio, const QColor &fg, const QColor &bg)
{
    return QStringLiteral("contrast %1:1 (%2 on %3)").arg(ratio, 0, 'f', 1).arg(hexOf(fg), hexOf(bg));
}

// "GridView PageViewer_Main/Frm_BB/cxGrid1": the class, then the named parents down to it.
QString widgetPath(const QWidget *w)
{
    if (!w)
        return QString();
    QStringList names;
    for (const QWidget *p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) {
        const QString n = p->objectName();
        if (!n.isEmpty() && !n.startsWith(QLatin1String("qt_")))
            names.prepend(n);
        else if (p == w)
            names.prepend(QString());
    }
    if (!names.isEmpty() && names.front().isEmpty())
        names.removeFirst();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + names.join(QLatin1Char('/'));
}

bool isItemViewPart(const QWidget *w)
{
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}

bool fillsItsGround(const QWidget *w)
{
    return w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent) || qobject_cast<const TChart *>(w);
}

// A window a trader can move, close and stack: not a menu, tip or other pop-up.
bool isRealWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

void add(std::vector<WindowFinding> &out, FaultKind kind, const QWidget *owner, const QRect &inTop, const QString &text,
         const QString &detail)
{
    out.push_back({kind, owner, inTop, text, detail});
}

void gatherTexts(WindowShot &s, const Drawing &drawing, const std::set<const QWidget *> &reporting, int &widgets)
{
    QWidget *top = s.top;
    for (size_t k = 0; k < drawing.texts.size(); ++k) {
        const DrawnText &d = drawing.texts[k];
        QRect visible;
        if (!d.owner || d.owner->window() != top || !visibleRect(d.owner, top, visible))
            continue;
        const QPoint at = d.owner->mapTo(top, QPoint(0, 0));
        Seen t;
        t.text = d.text;
        t.rect = d.rect.translated(at);
        t.room = d.area.translated(at);
        t.area = t.room & visible;
        t.owner = d.owner;
        t.elided = d.elided;
        t.whole = d.whole;
        t.recorded = true;
        t.color = d.color;
        t.role = d.role;
        t.order = k;
        t.need = d.rect.size();
        // A repaint of the same text in the same place is one text.
        const bool again = std::any_of(s.texts.begin(), s.texts.end(), [&](const Seen &o) {
            return o.owner == t.owner && o.rect == t.rect && o.text == t.text;
        });
        if (!again)
            s.texts.push_back(t);
    }
    std::vector<const QWidget *> all{top};
    for (QWidget *c : top->findChildren<QWidget *>())
        all.push_back(c);
    widgets += int(all.size());
    std::vector<MeasuredText> measured;
    for (const QWidget *c : all) {
        if (reporting.count(c) || !c->isVisible())
            continue;
        MeasuredText m;
        if (auto *view = qobject_cast<const QAbstractItemView *>(c)) {
            if (!reporting.count(view->viewport()))
                measureItemTexts(view, top, measured);
        } else if (qobject_cast<const QHeaderView *>(c)) {
            measureHeaderTexts(c, top, measured);
        } else if (auto *bar = qobject_cast<const QTabBar *>(c)) {
            measureTabTexts(bar, top, measured);
        } else if (auto *menu = qobject_cast<const QMenu *>(c)) {
            measureMenuTexts(menu, top, measured);
        } else if (qobject_cast<const QGroupBox *>(c) || qobject_cast<const QStatusBar *>(c)) {
            measureFrameTexts(c, top, measured);
        } else if (measureWidgetText(c, top, m)) {
            measured.push_back(m);
        }
    }
    // A text under a widget stacked over its own (a chart enlarged over its neighbours) is
    // not on screen.
    for (Seen &t : s.texts)
        markCovered(top, t);
    for (const MeasuredText &m : measured) {
        Seen t;
        t.text = m.text;
        t.rect = m.rect;
        t.area = m.area;
        t.owner = m.owner;
        t.fits = m.fits;
        t.elided = m.elided;
        t.need = m.need;
        t.room = m.room;
        markCovered(top, t);
        s.texts.push_back(t);
    }
}

} // namespace vt::audit
