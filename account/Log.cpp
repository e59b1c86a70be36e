/*
 * Shows a downloaded text in a read-only memo under a title bar. The caller sets LogText first; it
 * is converted from GBK and put into the memo when the window is shown, not when it is built.
 */
#include "account/Log.h"

#include "platform/Gbk.h"
#include "widgets/Titlebar.h"

#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFrm_Log::TFrm_Log(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_Log"));
    SetUpTitledWindow(this, *this, QStringLiteral("升级日志"), QColor(206, 68, 9));
    resize(690, 623);
    auto *body = new QVBoxLayout(Panel_Form);
    body->setContentsMargins(0, 0, 0, 0);
    Memo_Nr = new QPlainTextEdit(Panel_Form);
    Memo_Nr->setObjectName(QStringLiteral("Memo_Nr"));
    Memo_Nr->setReadOnly(true);
    Memo_Nr->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Nr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Nr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Nr->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: rgb(243,243,243); padding: 10px 10px 5px 10px; }"));
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(13);
    Memo_Nr->setFont(f);
    body->addWidget(Memo_Nr);
}

void TFrm_Log::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the program's own show fills the memo. Refilling it when the window system restores the
    // window would throw the reader back to the top.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Log::FormShow()
{
    QString text = vt::gbkToUtf16(LogText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo_Nr->setPlainText(text);
}

void TFrm_Log::Btn_Form_CloseClick()
{
    close();
}
