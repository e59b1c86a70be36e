#pragma once
// TFrm_Log: the update log after a sign-in, in a read-only memo; freed when closed.
#include "widgets/Titlebar.h"

#include <QWidget>
#include <string>

class QPlainTextEdit;

class TFrm_Log : public QWidget, public TTitledParts {
    Q_OBJECT
public:
    explicit TFrm_Log(QWidget *parent = nullptr);

    std::string LogText; // GBK, as downloaded
    void FormShow();
    void Btn_Form_CloseClick();

    QPlainTextEdit *Memo_Nr = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
