#pragma once
// TFrm_PW: the signed-in user replaces the account's password, then signs in again.
#include "widgets/Titlebar.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class TForm1;

// The rule of a new password: 4 to 16 characters of printable ASCII, spaces inside included,
// case counted, both boxes equal. The boxes are trimmed first (TrimTyped), as they are before the
// write. Returns the refusal text, or empty.
QString NewPasswordRefusal(const QString &newPassword, const QString &repeated);

class TFrm_PW : public QWidget, public TTitledParts {
    Q_OBJECT
public:
    explicit TFrm_PW(TForm1 &form, QWidget *parent = nullptr);

    void Button_GXPWClick();
    void Btn_Form_CloseClick();

    QLineEdit *Edit_UserName = nullptr;
    QLineEdit *Edit_PW_Org = nullptr;
    QLineEdit *Edit_PW_New = nullptr;
    QLineEdit *Edit_PW_New2 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    class QPushButton *Button_GXPW = nullptr;

private:
    // A message about the change: the account services' message hook when set, else a box over
    // this dialog.
    void Say(const QString &text);
    TForm1 &Form;
};

// Opens the dialog for the signed-in account (the account box filled, read-only).
TFrm_PW *OpenPasswordDialog(TForm1 &form);
