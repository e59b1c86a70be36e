#pragma once
// TFrm_InputBox: one text box and three answers for a save that may rename what it saves —
// rename (1), keep the old name (2) or do not save (0).
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrm_InputBox : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_InputBox(QWidget *owner = nullptr);

    void btnConfirmClick();
    void btnKeepOriginalClick();
    void btnCancelClick();

    QLabel *lblPrompt = nullptr;
    QLineEdit *edtInput = nullptr;
    QPushButton *btnConfirm = nullptr;
    QPushButton *btnKeepOriginal = nullptr;
    QPushButton *btnCancel = nullptr;

    int Answer = 0;

    // Shows the refusal; unset: a message box with the error icon (tests replace it).
    static void (*ShowRefusal)(QWidget *owner, const QString &text);
};

// Why a typed name is refused, or an empty text when it is fine. The name is trimmed first;
// it must have 2 to 7 characters of any kind (a space inside counts as one), none of them a
// control character, and every one storable in the GBK settings file (a name that GBK cannot
// hold would be lost when the page file is written).
QString RenameRefusal(const QString &name);

// Shows the dialog modally; on answer 1 `name` becomes the trimmed text of the box.
int InputBox3Btn(const QString &caption, const QString &prompt, QString &name, QWidget *owner = nullptr);
