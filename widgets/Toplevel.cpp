#include "widgets/Toplevel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

// The window named by setDefaultOwner; null once it is gone.
QPointer<QWidget> &defaultOwner()
{
    static QPointer<QWidget> owner;
    return owner;
}

const char *const ShownTitleProperty = "vtShownTitle";
const QString KeeperName = QStringLiteral("vtTopLevelKeeper");
const QString CloseName = QStringLiteral("Btn_Form_Close");
// Room kept for a window manager's title bar and border before the real frame is known.
const QMargins FrameAllowance(4, 30, 4, 4);
// How long after a show a window manager has had to frame the window.
constexpr int FramingGraceMs = 400;

bool isFrameless(const QWidget *w)
{
    return w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Platforms that never run a window manager.
bool platformDrawsNoFrames()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal") || p == QLatin1String("vnc");
}

// Gives a plain window a kind whose owner reaches the window manager: an X11 window manager learns
// the owner from WM_TRANSIENT_FOR, which Qt writes only for dialog, tool and popup windows, and keeps
// an owned window in front of its owner. A plain window becomes a dialog: its frame keeps its title,
// maximise and close; minimise goes, as a window manager minimises an owned window together with its
// owner (the main window would vanish with a drill-down). Done before the native window exists where
// possible: the change re-creates it, and a window on show is shown again.
void makeOwnable(QWidget *window)
{
    if (window->windowType() != Qt::Window)
        return;
    const Qt::WindowFlags flags = window->windowFlags();
    Qt::WindowFlags owned = (flags & ~Qt::WindowType_Mask & ~Qt::WindowMinimizeButtonHint) | Qt::Dialog;
    // Named hints, so Qt gives the dialog no defaults of its own in their place.
    if (!(flags & Qt::FramelessWindowHint))
        owned |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    const bool shown = window->isVisible();
    window->setWindowFlags(owned);
    if (shown)
        window->show();
}

// Watches one window: keeps its shown title, refits it on its first show and keeps the added
// close button in its corner, shown while nothing frames the window.
class TopLevelKeeper : public QObject {
public:
    explicit TopLevelKeeper(QWidget *window) : QObject(window), window_(window)
    {
        setObjectName(KeeperName);
        window->installEventFilter(this);
        // Said so for whoever checks the window from outside: its Esc is this keeper's.
        if (!qobject_cast<QDialog *>(window) && window != defaultOwner() && !window->property("keepsEscape").toBool())
            window->setProperty("closesOnEscape", true);
    }

    void SetFit(const QWidget *owner, QSize wish)
    {
        fit_ = true;
        owner_ = owner;
        wish_ = wish;
    }

    void SetOwnerWindow(const QWidget *owner)
    {
        ownerWindow_ = owner ? owner->window() : nullptr;
        if (ownerWindow_ == window_)
            ownerWindow_ = nullptr;
        if (ownerWindow_)
            makeOwnable(window_);
        window_->winId(); // the native window, owned before it maps
        ApplyOwner();
    }

    void SetClose(QToolButton *button)
    {
        close_ = button;
        PlaceClose();
        // Hidden until the window shows, so the first show sizes the window by its content alone.
        if (window_->isVisible())
            UpdateClose();
        else
            close_->hide();
    }

    void ApplyTitle()
    {
        QWindow *handle = window_->windowHandle();
        if (!handle)
            return;
        QString title = window_->property(ShownTitleProperty).toString();
        if (title.isEmpty() && !readableTitle(window_, window_->windowTitle()))
            title = derivedTitle(window_);
        if (title.isEmpty() || handle->title() == title)
            return;
        handle->setTitle(title);
    }

    // True once the window has been shown long enough for a window manager to frame it and
    // none did.
    bool SettledUnframed() const
    {
        if (!window_->isVisible() || !shownAt_.isValid() || shownAt_.elapsed() < FramingGraceMs)
            return false;
        const QWindow *handle = window_->windowHandle();
        return !handle || handle->frameMargins().isNull();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            ApplyTitle();
            ApplyOwner();
            if (!shownOnce_) {
                shownOnce_ = true;
                shownAt_.start();
                if (fit_)
                    vt::fitOnScreen(window_, owner_, wish_);
            }
            PlaceClose();
            UpdateClose();
            if (close_)
                QTimer::singleShot(FramingGraceMs + 50, this, [this] { UpdateClose(); });
            break;
        case QEvent::WindowTitleChange: ApplyTitle(); break;
        case QEvent::WinIdChange:
            ApplyTitle();
            ApplyOwner();
            break;
        case QEvent::Resize: PlaceClose(); break;
        case QEvent::Move: UpdateClose(); break;
        case QEvent::KeyPress: {
            // Reached the window itself: nothing inside took the key (a chart's crosshair, a
            // popup's list keep theirs). Dialogs have their own Esc; the main window has none.
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
                window_->property("closesOnEscape").toBool()) {
                window_->close();
                return true;
            }
            break;
        }
        default: break;
        }
        return false;
    }

    // A title a person can read: not empty, not the window's object name nor an instance name.
    static bool readableTitle(const QWidget *window, const QString &title)
    {
        const QString t = title.trimmed();
        return !t.isEmpty() && t != window->objectName() && !t.startsWith(QLatin1String("Frm_"));
    }

    // The title bar's own text, else the owner's title, else the main window's.
    static QString derivedTitle(const QWidget *window)
    {
        for (const QLabel *label : window->findChildren<QLabel *>(QStringLiteral("Label_Form_Title")))
            if (label->window() == window && !label->text().trimmed().isEmpty())
                return label->text().trimmed();
        const QWidget *owners[] = {window->parentWidget() ? window->parentWidget()->window() : nullptr,
                                   defaultOwner().data()};
        for (const QWidget *owner : owners) {
            if (!owner || owner == window)
                continue;
            const QString t = vt::shownTitle(owner);
            if (readableTitle(owner, t))
                return t;
        }
        return {};
    }

private:
    void ApplyOwner()
    {
        QWindow *handle = window_->windowHandle();
        if (!handle || !ownerWindow_ || !ownerWindow_->windowHandle())
            return;
        if (handle->transientParent() != ownerWindow_->windowHandle())
            handle->setTransientParent(ownerWindow_->windowHandle());
    }

    void PlaceClose()
    {
        if (!close_)
            return;
        close_->move(window_->width() - close_->width(), 0);
        close_->raise();
    }

    void UpdateClose()
    {
        if (!close_)
            return;
        const bool needed = isFrameless(window_) || platformDrawsNoFrames() || SettledUnframed();
        close_->setVisible(needed);
        if (needed)
            close_->raise();
    }

    QWidget *window_;
    QPointer<const QWidget> owner_;
    QPointer<const QWidget> ownerWindow_; // kept above it by the window manager
    QSize wish_;
    bool fit_ = false;
    bool shownOnce_ = false;
    QElapsedTimer shownAt_;
    QPointer<QToolButton> close_;
};

TopLevelKeeper *keeperOf(QWidget *window, bool create)
{
    for (QObject *child : window->children())
        if (child->objectName() == KeeperName)
            if (auto *k = dynamic_cast<TopLevelKeeper *>(child))
                return k;
    return create ? new TopLevelKeeper(window) : nullptr;
}

} // namespace

namespace vt {

void setDefaultOwner(QWidget *window)
{
    defaultOwner() = window;
}

QScreen *ownerScreen(const QWidget *owner)
{
    if (owner && owner->window()->screen())
        return owner->window()->screen();
    if (const QWidget *main = defaultOwner(); main && main->screen())
        return main->screen();
    return QGuiApplication::primaryScreen();
}

QMargins expectedFrameMargins(const QWidget *window)
{
    if (isFrameless(window))
        return {};
    if (const QWindow *handle = window->windowHandle()) {
        const QMargins real = handle->frameMargins();
        if (!real.isNull())
            return real;
    }
    if (platformDrawsNoFrames())
        return {};
    if (TopLevelKeeper *k = keeperOf(const_cast<QWidget *>(window), false); k && k->SettledUnframed())
        return {};
    return FrameAllowance;
}

void fitOnScreen(QWidget *window, const QWidget *owner, QSize wish)
{
    QScreen *screen = ownerScreen(owner);
    if (!window || !screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QMargins frame = expectedFrameMargins(window);
    const QSize room(std::max(1, avail.width() - frame.left() - frame.right()),
                     std::max(1, avail.height() - frame.top() - frame.bottom()));
    QSize size = wish;
    if (size.isEmpty())
        size = window->isVisible() || window->testAttribute(Qt::WA_Resized)
                   ? window->size()
                   : window->sizeHint().expandedTo(window->minimumSize());
    // A minimum larger than the screen would push the title or the close off it.
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    size = size.boundedTo(room).boundedTo(window->maximumSize()).expandedTo(window->minimumSize());
    const int outerWidth = size.width() + frame.left() + frame.right();
    const int outerHeight = size.height() + frame.top() + frame.bottom();
    // A top-level window's position is its frame's.
    window->resize(size);
    window->move(avail.left() + std::max(0, (avail.width() - outerWidth) / 2),
                 avail.top() + std::max(0, (avail.height() - outerHeight) / 2));
    // Opened in front of the main window: centred, it may hide that window's shrink, grow and close
    // (a tall window over a shrunk main window).
    if (const QWidget *main = defaultOwner(); main && window != main)
        keepOffTitleControls(window, main);
}

void keepOnScreen(QWidget *window, const QWidget *owner)
{
    QScreen *screen = ownerScreen(owner);
    if (!window || !screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QMargins frame = expectedFrameMargins(window);
    const QRect room = avail.marginsRemoved(frame);
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room.size()));
    const QSize size = window->size().boundedTo(room.size()).expandedTo(window->minimumSize());
    // A top-level window's position is its frame's.
    const QSize outer = size.grownBy(frame);
    const QPoint at = window->pos();
    if (size == window->size() && avail.contains(QRect(at, outer)))
        return;
    const int x = std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.left() + avail.width() - outer.width()));
    const int y = std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.top() + avail.height() - outer.height()));
    window->resize(size);
    window->move(x, y);
}

namespace {

// Moves `window` the least needed so that `band` (a part of its outer rectangle: the whole of it, or
// its title) no longer meets `obstacle`: beside the obstacle on either side or below it, inside the
// available area; narrowed or shortened only where no move clears it. `shortenFirst`: a window that
// must change size is shortened below the obstacle rather than narrowed, while it keeps half the
// screen's height (a thin strip of buttons costs it little height, and it keeps its width and place).
void moveClearOf(QWidget *window, const QRect &band, const QRect &obstacle, const QWidget *owner, bool shortenFirst = false)
{
    QScreen *screen = vt::ownerScreen(owner);
    if (!screen || obstacle.isEmpty() || !band.intersects(obstacle))
        return;
    const QMargins frame = vt::expectedFrameMargins(window);
    const QRect outer = window->geometry().marginsAdded(frame);
    const QRect avail = screen->availableGeometry();
    std::optional<QPoint> best;
    auto consider = [&](QPoint shift) {
        if (!avail.contains(outer.translated(shift)))
            return;
        if (!best || shift.manhattanLength() < best->manhattanLength())
            best = shift;
    };
    // A window manager may take a new window's place as that of its inside, not of its frame, and
    // draw the frame around it further up and left: a place right or below the obstacle keeps the
    // frame's width clear of it too.
    consider(QPoint(obstacle.left() - 1 - outer.right(), 0));
    consider(QPoint(obstacle.right() + 1 + frame.left() - outer.left(), 0));
    consider(QPoint(0, obstacle.bottom() + 1 + frame.top() - outer.top()));
    if (best) {
        window->move(window->pos() + *best);
        return;
    }
    // No room as it is: narrowed to the room beside the obstacle on its wider side, if that is room
    // enough for the window's minimum, else moved below the obstacle and shortened.
    const int top = obstacle.bottom() + 1 + frame.top();
    const int height = std::max(window->minimumHeight(), avail.bottom() + 1 - top - frame.top() - frame.bottom());
    const auto shorten = [&] {
        window->resize(window->width(), height);
        window->move(window->pos().x(), top);
        vt::keepOnScreen(window, owner);
    };
    const bool shortEnough = window->minimumHeight() <= avail.bottom() + 1 - top - frame.top() - frame.bottom();
    if (shortenFirst && shortEnough && height >= avail.height() / 2) {
        shorten();
        return;
    }
    // Beside the obstacle, a few pixels off the screen's edge, where a frame drawn round the place
    // (see above) would otherwise run off the screen.
    constexpr int edgeGap = 4;
    const int leftRoom = obstacle.left() - avail.left(), rightRoom = avail.right() - obstacle.right();
    const int room = std::max(leftRoom, rightRoom) - frame.left() - frame.right();
    const int least = std::max(window->minimumWidth(), avail.width() / 3);
    if (room >= least) {
        const int gap = std::min(edgeGap, room - least); // what the window's minimum leaves of it
        window->resize(room - gap, window->height());
        const int left = leftRoom >= rightRoom ? avail.left() + gap : obstacle.right() + 1 + frame.left();
        window->move(left, window->pos().y());
        vt::keepOnScreen(window, owner);
        return;
    }
    shorten();
}

} // namespace

void keepTitleClearOf(QWidget *window, const QWidget *cover, const QWidget *owner)
{
    if (!window || !cover || !window->isVisible() || !cover->isVisible())
        return;
    const QMargins frame = expectedFrameMargins(window);
    const QRect over = cover->geometry().marginsAdded(expectedFrameMargins(cover));
    // Where the window is grabbed and closed: the frame's title bar and the window's own title strip.
    const QWidget *strip = window->findChild<QWidget *>(QStringLiteral("Panel_Title"));
    const int stripHeight = strip && strip->isVisibleTo(window) ? strip->geometry().bottom() + 1 : 0;
    const QRect outer = window->geometry().marginsAdded(frame);
    const QRect band(outer.left(), outer.top(), outer.width(), frame.top() + std::max(stripHeight, 1));
    moveClearOf(window, band, over, owner);
}

QRect titleBarControls(const QWidget *owner)
{
    const QWidget *w = owner ? owner->window() : nullptr;
    if (!w || !w->isVisible())
        return {};
    const QMargins frame = expectedFrameMargins(w);
    if (frame.top() > 0) {
        // A window manager's title bar keeps its buttons at its right end.
        const QRect outer = w->geometry().marginsAdded(frame);
        const int width = std::min(outer.width(), 120);
        return QRect(outer.right() + 1 - width, outer.top(), width, frame.top());
    }
    QRect controls;
    for (const char *name : {"Btn_Form_Min", "Btn_Form_Max", "Btn_Form_Close"})
        for (const QWidget *b : w->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (b->window() == w && b->isVisible())
                controls |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    return controls;
}

void keepOffTitleControls(QWidget *window, const QWidget *owner)
{
    if (!window || !owner)
        return;
    const QRect outer = window->geometry().marginsAdded(expectedFrameMargins(window));
    moveClearOf(window, outer, titleBarControls(owner), owner, true);
}

void setShownTitle(QWidget *window, const QString &title)
{
    if (!window)
        return;
    window->setProperty(ShownTitleProperty, title);
    if (window->windowTitle().isEmpty())
        window->setWindowTitle(title);
    keeperOf(window, true)->ApplyTitle();
}

QString shownTitle(const QWidget *window)
{
    if (!window)
        return {};
    const QString title = window->property(ShownTitleProperty).toString();
    return title.isEmpty() ? window->windowTitle() : title;
}

QWidget *ensureCloseControl(QWidget *window)
{
    if (!window)
        return nullptr;
    TopLevelKeeper *keeper = keeperOf(window, true);
    const auto buttons = window->findChildren<QAbstractButton *>(CloseName);
    for (QAbstractButton *b : buttons)
        if (b->property("vtAddedClose").toBool() || b->window() == window)
            return b;
    auto *close = new QToolButton(window);
    close->setObjectName(CloseName);
    close->setProperty("vtAddedClose", true);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setFixedSize(32, 24);
    close->setCursor(Qt::ArrowCursor);
    QObject::connect(close, &QToolButton::clicked, window, &QWidget::close);
    keeper->SetClose(close);
    return close;
}

namespace {

void bringBack(const QPointer<QWidget> &window)
{
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
}

int runBox(QWidget *owner, QMessageBox::Icon icon, const QString &text, const QString &caption,
           QMessageBox::StandardButtons buttons, bool onTop)
{
    const QPointer<QWidget> over = owner ? owner->window() : nullptr;
    const QString title = caption.isEmpty() && over ? shownTitle(over) : caption;
    QMessageBox box(icon, title, text, buttons, over);
    if (onTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int answer = box.exec();
    bringBack(over);
    return answer;
}

// Gives each top-level window that shows its keeper (title, Esc).
class TopLevelCare : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow())
            return false;
        const Qt::WindowType type = w->windowType();
        // Windows the window manager frames and titles; menus, tips and splashes it does not.
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
            return false;
        if (!keeperOf(w, false))
            keeperOf(w, true)->ApplyTitle();
        return false;
    }
};

} // namespace

void showMessage(QWidget *owner, const QString &text, const QString &caption)
{
    runBox(owner, QMessageBox::Information, text, caption, QMessageBox::Ok, false);
}

bool askOkCancel(QWidget *owner, const QString &text, const QString &caption)
{
    return runBox(owner, QMessageBox::Question, text, caption, QMessageBox::Ok | QMessageBox::Cancel, true) ==
           QMessageBox::Ok;
}

void installTopLevelCare()
{
    static QPointer<TopLevelCare> care;
    if (care || !qApp)
        return;
    care = new TopLevelCare;
    care->setParent(qApp);
    qApp->installEventFilter(care);
}

void setOwnerWindow(QWidget *window, const QWidget *owner)
{
    if (window && window->isWindow())
        keeperOf(window, true)->SetOwnerWindow(owner);
}

void prepareTopLevel(QWidget *window, const QString &title, const QWidget *owner, QSize wish)
{
    if (!window)
        return;
    setShownTitle(window, title);
    // Owned, so a click on the window it was opened from leaves it in front: by the owner named,
    // else by the window of its parent, else by the main window.
    const QWidget *ownedBy = owner ? owner : window->parentWidget() ? window->parentWidget() : defaultOwner().data();
    if (ownedBy && ownedBy->window() != window)
        setOwnerWindow(window, ownedBy);
    fitOnScreen(window, owner, wish);
    keeperOf(window, true)->SetFit(owner, wish);
    ensureCloseControl(window);
}

} // namespace vt
