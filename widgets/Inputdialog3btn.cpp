/*
 * Asks for a name in a modal box and returns a number for the answer picked. InputBox3Btn builds
 * the dialog on the stack, fills and places it, then blocks in exec; the button handlers store
 * Answer before they close the dialog, and only Answer 1 writes the caller's name. RenameRefusal
 * guards the confirm path alone, so keeping the name or cancelling skips the check. Check and
 * result both trim with trimmedName, so the name handed back is the one that was checked.
 */
#include "widgets/Inputdialog3btn.h"

#include "common/Textinput.h"
#include "platform/Gbk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

void messageBoxRefusal(QWidget *owner, const QString &text)
{
    QMessageBox::critical(owner, QString(), text, QMessageBox::Ok);
}

// Trims characters 0..32 at both ends, as the settings files and the rest of the terminal do.
QString trimmedName(const QString &text)
{
    qsizetype b = 0, e = text.size();
    // The part kept runs from b up to, not including, e. For " ab " b stops at 1 and e at 3, which
    // leaves two characters; in an all-blank text b reaches e and the result is empty.
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

} // namespace

// One pointer shared by all dialogs and called without a null test, so a replacement must be a
// real function.
void (*TFrm_InputBox::ShowRefusal)(QWidget *, const QString &) = messageBoxRefusal;

QString RenameRefusal(const QString &name)
{
    const QString t = trimmedName(name);
    // Length alone: the prompt asks for Chinese, yet a Latin letter, a digit or a space inside
    // counts as one character too. A name the GBK page file cannot hold is refused for that.
    const vt::TextRule rule{2, 7, true, false, true};
    const vt::TextFault fault = vt::CheckText(t, rule);
    if (fault == vt::TextFault::NotGbk || fault == vt::TextFault::Unprintable)
        return vt::TextFaultMessage(fault, QStringLiteral("名称"), rule);
    if (fault != vt::TextFault::None)
        return QStringLiteral("请输入2-7位中文名称！");
    return {};
}

TFrm_InputBox::TFrm_InputBox(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFrm_InputBox"));
    setWindowTitle(QStringLiteral("自定义输入框"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(437, 190);

    auto *column = new QVBoxLayout(this);
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    edtInput = new QLineEdit(this);
    edtInput->setObjectName(QStringLiteral("edtInput"));
    column->addWidget(lblPrompt);
    column->addWidget(edtInput);
    auto *row = new QHBoxLayout;
    btnConfirm = new QPushButton(QStringLiteral("确定改名"), this);
    btnConfirm->setObjectName(QStringLiteral("btnConfirm"));
    btnKeepOriginal = new QPushButton(QStringLiteral("保持原名"), this);
    btnKeepOriginal->setObjectName(QStringLiteral("btnKeepOriginal"));
    btnCancel = new QPushButton(QStringLiteral("取消保存"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(btnConfirm);
    row->addWidget(btnKeepOriginal);
    row->addWidget(btnCancel);
    column->addLayout(row);
    btnConfirm->setDefault(true);

    connect(btnConfirm, &QPushButton::clicked, this, &TFrm_InputBox::btnConfirmClick);
    connect(btnKeepOriginal, &QPushButton::clicked, this, &TFrm_InputBox::btnKeepOriginalClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrm_InputBox::btnCancelClick);
}

void TFrm_InputBox::btnConfirmClick()
{
    // A refusal leaves the dialog open and Answer at 0, so closing it afterwards still counts as
    // not saving.
    const QString why = RenameRefusal(edtInput->text());
    if (!why.isEmpty()) {
        ShowRefusal(this, why);
        edtInput->setFocus();
        return;
    }
    Answer = 1;
    accept();
}

void TFrm_InputBox::btnKeepOriginalClick()
{
    Answer = 2;
    accept();
}

void TFrm_InputBox::btnCancelClick()
{
    // Esc rejects the dialog without coming here; Answer starts at 0, so both ways give the same
    // result.
    Answer = 0;
    reject();
}

int InputBox3Btn(const QString &caption, const QString &prompt, QString &name, QWidget *owner)
{
    TFrm_InputBox dialog(owner);
    dialog.setWindowTitle(caption);
    dialog.lblPrompt->setText(prompt);
    dialog.edtInput->setText(name);
    // Over the owner's centre, yet never off the screen the owner is on.
    QScreen *screen = owner ? owner->screen() : dialog.screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    QPoint at;
    if (owner) {
        const QRect o = owner->frameGeometry();
        at = QPoint(o.left() + (o.width() - dialog.width()) / 2, o.top() + (o.height() - dialog.height()) / 2);
    } else {
        at = avail.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the screen is narrower than the dialog. With avail from 0 to 1919 and a width
    // of 437, x ends between 0 and 1482.
    at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - dialog.width())));
    at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - dialog.height())));
    dialog.move(at);
    dialog.exec();
    if (dialog.Answer == 1)
        name = trimmedName(dialog.edtInput->text());
    return dialog.Answer;
}
