#pragma once
// TFrm_FXS: the risk notice the user must accept before signing in. Frameless, on top,
// freed when closed.
#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFrm_FXS : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_FXS(QWidget *owner = nullptr);

    void Btn_Form_CloseClick();

    QFrame *Panel_Title = nullptr;
    QLabel *Label_Form_Title = nullptr;
    QPushButton *Btn_Form_Close = nullptr;
    QFrame *Panel_Form = nullptr;
    QPlainTextEdit *scGPMemo1 = nullptr;

    // The fixed notice text, line by line.
    static QString NoticeText();
};
