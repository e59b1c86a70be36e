// The panorama's commands: the cell menu, the layout menu, zoom, notes, page save and refresh,
// the drill-down windows of a cell and the AI prompt.
#include "panorama/Qjt.h"

#include "common/Textinput.h"
#include "chart/Chart.h"
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "common/Watchlist.h"
#include "data/MainData.h"
#include "panorama/Qjtprompt.h"
#include "platform/Gbk.h"
#include "positions/Ccmini2.h"
#include "sectors/Bl.h"
#include "shell/ShellView.h"
#include "shell/ThemeColors.h"
#include "shell/WebLink.h"
#include "widgets/Inputdialog3btn.h"
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QUrl>

namespace {

struct NoteItem {
    const char *name, *caption, *note;
};
const NoteItem kNoteItems[] = {{"N_SetBZ_1", "便签-强烈看多", "▲▲▲"},
                               {"N_SetBZ_2", "便签-强烈看空", "▼▼▼"},
                               {"N_SetBZ_3", "便签-微弱看多", "△"},
                               {"N_SetBZ_4", "便签-微弱看空", "▽"},
                               {"N_SetBZ_5", "便签-看震荡", "震荡"}};

// Rows x columns of the layout menu, in its order; 0 x 0 is a separator.
const int kLayouts[][2] = {{6, 2}, {6, 1}, {5, 2}, {5, 1}, {0, 0}, {4, 7}, {4, 6}, {4, 5}, {4, 4},
                           {4, 3}, {4, 2}, {4, 1}, {0, 0}, {3, 7}, {3, 6}, {3, 5}, {3, 4}, {3, 3},
                           {3, 2}, {3, 1}, {0, 0}, {2, 5}, {2, 4}, {2, 3}, {2, 2}};

// The drill-down windows: class, instance name, title prefix, floating size (0: the class's own).
struct DrillDown {
    const char *className, *instance, *title;
    int width, height;
};
const DrillDown kDrillDowns[3] = {{"TFrm_CC_JH2", "Frm_CC_JH2_QJT", "持仓Top10数据 - ", 600, 700},
                                  {"TFrm_BL", "Frm_BL_QJT", "资金背离图 - ", 800, 500},
                                  {"TFrm_KX", "Frm_KX_QJT", "技术分析 - ", 1100, 700}};

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// ---------------------------------------------------------------- menus

void TFrm_QJT::buildMenus()
{
    PopupMenu_QJT_XT = new QMenu(this);
    PopupMenu_QJT_XT->setObjectName(QStringLiteral("PopupMenu_QJT_XT"));
    QMenu *m = PopupMenu_QJT_XT;
    QAction *cross = m->addAction(utf8("显示/隐藏十字光标"));
    cross->setObjectName(QStringLiteral("N_Cross"));
    connect(cross, &QAction::triggered, this, [this] {
        ChartTool_Cross->setActive(!ChartTool_Cross->active());
        if (!ChartTool_Cross->active()) {
            Label_X->hide();
            Label_Y->hide();
        }
    });
    m->addSeparator();
    N_AllPZ = m->addMenu(utf8("换品种-全市场"));
    N_AllPZ->setObjectName(QStringLiteral("N_AllPZ"));
    m->addSeparator();
    connect(m->addAction(utf8("保存当前页面")), &QAction::triggered, this, &TFrm_QJT::N13Click);
    connect(m->addAction(utf8("刷新页面")), &QAction::triggered, this, &TFrm_QJT::N_RefreshPageClick);
    N_Show_LeftLabel = m->addAction(utf8("显示/隐藏左侧坐标"));
    N_Show_LeftLabel->setCheckable(true);
    connect(N_Show_LeftLabel, &QAction::triggered, this, &TFrm_QJT::ToggleLeftLabels);
    QMenu *bold = m->addMenu(utf8("加粗显示"));
    N_W2_SPJ = bold->addAction(utf8("价格线加粗"));
    N_W2_ZJX = bold->addAction(utf8("资金线加粗"));
    for (QAction *a : {N_W2_SPJ, N_W2_ZJX}) {
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, &TFrm_QJT::ApplyLineWidths);
    }
    QMenu *notes = m->addMenu(utf8("设置便签"));
    notes->setObjectName(QStringLiteral("N_SetBZ"));
    connect(notes->addAction(utf8("删除当前便签")), &QAction::triggered, this, [this] { SetCellNote({}); });
    connect(notes->addAction(utf8("设置自定义便签")), &QAction::triggered, this, &TFrm_QJT::N_SetBZ_ZDYClick);
    for (const NoteItem &item : kNoteItems) {
        QAction *a = notes->addAction(utf8(item.caption));
        a->setObjectName(QString::fromLatin1(item.name));
        const std::string note = vt::utf16ToGbk(utf8(item.note));
        connect(a, &QAction::triggered, this, [this, note] { SetCellNote(note); });
    }
    notes->addSeparator();
    connect(notes->addAction(utf8("清理所有便签")), &QAction::triggered, this, &TFrm_QJT::N_SetBZ_ClearClick);
    m->addSeparator();
    QMenu *indicators = m->addMenu(utf8("显示指标"));
    Menu_DH = indicators->addAction(utf8("显示大户线"));
    Menu_DH->setObjectName(QStringLiteral("Menu_DH"));
    Menu_DH->setCheckable(true);
    connect(Menu_DH, &QAction::triggered, this, [this] {
        DrawCells();
        AdaptCellAxes();
    });
    QMenu *watch = m->addMenu(utf8("加入自选"));
    const char *watchCaptions[5] = {"加入自选一", "加入自选二", "加入自选三", "加入自选四", "加入自选五"};
    for (int n = 1; n <= 5; ++n)
        connect(watch->addAction(utf8(watchCaptions[n - 1])), &QAction::triggered, this,
                [this, n] { AddToWatchList(WatchListName(n), SelectedCode); });
    m->addSeparator();
    connect(m->addAction(utf8("观看本功能视频教程")), &QAction::triggered, this, [this] {
        if (ctx_.openArticle)
            ctx_.openArticle("2309131612002", 1150, 750);
    });
    connect(m->addAction(utf8("查看本功能文字版教程")), &QAction::triggered, this, [this] {
        const std::string url = ctx_.webSiteBase + "help/#/content/qjt/index";
        if (ctx_.openUrl)
            ctx_.openUrl(url);
        else
            vt::openWebPage(url, this);
    });

    PopupMenu_Config = new QMenu(this);
    PopupMenu_Config->setObjectName(QStringLiteral("PopupMenu_Config"));
    for (const auto &l : kLayouts) {
        if (l[0] == 0) {
            PopupMenu_Config->addSeparator();
            continue;
        }
        QAction *a = PopupMenu_Config->addAction(QStringLiteral("%1行%2列").arg(l[0]).arg(l[1]));
        a->setObjectName(QStringLiteral("N%1%21").arg(l[0]).arg(l[1]));
        const int rows = l[0], cols = l[1];
        connect(a, &QAction::triggered, this, [this, rows, cols] { ApplyLayout(rows, cols); });
    }
    btn_Config->setMenu(PopupMenu_Config);
    PopupMenu_BK = new QMenu(this);
    PopupMenu_BK->setObjectName(QStringLiteral("PopupMenu_BK"));
    btn_BKAI->setMenu(PopupMenu_BK);
}

void TFrm_QJT::BuildContractMenu()
{
    if (!N_AllPZ || !ctx_.data)
        return;
    N_AllPZ->clear();
    // One submenu per exchange, in a fixed order, each contract once in code-table order: the
    // code table lists an exchange's contracts in more than one run, so a heading per marker
    // code would repeat exchanges out of order.
    const std::pair<const char *, const char *> exchanges[] = {{"上期所", "上海期货交易所"},
                                                               {"上能源", "上海能源交易所"},
                                                               {"郑商所", "郑州商品交易所"},
                                                               {"大商所", "大连商品交易所"},
                                                               {"广期所", "广州期货交易所"}};
    std::vector<std::vector<std::string>> byExchange(std::size(exchanges) + 1);
    for (const std::string &code : ctx_.data->ContractCodeList) {
        const QString exchange = vt::gbkToUtf16(LookupText(ctx_.data->ExchangeNameByCode, code));
        size_t e = 0;
        while (e < std::size(exchanges) && exchange != utf8(exchanges[e].first))
            ++e;
        std::vector<std::string> &list = byExchange[e];
        if (std::find(list.begin(), list.end(), code) == list.end())
            list.push_back(code);
    }
    for (size_t e = 0; e < byExchange.size(); ++e) {
        if (byExchange[e].empty())
            continue;
        QMenu *column = N_AllPZ->addMenu(e < std::size(exchanges) ? utf8(exchanges[e].second) : utf8("其他"));
        for (const std::string &code : byExchange[e]) {
            const QString caption = vt::gbkToUtf16(LookupText(ctx_.data->NameByCode, code)) + QLatin1Char(' ') +
                                    vt::gbkToUtf16(code);
            QAction *a = column->addAction(caption);
            connect(a, &QAction::triggered, this, [this, caption] { ChangeCellContract(caption); });
        }
    }
}

void TFrm_QJT::BuildSectorMenu()
{
    if (!PopupMenu_BK)
        return;
    PopupMenu_BK->clear();
    if (!ctx_.data)
        return;
    for (const std::string &id : qjt::SortedSectorIds(ctx_.data->SectorNameById)) {
        const std::string &name = LookupText(ctx_.data->SectorNameById, id);
        if (vt::gbkToUtf16(name) == utf8("商品大盘"))
            continue;
        QAction *a = PopupMenu_BK->addAction(vt::gbkToUtf16(name));
        // A sector has no prompt of its own yet: listed, not offered.
        a->setEnabled(false);
    }
    PopupMenu_BK->setToolTipsVisible(true);
    PopupMenu_BK->setToolTip(utf8("暂未提供"));
}

// ---------------------------------------------------------------- cell contract, notes, pages

void TFrm_QJT::ChangeCellContract(const QString &caption)
{
    if (!HoverChart || caption.contains(utf8("交易所")))
        return;
    const int i = CellIndexOf(HoverChart);
    const QStringList parts = caption.split(QLatin1Char(' '));
    if (i < 0 || parts.size() < 2)
        return;
    StopWorker();
    CellCodes.resize(size_t(qjt::kMaxCells));
    CellCodes[size_t(i)] = vt::utf16ToGbk(parts[1]);
    WritePageCodes();
    StartWorker();
}

void TFrm_QJT::SetCellNote(const std::string &note)
{
    if (!HoverChart)
        return;
    const int i = CellIndexOf(HoverChart);
    if (i < 0 || !qjt::NoteAllowed(note))
        return;
    qjt::PadToCells(CellNotes);
    CellNotes[size_t(i)] = note;
    qjt::WritePage(PageSection, {nullptr, &CellNotes, nullptr, nullptr});
    HoverChart->invalidate();
}

void TFrm_QJT::N_SetBZ_ZDYClick()
{
    if (!HoverChart)
        return;
    const int i = CellIndexOf(HoverChart);
    if (i < 0)
        return;
    qjt::PadToCells(CellNotes);
    const QString caption = QStringLiteral("设置图%1的便签").arg(i + 1);
    QString text = vt::gbkToUtf16(CellNotes[size_t(i)]);
    bool ok = false;
    if (ctx_.inputText)
        ok = ctx_.inputText(caption, utf8("标注文字："), text);
    else
        text = QInputDialog::getText(this, caption, utf8("标注文字："), QLineEdit::Normal, text, &ok);
    if (!ok)
        return;
    // A note is drawn on its cell and stored between separators: empty clears it, the rest is checked.
    const vt::TextRule rule{0, 16, true, true, true};
    QString why = vt::TextRefusal(text, utf8("便签"), rule);
    if (why.isEmpty() && !qjt::NoteAllowed(vt::utf16ToGbk(text)))
        why = utf8("便签不能包含{[()]}，请检查！"); // the separator of the stored notes
    if (!why.isEmpty()) {
        showMessage(why);
        return;
    }
    SetCellNote(vt::utf16ToGbk(text));
}

void TFrm_QJT::N_SetBZ_ClearClick()
{
    CellNotes.assign(size_t(qjt::kMaxCells), std::string());
    qjt::WritePage(PageSection, {nullptr, &CellNotes, nullptr, nullptr});
    for (int k = 0; k < CellCount && k < qjt::kMaxCells; ++k)
        CellCharts[size_t(k)]->invalidate();
}

void TFrm_QJT::N13Click()
{
    // Asked first: "取消保存" must leave the file as it was.
    QString name;
    const QString caption = utf8("是否修改 全景图页面 名称"), prompt = utf8("请输入2-7位中文名：");
    const int result = ctx_.renameDialog ? ctx_.renameDialog(caption, prompt, name, this)
                                         : InputBox3Btn(caption, prompt, name, this);
    if (result != 1 && result != 2)
        return;
    const std::string stored = vt::utf16ToGbk(name);
    const bool rename = result == 1 && !name.isEmpty();
    qjt::WritePage(PageSection, {&CellCodes, nullptr, nullptr, rename ? &stored : nullptr});
    const int tab = VertTab1->currentIndex();
    if (rename) {
        const QSignalBlocker block(VertTab1);
        VertTab1->setTabText(tab, name);
    }
    LoadPage(tab + 1);
}

void TFrm_QJT::N_RefreshPageClick()
{
    RestartWorker();
    {
        const QSignalBlocker block(VertTab1);
        const TTextMap none;
        const qjt::TQjtPages pages = qjt::ReadPages(none);
        for (int k = 0; k < qjt::kPages; ++k)
            VertTab1->setTabText(k, vt::gbkToUtf16(pages.pages[size_t(k)].name));
    }
    StyleTabs(); // the tabs' height follows their names
}

// ---------------------------------------------------------------- zoom and toggles

void TFrm_QJT::Button_FDClick()
{
    if (VisibleBars > 14)
        VisibleBars -= 10;
    DrawCells();
    AdaptCellAxes();
}

void TFrm_QJT::Button_SXClick()
{
    const qjt::TQjtCell *first = pass_ ? pass_->cell(0) : nullptr;
    const int n = first ? int(first->size()) : 0;
    if (VisibleBars < n - 10) {
        VisibleBars += 10;
        DrawCells();
        AdaptCellAxes();
    }
}

void TFrm_QJT::ToggleLeftLabels()
{
    for (TChart *c : CellCharts)
        ShowLeftLabels(c, N_Show_LeftLabel->isChecked());
}

// ---------------------------------------------------------------- drill-down and AI

void TFrm_QJT::OpenDrillDown(int kind)
{
    if (kind < 0 || kind > 2 || SelectedCode.empty())
        return;
    // Every click opens a window of its own, so two cells can be compared side by side.
    const DrillDown &spec = kDrillDowns[kind];
    QWidget *window = ctx_.createView ? ctx_.createView(QString::fromLatin1(spec.className)) : nullptr;
    if (!window) {
        showMessage(utf8("该窗口暂未提供"));
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The caption is the instance name the view's worker asks the registry of shown views with.
    window->setWindowTitle(QString::fromLatin1(spec.instance));
    if (kind == 2 && ctx_.addShown)
        ctx_.addShown(spec.instance);
    // The position window shows a product (its key), and is titled with the cell's contract.
    const std::string code = kind == 0 ? SelectedCode.substr(0, 2) : SelectedCode;
    const QString title = utf8(spec.title) + vt::gbkToUtf16(SelectedCode);
    ShellView *view = dynamic_cast<ShellView *>(window);
    if (auto *detail = qobject_cast<TFrm_CC_JH2 *>(window)) {
        detail->HostName = spec.instance;
        detail->SetPopupMode(true);
        detail->SetTitle(title);
    } else {
        QWidget *bar = window->findChild<QWidget *>(QStringLiteral("Panel_Title"));
        QLabel *label = window->findChild<QLabel *>(QStringLiteral("Label_Form_Title"));
        if (bar)
            bar->setVisible(true);
        if (label)
            label->setText(title);
        if (kind == 2 && bar) {
            // Frameless like the divergence and position windows: its strip is its one title bar
            // and close, and it drags the window. A window manager's frame would add a second
            // title and a minimise that takes the main window, and every window it owns, along.
            window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
            auto *dragger = new TWindowDragger(window);
            dragger->Watch(bar);
            if (label)
                dragger->Watch(label);
            // Its edges, which nothing frames, resize it and stand out from the panorama behind.
            SetUpResizableEdges(window, [theme = ctx_.theme] {
                const QColor c = theme ? theme->form_border_color : QColor();
                return c.isValid() ? c : QColor(0x80, 0x80, 0x80);
            });
        }
    }
    if (auto *divergence = qobject_cast<TFrm_BL *>(window)) {
        divergence->Period = Period;
        divergence->VisibleBars() = VisibleBars;
        divergence->PopupMode = true;
    }
    if (view)
        view->SetViewCode(code);
    // The caption stays the instance name; the window system shows the readable title.
    // The K-line window's own default follows its tool rows (as wide as the screen and barely
    // higher than them): it opens at a size of its own, scaled to the screen, so its price and
    // indicator panes keep a readable height.
    QSize size(spec.width, spec.height);
    if (kind == 2)
        if (const QScreen *screen = vt::ownerScreen(this))
            size = qjt::DrillDownSize(size, screen->availableGeometry().size());
    vt::prepareTopLevel(window, title, this, size);
    drillDown_[size_t(kind)] = window;
    window->show();
    window->raise();
    // The K-line and divergence windows start their workers on their first show; the position
    // window has none and loads when asked.
    if (view && kind == 0)
        view->StartViewWorkers();
}

void TFrm_QJT::btnButton_Tool_5Click()
{
    TKSeries bars;
    if (ctx_.data) {
        TScopedLock lock(0);
        if (const TKSeries *s = FindPeriodSeries(ctx_.data->BarStore, SelectedCode, Period))
            bars = *s;
    }
    static const std::map<QString, QString> none;
    const QString prompt = qjt::BuildAiPrompt(bars, SelectedCode, Period, ctx_.data ? ctx_.data->AiParams : none);
    bool copied = false;
    if (ctx_.copyText) {
        copied = ctx_.copyText(prompt);
    } else if (QClipboard *clip = QGuiApplication::clipboard()) {
        clip->setText(prompt);
        copied = clip->text() == prompt;
    }
    const QString code = vt::gbkToUtf16(SelectedCode);
    showMessage(copied ? code + utf8(" AI指令 已复制到系统剪切板") : code + utf8(" AI指令 未能复制到系统剪切板"));
}
