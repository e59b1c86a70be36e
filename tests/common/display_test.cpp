// Display settings and signal pictures; control and screen helpers.
#include "common/Commfun.h"
#include "common/Commvcl.h"
#include "common/Displaysettings.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Gives each test its own temporary folder with a cfg folder in it and points the process-wide
// settings folder there, so no test reads real settings or those of another test.
class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + QStringLiteral("/cfg"));
        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
    }
    // Replaces the whole file, so nothing from an earlier row of a table survives into the next
    // one.
    void write(const char *name, const QByteArray &text)
    {
        QFile f(dir.path() + QStringLiteral("/cfg/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(DisplayFixture, SidePanelWidthByClassAndScale)
{
    struct Row {
        const char *size;
        double scale;
        int width;
    };
    // Sizes 0, 1 and 2 stand for 229, 196 and 123 pixels at scale 1; an unknown or empty size
    // falls back to 229. The scaled width is not rounded up: 229 × 1.25 = 286.25 gives 286 and 123
    // × 1.5 = 184.5 gives 184.
    const Row rows[] = {{"0", 1.0, 229}, {"1", 1.0, 196},  {"2", 1.0, 123}, {"3", 1.0, 229},
                        {"", 1.0, 229},  {"0", 1.25, 286}, {"2", 1.5, 184}};
    for (const Row &row : rows) {
        write("config2.ini", QByteArray("[set_qyb_mx]\nqyb_size=") + row.size + "\n");
        TDisplaySettings s;
        s.ScreenScale = row.scale;
        // A new panel for each row, so a width left by the row before cannot pass for the right
        // one.
        QWidget panel;
        LoadLayoutSettings(s, &panel, nullptr);
        EXPECT_EQ(panel.width(), row.width) << row.size << " at " << row.scale;
    }
}

TEST_F(DisplayFixture, ClickModeAndOneSidePanel)
{
    struct Row {
        const char *value;
        const char *mode;
    };
    // Just "1" selects mode 1; another number or an empty value reads as "0".
    const Row rows[] = {{"1", "1"}, {"0", "0"}, {"2", "0"}, {"", "0"}};
    for (const Row &row : rows) {
        write("config2.ini", QByteArray("[main_win]\ndblclick_click=") + row.value + "\n");
        TDisplaySettings s;
        s.ScreenScale = 1;
        LoadLayoutSettings(s, nullptr, nullptr);
        EXPECT_EQ(s.DblClickSetting, row.mode) << row.value;
    }

    TDisplaySettings s;
    s.ScreenScale = 1;
    QWidget panel;
    int made = 0;
    // Hands over a widget without a parent. The load must put it under panel, which then owns it
    // and deletes it, and made counts how often a new one was asked for.
    auto create = [&] {
        ++made;
        return new QWidget;
    };
    LoadLayoutSettings(s, &panel, create);
    ASSERT_TRUE(s.SidePanelForm);
    EXPECT_EQ(s.SidePanelForm->parentWidget(), &panel);
    // isHidden is asked and not isVisible, because panel itself is never shown and a child of an
    // unshown parent is not visible even after show().
    EXPECT_FALSE(s.SidePanelForm->isHidden());
    // The new size must still reach the panel (229 before, 196 now) although the side form is
    // reused.
    write("config2.ini", "[set_qyb_mx]\nqyb_size=1\n");
    LoadLayoutSettings(s, &panel, create);
    EXPECT_EQ(made, 1) << "a second call shows the existing panel";
    EXPECT_EQ(panel.width(), 196);
}

TEST_F(DisplayFixture, IconSettingsFileAndDefaults)
{
    CreateIconSettings();
    QFile f(dir.path() + QStringLiteral("/cfg/set_icon.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Set_ICON]\r\njs_icon_d=0\r\njs_icon_k=0\r\n"));
    f.close();

    // With one key in the file, the 7 shows that the existing file was not reset to zeros, and the
    // missing js_icon_k reads as its default "0".
    write("set_icon.ini", "[Set_ICON]\njs_icon_d=7\n");
    CreateIconSettings(); // an existing file is left alone
    TDisplaySettings s;
    LoadIconSettings(s);
    EXPECT_EQ(s.LongMarkIcon, "7");
    EXPECT_EQ(s.ShortMarkIcon, "0");

    // A settings folder not made yet is made; one that cannot be made is an error naming it.
    QTemporaryDir bare;
    // Two levels, program and cfg, are missing here, so the whole path has to be made and not just
    // its last folder.
    vt::setSettingsFolder(bare.path() + QStringLiteral("/program/cfg/"));
    CreateIconSettings();
    EXPECT_TRUE(QFile::exists(bare.path() + QStringLiteral("/program/cfg/set_icon.ini")));
    // A plain file standing where a folder is needed stops the folder from being made whatever
    // rights the user has.
    QFile blocker(bare.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vt::setSettingsFolder(bare.path() + QStringLiteral("/file/cfg/"));
    try {
        CreateIconSettings();
        ADD_FAILURE() << "no error for a settings folder that cannot be made";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("/file/cfg/"), std::string::npos) << e.what();
    }
    vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
}

TEST(DisplaySettings, SignalPicturesByNumber)
{
    TDisplaySettings s;
    // Fifteen pictures make 0 to 14 the valid numbers. The neighbours on both sides, -1 and 15,
    // must give a null icon and not reach outside the list.
    ASSERT_EQ(s.ImgList_Ico.size(), 15u);
    EXPECT_EQ(SetSeriesIcon(s, 14).size(), QSize(16, 16));
    EXPECT_FALSE(SetSeriesIcon(s, 14).isNull());
    EXPECT_TRUE(SetSeriesIcon(s, 15).isNull());
    EXPECT_TRUE(SetSeriesIcon(s, -1).isNull());
}

TEST(DisplaySettings, ArrowPicturesLoadAndAMissingOneIsReported)
{
    TDisplaySettings s;
    LoadArrowIcons(s, QStringLiteral(VT_SOURCE_DIR));
    for (const char *name : {"handup", "handdown", "arrowup", "arrowdown"})
        EXPECT_FALSE(s.ArrowPictures[name].isNull()) << name;

    // Two of the four pictures are copied. The load must throw for the missing ones yet keep the
    // two it found, so a caller that catches the error still has the arrows.
    QTemporaryDir partial;
    QDir().mkpath(partial.path() + QStringLiteral("/img/icon"));
    for (const char *file : {"arrowdown.png", "arrowup.png"})
        QFile::copy(QStringLiteral(VT_SOURCE_DIR "/img/icon/") + QLatin1String(file),
                    partial.path() + QStringLiteral("/img/icon/") + QLatin1String(file));
    TDisplaySettings t;
    EXPECT_THROW(LoadArrowIcons(t, partial.path()), std::runtime_error);
    EXPECT_FALSE(t.ArrowPictures["arrowdown"].isNull());
    EXPECT_FALSE(t.ArrowPictures["arrowup"].isNull());
    EXPECT_TRUE(t.ArrowPictures["handdown"].isNull());
}

TEST(Commvcl, FitWidthToText)
{
    QWidget form;
    QLabel label(QStringLiteral("MACD 12.34"), &form);
    // Measured with the label's own font, since the width in pixels differs from one machine to
    // the next.
    const int textWidth = QFontMetrics(label.font()).horizontalAdvance(label.text());
    // A negative extra counts as 0, so the label never gets narrower than its text. With an empty
    // text the width is the extra alone.
    FitWidthToText(&form, &label, -3);
    EXPECT_EQ(label.width(), textWidth);
    FitWidthToText(&form, &label, 5);
    EXPECT_EQ(label.width(), textWidth + 5);
    label.setText(QString());
    FitWidthToText(&form, &label, 4);
    EXPECT_EQ(label.width(), 4);
    FitWidthToText(nullptr, &label, 9); // nothing happens
    EXPECT_EQ(label.width(), 4);
}

TEST(Commvcl, DpiScale)
{
    // 96 dots per inch is scale 1, and the rest follows by division: 120 / 96 = 1.25 and 144 / 96
    // = 1.5.
    EXPECT_EQ(DpiScaleOf(96), 1.0);
    EXPECT_EQ(DpiScaleOf(120), 1.25);
    EXPECT_EQ(DpiScaleOf(144), 1.5);
    EXPECT_GT(GetDpiScale(), 0.0);
}

TEST(Commvcl, SetButtonDownWithoutClickActions)
{
    QWidget container;
    // Three direct children, one button a level deeper and one outside the container: the cases
    // SetButtonDown has to tell apart.
    QPushButton a(&container), b(&container), disabled(&container);
    QWidget inner(&container);
    QPushButton nested(&inner);
    QPushButton elsewhere;
    int clicks = 0;
    // Counts clicked signals. Code that pressed the buttons through click() would raise the count
    // and run the actions tied to them.
    for (QPushButton *btn : {&a, &b, &disabled, &nested})
        QObject::connect(btn, &QPushButton::clicked, [&] { ++clicks; });
    disabled.setCheckable(true);
    disabled.setChecked(true);
    disabled.setEnabled(false);
    nested.setCheckable(true);
    nested.setChecked(true);

    // Neither a nor b was made checkable above. Qt ignores setChecked on such a button, so b can
    // be down afterwards only if the call makes it checkable first.
    SetButtonDown(&container, &b);
    EXPECT_FALSE(a.isChecked());
    EXPECT_TRUE(b.isChecked());
    EXPECT_TRUE(disabled.isChecked()) << "a disabled button keeps its state";
    EXPECT_TRUE(nested.isChecked()) << "deeper children are left alone";
    SetButtonDown(&container, &elsewhere);
    EXPECT_FALSE(b.isChecked()) << "a button of another container puts every button up";
    EXPECT_EQ(clicks, 0);
}

TEST(Commvcl, ColumnCaptionIn)
{
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("涨幅%"), QStringLiteral("持仓")});
    const QStringList names = {QStringLiteral("涨幅"), QStringLiteral("成交量")};
    // The caption matches although it has a "%" after the listed name. An empty name must not
    // match, though every text contains it, and a null model or column 5 of 2 gives false.
    EXPECT_TRUE(ColumnCaptionIn(&model, 0, names));
    EXPECT_FALSE(ColumnCaptionIn(&model, 1, names));
    EXPECT_FALSE(ColumnCaptionIn(&model, 0, {}));
    EXPECT_FALSE(ColumnCaptionIn(&model, 0, {QString()}));
    EXPECT_FALSE(ColumnCaptionIn(nullptr, 0, names));
    EXPECT_FALSE(ColumnCaptionIn(&model, 5, names));
}
