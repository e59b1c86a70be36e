// The key relay and the keyboard wizard.
#include "ShellTestSupport.h"
#include "shell/Jpjl.h"
#include "widgets/ScControls.h"
#include "widgets/Toplevel.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {
// Several tests rely on this order and mix. Index 2 is CF405, index 4 is cu2406 and index 5 is
// FG405. The codes are in upper and lower case, so the case-blind search is put to the test. Five
// of the six contain "405" and cu2406 does not. A row added, moved or recoded changes the expected
// lists and row numbers below.
const std::vector<TWizardRow> kRows = {
    {"螺纹钢", "rb2405", "上期所", "LWG"}, {"热卷", "hc2405", "上期所", "RJ"}, {"棉花", "CF405", "郑商所", "MH"},
    {"菜粕", "RM405", "郑商所", "CP"},     {"沪铜", "cu2406", "上期所", "HT"}, {"玻璃", "FG405", "郑商所", "BL"},
};

// Converts the name and market to GBK and leaves the code and pinyin as they are, since these are
// plain ASCII and have the same bytes in both encodings.
std::vector<TWizardRow> gbkRows()
{
    std::vector<TWizardRow> rows;
    for (const TWizardRow &r : kRows)
        rows.push_back({vt::gbk(r.name.c_str()), r.code, vt::gbk(r.market.c_str()), r.pinyin});
    return rows;
}

// Adds the steps the wizard tests share on top of the shell fixture, whose main window is reached
// through form.
class WizardFixture : public ShellFixture {
protected:
    // Goes through the click handler of the main window's edit, as a user would, then loads the
    // six rows so that a test does not depend on the code table. The result is null if no wizard
    // came up, so callers assert on it before using it.
    TFrm_JPJL *open()
    {
        // The wizard is placed relative to the main window, so this geometry also fixes the
        // position that the placement test works out.
        form->setGeometry(100, 100, 1000, 700);
        form->show();
        form->Edit_JPJLClick();
        TFrm_JPJL *w = form->Frm_JPJL;
        if (w)
            w->FillWizardGrid(gbkRows());
        return w;
    }
    // Reads the rows through the filter, in the order shown. Comparing the whole list therefore
    // checks which rows are left and how they are ordered.
    QStringList visibleCodes(TFrm_JPJL *w)
    {
        QStringList codes;
        for (int i = 0; i < w->VisibleRows(); ++i)
            codes << w->CodeOfRow(i);
        return codes;
    }
};
} // namespace

TEST(KeyRelay, WizardKeysOnTheVirtualKeyNumbering)
{
    // The keypad modifier decides the number: Key_0 gives 48 from the main row and 96 from the
    // keypad. The rows also sit on the edges of the accepted ranges. Keypad 0 (96) is refused
    // while keypad 1 (97) is accepted, and F11 (122) is accepted while F12 (123) is refused. A key
    // without a mapping gives 0, which is no wizard key.
    struct Row {
        int qtKey;
        Qt::KeyboardModifiers mods;
        int vk;
        bool wizard;
    };
    // clang-format off
    const Row rows[] = {
        {Qt::Key_0, {}, 48, true},        {Qt::Key_9, {}, 57, true},        {Qt::Key_A, {}, 65, true},
        {Qt::Key_Z, {}, 90, true},        {Qt::Key_0, Qt::KeypadModifier, 96, false},
        {Qt::Key_1, Qt::KeypadModifier, 97, true}, {Qt::Key_9, Qt::KeypadModifier, 105, true},
        {Qt::Key_Plus, Qt::KeypadModifier, 107, true}, {Qt::Key_F1, {}, 112, true}, {Qt::Key_F11, {}, 122, true},
        {Qt::Key_F12, {}, 123, false},    {Qt::Key_Space, {}, 32, false},   {Qt::Key_Return, {}, 13, false},
        {Qt::Key_BracketLeft, {}, 0, false},
    };
    // clang-format on
    for (const Row &r : rows) {
        EXPECT_EQ(VirtualKeyOf(r.qtKey, r.mods), r.vk) << r.qtKey;
        // The check runs on the converted number, so a wrong conversion can fail both
        // expectations.
        EXPECT_EQ(IsWizardKey(VirtualKeyOf(r.qtKey, r.mods)), r.wizard) << r.qtKey;
    }
}

TEST_F(WizardFixture, FilterByCodeOrPinyinInAnyCase)
{
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->VisibleRows(), 6);
    EXPECT_TRUE(w->Edit_JL->text().isEmpty());
    struct Row {
        const char *typed;
        QStringList codes;
    };
    // A text of blanks alone counts as no search and shows all six rows, but a blank in front of
    // other text is part of the search, so " rb" finds nothing. "lwg" finds rb2405 by its pinyin
    // alone, as the code holds none of those letters.
    const Row rows[] = {
        {"rb", {"rb2405"}},
        {"RB", {"rb2405"}},
        {"405", {"rb2405", "hc2405", "CF405", "RM405", "FG405"}},
        {"mh", {"CF405"}},
        {"lwg", {"rb2405"}},
        {"螺纹", {}}, // names are not searched
        {"   ", {"rb2405", "hc2405", "CF405", "RM405", "cu2406", "FG405"}},
        {" rb", {}},
        {"r%", {}}, // matched literally
    };
    for (const Row &row : rows) {
        // Typed keys add to what the edit holds, so without this "RB" would be searched as "rbRB".
        w->Edit_JL->clear();
        const QString typed = QString::fromUtf8(row.typed);
        bool ascii = true;
        for (QChar c : typed)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(w->Edit_JL, typed);
        else
            w->Edit_JL->setText(typed); // the key simulator types ASCII only
        EXPECT_EQ(visibleCodes(w), row.codes) << row.typed;
        // A real search that leaves rows focuses the first of them. Blank text is left out because
        // it narrows nothing, and a list without a search can have no focused row, as the arrow
        // key test shows with -1.
        if (!row.codes.isEmpty() && QString::fromUtf8(row.typed).trimmed().size()) {
            EXPECT_EQ(w->FocusedRow(), 0) << row.typed;
        }
    }
}

TEST_F(WizardFixture, ArrowKeysMoveTheFocusedRow)
{
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FocusedRow(), -1);
    QTest::keyClick(w->Edit_JL, Qt::Key_Down);
    EXPECT_EQ(w->FocusedRow(), 0) << "down with no focused row focuses the first";
    QTest::keyClick(w->Edit_JL, Qt::Key_Up);
    EXPECT_EQ(w->FocusedRow(), 0) << "up on the first row stays";
    QTest::keyClick(w->Edit_JL, Qt::Key_Down);
    QTest::keyClick(w->Edit_JL, Qt::Key_Down);
    EXPECT_EQ(w->FocusedRow(), 2);
    // Three steps lead from row 2 to row 5, the last. The other seven must neither wrap round to
    // the first row nor lose the focus.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(w->Edit_JL, Qt::Key_Down);
    EXPECT_EQ(w->FocusedRow(), 5) << "down on the last row keeps it";
    // This key goes to the grid and not to the edit, so the grid has to handle arrows as well. The
    // title then names FG405, the code of row 5, and not cu2406 from row 4 above it.
    QTest::keyClick(w->cxGrid_JPJL, Qt::Key_Up);
    EXPECT_EQ(w->Label_Form_Title->text(), QStringLiteral("键盘精灵 - FG405")) << "the row focused when the key came";
}

TEST_F(WizardFixture, EnterPicksTheFirstFilteredRowAndRoutesIt)
{
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(form->OpenForms.Contains(w));
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching w, which dangles by then.
    QPointer<TFrm_JPJL> guard(w);
    // Only cu2406 matches. It is row 4 of the table but row 0 of the filtered list, so the pick
    // has to go through the filter to reach the right contract.
    QTest::keyClicks(w->Edit_JL, QStringLiteral("cu"));
    QTest::keyClick(w->Edit_JL, Qt::Key_Return);
    // Qt holds back deferred deletes until control returns to the event loop, and the test never
    // returns there. Asking for this event type by name delivers them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "the wizard closes and frees itself";
    EXPECT_FALSE(form->Frm_JPJL);
    EXPECT_EQ(form->OpenForms.Size(), 0u);
    ASSERT_TRUE(form->Frm_KX_M) << "the analysis page's K-line view takes the contract";
    EXPECT_EQ(dynamic_cast<ShellView *>(form->Frm_KX_M.data())->ViewCode(), "cu2406");
    EXPECT_FALSE(form->Frm_PopZH) << "no pop-up on the analysis page";
}

TEST_F(WizardFixture, PickOnTheQuotePageOpensThePopupOnly)
{
    // The page has to be chosen before the pick, because the same Enter leads to the K-line view
    // on the analysis page and to the combined pop-up here.
    form->Button_Tool_HQ_2Click();
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->Edit_JL, QStringLiteral("mh"));
    // Key_Enter is the keypad's key, while the other tests press Key_Return. Both must pick.
    QTest::keyClick(w->Edit_JL, Qt::Key_Enter);
    ASSERT_TRUE(form->Frm_PopZH);
    EXPECT_EQ(dynamic_cast<ShellView *>(form->Frm_PopZH.data())->ViewCode(), "CF405");
    // The comparison is exact, order included, so one more view opened, such as Frm_KX_M, fails
    // the test.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Frm_BB_M", "Frm_K_JH_BB", "Frm_FS_JH_BB", "Frm_ZLT_Pop", "Frm_OSR_Pop",
                                                 "Frm_KX_Pop", "Frm_XW_JH_Pop", "Frm_CC_JH_Pop", "Frm_CC_JH3_Pop"}));
}

TEST_F(WizardFixture, EnterWithNoRowDoesNothing)
{
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    // No code and no pinyin contains "zzz", so the list is empty and there is no first row to fall
    // back on.
    QTest::keyClicks(w->Edit_JL, QStringLiteral("zzz"));
    QTest::keyClick(w->Edit_JL, Qt::Key_Return);
    EXPECT_EQ(form->Frm_JPJL, w) << "the wizard stays open";
    EXPECT_FALSE(form->Frm_KX_M);
}

TEST_F(WizardFixture, ATextThatFindsNoContractSaysSo)
{
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    struct Row {
        const char *typed;
        bool told; // the window says that no contract matches
    };
    // The whole text has to be found: "rb2405x" runs one character past a real code and matches
    // nothing. Blank and empty texts are no search, so the note must not show for them.
    const Row rows[] = {
        {"zz99", true}, {"rb", false}, {"rb2405x", true}, {"   ", false}, {"", false}, {"cf4", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.typed);
        // Setting the text replaces it in one step, so each row is judged alone, the empty one
        // included. The rows go back and forth between told and not told, which also checks that
        // the note goes away again.
        w->Edit_JL->setText(QString::fromUtf8(r.typed));
        EXPECT_EQ(w->Label_NoMatch->isVisible(), r.told);
        if (r.told) {
            EXPECT_EQ(w->Label_NoMatch->text(), QStringLiteral("没有与“%1”匹配的合约").arg(QString::fromUtf8(r.typed)));
            // Enter then picks nothing and the wizard stays, still saying it.
            QTest::keyClick(w->Edit_JL, Qt::Key_Return);
            EXPECT_EQ(form->Frm_JPJL, w);
            EXPECT_TRUE(w->Label_NoMatch->isVisible());
        }
    }
    EXPECT_FALSE(form->Frm_KX_M);
    // Legible in the window: the note lies inside it and is not cut.
    w->Edit_JL->setText(QStringLiteral("zz99"));
    // Lets the layout settle, as the sizes measured below are those of the laid-out label.
    QCoreApplication::processEvents();
    // The label's corner is mapped into the wizard's coordinates so that both rectangles have the
    // same origin. A label inside a nested panel would otherwise be compared with the wrong place.
    const QRect note(w->Label_NoMatch->mapTo(w, QPoint(0, 0)), w->Label_NoMatch->size());
    EXPECT_TRUE(w->rect().contains(note));
    EXPECT_GE(w->Label_NoMatch->width(), w->Label_NoMatch->fontMetrics().horizontalAdvance(w->Label_NoMatch->text()) / 2)
        << "wraps onto at most two lines";
    // heightForWidth gives the height the wrapped text needs at the present width. A smaller label
    // would cut off its last line.
    EXPECT_GE(w->Label_NoMatch->height(), w->Label_NoMatch->heightForWidth(w->Label_NoMatch->width()));
    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    w->grab().save(out + QStringLiteral("/shell_wizard_no_match.png"));
}

TEST_F(WizardFixture, ClickPicksTheClickedRow)
{
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    w->resize(254, 280);
    QCoreApplication::processEvents();
    // visualRect answers in the viewport's coordinates, which is why the click below goes to the
    // viewport and not to the table. With no search the filter keeps the table's order, so its row
    // 2 is CF405.
    const QRect cell = w->cxGrid_JPJL->visualRect(w->Filter->index(2, TFrm_JPJL::ColName));
    QTest::mouseClick(w->cxGrid_JPJL->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(form->Frm_KX_M);
    EXPECT_EQ(dynamic_cast<ShellView *>(form->Frm_KX_M.data())->ViewCode(), "CF405");
}

TEST_F(WizardFixture, SizedAndPlacedAtTheBottomRightAndReusedWhileOpen)
{
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    // The right edges meet: 100 + 1000 - 254 = 846. The bottom stays 29 above the main window's:
    // 100 + 700 - 280 - 29 = 491. The same point is expected again further down.
    EXPECT_EQ(w->geometry(), QRect(100 + 1000 - 254, 100 + 700 - 280 - 29, 254, 280));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Frm_JPJL"));
    EXPECT_EQ(vt::shownTitle(w), QStringLiteral("键盘精灵")) << "what the window system shows";
    EXPECT_EQ(w->Label_Form_Title->text(), QStringLiteral("键盘精灵"));
    EXPECT_EQ(w->Edit_JL->property("Tag").toInt(), -1);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->cxGrid_JPJL->isColumnHidden(TFrm_JPJL::ColPinyin));
    // Moved away first, so that the position checked below can only come from the second call.
    // That call must put the open wizard back in its place and not create another.
    w->move(0, 0);
    form->ShowKeyboardWizard();
    EXPECT_EQ(form->Frm_JPJL, w);
    EXPECT_EQ(w->pos(), QPoint(846, 491));
    w->scGPGlyphButton1->click();
    EXPECT_FALSE(form->Frm_JPJL);
}

TEST_F(WizardFixture, EscStaysWithTheSearchEditAndTheCloseGlyphSaysWhatItDoes)
{
    vt::installTopLevelCare(); // as the terminal runs: other windows close on Esc
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->Edit_JL, QStringLiteral("rb"));
    QTest::keyClick(w->Edit_JL, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Frm_JPJL, w) << "Esc does not close the wizard";
    // A property that was never set also reads as false here, so this only rules out that the
    // wizard was marked to close on Esc.
    EXPECT_FALSE(w->property("closesOnEscape").toBool());
    EXPECT_EQ(w->scGPGlyphButton1->toolTip(), QStringLiteral("关闭"));
    w->scGPGlyphButton1->click();
    EXPECT_FALSE(form->Frm_JPJL);
}

TEST_F(WizardFixture, KeysTypedInTheMainWindowOpenTheWizard)
{
    form->setGeometry(100, 100, 1000, 700);
    form->show();
    // The relay looks at which window is in front, so activation and focus are set up and
    // confirmed before any key is sent.
    QApplication::setActiveWindow(form.get());
    form->PageControl_PZ->setFocus();
    ASSERT_EQ(QApplication::activeWindow(), form.get());

    QTest::keyClick(form->PageControl_PZ, Qt::Key_R);
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->Frm_JPJL);
    EXPECT_EQ(form->Frm_JPJL->Edit_JL->text(), QStringLiteral("r"));
    // The letter must end up in the wizard alone. One left in this edit would turn up again with a
    // later search.
    EXPECT_TRUE(form->Edit_JPJL->text().isEmpty());
    form->Frm_JPJL->close();
    QCoreApplication::processEvents();

    // A key within the gap of the last relayed key is not relayed (a long gap, so that a slow
    // machine cannot stretch the two keys apart).
    QApplication::setActiveWindow(form.get());
    form->PageControl_PZ->setFocus();
    // The gap is in milliseconds, so this is ten minutes, counted from the tick set next to the
    // present time.
    form->KeyRepeatGap = 600000;
    form->LastKeyTick = uint32_t(MonotonicMs());
    QTest::keyClick(form->PageControl_PZ, Qt::Key_B);
    // Back to 300 before the rows below, whose keys have to be relayed.
    form->KeyRepeatGap = 300;
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Frm_JPJL);

    struct Row {
        const char *label;
        int key;
        Qt::KeyboardModifiers mods;
        bool inEdit;
        bool wizard;
    };
    const Row rows[] = {
        {"keypad 0 opens nothing", Qt::Key_0, Qt::KeypadModifier, false, false},
        {"keypad 1 opens the wizard", Qt::Key_1, Qt::KeypadModifier, false, true},
        {"F5 only moves the focus", Qt::Key_F5, {}, false, false},
        {"a text box keeps its keys", Qt::Key_R, {}, true, false},
    };
    // It sits on a page of the main window, so the window in front is the right one and only the
    // text box under the key can hold the relay back.
    QLineEdit viewEdit(form->TabPage(form->PageControl_PZ, 0));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        if (form->Frm_JPJL)
            form->Frm_JPJL->close();
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(form.get());
        QWidget *target = row.inEdit ? static_cast<QWidget *>(&viewEdit) : form->PageControl_PZ;
        target->setFocus();
        // Forgets the key of the previous row, which could otherwise put this one within the
        // repeat gap.
        form->LastKeyTick = 0;
        QTest::keyClick(target, Qt::Key(row.key), row.mods);
        QCoreApplication::processEvents();
        EXPECT_EQ(bool(form->Frm_JPJL), row.wizard);
        // The F5 row is recognised by the first letter of its label, so no other label may begin
        // with a capital F.
        if (row.label[0] == 'F') {
            EXPECT_EQ(QApplication::focusWidget(), form->Edit_JPJL);
        }
        if (row.inEdit) {
            EXPECT_EQ(viewEdit.text(), QStringLiteral("r"));
        }
    }
}

TEST_F(WizardFixture, RowsComeFromTheCodeTableAndTheThemeReachesTheWizard)
{
    form->ContractCodeList = {"rb2405", "CF405"};
    form->ContractCount = 2;
    form->NameByCode = {{"rb2405", vt::gbk("螺纹钢")}, {"CF405", vt::gbk("棉花")}};
    // CF405 is left out on purpose, to see what the wizard shows for a contract without an
    // exchange name.
    form->ExchangeNameByCode = {{"rb2405", vt::gbk("上期所")}};
    form->PinyinByCode = {{"rb2405", "LWG"}, {"CF405", "MH"}};
    form->setGeometry(100, 100, 1000, 700);
    form->show();
    form->Edit_JPJLClick();
    TFrm_JPJL *w = form->Frm_JPJL;
    ASSERT_NE(w, nullptr);
    // The test loads no rows itself, so these two must have been built from the tables above when
    // the wizard opened.
    ASSERT_EQ(w->VisibleRows(), 2);
    EXPECT_EQ(w->Filter->index(0, TFrm_JPJL::ColName).data().toString(), QStringLiteral("螺纹钢"));
    EXPECT_EQ(w->Filter->index(1, TFrm_JPJL::ColMarket).data().toString(), QString()) << "a missing entry is empty";
    // Reading a map with operator[] would add an empty entry for a missing key. The count shows
    // that filling the grid left the table alone.
    EXPECT_EQ(form->ExchangeNameByCode.count("CF405"), 0u) << "the lookup inserted nothing";

    form->ThemeColors.tableview_content_bg_color = QColor(10, 20, 30);
    form->ApplyThemeToAllForms();
    // The colour 10, 20, 30 is 0a, 14, 1e in hex, the form it takes in the style sheet.
    EXPECT_TRUE(w->cxGrid_JPJL->styleSheet().contains(QStringLiteral("#0a141e")));
}

// What the search edit draws: its background beside the text and the pixel of the text that
// stands out most from it. The typed text must read on its background in every theme.
TEST_F(WizardFixture, TypedTextReadsOnItsBackgroundInEveryTheme)
{
    // An invalid QColor stands for a colour the theme does not give.
    struct Case {
        const char *name;
        QColor background, text;
    };
    const Case cases[] = {
        {"no theme file (background left to the style)", QColor(), TThemeColors().label_bt},
        {"dark", QColor(0x14, 0x15, 0x19), QColor(0xC0, 0xC0, 0xC0)},
        {"light", QColor(0xF5, 0xF6, 0xF8), QColor(0x44, 0x44, 0x44)},
        {"text close to its background", QColor(0xB0, 0xB0, 0xB0), QColor(0xC0, 0xC0, 0xC0)},
        {"no text colour", QColor(0x20, 0x20, 0x20), QColor()},
    };
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    w->Edit_JL->setText(QStringLiteral("RB2405"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form->ThemeColors.panel_tool_bg_color = c.background;
        form->ThemeColors.label_bt = c.text;
        w->ApplyTheme();
        const QImage img = w->Edit_JL->grab().toImage();
        // Compares addresses, which works only while the loop takes the cases by reference.
        if (&c == &cases[0]) {
            QDir().mkpath(VT_BINARY_DIR "/screenshots");
            w->grab().save(VT_BINARY_DIR "/screenshots/wizard_default_theme.png");
        }
        const int y = img.height() / 2;
        // Taken near the right edge at half height, where the short text does not reach, so it is
        // the background as really drawn, even when the theme leaves it to the style.
        const QColor background = img.pixelColor(img.width() - 4, y);
        if (c.background.isValid()) {
            EXPECT_EQ(background, c.background);
        }
        // 1 is the contrast of a colour with itself, the lowest there is.
        double best = 1;
        // Smoothing blends the edges of the letters into the background, so only the strongest
        // pixel tells how well the text reads. The text starts at the left, so half the width is
        // enough.
        for (int x = 0; x < img.width() / 2; ++x)
            for (int row = 2; row < img.height() - 2; ++row)
                best = std::max(best, ContrastRatio(img.pixelColor(x, row), background));
        EXPECT_GE(best, 4.5) << "background " << background.name().toStdString();
        // The theme's own colour has to survive only where it reads well. C0C0C0 on B0B0B0 are two
        // close greys far below 4.5, so there another text colour has to be drawn, and the check
        // above still demands 4.5.
        if (c.text.isValid() && ContrastRatio(c.text, background) >= 4.5) {
            EXPECT_TRUE(w->Edit_JL->styleSheet().contains(c.text.name())) << "a readable theme colour is kept";
        }
    }
}

// Calls the timer's handler directly, so nothing waits for a real timer. The step comes before the
// showing: the first call gives the second contract, cu2406, the next wraps to rb2405, and the
// third goes on to cu2406 again.
TEST_F(ShellFixture, CarouselWalksTheContractsAndWraps)
{
    form->ContractCodeByNumber = {"rb2405", "cu2406"};
    form->ContractCount = 2;
    std::vector<std::string> codes;
    for (int i = 0; i < 3; ++i) {
        form->Timer_CSTimer();
        codes.push_back(dynamic_cast<ShellView *>(form->Frm_KX_M.data())->ViewCode());
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"cu2406", "rb2405", "cu2406"}));
}

TEST_F(WizardFixture, OnlyKeysInTheMainWindowThePopupOrTheAssistantAreRelayed)
{
    form->setGeometry(100, 100, 1000, 700);
    form->show();
    form->Button_Tool_HQ_2Click();
    form->OpenPopZH("rb2405");
    ASSERT_TRUE(form->Frm_PopZH);
    // Without a parent the widget is a window of its own, which neither the main window nor the
    // pop-up contains.
    QWidget stranger; // any other window of the program, such as a dialog
    stranger.show();

    struct Row {
        const char *label;
        QWidget *front;
        bool wizard;
    };
    const Row rows[] = {{"combined pop-up in front", form->Frm_PopZH.data(), true},
                        {"another window in front", &stranger, false},
                        {"main window in front", form.get(), true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // A wizard left from the row before would make the result true whatever the key did.
        if (form->Frm_JPJL)
            form->Frm_JPJL->close();
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(row.front);
        row.front->setFocus();
        form->LastKeyTick = 0;
        QTest::keyClick(row.front, Qt::Key_C);
        QCoreApplication::processEvents();
        EXPECT_EQ(bool(form->Frm_JPJL), row.wizard);
    }
}

TEST_F(ShellFixture, ActivationRestoresAMinimisedWindow)
{
    form->show();
    form->Btn_Form_Min->click();
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
    // The handler is called directly, in place of the activation message the system would send.
    form->WMActivateApp(true);
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
}


// A market listed as the code table lists it (each product's months in order, its main contract
// last) in a wizard a few rows high: narrowing the search from "a" to "ag27" filters away the rows
// the view had scrolled over, and the first row, the one Enter takes, was left above the view.
TEST_F(WizardFixture, TheRowEnterTakesIsTheOneShownAsChosen)
{
    form->setGeometry(100, 100, 1000, 700);
    form->show();
    form->Edit_JPJLClick();
    TFrm_JPJL *w = form->Frm_JPJL;
    ASSERT_NE(w, nullptr);
    std::vector<TWizardRow> rows;
    QStringList listed;
    for (const char *root : {"rb", "hc", "cu", "al", "zn", "ag", "au", "ni"}) {
        QStringList codes;
        // Eight products with 24 months each give 192 rows, far more than the small window can
        // show, so the view has to scroll.
        for (int year : {26, 27})
            for (int month = 1; month <= 12; ++month)
                codes << QStringLiteral("%1%2%3").arg(QLatin1String(root)).arg(year).arg(month, 2, 10, QLatin1Char('0'));
        // Positions 0 to 11 are 2601 to 2612, so 14 is 2703. Moving it keeps the others in order,
        // which makes ag2701 the first match for "ag27" and ag2703 the last.
        codes.move(14, codes.size() - 1); // the main contract, 2703, last
        // Neither pinyin contains an "a", so the first step matches by code alone: al, ag and au,
        // 72 rows in all.
        for (const QString &code : codes)
            rows.push_back({"x", code.toStdString(), "y", std::string(root) == "ag" ? "BY" : "QT"});
        listed << codes;
    }
    w->FillWizardGrid(rows);
    w->resize(254, 200);
    QCoreApplication::processEvents();

    struct Step {
        const char *label;
        std::function<void()> act;
    };
    // Each step goes on from the state the one before left, so their order matters. "ag27" leaves
    // 12 rows. "ag271" leaves three, 2710 to 2712, while the focus was on the last of the twelve.
    // Backspace widens the list again, and clearing brings back all 192 rows.
    const Step steps[] = {
        {"a", [&] { QTest::keyClicks(w->Edit_JL, QStringLiteral("a")); }},
        {"ag", [&] { QTest::keyClicks(w->Edit_JL, QStringLiteral("g")); }},
        {"ag2", [&] { QTest::keyClicks(w->Edit_JL, QStringLiteral("2")); }},
        {"ag27", [&] { QTest::keyClicks(w->Edit_JL, QStringLiteral("7")); }},
        {"down to the last row",
         [&] {
             // The first row is already focused, so 11 presses reach the last of the 12 rows and
             // one more must stay there.
             for (int i = 0; i < 12; ++i)
                 QTest::keyClick(w->Edit_JL, Qt::Key_Down);
         }},
        {"ag271", [&] { QTest::keyClicks(w->Edit_JL, QStringLiteral("1")); }},
        {"back to ag27", [&] { QTest::keyClick(w->Edit_JL, Qt::Key_Backspace); }},
        {"cleared", [&] { w->Edit_JL->clear(); }},
        {"ag27 again", [&] { QTest::keyClicks(w->Edit_JL, QStringLiteral("ag27")); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        step.act();
        QCoreApplication::processEvents();
        // The rows in the code table's order.
        QStringList shown;
        for (int i = 0; i < w->VisibleRows(); ++i)
            shown << w->CodeOfRow(i);
        // Each position has to be greater than the one before. This also catches a repeated code,
        // and one that is not in the list, for which indexOf gives -1.
        int at = -1;
        for (const QString &code : shown) {
            const int next = int(listed.indexOf(code));
            EXPECT_GT(next, at) << code.toStdString() << " out of the code table's order";
            at = next;
        }
        // One row is chosen: the focused one, selected and in sight.
        const int focused = w->FocusedRow();
        ASSERT_GE(focused, 0);
        // Gives one index for each selected row, so a size of 1 means that no earlier selection
        // was left behind.
        const QModelIndexList selected = w->cxGrid_JPJL->selectionModel()->selectedRows(TFrm_JPJL::ColCode);
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front().row(), focused);
        const QRect cell = w->cxGrid_JPJL->visualRect(w->Filter->index(focused, TFrm_JPJL::ColCode));
        // The whole cell has to be inside, so a row cut off at the top or bottom of the view fails
        // too.
        EXPECT_TRUE(w->cxGrid_JPJL->viewport()->rect().contains(cell))
            << w->CodeOfRow(focused).toStdString() << " at " << cell.top() << " outside the view";
    }
    // Copied before Enter, because the pick closes the wizard and w must not be read after that.
    const QString chosen = w->CodeOfRow(w->FocusedRow());
    EXPECT_EQ(chosen, QStringLiteral("ag2701"));
    QTest::keyClick(w->Edit_JL, Qt::Key_Return);
    ASSERT_TRUE(form->Frm_KX_M);
    EXPECT_EQ(dynamic_cast<ShellView *>(form->Frm_KX_M.data())->ViewCode(), chosen.toStdString());
}

// Keys typed in the main window reach the wizard in the order typed: the first one's hand-over
// is posted and can come after the next key has already reached the status-bar edit. A wizard
// left open goes on with its search, the keys behind its text in the order typed.
TEST_F(WizardFixture, TypedKeysReachTheWizardInOrder)
{
    // A null oldSearch means that the row starts without a wizard. Otherwise the new keys go
    // behind the old text: "rb" and then "24" read "rb24".
    struct Row {
        const char *label;
        const char *oldSearch;
        const char *typed;
        const char *reads;
    };
    const Row rows[] = {
        {"no wizard open", nullptr, "cu", "cu"},
        {"a wizard left open with an old search", "rb", "24", "rb24"},
        {"three keys", nullptr, "cf4", "cf4"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        if (row.oldSearch) {
            TFrm_JPJL *w = open();
            ASSERT_NE(w, nullptr);
            QApplication::setActiveWindow(w);
            QTest::keyClicks(w->Edit_JL, QString::fromLatin1(row.oldSearch));
            ASSERT_EQ(w->Edit_JL->text(), QString::fromLatin1(row.oldSearch));
        }
        form->show();
        QApplication::setActiveWindow(form.get());
        form->PageControl_PZ->setFocus();
        form->LastKeyTick = 0;
        const QString typed = QString::fromLatin1(row.typed);
        // The first key is relayed; the others come within the repeat gap and go where the focus
        // now is, before the first key's hand-over has been delivered.
        QTest::keyClick(form->PageControl_PZ, typed.at(0).toLatin1());
        // The focus is asked for anew with each key, since relaying the first one moves it away
        // from the page control.
        for (qsizetype i = 1; i < typed.size(); ++i)
            QTest::keyClick(QApplication::focusWidget(), typed.at(i).toLatin1());
        // Delivers the posted hand-over, after which the wizard has to hold the keys from both
        // places and the status-bar edit none.
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->Frm_JPJL);
        EXPECT_EQ(form->Frm_JPJL->Edit_JL->text().toStdString(), std::string(row.reads));
        EXPECT_TRUE(form->Edit_JPJL->text().isEmpty());
        form->Frm_JPJL->close();
        QCoreApplication::processEvents();
    }
}

// Each theme's title strip: the theme's title colour, with a caption and a close mark that read on it.
TEST_F(WizardFixture, TitleStripFollowsTheTheme)
{
    struct Theme {
        const char *name;
        QColor form, strip, text;
    };
    const Theme themes[] = {
        {"白色", QColor(0xFF, 0xFF, 0xFF), QColor(0xEE, 0xF0, 0xF4), QColor(0x33, 0x33, 0x33)},
        {"黑色", QColor(0x00, 0x00, 0x00), QColor(0x1B, 0x1D, 0x22), QColor(0xD0, 0xD0, 0xD0)},
        {"时尚", QColor(0x12, 0x17, 0x22), QColor(0x1C, 0x22, 0x30), QColor(0xE6, 0xEB, 0xF5)},
        {"经典", QColor(0x00, 0x00, 0x00), QColor(0x10, 0x10, 0x10), QColor(0xC0, 0xC0, 0xC0)},
        {"title colours left out", QColor(0x12, 0x17, 0x22), QColor(), QColor()},
    };
    TFrm_JPJL *w = open();
    ASSERT_NE(w, nullptr);
    const auto bestContrast = [](QWidget *widget, const QColor &ground) {
        const QImage img = widget->grab().toImage();
        double best = 1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                best = std::max(best, ContrastRatio(img.pixelColor(x, y), ground));
        return best;
    };
    // The themes follow one another on the same open wizard. The last one gives no title colours,
    // so it also shows that the strip of the theme before it, 101010, does not stay behind.
    for (const Theme &t : themes) {
        SCOPED_TRACE(t.name);
        form->ThemeColors.form_color = t.form;
        form->ThemeColors.panel_title_color = t.strip;
        form->ThemeColors.panel_title_btn_text_color = t.text;
        form->ApplyThemeToAllForms();
        QCoreApplication::processEvents();
        // Without a title colour the strip takes the form's colour, 121722 in the last case.
        const QColor expected = t.strip.isValid() ? t.strip : t.form;
        const QImage strip = w->Panel_Title->grab().toImage();
        // The label's geometry is relative to its parent, so the point fits an image of the panel.
        // It lies just inside the label's top right corner, away from the letters.
        const QPoint beside = w->Label_Form_Title->geometry().topRight() + QPoint(-2, 1); // the caption's ground
        EXPECT_EQ(strip.pixelColor(beside).name().toStdString(), expected.name().toStdString());
        EXPECT_GE(bestContrast(w->Label_Form_Title, expected), 4.5) << "the caption";
        // The mark is a drawing and not text, so a lower contrast than the caption's is enough.
        EXPECT_GE(bestContrast(w->scGPGlyphButton1, expected), 3.0) << "the close mark";
    }
    QDir().mkpath(VT_BINARY_DIR "/screenshots");
    // The picture shows the last theme of the list, the one without title colours.
    w->grab().save(VT_BINARY_DIR "/screenshots/wizard_title_strip.png");
}
