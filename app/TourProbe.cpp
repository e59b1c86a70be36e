#include "app/TourProbe.h"

#include "app/PaintClock.h"
#include "app/TourAudit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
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

// A visible widget of that name, the active window's first; else an invisible one.
QWidget *findWidget(const QString &name)
{
    QWidget *hidden = nullptr;
    QWidget *visible = nullptr;
    const QWidget *active = QApplication::activeWindow();
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() != name)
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
    }

    QJsonObject answer(const QString &line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString cmd = words.value(0);
        const QString name = words.value(1);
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
        if (cmd == QLatin1String("audit"))
            return auditAnswer(words.mid(1).join(QLatin1Char(' ')));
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
        }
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

    QLocalServer server_;
    TPaintClock paints_;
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
