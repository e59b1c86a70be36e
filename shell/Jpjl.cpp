/*
 * Turns typing in the main window into a contract search. Key presses pass through TKeyRelay's
 * event filter to TForm1::HandleGlobalKeyDown, which moves the focus to the small Edit_JPJL box
 * and queues the typed text; PassToWizard then opens the pop-up and appends the text to its search
 * edit. Each change there sets the pattern of a proxy model over the contract rows, and Enter or a
 * click sends the chosen code back to the main window and closes the pop-up. The main window's
 * Frm_JPJL pointer is the shared state: opening sets it, closing clears it, so a closed pop-up is
 * built anew.
 */
#include "shell/Jpjl.h"

#include "common/Commfun.h"
#include "platform/Gbk.h"
#include "shell/CodeTableAccess.h"
#include "shell/KeyRelay.h"
#include "shell/Main.h"
#include "widgets/ScControls.h"
#include "widgets/ThemePaint.h"
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QAbstractSpinBox>

// ---- Key relay -----------------------------------------------------------------------------

bool IsWizardKey(int virtualKey)
{
    // All bounds are inclusive. The 0 that VirtualKeyOf returns for an unmapped key lies outside
    // the three ranges, as do Return (13), Space (32) and the arrows (37 to 40), so those keys
    // never start a search.
    return (virtualKey >= 48 && virtualKey <= 57) || (virtualKey >= 65 && virtualKey <= 90) ||
           (virtualKey >= 97 && virtualKey <= 122);
}

// Translates Qt key codes into Windows virtual-key numbers, the numbering IsWizardKey tests. A key
// without a mapping gives 0.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods)
{
    // Qt reports the same key code for a digit on the main row and on the keypad; only the
    // modifier tells them apart, so this test has to come first. Keypad 5 becomes 96 + 5 = 101,
    // while the main row's 5 becomes 48 + 5 = 53.
    if (mods & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return 96 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period: return 110;
        case Qt::Key_Slash: return 111;
        case Qt::Key_Enter: return 13;
        // Other keypad keys go on to the general mapping below, for instance the keypad's Left,
        // which becomes 37.
        default: break;
        }
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    // Qt's letter codes are the same with and without Shift, so both "c" and "C" give 65 + 2 = 67.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Space: return 32;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
    }
}

// The form is also the QObject parent, so the relay is destroyed along with it and form_ needs no
// clean-up here.
TKeyRelay::TKeyRelay(TForm1 *form) : QObject(form), form_(form) {}

// Only watches. The result of HandleGlobalKeyDown is ignored on purpose of the return below: the
// watched widget still gets its key, even when the text has been queued for the wizard.
bool TKeyRelay::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses reaching a widget, as the window system delivers them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && event->spontaneous()) {
        auto *key = static_cast<QKeyEvent *>(event);
        form_->HandleGlobalKeyDown(watched, key->key(), key->modifiers(), key->text());
    }
    return false; // the key event itself always goes on
}

// Only collects. Appending keeps the typing order until PassToWizard empties the queue.
void TKeyRelay::Queue(const QString &text)
{
    if (text.isEmpty())
        return;
    queued_ += text;
}

void TKeyRelay::PassToWizard()
{
    if (queued_.isEmpty())
        return;
    const QString text = queued_;
    // Emptied before the wizard is shown, so that another call, whether nested or already posted
    // to the event loop, finds nothing and the text is inserted only once.
    queued_.clear();
    form_->ShowKeyboardWizard();
    TFrm_JPJL *wizard = form_->Frm_JPJL;
    if (!wizard)
        return;
    // Behind what the search already reads: an open wizard goes on with its search.
    wizard->Edit_JL->end(false);
    // The move to the end has also dropped a selection, which insert would otherwise replace: "cu"
    // with "24" waiting becomes "cu24". The insertion fires textChanged, so Edit_JLChange filters
    // the rows at once.
    wizard->Edit_JL->insert(text);
    wizard->Edit_JL->setFocus(Qt::OtherFocusReason);
}


namespace {
// A text box that keeps its own keys: any line edit but the skinned search edits, and the
// multi-line and spin editors.
bool isTextBox(const QWidget *w)
{
    // Without a focus widget there is nobody to keep the key, so it may go to the wizard.
    if (!w)
        return false;
    // Has to precede the QLineEdit test: the skinned edit is itself a QLineEdit and would
    // otherwise count as a text box.
    if (qobject_cast<const TscGPEdit *>(w))
        return false;
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}
} // namespace

// Decides whether a key press starts or continues a search. The checks run from the time gap
// through the active window and the focus widget to the key itself; the first one that fails
// leaves focus and queue untouched.
bool TForm1::HandleGlobalKeyDown(QObject *receiver, int qtKey, Qt::KeyboardModifiers mods, const QString &text)
{
    (void)receiver;
    const auto now = uint32_t(MonotonicMs());
    if (now - LastKeyTick < uint32_t(KeyRepeatGap))
        return false;
    // Stored before the remaining checks, so a press they turn down still starts a new gap. A
    // press inside the gap does not extend it.
    LastKeyTick = now;

    const QWidget *front = QApplication::activeWindow();
    // Keys count only while the main window or one of the two windows held in PopZHHandle and
    // MNHandle is active. Each handle is tested for null before its window is compared.
    if (!front || !(front == this || (PopZHHandle && front == PopZHHandle.data()) || (MNHandle && front == MNHandle.data())))
        return false;
    // Read before the focus moves below: the later comparison with Edit_JPJL needs the widget that
    // had the focus when the key arrived.
    QWidget *focus = QApplication::focusWidget();
    if (isTextBox(focus))
        return false;
    // A negative "Tag" property opts a widget out. A widget without the property yields 0 and
    // stays in.
    if (focus && focus->property("Tag").toInt() < 0)
        return false;
    if (!IsWizardKey(VirtualKeyOf(qtKey, mods)))
        return false;
    Edit_JPJL->setFocus(Qt::OtherFocusReason);
    // A key typed into Edit_JPJL itself arrives there anyway. Another one waits in the queue
    // from now on, so that the keys typed after it, reaching Edit_JPJL before its hand-over
    // does, stand behind it.
    if (focus != Edit_JPJL && !text.isEmpty()) {
        keyRelay_->Queue(text);
        // Posted rather than called, so the wizard takes the focus from the event loop and not in
        // the middle of this key's delivery. When several calls are waiting, the first empties the
        // queue and the rest return early.
        QMetaObject::invokeMethod(keyRelay_, &TKeyRelay::PassToWizard, Qt::QueuedConnection);
    }
    // True says that the focus went to Edit_JPJL. That includes a key without text, such as F1,
    // for which nothing is queued.
    return true;
}

void TForm1::Edit_JPJLChange()
{
    const QString typed = Edit_JPJL->text();
    if (typed.isEmpty())
        return;
    // The text is copied first. Should clearing the edit call this handler again, the empty check
    // above ends that nested call.
    Edit_JPJL->setText(QString());
    keyRelay_->Queue(typed);
    // The typed text, behind any key still waiting, stands in the wizard's search edit, which
    // has the focus from now on.
    keyRelay_->PassToWizard();
}

// Opens the wizard without handing over text; a search already standing in an open wizard is kept.
void TForm1::Edit_JPJLClick()
{
    Edit_JPJL->setText(QString());
    ShowKeyboardWizard();
}

// Creates the wizard if there is none, otherwise reuses the open one. Place and size are worked
// out anew on each call, so the wizard follows a main window that was moved or resized.
void TForm1::ShowKeyboardWizard()
{
    if (!Frm_JPJL) {
        Frm_JPJL = new TFrm_JPJL;
        // Owned by the main window, in front of it as every window it opens.
        vt::setOwnerWindow(Frm_JPJL, this);
    }
    const int w = TFrm_JPJL::kNameWidth + TFrm_JPJL::kCodeWidth + TFrm_JPJL::kMarketWidth + 10;
    const int h = int(height() * 0.4);
    const QRect g = geometry();
    // Right edges line up and the bottom stays 29 pixels above the main window's. For a main
    // window at (100, 50) of 1280 x 800, h is 320 and the top 50 + 800 - 320 - 29 = 501, so the
    // wizard ends at 821, against 850 for the main window.
    Frm_JPJL->setGeometry(g.left() + g.width() - w, g.top() + g.height() - h - 29, w, h);
    vt::setShownTitle(Frm_JPJL, QStringLiteral("键盘精灵"));
    // The first show runs showEvent before returning, which fills the grid. Text that PassToWizard
    // inserts afterwards therefore filters rows that are already there.
    Frm_JPJL->show();
    Frm_JPJL->raise();
    Frm_JPJL->activateWindow();
    Frm_JPJL->Edit_JL->setFocus(Qt::OtherFocusReason);
}

// ---- Wizard --------------------------------------------------------------------------------

void TJpjlFilter::setPattern(const QString &pattern)
{
    pattern_ = pattern;
    // Makes the proxy test the source rows again; storing the pattern alone would leave the
    // visible rows as they were.
    invalidateFilter();
}

bool TJpjlFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    (void)sourceParent;
    const auto *rows = qobject_cast<const TJpjlRows *>(sourceModel());
    if (pattern_.isEmpty() || !rows)
        return true;
    // A match may start anywhere and ignores case: "U24" finds the code "cu2405". Name and market
    // are not searched.
    return rows->Text(sourceRow, TFrm_JPJL::ColPinyin).contains(pattern_, Qt::CaseInsensitive) ||
           rows->Text(sourceRow, TFrm_JPJL::ColCode).contains(pattern_, Qt::CaseInsensitive);
}

void TJpjlRows::SetRows(std::vector<Row> rows)
{
    // The four columns stay, so the grid keeps its widths and its hidden pinyin column.
    if (!rows_.empty()) {
        // Row numbers in these notifications are inclusive, so three rows are 0 to 2. An empty
        // list would give a last row of -1, which is why both removal and insertion are skipped
        // for one.
        beginRemoveRows(QModelIndex(), 0, int(rows_.size()) - 1);
        rows_.clear();
        endRemoveRows();
    }
    if (rows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
    rows_ = std::move(rows);
    endInsertRows();
}

int TJpjlRows::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a row, and rows have no children. columnCount follows
    // the same rule.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TJpjlRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TJpjlRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= 4)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return Text(index.row(), index.column());
    return {};
}

QVariant TJpjlRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    // In the order in which FillWizardGrid fills a row: name, code, market, pinyin. The literals
    // are decoded as UTF-8 below.
    static const char *const captions[4] = {"名称", "代码", "市场", "拼音"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(captions[section]);
}

// Builds the widgets and connections only. Colours and rows wait for the first show, see
// showEvent.
TFrm_JPJL::TFrm_JPJL(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Frm_JPJL"));
    setWindowTitle(QStringLiteral("Frm_JPJL"));
    // Closing destroys the window, so closeEvent must clear the main window's pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Esc belongs to the search edit: the wizard closes by its close glyph or by a pick.
    setProperty("keepsEscape", true);
    resize(250, 384);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel_Title = new QFrame(this);
    Panel_Title->setObjectName(QStringLiteral("Panel_Title"));
    Panel_Title->setFixedHeight(26);
    (new TWindowDragger(this))->Watch(Panel_Title);
    auto *titleRow = new QHBoxLayout(Panel_Title);
    titleRow->setContentsMargins(4, 0, 0, 0);
    Label_Form_Title = new QLabel(QStringLiteral("键盘精灵"), Panel_Title);
    Label_Form_Title->setObjectName(QStringLiteral("Label_Form_Title"));
    scGPGlyphButton1 = new QPushButton(Panel_Title);
    scGPGlyphButton1->setObjectName(QStringLiteral("scGPGlyphButton1"));
    scGPGlyphButton1->setFixedWidth(40);
    scGPGlyphButton1->setFlat(true);
    scGPGlyphButton1->setFocusPolicy(Qt::NoFocus);
    vt::setGlyph(scGPGlyphButton1, QStyle::SP_TitleBarCloseButton);
    scGPGlyphButton1->setToolTip(QStringLiteral("关闭"));
    titleRow->addWidget(Label_Form_Title, 1);
    titleRow->addWidget(scGPGlyphButton1);
    connect(scGPGlyphButton1, &QPushButton::clicked, this, &QWidget::close);

    Panel_JPJLForm = new QFrame(this);
    Panel_JPJLForm->setObjectName(QStringLiteral("Panel_JPJLForm"));
    auto *formLayout = new QVBoxLayout(Panel_JPJLForm);
    formLayout->setContentsMargins(1, 1, 1, 1);
    formLayout->setSpacing(0);
    Panel_JPJLTitle2 = new QFrame(Panel_JPJLForm);
    Panel_JPJLTitle2->setObjectName(QStringLiteral("Panel_JPJLTitle2"));
    Panel_JPJLTitle2->setFixedHeight(38);
    auto *editRow = new QHBoxLayout(Panel_JPJLTitle2);
    editRow->setContentsMargins(6, 4, 6, 4);
    Edit_JL = new TscGPEdit(Panel_JPJLTitle2);
    Edit_JL->setObjectName(QStringLiteral("Edit_JL"));
    Edit_JL->setFixedWidth(233);
    Edit_JL->setProperty("Tag", -1); // keeps the key relay away from this edit
    // Lets eventFilter handle Up, Down and Enter before the edit sees them.
    Edit_JL->installEventFilter(this);
    editRow->addWidget(Edit_JL);
    editRow->addStretch(1);

    Panel_Grid = new QFrame(Panel_JPJLForm);
    Panel_Grid->setObjectName(QStringLiteral("Panel_Grid"));
    auto *gridLayout = new QVBoxLayout(Panel_Grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    Rows = new TJpjlRows(this);
    Filter = new TJpjlFilter(this);
    // The view shows the proxy, so row numbers in FocusRow, FocusedRow and CodeOfRow count the
    // filtered rows and not those in Rows.
    Filter->setSourceModel(Rows);
    cxGrid_JPJL = new QTableView(Panel_Grid);
    cxGrid_JPJL->setObjectName(QStringLiteral("cxGrid_JPJL"));
    cxGrid_JPJL->setModel(Filter);
    cxGrid_JPJL->horizontalHeader()->hide();
    cxGrid_JPJL->verticalHeader()->hide();
    cxGrid_JPJL->verticalHeader()->setDefaultSectionSize(26);
    cxGrid_JPJL->setShowGrid(false);
    cxGrid_JPJL->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxGrid_JPJL->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cxGrid_JPJL->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid_JPJL->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid_JPJL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths and hiding come after setModel, because the header has no sections to change until
    // the model supplies its columns.
    cxGrid_JPJL->setColumnWidth(ColName, kNameWidth);
    cxGrid_JPJL->setColumnWidth(ColCode, kCodeWidth);
    cxGrid_JPJL->setColumnWidth(ColMarket, kMarketWidth);
    // Hidden from view only; the filter still searches the pinyin.
    cxGrid_JPJL->setColumnHidden(ColPinyin, true);
    cxGrid_JPJL->installEventFilter(this);
    // Said in the window while a typed text finds no contract, since picking then does nothing.
    Label_NoMatch = new QLabel(Panel_Grid);
    Label_NoMatch->setObjectName(QStringLiteral("Label_NoMatch"));
    Label_NoMatch->setWordWrap(true);
    Label_NoMatch->setAlignment(Qt::AlignCenter);
    Label_NoMatch->setContentsMargins(6, 8, 6, 8);
    Label_NoMatch->hide();
    gridLayout->addWidget(Label_NoMatch);
    gridLayout->addWidget(cxGrid_JPJL);
    formLayout->addWidget(Panel_JPJLTitle2);
    formLayout->addWidget(Panel_Grid, 1);

    outer->addWidget(Panel_Title);
    outer->addWidget(Panel_JPJLForm, 1);
    setTabOrder(Edit_JL, cxGrid_JPJL);

    connect(Edit_JL, &QLineEdit::textChanged, this, &TFrm_JPJL::Edit_JLChange);
    connect(cxGrid_JPJL, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // PickFocusedRow reads the current row, so the clicked one is made current first.
        cxGrid_JPJL->setCurrentIndex(index);
        PickFocusedRow();
    });
}

QString TFrm_JPJL::TitleText(const QString &code)
{
    return QStringLiteral("键盘精灵 - ") + code;
}

void TFrm_JPJL::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    // Registration, theming and filling happen once per window; showing an open wizard again keeps
    // its rows and its search.
    shownOnce_ = true;
    if (Form1)
        Form1->RegisterOpenForm(this);
    ApplyTheme();
    FillWizardGrid();
}

// Drops the main window's references while the object still exists. With a stale Frm_JPJL, the
// next ShowKeyboardWizard would reuse a destroyed window instead of creating one.
void TFrm_JPJL::closeEvent(QCloseEvent *event)
{
    if (Form1) {
        Form1->UnregisterOpenForm(this);
        Form1->Frm_JPJL = nullptr;
    }
    QWidget::closeEvent(event);
}


void TFrm_JPJL::FillWizardGrid()
{
    if (Form1)
        FillWizardGrid(WizardRows(*Form1));
}

// Converts the GBK texts to UTF-16 and hands them to the model. The new list is complete before
// SetRows is called, so an exception during conversion leaves the old rows in place; it is logged
// and goes no further.
void TFrm_JPJL::FillWizardGrid(const std::vector<TWizardRow> &rows)
{
    try {
        // One repaint for the whole fill.
        cxGrid_JPJL->setUpdatesEnabled(false);
        std::vector<TJpjlRows::Row> texts;
        texts.reserve(rows.size());
        for (const TWizardRow &r : rows)
            texts.push_back(
                {vt::gbkToUtf16(r.name), vt::gbkToUtf16(r.code), vt::gbkToUtf16(r.market), vt::gbkToUtf16(r.pinyin)});
        Rows->SetRows(std::move(texts));
        cxGrid_JPJL->setUpdatesEnabled(true);
    } catch (...) {
        // Updates must come back on after a failure too, or the grid would stop repainting.
        cxGrid_JPJL->setUpdatesEnabled(true);
        WriteErrorLog("<jpjl - fill grid>  ");
    }
}

// Runs on every change of the search text, typed or inserted by PassToWizard, and brings filter,
// focused row and message into line with it.
void TFrm_JPJL::Edit_JLChange()
{
    const QString text = Edit_JL->text();
    // Blanks and control characters alone switch the filter off.
    bool blank = true;
    for (QChar c : text)
        if (c.unicode() > 32) {
            blank = false;
            break;
        }
    Filter->setPattern(blank ? QString() : text);
    // A real search puts the focus on its first hit, so Enter picks that one. A blank text keeps
    // the current row, if there is one, and scrolls back to it among the rows that have returned.
    if (!blank && Filter->rowCount() > 0)
        FocusRow(0);
    else if (FocusedRow() >= 0)
        FocusRow(FocusedRow());
    Label_NoMatch->setText(NoMatchText(text));
    Label_NoMatch->setVisible(!blank && Filter->rowCount() == 0);
}

// Blanks around the typed text are left out of the message.
QString TFrm_JPJL::NoMatchText(const QString &typed)
{
    return QStringLiteral("没有与“%1”匹配的合约").arg(typed.trimmed());
}

// Takes a row of the filtered list. A row outside it gives an invalid index, and the focus stays
// where it was.
void TFrm_JPJL::FocusRow(int row)
{
    const QModelIndex index = Filter->index(row, ColCode);
    if (!index.isValid())
        return;
    // Setting the row that is current already neither selects nor scrolls: filtering can leave
    // the current row unselected, or the view scrolled past it by the rows filtered away.
    cxGrid_JPJL->setCurrentIndex(index);
    cxGrid_JPJL->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    cxGrid_JPJL->doItemsLayout(); // the scroll range of the rows the filter left, before scrolling in it
    cxGrid_JPJL->scrollTo(index);
}

// Gives -1 when no row is current, a value that CodeOfRow and the Down key both accept.
int TFrm_JPJL::FocusedRow() const
{
    const QModelIndex current = cxGrid_JPJL->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TFrm_JPJL::VisibleRows() const
{
    return Filter->rowCount();
}

// A row out of range, -1 included, gives an empty string, which PickFocusedRow takes as nothing to
// pick.
QString TFrm_JPJL::CodeOfRow(int row) const
{
    if (row < 0 || row >= Filter->rowCount())
        return QString();
    return Filter->index(row, ColCode).data().toString();
}

// Shared end of Enter and a click. Without a focused row or a code it returns early and the wizard
// stays open.
void TFrm_JPJL::PickFocusedRow()
{
    if (Filter->rowCount() == 0)
        return;
    const QString code = CodeOfRow(FocusedRow());
    if (code.isEmpty())
        return;
    Label_Form_Title->setText(TitleText(code));
    if (Form1) {
        // The main window's calls take the code as GBK bytes, so the grid's UTF-16 text is
        // converted back.
        const std::string narrow = vt::utf16ToGbk(code);
        Form1->dblclick_Grid(narrow);
        Form1->OpenPopZH(narrow);
    }
    // Stands last because closing clears Form1's pointer to the wizard and leads to its deletion.
    close();
}

bool TFrm_JPJL::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit_JL && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        // Keys typed before this one, still on their way from the status bar, stand first.
        if (Form1 && Form1->KeyRelay())
            Form1->KeyRelay()->PassToWizard();
        // Read only after the waiting keys went in, since inserting them filters again and may
        // move the focus to another row.
        const int row = FocusedRow();
        if (key == Qt::Key_Up) {
            if (row >= 1)
                FocusRow(row - 1);
            return true;
        }
        if (key == Qt::Key_Down) {
            // Stops at the last row: with three rows, row 2 gives min(3, 2) = 2. Without a current
            // row, -1 leads to row 0; with an empty list the result is -1 and nothing is focused.
            const int next = std::min(row + 1, Filter->rowCount() - 1);
            if (next >= 0)
                FocusRow(next);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is consumed whether or not a row could be picked.
            PickFocusedRow();
            return true;
        }
    }
    if (watched == cxGrid_JPJL && event->type() == QEvent::KeyPress)
        Label_Form_Title->setText(TitleText(CodeOfRow(FocusedRow())));
    return QWidget::eventFilter(watched, event);
}

// Colours the window from the main window's theme. Theme colours may be invalid, meaning not set,
// so each use either falls back to another colour or leaves the property out.
void TFrm_JPJL::ApplyTheme()
{
    if (!Form1)
        return;
    const TThemeColors &c = Form1->ThemeColors;
    // The title strip as the views' title bars have it, its caption and close mark in the title
    // text colour where that reads on it.
    const QColor strip = c.panel_title_color.isValid() ? c.panel_title_color : c.form_color;
    if (strip.isValid()) {
        vt::paintFill(Panel_Title, strip);
        const QColor caption = ReadableTextColour(c.panel_title_btn_text_color, strip);
        vt::paintText(Label_Form_Title, caption);
        vt::paintText(scGPGlyphButton1, caption);
    }
    // Builds one declaration, such as "color: #ff0000;", or an empty string for an invalid colour,
    // which leaves that property to the style.
    auto css = [](const char *prop, const QColor &colour) {
        return colour.isValid() ? QStringLiteral("%1: %2;").arg(QLatin1String(prop), colour.name()) : QString();
    };
    // The object name in the selector confines the border to this panel. A plain QFrame rule would
    // also reach the frames and labels inside it.
    Panel_JPJLForm->setStyleSheet(QStringLiteral("QFrame#Panel_JPJLForm { %1 %2 }")
                                      .arg(css("background-color", c.form_color),
                                           c.form_border_color.isValid()
                                               ? QStringLiteral("border: 1px solid %1;").arg(c.form_border_color.name())
                                               : QString()));
    Panel_Grid->setStyleSheet(
        QStringLiteral("QFrame#Panel_Grid { %1 %2 }")
            .arg(css("background-color", c.form_color),
                 c.form_color.isValid() ? QStringLiteral("border: 1px solid %1;").arg(c.form_color.name()) : QString()));
    Panel_JPJLTitle2->setStyleSheet(
        QStringLiteral("QFrame#Panel_JPJLTitle2 { %1 }").arg(css("background-color", c.form_color)));
    // Typed text in the theme's label colour on the tool background; where the theme leaves the
    // background to the style (or pairs two close colours) the text takes a colour that reads on it.
    const QColor editBackground = c.panel_tool_bg_color.isValid() ? c.panel_tool_bg_color
                                                                  : QApplication::palette(Edit_JL).color(QPalette::Base);
    Edit_JL->setStyleSheet(QStringLiteral("QLineEdit { %1 %2 }")
                               .arg(css("background-color", editBackground),
                                    css("color", ReadableTextColour(c.label_bt, editBackground))));
    // The message lies on Panel_Grid, which is filled with the form colour, so its text is matched
    // against that and against the edit's background only where the form colour is not set.
    vt::paintText(Label_NoMatch, ReadableTextColour(c.label_bt, c.form_color.isValid() ? c.form_color : editBackground));
    cxGrid_JPJL->setStyleSheet(QStringLiteral("QTableView { %1 %2 } QTableView::item:selected { %3 %4 }")
                                   .arg(css("background-color", c.tableview_content_bg_color),
                                        css("color", c.tableview_content_text_color),
                                        css("background-color", c.series_bg_up), css("color", c.yellow_color)));
}
