// Windows out of reach: off the screen, without a title, a close or Esc, or under a window
// they belong to or that hides what they are used by.
#include "app/audit/Checks.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vt::audit {

namespace {

// The window system's place of a native window in its stacking, bottom first; -1 when unknown.
int stackIndex(const Options &options, const QWidget *w)
{
    const auto &order = options.stacking;
    if (order.empty() || !w->internalWinId())
        return -1;
    const auto it = std::find(order.begin(), order.end(), static_cast<unsigned long long>(w->internalWinId()));
    return it == order.end() ? -1 : int(it - order.begin());
}

// Whether o stands in front of w: as the window system stacks them where it was told, else in
// the order the program saw them come to the front.
bool inFront(const Options &options, const QWidget *o, const QWidget *w)
{
    const int so = stackIndex(options, o), sw = stackIndex(options, w);
    if (so >= 0 && sw >= 0)
        return so > sw;
    const WindowWatch &watch = WindowWatch::instance();
    const int ro = watch.frontRank(o), rw = watch.frontRank(w);
    return ro && rw && ro > rw;
}

// Where a window's title shows: the frame's title bar, else its own title strip.
QRect titleRect(const QWidget *w)
{
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    if (inner.top() > frame.top())
        return QRect(frame.left(), frame.top(), frame.width(), inner.top() - frame.top());
    for (const QWidget *c : w->findChildren<QWidget *>(QStringLiteral("Panel_Title")))
        if (c->isVisible() && c->window() == w)
            return QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
    return QRect(inner.left(), inner.top(), inner.width(), std::min(inner.height(), 24));
}

// w should stand in front of o: a message box of o's, a dialog of o's or, parentless, of the
// main window.
bool belongsTo(const QWidget *w, const QWidget *o, const QWidget *mainWindow)
{
    const QWidget *owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (qobject_cast<const QMessageBox *>(w))
        return owner == o || (!owner && o == mainWindow);
    if (qobject_cast<const QDialog *>(w) || w->windowType() == Qt::Dialog)
        return owner == o || (!owner && o == mainWindow);
    return false;
}

std::vector<const QAbstractButton *> closeControls(const QWidget *w)
{
    static const QRegularExpression names(QStringLiteral("close|cancel|quit|exit"), QRegularExpression::CaseInsensitiveOption);
    static const QStringList texts{QStringLiteral("×"),    QStringLiteral("✕"),      QStringLiteral("✖"),
                                   QStringLiteral("X"),    QStringLiteral("x"),      QStringLiteral("关闭"),
                                   QStringLiteral("取消"), QStringLiteral("确定"),   QStringLiteral("退出"),
                                   QStringLiteral("OK"),   QStringLiteral("Cancel"), QStringLiteral("Close")};
    std::vector<const QAbstractButton *> found;
    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        const QString text = plainMnemonicText(b->text()).trimmed();
        if (names.match(b->objectName()).hasMatch() || texts.contains(text) ||
            b->toolTip().startsWith(QStringLiteral("关闭")) || names.match(b->toolTip()).hasMatch())
            found.push_back(b);
    }
    return found;
}

// Where the window's close, shrink and grow controls sit (window coordinates are global).
std::vector<QRect> titleControls(const QWidget *w)
{
    std::vector<QRect> out;
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    if (inner.top() > frame.top()) {
        const int width = std::min(frame.width(), 120);
        out.emplace_back(frame.right() - width + 1, frame.top(), width, inner.top() - frame.top());
    } else {
        // A frameless window's own controls in its title strip.
        for (const QAbstractButton *b : closeControls(w))
            if (b->mapTo(w, QPoint(0, 0)).y() < 48)
                out.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
    }
    return out;
}

bool handlesEscape(const QWidget *w)
{
    if (qobject_cast<const QDialog *>(w))
        return true;
    const QKeySequence esc(Qt::Key_Escape);
    for (const QShortcut *s : w->findChildren<QShortcut *>())
        if (s->isEnabled() && s->key() == esc)
            return true;
    for (const QAction *a : w->findChildren<QAction *>())
        if (a->isEnabled() && a->shortcuts().contains(esc))
            return true;
    for (const QAction *a : w->actions())
        if (a->isEnabled() && a->shortcuts().contains(esc))
            return true;
    // A window that says it closes itself on Esc (its key handling is its own).
    return w->property("closesOnEscape").toBool();
}

} // namespace

std::vector<WindowFinding> checkWindows(const std::vector<WindowShot> &shots, const Options &options)
{
    std::vector<WindowFinding> out;
    std::vector<QWidget *> windows;
    for (const WindowShot &s : shots)
        if (isRealWindow(s.top))
            windows.push_back(s.top);
    // A window bigger than a shrunk main window (an article, a floating chart) is not the main one.
    const QWidget *mainWindow = options.mainWindow && options.mainWindow->isVisible() ? options.mainWindow : nullptr;
    for (QWidget *w : windows)
        if (!options.mainWindow && !w->parentWidget() &&
            (!mainWindow || w->width() * w->height() > mainWindow->width() * mainWindow->height()))
            mainWindow = w;
    for (QWidget *w : windows) {
        const QRect whole(QPoint(0, 0), w->size());
        const QRect frame = w->frameGeometry();
        if (const QScreen *screen = w->screen()) {
            const QRect avail = screen->availableGeometry();
            if (!avail.contains(frame))
                add(out, FaultKind::Window, w, whole, w->windowTitle(),
                    QStringLiteral("frame %1,%2 %3x%4 outside the screen's available %5,%6 %7x%8")
                        .arg(frame.x())
                        .arg(frame.y())
                        .arg(frame.width())
                        .arg(frame.height())
                        .arg(avail.x())
                        .arg(avail.y())
                        .arg(avail.width())
                        .arg(avail.height()));
        }
        // The title the window manager shows: the native window's, which the shell may set
        // apart from the caption the view registry knows the window by.
        const QString title = (w->windowHandle() ? w->windowHandle()->title() : w->windowTitle()).trimmed();
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z]+[A-Za-z0-9]*_[A-Za-z0-9_]*$"));
        if (title.isEmpty() || title == w->objectName() || identifier.match(title).hasMatch() ||
            title.compare(QLatin1String("veltrane"), Qt::CaseInsensitive) == 0 ||
            title == QCoreApplication::applicationName())
            add(out, FaultKind::Window, w, whole, title,
                title.isEmpty() ? QStringLiteral("no title: the task bar shows the program's name")
                                : QStringLiteral("title is not a caption"));
        const bool framed = !(w->windowFlags() & Qt::FramelessWindowHint) &&
                            (!(w->windowFlags() & Qt::CustomizeWindowHint) || (w->windowFlags() & Qt::WindowCloseButtonHint));
        if (!framed && closeControls(w).empty())
            add(out, FaultKind::Window, w, whole, title, QStringLiteral("no frame and no close control"));
        if (w != mainWindow && !handlesEscape(w))
            add(out, FaultKind::Window, w, whole, title, QStringLiteral("Esc is not handled"));
        // Stacking: a message box over its dialog, a dialog over the window it belongs to, and
        // no window but w's own over what w is used by: its title, its buttons, its close control.
        for (QWidget *o : windows) {
            if (o == w || !inFront(options, o, w))
                continue;
            const QRect over = o->frameGeometry();
            if (belongsTo(w, o, mainWindow)) {
                if (over.intersects(frame))
                    add(out, FaultKind::Window, w, whole, title,
                        QStringLiteral("%1 under %2 \"%3\"")
                            .arg(qobject_cast<QMessageBox *>(w) ? QStringLiteral("message box") : QStringLiteral("dialog"),
                                 QString::fromLatin1(o->metaObject()->className()), o->windowTitle()));
                continue;
            }
            // A box or dialog of w's own stands over it while it waits. A window the main window
            // owns only to keep it in front waits for nothing: it must leave the main window's
            // title-bar controls free.
            const bool waitsOver = qobject_cast<const QDialog *>(o) || o->isModal() || w != mainWindow;
            if ((belongsTo(o, w, mainWindow) && waitsOver) || (o->parentWidget() && o->parentWidget()->window() == w))
                continue;
            QStringList parts;
            QRect hidden;
            const auto part = [&](const QString &name, const std::vector<QRect> &rects) {
                bool hit = false;
                for (const QRect &r : rects)
                    if (r.intersects(over)) {
                        hidden |= r & over;
                        hit = true;
                    }
                if (hit)
                    parts << name;
            };
            // The main window is what every other window stands over: only its title-bar
            // controls count there.
            if (w == mainWindow) {
                part(QStringLiteral("title-bar controls"), titleControls(w));
            } else {
                part(QStringLiteral("title"), {titleRect(w)});
                std::vector<QRect> closers = titleControls(w), buttons;
                for (const QAbstractButton *b : closeControls(w))
                    closers.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
                part(QStringLiteral("close control"), closers);
                for (const QAbstractButton *b : w->findChildren<QAbstractButton *>())
                    if (b->isVisible() && b->isEnabled() && !qobject_cast<const QCheckBox *>(b) &&
                        !qobject_cast<const QRadioButton *>(b))
                        buttons.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
                part(QStringLiteral("buttons"), buttons);
            }
            if (!parts.isEmpty())
                add(out, FaultKind::Window, w, hidden.translated(-w->mapToGlobal(QPoint(0, 0))), title,
                    QStringLiteral("%1 under %2 \"%3\" (%4)")
                        .arg(parts.join(QStringLiteral(", ")), QString::fromLatin1(o->metaObject()->className()),
                             o->windowTitle(), o->objectName()));
        }
    }
    return out;
}

} // namespace vt::audit
