#include "app/TourProbe.h"

#include "app/PaintClock.h"
#include "app/TourAudit.h"
#include "app/TourPanels.h"
#include "chart/TextRecorder.h"
#include "common/Scopedlock.h"
#include "kline/Klinecore.h"
#include "platform/StallMonitor.h"
#include "shell/Main.h"
#include "shell/ShellView.h"
#include "widgets/GridView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

namespace vt {

namespace {

double monotonicMs()
{
    return TPaintClock::nowMs();
}

// Global coordinates as Qt knows them, and the place within the native top-level window with
// that window's id: under a window manager Qt may not learn where the frame put a window, so
// the tour asks the X server for the window's place and adds the offset.
QJsonObject rectJson(const QWidget *w, const QRect &local)
{
    const QPoint g = w->mapToGlobal(local.topLeft());
    QJsonObject o{{"x", g.x()}, {"y", g.y()}, {"w", local.width()}, {"h", local.height()}};
    if (const QWidget *top = w->window(); top->internalWinId()) {
        const QPoint in = w->mapTo(top, local.topLeft());
        o["win"] = QString::number(top->internalWinId());
        o["wx"] = in.x();
        o["wy"] = in.y();
    }
    return o;
}

// Shown and not wholly clipped away by the widgets it sits in (its own children may cover it).
bool onScreen(const QWidget *w)
{
    if (!w->isVisible())
        return false;
    const QWidget *top = w->window();
    QRect r(w->mapTo(top, QPoint()), w->size());
    for (const QWidget *p = w->parentWidget(); p && r.isValid(); p = p->parentWidget())
        r &= QRect(p->mapTo(top, QPoint()), p->size());
    return !r.isEmpty();
}

QString widgetText(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    return w->windowTitle();
}

// What a grid paints in each cell of the rows in view, by display row and column: a fresh paint
// of its viewport with the chart layer's text recorder on, each text given to the cell its room lies
// in (a cell painted in two lines, or twice, joins them by a line feed). A number too wide for its
// cell shows as the grid kit shortens it, or not at all, so the tour can hold what is painted to the
// cell's whole text.
QHash<QPair<int, int>, QString> paintedCellTexts(GridView *grid)
{
    QHash<QPair<int, int>, QString> painted;
    QWidget *port = grid->viewport();
    // Recording already (an audit): what this paint adds is taken out again after.
    const bool recording = TextLayoutRecorder::active();
    const size_t from = recording ? TextLayoutRecorder::count() : 0;
    if (!recording)
        TextLayoutRecorder::start();
    port->grab();
    const std::vector<DrawnText> &drawn = TextLayoutRecorder::texts();
    for (size_t k = from; k < drawn.size(); ++k) {
        const QWidget *owner = drawn[k].owner;
        if (!owner || (owner != port && !port->isAncestorOf(owner)))
            continue;
        const QRect room = drawn[k].area.isValid() ? drawn[k].area : drawn[k].rect;
        const QModelIndex at = grid->indexAt(room.center() + owner->mapTo(port, QPoint(0, 0)));
        if (!at.isValid())
            continue;
        QString &text = painted[{at.row(), at.column()}];
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + drawn[k].text;
    }
    if (recording)
        TextLayoutRecorder::dropSince(from);
    else
        TextLayoutRecorder::stop();
    return painted;
}

QJsonObject describe(const QWidget *w)
{
    QJsonObject o = rectJson(w, w->rect());
    o["name"] = w->objectName();
    o["class"] = QString::fromLatin1(w->metaObject()->className());
    o["visible"] = w->isVisible();
    o["enabled"] = w->isEnabled();
    o["text"] = widgetText(w);
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        o["checked"] = b->isChecked();
    return o;
}

// A visible widget that matches, the active window's first; else an invisible one.
template <class Matches>
QWidget *findMatching(Matches matches)
{
    QWidget *hidden = nullptr;
    QWidget *visible = nullptr;
    const QWidget *active = QApplication::activeWindow();
    for (QWidget *w : QApplication::allWidgets()) {
        if (!matches(w))
            continue;
        if (!w->isVisible()) {
            hidden = hidden ? hidden : w;
            continue;
        }
        if (w->window() == active)
            return w;
        visible = visible ? visible : w;
    }
    return visible ? visible : hidden;
}

// A widget of that name; a name no widget has may be the instance name a view keeps as its title
// (views of one class share their object name).
QWidget *findWidget(const QString &name)
{
    if (QWidget *w = findMatching([&name](const QWidget *c) { return c->objectName() == name; }))
        return w;
    return findMatching(
        [&name](const QWidget *c) { return dynamic_cast<const ShellView *>(c) && c->windowTitle() == name; });
}

} // namespace

class TourProbe : public QObject {
public:
    bool listen(const QString &path)
    {
        QLocalServer::removeServer(path);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(path))
            return false;
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = server_.nextPendingConnection()) {
                connect(s, &QLocalSocket::readyRead, this, [this, s] { serve(s); });
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // The main window's first paint is the end of the sign-in.
        paints_.watch(QStringLiteral("Form1"));
        // Views are watched from their first showing, so their first paint is known.
        paints_.watchOnShow = [](QWidget *w) { return dynamic_cast<ShellView *>(w) != nullptr; };
        startAuditWatch();
        return true;
    }

private:
    void serve(QLocalSocket *s)
    {
        while (s->canReadLine()) {
            const QString line = QString::fromUtf8(s->readLine()).trimmed();
            const QByteArray reply = QJsonDocument(answer(line)).toJson(QJsonDocument::Compact) + '\n';
            s->write(reply);
        }
        s->flush();
        // The time spent answering is the probe's, not a stall of the terminal's.
        StallMonitor::excuseCurrentEvent();
    }

    QJsonObject answer(const QString &line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString cmd = words.value(0);
        const QString name = words.value(1);
        // "idle": the tour measures the terminal's own idle CPU until its next request.
        paints_.pause(cmd == QLatin1String("idle"));
        if (cmd == QLatin1String("idle"))
            return {{"idle", true}};
        if (cmd == QLatin1String("now"))
            return {{"now", monotonicMs()}};
        if (cmd == QLatin1String("windows"))
            return windows();
        if (cmd == QLatin1String("painted")) {
            paints_.watch(name);
            const TPaintClock::Times t = paints_.times(name);
            QJsonObject o{{"first", t.first}, {"last", t.last}, {"now", monotonicMs()}};
            // With a time: the first repaint that ended after it, and how many did.
            if (words.size() > 2) {
                const double since = words.value(2).toDouble();
                double firstAfter = 0;
                int count = 0;
                for (double end : t.recent)
                    if (end > since) {
                        firstAfter = firstAfter == 0 ? end : firstAfter;
                        ++count;
                    }
                o["first_after"] = firstAfter;
                o["count_after"] = count;
            }
            return o;
        }
        if (cmd == QLatin1String("action"))
            return action(name);
        if (cmd == QLatin1String("menu"))
            return menuTitle(name);
        if (cmd == QLatin1String("stall"))
            return stall(name == QLatin1String("mark"));
        if (cmd == QLatin1String("views"))
            return views(words.size() > 1 ? name.toDouble() : -1);
        if (cmd == QLatin1String("prop"))
            return prop(name, words.value(2));
        if (cmd == QLatin1String("values")) {
            // Its fresh paints of the grids are the probe's, not a repaint the tour times.
            paints_.pause(true);
            const QJsonObject v = values(name == QLatin1String("rows"));
            paints_.pause(false);
            return v;
        }
        if (cmd == QLatin1String("sectors"))
            return sectors();
        if (cmd == QLatin1String("bars"))
            return bars(name, words.size() > 2 ? words.value(2).toInt() : -1);
        if (cmd == QLatin1String("header"))
            return header(findWidget(name), words.mid(2).join(QLatin1Char(' ')));
        if (cmd == QLatin1String("audit"))
            return auditAnswer(words.mid(1));
        if (cmd == QLatin1String("panels")) {
            // Its renders are the probe's, not a repaint the tour times.
            paints_.pause(true);
            const QJsonObject p = panels(name, words.value(2), words.mid(3));
            paints_.pause(false);
            return p;
        }
        QWidget *w = findWidget(name);
        if (!w)
            return {{"none", true}};
        if (cmd == QLatin1String("rect"))
            return describe(w);
        if (cmd == QLatin1String("children"))
            return children(w);
        if (cmd == QLatin1String("tab"))
            return tab(w, words.value(2).toInt());
        if (cmd == QLatin1String("cell"))
            return cell(w, words.value(2).toInt(), words.value(3).toInt());
        return {{"error", QStringLiteral("unknown request")}};
    }

    static QJsonObject windows()
    {
        QJsonArray list;
        const QWidget *active = QApplication::activeWindow();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            QJsonObject o = describe(w);
            o["active"] = w == active;
            o["modal"] = w->isModal();
            list.append(o);
        }
        return {{"windows", list}};
    }

    static QJsonObject children(QWidget *w)
    {
        QJsonArray list;
        for (QWidget *c : w->findChildren<QWidget *>()) {
            if (c->objectName().isEmpty() || !c->isVisible())
                continue;
            list.append(describe(c));
        }
        QJsonObject o = describe(w);
        o["children"] = list;
        return o;
    }

    static QJsonObject tab(QWidget *w, int index)
    {
        QTabBar *bar = qobject_cast<QTabBar *>(w);
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            bar = tabs->tabBar();
        if (!bar)
            return {{"none", true}};
        QJsonArray texts;
        for (int i = 0; i < bar->count(); ++i)
            texts.append(bar->isTabVisible(i) ? bar->tabText(i) : QString());
        if (index < 0 || index >= bar->count())
            return {{"tabs", texts}, {"current", bar->currentIndex()}};
        QJsonObject o = rectJson(bar, bar->tabRect(index));
        o["tabs"] = texts;
        o["current"] = bar->currentIndex();
        o["visible"] = bar->isVisible() && bar->isTabVisible(index);
        return o;
    }

    static QJsonObject cell(QWidget *w, int row, int col)
    {
        auto *view = qobject_cast<QAbstractItemView *>(w);
        if (!view || !view->model())
            return {{"none", true}};
        const QAbstractItemModel *model = view->model();
        QJsonObject o;
        const QModelIndex index = model->index(row, col);
        if (index.isValid()) {
            o = rectJson(view->viewport(), view->visualRect(index));
            o["text"] = model->data(index).toString();
            if (auto *grid = qobject_cast<GridView *>(view))
                o["key"] = QString::fromStdString(grid->rowKey(row));
        }
        o["current"] = view->currentIndex().row();
        if (auto *table = qobject_cast<QTableView *>(view))
            o["top"] = table->rowAt(0); // the first row in view
        o["rows"] = model->rowCount();
        o["cols"] = model->columnCount();
        o["visible"] = view->isVisible();
        return o;
    }

    // An item of an open menu, by object name or by its text.
    static QJsonObject action(const QString &name)
    {
        const auto matches = [&name](const QAction *a) {
            return a->objectName() == name || (!a->text().isEmpty() && a->text().remove(QLatin1Char('&')) == name);
        };
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *menu = qobject_cast<QMenu *>(w);
            if (!menu || !menu->isVisible())
                continue;
            for (QAction *a : menu->actions())
                if (matches(a)) {
                    QJsonObject o = rectJson(menu, menu->actionGeometry(a));
                    o["text"] = a->text();
                    o["enabled"] = a->isEnabled();
                    o["visible"] = a->isVisible();
                    return o;
                }
        }
        return {{"none", true}};
    }

    // The title of a menu in a visible menu bar.
    static QJsonObject menuTitle(const QString &name)
    {
        for (QWidget *w : QApplication::allWidgets()) {
            auto *bar = qobject_cast<QMenuBar *>(w);
            if (!bar || !bar->isVisible())
                continue;
            for (QAction *a : bar->actions())
                if (a->menu() && a->menu()->objectName() == name) {
                    QJsonObject o = rectJson(bar, bar->actionGeometry(a));
                    o["text"] = a->text();
                    o["visible"] = !bar->actionGeometry(a).isEmpty();
                    return o;
                }
        }
        return {{"none", true}};
    }

    // The GUI thread's longest stall measured so far, whatever its length, and the longest since
    // the last mark (with "mark": then starts a new span).
    static QJsonObject stall(bool mark)
    {
        StallMonitor *m = StallMonitor::active();
        if (!m)
            return {{"none", true}};
        QJsonObject o{{"longest_ms", double(m->longestMeasuredMs())},
                      {"since_mark_ms", double(m->longestSinceMarkMs())},
                      {"logged_longest_ms", double(m->longestStallMs())}};
        if (mark)
            m->mark();
        return o;
    }

    // The main window and every view that exists (registered for the theme broadcast or not),
    // with when each first and last painted; with a time, also the end of its first repaint after
    // it (0 before one).
    QJsonObject views(double since)
    {
        QJsonArray list;
        const auto add = [&](QWidget *w, const QString &kind, const QString &name) {
            paints_.watchWidget(w);
            const TPaintClock::Times t = paints_.widgetTimes(w);
            QJsonObject o{{"name", name},
                          {"object", w->objectName()},
                          {"class", QString::fromLatin1(w->metaObject()->className())},
                          {"kind", kind},
                          {"registered", Form1 && Form1->OpenForms.Contains(w)},
                          {"visible", onScreen(w)},
                          {"floating", w->isWindow()},
                          {"first", t.first},
                          {"last", t.last}};
            if (since >= 0) {
                double firstAfter = 0;
                for (double end : t.recent)
                    if (end > since) {
                        firstAfter = end;
                        break;
                    }
                o["first_after"] = firstAfter;
            }
            list.append(o);
        };
        if (Form1) {
            add(Form1, QStringLiteral("main"), Form1->objectName());
            noteThemeSwitches();
        }
        for (QWidget *w : QApplication::allWidgets())
            if (w != Form1 && dynamic_cast<ShellView *>(w))
                // A docked view keeps its instance name as its title.
                add(w, QStringLiteral("view"), w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle());
        return {{"views", list},
                {"now", monotonicMs()},
                {"theme_applied", themeApplied_},
                {"theme", Form1 ? QString::fromStdString(Form1->ThemeName) : QString()}};
    }

    // When a theme item's switch has been applied: connected after the terminal's own handler,
    // this runs once the new colours are set, so a paint after it shows them.
    void noteThemeSwitches()
    {
        if (themeItemsWatched_)
            return;
        themeItemsWatched_ = true;
        for (const char *item : {"N_BlackTheme", "N_WhiteTheme", "N_MordenTheme", "N_ClassicTheme"})
            if (auto *a = Form1->findChild<QAction *>(QString::fromLatin1(item)))
                connect(a, &QAction::triggered, this, [this] { themeApplied_ = monotonicMs(); });
    }

    // A property of a named widget (by object name, or by the instance name a view keeps as its
    // title), as JSON; the widget that has it is preferred, a visible one before a hidden one.
    static QJsonObject prop(const QString &name, const QString &property)
    {
        if (name.isEmpty() || property.isEmpty())
            return {{"none", true}};
        const QByteArray key = property.toUtf8();
        QWidget *best = nullptr;
        int bestRank = -1;
        const QWidget *active = QApplication::activeWindow();
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->objectName() != name && w->windowTitle() != name)
                continue;
            const int rank = (w->property(key.constData()).isValid() ? 4 : 0) + (w->isVisible() ? 2 : 0) +
                             (w->window() == active ? 1 : 0);
            if (rank > bestRank) {
                best = w;
                bestRank = rank;
            }
        }
        if (!best)
            return {{"none", true}};
        const QVariant v = best->property(key.constData());
        if (!v.isValid())
            return {{"none", true}, {"widget", best->objectName()}};
        return {{"value", QJsonValue::fromVariant(v)}, {"widget", best->objectName()}};
    }

    // The bars a chart view shows (by object name or instance name; a view on screen first), as
    // the pass it draws holds them: its contract, period and each bar's time code and ten values
    // (open, high, low, close, volume, open interest, the further value and the three money lines);
    // with `newest` >= 0 only that many of the newest bars.
    static QJsonObject bars(const QString &name, int newest)
    {
        if (name.isEmpty())
            return {{"none", true}};
        const TKlineCore *core = nullptr;
        bool shown = false;
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->objectName() != name && w->windowTitle() != name)
                continue;
            const auto *found = qobject_cast<const TKlineCore *>(w);
            if (!found)
                found = w->findChild<const TKlineCore *>();
            if (!found || !found->Pass() || (core && (shown || !w->isVisible())))
                continue;
            core = found;
            shown = w->isVisible();
        }
        if (!core)
            return {{"none", true}};
        const TKlinePass &pass = *core->Pass();
        const TKSeries &b = pass.bars;
        QJsonArray rows;
        const size_t from = newest >= 0 && b.size() > size_t(newest) ? b.size() - size_t(newest) : 0;
        for (size_t i = from; i < b.size(); ++i) {
            QJsonArray row{QString::fromUtf8(b.Time[i].data(), qsizetype(b.Time[i].size()))};
            for (const auto *column : {&b.Open, &b.High, &b.Low, &b.Close})
                row.append(i < column->size() ? QJsonValue((*column)[i]) : QJsonValue());
            for (const auto *column : {&b.Volume, &b.OpenInterest})
                row.append(i < column->size() ? QJsonValue(qint64((*column)[i])) : QJsonValue());
            for (const auto *column : {&b.Value7, &b.ExtraLargeMoney, &b.LargeMoney, &b.RetailMoney})
                row.append(i < column->size() ? QJsonValue((*column)[i]) : QJsonValue());
            rows.append(row);
        }
        return {{"code", QString::fromStdString(pass.code)},
                {"period", QString::fromStdString(pass.period)},
                {"shown", shown},
                {"count", qint64(b.size())},
                {"bars", rows}};
    }

    // What the views on screen show, read in one moment: each view's reported state (its vt*
    // properties), the rows each visible grid shows (its published cells, and what it paints of
    // each), and the status bar's index and feed. The tour compares the same contract's price
    // across them, and holds each cell to its column's number format; with everyRow, the grids'
    // rows out of view too (what is painted only of those in view).
    static QJsonObject values(bool everyRow)
    {
        QJsonArray views;
        for (QWidget *w : QApplication::allWidgets()) {
            if (!dynamic_cast<ShellView *>(w) || !onScreen(w))
                continue;
            QJsonObject props;
            for (const QByteArray &key : w->dynamicPropertyNames())
                if (key.startsWith("vt"))
                    props[QString::fromLatin1(key)] = QJsonValue::fromVariant(w->property(key.constData()));
            if (props.isEmpty())
                continue;
            views.append(QJsonObject{{"name", w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle()},
                                     {"object", w->objectName()},
                                     {"class", QString::fromLatin1(w->metaObject()->className())},
                                     {"props", props}});
        }
        QJsonArray grids;
        for (QWidget *w : QApplication::allWidgets()) {
            auto *grid = qobject_cast<GridView *>(w);
            if (!grid || !onScreen(grid) || !grid->model())
                continue;
            const QAbstractItemModel *model = grid->model();
            QJsonArray headers;
            for (int c = 0; c < model->columnCount(); ++c)
                headers.append(grid->horizontalHeader()->isSectionHidden(c)
                                   ? QString()
                                   : model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed());
            const QRect port = grid->viewport()->rect();
            const QHash<QPair<int, int>, QString> painted = paintedCellTexts(grid);
            QJsonArray rows;
            for (int r = 0; r < model->rowCount() && rows.size() < (everyRow ? 5000 : 200); ++r) {
                const bool inView = !grid->isRowHidden(r) && grid->visualRect(model->index(r, 0)).intersects(port);
                if (!inView && !everyRow)
                    continue;
                // Each cell's whole text, and beside it what the grid paints of it.
                QJsonArray cells, shown;
                for (int c = 0; c < model->columnCount(); ++c) {
                    const GridCell *cell = grid->gridModel()->cell(r, c);
                    cells.append(cell ? cell->text : QString());
                    shown.append(painted.value({r, c}));
                }
                QJsonObject row{{"row", r}, {"key", QString::fromStdString(grid->rowKey(r))}, {"cells", cells}};
                if (inView)
                    row["shown"] = shown;
                if (const GridRow *g = grid->gridModel()->row(r); g && g->group)
                    row["group"] = true;
                rows.append(row);
            }
            QString owner;
            for (const QWidget *p = grid->parentWidget(); p && owner.isEmpty(); p = p->parentWidget())
                if (dynamic_cast<const ShellView *>(p))
                    owner = p->windowTitle().isEmpty() ? p->objectName() : p->windowTitle();
            grids.append(QJsonObject{{"name", grid->objectName()}, {"view", owner}, {"headers", headers}, {"rows", rows}});
        }
        // The K-line tick lists on screen, every row as shown (时间 价格 现手 增仓 性质), with the code of
        // the view they belong to: the tour holds them to each other and to the server's deals.
        QJsonArray ticks;
        for (QWidget *w : QApplication::allWidgets()) {
            QStringList rows;
            if (w->objectName() != QLatin1String("TreeList1") || !onScreen(w) ||
                !QMetaObject::invokeMethod(w, "rowTexts", Qt::DirectConnection, Q_RETURN_ARG(QStringList, rows)))
                continue;
            const QWidget *owner = w->parentWidget();
            while (owner && !dynamic_cast<const ShellView *>(owner))
                owner = owner->parentWidget();
            if (!owner)
                continue;
            QJsonArray cells;
            for (const QString &row : rows)
                cells.append(QJsonArray::fromStringList(row.split(QLatin1Char('\t'))));
            ticks.append(QJsonObject{{"view", owner->windowTitle().isEmpty() ? owner->objectName() : owner->windowTitle()},
                                     {"code", QJsonValue::fromVariant(owner->property("vtCode"))},
                                     {"rows", cells}});
        }
        QJsonObject status;
        if (Form1) {
            for (const char *name : {"Label_DP_new", "Label_DP_zd", "Label_Feed", "Label_NewTime"})
                if (auto *l = Form1->findChild<QLabel *>(QString::fromLatin1(name)))
                    status[QString::fromLatin1(name)] = l->text();
            status["vtCurrentCode"] = QJsonValue::fromVariant(Form1->property("vtCurrentCode"));
            // The feed's time: the newest minute the composite index, over every product, has reached.
            TScopedLock lock(3);
            if (const TKSeries *s = FindPeriodSeries(Form1->IndexBarStore, "dp", "min1"); s && !s->Time.empty())
                status["vtFeedMinute"] = QString::fromStdString(std::string(s->Time.back()));
        }
        return {{"views", views}, {"grids", grids}, {"ticks", ticks}, {"status", status}, {"now", monotonicMs()}};
    }

    // The floating panels of a view (by object name, or by the instance name it keeps as its title;
    // one on screen first), each rendered by itself into files named from `prefix`, beside the
    // window manager's stacking ("stack=0x1a00003,0x1c00007", bottom first) when the tour gives it.
    static QJsonObject panels(const QString &name, const QString &prefix, const QStringList &rest)
    {
        QWidget *view = nullptr;
        for (QWidget *w : QApplication::allWidgets())
            if (dynamic_cast<ShellView *>(w) && (w->objectName() == name || w->windowTitle() == name) &&
                (!view || (onScreen(w) && !onScreen(view))))
                view = w;
        if (!view || prefix.isEmpty())
            return {{"none", true}};
        std::vector<unsigned long long> stacking;
        for (const QString &word : rest)
            if (word.startsWith(QLatin1String("stack=")))
                for (const QString &id : word.mid(6).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    stacking.push_back(id.toULongLong(nullptr, 0));
        return renderPanels(view, prefix, stacking);
    }

    // The product keys of each sector and of the market index ("dp") as the sector table holds
    // them (read-only after sign-in): a script that wants an index to move picks one whose
    // products trade at the market's minute.
    static QJsonObject sectors()
    {
        QJsonObject members;
        if (Form1)
            for (const auto &[id, keys] : Form1->SectorProductsById) {
                QJsonArray list;
                for (const std::string &k : keys)
                    list.append(QString::fromStdString(k));
                members[QString::fromStdString(id)] = list;
            }
        return {{"sectors", members}};
    }

    // The header section of a table whose caption is `text`, with the table's sort state.
    static QJsonObject header(QWidget *w, const QString &text)
    {
        auto *view = qobject_cast<QTableView *>(w);
        if (!view || !view->model())
            return {{"none", true}};
        QHeaderView *h = view->horizontalHeader();
        QJsonObject o{{"sort_section", h->sortIndicatorSection()},
                      {"sort_order", h->sortIndicatorOrder() == Qt::AscendingOrder ? "asc" : "desc"},
                      {"sort_shown", h->isSortIndicatorShown()}};
        for (int i = 0; i < h->count(); ++i) {
            const QString caption = view->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
            if (caption != text || h->isSectionHidden(i))
                continue;
            const QRect r(h->sectionViewportPosition(i), 0, h->sectionSize(i), h->height());
            QJsonObject at = rectJson(h->viewport(), r);
            for (auto it = o.begin(); it != o.end(); ++it)
                at[it.key()] = it.value();
            at["section"] = i;
            at["visible"] = h->isVisible() && r.right() > 0 && r.left() < h->viewport()->width();
            return at;
        }
        o["none"] = true;
        return o;
    }

    QLocalServer server_;
    TPaintClock paints_;
    bool themeItemsWatched_ = false;
    double themeApplied_ = 0;
};

std::unique_ptr<QObject> startTourProbe()
{
    const QString path = qEnvironmentVariable("VT_TOUR_GEOMETRY");
    if (path.isEmpty())
        return {};
    auto probe = std::make_unique<TourProbe>();
    if (!probe->listen(path))
        return {};
    return probe;
}

} // namespace vt
