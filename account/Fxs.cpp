/*
 * Builds the risk notice window: a fixed text in a read-only box that fills the panel under the
 * title bar. The text is a constant of the program, so showing it needs neither a file nor a
 * connection.
 */
#include "account/Fxs.h"

#include "widgets/Titlebar.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString TFrm_FXS::NoticeText()
{
    // Literals with no comma between them join into one array element, so a line of the notice
    // ends only at a comma. The first element, for instance, is made of three literals. A dropped
    // comma would silently merge two lines.
    static const char *lines[] = {
        "    "
        "1、用户应充分认识到期货投资的风险，本公司所提供的所有数据和信息，仅供用户参考和使用，不构成用户进行投资操作的"
        "直",
        "接依据，用户据此进行投资操作，风险自担。",
        "",
        "    "
        "2、本公司提供的数据、分析结果及相关信息，不构成对投资收益的任何承诺，亦不构成任何投资建议；用户依据上述信息",
        "作出的任何投资决策及其后果，本公司不承担任何责任。",
        "",
        "    3、期货市场具有较大风险，价格波动剧烈，用户可能损失全部保证金甚至更多，请用户谨慎决策。",
        "",
        "    4、本产品不是投资咨询产品，本公司不向用户提供任何投资咨询或建议。",
        "",
        "    5、本公司的服务器及产品仅为用户分析行情的辅助工具，历史数据和过往表现不代表未来结果，亦不保证未来收益。",
        "",
        "    6、本公司禁止任何人员以本公司名义进行虚假或误导性宣传，禁止任何形式的收益承诺。",
        "",
        "    7、本公司不提供代客理财、投资建议、喊单及开户等服务；用户与任何人员私下约定的上述事项，",
        "与本公司无关，风险由用户自行承担。",
        "",
        "    8、本公司不保证服务的准确性、完整性、可靠性和及时性，对因数据错误、遗漏或延迟造成的任何后果",
        "不承担责任。",
        "",
        "    9、软件中的图表、指标及开平仓信号均为本公司对交易所公开数据的加工处理结果，仅供参考，",
        "本公司不对其承担任何责任。",
        "",
        "    10、因使用或无法使用本服务而导致的任何直接或间接损失，本公司不承担任何责任。",
        "",
        "    11、因交易所、网络、硬件、操作系统故障或其他不可抗力导致的服务中断或数据异常，本公司不承担",
        "任何责任。",
        "",
        "    此声明永久有效。",
    };
    QStringList out;
    for (const char *l : lines)
        out << QString::fromUtf8(l);
    return out.join(u'\n');
}

TFrm_FXS::TFrm_FXS(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_FXS"));
    SetUpTitledWindow(this, *this, QStringLiteral("风险提示书"));
    // Changing a window flag hides a widget that is already visible, so this belongs here, before
    // the window is shown.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(829, 700);
    CentreOnScreen(this);
    auto *body = new QVBoxLayout(Panel_Form);
    body->setContentsMargins(0, 0, 0, 0);
    scGPMemo1 = new QPlainTextEdit(Panel_Form);
    scGPMemo1->setObjectName(QStringLiteral("scGPMemo1"));
    scGPMemo1->setReadOnly(true);
    // The line breaks of the notice are kept as written; longer lines are reached with the
    // horizontal bar.
    scGPMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    scGPMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scGPMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scGPMemo1->setPlainText(NoticeText());
    body->addWidget(scGPMemo1);
}

void TFrm_FXS::Btn_Form_CloseClick()
{
    close();
}
