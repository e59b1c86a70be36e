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

// The same, filling the window's Panel_Title, Label_Form_Title, Btn_Form_Close and Panel_Form.
template <class Window>
TTitleBar *SetUpTitledWindow(Window *window, const QString &title, const QColor &background = QColor())
{
    const TTitledFrame frame = SetUpTitledFrame(window, title, background);
    window->Panel_Title = frame.Title;
    window->Label_Form_Title = frame.Title->Label_Form_Title;
    window->Btn_Form_Close = frame.Title->Btn_Form_Close;
    window->Panel_Form = frame.Body;
    return frame.Title;
}
