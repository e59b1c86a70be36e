#pragma once
// TFrm_FXS: the risk notice the user must accept before signing in. Frameless, on top,
// freed when closed.
#include "widgets/Titlebar.h"

#include <QDialog>

class QPlainTextEdit;

class TFrm_FXS : public QDialog, public TTitledParts {
    Q_OBJECT
public:
    explicit TFrm_FXS(QWidget *owner = nullptr);

    void Btn_Form_CloseClick();

    QPlainTextEdit *scGPMemo1 = nullptr;

    // The fixed notice text, line by line.
    static QString NoticeText();
};
