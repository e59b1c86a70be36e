/*
 * Gives borderless windows what a window manager's frame would: a bar to drag by, edges to resize
 * by and a close button. TWindowDragger and TWindowEdges are event filters owned by the window
 * they serve; each stores the pointer and the window's place at the press and works out later
 * places from those, so rounding or skipped moves do not add up. SetUpTitledFrame stacks a
 * TTitleBar, which feeds its own dragger, over a body panel. Resizable edges are added separately
 * by SetUpResizableEdges, once the window has its layout.
 */
#include "widgets/Titlebar.h"

#include "widgets/Toplevel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

TWindowDragger::TWindowDragger(QWidget *window, std::initializer_list<QWidget *> bars)
    : QObject(window), window_(window)
{
    for (QWidget *bar : bars)
        Watch(bar);
}

void TWindowDragger::Watch(QWidget *bar)
{
    bar->installEventFilter(this);
}

bool TWindowDragger::Press(const QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !window_->isWindow())
        return false;
    state_ = State::Pressed;
    // Screen coordinates, because the bar travels with the window and a position within it would
    // shift during the drag.
    pressGlobal_ = event->globalPosition().toPoint();
    startPos_ = window_->pos();
    return true;
}

bool TWindowDragger::Move(const QMouseEvent *event)
{
    if (state_ == State::Idle)
        return false;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab, a window that lost the pointer): no move is on.
        state_ = State::Idle;
        return false;
    }
    const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
    // The threshold counts only until the first move; after that the window follows even back to
    // its start. With a drag distance of 10, a way of (4, 5) sums to 9 and holds still, while (6,
    // 5) moves the window by all of it.
    if (state_ == State::Pressed && delta.manhattanLength() < QApplication::startDragDistance())
        return true;
    state_ = State::Moving;
    window_->move(startPos_ + delta);
    return true;
}

void TWindowDragger::Release(const QMouseEvent *event)
{
    // A release seen twice (on the caption, then passed on to its bar) ends the press once.
    if (state_ == State::Idle)
        return;
    // Idle before Click runs, so a handler that opens a dialog or sees further mouse events finds
    // no press under way.
    state_ = State::Idle;
    const QPoint way = event->globalPosition().toPoint() - pressGlobal_;
    if (Click && way.manhattanLength() < kClickDistance)
        Click();
}

bool TWindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: return Press(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove: return Move(static_cast<QMouseEvent *>(event));
    // Unlike a handled press or move, the release is passed on to the bar.
    case QEvent::MouseButtonRelease: Release(static_cast<QMouseEvent *>(event)); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

TWindowEdges::TWindowEdges(QWidget *window, int band, std::function<QColor()> line)
    : QObject(window), window_(window), band_(band), line_(std::move(line))
{
    window->setMouseTracking(true); // the pointer's shape over the band
    window->installEventFilter(this);
}

Qt::Edges TWindowEdges::EdgesAt(QSize size, QPoint pos, int band)
{
    Qt::Edges edges;
    // Each side is tested by itself, so a corner yields two edges. In a 200 by 100 window with a
    // band of 3, (198, 1) gives right and top.
    if (pos.x() < band)
        edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - band)
        edges |= Qt::RightEdge;
    if (pos.y() < band)
        edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - band)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect TWindowEdges::Resized(const QRect &start, Qt::Edges edges, QPoint way)
{
    QRect g = start;
    // setLeft and setTop leave the opposite side where it is, so the size changes. From left 100
    // and width 300, a way of -20 on the left edge gives left 80 and width 320. The minimum size
    // is left to the caller.
    if (edges & Qt::LeftEdge)
        g.setLeft(g.left() + way.x());
    if (edges & Qt::RightEdge)
        g.setRight(g.right() + way.x());
    if (edges & Qt::TopEdge)
        g.setTop(g.top() + way.y());
    if (edges & Qt::BottomEdge)
        g.setBottom(g.bottom() + way.y());
    return g;
}

void TWindowEdges::hover(QPoint pos)
{
    const Qt::Edges edges = Allowed && !Allowed() ? Qt::Edges() : EdgesAt(window_->size(), pos, band_);
    // Mouse moves come in quickly; the cursor is touched only when the edges under the pointer
    // change.
    if (edges == shaped_)
        return;
    shaped_ = edges;
    const bool across = edges & (Qt::LeftEdge | Qt::RightEdge), upDown = edges & (Qt::TopEdge | Qt::BottomEdge);
    // Left with top, or right with bottom, makes the two tests equal and takes the falling
    // diagonal; the other two corners take the rising one.
    if (across && upDown)
        window_->setCursor(((edges & Qt::LeftEdge) != 0) == ((edges & Qt::TopEdge) != 0) ? Qt::SizeFDiagCursor
                                                                                         : Qt::SizeBDiagCursor);
    else if (across)
        window_->setCursor(Qt::SizeHorCursor);
    else if (upDown)
        window_->setCursor(Qt::SizeVerCursor);
    else
        window_->unsetCursor();
}

bool TWindowEdges::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !window_->isWindow() || (Allowed && !Allowed()))
            break;
        const Qt::Edges edges = EdgesAt(window_->size(), e->position().toPoint(), band_);
        if (!edges)
            break;
        // Once the window system accepts, it runs the resize itself and resizing_ stays false; the
        // fields below serve only the window's own resize.
        if (window_->windowHandle() && window_->windowHandle()->startSystemResize(edges))
            return true;
        resizing_ = true;
        edges_ = edges;
        pressGlobal_ = e->globalPosition().toPoint();
        startGeometry_ = window_->geometry();
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!resizing_) {
            hover(e->position().toPoint());
            break;
        }
        if (!(e->buttons() & Qt::LeftButton)) {
            resizing_ = false; // the release went elsewhere
            break;
        }
        const QRect g = Resized(startGeometry_, edges_, e->globalPosition().toPoint() - pressGlobal_);
        // A step below the minimum is dropped whole. setGeometry would hold the size at the
        // minimum but still take the new left or top, pushing the window along.
        if (g.width() >= window_->minimumWidth() && g.height() >= window_->minimumHeight())
            window_->setGeometry(g);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (resizing_) {
            resizing_ = false;
            return true;
        }
        break;
    // The centre stands for no edge, so the resize cursor is taken off.
    case QEvent::Leave: hover(QPoint(window_->width() / 2, window_->height() / 2)); break;
    case QEvent::Paint:
        if (line_) {
            // Under the window's own painting, which leaves the band to its ground.
            QPainter p(window_);
            // Asked at each paint, so a changed colour shows at the next repaint.
            const QColor c = line_();
            const QRect r = window_->rect();
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

TWindowEdges *SetUpResizableEdges(QWidget *window, std::function<QColor()> line, int band)
{
    // Children covering the band would take its mouse events. Without a layout nothing is reserved
    // here, and the caller must leave the band free.
    if (QLayout *l = window->layout())
        l->setContentsMargins(band, band, band, band);
    return new TWindowEdges(window, band, std::move(line));
}

TTitleBar::TTitleBar(QWidget *window, const QString &title, const QColor &background)
    : QFrame(window), Dragger(new TWindowDragger(window))
{
    setObjectName(QStringLiteral("Panel_Title"));
    setFixedHeight(26);
    if (background.isValid()) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::ButtonText, Qt::white); // the close glyph, like the title
        setPalette(p);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    Label_Form_Title = new QLabel(title, this);
    Label_Form_Title->setObjectName(QStringLiteral("Label_Form_Title"));
    row->addWidget(Label_Form_Title, 1);
    Btn_Form_Close = new QPushButton(QStringLiteral("✕"), this);
    Btn_Form_Close->setObjectName(QStringLiteral("Btn_Form_Close"));
    Btn_Form_Close->setFixedSize(40, 25);
    Btn_Form_Close->setFlat(true);
    row->addWidget(Btn_Form_Close);
    QObject::connect(Btn_Form_Close, &QPushButton::clicked, window, &QWidget::close);
    Dragger->Watch(this);
    // A filter sees only events sent to the widget it is installed on, so the label is watched
    // too. The close button is not, and a press there stays a click.
    Dragger->Watch(Label_Form_Title);
}

TTitledFrame SetUpTitledFrame(QWidget *window, const QString &title, const QColor &background)
{
    // Changing the flags hides a visible window, so this belongs before the first show. The window
    // must come from new, since closing it deletes it, and must have no layout yet.
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TTitledFrame frame;
    frame.Title = new TTitleBar(window, title, background);
    column->addWidget(frame.Title);
    frame.Body = new QFrame(window);
    frame.Body->setObjectName(QStringLiteral("Panel_Form"));
    column->addWidget(frame.Body, 1);
    // The window system shows the title bar's text, not an object name.
    if (!title.trimmed().isEmpty())
        vt::setShownTitle(window, title);
    return frame;
}

TTitleBar *SetUpTitledWindow(QWidget *window, TTitledParts &parts, const QString &title, const QColor &background)
{
    const TTitledFrame frame = SetUpTitledFrame(window, title, background);
    // These pointers are borrowed from the window and dangle once it is closed and deleted.
    parts.Panel_Title = frame.Title;
    parts.Label_Form_Title = frame.Title->Label_Form_Title;
    parts.Btn_Form_Close = frame.Title->Btn_Form_Close;
    parts.Panel_Form = frame.Body;
    return frame.Title;
}

void CentreOnScreen(QWidget *window)
{
    // The current size is passed as the wish, so the window should be sized before this call; with
    // no owner named, the default owner's screen is used.
    vt::fitOnScreen(window, nullptr, window->size());
}
