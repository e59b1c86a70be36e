#pragma once
// TFrm_Log: the update log after a sign-in, in a read-only memo; freed when closed.
#include <QWidget>
#include <string>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFrm_Log : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Log(QWidget *parent = nullptr);

    std::string LogText; // GBK, as downloaded
    void FormShow();
    void Btn_Form_CloseClick();

    QFrame *Panel_Title = nullptr;
    QLabel *Label_Form_Title = nullptr;
    QPushButton *Btn_Form_Close = nullptr;
    QFrame *Panel_Form = nullptr;
    QPlainTextEdit *Memo_Nr = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
