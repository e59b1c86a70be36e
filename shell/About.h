#pragma once
// The About box TFrm_About: product, version, build, company and the signed-in account.
#include "widgets/Titlebar.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

class TFrm_About : public QWidget, public TTitledParts {
    Q_OBJECT
public:
    explicit TFrm_About(QWidget *parent = nullptr);

    QLabel *Img_logo = nullptr;
    QLabel *Label_ProductCH = nullptr;
    QLabel *Label_BB = nullptr;
    QLabel *Label_Build = nullptr;
    QPlainTextEdit *Memo_ZH = nullptr;
    QLabel *Label_Company = nullptr;
};

// The newest About box; null once it has closed.
extern QPointer<TFrm_About> Frm_About;
