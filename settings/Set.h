#pragma once
// TFrm_Set, the system settings dialog ("系统设置"): the main window's logo, the side panel's
// signal model (on a hidden page) and single or double click to switch the contract.
// Every change goes to "config2" at once; there is no OK or Cancel.
#include "widgets/Titlebar.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TFrm_Set : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Set(QWidget *parent = nullptr);

    void FormShow();
    void CheckBox_LeftLogoClick();
    void rb_qybClick();                // any of the four model buttons
    void Button_ApplyModelClick();     // "生效" of the signal-model page
    void Button_ApplyClickModeClick(); // "生效" of the click page

    TTitledParts parts;
    QTabWidget *PageControl_Set = nullptr;
    QCheckBox *CheckBox_LeftLogo = nullptr;
    QRadioButton *rb_qyb_r1 = nullptr, *rb_qyb_r2 = nullptr, *rb_qyb_r3 = nullptr, *rb_qyb_r4 = nullptr;
    QPushButton *Button_ApplyModel = nullptr;
    QRadioButton *rb_DoubleClick = nullptr, *rb_SingleClick = nullptr;
    QPushButton *Button_ApplyClickMode = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

// The latest instance.
extern QPointer<TFrm_Set> Frm_Set;
