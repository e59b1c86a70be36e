#include "side/Mn.h"

#include "data/MainData.h"
#include "common/Commfun.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "shell/GridTheme.h"
#include "platform/ThreadChecks.h"
#include "shell/ThemeColors.h"
#include "shell/ViewLife.h"
#include "widgets/Titlebar.h"

#include <QAction>
#include <QFontMetrics>
#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace mn {

bool ParseAlertLine(const std::string &line, TAlert &out)
{
    const std::vector<std::string_view> f = SplitTextView(line, "{}");
    if (f.size() < 3)
        return false;
    out.time = std::string(f[0]);
    out.code = std::string(f[1]);
    out.strategy = std::string(f[2]);
    std::string s = out.strategy;
    for (const std::string &cut : {vt::gbk("多空线"), vt::gbk("多空")})
        for (size_t p; (p = s.find(cut)) != std::string::npos;)
            s.erase(p, cut.size());
    out.up = s.find(vt::gbk("空")) == std::string::npos;
    return true;
}

int AlertAgeMinutes(const std::string &t, const QDateTime &now)
{
    int day = 0, hour = 0, minute = 0;
    if (t.size() < 8 || t[2] != '/' || t[5] != ':' || !vt::tryParseInt(t.substr(0, 2), day) ||
        !vt::tryParseInt(t.substr(3, 2), hour) || !vt::tryParseInt(t.substr(6, 2), minute))
        return -1;
    if (day < 1 || day > 31 || hour > 23 || minute > 59)
        return -1;
    // The latest date with that day of the month, not after today.
    QDate d = now.date();
    for (int back = 0; back < 12; ++back) {
        const QDate month = now.date().addMonths(-back);
        const QDate candidate(month.year(), month.month(), day);
        if (candidate.isValid() && candidate <= now.date()) {
            d = candidate;
            const QDateTime at(d, QTime(hour, minute));
            if (at <= now.addSecs(60) || back > 0)
                return int(at.secsTo(now) / 60);
        }
    }
    return -1;
}

bool ParseAlpha(const std::string &text, int &alpha)
{
    double v = 0;
    if (!vt::tryParseDouble(text, v))
        v = 0;
    const int a = int(v);
    if (a < 60 || a > 255)
        return false;
    alpha = a;
    return true;
}

std::string AlertLine(const QDateTime &when, const std::string &code, const std::string &strategy)
{
    return when.toString(QStringLiteral("dd/hh:mm")).toStdString() + "{}" + code + "{}" + strategy;
}

} // namespace mn

namespace {
enum Column { ColMark, ColTime, ColCode, ColStrategy };
}

TFrm_MN::TFrm_MN(const TSideContext &context, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_MN"));
    setWindowTitle(QStringLiteral("Frm_MN"));
    resize(275, 272);
    setWindowOpacity(200 / 255.0);
    // A tool window owned by the main window (set when it opens): the window manager keeps it in
    // front of the main window, also of a maximised one stacked as full screen while it has the
    // focus, and leaves the trader's other windows in front of it. Not kept on top of everything:
    // at its corner of the screen it would cover their title bars and close buttons.

    Panel_Title = new QWidget(this);
    Panel_Title->setObjectName(QStringLiteral("Panel_Title"));
    Panel_Title->setFixedHeight(20);
    Label_Form_Title = new QLabel(QStringLiteral("盯盘助手"), Panel_Title);
    scGPGlyphButton1 = new QPushButton(QStringLiteral("⚙"), Panel_Title);
    scGPGlyphButton1->setObjectName(QStringLiteral("scGPGlyphButton1"));
    Btn_Form_Close = new QPushButton(QStringLiteral("✕"), Panel_Title);
    Btn_Form_Close->setObjectName(QStringLiteral("Btn_Form_Close"));
    for (QPushButton *b : {scGPGlyphButton1, Btn_Form_Close}) {
        b->setFlat(true);
        b->setFixedSize(20, 20);
    }
    auto *t = new QHBoxLayout(Panel_Title);
    t->setContentsMargins(4, 0, 0, 0);
    t->setSpacing(0);
    t->addWidget(Label_Form_Title, 1);
    t->addWidget(scGPGlyphButton1);
    t->addWidget(Btn_Form_Close);
    // A click on the title takes the alerts at once.
    (new TWindowDragger(this, {Panel_Title, Label_Form_Title}))->Click = [this] { AlertFill(); };

    cxGrid_MN = new vt::GridView(this);
    cxGrid_MN->setObjectName(QStringLiteral("cxGrid_MN"));
    using K = vt::GridCellKind;
    const auto L = Qt::AlignLeft | Qt::AlignVCenter;
    // The time and code columns are as wide as their texts ("dd/hh:mm", a contract code) and
    // their headers; the strategy column takes the rest of the width, so that the designed window
    // with its vertical scroll bar shows a whole strategy ("15分钟多空线转多") in a row.
    const QFontMetrics fm(cxGrid_MN->font());
    const auto fit = [&](std::initializer_list<const char *> texts) {
        int w = 0;
        for (const char *t : texts)
            w = std::max(w, fm.horizontalAdvance(QString::fromUtf8(t)));
        return w + 2 * vt::kCellPadding + 2;
    };
    cxGrid_MN->setColumns({{QString(), 16, K::Painted, L},
                           {QStringLiteral("时间"), fit({"00/00:00", "时间 △"}), K::Text, L},
                           {QStringLiteral("代码"), fit({"jm2705", "SR705", "代码"}), K::Text, L},
                           {QStringLiteral("策略"), 60, K::Text, L}});
    cxGrid_MN->horizontalHeader()->setStretchLastSection(true);
    cxGrid_MN->setRowHeight(18);
    cxGrid_MN->setHeaderHeight(22);
    cxGrid_MN->sortByColumnId(ColTime, Qt::AscendingOrder);
    cxGrid_MN->setCellPainter([this](QPainter &p, const QRect &r, const vt::GridRow &row, int, int) {
        p.fillRect(r, cxGrid_MN->gridPalette().background);
        const bool up = !row.cells.empty() && row.cells[ColMark].text == QLatin1String("1");
        const vt::GridPalette &pal = cxGrid_MN->gridPalette();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.tint(up ? vt::GridTint::Up : vt::GridTint::Down));
        const QPointF c = QRectF(r).center();
        QPolygonF poly;
        if (up)
            poly << QPointF(c.x(), c.y() - 5) << QPointF(c.x() - 5, c.y() + 4) << QPointF(c.x() + 5, c.y() + 4);
        else
            poly << QPointF(c.x(), c.y() + 5) << QPointF(c.x() - 5, c.y() - 4) << QPointF(c.x() + 5, c.y() - 4);
        p.drawPolygon(poly);
    });
    // A click or a double click marks the alert and shows its contract; the double click's second
    // press finds the row already marked and shows it again, as a second click would.
    connect(cxGrid_MN, &vt::GridView::rowClicked, this, [this](int r, int) { CellClick(r); });
    connect(cxGrid_MN, &vt::GridView::rowActivated, this, [this](int r) {
        // A double click whose first click has already shown this alert shows it once.
        if (cxGrid_MN->rowKey(r) != lastShown_ || !lastShownAt_.isValid() ||
            lastShownAt_.elapsed() > QApplication::doubleClickInterval())
            CellClick(r);
    });
    connect(cxGrid_MN, &vt::GridView::currentRowChanged, this, [this](int) { markRow(); });
    setProperty("vtMarkedRow", -1);
    // A header click sorts; the focus then goes where the newest alerts are when sorted by time.
    connect(cxGrid_MN, &vt::GridView::sortChanged, this, [this](int, Qt::SortOrder) { FocusByTimeOrder(); });

    // The grid's menu: the video tutorial of the assistant.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N23091316120061 = PopupMenu1->addAction(QStringLiteral("观看本功能视频教程"));
    N23091316120061->setObjectName(QStringLiteral("N23091316120061"));
    connect(N23091316120061, &QAction::triggered, this, [this] {
        if (ctx_.openArticle)
            ctx_.openArticle("2309131612010", 750, 1150);
    });
    cxGrid_MN->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid_MN, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(cxGrid_MN->mapToGlobal(at)); });

    Panel_Set = new QWidget(this);
    Panel_Set->setObjectName(QStringLiteral("Panel_Set"));
    Panel_Set->setFixedHeight(26);
    auto *s = new QHBoxLayout(Panel_Set);
    s->setContentsMargins(4, 0, 4, 0);
    s->addWidget(new QLabel(QStringLiteral("透明度"), Panel_Set));
    Edit_Blend = new QLineEdit(QStringLiteral("200"), Panel_Set);
    Edit_Blend->setObjectName(QStringLiteral("Edit_Blend"));
    Edit_Blend->setPlaceholderText(QStringLiteral("范围: 60-255"));
    Edit_Blend->setToolTip(QStringLiteral("范围: 60-255"));
    Edit_Blend->setFixedWidth(48);
    s->addWidget(Edit_Blend);
    scGPButton3 = new QPushButton(QStringLiteral("生效"), Panel_Set);
    scGPButton3->setObjectName(QStringLiteral("scGPButton3"));
    s->addWidget(scGPButton3);
    CheckBox_Sound = new QCheckBox(QStringLiteral("声音提示"), Panel_Set);
    CheckBox_Sound->setObjectName(QStringLiteral("CheckBox_Sound"));
    s->addWidget(CheckBox_Sound);
    Panel_Set->hide();
    connect(scGPGlyphButton1, &QPushButton::clicked, this, [this] { Panel_Set->setVisible(Panel_Set->isHidden()); });
    connect(Btn_Form_Close, &QPushButton::clicked, this, &QWidget::close);
    connect(scGPButton3, &QPushButton::clicked, this, [this] { ApplyAlpha(); });
    connect(CheckBox_Sound, &QCheckBox::clicked, this, [this](bool on) {
        Sound = on;
        WriteIniString("config2", "set_win_mn", "b_sound", on ? "1" : "0");
    });

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(1, 1, 1, 1);
    l->setSpacing(0);
    l->addWidget(Panel_Title);
    l->addWidget(cxGrid_MN, 1);
    l->addWidget(Panel_Set);

    Timer_MN = new QTimer(this);
    Timer_MN->setInterval(500);
    connect(Timer_MN, &QTimer::timeout, this, [this] { AlertFill(); });
}

TFrm_MN::~TFrm_MN() = default;

void TFrm_MN::FormShow()
{
    if (!RegisterOnFirstShow(ctx_.view, this, FormShown))
        return;
    ApplyTheme();
    // A fresh install has none of these settings: the designed values stand for the missing ones.
    int alpha = 200;
    if (!mn::ParseAlpha(ReadIniString("config2", "set_win_mn", "alpha_value"), alpha))
        alpha = 200;
    setWindowOpacity(alpha / 255.0);
    Edit_Blend->setText(QString::number(alpha));
    int h = 0, w = 0;
    if (vt::tryParseInt(ReadIniString("config2", "set_win_mn", "win_hei"), h) && h >= 40)
        resize(width(), h);
    if (vt::tryParseInt(ReadIniString("config2", "set_win_mn", "win_wid"), w) && w >= 80)
        resize(w, height());
    Sound = ReadIniString("config2", "set_win_mn", "b_sound") == "1";
    CheckBox_Sound->setChecked(Sound);
    Timer_MN->start();
}

void TFrm_MN::AlertFill()
{
    VT_ASSERT_GUI_THREAD();
    std::string *text = ctx_.watchListText;
    const bool fresh = text && !text->empty();
    if (fresh) {
        for (std::string_view line : SplitTextView(*text, "\n")) {
            mn::TAlert a;
            std::string clean(line);
            if (!clean.empty() && clean.back() == '\r')
                clean.pop_back();
            if (!mn::ParseAlertLine(clean, a))
                continue;
            Alerts.push_back(std::move(a));
            if (Sound) {
                ++sounds_;
                lastSound_ = vt::playAlertSound();
            }
        }
        text->clear(); // every line is taken once
    }
    // The grid changes with new alerts or with the minute (its age colours); the half-second
    // timer otherwise finds nothing to do.
    const qint64 minute = now().toSecsSinceEpoch() / 60;
    if (!fresh && !pending_ && minute == publishedMinute_)
        return;
    // While the user clicks an alert the rows stay as seen: new alerts wait for the next tick.
    if (cxGrid_MN->gridModel()->orderHeld()) {
        pending_ = true;
        return;
    }
    pending_ = false;
    publishedMinute_ = minute;
    publish();
}

void TFrm_MN::publish()
{
    auto table = std::make_shared<vt::GridTable>();
    const QDateTime at = now();
    table->rows.reserve(Alerts.size());
    for (const mn::TAlert &a : Alerts) {
        vt::GridRow row;
        row.key = a.code;
        row.cells.resize(4);
        row.cells[ColMark] = vt::GridCell::Text(a.up ? QStringLiteral("1") : QStringLiteral("0"));
        const int age = mn::AlertAgeMinutes(a.time, at);
        row.cells[ColTime] = vt::GridCell::Text(QString::fromStdString(a.time),
                                                age >= 0 && age <= 5 ? vt::GridTint::Accent : vt::GridTint::Content);
        row.cells[ColCode] = vt::GridCell::Text(vt::gbkToUtf16(a.code));
        row.cells[ColStrategy] = vt::GridCell::Text(vt::gbkToUtf16(a.strategy));
        table->rows.push_back(std::move(row));
    }
    const bool grew = cxGrid_MN->gridModel()->rowCount() != int(table->rows.size());
    cxGrid_MN->publish(std::move(table));
    if (grew)
        FocusByTimeOrder();
    markRow();
}

void TFrm_MN::markRow()
{
    const QModelIndex i = cxGrid_MN->currentIndex();
    setProperty("vtMarkedRow", i.isValid() ? i.row() : -1);
}

void TFrm_MN::FocusByTimeOrder()
{
    const vt::GridModel *m = cxGrid_MN->gridModel();
    if (m->rowCount() == 0)
        return;
    const bool newestFirst = m->sortColumn() == ColTime && m->sortOrder() == Qt::DescendingOrder;
    const int row = newestFirst ? 0 : m->rowCount() - 1;
    cxGrid_MN->selectRow(row);
    cxGrid_MN->scrollTo(m->index(row, ColTime));
    markRow();
}

bool TFrm_MN::ApplyAlpha()
{
    int alpha = 0;
    const std::string text = Edit_Blend->text().trimmed().toStdString();
    if (!mn::ParseAlpha(text, alpha)) {
        const QString m = QStringLiteral("数值范围必须是60到255之间");
        if (showMessage)
            showMessage(m);
        else
            QMessageBox::information(this, QString(), m);
        return false;
    }
    setWindowOpacity(alpha / 255.0);
    WriteIniString("config2", "set_win_mn", "alpha_value", std::to_string(alpha));
    return true;
}

void TFrm_MN::CellClick(int displayRow)
{
    const std::string code = cxGrid_MN->rowKey(displayRow);
    if (code.empty())
        return;
    cxGrid_MN->selectRow(displayRow);
    markRow();
    lastShown_ = code;
    lastShownAt_.start();
    if (ctx_.openCode)
        ctx_.openCode(code);
    if (ctx_.openPopup)
        ctx_.openPopup(code);
}

void TFrm_MN::ApplyTheme()
{
    const TThemeColors &t = ThemeOrBuiltIn(ctx_.view.theme);
    const QColor &form = t.form_color, &border = t.form_border_color, &label = t.label_bt;
    // The colours are the window's own panels': a message box the window opens keeps the
    // system's readable colours instead of taking the pale label colour onto its grey.
    setStyleSheet(QStringLiteral("TFrm_MN{background:%1;border:1px solid %2;} QWidget#Panel_Title,"
                                 "QWidget#Panel_Set{background:%1;}"
                                 "QWidget#Panel_Title QLabel,QWidget#Panel_Set QLabel,QWidget#Panel_Set QCheckBox,"
                                 "QWidget#Panel_Title QPushButton,QWidget#Panel_Set QPushButton{color:%3;}")
                      .arg(form.name(), border.name(), label.name()));
    setAttribute(Qt::WA_StyledBackground);
    vt::GridPalette pal = vt::gridPaletteOf(t);
    pal.tints[0] = t.series_spj_color; // alerts older than five minutes
    // The marked alert stands out from the others: the content a fifth of the way to the label
    // colour (a quarter gave the light theme the dark theme's text grey, and its fresh alerts'
    // yellow too little contrast).
    const QColor bg = pal.background;
    pal.selection = QColor((bg.red() * 4 + label.red()) / 5, (bg.green() * 4 + label.green()) / 5,
                           (bg.blue() * 4 + label.blue()) / 5);
    cxGrid_MN->setGridPalette(pal);
}

void TFrm_MN::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TFrm_MN::closeEvent(QCloseEvent *e)
{
    UnregisterOnClose(ctx_.view, this);
    Timer_MN->stop();
    // The size is saved once, when the window closes, not at every step of a resize.
    if (FormShown) {
        WriteIniString("config2", "set_win_mn", "win_hei", std::to_string(std::max(40, height())));
        WriteIniString("config2", "set_win_mn", "win_wid", std::to_string(std::max(80, width())));
    }
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}
