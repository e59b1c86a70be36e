// The small account windows: password change, rename box, article window, knowledge base.
#include "account/Accounthooks.h"
#include "account/Accountservices.h"
#include "account/Inf.h"
#include "account/Kbbase.h"
#include "account/Pw.h"
#include "account/Zxnr.h"
#include "common/Scopedlock.h"
#include "platform/ErrorLog.h"
#include "platform/FrameStyle.h"
#include "shell/Main.h"
#include "tests/support/Legibility.h"
#include "tests/support/AuditFaults.h"
#include "tests/support/ShrunkMainWindow.h"
#include "tools/demodata/DemoUserDb.h"
#include "widgets/Inputdialog3btn.h"
#include "widgets/Toplevel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVariant>
#include <QWindow>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The demo user database in a temporary folder, a main window signed in as alice, and the
// messages the account layer shows.
class PeripheryTest : public ::testing::Test {
protected:
    // The lambdas are assigned after InstallAccountHooks, so nothing it sets can replace them. A
    // failed ASSERT here ends the set-up, and googletest then skips the test body.
    void SetUp() override
    {
        // The locks outlive a single test, so when several tests run in one process only the first
        // one that finds them missing creates them.
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        ASSERT_TRUE(dir.isValid());
        vt::setErrorLogPath(dir.filePath("error.log").toStdString());
        path = dir.filePath("userdb.sqlite");
        QString error;
        ASSERT_TRUE(writeDemoUserDb(path, "127.0.0.1", 8080, &error)) << error.toStdString();
        settings.Database = path;
        settings.HashIterations = 1000;
        // The passwords go in as plain text, and checkCredentials accepts such a row. That lets
        // the password change test see the stored value turn into one that starts with "pbkdf2".
        exec("INSERT INTO user_vtr8_sy (uname, pw) VALUES ('alice', 'old1'), ('bob', 'old1')");
        form = std::make_unique<TForm1>();
        InstallAccountHooks(*form, settings);
        // Collecting the text in a list keeps a modal box from opening, which would wait for an
        // answer nobody gives.
        AccountServices(*form).Message = [this](const QString &text) { messages << text; };
        form->Hooks.EndOtherCopies = [](qint64) {};
        // Recording the code keeps the test process alive, so a test can check both that the
        // program would end and with which code.
        form->Hooks.EndProcess = [this](int code) { exitCodes.push_back(code); };
        form->UserName = "alice";
    }

    // Runs one statement on a connection of its own and returns the first column of each row, or
    // an empty list for a statement without rows, such as INSERT or DROP. A failure is reported
    // with its SQL but does not stop the test.
    QVariantList exec(const QString &sql)
    {
        QVariantList out;
        {
            // The inner block destroys the query and the connection object before removeDatabase
            // is called; Qt warns that the connection is still in use if either is alive then.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "periphery-side");
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            while (q.next())
                out << q.value(0);
        }
        QSqlDatabase::removeDatabase("periphery-side");
        return out;
    }

    // Declared first and so destroyed last: the folder with the database and the log is still
    // there while the form is torn down.
    QTemporaryDir dir;
    QString path;
    TUserDbSettings settings;
    std::unique_ptr<TForm1> form;
    QStringList messages;
    std::vector<int> exitCodes;
};

// An empty result means the password is accepted. The rows fix the order of the tests as well as
// their limits: four characters with Chinese among them get the Chinese message, and the length is
// taken after trimming, so " abc " counts 3 and is refused while 16 letters with blanks around
// them pass.
TEST(PasswordRule, TrimmedThenLengthCharactersAndEquality)
{
    const QString chinese = QStringLiteral("新密码不能包含中文，请检查！");
    const QString length = QStringLiteral("密码长度必须为4-16位，请检查！");
    const QString invisible = QStringLiteral("新密码不能包含不可见字符，请检查！");
    const QString unequal = QStringLiteral("两次输入的新密码不一致，请检查！");
    const struct {
        const char *newPw, *again;
        QString expected;
    } cases[] = {
        {"abcd", "abcd", {}},
        {"abcdefghijklmnop", "abcdefghijklmnop", {}},
        {"  Ab1!  ", "  Ab1!  ", {}}, // blanks around are trimmed, not refused
        {" abcd", "abcd", {}},        // and count neither for the equality
        {"abcd", "abcd \t", {}},
        {"ab cd", "ab cd", {}},                           // a space inside is part of the password
        {"  abcdefghijklmnop  ", "abcdefghijklmnop", {}}, // nor for the length
        {" abc ", " abc ", length},
        {"abcdefgh ijklmnop", "abcdefgh ijklmnop", length}, // an inner space counts
        {"abc", "abc", length},
        {"abcdefghijklmnopq", "abcdefghijklmnopq", length},
        {"ab\tcd", "ab\tcd", invisible},
        {"密码ab", "密码ab", chinese}, // the Chinese test comes before the length
        {"Abcd", "abcd", unequal},
        {"ab cd", "abcd", unequal},
        {"pass'--", "pass'--", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NewPasswordRefusal(QString::fromUtf8(c.newPw), QString::fromUtf8(c.again)), c.expected) << c.newPw;
    // A NUL would end the C strings of the table, so this case is built by hand. With 5 characters
    // it is within the length limits and can only be refused for the character itself.
    const QString nul = QStringLiteral("abcd") + QChar(0);
    EXPECT_EQ(NewPasswordRefusal(nul, nul), invisible) << "the sign-in refuses it too";
}

TEST_F(PeripheryTest, TheOrangeTitledDialogsReadAsTheAuditReadsThem)
{
    // The close glyph white on the orange title bar, the password boxes' prompts on the white body.
    OpenPasswordDialog(*form);
    // The dialog is a child of the form, which is how findChild reaches it, so the test only hides
    // it at the end and does not delete it.
    QPointer<TFrm_PW> password = form->findChild<TFrm_PW *>();
    ASSERT_TRUE(password);
    password->show();
    auto news = std::make_unique<TFrm_Inf>(*form);
    news->show();
    // Lets the pending show and layout events run first, so that the audit sees both windows as
    // they appear on screen.
    QCoreApplication::processEvents();
    for (const char *window : {"Frm_PW", "Frm_Inf"}) {
        const auto faults = vttest::auditFaults(QString::fromLatin1(window), vt::audit::FaultKind::Contrast);
        EXPECT_TRUE(faults.empty()) << window << ":" << vttest::listFaults(faults);
    }
    EXPECT_EQ(password->Panel_Form->palette().color(QPalette::Window), QColor(Qt::white));
    news->close();
    password->hide();
}

// One dialog goes through all the refused attempts before the accepted one, so the test also shows
// that a refusal leaves the dialog usable. The stored password is checked between the two halves:
// an attempt that was refused on screen but written anyway would be caught there.
TEST_F(PeripheryTest, PasswordChangeChecksTheStoredHashAndChangesOneRow)
{
    OpenPasswordDialog(*form);
    auto *dialog = form->findChild<TFrm_PW *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Edit_UserName->text(), "alice");
    EXPECT_TRUE(dialog->Edit_UserName->isReadOnly());
    EXPECT_EQ(dialog->Edit_PW_Org->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->Edit_PW_New->echoMode(), QLineEdit::Password);

    // The rows with quotes would match a stored row if the old password were pasted into the SQL
    // text. They must be compared as plain values and so count as a wrong password.
    const struct {
        const char *oldPw, *newPw, *again, *message;
    } refused[] = {
        {"wrong", "abcd", "abcd", "原密码输入错误，请检查！"},
        {"' or '1'='1", "abcd", "abcd", "原密码输入错误，请检查！"},
        {"x' OR pw LIKE '%", "abcd", "abcd", "原密码输入错误，请检查！"},
        {"wrong", "a", "b", "原密码输入错误，请检查！"}, // the old password is tested first
        {"old1", "abc", "abc", "密码长度必须为4-16位，请检查！"},
        {"old1", " abc ", " abc ", "密码长度必须为4-16位，请检查！"}, // measured trimmed
        {"old1", "ab\tcd", "ab\tcd", "新密码不能包含不可见字符，请检查！"},
    };
    for (const auto &c : refused) {
        dialog->Edit_PW_Org->setText(QString::fromUtf8(c.oldPw));
        dialog->Edit_PW_New->setText(QString::fromUtf8(c.newPw));
        dialog->Edit_PW_New2->setText(QString::fromUtf8(c.again));
        // Cleared before each click, so a size of 1 means that this very click showed one message,
        // neither none nor two.
        messages.clear();
        dialog->Button_GXPWClick();
        ASSERT_EQ(messages.size(), 1) << c.oldPw;
        EXPECT_EQ(messages.front(), QString::fromUtf8(c.message)) << c.oldPw;
        EXPECT_TRUE(exitCodes.empty());
    }
    TUserDb db(settings, "vtr8");
    EXPECT_EQ(db.checkCredentials("alice", "old1"), TSignInResult::Ok);

    // Typed with blanks around and a space inside: stored trimmed, the space kept.
    dialog->Edit_PW_Org->setText(" old1 ");
    // Trimmed, this is "n3w '--pw", 9 characters, which equals the second box and lies within 4 to
    // 16. The old password is typed with blanks around it too, and must still match the stored
    // "old1".
    dialog->Edit_PW_New->setText("  n3w '--pw ");
    dialog->Edit_PW_New2->setText("n3w '--pw");
    messages.clear();
    dialog->Button_GXPWClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(), QStringLiteral("新密码修改成功，请用新密码重新登陆软件！"));
    EXPECT_EQ(exitCodes, std::vector<int>{9}); // closing the main window ends the program
    EXPECT_EQ(db.checkCredentials("alice", "n3w '--pw"), TSignInResult::Ok);
    // checkCredentials does not trim what it is given, so trying the untrimmed and the space-free
    // spellings shows exactly which text was stored.
    EXPECT_EQ(db.checkCredentials("alice", "  n3w '--pw "), TSignInResult::Refused) << "the blanks are not stored";
    EXPECT_EQ(db.checkCredentials("alice", "n3w'--pw"), TSignInResult::Refused) << "the inner space is";
    EXPECT_EQ(db.checkCredentials("bob", "old1"), TSignInResult::Ok); // the other row is untouched
    EXPECT_TRUE(exec("SELECT pw FROM user_vtr8_sy WHERE uname = 'alice'").value(0).toString().startsWith("pbkdf2"));
}

// Nothing stops the table from holding the same name and password twice. The change must then
// touch neither row, and the user gets the same message as for a wrong old password.
TEST_F(PeripheryTest, PasswordChangeWithTwoMatchingRowsChangesNothing)
{
    exec("INSERT INTO user_vtr8_sy (uname, pw) VALUES ('alice', 'old1')");
    OpenPasswordDialog(*form);
    auto *dialog = form->findChild<TFrm_PW *>();
    dialog->Edit_PW_Org->setText("old1");
    dialog->Edit_PW_New->setText("abcd");
    dialog->Edit_PW_New2->setText("abcd");
    dialog->Button_GXPWClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(), QStringLiteral("原密码输入错误，请检查！"));
    EXPECT_TRUE(exitCodes.empty());
    // The two rows of alice and the one of bob make 3, all still with the plain old password.
    EXPECT_EQ(exec("SELECT COUNT(*) FROM user_vtr8_sy WHERE pw = 'old1'").value(0).toInt(), 3);
}

// Dropping a table makes the next query on it fail. Both paths, the password change and the
// article, must turn that into one message; the wrong-password text would not do, since it does
// not contain the word for database.
TEST_F(PeripheryTest, ADatabaseFailureIsShownNotSwallowed)
{
    exec("DROP TABLE user_vtr8_sy");
    OpenPasswordDialog(*form);
    auto *dialog = form->findChild<TFrm_PW *>();
    dialog->Edit_PW_Org->setText("old1");
    dialog->Edit_PW_New->setText("abcd");
    dialog->Edit_PW_New2->setText("abcd");
    dialog->Button_GXPWClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("数据库"))) << messages.front().toStdString();

    exec("DROP TABLE osr_zx");
    messages.clear();
    form->OpenArticle("2309131612001", 0.4, 0.5);
    ASSERT_EQ(messages.size(), 1);
    // An article window is a top-level widget, so the whole list is searched for one.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TFrm_ZX_NR *>(w), nullptr); // no blank window
}

// A refusal's box belongs to the dialog, and the dialog is the active window again once the box
// has closed: it never drops behind the main window.
TEST_F(PeripheryTest, ARefusalBoxSitsOverTheDialogWhichStaysInFront)
{
    // With no Message function set, a refusal comes up as a real message box, which is what this
    // test has to look at.
    AccountServices(*form).Message = nullptr;
    form->resize(800, 600);
    form->show();
    OpenPasswordDialog(*form);
    auto *dialog = form->findChild<TFrm_PW *>();
    ASSERT_NE(dialog, nullptr);
    // The second round shows that the dialog can still refuse, and still comes back to the front,
    // after a first box has closed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        dialog->Edit_PW_Org->setText("wrong");
        QPointer<QWidget> boxParent;
        QString boxTitle, boxText;
        // The click below does not return until the box is closed, so the timer has to be queued
        // before it. It fires inside the box's own event loop, reads the box and closes it. The
        // locals captured by reference are still alive then, because the click is still running.
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            boxParent = box->parentWidget();
            boxTitle = box->windowTitle();
            // Qt gives the text label of a QMessageBox this object name.
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                boxText = label->text();
            box->close();
        });
        dialog->Button_GXPWClick();
        EXPECT_EQ(boxParent.data(), dialog);
        EXPECT_EQ(boxTitle, QStringLiteral("修改密码"));
        EXPECT_EQ(boxText, QStringLiteral("原密码输入错误，请检查！"));
        // The window activation that follows the closing of the box arrives as events, which must
        // be handled before the active window is asked for.
        QApplication::processEvents();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(QApplication::activeWindow(), dialog);
    }
}

// The password boxes on the dialog's white body: the base style's grey outline is 2:1 on white;
// the terminal's style frames each box 3:1.
TEST_F(PeripheryTest, PasswordBoxesAreFramedOnTheWhiteBody)
{
    // The name is kept and not the pointer, because QApplication owns its style and deletes it
    // when another one is set.
    const QString base = QApplication::style()->name();
    form->resize(800, 600);
    form->show();
    OpenPasswordDialog(*form);
    auto *dialog = form->findChild<TFrm_PW *>();
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char *name;
        bool terminalStyle;
    } cases[] = {{"the base style alone", false}, {"the terminal's style", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case sets Fusion outright, so its result does not depend on the style the
        // application happened to start with.
        QApplication::setStyle(c.terminalStyle ? vt::createTerminalStyle()
                                               : QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::processEvents();
        const auto faults = vttest::auditFaults(QStringLiteral("Frm_PW"), vt::audit::FaultKind::Control);
        std::vector<std::string> faint;
        // A fault names its widget by a path with slashes, and only the last part is kept for
        // comparison with the names of the boxes.
        for (const vt::audit::Fault &f : faults)
            faint.push_back(f.widget.section(QLatin1Char('/'), -1).toStdString());
        // The plain style must be reported for all three boxes. This shows that the audit can see
        // a faint frame, without which the empty result for the terminal's style would prove
        // little.
        if (c.terminalStyle) {
            EXPECT_TRUE(faults.empty()) << vttest::listFaults(faults);
        } else {
            for (const char *box : {"Edit_PW_Org", "Edit_PW_New", "Edit_PW_New2"})
                EXPECT_NE(std::find(faint.begin(), faint.end(), box), faint.end()) << box;
        }
    }
    QApplication::setStyle(QStyleFactory::create(base));
    dialog->close();
}

// An empty result means the name is accepted. The count is taken after trimming and by characters,
// not bytes: seven Chinese characters pass just as seven digits do, and a name of blanks only
// counts as 0.
TEST(RenameRule, TwoToSevenCharactersOfAnyKindThatGbkCanHold)
{
    const QString tooShortOrLong = QStringLiteral("请输入2-7位中文名称！");
    // U+9FB0 is an ideograph that GBK has no code for.
    const QString outsideGbk = QStringLiteral("黑") + QChar(0x9FB0);
    const struct {
        const char *row;
        QString name;
        bool ok;
    } cases[] = {
        {"two Chinese", QStringLiteral("黑色"), true},
        {"seven Chinese", QStringLiteral("黑色系商品期货"), true},
        {"blanks around do not count", QStringLiteral("  有色金属  "), true},
        {"two Latin letters", QStringLiteral("ab"), true},
        {"Chinese and a digit", QStringLiteral("黑色2"), true},
        {"Chinese and a Latin letter", QStringLiteral("页面A"), true},
        {"seven digits", QStringLiteral("1234567"), true},
        {"punctuation counts too", QStringLiteral("a-b"), true},
        {"a space inside counts too", QStringLiteral("黑 色"), true},
        {"one Chinese", QStringLiteral("黑"), false},
        {"one Latin letter", QStringLiteral("a"), false},
        {"eight Chinese", QStringLiteral("黑色系商品期货组"), false},
        {"eight mixed", QStringLiteral("abc黑色1234"), false},
        {"blanks only", QStringLiteral("   "), false},
        {"empty", QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RenameRefusal(c.name), c.ok ? QString() : tooShortOrLong) << c.row;
    // Long enough, yet GBK cannot hold it, or it hides a control character: refused with its own reason.
    for (const QString &name : {outsideGbk, QStringLiteral("黑\u0007色")}) {
        // These names have 2 and 3 characters, so the length rule lets them through and the
        // refusal has to come from another rule with another text.
        EXPECT_FALSE(RenameRefusal(name).isEmpty());
        EXPECT_NE(RenameRefusal(name), tooShortOrLong);
    }
}

// Answer 1 hands back the typed name, trimmed; 2 and 0 leave the caller's string as it was,
// whatever was typed.
TEST(RenameBox, AnswersAndTheNameThatComesBack)
{
    QStringList refusals;
    // The replacement below captures nothing and reaches the list through this static pointer. It
    // is set anew on each run, since the list is local to the test.
    static QStringList *seen = nullptr;
    seen = &refusals;
    const auto original = TFrm_InputBox::ShowRefusal;
    TFrm_InputBox::ShowRefusal = [](QWidget *, const QString &text) { *seen << text; };
    const struct {
        const char *typed;
        const char *button;
        int answer;
        const char *name;
    } cases[] = {
        {"  有色金属 ", "btnConfirm", 1, "有色金属"},
        {"有色金属", "btnKeepOriginal", 2, "原名称"},
        {"有色金属", "btnCancel", 0, "原名称"},
    };
    for (const auto &c : cases) {
        QString name = QStringLiteral("原名称");
        // InputBox3Btn returns only when the box has been answered, so the typing and the click
        // are queued first and run inside the box's event loop.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<TFrm_InputBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->edtInput->setText(QString::fromUtf8(c.typed));
            box->findChild<QPushButton *>(c.button)->click();
        });
        EXPECT_EQ(InputBox3Btn(QStringLiteral("是否修改 全景图页面 名称"), QStringLiteral("请输入2-7位中文名："), name), c.answer)
            << c.button;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.button;
    }
    // A refused name keeps the box open; closing it then answers 0 and leaves the name alone.
    QString name = QStringLiteral("原名称");
    // One character is below the minimum of 2, so the confirm click is refused. The replaced
    // ShowRefusal returns at once, which lets the same callback check that the box is still open
    // and then close it.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<TFrm_InputBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->edtInput->setText(QStringLiteral("黑"));
        box->btnConfirm->click();
        EXPECT_TRUE(box->isVisible());
        box->close();
    });
    EXPECT_EQ(InputBox3Btn("c", "p", name), 0);
    EXPECT_EQ(name, QStringLiteral("原名称"));
    // A single entry also shows that the three answers before this raised no refusal.
    EXPECT_EQ(refusals, QStringList{QStringLiteral("请输入2-7位中文名称！")});
    // ShowRefusal is static and outlives the test. Left in place, the replacement would write to a
    // list that no longer exists.
    TFrm_InputBox::ShowRefusal = original;
}

// Scripts must go with their content and in either letter case, an embed turns into a link the
// reader can follow, and an iframe vanishes together with its address. The paragraphs around them
// stay.
TEST(ArticlePage, ScriptsAreDroppedAndMediaBecomeLinks)
{
    const QString html = QStringLiteral(
        "<p>before</p><script>document.title='owned'</script><SCRIPT src='x.js'></SCRIPT>"
        "<embed src=\"https://video.example/tutorial.mp4\" width=800><p>after</p>"
        "<iframe src='file:///etc/passwd'></iframe>");
    const QString shown = ArticleHtmlForDisplay(html);
    EXPECT_FALSE(shown.contains("owned"));
    EXPECT_FALSE(shown.contains("x.js"));
    EXPECT_TRUE(shown.contains("<a href=\"https://video.example/tutorial.mp4\">"));
    EXPECT_FALSE(shown.contains("passwd"));
    EXPECT_TRUE(shown.contains("before") && shown.contains("after"));

    TArticleBrowser browser;
    // An invalid QVariant means that nothing was loaded. The browser refuses a local file as well
    // as a web page, so an article cannot pull in either one by naming it.
    EXPECT_FALSE(browser.loadResource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isValid());
    EXPECT_FALSE(browser.loadResource(QTextDocument::HtmlResource, QUrl("http://example.com/")).isValid());
}

// Values below 2 are fractions of the screen: 0.4 of 1920 is 768, and 1.99 of 1920 is 3820.8, cut
// to 3820. At 2 they become pixels, and both sides are read the same way: with a height of 2.0,
// the width of 0.5 is half a pixel and is cut to 0.
TEST(ArticlePage, WindowSizes)
{
    const struct {
        double w, h;
        QSize expected;
    } cases[] = {
        {0.4, 0.5, {768, 540}},
        {1150, 750, {1150, 750}},
        {0.5, 2.0, {0, 2}},
        {1.99, 1.0, {3820, 1080}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ArticleWindowSize(c.w, c.h, {1920, 1080}), c.expected) << c.w << " x " << c.h;
}

TEST_F(PeripheryTest, ArticleWindowShowsTheStoredArticleWithoutItsScript)
{
    exec("INSERT INTO osr_zx VALUES ('1700000000001', '带脚本的文章', "
         "'<p>正文</p><script>alert(1)</script><embed src=\"https://v.example/a.mp4\">')");
    form->OpenArticle("1700000000001", 600, 520);
    TFrm_ZX_NR *w = nullptr;
    // OpenArticle returns nothing the test uses, so the window is looked up among the top-level
    // widgets.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *a = qobject_cast<TFrm_ZX_NR *>(top))
            w = a;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Label_Form_Title->text(), QStringLiteral("带脚本的文章"));
    EXPECT_EQ(w->size(), QSize(600, 520));
    const QString text = w->scWebBrowser1->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("正文")));
    EXPECT_FALSE(text.contains("alert"));
    EXPECT_TRUE(w->Panel_Bot->isVisible()); // the page embeds media
    w->ToggleMaximized();
    EXPECT_TRUE(w->Maximized);
    w->ToggleMaximized();
    EXPECT_FALSE(w->Maximized);
    // The window is not a member of the fixture, and one left open would be found by a later
    // search of the top-level widgets.
    delete w;
}

// Where there is no article to show (a "?" without one, or an id the database does not hold) the
// window says so in one short line, in a window the size of that line: not an empty page at an
// article's size, and no internal number.
TEST_F(PeripheryTest, WithoutAnArticleTheWindowSaysSoInOneShortLine)
{
    const struct {
        const char *what;
        const char *id;
        const char *line;
    } cases[] = {
        {"id the database does not hold", "2309131612006", "暂无此教程内容。"},
        {"a \"?\" without an article", "", "此处暂无说明文章。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The caller asks for 600 by 520 in both cases, so the small limits checked below show
        // that the window drops the requested size when it has only a line to show.
        form->OpenArticle(c.id, 600, 520);
        QCoreApplication::processEvents();
        QPointer<TFrm_ZX_NR> w;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *a = qobject_cast<TFrm_ZX_NR *>(top))
                w = a;
        ASSERT_TRUE(w);
        const QString text = w->scWebBrowser1->toPlainText().trimmed();
        EXPECT_EQ(text.toStdString(), c.line);
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d")))) << "no internal number";
        EXPECT_TRUE(w->Btn_Form_Close->isVisible());
        // The line reads whole on one line, and the window is not much more than it.
        EXPECT_EQ(w->scWebBrowser1->document()->lineCount(), 1);
        EXPECT_LT(w->width(), 400);
        EXPECT_LT(w->height(), 140);
        // Deleted before the next round, where the search might otherwise pick up this window
        // again.
        delete w.data();
    }
}

// An article belongs to the main window for the window manager, which keeps it above that window;
// so it must lie on the screen clear of the main window's shrink, grow and close, whatever size
// its caller asks for.
TEST_F(PeripheryTest, AnArticleStaysOverTheMainWindowClearOfItsTitleControls)
{
    exec("INSERT INTO osr_zx VALUES ('1700000000002', '长文', '<p>正文</p>')");
    const QRect avail = vt::ownerScreen(form.get())->availableGeometry();
    const QRect controls = vttest::shrinkToCornerAndFindTitleControls(*form);
    // An empty rectangle intersects nothing, so without this check the test below would pass even
    // if the controls had not been found.
    ASSERT_FALSE(controls.isEmpty());
    // These include a width and a height of 1150, larger than many screens have room for, and one
    // size given as fractions of the screen.
    const struct {
        const char *name;
        double width, height;
    } cases[] = {
        {"video tutorial", 1150, 750}, {"side panel help", 750, 1150}, {"help button", 600, 520}, {"help page", 0.4, 0.5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form->OpenArticle("1700000000002", c.width, c.height);
        QCoreApplication::processEvents();
        QPointer<TFrm_ZX_NR> w;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *a = qobject_cast<TFrm_ZX_NR *>(top))
                w = a;
        ASSERT_TRUE(w);
        ASSERT_NE(w->windowHandle(), nullptr);
        // The transient parent is what tells the window manager which window this one belongs to.
        // It is kept on the native window, hence the check for a handle just before.
        EXPECT_EQ(w->windowHandle()->transientParent(), form->windowHandle()) << "owned by the main window";
        // The frame geometry includes the title bar and borders, which could cover the controls
        // even where the contents do not.
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(avail.contains(frame)) << "on the screen";
        EXPECT_FALSE(frame.intersects(controls))
            << "article " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " over the main window's controls " << controls.x() << "," << controls.y() << " " << controls.width()
            << "x" << controls.height();
        // Keeps the window from avoiding the controls by shrinking to a sliver. On a screen 1920
        // wide the limit is 400; on one 900 wide it is 300.
        EXPECT_GE(w->width(), std::min(400, avail.width() / 3)) << "still a readable page";
        delete w.data();
    }
}

// A piece between two markers that is wholly empty is dropped, but one that holds only a line
// break stays as an empty template. One break next to a marker or at the start goes, so
// "\r\n\r\nx" keeps its second. CR and LF together stay inside a template, whereas either one
// alone splits it.
TEST(KnowledgeBaseTemplates, SplitRules)
{
    const struct {
        const char *name;
        QString stored;
        QStringList expected;
    } cases[] = {
        {"marker between line breaks", "a\r\n{{br}}\r\nb", {"a", "b"}},
        {"line breaks inside stay", "a\r\nb{{br}}c", {"a\r\nb", "c"}},
        {"two markers in a row", "a{{br}}{{br}}b", {"a", "b"}},
        {"only a line break between markers", "a{{br}}\r\n{{br}}b", {"a", "", "b"}},
        {"one leading break dropped", "\r\n\r\nx", {"\r\nx"}},
        {"no marker", "one\r\ntemplate", {"one\r\ntemplate"}},
        {"lone LF and CR split", "a\nb\rc", {"a", "b", "c"}},
        {"empty", "", {}},
        {"outside GBK kept",
         QStringLiteral("分析") + QString::fromUcs4(U"\U00020000") + "{{br}}b",
         {QStringLiteral("分析") + QString::fromUcs4(U"\U00020000"), "b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitTemplates(c.stored), c.expected) << c.name;
}

// In SQL's LIKE, "_" stands for any one character and "%" for any run of them. The entry jsx_1 is
// there to be matched by "js_" if the underscore were taken that way, and "%" would bring back all
// the entries instead of none.
TEST_F(PeripheryTest, KnowledgeBaseBindsIdsAndMatchesPrefixesLiterally)
{
    exec("INSERT INTO ai_kbdata VALUES ('jsx_1', '技术', 'X', '不应出现', 'x'), "
         "('js_2', '技术', 'J2', '第二', 'a{{br}}b'), ('xw1', '席位', 'XW', '席位条目', 'w')");
    TUserDb db(settings, "vtr8");
    std::vector<QString> ids;
    for (const TKbEntry &e : db.readKbEntries("js_"))
        ids.push_back(e.ParamId);
    EXPECT_EQ(ids, (std::vector<QString>{"js_demo_1", "js_2"}));
    EXPECT_EQ(db.readKbEntries("xw").size(), 1u);
    // Called without a prefix it returns all the entries: the three inserted above and the demo
    // database's own js_demo_1.
    EXPECT_EQ(db.readKbEntries().size(), 4u);
    EXPECT_TRUE(db.readKbEntries("%").empty());
    EXPECT_EQ(db.readKbTemplates("js_2"), "a{{br}}b");
    // Taken as a plain id, the quoted text matches no entry, and an unknown id gives empty text.
    EXPECT_EQ(db.readKbTemplates("' or '1'='1"), "");

    TFrm_KB_Base kb(settings, "vtr8");
    ASSERT_EQ(kb.cxGrid1->topLevelItemCount(), 2); // 技术 and 席位
    QTreeWidgetItem *tech = kb.cxGrid1->topLevelItem(0);
    EXPECT_EQ(tech->text(0), QStringLiteral("技术"));
    // The group holds js_demo_1, jsx_1 and js_2, since rows are grouped by their second column and
    // not by the prefix of the id.
    ASSERT_EQ(tech->childCount(), 3);
    // EntryClicked takes no argument, so the row has to be made current first. Its stored text
    // "a{{br}}b" then fills the second list with two templates.
    kb.cxGrid1->setCurrentItem(tech->child(2));
    kb.EntryClicked();
    ASSERT_EQ(kb.cxGrid2->count(), 2);
    EXPECT_EQ(kb.cxGrid2->item(1)->text(), "b");
    kb.findChild<QPushButton *>("btn3")->click();
    EXPECT_EQ(kb.cxGrid1->topLevelItem(0)->childCount(), 2);
}

TEST_F(PeripheryTest, KnowledgeBaseOpensOnScreenClosableWithItsSelectedRowDarkOnYellow)
{
    OpenKnowledgeBase(settings, "vtr8", form.get());
    // Held in a QPointer because the window deletes itself when closed, and the last check of the
    // test reads whether it has.
    QPointer<TFrm_KB_Base> kb = form->findChild<TFrm_KB_Base *>();
    ASSERT_TRUE(kb);
    QCoreApplication::processEvents();
    EXPECT_EQ(vt::shownTitle(kb), QStringLiteral("AI知识库"));
    EXPECT_TRUE(vt::ownerScreen(form.get())->availableGeometry().contains(kb->frameGeometry()));

    ASSERT_GT(kb->cxGrid1->topLevelItemCount(), 0);
    QTreeWidgetItem *group = kb->cxGrid1->topLevelItem(0);
    ASSERT_GT(group->childCount(), 0);
    kb->cxGrid1->setCurrentItem(group->child(0));
    // Qt styles may paint a selected row in other colours once its list loses the focus, so both
    // states are checked.
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "list focused" : "focus elsewhere");
        if (focused)
            kb->cxGrid1->setFocus();
        else
            kb->btn1->setFocus();
        QCoreApplication::processEvents();
        const QRect row = kb->cxGrid1->visualItemRect(group->child(0));
        const QImage image = kb->cxGrid1->viewport()->grab().toImage();
        // Taken near the right edge at half height, away from the start of the text, so that it
        // gives the fill and not a letter.
        const QColor fill = image.pixelColor(row.right() - 2, row.center().y());
        EXPECT_EQ(fill, QColor(Qt::yellow));
        // The darkest pixel of the row is its text: it must read on the yellow.
        QColor darkest = fill;
        // Smoothed letter edges blend into the fill, so the darkest pixel comes closest to the
        // true text colour. The search starts from the fill itself, so a row without visible text
        // gives a contrast of 1 and fails.
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (image.pixelColor(x, y).lightness() < darkest.lightness())
                    darkest = image.pixelColor(x, y);
        EXPECT_GE(ContrastRatio(darkest, fill), 7.0) << darkest.name().toStdString();
    }

    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    // Saving an image does not create missing folders, so the folder is made first. The picture is
    // for people to look at, and no check depends on it.
    QDir().mkpath(out);
    kb->grab().save(out + QStringLiteral("/account_knowledge_base.png"));
    vttest::expectLegible(kb, "the knowledge base");
    // Closable where no window manager draws a frame.
    auto *close = kb->findChild<QAbstractButton *>(QStringLiteral("Btn_Form_Close"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    close->click();
    // A deleteLater is not carried out by processEvents at this level, outside a running event
    // loop, so the deferred deletion is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kb);
}

} // namespace
