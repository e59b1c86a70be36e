#include "account/Pw.h"

#include "account/Accountservices.h"
#include "account/Session.h"
#include "common/Textinput.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "shell/Main.h"
#include "widgets/Toplevel.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *box(QWidget *parent, const char *name, const char *placeholder)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (placeholder)
        e->setPlaceholderText(QString::fromUtf8(placeholder));
    return e;
}

} // namespace

QString NewPasswordRefusal(const QString &newPassword, const QString &repeated)
{
    // Blanks typed around either box are no part of the password; a space inside is.
    const QString typed[] = {TrimTyped(newPassword), TrimTyped(repeated)};
    for (const QString &t : typed)
        for (QChar c : t)
            if (c.unicode() > 126)
                return QStringLiteral("新密码不能包含中文，请检查！");
    for (const QString &t : typed)
        if (t.size() < 4 || t.size() > 16)
            return QStringLiteral("密码长度必须为4-16位，请检查！");
    const vt::TextRule rule{4, 16, true, false, false};
    for (const QString &t : typed)
        if (const vt::TextFault fault = vt::CheckText(t, rule); fault != vt::TextFault::None)
            return vt::TextFaultMessage(fault, QStringLiteral("新密码"), rule);
    if (typed[0] != typed[1])
        return QStringLiteral("两次输入的新密码不一致，请检查！");
    return {};
}

TFrm_PW::TFrm_PW(TForm1 &form, QWidget *parent) : QWidget(parent), Form(form)
{
    setObjectName(QStringLiteral("Frm_PW"));
    SetUpTitledWindow(this, *this, QStringLiteral("修改密码"), QColor(206, 68, 9));
    resize(327, 425 + 26);
    // The white body of the design, with the boxes' prompts in a grey that reads on white.
    QPalette body = Panel_Form->palette();
    body.setColor(QPalette::Window, Qt::white);
    body.setColor(QPalette::PlaceholderText, QColor(0x6d, 0x6e, 0x72));
    Panel_Form->setPalette(body);
    Panel_Form->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(Panel_Form);
    auto *rows = new QFormLayout;
    Edit_UserName = box(Panel_Form, "Edit_UserName", "输入账号");
    Edit_UserName->setReadOnly(true);
    Edit_PW_Org = box(Panel_Form, "Edit_PW_Org", "输入原密码");
    Edit_PW_New = box(Panel_Form, "Edit_PW_New", "输入新密码");
    Edit_PW_New2 = box(Panel_Form, "Edit_PW_New2", nullptr);
    // Passwords are never shown in the clear.
    for (QLineEdit *e : {Edit_PW_Org, Edit_PW_New, Edit_PW_New2})
        e->setEchoMode(QLineEdit::Password);
    rows->addRow(QStringLiteral("账号"), Edit_UserName);
    rows->addRow(QStringLiteral("原密码"), Edit_PW_Org);
    rows->addRow(QStringLiteral("新密码"), Edit_PW_New);
    rows->addRow(QStringLiteral("确认新密码"), Edit_PW_New2);
    column->addLayout(rows);
    Label5 = new QLabel(QStringLiteral("提示：密码长度4-16位，数字、字母、符号"), Panel_Form);
    Label6 = new QLabel(QStringLiteral("组成，区分大小写，不能包含空格。"), Panel_Form);
    for (QLabel *l : {Label5, Label6})
        l->setStyleSheet(QStringLiteral("color: rgb(255,128,0);"));
    Label5->setObjectName(QStringLiteral("Label5"));
    Label6->setObjectName(QStringLiteral("Label6"));
    column->addWidget(Label5);
    column->addWidget(Label6);
    Button_GXPW = new QPushButton(QStringLiteral("确定修改"), Panel_Form);
    Button_GXPW->setObjectName(QStringLiteral("Button_GXPW"));
    column->addWidget(Button_GXPW);
    column->addStretch(1);
    connect(Button_GXPW, &QPushButton::clicked, this, &TFrm_PW::Button_GXPWClick);
    connect(Edit_PW_New2, &QLineEdit::returnPressed, this, &TFrm_PW::Button_GXPWClick);
}

void TFrm_PW::Button_GXPWClick()
{
    // Trimmed as the sign-in trims, so the stored password is the one it will compare.
    const QString name = TrimTyped(Edit_UserName->text());
    const QString oldPw = TrimTyped(Edit_PW_Org->text());
    const QString newPw = TrimTyped(Edit_PW_New->text());
    TAccountServices &svc = AccountServices(Form);
    try {
        if (!svc.GuiDb)
            svc.GuiDb = std::make_unique<TUserDb>(svc.Db, vt::gbkToUtf16(Form.ProductCode));
        // The old password first, so a wrong one is reported whatever the new one is.
        if (!svc.GuiDb->passwordMatches(name, oldPw)) {
            Say(QStringLiteral("原密码输入错误，请检查！"));
            return;
        }
        const QString why = NewPasswordRefusal(Edit_PW_New->text(), Edit_PW_New2->text());
        if (!why.isEmpty()) {
            Say(why);
            return;
        }
        if (!svc.GuiDb->changePassword(name, oldPw, newPw)) {
            Say(QStringLiteral("密码修改失败，请稍后重试！"));
            return;
        }
    } catch (const std::exception &e) {
        vt::appendErrorLog(QStringLiteral("<pw - change> ") + UserDbLogText(e));
        Say(QStringLiteral("无法连接用户数据库，密码未修改，请稍后重试！"));
        return;
    }
    Say(QStringLiteral("新密码修改成功，请用新密码重新登陆软件！"));
    close();
    Form.close();
}

void TFrm_PW::Say(const QString &text)
{
    if (AccountServices(Form).Message || Form.Hooks.Message) {
        ShowMessageText(Form, text);
        return;
    }
    // Over this dialog, which stays over the main window once the box has closed.
    vt::showMessage(this, text, QStringLiteral("修改密码"));
}

void TFrm_PW::Btn_Form_CloseClick()
{
    hide();
}

TFrm_PW *OpenPasswordDialog(TForm1 &form)
{
    // One dialog; closing hides it, so it comes back with its boxes as they were.
    auto *dialog = form.findChild<TFrm_PW *>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog) {
        dialog = new TFrm_PW(form, &form);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // Owned by the main window: a click on it leaves the dialog in front.
        vt::setOwnerWindow(dialog, &form);
        CentreOnScreen(dialog);
    }
    dialog->Edit_UserName->setText(vt::gbkToUtf16(form.UserName));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
