/*
 * Lets the user pick a picture for each of two chart marks and saves the pair. Showing the dialog
 * loads the stored numbers into the combo boxes; the button then writes the file, updates the main
 * window's copies and finally asks the owning chart to apply them. The order matters: a failed
 * save stops before the copies or the chart change. The icon list beside the boxes is a preview,
 * and no selection is read from it.
 */
#include "settings/Seticon.h"

#include "common/Commfun.h"
#include "settings/Setcommon.h"
#include "shell/Main.h"
#include "shell/ShellView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

QPointer<TFrm_SetIcon> Frm_SetIcon;

namespace {
constexpr int kPictures = 15;

QComboBox *pictureList(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < kPictures; ++i)
        c->addItem(QString::number(i));
    c->setMaxVisibleItems(kPictures);
    // A choice among the fifteen pictures only: no typed text that names none of them.
    c->setEditable(false);
    c->setCurrentIndex(0);
    return c;
}

// Turns a stored text into a valid combo index: "20" becomes 14, "-3" becomes 0, "3.7" becomes 3,
// and empty or non-numeric text becomes 0.
int storedPicture(const char *key)
{
    const int n = settingsui::LenientInt(ReadIniString("set_icon", "Set_ICON", key), 0);
    return std::clamp(n, 0, kPictures - 1);
}
} // namespace

TFrm_SetIcon::TFrm_SetIcon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_SetIcon"));
    settingsui::SetUpDialog(this, parts, QStringLiteral("设置 - 主图修饰符"), 389, 321);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Frm_SetIcon = this;
    auto *grid = new QGridLayout(parts.Panel_Form);
    Label1 = new QLabel(QStringLiteral("主图指标修饰图标 - 空转多（多）"), parts.Panel_Form);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("主图指标修饰图标 - 多转空（空）"), parts.Panel_Form);
    Label2->setObjectName(QStringLiteral("Label2"));
    ComboBox1 = pictureList(parts.Panel_Form, "ComboBox1");
    ComboBox2 = pictureList(parts.Panel_Form, "ComboBox2");
    Button1 = new QPushButton(QStringLiteral("设置"), parts.Panel_Form);
    Button1->setObjectName(QStringLiteral("Button1"));
    dxImageListBox1 = new QListWidget(parts.Panel_Form);
    dxImageListBox1->setObjectName(QStringLiteral("dxImageListBox1"));
    dxImageListBox1->setIconSize(QSize(16, 16));
    for (int i = 0; i < kPictures; ++i) {
        // Passing the list to the constructor appends the row, so number i stands at row i even
        // when the main window has no picture for it.
        auto *row = new QListWidgetItem(QString::number(i), dxImageListBox1);
        if (Form1 && size_t(i) < Form1->ImgList_Ico.size())
            row->setIcon(QIcon(QPixmap::fromImage(Form1->ImgList_Ico[size_t(i)])));
    }
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(ComboBox2, 1, 1);
    grid->addWidget(Button1, 2, 1);
    grid->addWidget(dxImageListBox1, 0, 2, 4, 1);
    // Row 3 holds only the list's span; it takes the spare height and keeps the controls together
    // at the top.
    grid->setRowStretch(3, 1);
    connect(Button1, &QPushButton::clicked, this, &TFrm_SetIcon::Button1Click);
}

void TFrm_SetIcon::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show, such as a restore, would otherwise reset choices not yet saved.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_SetIcon::FormShow()
{
    // An edited file with a value outside 0..14 or no number selects the nearest picture.
    ComboBox1->setCurrentIndex(storedPicture("js_icon_d"));
    ComboBox2->setCurrentIndex(storedPicture("js_icon_k"));
}

void TFrm_SetIcon::Button1Click()
{
    // currentIndex is -1 when nothing is selected; the clamp turns that into 0.
    const std::string d = std::to_string(std::clamp(ComboBox1->currentIndex(), 0, kPictures - 1));
    const std::string k = std::to_string(std::clamp(ComboBox2->currentIndex(), 0, kPictures - 1));
    if (!settingsui::WriteSettingsKeys("set_icon", "Set_ICON", {{"js_icon_d", d}, {"js_icon_k", k}})) {
        WriteErrorLog("<seticon - button1> set_icon not saved");
        settingsui::Inform(this, QStringLiteral("设置失败，配置文件无法保存！"));
        return;
    }
    if (Form1) {
        Form1->LongMarkIcon = d;
        Form1->ShortMarkIcon = k;
    }
    settingsui::Inform(this, QStringLiteral("设置成功，请重新刷新数据！"));
    // OwnerKline is null when no chart was set or it has been destroyed, and casting null gives
    // null, so the chart step is then skipped.
    if (auto *chart = dynamic_cast<ShellView *>(OwnerKline.data()))
        chart->ApplySignalIcons();
}
