/*
 * Browses the knowledge base in two steps over one database connection opened by the constructor.
 * Query fills the left tree with category rows and the entries under them; a click on an entry
 * reads its stored text by id, and SplitTemplates cuts that into the items of the right list.
 * Database errors are caught in the window's own methods and logged, so they don't reach Qt's
 * event loop.
 */
#include "account/Kbbase.h"

#include "platform/ErrorLog.h"
#include "widgets/Toplevel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

void messageBoxCopied(QWidget *owner, const QString &text)
{
    QMessageBox::information(owner, QStringLiteral("AI知识库"), text);
}

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// A plain function pointer shared by all windows of this class, not a setting of one window.
void (*TFrm_KB_Base::ShowCopied)(QWidget *, const QString &) = messageBoxCopied;

// Hides the stored CR LF pairs behind a mark, turns the separators into line breaks, cuts at those
// and puts the pairs back. "A", CR LF, "B{{br}}C" thus gives two templates: "A", CR LF, "B" and
// then "C".
QStringList SplitTemplates(const QString &stored)
{
    QString text = stored;
    // Must come before the "{{br}}" replacement; the other way round, the separators' own CR LF
    // would be hidden too and nothing would be cut there.
    text.replace(kCrLf, QStringLiteral("<<pp>>"));
    text.replace(QStringLiteral("{{br}}"), kCrLf);
    // Lines end at CR LF, a lone CR or a lone LF; a final line break adds no empty line.
    QStringList pieces;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            pieces << line;
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        pieces << line;
    QStringList out;
    for (QString piece : pieces) {
        // Two separators in a row, as in "A{{br}}{{br}}B", leave an empty piece between them; the
        // result is just "A" and "B".
        if (piece.isEmpty())
            continue;
        piece.replace(QStringLiteral("<<pp>>"), kCrLf);
        // Authors' line breaks around a separator would otherwise show as blank lines: "A", CR LF,
        // "{{br}}", CR LF, "B" comes out as plain "A" and "B". Only one pair goes at each end, so
        // further blank lines stay.
        if (piece.startsWith(kCrLf))
            piece.remove(0, 2);
        if (piece.size() > 1 && piece.endsWith(kCrLf))
            piece.chop(2);
        out << piece;
    }
    return out;
}

TFrm_KB_Base::TFrm_KB_Base(const TUserDbSettings &settings, const QString &productCode, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Frm_KB_Base"));
    setWindowTitle(QStringLiteral("AI知识库"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(915, 558);
    auto *column = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    const struct {
        const char *name, *caption, *prefix;
    } kinds[] = {{"btn1", "查询全部", ""},   {"btn3", "K线+资金", "js_"}, {"btn4", "全景图", "qjt_"},
                 {"btn5", "主力图", "zlt_"}, {"btn6", "Ostrel", "osr_"},  {"btn7", "Quenmar数据", "xw"}};
    for (const auto &k : kinds) {
        auto *b = new QPushButton(QString::fromUtf8(k.caption), this);
        b->setObjectName(QString::fromLatin1(k.name));
        const QString prefix = QString::fromLatin1(k.prefix);
        // The prefix is captured by value, as the loop's variables are gone when a click comes.
        connect(b, &QPushButton::clicked, this, [this, prefix] { Query(prefix); });
        buttons->addWidget(b);
        if (!btn1)
            btn1 = b;
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto *lists = new QHBoxLayout;
    cxGrid1 = new QTreeWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setColumnCount(3);
    cxGrid1->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("代码"), QStringLiteral("说明")});
    cxGrid1->header()->hide();
    cxGrid1->setColumnWidth(0, 130);
    cxGrid1->setColumnWidth(1, 78);
    cxGrid1->setFixedWidth(417);
    cxGrid2 = new QListWidget(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setWordWrap(true);
    cxGrid2->setSpacing(4);
    lists->addWidget(cxGrid1);
    lists->addWidget(cxGrid2, 1);
    column->addLayout(lists, 1);
    // White lists with dark text, the selected row dark on yellow, focused or not, whatever the
    // terminal's theme gives the rest of the program.
    setStyleSheet(QStringLiteral("QTreeWidget, QListWidget { background: white; color: rgb(43,43,43); }"
                                 "QTreeWidget::item, QListWidget::item { color: rgb(43,43,43); }"
                                 "QTreeWidget::item:selected, QListWidget::item:selected,"
                                 "QTreeWidget::item:selected:!active, QListWidget::item:selected:!active"
                                 " { background: yellow; color: rgb(43,43,43); }"));

    connect(cxGrid1, &QTreeWidget::itemClicked, this, [this] { EntryClicked(); });
    connect(cxGrid2, &QListWidget::itemDoubleClicked, this, [this] { TemplateDoubleClicked(); });

    // A failed connection does not stop the window from opening. Db stays null, and the Query
    // below then puts its message in the list.
    try {
        Db = std::make_unique<TUserDb>(settings, productCode);
    } catch (const std::exception &e) {
        vt::appendErrorLog(QStringLiteral("<kbbase - connect> ") + UserDbLogText(e));
    }
    Query(QString());
}

TFrm_KB_Base::~TFrm_KB_Base() = default;

void TFrm_KB_Base::Query(const QString &idPrefix)
{
    // Cleared before the read, so a failure leaves no old entries beside the message.
    cxGrid1->clear();
    std::vector<TKbEntry> rows;
    try {
        if (!Db)
            throw TUserDbError(QStringLiteral("no connection"));
        rows = Db->readKbEntries(idPrefix);
        LastError.clear();
    } catch (const std::exception &e) {
        vt::appendErrorLog(QStringLiteral("<kbbase - query> ") + UserDbLogText(e));
        LastError = QStringLiteral("无法读取知识库，请检查网络连接后重试。");
        // This row has no parent item, so EntryClicked treats it like a category row and ignores
        // it. The technical cause goes to the log only.
        auto *item = new QTreeWidgetItem(cxGrid1, {LastError});
        item->setFirstColumnSpanned(true);
        return;
    }
    // One group row per category, in the order the categories first come.
    std::vector<std::pair<QString, QTreeWidgetItem *>> groups;
    // Rows of one category need not be adjacent: categories X, Y, X give two groups, with both X
    // entries under the first.
    for (const TKbEntry &e : rows) {
        QTreeWidgetItem *group = nullptr;
        for (auto &g : groups)
            if (g.first == e.Lx)
                group = g.second;
        if (!group) {
            group = new QTreeWidgetItem(cxGrid1, {e.Lx});
            group->setFirstColumnSpanned(true);
            groups.emplace_back(e.Lx, group);
        }
        // The parent item owns the new one, and clear() frees the whole tree. EntryClicked reads
        // the id back from column 0, so the id must stay first.
        new QTreeWidgetItem(group, {e.ParamId, e.Code, e.Beizhu});
    }
    cxGrid1->expandAll();
}

void TFrm_KB_Base::ShowTemplates(const QString &stored)
{
    cxGrid2->setUpdatesEnabled(false);
    cxGrid2->clear();
    cxGrid2->addItems(SplitTemplates(stored));
    cxGrid2->setUpdatesEnabled(true);
}

void TFrm_KB_Base::EntryClicked()
{
    QTreeWidgetItem *item = cxGrid1->currentItem();
    if (!item || !item->parent() || !Db)
        return; // a group row or nothing focused
    // When the read fails, the right list keeps what it showed before.
    try {
        ShowTemplates(Db->readKbTemplates(item->text(0)));
    } catch (const std::exception &e) {
        vt::appendErrorLog(QStringLiteral("<kbbase - cellclick>  ") + UserDbLogText(e));
    }
}

void TFrm_KB_Base::TemplateDoubleClicked()
{
    QListWidgetItem *item = cxGrid2->currentItem();
    if (!item)
        return;
    QClipboard *clip = QApplication::clipboard();
    clip->setText(item->text());
    // Another program can hold the clipboard, so the text is read back before success is reported.
    if (clip->text() == item->text())
        ShowCopied(this, QStringLiteral("组件内容 已复制到系统剪切板"));
}

void OpenKnowledgeBase(const TUserDbSettings &settings, const QString &productCode, QWidget *owner)
{
    // The window deletes itself on close, which sets this pointer to null, and the next call
    // builds a new one. While it is open, the arguments of later calls are not used.
    static QPointer<TFrm_KB_Base> open;
    if (!open) {
        open = new TFrm_KB_Base(settings, productCode, owner);
        vt::prepareTopLevel(open, QStringLiteral("AI知识库"), owner, QSize(915, 558));
    }
    open->show();
    open->raise();
    open->activateWindow();
}
