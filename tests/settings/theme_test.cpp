// Theme files and the theme switch: colour values, the four shipped themes, the switch with its
// broadcast to the open views, and a file the switch refuses.
#include "app/audit/Pixels.h"
#include "../shell/ShellTestSupport.h"
#include "kline/Klinetip.h"
#include "settings/Theme.h"
#include "shell/ThemeBroadcast.h"
#include "tests/support/Files.h"

#include <QActionGroup>
#include <QMenuBar>
#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QLineEdit>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// One row of the conversion table; the expected colour is compared only where ok is true.
struct ColourCase {
    const char *text;
    bool ok;
    QColor expected; // invalid: "no colour"
};

// Weighted brightness from 0 to 255, taken from the stored channel values: pure green gives about
// 150, pure red about 76. The limits of 80, 90 and 100 further down are distances on this scale,
// not contrast ratios.
double luminance(const QColor &c)
{
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
}

// The contrast ratio of two colours as the screen audit measures it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    // The audit's own function is used, so these tests and the audit cannot drift apart in how
    // they measure.
    return vt::audit::contrastRatio(a, b);
}

} // namespace

TEST(ThemeColour, ValuesConvertAsTheToolkitStoredThem)
{
    // This colour depends on the platform's palette, so it is read from the running application
    // and not written as a number.
    const QColor btnFace = QApplication::palette().color(QPalette::Button);
    // Numbers hold blue, green and red from the third byte down to the lowest: 0x00102030 is red
    // 0x30, green 0x20, blue 0x10. The negative row is 0xFF00000F as a signed 32-bit integer.
    // clNone is a successful conversion to an invalid colour, which differs from text that cannot
    // be converted; 99999999999 does not fit in 32 bits.
    const ColourCase cases[] = {
        {"255", true, QColor(255, 0, 0)}, // red is the lowest byte
        {"$00FF00", true, QColor(0, 255, 0)},
        {"$000000FF", true, QColor(255, 0, 0)},
        {"$00FF0000", true, QColor(0, 0, 255)}, // blue is the third byte
        {"0x00102030", true, QColor(0x30, 0x20, 0x10)},
        {"16711680", true, QColor(0, 0, 255)},
        {"clRed", true, QColor(255, 0, 0)},
        {"CLRED", true, QColor(255, 0, 0)}, // names compare case-blind
        {"clMaroon", true, QColor(128, 0, 0)},
        {"clNavy", true, QColor(0, 0, 128)},
        {"clBtnFace", true, btnFace}, // system colours through the palette
        {"-16777201", true, btnFace}, // the same system colour as an integer
        {"clNone", true, QColor()},
        {" clLime ", true, QColor(0, 255, 0)},
        {"grey", false, QColor()},
        {"", false, QColor()},
        {"$", false, QColor()},
        {"12abc", false, QColor()},
        {"99999999999", false, QColor()},
    };
    for (const ColourCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The start value matches none of the fixed colours in the table, so a conversion that
        // reports success without setting its result is caught.
        QColor out(1, 2, 3);
        EXPECT_EQ(ParseThemeColour(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

// Gives each test an empty settings folder and a log of its own in a temporary directory. A test
// decides which theme file is read by writing it to cfg/ or leaving it out.
class ThemeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Theme names such as "cfg//blue_theme.ini" resolve to this folder, which is why a file
        // written through cfg() is the one LoadThemeColors reads.
        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
        QDir().mkpath(dir.path() + QStringLiteral("/cfg"));
        logPath = (dir.path() + QStringLiteral("/error.log")).toStdString();
        vt::setErrorLogPath(logPath);
    }
    // The log path outlives the fixture object, while the directory it points to is removed with
    // the fixture, so it is cleared here.
    void TearDown() override { vt::setErrorLogPath(std::string()); }
    QString cfg(const char *name) const { return dir.path() + QStringLiteral("/cfg/") + QLatin1String(name); }
    QTemporaryDir dir;
    std::string logPath;
};

TEST_F(ThemeFiles, OneKeyGivesItsColourAndEveryOtherKeyItsDefault)
{
    ASSERT_TRUE(vttest::writeFile(cfg("blue_theme.ini"), "[Colors]\r\nred_color=255\r\n"));
    std::vector<std::string> bad;
    // The second argument collects the names of keys whose value is no colour. Keys that are
    // absent, as nearly all are here, do not count as bad.
    const TThemeColors t = LoadThemeColors("cfg//blue_theme.ini", &bad);
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(t.red_color, QColor(255, 0, 0));
    // A default of clNone leaves the colour invalid; views can tell it from black by isValid().
    EXPECT_FALSE(t.form_color.isValid()) << "clNone";
    EXPECT_FALSE(t.kup_color.isValid());
    EXPECT_EQ(t.gray_color, QColor(128, 128, 128));
    EXPECT_EQ(t.label_bt, QColor(192, 192, 192));
    EXPECT_EQ(t.tableview_skinName, QStringLiteral("Metropolis"));
}

TEST_F(ThemeFiles, ABadValueSpoilsOnlyItsOwnKeyAndIsLogged)
{
    ASSERT_TRUE(vttest::writeFile(
        cfg("blue_theme.ini"), "[Colors]\r\nform_color=grey\r\npanel_color=$000000FF\r\ntableview_skinName=Mine\r\n"));
    std::vector<std::string> bad;
    const TThemeColors t = LoadThemeColors("cfg//blue_theme.ini", &bad);
    // The list must hold exactly this one key: the good colour and the skin name, which is plain
    // text, are not reported.
    EXPECT_EQ(bad, std::vector<std::string>{"form_color"});
    EXPECT_FALSE(t.form_color.isValid()) << "the key's default";
    EXPECT_EQ(t.panel_color, QColor(255, 0, 0)) << "keys after the bad one still load";
    EXPECT_EQ(t.tableview_skinName, QStringLiteral("Mine"));
    QFile log(QString::fromStdString(logPath));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log keeps the raw text of the value, so the faulty entry can be found in the file.
    EXPECT_TRUE(log.readAll().contains("form_color=grey"));
}

TEST_F(ThemeFiles, AnotherSectionOrNoFileGivesTheDefaults)
{
    // The section name differs by one letter from the one the loader reads, so its key is not
    // found.
    ASSERT_TRUE(vttest::writeFile(cfg("blue_theme.ini"), "[Colours]\r\nred_color=255\r\n"));
    const TThemeColors other = LoadThemeColors("cfg//blue_theme.ini");
    EXPECT_EQ(other.red_color, QColor(255, 0, 0)) << "clRed, the default";
    EXPECT_FALSE(other.form_color.isValid());
    // No shipped theme has this name, so there is no built-in copy to fall back on and the
    // defaults remain.
    const TThemeColors none = LoadThemeColors("cfg//absent_theme.ini");
    EXPECT_FALSE(none.form_color.isValid());
    EXPECT_EQ(none.silver_color, QColor(192, 192, 192));
}

// A file whose colours cannot be read falls back to the defaults with one line in the log, naming
// the file and the first key it could not read; a shipped theme gives none.
TEST_F(ThemeFiles, UnreadableColoursAreLoggedInOneLinePerFile)
{
    // Three keys are unreadable on purpose: the log must still get a single line, and it names
    // window_color, the first of them.
    QByteArray garbage = "[Colors]\r\n";
    for (const char *key : {"window_color", "panel_color", "form_color"})
        garbage += QByteArray(key) + "=zz#\r\n";
    const QString utf16Text = QStringLiteral("[Colors]\r\nwindow_color=clRed\r\n");
    // The two leading bytes are the little-endian UTF-16 mark. Each code unit takes two bytes,
    // hence the size times 2. Read as plain bytes, the section and its key are not recognised, so
    // the key is reported as missing and not as a bad value.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    struct Case {
        const char *name;
        QByteArray text;
        const char *logged; // in the one line; empty: no line
    } cases[] = {
        {"values no colour", garbage, "[Colors] window_color=zz# is no colour"},
        {"text in UTF-16", utf16, "[Colors] window_color is missing"},
        {"a shipped theme",
         [] {
             // A path starting with ":/" is a Qt resource, so this case feeds the loader the copy
             // built into the program.
             QFile f(QStringLiteral(":/themes/dark_theme.ini"));
             return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
         }(),
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed before each case; otherwise the line of the case before would be
        // counted too.
        QFile::remove(QString::fromStdString(logPath));
        ASSERT_TRUE(vttest::writeFile(cfg("blue_theme.ini"), c.text.toStdString()));
        const TThemeColors t = LoadThemeColors("cfg//blue_theme.ini");
        QFile log(QString::fromStdString(logPath));
        if (!*c.logged) {
            // Not even an empty log may be created for a good theme.
            EXPECT_FALSE(log.exists());
            EXPECT_TRUE(t.form_color.isValid());
            continue;
        }
        EXPECT_FALSE(t.window_color.isValid()) << "the default";
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        // Trimming drops the final line end, which would otherwise split off an empty second entry
        // and spoil the count.
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains("blue_theme.ini")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.logged)) << lines[0].toStdString();
    }
}

TEST_F(ThemeFiles, EveryShippedThemeIsCompleteAndReadable)
{
    // No file in cfg/: the copies built into the program answer.
    for (const TThemeChoice &choice : ThemeChoices()) {
        SCOPED_TRACE(choice.name);
        std::vector<std::string> bad;
        const TThemeColors t = LoadThemeColors(std::string("cfg//") + choice.name + ".ini", &bad);
        EXPECT_TRUE(bad.empty());
        // Presence is checked first because an invalid QColor has all channels at 0 and would be
        // measured below as black.
        for (const QColor &c : {t.form_color, t.kup_color, t.kdown_color, t.kup_color2, t.kdown_color2,
                                t.chart_grid_color, t.chart_axis_color, t.main_panel_title_color, t.main_kup_color,
                                t.main_kdown_color, t.tableview_content_bg_color})
            EXPECT_TRUE(c.isValid());
        // Rising red, falling green.
        EXPECT_GT(t.kup_color.red(), t.kup_color.green());
        EXPECT_GT(t.kdown_color.green(), t.kdown_color.red());
        // Text and candles stand out from their backgrounds; the grid stays quiet.
        EXPECT_GT(std::abs(luminance(t.tableview_content_text_color) - luminance(t.tableview_content_bg_color)), 100);
        // Distances are absolute, so the same limits serve light text on dark ground and dark text
        // on light ground.
        EXPECT_GT(std::abs(luminance(t.chart_title) - luminance(t.form_color)), 100);
        EXPECT_GT(std::abs(luminance(t.main_panel_title_btn_text_color) - luminance(t.main_panel_title_color)), 100);
        EXPECT_GT(std::abs(luminance(t.label_bt) - luminance(t.form_color)), 80);
        EXPECT_LT(std::abs(luminance(t.chart_grid_color) - luminance(t.form_color)), 90);
        // The status bar's index quote is small text on the footer: rising and falling both readable.
        EXPECT_GE(contrast(t.main_kup_color, t.main_panel_footer_bg_color), 4.5);
        // 4.5 to 1 is the WCAG minimum for text of normal size.
        EXPECT_GE(contrast(t.main_kdown_color, t.main_panel_footer_bg_color), 4.5);
        // Legends are written in their series' colours straight on the chart's form colour.
        for (const QColor &legend : {t.series_tdh_color, t.series_dh_color, t.series_sh_color, t.label_bt_white,
                                     t.label_bt_yellow, t.label_bt, t.fuchsia_color})
            EXPECT_GE(contrast(legend, t.form_color), 4.5) << legend.name().toStdString();
        // The files beside the program are the same as the built-in ones.
        const QString shipped = QStringLiteral(VT_BINARY_DIR "/app/cfg/") + QLatin1String(choice.name) + ".ini";
        EXPECT_TRUE(QFileInfo::exists(shipped)) << shipped.toStdString();
    }
    EXPECT_FALSE(LoadThemeColors("cfg//dark_theme.ini").tableview_skinName.isEmpty());
}

TEST_F(ThemeFiles, EveryTextColourReadsOnEverySurfaceOfItsTheme)
{
    // Colours the views write texts in (cell values, axis labels, legends, tick-list columns; no view
    // draws in green_color, the classic theme's dark clGreen)...
    struct Key {
        // Pairs a colour's name, used in the failure message, with a pointer to its member, so one
        // loop can read the same field from each loaded theme.
        const char *name;
        QColor TThemeColors::*member;
    };
    // A colour added here must reach the contrast limit on each surface listed below, in each
    // theme, whether or not a view draws that pair today.
    const Key texts[] = {
        {"tabfont_color", &TThemeColors::tabfont_color},
        {"page_font_normal_color", &TThemeColors::page_font_normal_color},
        {"tableview_content_text_color", &TThemeColors::tableview_content_text_color},
        {"tableview_content_text_odd_color", &TThemeColors::tableview_content_text_odd_color},
        {"tableview_header_text_color", &TThemeColors::tableview_header_text_color},
        {"tableview_content_up", &TThemeColors::tableview_content_up},
        {"tableview_content_down", &TThemeColors::tableview_content_down},
        {"kup_color", &TThemeColors::kup_color},
        {"kdown_color", &TThemeColors::kdown_color},
        {"kup_color2", &TThemeColors::kup_color2},
        {"kdown_color2", &TThemeColors::kdown_color2},
        {"chart_leftaxis_label_color", &TThemeColors::chart_leftaxis_label_color},
        {"chart_botaxis_label_color", &TThemeColors::chart_botaxis_label_color},
        {"chart_text_spj", &TThemeColors::chart_text_spj},
        {"chart_text_1", &TThemeColors::chart_text_1},
        {"chart_text_2", &TThemeColors::chart_text_2},
        {"chart_text_3", &TThemeColors::chart_text_3},
        {"chart_title", &TThemeColors::chart_title},
        {"chart_title2", &TThemeColors::chart_title2},
        {"series_spj_color", &TThemeColors::series_spj_color},
        {"series_tdh_color", &TThemeColors::series_tdh_color},
        {"series_dh_color", &TThemeColors::series_dh_color},
        {"series_sh_color", &TThemeColors::series_sh_color},
        {"series_bbd_color", &TThemeColors::series_bbd_color},
        {"series_line1", &TThemeColors::series_line1},
        {"series_line2", &TThemeColors::series_line2},
        {"series_line3", &TThemeColors::series_line3},
        {"series_line4", &TThemeColors::series_line4},
        {"series_line5", &TThemeColors::series_line5},
        {"series_line6", &TThemeColors::series_line6},
        {"series_line7", &TThemeColors::series_line7},
        {"series_line8", &TThemeColors::series_line8},
        {"series_line9", &TThemeColors::series_line9},
        {"series_line10", &TThemeColors::series_line10},
        {"gray_color", &TThemeColors::gray_color},
        {"silver_color", &TThemeColors::silver_color},
        {"yellow_color", &TThemeColors::yellow_color},
        {"aqua_color", &TThemeColors::aqua_color},
        {"white_color", &TThemeColors::white_color},
        {"red_color", &TThemeColors::red_color},
        {"lime_color", &TThemeColors::lime_color},
        {"fuchsia_color", &TThemeColors::fuchsia_color},
        {"label_bt_white", &TThemeColors::label_bt_white},
        {"label_bt_yellow", &TThemeColors::label_bt_yellow},
        {"label_bt", &TThemeColors::label_bt},
        {"text_color_up", &TThemeColors::text_color_up},
        {"text_color_down", &TThemeColors::text_color_down},
    };
    // ...and the surfaces under them: forms, panels, grid rows and header, charts, tabs, tool bars.
    const Key surfaces[] = {
        {"window_color", &TThemeColors::window_color},
        {"panel_color", &TThemeColors::panel_color},
        {"form_color", &TThemeColors::form_color},
        {"panel_title_color", &TThemeColors::panel_title_color},
        {"panel_tool_bg_color", &TThemeColors::panel_tool_bg_color},
        {"page_normal_color", &TThemeColors::page_normal_color},
        {"tableview_content_bg_color", &TThemeColors::tableview_content_bg_color},
        {"tableview_content_bg_odd_color", &TThemeColors::tableview_content_bg_odd_color},
        {"tableview_header_bg_color", &TThemeColors::tableview_header_bg_color},
        {"chart_bg_color", &TThemeColors::chart_bg_color},
        {"chart_panel_color", &TThemeColors::chart_panel_color},
        {"chart_toolbg_color", &TThemeColors::chart_toolbg_color},
    };
    for (const TThemeChoice &choice : ThemeChoices()) {
        const TThemeColors t = LoadThemeColors(std::string("cfg//") + choice.name + ".ini");
        for (const Key &text : texts)
            for (const Key &surface : surfaces) {
                // The member pointers pick the two colours out of the theme loaded for this round.
                const QColor fg = t.*text.member, bg = t.*surface.member;
                // A key that is unset has no colour to measure; comparing it would judge black
                // instead.
                if (!fg.isValid() || !bg.isValid())
                    continue;
                EXPECT_GE(contrast(fg, bg), 4.5) << choice.name << ": " << text.name << " " << fg.name().toStdString()
                                                 << " on " << surface.name << " " << bg.name().toStdString();
            }
    }
}

TEST_F(ThemeFiles, AFileBesideTheProgramWinsOverTheBuiltInCopy)
{
    // Green for rising candles is the reverse of the shipped themes, where red must exceed green,
    // so the value shows which of the two files was read.
    ASSERT_TRUE(vttest::writeFile(cfg("dark_theme.ini"), "[Colors]\r\nkup_color=$00FF00\r\n"));
    const TThemeColors t = LoadThemeColors("cfg//dark_theme.ini");
    EXPECT_EQ(t.kup_color, QColor(0, 255, 0));
    // The file leaves out kdown_color, and the built-in value does not fill the hole: the key gets
    // its plain default.
    EXPECT_FALSE(t.kdown_color.isValid()) << "the edited file is read alone";
}

// The K-line tip panel takes the theme's chart ground; its title and "×" keep a colour of their own,
// which must still read there, or the panel cannot be closed by sight.
TEST_F(ThemeFiles, TheTipPanelsTitleAndCloseMarkReadOnEveryThemesGround)
{
    for (const TThemeChoice &choice : ThemeChoices()) {
        SCOPED_TRACE(choice.name);
        const TThemeColors t = LoadThemeColors(std::string("cfg//") + choice.name + ".ini");
        // The panel has no parent and is not shown; grab() below still paints it.
        TKlineTipPanel tip(nullptr);
        tip.ApplyTheme(t.form_color, t.chart_title2, t.tableview_content_up); // as the K-line windows colour it
        tip.Label_TS_title->setText(QStringLiteral("螺纹钢"));
        // The labels need a real size before their rectangles can be looked up in the picture.
        tip.resize(130, 190);
        const QImage image = tip.grab().toImage();
        for (const char *name : {"Label_TS_title", "Label_TS_title_Close"}) {
            auto *label = tip.findChild<QLabel *>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            // This is the palette's text colour of the label, the value asked for before any
            // smoothing of the glyph edges.
            const QColor ink = label->palette().color(QPalette::WindowText);
            // Not a colour of any theme: after a switch it would read as one left behind.
            for (const TThemeChoice &other : ThemeChoices()) {
                // The comparison runs over all themes, the current one included, and a single
                // match is a failure.
                const std::vector<QColor> keys = ThemeColourValues(
                    LoadThemeColors(std::string("cfg//") + other.name + ".ini"));
                EXPECT_EQ(std::count(keys.begin(), keys.end(), ink), 0) << name << " in " << other.name;
            }
            EXPECT_GE(contrast(ink, t.form_color), 3.0)
                << name << " " << ink.name().toStdString() << " on " << t.form_color.name().toStdString();
            // And as painted: the strongest pixel of the label against the panel's ground.
            const QRect box = label->geometry();
            // 1 is the lowest possible ratio, that of two equal colours. Smoothed glyph edges
            // blend into the ground, so the strongest pixel is the one that tells whether the text
            // can be seen.
            double best = 1;
            // bottom() and right() of a QRect are the last pixels inside it, hence the "<=". The
            // rectangle is relative to the label's parent, so it fits the picture as long as the
            // labels sit directly on the panel.
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    best = std::max(best, contrast(image.pixelColor(x, y), t.form_color));
            EXPECT_GE(best, 3.0) << name;
        }
    }
}

// ---- The switch on a main window -------------------------------------------------------------

namespace {
class CountingView : public QWidget, public ShellView {
public:
    void ApplyTheme() override
    {
        ++applied;
        // Form1 is read at each call and may be null, in which case the view records an invalid
        // colour.
        seenForm = Form1 ? Form1->ThemeColors.form_color : QColor();
    }
    int applied = 0;
    QColor seenForm;
};
} // namespace

// Adds three registered views to a main window with the theme hooks installed. The views have no
// parent and are not shown, so a switch treats them as hidden and reaches them through the
// catch-up, which a test has to drain before it counts.
class ThemeSwitch : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The hooks need the form, which the base SetUp has to create first.
        InstallThemeHooks(*form);
        for (auto &v : openViews) {
            v = std::make_unique<CountingView>();
            form->RegisterOpenForm(v.get());
        }
    }
    void TearDown() override
    {
        for (auto &v : openViews) {
            // The form holds a plain pointer to the view, so the view is taken off its list before
            // it is destroyed, and both happen while the form still exists.
            form->UnregisterOpenForm(v.get());
            v.reset();
        }
        ShellFixture::TearDown();
    }
    QAction *item(const char *name) { return form->findChild<QAction *>(QString::fromLatin1(name)); }
    // The hidden views take a new theme in the turns right after the switch.
    void drainThemeCatchUp()
    {
        // The limit of 1000 turns makes a catch-up that does not finish fail at the check below
        // instead of hanging the run.
        for (int turns = 0; ThemeCatchUpPending(*form) && turns < 1000; ++turns)
            QCoreApplication::processEvents();
        EXPECT_FALSE(ThemeCatchUpPending(*form));
    }
    std::vector<std::string> checkedItems()
    {
        // Names come out in the fixed order of this list. Comparing the whole vector checks both
        // which item is marked and that no second one is.
        std::vector<std::string> out;
        for (const char *n : {"N_BlackTheme", "N_WhiteTheme", "N_MordenTheme", "N_ClassicTheme"})
            if (item(n)->isChecked())
                out.push_back(n);
        return out;
    }
    std::array<std::unique_ptr<CountingView>, 3> openViews;
};

TEST_F(ThemeSwitch, EachThemeIsStoredMarkedAndBroadcastOnce)
{
    // Counts the switches so far. Each view must have been called exactly that often, so a missed
    // or doubled broadcast shows in the round where it happens.
    int round = 0;
    for (const TThemeChoice &choice : ThemeChoices()) {
        SCOPED_TRACE(choice.name);
        ++round;
        item(choice.item)->trigger(); // as the menu does
        drainThemeCatchUp();
        EXPECT_EQ(form->ThemeName, choice.name);
        // The stored word is the choice's value, such as "dark", while ThemeName holds the file's
        // name, such as "dark_theme".
        EXPECT_EQ(ReadIniString("config", "main_theme", "theme"), choice.value);
        EXPECT_EQ(checkedItems(), std::vector<std::string>{choice.item});
        // The expected colours are loaded separately from the same file, so the form's record is
        // not compared with itself.
        const TThemeColors expected = LoadThemeColors(std::string("cfg//") + choice.name + ".ini");
        EXPECT_EQ(form->ThemeColors.kup_color, expected.kup_color);
        for (auto &v : openViews) {
            EXPECT_EQ(v->applied, round) << "ApplyTheme once per switch";
            EXPECT_EQ(v->seenForm, expected.form_color) << "the view reads the new record";
        }
        // The main window's own bars take the record's colours.
        EXPECT_EQ(form->Panel_Title->palette().color(QPalette::Window), expected.main_panel_title_color);
        EXPECT_EQ(form->Panel_Status->palette().color(QPalette::Window), expected.main_panel_footer_bg_color);
        // The dark theme takes the dark skin; the other themes share the plain one.
        EXPECT_EQ(form->BarManagerBar1->property("skinName").toString(), std::string(choice.name) == "dark_theme"
                                                                             ? QStringLiteral("MetropolisDark")
                                                                             : QStringLiteral("Metropolis"));
    }
    // The raw text is searched because a lookup by key would not reveal a second entry. The
    // section header "[main_theme]" contains no "theme=" and so is not counted.
    const QStringList lines = QString::fromUtf8([&] {
                                  QFile f(dir.path() + "/cfg/config.ini");
                                  f.open(QIODevice::ReadOnly);
                                  return f.readAll();
                              }())
                                  .split('\n');
    EXPECT_EQ(lines.filter(QStringLiteral("theme=")).size(), 1) << "one key, rewritten in place";
}

TEST_F(ThemeSwitch, AFileWithABadValueLeavesTheCurrentThemeUntouched)
{
    // A first good switch sets a known state: each view has been called once, and the dark theme
    // is stored and marked.
    item("N_BlackTheme")->trigger();
    drainThemeCatchUp();
    const QColor darkForm = form->ThemeColors.form_color;
    // The copy in cfg/ wins over the built-in one. Its kup_color is readable, yet the switch
    // refuses the whole file for its one bad key, where LoadThemeColors alone would keep the good
    // ones.
    writeConfig("morden_theme", "[Colors]\r\nform_color=grey\r\nkup_color=255\r\n");
    item("N_MordenTheme")->trigger();
    drainThemeCatchUp();
    EXPECT_EQ(form->ThemeName, "dark_theme");
    EXPECT_EQ(form->ThemeColors.form_color, darkForm);
    EXPECT_EQ(ReadIniString("config", "main_theme", "theme"), "dark");
    EXPECT_EQ(checkedItems(), std::vector<std::string>{"N_BlackTheme"}) << "the mark stays on the theme on show";
    // The 1 comes from the dark switch; the refused one must add nothing, even after the catch-up
    // was drained.
    for (auto &v : openViews)
        EXPECT_EQ(v->applied, 1) << "no broadcast for a refused file";
    EXPECT_NE(logText().find("form_color=grey"), std::string::npos);
}

TEST_F(ThemeSwitch, TheStartLoadsTheStoredThemeOrTheLightOne)
{
    struct Row {
        const char *label;
        QByteArray config;
        std::string theme;
        const char *checked;
    };
    // A missing key and a key with an empty value must both lead to the light theme. The last two
    // rows show that the stored word picks the file and the mark.
    const Row rows[] = {
        {"no stored value", "", "light_theme", "N_WhiteTheme"},
        {"empty stored value", "[main_theme]\r\ntheme=\r\n", "light_theme", "N_WhiteTheme"},
        {"dark", "[main_theme]\r\ntheme=dark\r\n", "dark_theme", "N_BlackTheme"},
        {"classic", "[main_theme]\r\ntheme=classic\r\n", "classic_theme", "N_ClassicTheme"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        writeConfig("config", row.config);
        // The record is emptied before each row, so colours found afterwards must come from this
        // FormShow and not from the row before.
        form->ThemeColors = TThemeColors();
        form->FormShow();
        EXPECT_EQ(form->ThemeName, row.theme);
        EXPECT_TRUE(form->ThemeColors.form_color.isValid()) << "never colourless";
        EXPECT_EQ(form->ThemeColors.kup_color, LoadThemeColors("cfg//" + row.theme + ".ini").kup_color);
        EXPECT_EQ(checkedItems(), std::vector<std::string>{row.checked});
        // At the start the record is loaded without calling the registered views, unlike a switch
        // from the menu.
        for (auto &v : openViews)
            EXPECT_EQ(v->applied, 0) << "no broadcast at start";
    }
}

TEST_F(ThemeSwitch, TheThemeItemsAreOneExclusiveGroup)
{
    // Sharing one action group lets Qt clear the old mark when another theme is checked.
    QActionGroup *group = item("N_BlackTheme")->actionGroup();
    ASSERT_NE(group, nullptr);
    for (const char *n : {"N_WhiteTheme", "N_MordenTheme", "N_ClassicTheme"})
        EXPECT_EQ(item(n)->actionGroup(), group);
    EXPECT_TRUE(checkedItems().empty()) << "no mark before a theme is known";
}

namespace {
// The colour most pixels of an image have.
QColor commonest(const QImage &image)
{
    // Alpha is forced to opaque so that pixels differing only in transparency count as one colour.
    // On a tie the first entry of the sorted map wins, and an image without pixels gives an
    // invalid colour.
    std::map<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y) | 0xFF000000u];
    auto best = std::max_element(count.begin(), count.end(), [](auto &a, auto &b) { return a.second < b.second; });
    return best == count.end() ? QColor() : QColor::fromRgb(best->first);
}
} // namespace

// The drop-down menus of the title bar and the toolbar wear the theme like the menu bar's menus,
// and a switch leaves no colour of the theme before on the window's own bars.
TEST_F(ThemeSwitch, TheWindowsOwnBarsAndMenusTakeTheNewThemeWhole)
{
    form->resize(1200, 700);
    form->show();
    item("N_WhiteTheme")->trigger();
    QCoreApplication::processEvents();
    // The record is copied, as the next switch overwrites the one in the form.
    const TThemeColors light = form->ThemeColors;
    item("N_BlackTheme")->trigger();
    QCoreApplication::processEvents();
    const TThemeColors dark = form->ThemeColors;
    for (QMenu *menu : {form->PopupMenu_Skin, form->PopupMenu_BC, form->PopupMenu_YM, form->PopupMenu_BB}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        // A menu that has not been opened yet has neither its style nor its size, so both are
        // settled before the picture is taken.
        menu->ensurePolished();
        menu->adjustSize();
        // The ground covers more pixels than the texts and lines do, so the most frequent colour
        // is the menu's background.
        EXPECT_EQ(commonest(menu->grab().toImage()), dark.main_panel_title_color);
    }
    // The light theme's bar colours that the dark theme does not have (the bars' icons keep theirs).
    std::set<QRgb> darkColours;
    for (const QColor &c : {dark.main_panel_title_color, dark.main_panel_tool_bg_color, dark.main_panel_tool_btn_bg_color,
                            dark.main_panel_footer_bg_color, dark.page_normal_color, dark.form_color, dark.window_color})
        darkColours.insert(c.rgb());
    // Colours both themes use are left out, since finding them on a dark bar would prove nothing.
    std::set<QRgb> stale;
    for (const QColor &c : {light.main_panel_title_color, light.main_panel_tool_bg_color,
                            light.main_panel_tool_btn_bg_color, light.main_panel_footer_bg_color, light.page_normal_color})
        if (!darkColours.count(c.rgb()))
            stale.insert(c.rgb());
    // With an empty set the pixel count below would be 0 whatever the bars look like.
    ASSERT_FALSE(stale.empty());
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QWidget *bar :
         {static_cast<QWidget *>(form->Panel_Title), form->Panel_Tool, static_cast<QWidget *>(form->Panel_Status),
          static_cast<QWidget *>(form->PageControl_PZ->tabBar())}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        const QImage image = bar->grab().toImage();
        int staleCount = 0;
        // Only exact matches count. The pixels get the same opaque alpha as the values in the set,
        // or none would match.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                staleCount += stale.count(image.pixel(x, y) | 0xFF000000u) ? 1 : 0;
        EXPECT_EQ(staleCount, 0);
    }
}

// The glyph buttons of the title and status bars and the status bar's search box are seen on their
// bar in every theme: a glyph and a frame at 3:1 against what is behind them, as a line must be.
TEST_F(ThemeSwitch, GlyphButtonsAndTheSearchBoxFrameStandOutFromTheirBar)
{
    form->resize(1200, 700);
    form->show();
    // Returns the best contrast of any pixel in the box against the ground, starting from 1, the
    // ratio of equal colours.
    auto strongest = [](const QImage &image, const QRect &box, const QColor &ground) {
        double best = 1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), ground));
        return best;
    };
    for (const char *theme : {"N_BlackTheme", "N_MordenTheme", "N_ClassicTheme", "N_WhiteTheme"}) {
        SCOPED_TRACE(theme);
        item(theme)->trigger();
        QCoreApplication::processEvents();
        const TThemeColors &t = form->ThemeColors;
        // The click at the end of each round flips the toggle, so the second round sees the other
        // glyph and two rounds bring the panel back to its first state for the next theme.
        for (int round = 0; round < 2; ++round) { // the side-panel toggle in both of its glyphs
            for (QPushButton *b : {form->Button_Status_qyb, form->btn_restart, form->Btn_Form_Min, form->Btn_Form_Max,
                                   form->Btn_Form_Close}) {
                SCOPED_TRACE(b->objectName().toStdString());
                const QImage image = b->grab().toImage();
                const QColor ground = b->palette().color(QPalette::Button);
                // Two pixels are cut off on each side so that the button's own border cannot pass
                // for its glyph.
                EXPECT_GE(strongest(image, image.rect().adjusted(2, 2, -2, -2), ground), 3.0)
                    << "glyph on " << ground.name().toStdString();
            }
            form->Button_Status_qybClick();
        }
        const QImage edit = form->Edit_JPJL->grab().toImage();
        const QColor bar = t.main_panel_footer_bg_color;
        // One point in the middle of each edge: left, top, right and bottom. Pixels count from 0,
        // so the last column is width - 1 and the last row height - 1.
        for (const QPoint &p : {QPoint(0, edit.height() / 2), QPoint(edit.width() / 2, 0),
                                QPoint(edit.width() - 1, edit.height() / 2), QPoint(edit.width() / 2, edit.height() - 1)})
            EXPECT_GE(contrast(edit.pixelColor(p), bar), 3.0)
                << "the box's frame at " << p.x() << "," << p.y() << ": " << edit.pixelColor(p).name().toStdString()
                << " on " << bar.name().toStdString();
    }
}

// The views on screen take a new theme within the switch; hidden ones (other pages) right after it,
// in registration order, one per event-loop turn; a hidden view shown before its turn takes the
// theme as it shows, before it paints.
TEST_F(ThemeSwitch, ViewsOnScreenFirstHiddenOnesRightAfterOrAsTheyShow)
{
    form->resize(1200, 700);
    form->show();
    // The page becomes the parent and owns the view, so the test does not delete it.
    auto *shown = new CountingView;
    shown->setParent(form->TabPage(form->PageControl_PZ, 0));
    shown->show();
    form->RegisterOpenForm(shown);
    auto *otherPage = new CountingView; // on a page not shown
    otherPage->setParent(form->TabPage(form->PageControl_HQ, 0));
    // Calling show() under a page that is itself hidden leaves isVisible() false, which is the
    // state the switch goes by.
    otherPage->show();
    form->RegisterOpenForm(otherPage);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown->isVisible());
    ASSERT_FALSE(otherPage->isVisible());

    item("N_BlackTheme")->trigger();
    const QColor dark = form->ThemeColors.form_color;
    // No events have been handled since the trigger, so this call can have come only from within
    // the switch itself.
    EXPECT_EQ(shown->applied, 1) << "on screen: within the switch";
    EXPECT_EQ(shown->seenForm, dark);
    EXPECT_EQ(otherPage->applied, 0) << "hidden: after the switch";
    EXPECT_TRUE(ThemeCatchUpPending(*form));
    drainThemeCatchUp();
    EXPECT_EQ(otherPage->applied, 1);
    EXPECT_EQ(otherPage->seenForm, dark);
    // The fixture's parentless views were not shown either, so they wait for their turns like the
    // view on the other page.
    for (auto &v : openViews)
        EXPECT_EQ(v->applied, 1) << "every hidden view, once";

    // Shown before its turn: the page's view takes the theme as it shows, and only then.
    item("N_WhiteTheme")->trigger();
    // The count is still 1 because no event-loop turn has run since the switch; the view is
    // waiting when its page is opened.
    ASSERT_EQ(otherPage->applied, 1);
    // Both levels have to change, the main page and the tab inside it, before the view is on
    // screen.
    form->PageViewer_Main->setCurrentWidget(form->PageViewerPage(1));
    form->PageControl_HQ->setCurrentIndex(0);
    EXPECT_EQ(otherPage->applied, 2) << "took the theme as its page showed";
    EXPECT_EQ(otherPage->seenForm, form->ThemeColors.form_color);
    drainThemeCatchUp();
    // The view's turn still comes up in the drain but must find the theme already taken.
    EXPECT_EQ(otherPage->applied, 2) << "not again at its turn";
    // Both views still live on their pages here, so they come off the form's list before the form
    // is torn down.
    form->UnregisterOpenForm(shown);
    form->UnregisterOpenForm(otherPage);
}
