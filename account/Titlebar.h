#pragma once
// The title bar of the small borderless windows: a panel with a title label and a close
// button at the right; dragging the panel or the label moves the window.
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
