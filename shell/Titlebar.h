#pragma once
// The title bar of the small borderless windows: a panel with a title label and a close
// button at the right; dragging the panel or the label moves the window.
#include <QColor>
#include <QFrame>

class QLabel;
class QPushButton;

class TTitleBar : public QFrame {
    Q_OBJECT
public:
    TTitleBar(QWidget *window, const QString &title, const QColor &background = QColor());

    QLabel *Label_Form_Title = nullptr;
    QPushButton *Btn_Form_Close = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *Window;
    QPoint DragOffset;
    bool Dragging = false;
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
