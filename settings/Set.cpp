/*
 * Builds the system settings dialog and ties its controls to the "config2" settings file and the
 * running main window. The constructor lays out three pages and connects the controls; each show
 * ordered by the program then runs FormShow, which loads the stored state into them. The logo box
 * and the signal-model buttons save on the click itself, while the click mode waits for its
 * button. Form1 is checked for null before use, so the dialog also opens without a main window.
 */
#include "settings/Set.h"

#include "common/Commfun.h"
#include "settings/Setcommon.h"
#include "shell/Main.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

QPointer<TFrm_Set> Frm_Set;

namespace {
// Names a widget and returns it with its own type, so creation, naming and assignment to the
// member fit in one expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

TFrm_Set::TFrm_Set(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_Set"));
    settingsui::SetUpDialog(this, parts, QStringLiteral("系统设置"), 514, 392);
    // The QPointer turns null when this dialog is destroyed, so no dangling address is left
    // behind; a newer dialog takes the place of an older one here.
    Frm_Set = this;
    auto *body = new QVBoxLayout(parts.Panel_Form);
    PageControl_Set = named(new QTabWidget(parts.Panel_Form), "scGPPageControl1");
    body->addWidget(PageControl_Set);

    auto *page1 = new QWidget;
    auto *l1 = new QVBoxLayout(page1);
    CheckBox_LeftLogo = named(new QCheckBox(QStringLiteral("显示主窗口左上角Logo"), page1), "CheckBox_LeftLogo");
    CheckBox_LeftLogo->setChecked(true);
    l1->addWidget(CheckBox_LeftLogo);
    l1->addStretch();
    PageControl_Set->addTab(page1, QStringLiteral("界面设置"));

    auto *page2 = new QWidget;
    auto *l2 = new QVBoxLayout(page2);
    auto *model = new QGroupBox(QStringLiteral("右侧顶底信号模型"), page2);
    auto *ml = new QVBoxLayout(model);
    auto *modelGroup = new QButtonGroup(this);
    const char *modelNames[4] = {"rb_qyb_r1", "rb_qyb_r2", "rb_qyb_r3", "rb_qyb_r4"};
    const char *modelCaptions[4] = {"多空线", "斜率突破", "猎豹", "红绿波段"};
    // Position ties the three arrays together and matches the stored value: index 2 is rb_qyb_r3,
    // "猎豹", which rb_qybClick saves as "2" and FormShow reads back as index 2.
    QRadioButton **models[4] = {&rb_qyb_r1, &rb_qyb_r2, &rb_qyb_r3, &rb_qyb_r4};
    for (int i = 0; i < 4; ++i) {
        *models[i] = named(new QRadioButton(QString::fromUtf8(modelCaptions[i]), model), modelNames[i]);
        modelGroup->addButton(*models[i]);
        ml->addWidget(*models[i]);
        connect(*models[i], &QRadioButton::clicked, this, &TFrm_Set::rb_qybClick);
    }
    rb_qyb_r1->setChecked(true);
    l2->addWidget(model);
    Button_ApplyModel = named(new QPushButton(QStringLiteral("生效"), page2), "scGPButton3");
    l2->addWidget(Button_ApplyModel);
    l2->addStretch();
    // Has to stay the second page added, since the next line hides index 1.
    PageControl_Set->addTab(page2, QStringLiteral("晴雨表"));
    PageControl_Set->setTabVisible(1, false); // the user cannot reach this page

    auto *page3 = new QWidget;
    auto *l3 = new QVBoxLayout(page3);
    auto *click = new QGroupBox(QStringLiteral("品种切换方式"), page3);
    auto *cl = new QVBoxLayout(click);
    auto *clickGroup = new QButtonGroup(this);
    rb_DoubleClick = named(new QRadioButton(QStringLiteral("双击表格"), click), "rb_click1");
    rb_SingleClick = named(new QRadioButton(QStringLiteral("单击表格"), click), "rb_click2");
    clickGroup->addButton(rb_DoubleClick);
    clickGroup->addButton(rb_SingleClick);
    rb_DoubleClick->setChecked(true);
    cl->addWidget(rb_DoubleClick);
    cl->addWidget(rb_SingleClick);
    l3->addWidget(click);
    Button_ApplyClickMode = named(new QPushButton(QStringLiteral("生效"), page3), "scGPButton1");
    l3->addWidget(Button_ApplyClickMode);
    l3->addStretch();
    PageControl_Set->addTab(page3, QStringLiteral("其他"));
    PageControl_Set->setCurrentIndex(0);
    // The style outlines a check or radio indicator in a shade of the button's window colour, which
    // on the dark themes' black dialog is black too: the outline follows the dialog's text instead.
    const QColor text = palette().color(QPalette::WindowText);
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{CheckBox_LeftLogo, rb_qyb_r1, rb_qyb_r2, rb_qyb_r3,
                                                                       rb_qyb_r4, rb_DoubleClick, rb_SingleClick}) {
        QPalette p = b->palette();
        p.setColor(QPalette::Window, text);
        b->setPalette(p);
    }

    // clicked is not emitted by setChecked, so filling the controls in FormShow writes nothing
    // back to the file.
    connect(CheckBox_LeftLogo, &QCheckBox::clicked, this, &TFrm_Set::CheckBox_LeftLogoClick);
    connect(Button_ApplyModel, &QPushButton::clicked, this, &TFrm_Set::Button_ApplyModelClick);
    connect(Button_ApplyClickMode, &QPushButton::clicked, this, &TFrm_Set::Button_ApplyClickModeClick);
}

void TFrm_Set::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // skipping them keeps a click mode that was chosen but not yet applied.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Set::FormShow()
{
    // A value that is not a number keeps the box's default; the other settings still load.
    const std::string logo = ReadIniString("config2", "main_win", "show_leftlog");
    if (!logo.empty()) {
        double number = 0;
        if (TryTextToDouble(logo, number))
            CheckBox_LeftLogo->setChecked(number != 0);
    }
    const std::string m = ReadIniString("config2", "set_qyb_mx", "qyb_mx");
    QRadioButton *models[4] = {rb_qyb_r1, rb_qyb_r2, rb_qyb_r3, rb_qyb_r4};
    int index = 0;
    // Takes exactly one digit from 0 to 3; an empty text, "4" or "12" leaves index 0, the first
    // model.
    if (m.size() == 1 && m[0] >= '0' && m[0] <= '3')
        index = m[0] - '0';
    models[index]->setChecked(true);
    // Read from the main window's copy rather than the file; without a main window, or with a
    // value other than "1", double click is selected.
    const bool single = Form1 && Form1->DblClickSetting == "1";
    (single ? rb_SingleClick : rb_DoubleClick)->setChecked(true);
}

void TFrm_Set::CheckBox_LeftLogoClick()
{
    const bool on = CheckBox_LeftLogo->isChecked();
    WriteIniString("config2", "main_win", "show_leftlog", on ? "1" : "0");
    if (Form1 && Form1->Btn_Form_Logo)
        Form1->Btn_Form_Logo->setVisible(on);
}

void TFrm_Set::rb_qybClick()
{
    std::string value;
    if (rb_qyb_r1->isChecked())
        value = "0";
    else if (rb_qyb_r2->isChecked())
        value = "1";
    else if (rb_qyb_r3->isChecked())
        value = "2";
    else if (rb_qyb_r4->isChecked())
        value = "3";
    WriteIniString("config2", "set_qyb_mx", "qyb_mx", value);
}

// The model is saved when its radio button is clicked, so this only triggers the side panel's
// reload action, looked up by object name; without a panel or such an action nothing happens.
void TFrm_Set::Button_ApplyModelClick()
{
    if (!Form1 || !Form1->SidePanelForm)
        return;
    if (auto *reload = Form1->SidePanelForm->findChild<QAction *>(QStringLiteral("N_Reload")))
        reload->trigger();
}

void TFrm_Set::Button_ApplyClickModeClick()
{
    const bool single = rb_SingleClick->isChecked();
    // FormShow reads this copy, so it has to change along with the file or a reopened dialog would
    // show the old mode.
    if (Form1)
        Form1->DblClickSetting = single ? "1" : "0";
    WriteIniString("config2", "main_win", "dblclick_click", single ? "1" : "0");
    settingsui::Inform(this, single ? QStringLiteral("已设置为 <单击左键> 切换品种数据！")
                                    : QStringLiteral("已设置为 <双击左键> 切换品种数据！"));
}
