#pragma once
// TFrm_PW: the signed-in user replaces the account's password, then signs in again.
#include "shell/Titlebar.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class TForm1;

// The rule the hint states: 4 to 16 characters of digits, letters and symbols (printable ASCII
// without the space), case counted, both boxes equal. Returns the refusal text, or empty.
// The boxes are trimmed before the test, as they are before the write.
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
