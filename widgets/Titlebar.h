#pragma once
// The title bar of the small borderless windows: a panel with a title label and a close
// button at the right; dragging the panel or the label moves the window.
#include <QColor>
#include <QFrame>

#include <functional>
#include <initializer_list>

class QLabel;
class QMouseEvent;
class QPushButton;

// Moves a window by a press on one of its bars, the same way for every bar: the main window's top
// bar, the keyboard wizard's strip, the small windows' title bars, the side windows' and the
// divergence window's. The move starts only once the pointer, its left button held, has gone past
// the drag distance, so a click, or a tap whose press and release come in the same instant, moves
// nothing; from then on the spot pressed stays under the pointer. The window moves itself: a move
// handed to the window manager at the press would follow a tap's pointer until the next click, and
// one handed over at the drag distance starts from where the pointer is then, leaving the window
// behind by the way up to it. A widget that is not a window of its own (a view docked in a page)
// is not moved.
class TWindowDragger : public QObject {
    Q_OBJECT
public:
    // Watches the bars given (see Watch).
    explicit TWindowDragger(QWidget *window, std::initializer_list<QWidget *> bars = {});
    // The bar's presses, moves and releases drive the dragger.
    void Watch(QWidget *bar);
    bool Press(const QMouseEvent *event);
    bool Move(const QMouseEvent *event);
    void Release(const QMouseEvent *event);
    bool Moving() const { return state_ == State::Moving; }

    // A bar that also answers a click: called on the release of a left press that ends less than
    // kClickDistance pixels (the sum of both ways) from where it was pressed.
    std::function<void()> Click;
    static constexpr int kClickDistance = 3;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Idle, Pressed, Moving };
    QWidget *window_;
    State state_ = State::Idle;
    QPoint pressGlobal_;
    QPoint startPos_;
};

// Resizes a window that nothing frames by a band along its edges, as a window manager's frame
// would: a press in the band hands the resize to the window system where it takes one, else the
// window follows the pointer itself, never below its minimum size. The band is the window's own
// area that its children leave free (its layout's margins); the pointer takes the resize shape
// over it. With a line colour, the band's outer pixel is drawn in it at every paint, so the window
// stands apart from one of the same ground behind it.
class TWindowEdges : public QObject {
    Q_OBJECT
public:
    TWindowEdges(QWidget *window, int band, std::function<QColor()> line = {});
    // Asked at each press and hover; false: the edges resize nothing (a window filling the screen).
    std::function<bool()> Allowed;
    // The edges within `band` pixels of `pos` in a window of `size`.
    static Qt::Edges EdgesAt(QSize size, QPoint pos, int band);
    // The geometry a resize by `edges` makes of `start` when the pointer has gone `way`.
    static QRect Resized(const QRect &start, Qt::Edges edges, QPoint way);
    bool Resizing() const { return resizing_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hover(QPoint pos);
    QWidget *window_;
    int band_;
    std::function<QColor()> line_;
    bool resizing_ = false;
    Qt::Edges edges_;
    QPoint pressGlobal_;
    QRect startGeometry_;
    Qt::Edges shaped_; // the edges the pointer's shape shows
};

// A floating window that nothing frames made resizable from its edges (a band of `band` pixels
// its children leave free) with a one-pixel line round them in `line`'s colour.
TWindowEdges *SetUpResizableEdges(QWidget *window, std::function<QColor()> line, int band = 3);

class TTitleBar : public QFrame {
    Q_OBJECT
public:
    TTitleBar(QWidget *window, const QString &title, const QColor &background = QColor());

    QLabel *Label_Form_Title = nullptr;
    QPushButton *Btn_Form_Close = nullptr;

private:
    TWindowDragger *Dragger;
};

// The frame every small borderless window shares: a frameless top-level window freed when
// closed, holding a column of the title bar over the body panel ("Panel_Form", which takes the
// room left). The body's own layout is the caller's.
struct TTitledFrame {
    TTitleBar *Title = nullptr;
    QFrame *Body = nullptr;
};
TTitledFrame SetUpTitledFrame(QWidget *window, const QString &title, const QColor &background = QColor());

// Centres a top-level window on the main window's screen, inside its available area (shrunk to
// fit there). Done by the program itself, so the window is centred also where no window manager
// places it.
void CentreOnScreen(QWidget *window);

// The controls of that frame under the names the windows give them (their objectNames too).
struct TTitledParts {
    QFrame *Panel_Title = nullptr;
    QLabel *Label_Form_Title = nullptr;
    QPushButton *Btn_Form_Close = nullptr;
    QFrame *Panel_Form = nullptr;
};

// The frame, filling the window's parts; gives the title bar.
TTitleBar *SetUpTitledWindow(QWidget *window, TTitledParts &parts, const QString &title,
                             const QColor &background = QColor());
