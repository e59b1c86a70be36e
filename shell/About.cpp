/*
 * Builds the About box as a titled window of fixed size, with a drawn logo on the left and a
 * column of version row, read-only text area and company line beside it. The constructor creates
 * the widgets inside Panel_Form, lays them out and last hands the box to vt::prepareTopLevel. Of
 * the text widgets only the build label is filled here; the others start empty.
 */
#include "shell/About.h"

#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

// A QPointer turns null when the box is destroyed, not when it is hidden, so a box that closes
// must also be deleted for this to read null.
QPointer<TFrm_About> Frm_About;

namespace {
QPixmap logoPicture()
{
    QPixmap pixmap(80, 80);
    // A new QPixmap holds undefined pixels; without this fill the 4-pixel margin and the rounded
    // corners would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 30, 40));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(4, 4, 72, 72), 12, 12);
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(QPoint(20, 24), QPoint(40, 60));
    p.drawLine(QPoint(40, 60), QPoint(60, 24));
    return pixmap;
}
} // namespace

TFrm_About::TFrm_About(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_About"));
    // Each box's close button closes that box.
    SetUpTitledWindow(this, *this, QStringLiteral("关于软件"))->setFixedHeight(28);
    Btn_Form_Close->setText(QString());
    Btn_Form_Close->setFixedWidth(36);
    Btn_Form_Close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    setFixedSize(584, 335);

    // Panel_Form must exist by now: it parents the layout and the widgets, and so owns them.
    auto *body = new QHBoxLayout(Panel_Form);
    Img_logo = new QLabel(Panel_Form);
    Img_logo->setObjectName(QStringLiteral("Img_logo"));
    Img_logo->setFixedWidth(80);
    Img_logo->setPixmap(logoPicture());
    Img_logo->setAlignment(Qt::AlignTop);
    body->addWidget(Img_logo);
    auto *column = new QVBoxLayout;
    Label_ProductCH = new QLabel(Panel_Form);
    Label_ProductCH->setObjectName(QStringLiteral("Label_ProductCH"));
    Label_ProductCH->setFixedWidth(257);
    Label_ProductCH->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label_BB = new QLabel(Panel_Form);
    Label_BB->setObjectName(QStringLiteral("Label_BB"));
    Label_BB->setFixedWidth(122);
    Label_BB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label_Build = new QLabel(QStringLiteral(" build 2025022501"), Panel_Form);
    Label_Build->setObjectName(QStringLiteral("Label_Build"));
    Memo_ZH = new QPlainTextEdit(Panel_Form);
    Memo_ZH->setObjectName(QStringLiteral("Memo_ZH"));
    Memo_ZH->setFixedHeight(73); // as wide as the column: a fixed 529 ran past the box's right edge
    Memo_ZH->setReadOnly(true);
    Label_Company = new QLabel(Panel_Form);
    Label_Company->setObjectName(QStringLiteral("Label_Company"));
    auto *versionRow = new QHBoxLayout;
    versionRow->addStretch(1);
    versionRow->addWidget(Label_ProductCH);
    versionRow->addWidget(Label_BB);
    versionRow->addWidget(Label_Build);
    column->addLayout(versionRow);
    column->addWidget(Memo_ZH);
    // The stretch takes the height left over, which pushes the company line to the bottom.
    column->addStretch(1);
    column->addWidget(Label_Company, 0, Qt::AlignRight);
    body->addLayout(column, 1);

    vt::prepareTopLevel(this, QStringLiteral("关于软件"));
}
