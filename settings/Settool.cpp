#include "settings/Settool.h"

#include "common/Commfun.h"
#include "settings/Setcommon.h"
#include "shell/Main.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

QPointer<TFrm_Tool> Frm_Tool;

namespace {
struct ToolSpec {
    const char *key;
    int row; // 0 .. 6: 行情 分析 大数据 热点 智能 组合 资讯
    const char *caption;
    bool reachable; // the toggles of buttons the toolbar never offers are not shown
};

// Visiting order; within a row the toggles stand by their number.
const ToolSpec kTools[] = {
    {"HQ_1", 0, "统计报表", true},  {"HQ_2", 0, "行情报价", true},    {"HQ_3", 0, "资金统计", true},
    {"HQ_4", 0, "持仓统计", true},  {"HQ_5", 0, "席位统计", true},    {"JS_1", 1, "技术分析", true},
    {"JS_2", 1, "主力图", true},    {"JS_3", 1, "Ostrel", true},      {"JS_4", 1, "分时", true},
    {"GD_1", 2, "超级持仓", true},  {"GD_2", 2, "Quenmar数据", true}, {"GD_3", 2, "持仓全景", false},
    {"GD_4", 2, "席位全景", false}, {"RD_1", 3, "热点题材", true},    {"RD_2", 3, "资金全景", true},
    {"RD_3", 3, "短线王", true},    {"RD_4", 3, "波段王", true},      {"ZN_1", 4, "多因子", true},
    {"ZN_2", 4, "信号旗", true},    {"ZN_3", 4, "AI", true},          {"YM_2", 5, "全景跟庄", true},
    {"YM_3", 5, "顺势看盘", true},  {"YM_4", 5, "综合跟庄", true},    {"YM_5", 5, "标准看盘", true},
    {"YM_1", 5, "组合页面", true},  {"ZX_1", 6, "消息", false},       {"ZX_2", 6, "研究", false},
    {"JS_5", 1, "板块分析", true},  {"RD_5", 3, "主力图全景", true},
};
const char *const kRowLabels[7] = {"行情", "分析", "大数据", "热点", "智能", "组合", "资讯"};

int columnOf(const char *key)
{
    return key[3] - '0'; // within a row the toggles stand by their number, YM_1 first
}
} // namespace

TFrm_Tool::TFrm_Tool(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_Tool"));
    settingsui::SetUpDialog(this, parts, QStringLiteral("设置工具栏"), 763, 466);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Frm_Tool = this;
    auto *grid = new QGridLayout(parts.Panel_Form);
    grid->setHorizontalSpacing(8);
    for (int r = 0; r < 7; ++r) {
        auto *label = new QLabel(QString::fromUtf8(kRowLabels[r]), parts.Panel_Form);
        label->setObjectName(QStringLiteral("Label") + QString::number(r + 1));
        grid->addWidget(label, r, 0);
    }
    for (const ToolSpec &t : kTools) {
        auto *b = new QPushButton(QString::fromUtf8(t.caption), parts.Panel_Form);
        b->setObjectName(QStringLiteral("Button_Tool_") + QLatin1String(t.key));
        b->setCheckable(true); // down: the toolbar button is shown
        b->setProperty("toolToggle", true);
        b->setMinimumWidth(86);
        b->setVisible(t.reachable);
        grid->addWidget(b, t.row, columnOf(t.key));
    }
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(7, 1);
    ApplyToggleLook();
}

void TFrm_Tool::ApplyToggleLook()
{
    // A toggle that is down (its toolbar button shown) is filled with the theme's accent, one that
    // is up keeps the plain button look, so the state reads at a glance in every theme.
    const QPalette base = parts.Panel_Form->palette();
    QColor plain = base.color(QPalette::Button), border = base.color(QPalette::Mid), text = base.color(QPalette::ButtonText);
    QColor accent = base.color(QPalette::Highlight);
    if (Form1) {
        const TThemeColors &c = Form1->ThemeColors;
        if (c.panel_tool_btn_bg_color.isValid())
            plain = c.panel_tool_btn_bg_color;
        if (c.panel_tool_btn_border_color.isValid())
            border = c.panel_tool_btn_border_color;
        if (c.panel_tool_btn_text_color.isValid())
            text = c.panel_tool_btn_text_color;
        if (c.main_tabfont_color.isValid())
            accent = c.main_tabfont_color;
    }
    text = ReadableTextColour(text, plain);
    const QColor accentText = ReadableTextColour(QColor(30, 30, 30), accent);
    // A style sheet on the panel takes over its children's colours: the row labels get theirs here.
    const QColor label = ReadableTextColour(base.color(QPalette::WindowText), base.color(QPalette::Window));
    parts.Panel_Form->setStyleSheet(
        QStringLiteral("QLabel { color: %6; }"
                       "QPushButton[toolToggle=\"true\"] { background-color: %1; color: %2; border: 1px solid %3;"
                       " padding: 4px 8px; }"
                       "QPushButton[toolToggle=\"true\"]:checked { background-color: %4; color: %5;"
                       " border: 1px solid %4; }")
            .arg(plain.name(), text.name(), border.name(), accent.name(), accentText.name(), label.name()));
}

std::string TFrm_Tool::ToolKey(const QPushButton *button)
{
    QString name = button->objectName();
    name.remove(QStringLiteral("Button_Tool_"));
    return name.toStdString();
}

void TFrm_Tool::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Tool::FormShow()
{
    PrepareToolButtons();
    LoadToolbarSettings();
}

void TFrm_Tool::PrepareToolButtons()
{
    if (!ToolButtons.empty())
        return;
    for (const ToolSpec &t : kTools) {
        auto *b = parts.Panel_Form->findChild<QPushButton *>(QStringLiteral("Button_Tool_") + QLatin1String(t.key));
        // The toggle's own click already flipped its down state; the handler stores the choice.
        connect(b, &QPushButton::clicked, this, [this, b] { SaveToolbarSettings(); });
        ToolButtons.push_back(b);
    }
    ToolButtonCount = int(ToolButtons.size());
}

void TFrm_Tool::LoadToolbarSettings()
{
    for (QPushButton *b : ToolButtons) {
        const std::string v = ReadIniString("config", "main_toolbar", ToolKey(b));
        // A key that is missing or holds no number counts as shown.
        double number = 0;
        b->setChecked(v.empty() || !TryTextToDouble(v, number) || number != 0);
    }
}

bool TFrm_Tool::SaveToolbarSettings()
{
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(ToolButtons.size());
    for (QPushButton *b : ToolButtons)
        keys.emplace_back(ToolKey(b), b->isChecked() ? "1" : "0");
    if (!settingsui::WriteSettingsKeys("config", "main_toolbar", keys)) {
        WriteErrorLog("<settool - save> config not saved");
        return false;
    }
    if (Form1)
        Form1->ApplyToolbarVisibility();
    return true;
}
