/*
 * Fills a four-column picker from the main window's code table and remembers the cell last
 * pressed. Each show ordered by the program rebuilds the rows: FormShow sorts the codes into one
 * list per exchange, then reads across the lists to make rows. Presses reach TreeList1MouseDown
 * through an event filter, before the double click that closes the dialog, so PickedText is set by
 * then. Texts are handled in GBK and converted at the widget.
 */
#include "settings/Setpz.h"

#include "platform/Gbk.h"
#include "settings/Setcommon.h"
#include "shell/Main.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <vector>

QPointer<TFrm_Set_PZ> Frm_Set_PZ;

namespace {
// Column captions and the exchange name each column takes from the code table.
const char *const kColumns[4][2] = {{"上期所", "上期所"}, {"郑商所", "郑商所"}, {"大商所", "大商所"}, {"能源所", "上能源"}};
} // namespace

TFrm_Set_PZ::TFrm_Set_PZ(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_Set_PZ"));
    settingsui::SetUpDialog(this, parts, QStringLiteral("选择品种 -双击生效"), 385, 490);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Frm_Set_PZ = this;
    auto *body = new QVBoxLayout(parts.Panel_Form);
    body->setContentsMargins(0, 0, 0, 0);
    TreeList1 = new QTreeWidget(parts.Panel_Form);
    TreeList1->setObjectName(QStringLiteral("TreeList1"));
    TreeList1->setRootIsDecorated(false);
    TreeList1->setItemsExpandable(false);
    TreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each cell is an entry of its own, so a click selects one cell and not the row.
    TreeList1->setSelectionBehavior(QAbstractItemView::SelectItems);
    QStringList headers;
    for (const auto &c : kColumns)
        headers << QString::fromUtf8(c[0]);
    TreeList1->setHeaderLabels(headers);
    TreeList1->header()->setSectionResizeMode(QHeaderView::Stretch);
    body->addWidget(TreeList1);
    // An item view receives its mouse events on the viewport, not on the view itself.
    TreeList1->viewport()->installEventFilter(this);
    connect(TreeList1, &QTreeWidget::itemDoubleClicked, this, [this] { close(); });
}

void TFrm_Set_PZ::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Set_PZ::FormShow()
{
    std::array<std::vector<std::string>, 4> columns;
    if (Form1) {
        auto text = [](const auto &map, const std::string &code) {
            const auto it = map.find(code);
            return it == map.end() ? std::string() : std::string(it->second);
        };
        for (const auto &code : Form1->ContractCodeList) {
            // A code whose exchange is unknown or matches none of the four names is left out;
            // "上能源" lands in the column captioned "能源所".
            const std::string exchange = text(Form1->ExchangeNameByCode, code);
            for (size_t c = 0; c < 4; ++c)
                if (exchange == vt::utf16ToGbk(QString::fromUtf8(kColumns[c][1])))
                    columns[c].push_back(code + " " + text(Form1->NameByCode, code));
        }
    }
    // The longest column sets the row count: lengths 3, 5, 2 and 0 give 5 rows, with empty cells
    // filling the shorter columns.
    size_t rows = 0;
    for (const auto &c : columns)
        rows = std::max(rows, c.size());
    TreeList1->clear();
    for (size_t i = 0; i < rows; ++i) {
        auto cell = [&](size_t c) { return i < columns[c].size() ? columns[c][i] : std::string(); };
        AddPickerRow(cell(0), cell(1), cell(2), cell(3));
    }
}

void TFrm_Set_PZ::AddPickerRow(const std::string &c1, const std::string &c2, const std::string &c3, const std::string &c4)
{
    auto *row = new QTreeWidgetItem(TreeList1);
    const std::string *texts[4] = {&c1, &c2, &c3, &c4};
    for (int c = 0; c < 4; ++c)
        row->setText(c, vt::gbkToUtf16(*texts[c]));
}

void TFrm_Set_PZ::TreeList1MouseDown(Qt::MouseButton button, const QPoint &pos)
{
    if (button != Qt::LeftButton)
        return;
    // A press on blank space keeps the previous pick; an empty filler cell is a valid index and
    // sets PickedText to empty.
    const QModelIndex index = TreeList1->indexAt(pos);
    if (!index.isValid())
        return;
    const QString v = index.data().toString();
    parts.Label_Form_Title->setText(QStringLiteral("选择品种 - 双击生效 - ") + v);
    PickedText = vt::utf16ToGbk(v);
}

bool TFrm_Set_PZ::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeList1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        TreeList1MouseDown(m->button(), m->position().toPoint());
    }
    // The base returns false, so the press still reaches the list and selects the cell.
    return QWidget::eventFilter(watched, event);
}
