// The settings dialogs opened as the running terminal opens them, over temporary settings files.
#include "../shell/ShellTestSupport.h"
#include "common/Groupfile.h"
#include "settings/Set.h"
#include "settings/Seticon.h"
#include "settings/Setpz.h"
#include "settings/Settingshost.h"
#include "settings/Settool.h"
#include "settings/Setzbz.h"
#include "settings/Theme.h"
#include "platform/FrameStyle.h"
#include "widgets/ScControls.h"
#include "widgets/Toplevel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

namespace {

// A chart window as the dialogs see their owner: a reload item and the signal-icon step.
class OwnerChart : public QWidget, public ShellView {
public:
    // The action is a child of the widget and carries its member's name as object name, so it can
    // be reached through findChild as well as through the pointer. Both counters let a test tell
    // one call from none or two.
    OwnerChart()
    {
        N_Reload = new QAction(this);
        N_Reload->setObjectName(QStringLiteral("N_Reload"));
        QObject::connect(N_Reload, &QAction::triggered, [this] { ++reloads; });
    }
    void ApplySignalIcons() override { ++iconsApplied; }
    QAction *N_Reload;
    int reloads = 0, iconsApplied = 0;
};

// Triggers the form's action as a menu click would, then searches the top-level windows for a
// visible T; null means nothing opened. The action must exist, as the lookup is dereferenced
// unchecked. An older T still open could be returned instead of the new one, so callers delete
// each dialog before opening the next.
template <class T>
T *openFromMenu(TForm1 &form, const char *item)
{
    form.findChild<QAction *>(QString::fromLatin1(item))->trigger();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// A file that cannot be opened reads as empty, the same as an empty one. It is opened without text
// mode, so the \r\n line ends stay visible to comparisons.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class SettingsDialogs : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        RegisterSettingsViews();
        InstallThemeHooks(*form);
        form->Hooks.Message = [this](const QString &text) { messages.push_back(text); };
    }
    void TearDown() override
    {
        // An assertion that fails leaves the test at once, with its dialog still open; such
        // leftovers go here, ahead of the base fixture's teardown. The guarded pointers cover a
        // dialog that is destroyed along with another.
        std::vector<QPointer<QWidget>> dialogs;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFrm_Set *>(w) || qobject_cast<TFrm_SetIcon *>(w) || qobject_cast<TFrm_Tool *>(w) ||
                qobject_cast<TFrm_ZBZ *>(w) || qobject_cast<TFrm_Set_PZ *>(w))
                dialogs.emplace_back(w);
        for (auto &d : dialogs)
            delete d.data();
        ShellFixture::TearDown();
    }
    std::vector<QString> messages;
};

// Started from another working folder: the sign-in's defaults file goes below the working folder,
// while the dialog and the sign-in's loader both use the settings folder beside the program, so
// the pictures chosen in the dialog are the ones the next sign-in loads.
TEST_F(SettingsDialogs, SignalIconsChosenAreTheOnesTheNextSignInLoads)
{
    // A second folder, different from the fixture's, makes a path taken relative to the working
    // folder miss the settings the dialog wrote.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    QDir().mkpath(elsewhere.path() + "/cfg");
    const QString oldCwd = QDir::currentPath();
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked and later tests run.
    QDir::setCurrent(elsewhere.path());
    form->CreateIconSettings(); // the sign-in's step: the defaults where none exist yet
    auto *dialog = qobject_cast<TFrm_SetIcon *>(vt::createView(QStringLiteral("TFrm_SetIcon")));
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    dialog->ComboBox1->setCurrentIndex(4);
    dialog->ComboBox2->setCurrentIndex(9);
    dialog->Button1->click();
    delete dialog;
    // Wherever this step puts its defaults, the 4 and 9 just saved have to survive it.
    form->CreateIconSettings(); // the next sign-in
    // The dialog's button sets these two members itself; unless they are emptied, the checks below
    // would pass even if LoadIconSettings read nothing.
    form->LongMarkIcon.clear();
    form->ShortMarkIcon.clear();
    form->LoadIconSettings();
    QDir::setCurrent(oldCwd);
    EXPECT_EQ(form->LongMarkIcon, "4");
    EXPECT_EQ(form->ShortMarkIcon, "9");
    // Comparing the whole file also proves that no other key or section was added.
    EXPECT_EQ(fileText(dir.path() + "/cfg/set_icon.ini"), "[Set_ICON]\r\njs_icon_d=4\r\njs_icon_k=9\r\n");
}

TEST_F(SettingsDialogs, SystemSettingsLoadLenientlyAndWriteEachChange)
{
    // Each row is one config2 file and the state the dialog must show for it. The stored model
    // counts from zero while the radio buttons count from one: qyb_mx=2 checks rb_qyb_r3, and 7,
    // beyond the choices, falls back to rb_qyb_r1.
    struct Row {
        const char *label;
        QByteArray config2;
        bool logo;
        const char *model;
    };
    const Row rows[] = {
        {"no file", "", true, "rb_qyb_r1"},
        {"logo off, model 2", "[main_win]\r\nshow_leftlog=0\r\n[set_qyb_mx]\r\nqyb_mx=2\r\n", false, "rb_qyb_r3"},
        {"model 7 shows the first", "[set_qyb_mx]\r\nqyb_mx=7\r\n", true, "rb_qyb_r1"},
        {"a logo value that is no number keeps the rest loading",
         "[main_win]\r\nshow_leftlog=yes\r\n[set_qyb_mx]\r\nqyb_mx=3\r\n", true, "rb_qyb_r4"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // An empty text stands for a missing file, so what an earlier row or test left there has
        // to be removed.
        if (row.config2.isEmpty())
            QFile::remove(dir.path() + "/cfg/config2.ini");
        else
            writeConfig("config2", row.config2);
        // "1" means a single click switches contracts and "0" a double click; it is set on the
        // form because the dialog takes this state from there and not from the file.
        form->DblClickSetting = "1";
        auto *dialog = openFromMenu<TFrm_Set>(*form, "dxButton_Set");
        ASSERT_NE(dialog, nullptr);
        // The global Frm_Set has to point at the dialog that the menu opened.
        EXPECT_EQ(Frm_Set.data(), dialog);
        EXPECT_EQ(dialog->CheckBox_LeftLogo->isChecked(), row.logo);
        EXPECT_TRUE(dialog->findChild<QRadioButton *>(QString::fromLatin1(row.model))->isChecked());
        EXPECT_TRUE(dialog->rb_SingleClick->isChecked()) << "single click from the main window's setting";
        EXPECT_FALSE(dialog->PageControl_Set->isTabVisible(1)) << "the signal-model page stays hidden";
        delete dialog;
    }
    // The 3 comes from the last row's file; a load that stored its own defaults would have
    // replaced it.
    EXPECT_EQ(ReadIniString("config2", "set_qyb_mx", "qyb_mx"), "3") << "loading writes nothing";

    auto *dialog = openFromMenu<TFrm_Set>(*form, "dxButton_Set");
    // The logo is shown first, so that finding it hidden below can only be the tick box's work.
    // isHidden reads the widget's own flag and needs no visible main window.
    form->Btn_Form_Logo->setVisible(true);
    dialog->CheckBox_LeftLogo->click(); // untick
    EXPECT_EQ(ReadIniString("config2", "main_win", "show_leftlog"), "0");
    EXPECT_TRUE(form->Btn_Form_Logo->isHidden());
    // The second button stores 1, by the same count from zero as in the rows above.
    dialog->rb_qyb_r2->click();
    EXPECT_EQ(ReadIniString("config2", "set_qyb_mx", "qyb_mx"), "1");
    dialog->rb_DoubleClick->click();
    dialog->Button_ApplyClickMode->click();
    EXPECT_EQ(form->DblClickSetting, "0");
    EXPECT_EQ(ReadIniString("config2", "main_win", "dblclick_click"), "0");
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), QStringLiteral("已设置为 <双击左键> 切换品种数据！"));
    dialog->Button_ApplyModel->click(); // no side panel: nothing happens
}

// The modeless settings dialog is the main window's for the window manager, so a click on the main
// window's title bar leaves it on top.
TEST_F(SettingsDialogs, SystemSettingsAreOwnedByTheMainWindow)
{
    // windowHandle() is null until a widget has a native window, so the main window must be shown
    // before the owner can be compared.
    form->show();
    QCoreApplication::processEvents();
    auto *dialog = openFromMenu<TFrm_Set>(*form, "dxButton_Set");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->windowHandle(), nullptr);
    ASSERT_NE(form->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), form->windowHandle());
    EXPECT_FALSE(dialog->isModal()) << "it stays modeless";
    delete dialog;
}

TEST_F(SettingsDialogs, SignalIconsAreClampedStoredInOneSaveAndApplied)
{
    // The files hold numbers as text and d and k are the picture indexes expected from them. With
    // fifteen pictures the valid range is 0 to 14, so 99 becomes 14 and -4 becomes 0, while 2.9
    // loses its fraction.
    struct Row {
        const char *label;
        QByteArray file;
        int d, k;
    };
    const Row rows[] = {
        {"3 and 12", "[Set_ICON]\r\njs_icon_d=3\r\njs_icon_k=12\r\n", 3, 12},
        {"2.9 reads as 2", "[Set_ICON]\r\njs_icon_d=2.9\r\njs_icon_k=0\r\n", 2, 0},
        {"out of range is clamped", "[Set_ICON]\r\njs_icon_d=99\r\njs_icon_k=-4\r\n", 14, 0},
        {"no number reads as 0", "[Set_ICON]\r\njs_icon_d=x\r\njs_icon_k=\r\n", 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // The file has to be written before the dialog is created, so each row gets a new dialog.
        writeConfig("set_icon", row.file);
        auto *dialog = qobject_cast<TFrm_SetIcon *>(vt::createView(QStringLiteral("TFrm_SetIcon")));
        dialog->show();
        EXPECT_EQ(dialog->ComboBox1->currentIndex(), row.d);
        EXPECT_EQ(dialog->ComboBox2->currentIndex(), row.k);
        EXPECT_FALSE(dialog->ComboBox1->isEditable()) << "only the fifteen pictures can be chosen";
        EXPECT_EQ(dialog->ComboBox1->count(), 15);
        delete dialog;
    }

    // Held by a pointer so that the chart can be destroyed below while the dialog is still open.
    auto owner = std::make_unique<OwnerChart>();
    auto *dialog = qobject_cast<TFrm_SetIcon *>(vt::createView(QStringLiteral("TFrm_SetIcon")));
    dialog->show();
    dialog->SetOwnerChart(owner.get());
    dialog->ComboBox1->setCurrentIndex(5);
    dialog->ComboBox2->setCurrentIndex(6);
    dialog->Button1->click();
    EXPECT_EQ(ReadIniString("set_icon", "Set_ICON", "js_icon_d"), "5");
    EXPECT_EQ(ReadIniString("set_icon", "Set_ICON", "js_icon_k"), "6");
    EXPECT_EQ(form->LongMarkIcon, "5");
    EXPECT_EQ(form->ShortMarkIcon, "6");
    // One click gives one message although two values were stored.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("设置成功，请重新刷新数据！"));
    EXPECT_EQ(owner->iconsApplied, 1);

    // The owner closed: the dialog no longer calls into it.
    owner.reset();
    // The dialog was given the chart as a bare pointer and has to notice its end; the click still
    // reports its result, taking the count from 1 to 2.
    dialog->Button1->click();
    EXPECT_EQ(messages.size(), 2u);

    // A settings file that cannot be saved: no success message, the members unchanged.
    QFile::remove(dir.path() + "/cfg/set_icon.ini");
    // A folder under the file's name makes the save fail on every platform. The file has to be
    // removed first, because mkpath cannot create a folder where a file stands.
    QDir().mkpath(dir.path() + "/cfg/set_icon.ini");
    dialog->ComboBox1->setCurrentIndex(7);
    dialog->Button1->click();
    // The box now shows 7 but the member keeps the 5 of the last successful save, so the form and
    // the stored settings do not drift apart.
    EXPECT_EQ(form->LongMarkIcon, "5");
    EXPECT_EQ(messages.back(), QStringLiteral("设置失败，配置文件无法保存！"));
    delete dialog;
}

TEST_F(SettingsDialogs, ToolbarTogglesWriteEveryKeyInOneSaveAndRelayTheToolbar)
{
    QByteArray all = "[main_toolbar]\r\n";
    // The 29 toolbar keys, which the dialog's ToolButtonCount has to match further down.
    const char *keys[] = {"HQ_1", "HQ_2", "HQ_3", "HQ_4", "HQ_5", "JS_1", "JS_2", "JS_3", "JS_4", "GD_1",
                          "GD_2", "GD_3", "GD_4", "RD_1", "RD_2", "RD_3", "RD_4", "ZN_1", "ZN_2", "ZN_3",
                          "YM_2", "YM_3", "YM_4", "YM_5", "YM_1", "ZX_1", "ZX_2", "JS_5", "RD_5"};
    // All keys start as 1 except two: GD_3 is 0, the toggle the dialog hides, and HQ_2 is 2, a
    // value that is neither on nor off.
    for (const char *k : keys)
        all += QByteArray(k) + (QByteArray(k) == "GD_3" ? "=0\r\n" : QByteArray(k) == "HQ_2" ? "=2\r\n" : "=1\r\n");
    all.replace("RD_4=1\r\n", ""); // one key missing
    writeConfig("config", all);
    // Brings the main window's toolbar in line with this file first, so that the change after the
    // click is the dialog's doing.
    form->ApplyToolbarVisibility();

    auto *dialog = openFromMenu<TFrm_Tool>(*form, "dxBarLargeButton9");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->ToolButtonCount, 29);
    // Finds a toggle by its key, for example "JS_4" as Button_Tool_JS_4. The callers dereference
    // the result, so a renamed button would crash the test instead of failing it.
    auto toggle = [&](const char *key) {
        return dialog->findChild<QPushButton *>(QStringLiteral("Button_Tool_") + QLatin1String(key));
    };
    EXPECT_TRUE(toggle("RD_4")->isChecked()) << "a missing key counts as shown";
    EXPECT_TRUE(toggle("HQ_2")->isChecked()) << "2 counts as shown";
    EXPECT_FALSE(toggle("GD_3")->isChecked());
    EXPECT_TRUE(toggle("GD_3")->isHidden()) << "not reachable in the dialog";
    // isVisibleTo asks whether the button would show if the form did, so the answer does not
    // depend on the form being on screen.
    ASSERT_TRUE(form->ToolButton(QStringLiteral("Button_Tool_JS_4"))->isVisibleTo(form.get()));

    // A single click rewrites the whole section: besides JS_4 turning 0, the 2 of HQ_2 becomes 1
    // and the absent RD_4 appears as 1.
    toggle("JS_4")->click();
    EXPECT_FALSE(toggle("JS_4")->isChecked());
    EXPECT_EQ(ReadIniString("config", "main_toolbar", "JS_4"), "0");
    EXPECT_EQ(ReadIniString("config", "main_toolbar", "HQ_2"), "1") << "written back as 1";
    EXPECT_EQ(ReadIniString("config", "main_toolbar", "GD_3"), "0") << "unreachable keys keep their value";
    EXPECT_EQ(ReadIniString("config", "main_toolbar", "RD_4"), "1") << "the missing key is written";
    EXPECT_FALSE(form->ToolButton(QStringLiteral("Button_Tool_JS_4"))->isVisibleTo(form.get()))
        << "the toolbar follows at once";
    const QByteArray text = fileText(dir.path() + "/cfg/config.ini");
    // Each key line has one equals sign and the section header none. The file began with 28 keys,
    // so 29 means that RD_4 was added and nothing was written twice.
    EXPECT_EQ(text.count("="), 29);
}

TEST_F(SettingsDialogs, ThePickerFillsItsColumnsIndependently)
{
    const char *sh = "上期所", *zz = "郑商所", *dl = "大商所", *ny = "上能源", *gz = "广期所";
    struct C {
        const char *code, *exchange;
    };
    // Three codes for Shanghai, two for Dalian and one for Zhengzhou give columns of unequal
    // length, so a fill that advanced all columns together would leave gaps.
    const C codes[] = {{"rb", sh}, {"cu", sh}, {"al", sh}, {"SR", zz}, {"m2", dl}, {"i2", dl}, {"sc", ny}, {"si", gz}};
    for (const C &c : codes) {
        form->ContractCodeList.push_back(c.code);
        // Exchange names are kept as GBK bytes in this map, so the UTF-8 literal has to be
        // converted or it would match no column.
        form->ExchangeNameByCode[c.code] = vt::utf16ToGbk(QString::fromUtf8(c.exchange));
        form->NameByCode[c.code] = std::string("N") + c.code;
    }
    auto *picker = qobject_cast<TFrm_Set_PZ *>(vt::createView(QStringLiteral("TFrm_Set_PZ")));
    picker->show();
    picker->FormShow(); // a second fill starts afresh
    // The longest column, Shanghai with rb, cu and al, sets the row count; appending on the second
    // fill would give more than 3.
    ASSERT_EQ(picker->TreeList1->topLevelItemCount(), 3);
    EXPECT_EQ(picker->TreeList1->topLevelItem(0)->text(0), QStringLiteral("rb Nrb"));
    EXPECT_EQ(picker->TreeList1->topLevelItem(2)->text(0), QStringLiteral("al Nal"));
    EXPECT_EQ(picker->TreeList1->topLevelItem(1)->text(1), QString()) << "Zhengzhou has one row";
    EXPECT_EQ(picker->TreeList1->topLevelItem(1)->text(2), QStringLiteral("i2 Ni2"));
    EXPECT_EQ(picker->TreeList1->topLevelItem(0)->text(3), QStringLiteral("sc Nsc"));

    const QRect cell = picker->TreeList1->visualItemRect(picker->TreeList1->topLevelItem(1));
    // Five pixels right of the column's left edge, so the point lies inside column 2 and not on
    // the border with column 1.
    const int column2 = picker->TreeList1->header()->sectionPosition(2) + 5;
    // The handler is called directly with a position in the list; row 1 and column 2 together meet
    // the cell "i2 Ni2".
    picker->TreeList1MouseDown(Qt::RightButton, QPoint(column2, cell.center().y()));
    EXPECT_TRUE(picker->PickedText.empty()) << "a right click changes nothing";
    picker->TreeList1MouseDown(Qt::LeftButton, QPoint(column2, cell.center().y()));
    EXPECT_EQ(picker->PickedText, "i2 Ni2");
    EXPECT_EQ(picker->parts.Label_Form_Title->text(), QStringLiteral("选择品种 - 双击生效 - i2 Ni2"));
    delete picker;
}

TEST_F(SettingsDialogs, EveryDialogOpensTitledCentredInsideTheScreenAndCloses)
{
    const struct {
        const char *cls;
        const char *title;
    } rows[] = {
        {"TFrm_Set", "系统设置"},   {"TFrm_Tool", "设置工具栏"},           {"TFrm_SetIcon", "设置 - 主图修饰符"},
        {"TFrm_ZBZ", "管理指标组"}, {"TFrm_Set_PZ", "选择品种 -双击生效"},
    };
    const QRect avail = vt::ownerScreen(nullptr)->availableGeometry();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cls);
        // Guarded, because closing may destroy the dialog, and the checks after the click must see
        // that as null.
        QPointer<QWidget> dialog = vt::createView(QString::fromLatin1(row.cls));
        ASSERT_TRUE(dialog);
        dialog->show();
        QCoreApplication::processEvents();
        const QString title = QString::fromUtf8(row.title);
        EXPECT_EQ(vt::shownTitle(dialog), title);
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->title(), title) << "not an object name";
        const QRect frame = dialog->frameGeometry();
        EXPECT_TRUE(avail.contains(frame));
        // The centre of a rectangle is rounded to whole pixels, so an odd size inside an even one
        // may be off by one.
        EXPECT_LE(std::abs(frame.center().x() - avail.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - avail.center().y()), 1);
        auto *close = dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_Form_Close"));
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->isVisible());
        close->click();
        // processEvents does not deliver deferred deletions, so they are sent explicitly; a dialog
        // that deletes itself on closing is then really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing may hide the dialog or destroy it; both count. The delete below does nothing in
        // the second case.
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        delete dialog.data();
    }
}

TEST_F(SettingsDialogs, ToolbarTogglesShowWhetherTheyAreOnInEveryTheme)
{
    for (const TThemeChoice &theme : ThemeChoices()) {
        SCOPED_TRACE(theme.name);
        ASSERT_TRUE(SwitchTheme(*form, theme.name));
        // Written anew for each theme, because the click at the end of the round switches HQ_2 on
        // and saves it.
        writeConfig("config", "[main_toolbar]\r\nHQ_1=1\r\nHQ_2=0\r\n");
        auto *dialog = openFromMenu<TFrm_Tool>(*form, "dxBarLargeButton9");
        ASSERT_NE(dialog, nullptr);
        QCoreApplication::processEvents();
        auto *on = dialog->findChild<QPushButton *>(QStringLiteral("Button_Tool_HQ_1"));
        auto *off = dialog->findChild<QPushButton *>(QStringLiteral("Button_Tool_HQ_2"));
        ASSERT_TRUE(on->isChecked());
        ASSERT_FALSE(off->isChecked());
        // The fill just inside each button's border.
        auto fill = [](QPushButton *b) { return b->grab().toImage().pixelColor(3, b->height() / 2); };
        // The colour is read from a rendering of the button, three pixels in at half height, where
        // the label does not reach. A ratio of 1.5 is asked between two neighbouring fills, less
        // than the 3.0 used for text hints elsewhere.
        EXPECT_GE(ContrastRatio(fill(on), fill(off)), 1.5)
            << fill(on).name().toStdString() << " beside " << fill(off).name().toStdString();
        const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
        QDir().mkpath(out);
        dialog->grab().save(out + QStringLiteral("/settings_toolbar_%1.png").arg(QLatin1String(theme.name)));
        // A click turns the look over with the state.
        const QColor offBefore = fill(off);
        // Once clicked, the button must have exactly the fill of the one that was on, so the look
        // depends on the state alone.
        off->click();
        EXPECT_EQ(fill(off), fill(on));
        EXPECT_NE(fill(off), offBefore);
        // Must be gone before the next round, or openFromMenu could find this dialog again.
        delete dialog;
    }
}

// ---- The indicator-group manager ----------------------------------------------------------

class GroupManager : public SettingsDialogs {
protected:
    void SetUp() override
    {
        SettingsDialogs::SetUp();
        // Lies directly in the temporary folder and not in its cfg folder, so the manager finds it
        // only through SetGroupFile.
        file = dir.path() + "/zhibiao.ini";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The groups carry odd cases on purpose. ZJFX_1 has an empty slot before its last
        // indicator, and its chartCount of 3 is lower than that indicator's position suggests.
        // ZJFX_2 puts itMACD in the main chart, which does not offer it, and has a slot with a
        // blank kind.
        f.write("[ZJFX_1]\r\nNameStr=Trend\r\nchartCount=3\r\nIndicators0=itKMA::5,10::\r\nIndicators1=itVOL::5::\r\n"
                "Indicators2=\r\nIndicators3=itMACD::12,26,9::\r\n"
                "[ZJFX_2]\r\nNameStr=Money\r\nchartCount=2\r\nIndicators0=itMACD::::\r\nIndicators1= ::x\r\n"
                "[ZJFX_3]\r\nNameStr=Third\r\nchartCount=1\r\nIndicators0=itDKX::18::\r\n");
        f.close();
        manager = qobject_cast<TFrm_ZBZ *>(vt::createView(QStringLiteral("TFrm_ZBZ")));
        // File and owner are set before the dialog is shown, so its first list already comes from
        // this file.
        manager->SetGroupFile(file);
        manager->SetOwnerChart(&owner);
        manager->show();
    }
    void TearDown() override
    {
        // Deleted while owner, a member, still exists, and before the base teardown goes through
        // the remaining top-level windows. A null manager is fine here.
        delete manager;
        SettingsDialogs::TearDown();
    }
    QString cell(int row, int column) const { return manager->cxGrid_ZBZ->item(row, column)->text(); }
    // Setting the current cell from code does not emit the table's click signal, so the handler is
    // called as well; both are needed to act like a user's click.
    void click(int row)
    {
        manager->cxGrid_ZBZ->setCurrentCell(row, 0);
        manager->TableView_ZBZCellClick(row);
    }

    QString file;
    OwnerChart owner;
    TFrm_ZBZ *manager = nullptr;
};

TEST_F(GroupManager, ListsGroupsInFileOrderAndLoadsTheEditors)
{
    EXPECT_EQ(manager->parts.Label_Form_Title->text(), QStringLiteral("管理指标组"));
    ASSERT_EQ(manager->cxGrid_ZBZ->rowCount(), 3);
    EXPECT_EQ(cell(0, 0), QStringLiteral("ZJFX_1"));
    // The summary names the main kind first and then the others, each followed by a space; the
    // empty Indicators2 leaves no trace in it.
    EXPECT_EQ(cell(0, 2), QStringLiteral("主:itKMA  副:itVOL itMACD "));
    EXPECT_EQ(manager->PaneBoxes[4]->currentText(), QStringLiteral("无")) << "com5 starts on 无";

    click(1);
    EXPECT_EQ(manager->CurrentGroupKey, "ZJFX_2");
    EXPECT_EQ(manager->Edit_Name_Ch->text(), QStringLiteral("Money"));
    // -1 means that no entry is selected. The box shows nothing rather than a kind the group does
    // not have.
    EXPECT_EQ(manager->PaneBoxes[0]->currentIndex(), -1) << "the main chart does not offer MACD";
    EXPECT_EQ(manager->PaneBoxes[1]->currentText(), QStringLiteral("无")) << "a blank first part";
    click(0);
    EXPECT_EQ(manager->PaneBoxes[0]->currentText(), QStringLiteral("itKMA,均线"));
    // Boxes follow the slot numbers, so Indicators3 lands in box 3 although chartCount is 3 and
    // slot 2 is empty.
    EXPECT_EQ(manager->PaneBoxes[3]->currentText(), QStringLiteral("itMACD,变色龙"));
    EXPECT_EQ(TFrm_ZBZ::FindPaneItem(manager->PaneBoxes[1], QStringLiteral("itZJ")), 5) << "itZJ, not itZJ_TD";
}

TEST_F(GroupManager, EmptyNameBoxesShowTheirHintsInTheDarkTheme)
{
    ASSERT_TRUE(SwitchTheme(*form, "dark_theme"));
    // The fixture's manager was created before the theme changed, so a new one takes its place;
    // keeping it in the member lets TearDown delete it.
    delete manager;
    manager = qobject_cast<TFrm_ZBZ *>(vt::createView(QStringLiteral("TFrm_ZBZ")));
    manager->SetGroupFile(file);
    manager->show();
    QCoreApplication::processEvents();
    for (QLineEdit *box : {manager->Edit_Name_En, manager->Edit_Name_Ch}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->clear();
        ASSERT_FALSE(box->placeholderText().isEmpty());
        const QPalette p = box->palette();
        EXPECT_GE(ContrastRatio(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)), 3.0);
        // Drawn: some pixel of the empty box stands out from its field.
        const QImage image = box->grab().toImage();
        // The field's colour is sampled near the right end at half height, which a short hint
        // starting on the left leaves free.
        const QColor field = image.pixelColor(image.width() - 4, image.height() / 2);
        bool hintDrawn = false;
        // Only the left half is searched, and the outermost pixels are skipped so that the box's
        // frame is not taken for text. One pixel with a ratio of 3.0 is enough and ends both
        // loops.
        for (int y = 2; y < image.height() - 2 && !hintDrawn; ++y)
            for (int x = 4; x < image.width() / 2 && !hintDrawn; ++x)
                hintDrawn = ContrastRatio(image.pixelColor(x, y), field) >= 3.0;
        EXPECT_TRUE(hintDrawn);
    }
    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    // The picture is there to be looked at; the test compares nothing with it.
    manager->grab().save(out + QStringLiteral("/settings_group_manager_empty_dark.png"));
}

TEST_F(GroupManager, CreateUpdateAndTheirRefusals)
{
    // Each row is one entry that must be refused, with the button pressed and the exact message.
    // Limits are tested just beyond their edge, 17 letters for a group name and 9 characters for a
    // Chinese name, and again far beyond with 200.
    struct Row {
        const char *label;
        QString key;
        QString name;
        bool create;
        const char *message;
    };
    const QString longName = QString(200, QChar(0x7EC4)); // 200 times 组
    const Row rows[] = {
        {"one letter", "A", "", true, "该指标组名不可用"},
        {"exists, other case", "zjfx_2", "", true, "该指标组已经存在，如有需要，请点击更新指标组"},
        {"update of a missing group", "ZJFX_9", "", false, "该指标组不存在，如有需要，请点击保存新建"},
        {"a name the file cannot hold", "a]b", "", true, "该指标组名不可用"},
        {"a group name of 17", "abcdefghijklmnopq", "", true, "组名不能超过16个字，请检查！"},
        {"a group name of 200", longName, "", true, "组名不能超过16个字，请检查！"},
        {"a Chinese name of 9", "ZJ_new", QStringLiteral("一二三四五六七八九"), true, "组中文名不能超过8个字，请检查！"},
        {"a Chinese name of 200, on update", "ZJFX_2", longName, false, "组中文名不能超过8个字，请检查！"},
        {"a tab in the group name", "ab\tcd", "", true, "组名不能包含不可见字符，请检查！"},
        {"a NUL after the Chinese name", "ZJ_new", QStringLiteral("新组") + QChar(0), true,
         "组中文名不能包含不可见字符，请检查！"},
        {"a space after the Chinese name", "ZJFX_2", QStringLiteral("新组 "), false, "组中文名首尾不能有空格，请检查！"},
        {"a character GBK cannot hold", "ZJ_new", QStringLiteral("组\U0001F600"), true,
         "组中文名含有无法保存的字符，请改用常用汉字！"},
    };
    // Compared after each row, so a refusal that touched the file, even just to rewrite it, would
    // show.
    const QByteArray before = fileText(file);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        messages.clear();
        manager->Edit_Name_En->setText(row.key);
        manager->Edit_Name_Ch->setText(row.name);
        (row.create ? manager->Button_Save : manager->Button_Modify)->click();
        // Exactly one message: the first rule broken ends the check, and no second complaint or
        // success follows.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], QString::fromUtf8(row.message));
        EXPECT_EQ(fileText(file), before);
    }

    messages.clear();
    manager->Button_New->click();                         // new
    // One letter was refused above but this one character is accepted: the minimum length is
    // counted in GBK bytes.
    manager->Edit_Name_En->setText(QStringLiteral("趋")); // one Chinese character: two bytes
    manager->Edit_Name_Ch->setText(QStringLiteral("新组"));
    manager->Button_Save->click();
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(manager->cxGrid_ZBZ->rowCount(), 4);
    EXPECT_EQ(cell(3, 2), QStringLiteral("主:itKMA  副:"));
    // The new section goes to the end of the file in GBK. All six slots are written, the unused
    // ones empty, while chartCount counts just the one in use.
    EXPECT_TRUE(fileText(file).endsWith(
        vt::utf16ToGbk(
            QStringLiteral(
                "[趋]\r\nNameStr=新组\r\nchartCount=1\r\nIndicators0=itKMA::5,10,20,30,60,120::均线\r\nIndicators1=\r\n"
                "Indicators2=\r\nIndicators3=\r\nIndicators4=\r\nIndicators5=\r\n"))
            .c_str()));

    // Update keeps the place; a typed kind outside the catalogue is refused.
    click(1);
    manager->PaneBoxes[0]->setCurrentIndex(1); // itDKX
    // The boxes take typed text, so a kind that is not in the list can reach the save and has to
    // be checked there.
    manager->PaneBoxes[2]->setCurrentText(QStringLiteral("itKDJ,KDJ"));
    manager->Button_Modify->click();
    EXPECT_EQ(messages.back(), QStringLiteral("指标[itKDJ]不可用"));
    manager->PaneBoxes[2]->setCurrentText(QStringLiteral("itZJ_D,大户资金"));
    manager->Button_Modify->click();
    EXPECT_EQ(cell(1, 0), QStringLiteral("ZJFX_2"));
    // Slot 1 was blank when the group was loaded, so the one side indicator in the summary comes
    // from slot 2.
    EXPECT_EQ(cell(1, 2), QStringLiteral("主:itDKX  副:itZJ_D "));
    // Three groups from the fixture and the one created above; an update that added a section
    // instead of replacing one would give 5.
    EXPECT_EQ(GroupSections(file).size(), 4u);
}

TEST_F(GroupManager, DeleteMoveAndApply)
{
    messages.clear();
    // With no group chosen the button must not even ask, and the move must do nothing.
    manager->Button_Delete->click(); // nothing clicked yet
    manager->Button_Next->click();
    EXPECT_TRUE(questions.empty());

    click(2);
    // Moving wraps round: from the last of three places the group goes to the front, which shifts
    // the other two down, giving 3, 1, 2.
    manager->Button_Next->click(); // last down becomes first
    EXPECT_EQ(GroupSections(file), (std::vector<std::string>{"ZJFX_3", "ZJFX_1", "ZJFX_2"}));
    EXPECT_EQ(manager->cxGrid_ZBZ->currentRow(), 0) << "the moved group stays selected";
    manager->Button_Prev->click(); // and up again to the end
    EXPECT_EQ(GroupSections(file), (std::vector<std::string>{"ZJFX_1", "ZJFX_2", "ZJFX_3"}));

    // The fixture's answer to a question box is set to no first, so the group must still be there
    // after the question.
    answer = false;
    manager->Button_Delete->click();
    ASSERT_EQ(questions.size(), 1u);
    // The fixture records a question as its text and its title, joined by a bar.
    EXPECT_EQ(questions[0], QStringLiteral("确定要删除指标组[ZJFX_3]吗|删除确认"));
    EXPECT_EQ(GroupSections(file).size(), 3u);
    answer = true;
    manager->Button_Delete->click();
    EXPECT_EQ(GroupSections(file), (std::vector<std::string>{"ZJFX_1", "ZJFX_2"}));
    // The manager still holds the key ZJFX_3, which is no longer in the file; the count of
    // questions stays at the two already asked.
    manager->Button_Delete->click(); // the same key again: nothing to erase, no question
    EXPECT_EQ(questions.size(), 2u);

    manager->Button_Apply->click();
    EXPECT_EQ(owner.reloads, 1);
    // With this file stem, applying is no longer the chart's business, so its reload count must
    // stay at 1.
    manager->SetFileStem(QStringLiteral("zhibiao_bk"));
    manager->Button_Apply->click(); // no sector window opened it
    EXPECT_EQ(owner.reloads, 1);
}

TEST_F(GroupManager, TheSecondlyRebuildKeepsSelectionAndScroll)
{
    // Adds G10 to G39 to the fixture's three groups, 33 in all, far more than the window shows at
    // once.
    for (int i = 0; i < 30; ++i) {
        TGroupEntry e;
        e.nameStr = "g";
        ASSERT_EQ(WriteGroupEntry(file, "G" + std::to_string(10 + i), e, TGroupWrite::Create), TGroupEdit::Done);
    }
    // A low window and a round of events give the scroll bar a real range; without it the scroll
    // position would stay 0 and prove nothing.
    manager->resize(820, 300);
    manager->LoadGroupGrid();
    QApplication::processEvents();
    manager->cxGrid_ZBZ->setCurrentCell(20, 0);
    // Set after the current cell, because selecting a cell may itself scroll the table. Half of
    // the maximum differs from both ends, where a reset list would land.
    manager->cxGrid_ZBZ->verticalScrollBar()->setValue(manager->cxGrid_ZBZ->verticalScrollBar()->maximum() / 2);
    const int scroll = manager->cxGrid_ZBZ->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    manager->LoadGroupGrid(); // nothing changed
    EXPECT_EQ(manager->cxGrid_ZBZ->currentRow(), 20);
    EXPECT_EQ(manager->cxGrid_ZBZ->verticalScrollBar()->value(), scroll);
    // Another window adds a group: the list is rebuilt, the selection and scroll stay.
    TGroupEntry e;
    ASSERT_EQ(WriteGroupEntry(file, "ZZ", e, TGroupWrite::Create), TGroupEdit::Done);
    manager->LoadGroupGrid();
    // The 33 groups from before and the new ZZ, which stands at the end, so row 20 is still the
    // same group.
    EXPECT_EQ(manager->cxGrid_ZBZ->rowCount(), 34);
    EXPECT_EQ(manager->cxGrid_ZBZ->currentRow(), 20);
    EXPECT_EQ(manager->cxGrid_ZBZ->verticalScrollBar()->value(), scroll);
    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    manager->grab().save(out + QStringLiteral("/settings_group_manager.png"));
}

#ifdef VT_SETTINGS_DEMO
#include "tools/demodata/Demodata.h"

TEST_F(SettingsDialogs, TheDemoSettingsStartDarkWithTheViewButtonsShown)
{
    // Written before the demo settings, which must fill in their own values around it and leave
    // this 0 alone.
    writeConfig("config", "[main_toolbar]\r\nRD_2=0\r\n"); // the user's own choice stays
    std::string error;
    ASSERT_TRUE(demo::writeTerminalSettings((dir.path() + "/cfg").toStdString(), &error)) << error;
    form->FormShow();
    form->ApplyToolbarVisibility();
    EXPECT_EQ(form->ThemeName, "dark_theme");
    for (const char *shown : {"Button_Tool_HQ_1", "Button_Tool_HQ_2", "Button_Tool_JS_1", "Button_Tool_JS_4",
                              "Button_Tool_RD_1", "Button_Tool_YM_1", "Button_Tool_YM_5"})
        EXPECT_TRUE(form->ToolButton(QString::fromLatin1(shown))->isVisibleTo(form.get())) << shown;
    // RD_2 is hidden by the user's own entry above; the other two are hidden without one.
    for (const char *hidden : {"Button_Tool_GD_3", "Button_Tool_ZX_1", "Button_Tool_RD_2"})
        EXPECT_FALSE(form->ToolButton(QString::fromLatin1(hidden))->isVisibleTo(form.get())) << hidden;
}
#endif

#ifdef VT_SETTINGS_DEMO
#include "kline/Kxianhost.h"
#include "tests/support/AuditFaults.h"
#include "tests/support/Legibility.h"
#include "tests/support/SignedInDemo.h"

namespace {

// The signed-in terminal at its own size, in the theme the demo settings start with: signed in
// once for the suite; each case switches to the theme it reads.
class SignedInTerminal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        terminal = new vttest::SignedInDemo;
        terminal->refreshThreads = false;
        // Set before start(), so that the settings are in place when the server and the form come
        // up. An assertion that fails in here leaves only this callback, not the suite's set-up.
        terminal->beforeServer = [](const QString &root) {
            std::string error;
            ASSERT_TRUE(demo::writeTerminalSettings((root + "/cfg").toStdString(), &error)) << error;
        };
        terminal->start();
        RegisterSettingsViews();
        RegisterKlineViews();
        // The form may be missing after a failed sign-in; SetUp then reports this for each test
        // instead of crashing here.
        if (terminal->form)
            InstallThemeHooks(*terminal->form);
    }
    static void TearDownTestSuite()
    {
        delete terminal;
        terminal = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(terminal->form && SignedIn(*terminal->form)) << "the suite's sign-in failed";
        // All cases share one form, so its size is set again for each, whatever the previous one
        // did.
        demo.form->resize(1600, 900);
        demo.form->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // An empty name means that the test never changed the style. Otherwise the style is
        // created anew by name, since the application deleted the old one when it was replaced.
        if (!baseStyle.isEmpty())
            QApplication::setStyle(QStyleFactory::create(baseStyle));
    }
    // The application's style for the rest of the test: the terminal's, or the base style it builds on.
    void useStyle(QStyle *style)
    {
        // Recorded on the first call only; a second call would otherwise store the test's own
        // style as the one to return to.
        if (baseStyle.isEmpty())
            baseStyle = QApplication::style()->name();
        // The application takes ownership of the style, so callers pass a new one each time and
        // never delete it.
        QApplication::setStyle(style);
    }
    void useTerminalStyle() { useStyle(vt::createTerminalStyle()); }
    static inline vttest::SignedInDemo *terminal = nullptr; // made by SetUpTestSuite, whatever its sign-in did
    // Bound when the fixture object is constructed, which happens after the suite's set-up has
    // created the terminal.
    vttest::SignedInDemo &demo = *terminal;
    QString baseStyle;
};

} // namespace

TEST_F(SignedInTerminal, EverySettingsDialogReadsInEveryTheme)
{
    const char *dialogs[] = {"TFrm_Set", "TFrm_Tool", "TFrm_SetIcon", "TFrm_ZBZ", "TFrm_Set_PZ"};
    useTerminalStyle();
    for (const TThemeChoice &theme : ThemeChoices()) {
        ASSERT_TRUE(SwitchTheme(*demo.form, theme.name));
        for (const char *cls : dialogs) {
            SCOPED_TRACE(std::string(theme.name) + " " + cls);
            QPointer<QWidget> dialog = vt::createView(QString::fromLatin1(cls));
            ASSERT_TRUE(dialog);
            dialog->show();
            QCoreApplication::processEvents();
            vttest::expectLegible(dialog, cls);
            // The audit's contrast check, texts and check indicators, on each page the user reaches.
            auto *tabs = dialog->findChild<QTabWidget *>();
            // A dialog without tabs counts as one page, and tabs is then null throughout the loop.
            for (int page = 0; page < (tabs ? tabs->count() : 1); ++page) {
                // A page the user cannot open is left out, such as the hidden signal-model page of
                // the system settings.
                if (tabs && !tabs->isTabVisible(page))
                    continue;
                if (tabs)
                    tabs->setCurrentIndex(page);
                // Lets the page just selected be laid out and painted before its colours are
                // measured.
                QCoreApplication::processEvents();
                const auto faults = vttest::auditFaults(dialog->objectName(), vt::audit::FaultKind::Contrast);
                EXPECT_TRUE(faults.empty()) << "page " << page << ":" << vttest::listFaults(faults);
                // Input frames, glyph buttons: each stands out 3:1 from what is around it.
                const auto controls = vttest::auditFaults(dialog->objectName(), vt::audit::FaultKind::Control);
                EXPECT_TRUE(controls.empty()) << "page " << page << ":" << vttest::listFaults(controls);
            }
            if (theme.name == std::string("dark_theme"))
                vttest::saveScreenshot(dialog, (std::string("settings_") + cls + ".png").c_str());
            delete dialog.data();
        }
    }
}

// The indicator-group manager's name boxes and pane selectors in the black theme: the base style
// outlines them in the window colour darkened, black on black; the terminal's style draws each
// frame 3:1 against the dialog.
TEST_F(SignedInTerminal, GroupManagerFieldsAreFramedInTheBlackTheme)
{
    ASSERT_TRUE(SwitchTheme(*demo.form, "dark_theme"));
    const struct {
        const char *name;
        bool terminalStyle;
    } cases[] = {{"the base style alone", false}, {"the terminal's style", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The style is set before the dialog is created, so its widgets are built under the style
        // being measured.
        useStyle(c.terminalStyle ? vt::createTerminalStyle() : QStyleFactory::create(QStringLiteral("Fusion")));
        QPointer<QWidget> dialog = vt::createView(QStringLiteral("TFrm_ZBZ"));
        ASSERT_TRUE(dialog);
        dialog->show();
        QCoreApplication::processEvents();
        const auto faults = vttest::auditFaults(dialog->objectName(), vt::audit::FaultKind::Control);
        std::vector<std::string> faint;
        // The fault names its widget by a path with slashes; the last part is the object name, so
        // "a/b/com1" would give "com1".
        for (const vt::audit::Fault &f : faults)
            faint.push_back(f.widget.section(QLatin1Char('/'), -1).toStdString());
        // The base style must fail the check that the terminal's style passes; otherwise an empty
        // fault list might only mean that the check sees nothing.
        if (c.terminalStyle) {
            EXPECT_TRUE(faults.empty()) << vttest::listFaults(faults);
        } else {
            // What the terminal's style is there for: the check sees the fields vanish.
            for (const char *field : {"Edit_Name_En", "Edit_Name_Ch", "com1", "com6"})
                EXPECT_NE(std::find(faint.begin(), faint.end(), field), faint.end()) << field;
        }
        delete dialog.data();
    }
}

TEST_F(SignedInTerminal, TheMainWindowsBarsReadOnEveryPage)
{
    ASSERT_TRUE(SwitchTheme(*demo.form, "dark_theme"));
    TForm1 &form = *demo.form;
    for (int page = 1; page <= 7; ++page) {
        SCOPED_TRACE(page);
        // Each page is brought up in turn because the bars are checked together with the page that
        // is current.
        form.PageViewer_Main->setCurrentWidget(form.PageViewerPage(page));
        QCoreApplication::processEvents();
        for (QWidget *bar :
             std::initializer_list<QWidget *>{form.Panel_Title, form.GPPanel_Menu, form.Panel_Tool, form.Panel_Status})
            vttest::expectLegible(bar, bar->objectName().toStdString());
    }
    // The landing page with the progress panel over it, for a look.
    form.PageViewer_Main->setCurrentWidget(form.PageViewerPage(2));
    form.Panel_Progress->show();
    form.Panel_Progress->raise();
    form.scGPCircledProgressBar1->setValue(40);
    QCoreApplication::processEvents();
    vttest::saveScreenshot(&form, "main_window_progress.png");
    // The status bar is filled in the theme's colour along its whole length, gaps included.
    const QImage image = form.Panel_Status->grab().toImage();
    const QColor fill = form.ThemeColors.main_panel_footer_bg_color;
    const QRect edit = form.Edit_JPJL->geometry();
    // Reads one row of pixels near the top edge, two down, and leaves out the first and last
    // column.
    for (int x = 1; x < image.width() - 1; ++x) {
        const QColor seen = image.pixelColor(x, 2);
        // The search box's frame is drawn in the bar's text colour, to be seen on it.
        if (edit.contains(x, 2) && seen == form.ThemeColors.main_panel_footer_btn_text_color)
            continue;
        // A pixel counts as unfilled only if it contrasts more than 3 to 1 with both the fill and
        // the buttons' border colour, so slight shading and borders pass. The first such pixel
        // ends the loop; one gap would otherwise report hundreds of failures.
        if (ContrastRatio(seen, fill) > 3.0 && ContrastRatio(seen, form.ThemeColors.main_panel_footer_btn_border_color) > 3.0) {
            ADD_FAILURE() << "unfilled at x " << x << ": " << seen.name().toStdString();
            break;
        }
    }
    // The form is shared by the suite, so the panel must not stay over it for the next case.
    form.Panel_Progress->hide();
}
#endif
