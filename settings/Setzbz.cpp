/*
 * Edits one INI file of indicator groups, one section per group, through a list on the left and a
 * form on the right. A click in the list copies a section into the form and remembers its key;
 * saving writes the form under the name typed there, while deleting and moving act on the
 * remembered key. The list is refilled from the file after these actions and once a second, so it
 * shows what is stored rather than what was typed. The apply button triggers the reload action of
 * the window that opened the dialog. Text is GBK in the file and UTF-16 in the widgets, and is
 * converted at each crossing.
 */
#include "settings/Setzbz.h"

#include "common/Commfun.h"
#include "common/Groupfile.h"
#include "common/Indicators.h"
#include "common/Textinput.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "settings/Setcommon.h"
#include "widgets/ThemePaint.h"
#include "widgets/Toplevel.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// Set by the constructor, so the newest dialog wins; the QPointer turns null by itself once that
// dialog is destroyed.
QPointer<TFrm_ZBZ> Frm_ZBZ;

namespace {

const QString kNone = QStringLiteral("无");

// A selector's text for an indicator: "itMACD,变色龙".
QString selectorItem(const TIndicatorInfo &info)
{
    // The comma is what selectorKind cuts at and FindPaneItem searches for, so the three must
    // change together.
    return QString::fromLatin1(info.name) + QLatin1Char(',') + QString::fromUtf8(info.display);
}

// The lookup result is dereferenced, so the type must be one the catalogue holds; the constructor
// maps itNone to kNone instead of calling this.
QString selectorItem(TIndicatorType type)
{
    return selectorItem(*FindIndicatorInfo(type));
}

// Initial kinds of com1 .. com6; com5 starts on "无".
const TIndicatorType kStart[6] = {itKMA, itMACD, itSSCC, itLMSJ, itNone, itVOL};

// A stored pane value is built by saveGroup as kind::parameters::display name, and this returns
// the kind. A value without "::" comes back whole, so "itMACD" and "itMACD::a::b" both give
// "itMACD".
std::string firstPart(const std::string &value)
{
    const size_t sep = value.find("::");
    return sep == std::string::npos ? value : value.substr(0, sep);
}

// Strips bytes up to 32 (spaces, tabs, line ends) from both ends; a blank string gives "". The
// cast is needed because GBK bytes above 127 are negative where char is signed and would count as
// blanks.
std::string trimmed(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

// The kind a selector names: its text up to the first ","; "" for "无" or an empty selector.
std::string selectorKind(const QComboBox *box)
{
    // Reads the text, not the current index, because the boxes are editable: a typed "itKMA"
    // without a comma is accepted like a listed item. The test for "无" comes before the cut, since
    // that entry has no comma either.
    const QString text = box->currentText().trimmed();
    if (text.isEmpty() || text == kNone)
        return {};
    return vt::utf16ToGbk(text.section(QLatin1Char(','), 0, 0).trimmed());
}

// One list row as text. The defaulted comparison lets LoadGroupGrid compare the file's rows with
// those on screen in one step.
struct GridRow {
    QString section, name, composition;
    bool operator==(const GridRow &) const = default;
};

} // namespace

// Builds the widgets and wires them up but reads no group: the opener can still choose the file
// through the setters, and the first show or timer tick fills the list.
TFrm_ZBZ::TFrm_ZBZ(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_ZBZ"));
    settingsui::SetUpDialog(this, parts, QStringLiteral("管理指标组"), 820, 430);
    Frm_ZBZ = this;
    auto *row = new QHBoxLayout(parts.Panel_Form);

    auto *left = new QVBoxLayout;
    auto *head = new QHBoxLayout;
    Label_Groups = new QLabel(QStringLiteral("指标组（建议指标组不多于8个）"), parts.Panel_Form);
    Label_Groups->setObjectName(QStringLiteral("Label9"));
    Button_Prev = new QPushButton(QStringLiteral("上移"), parts.Panel_Form);
    Button_Prev->setObjectName(QStringLiteral("Button_Prev"));
    Button_Next = new QPushButton(QStringLiteral("下移"), parts.Panel_Form);
    Button_Next->setObjectName(QStringLiteral("Button_Next"));
    head->addWidget(Label_Groups, 1);
    head->addWidget(Button_Prev);
    head->addWidget(Button_Next);
    left->addLayout(head);
    cxGrid_ZBZ = new QTableWidget(0, 3, parts.Panel_Form);
    cxGrid_ZBZ->setObjectName(QStringLiteral("cxGrid_ZBZ"));
    cxGrid_ZBZ->setHorizontalHeaderLabels({QStringLiteral("指标组"), QStringLiteral("组中文名"), QStringLiteral("组成")});
    cxGrid_ZBZ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid_ZBZ->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid_ZBZ->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid_ZBZ->setSortingEnabled(false); // the rows stay in file order
    cxGrid_ZBZ->setWordWrap(true);
    cxGrid_ZBZ->verticalHeader()->hide();
    cxGrid_ZBZ->horizontalHeader()->setStretchLastSection(true);
    cxGrid_ZBZ->setColumnWidth(0, 110);
    cxGrid_ZBZ->setColumnWidth(1, 90);
    left->addWidget(cxGrid_ZBZ, 1);
    auto *buttons = new QHBoxLayout;
    // Each entry holds the address of a member, so the loop can create the button and store it in
    // its field. bottomNames must keep the same order.
    const std::pair<QPushButton **, const char *> bottom[] = {{&Button_Delete, "删除"},
                                                              {&Button_New, "新建"},
                                                              {&Button_Apply, "生效"}};
    const char *bottomNames[] = {"scGPButton1", "scGPButton2", "scGPButton3"};
    for (int i = 0; i < 3; ++i) {
        *bottom[i].first = new QPushButton(QString::fromUtf8(bottom[i].second), parts.Panel_Form);
        (*bottom[i].first)->setObjectName(QString::fromLatin1(bottomNames[i]));
        buttons->addWidget(*bottom[i].first);
    }
    left->addLayout(buttons);
    row->addLayout(left, 3);

    auto *right = new QGridLayout;
    auto addRow = [&](int r, const char *labelName, const char *caption, QWidget *field) {
        auto *l = new QLabel(QString::fromUtf8(caption), parts.Panel_Form);
        l->setObjectName(QString::fromLatin1(labelName));
        right->addWidget(l, r, 0);
        right->addWidget(field, r, 1);
    };
    Edit_Name_En = new QLineEdit(parts.Panel_Form);
    Edit_Name_En->setObjectName(QStringLiteral("Edit_Name_En"));
    Edit_Name_En->setPlaceholderText(QStringLiteral("指标组英文名必须是唯一的"));
    Edit_Name_Ch = new QLineEdit(parts.Panel_Form);
    Edit_Name_Ch->setObjectName(QStringLiteral("Edit_Name_Ch"));
    Edit_Name_Ch->setPlaceholderText(QStringLiteral("中文名，建议少于6个字"));
    addRow(0, "Label1", "组名", Edit_Name_En);
    addRow(1, "Label8", "组中文名", Edit_Name_Ch);
    const char *paneLabels[6][2] = {{"Label7", "主图"},  {"Label2", "副图1"}, {"Label3", "副图2"},
                                    {"Label4", "副图3"}, {"Label5", "副图4"}, {"Label6", "副图5"}};
    // The index i is the pane number throughout: box i sits in grid row 2 + i and belongs to the
    // key "Indicators" + i, with 0 for the main chart.
    for (int i = 0; i < 6; ++i) {
        auto *box = new QComboBox(parts.Panel_Form);
        box->setObjectName(QStringLiteral("com") + QString::number(i + 1));
        // In an editable box setCurrentText changes only the shown text, not the current index.
        // That is why the main box can show "无" without listing it, and why selections are read
        // back through currentText.
        box->setEditable(true);
        box->setMaxVisibleItems(20);
        // The main chart offers the indicators drawn over the candles, the other panes the rest
        // and "无" (a kind the catalogue lacks is never offered).
        const TIndicatorPlace place = i == 0 ? TIndicatorPlace::Main : TIndicatorPlace::Sub;
        for (const TIndicatorInfo &info : IndicatorCatalogue())
            if (info.place == place)
                box->addItem(selectorItem(info));
        if (i > 0)
            box->addItem(kNone);
        box->setCurrentText(kStart[i] == itNone ? kNone : selectorItem(kStart[i]));
        PaneBoxes[size_t(i)] = box;
        addRow(2 + i, paneLabels[i][0], paneLabels[i][1], box);
    }
    Button_Save = new QPushButton(QStringLiteral("保存新建"), parts.Panel_Form);
    Button_Save->setObjectName(QStringLiteral("Button_Save"));
    Button_Modify = new QPushButton(QStringLiteral("更新指标组"), parts.Panel_Form);
    Button_Modify->setObjectName(QStringLiteral("Button_Modify"));
    right->addWidget(Button_Save, 8, 0);
    right->addWidget(Button_Modify, 8, 1);
    right->setRowStretch(9, 1);
    row->addLayout(right, 2);

    Timer_Reload = new QTimer(this);
    Timer_Reload->setObjectName(QStringLiteral("Timer1"));
    // Nothing here stops the timer while the dialog is hidden, so LoadGroupGrid has to stay cheap
    // when the file has not changed.
    Timer_Reload->setInterval(1000);
    connect(Timer_Reload, &QTimer::timeout, this, &TFrm_ZBZ::LoadGroupGrid);
    Timer_Reload->start();

    // cellClicked comes from the mouse only. The reselection in LoadGroupGrid does not raise it,
    // so a timed reload cannot overwrite a form that is being edited.
    connect(cxGrid_ZBZ, &QTableWidget::cellClicked, this, [this](int r, int) { TableView_ZBZCellClick(r); });
    connect(Button_Save, &QPushButton::clicked, this, &TFrm_ZBZ::Button_SaveClick);
    connect(Button_Modify, &QPushButton::clicked, this, &TFrm_ZBZ::Button_ModifyClick);
    connect(Button_Delete, &QPushButton::clicked, this, &TFrm_ZBZ::Button_DeleteClick);
    connect(Button_New, &QPushButton::clicked, this, &TFrm_ZBZ::Button_NewClick);
    connect(Button_Apply, &QPushButton::clicked, this, &TFrm_ZBZ::Button_ApplyClick);
    connect(Button_Next, &QPushButton::clicked, this, &TFrm_ZBZ::Button_NextClick);
    connect(Button_Prev, &QPushButton::clicked, this, &TFrm_ZBZ::Button_PrevClick);
}

QString TFrm_ZBZ::GroupFilePath() const
{
    // A path given through SetGroupFile wins over the stem. Otherwise "zhibiao" gives
    // "cfg/zhibiao.ini".
    if (!groupFile_.isEmpty())
        return groupFile_;
    return QStringLiteral("cfg/") + vt::gbkToUtf16(FileStem) + QStringLiteral(".ini");
}

void TFrm_ZBZ::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // need no new start.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_ZBZ::FormShow()
{
    // A stem other than these two keeps the caption already there. The label must be set before
    // setShownTitle reads it.
    if (FileStem == "zhibiao") {
        parts.Label_Form_Title->setText(QStringLiteral("管理指标组"));
    } else if (FileStem == "zhibiao_bk") {
        parts.Label_Form_Title->setText(QStringLiteral("管理指标组 - 板块"));
        vt::paintFill(parts.Panel_Title, QColor(0, 123, 247));
    }
    vt::setShownTitle(this, parts.Label_Form_Title->text());
    LoadGroupGrid();
}

// Turns each section into three texts, compares them with the table and rebuilds the table only
// when something differs.
void TFrm_ZBZ::LoadGroupGrid()
{
    const vt::IniFile ini(GroupFilePath());
    std::vector<GridRow> rows;
    for (const std::string &s : ini.sections()) {
        // With "itKMA::a::b" in Indicators0 and "itMACD::c::d" in Indicators2 the third column
        // reads "主:itKMA  副:itMACD ". Empty panes are skipped, so the text does not tell which
        // pane an indicator is in.
        const std::string main = firstPart(ini.value(s, "Indicators0"));
        std::string subs;
        for (int i = 1; i <= 5; ++i) {
            const std::string v = ini.value(s, "Indicators" + std::to_string(i));
            if (!v.empty())
                subs += firstPart(v) + " ";
        }
        rows.push_back({vt::gbkToUtf16(s), vt::gbkToUtf16(ini.value(s, "NameStr")),
                        QStringLiteral("主:") + vt::gbkToUtf16(main) + QStringLiteral("  副:") + vt::gbkToUtf16(subs)});
    }
    std::vector<GridRow> shown;
    // The table itself is the record of what was last shown, and a missing cell reads as empty
    // text.
    for (int r = 0; r < cxGrid_ZBZ->rowCount(); ++r) {
        auto text = [&](int c) { return cxGrid_ZBZ->item(r, c) ? cxGrid_ZBZ->item(r, c)->text() : QString(); };
        shown.push_back({text(0), text(1), text(2)});
    }
    if (rows == shown)
        return; // the once-a-second look leaves an unchanged list (selection, scroll) alone
    // Rebuilt: the selected group stays selected where it went, the list stays where it was scrolled.
    const int selected = cxGrid_ZBZ->currentRow();
    // Remembered by key, not by row, because a move changes the row: a group moved down from row 2
    // is found again at row 3. currentRow is -1 when there is no current cell, which leaves the
    // key empty.
    const QString selectedKey = selected >= 0 && selected < int(shown.size()) ? shown[size_t(selected)].section : QString();
    const int scroll = cxGrid_ZBZ->verticalScrollBar()->value();
    // Painting is held back until the rows are complete, so half-filled states are not drawn.
    cxGrid_ZBZ->setUpdatesEnabled(false);
    cxGrid_ZBZ->setRowCount(int(rows.size()));
    int reselect = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString texts[3] = {rows[r].section, rows[r].name, rows[r].composition};
        // The table takes ownership of each new item and deletes the one it replaces.
        for (int c = 0; c < 3; ++c)
            cxGrid_ZBZ->setItem(int(r), c, new QTableWidgetItem(texts[c]));
        if (!selectedKey.isEmpty() && rows[r].section.compare(selectedKey, Qt::CaseInsensitive) == 0)
            reselect = int(r);
    }
    cxGrid_ZBZ->resizeRowsToContents();
    if (reselect >= 0)
        cxGrid_ZBZ->setCurrentCell(reselect, 0);
    else
        cxGrid_ZBZ->clearSelection();
    cxGrid_ZBZ->setUpdatesEnabled(true);
    // Put back last, because setCurrentCell may scroll to the selected row. The scroll bar clamps
    // the value if the list became shorter.
    cxGrid_ZBZ->verticalScrollBar()->setValue(scroll);
}

// Returns the first item that contains the kind followed by a comma, or -1. The comma ends the
// match, so a kind does not hit a longer name that merely begins with it.
int TFrm_ZBZ::FindPaneItem(const QComboBox *selector, const QString &kindName)
{
    const QString needle = kindName + QLatin1Char(',');
    for (int i = 0; i < selector->count(); ++i)
        if (selector->itemText(i).contains(needle))
            return i;
    return -1;
}

void TFrm_ZBZ::TableView_ZBZCellClick(int row)
{
    if (row < 0 || row >= cxGrid_ZBZ->rowCount())
        return;
    const QString key = cxGrid_ZBZ->item(row, 0)->text();
    // From here on delete and move act on this group, even if the name in the form is edited
    // afterwards.
    CurrentGroupKey = vt::utf16ToGbk(key);
    Edit_Name_En->setText(key);
    Edit_Name_Ch->setText(cxGrid_ZBZ->item(row, 1)->text());
    LoadGroupEditors(CurrentGroupKey);
}

void TFrm_ZBZ::LoadGroupEditors(const std::string &section)
{
    const vt::IniFile ini(GroupFilePath());
    for (int i = 0; i < 6; ++i) {
        QComboBox *box = PaneBoxes[size_t(i)];
        const std::string value = ini.value(section, "Indicators" + std::to_string(i));
        const std::string kind = trimmed(firstPart(value));
        // A pane with nothing stored shows "无", which selectorKind reads back as no indicator.
        if (kind.empty()) {
            box->setCurrentText(kNone);
            continue;
        }
        // A kind the box does not offer gives index -1, which empties the box.
        box->setCurrentIndex(FindPaneItem(box, vt::gbkToUtf16(kind)));
    }
}

// The key is checked first and its message wins; the Chinese name is looked at only once the key
// is accepted.
QString GroupNameRefusal(const QString &key, const QString &name)
{
    const vt::TextRule keyRule{1, kMaxGroupKeyChars, true, false, true};
    const vt::TextRule nameRule{0, kMaxGroupNameChars, true, false, true};
    QString why = vt::TextRefusal(key, QStringLiteral("组名"), keyRule);
    return why.isEmpty() ? vt::TextRefusal(name, QStringLiteral("组中文名"), nameRule) : why;
}

// Serves both create and update; the flag changes only the minimum length and the write mode.
// Nothing is written until all panes have been checked, so a refused indicator leaves the file as
// it was.
void TFrm_ZBZ::saveGroup(bool create)
{
    const std::string key = vt::utf16ToGbk(Edit_Name_En->text());
    // The size counts GBK bytes: one Latin letter is 1 and is refused, one Chinese character is 2
    // and passes. Updates skip this test.
    if (create && key.size() < 2) {
        settingsui::Inform(this, QStringLiteral("该指标组名不可用"));
        return;
    }
    // Both names are shown on the K-line window's group buttons: bounded so eight fit the strip.
    const QString why = GroupNameRefusal(Edit_Name_En->text(), Edit_Name_Ch->text());
    if (!why.isEmpty()) {
        settingsui::Inform(this, why);
        return;
    }
    TGroupEntry entry;
    entry.nameStr = vt::utf16ToGbk(Edit_Name_Ch->text());
    entry.chartCount = 1; // the main chart always counts
    // Panes keep their number when others are empty: with only panes 0, 1 and 5 chosen, those
    // three entries are filled and chartCount ends at 3.
    for (int i = 0; i < 6; ++i) {
        const std::string kind = selectorKind(PaneBoxes[size_t(i)]);
        if (kind.empty())
            continue;
        const TIndicatorType id = IndicatorNameToType(kind);
        if (id == itNone) {
            // Only the catalogue's kinds are stored: a typed name would show an empty pane.
            settingsui::Inform(this, QStringLiteral("指标[") + vt::gbkToUtf16(kind) + QStringLiteral("]不可用"));
            return;
        }
        // This is the form firstPart cuts apart again. The parameters are the indicator's
        // defaults, for an update as well as for a new group.
        entry.panes[size_t(i)] = kind + "::" + IndicatorDefaultParams(id) + "::" + IndicatorDisplayName(id);
        if (i > 0)
            ++entry.chartCount;
    }
    // Create and update fail in opposite cases, so each of those messages points the user to the
    // other button. BadName is the one outcome that skips the reload below.
    switch (WriteGroupEntry(GroupFilePath(), key, entry, create ? TGroupWrite::Create : TGroupWrite::Update)) {
    case TGroupEdit::Exists:
        settingsui::Inform(this, QStringLiteral("该指标组已经存在，如有需要，请点击更新指标组"));
        break;
    case TGroupEdit::NoSection:
    case TGroupEdit::NoFile:
        settingsui::Inform(this, QStringLiteral("该指标组不存在，如有需要，请点击保存新建"));
        break;
    case TGroupEdit::BadName: settingsui::Inform(this, QStringLiteral("该指标组名不可用")); return;
    case TGroupEdit::Unreadable:
    case TGroupEdit::SaveFailed:
        WriteErrorLog("<zbz - save> " + vt::utf16ToGbk(GroupFilePath()) + " not saved");
        settingsui::Inform(this, QStringLiteral("指标组文件保存失败"));
        break;
    case TGroupEdit::Done: break;
    }
    // Also reached after a refusal or a failed save, so the list shows the file's state and not
    // the form's.
    LoadGroupGrid();
}

void TFrm_ZBZ::Button_SaveClick()
{
    saveGroup(true);
}

void TFrm_ZBZ::Button_ModifyClick()
{
    saveGroup(false);
}

void TFrm_ZBZ::Button_DeleteClick()
{
    // The file is asked again because CurrentGroupKey outlives its group: after a deletion it
    // still holds the old key, and a second click ends here.
    if (CurrentGroupKey.empty() || FindGroupSection(GroupFilePath(), CurrentGroupKey).empty())
        return; // nothing to erase: no question either
    const QString key = vt::gbkToUtf16(CurrentGroupKey);
    if (!settingsui::Ask(this, QStringLiteral("确定要删除指标组[") + key + QStringLiteral("]吗"), QStringLiteral("删除确认")))
        return;
    // Only read and save failures are reported; other results go straight to the reload.
    const TGroupEdit r = EraseGroup(GroupFilePath(), CurrentGroupKey);
    if (r == TGroupEdit::SaveFailed || r == TGroupEdit::Unreadable) {
        WriteErrorLog("<zbz - delete> " + vt::utf16ToGbk(GroupFilePath()) + " not saved");
        settingsui::Inform(this, QStringLiteral("指标组文件保存失败"));
    }
    LoadGroupGrid();
}

// Only resets the form. Nothing is written, and CurrentGroupKey stays, so delete and move still
// act on the group clicked last.
void TFrm_ZBZ::Button_NewClick()
{
    Edit_Name_En->clear();
    Edit_Name_Ch->clear();
    // The main box has no "无" entry, so it goes to its first indicator instead.
    PaneBoxes[0]->setCurrentIndex(0);
    for (size_t i = 1; i < PaneBoxes.size(); ++i)
        PaneBoxes[i]->setCurrentText(kNone);
}

void TFrm_ZBZ::Button_ApplyClick()
{
    // The stem decides which owner is meant, and an unknown stem has none. Both are QPointers, so
    // a destroyed window reads as null.
    QWidget *owner = FileStem == "zhibiao"      ? OwnerChart.data()
                     : FileStem == "zhibiao_bk" ? OwnerChartBK.data()
                                                : nullptr;
    // The owner may have closed meanwhile: then there is nothing to reload.
    if (!owner)
        return;
    // The action is looked up by object name, so this dialog need not know the owner's class. An
    // owner without it is left alone.
    if (auto *reload = owner->findChild<QAction *>(QStringLiteral("N_Reload")))
        reload->trigger();
}

// An offset of 1 moves the group down and -1 moves it up. CurrentGroupKey does not change, so
// repeated clicks keep moving the same group.
void TFrm_ZBZ::moveCurrent(int offset)
{
    if (CurrentGroupKey.empty())
        return;
    const TGroupEdit r = MoveGroup(GroupFilePath(), CurrentGroupKey, offset);
    if (r == TGroupEdit::SaveFailed || r == TGroupEdit::Unreadable) {
        WriteErrorLog("<zbz - move> " + vt::utf16ToGbk(GroupFilePath()) + " not saved");
        settingsui::Inform(this, QStringLiteral("指标组文件保存失败"));
    }
    LoadGroupGrid();
}

void TFrm_ZBZ::Button_NextClick()
{
    moveCurrent(1);
}

void TFrm_ZBZ::Button_PrevClick()
{
    moveCurrent(-1);
}
