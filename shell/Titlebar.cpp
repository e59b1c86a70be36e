/*
 * Gives borderless windows a title bar and lets the user drag them by it. TWindowDragger is an
 * event filter on the watched bars: a left press records the start, moves shift the window once
 * the pointer has gone far enough, and a release ends the press and may count as a click.
 * TTitleBar sets up its own dragger, and the SetUp functions stack that bar over a body panel in
 * the window.
 */
#include "shell/Titlebar.h"

#include "shell/Toplevel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

// The window is the dragger's parent, so the dragger is freed along with it.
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
    // A view embedded in another widget is not a window of its own, so its presses pass on to the
    // bar untouched.
    if (event->button() != Qt::LeftButton || !window_->isWindow())
        return false;
    state_ = State::Pressed;
    // Screen coordinates are used because positions relative to the bar would shift as the window
    // moves under the pointer.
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
    // The threshold applies only until the move begins; after that small offsets count too, so the
    // window can be brought back to its start. Pressed at (500,300) with the window at (100,100),
    // a pointer at (530,310) puts it at (130,110).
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
    // Reset before Click runs, so a handler that runs its own event loop finds no press still on.
    state_ = State::Idle;
    const QPoint way = event->globalPosition().toPoint() - pressGlobal_;
    if (Click && way.manhattanLength() < kClickDistance)
        Click();
}

bool TWindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return Press(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return Move(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        Release(static_cast<QMouseEvent *>(event));
        // The release is not swallowed: the base filter returns false and the bar gets it as well.
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

TTitleBar::TTitleBar(QWidget *window, const QString &title, const QColor &background)
    : QFrame(window), Dragger(new TWindowDragger(window))
{
    setObjectName(QStringLiteral("Panel_Title"));
    setFixedHeight(26);
    // Without a valid background the bar keeps the palette it inherits, text colours included.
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
    // The close button is left unwatched, so pressing it never starts a drag.
    Dragger->Watch(this);
    Dragger->Watch(Label_Form_Title);
}

// Call it on a window that has no layout yet and before it is shown, since changing window flags
// hides a visible widget. The window must be created with new, because closing deletes it and with
// it both returned widgets.
TTitledFrame SetUpTitledFrame(QWidget *window, const QString &title, const QColor &background)
{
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

// The parts are plain pointers to widgets the window owns; they dangle once it has been closed and
// deleted.
TTitleBar *SetUpTitledWindow(QWidget *window, TTitledParts &parts, const QString &title, const QColor &background)
{
    const TTitledFrame frame = SetUpTitledFrame(window, title, background);
    parts.Panel_Title = frame.Title;
    parts.Label_Form_Title = frame.Title->Label_Form_Title;
    parts.Btn_Form_Close = frame.Title->Btn_Form_Close;
    parts.Panel_Form = frame.Body;
    return frame.Title;
}

void CentreOnScreen(QWidget *window)
{
    // Works from the window's present size, so size the window first.
    vt::fitOnScreen(window, nullptr, window->size());
}
