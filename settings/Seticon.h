#pragma once
// TFrm_SetIcon ("设置 - 主图修饰符"): the two pictures (0 to 14 of the main window's ImgList_Ico)
// that mark a main-chart signal's turn to long and to short. Stored in "set_icon" [Set_ICON],
// copied into the main window and applied to the chart that opened the dialog.
#include "widgets/Titlebar.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class TFrm_SetIcon : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_SetIcon(QWidget *parent = nullptr);

    // The K-line window (or sector K-line window) that opened the dialog; cleared when it closes.
    void SetOwnerChart(QWidget *owner) { OwnerKline = owner; }
    QPointer<QWidget> OwnerKline;

    void FormShow();
    void Button1Click();

    TTitledParts parts;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QPushButton *Button1 = nullptr;
    QListWidget *dxImageListBox1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

extern QPointer<TFrm_SetIcon> Frm_SetIcon;
