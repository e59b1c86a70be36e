// Window chrome, status bar, toolbar settings, close and restart, the small windows and links.
#include "ShellTestSupport.h"
#include "data/Bulkload.h"
#include "shell/About.h"
#include "shell/Feedstatus.h"
#include "shell/ProcessControl.h"
#include "shell/WebLink.h"
#include "tests/support/Legibility.h"
#include "widgets/CircledProgress.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// All rows run on one window, one after the other. That works because the buttons in the rows that
// keep a default are given a numeric value by no earlier row, so they still stand as the window
// created them.
TEST_F(ShellFixture, ToolbarVisibilityFollowsTheSettingsFile)
{
    struct Row {
        const char *label;
        // Empty means that there is no config.ini at all, which is a different case from a file
        // that lacks the key.
        QByteArray ini;
        const char *button;
        bool visible;
    };
    const Row rows[] = {
        {"1 shows", "[main_toolbar]\nJS_1=1\n", "Button_Tool_JS_1", true},
        {"0 hides", "[main_toolbar]\nRD_2=0\n", "Button_Tool_RD_2", false},
        {"2 shows", "[main_toolbar]\nGD_4=2\n", "Button_Tool_GD_4", true},
        {"-1 shows", "[main_toolbar]\nZX_1=-1\n", "Button_Tool_ZX_1", true},
        {"0.0 hides", "[main_toolbar]\nHQ_2=0.0\n", "Button_Tool_HQ_2", false},
        {"missing key keeps the default (shown)", "[main_toolbar]\nJS_1=1\n", "Button_Tool_YM_3", true},
        {"missing key keeps the default (hidden)", "[main_toolbar]\nJS_1=1\n", "Button_Tool_RD_1", false},
        {"malformed value keeps the default", "[main_toolbar]\nHQ_3=yes\n", "Button_Tool_HQ_3", true},
        {"empty value keeps the default", "[main_toolbar]\nJS_4=\n", "Button_Tool_JS_4", false},
        {"no file keeps every default", "", "Button_Tool_HQ_1", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        if (row.ini.isEmpty())
            QFile::remove(dir.path() + QStringLiteral("/cfg/config.ini"));
        else
            writeConfig("config", row.ini);
        form->ApplyToolbarVisibility();
        // isHidden reads the button's own flag. isVisible would also be false whenever a parent is
        // not shown, and so could not tell the rows apart.
        EXPECT_EQ(!form->ToolButton(QString::fromLatin1(row.button))->isHidden(), row.visible);
    }
}

// Hiding the strip must not touch the buttons' own flags: JS_1 set to 1 and RD_2 set to 0 have to
// read the same after the strip has gone and come back.
TEST_F(ShellFixture, ToolbarStripHidesAndShowsWithTheSameButtons)
{
    writeConfig("config", "[main_toolbar]\nJS_1=1\nRD_2=0\n");
    form->ApplyToolbarVisibility();
    form->findChild<QAction *>(QStringLiteral("dxBarLargeButton8"))->trigger();
    EXPECT_TRUE(form->Panel_Tool->isHidden());
    form->findChild<QAction *>(QStringLiteral("dxBarLargeButton10"))->trigger();
    EXPECT_FALSE(form->Panel_Tool->isHidden());
    EXPECT_FALSE(form->ToolButton(QStringLiteral("Button_Tool_JS_1"))->isHidden());
    EXPECT_TRUE(form->ToolButton(QStringLiteral("Button_Tool_RD_2"))->isHidden());
}

// Each row first forces the logo to a known state, then applies the setting. The two absent rows
// start from opposite states and end where they began, which shows that a missing key changes
// nothing instead of falling back to a fixed default.
TEST_F(ShellFixture, LeftLogoSetting)
{
    struct Row {
        const char *value;
        bool before;
        bool after;
    };
    const Row rows[] = {{"0", true, false},    {"1", false, true},      {"2.5", false, true},
                        {nullptr, true, true}, {nullptr, false, false}, {"abc", false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(absent)");
        // For an absent value an empty file is written, so the key of the row before does not
        // linger.
        writeConfig("config2", row.value ? QByteArray("[main_win]\nshow_leftlog=") + row.value + "\n" : QByteArray());
        form->Btn_Form_Logo->setVisible(row.before);
        form->ApplyLeftLogoSetting();
        EXPECT_EQ(!form->Btn_Form_Logo->isHidden(), row.after);
    }
}

TEST_F(ShellFixture, MaximiseFillsTheWorkAreaAndRestoreReturnsToTheBoundsBefore)
{
    form->setGeometry(100, 80, 900, 600);
    form->show();
    // Read back after show, since the platform may place the window elsewhere than setGeometry
    // asked.
    const QRect before = form->geometry();
    QTest::mouseDClick(form->Panel_Title, Qt::LeftButton);
    EXPECT_TRUE(form->FormMaximized);
    // The bounds are saved at the moment of filling; every later restore in this test returns to
    // them.
    EXPECT_EQ(form->RestoreBounds, before);
    EXPECT_EQ(form->geometry(), form->screen()->availableGeometry());
    EXPECT_TRUE(form->SizeBox_Form->isHidden());
    // The move happens while the window is filled, so it must not leak into the saved bounds:
    // restoring goes back to the first place, not to one shifted by 30 and 20.
    form->move(form->pos() + QPoint(30, 20)); // dragged while filled
    // The user label lies on the title bar and takes the mouse itself, so a double click on it has
    // to toggle the window just as one on the bare panel does.
    QTest::mouseDClick(form->Label_Titile_User, Qt::LeftButton);
    EXPECT_FALSE(form->FormMaximized);
    EXPECT_EQ(form->geometry(), before);
    EXPECT_FALSE(form->SizeBox_Form->isHidden());
    form->Btn_Form_Max->click();
    EXPECT_TRUE(form->FormMaximized);
    form->Btn_Form_Max->click();
    EXPECT_EQ(form->geometry(), before);
}

TEST_F(ShellFixture, BusyPanelFollowsTheWindowSizeAndSidePanelToggles)
{
    form->show();
    form->resize(1200, 1000);
    // The panel's left edge depends on the width alone: 1200 * 0.46 = 552, less 200 gives 352. At
    // a height of 1000 the top is 260.
    EXPECT_EQ(form->Panel_Progress->pos(), QPoint(int(1200 * 0.46 - 200), 260));
    ASSERT_TRUE(form->Panel_Size->isVisible());
    const int pagesWidth = form->PageViewer_Main->width();
    form->Button_Status_qyb->click();
    EXPECT_FALSE(form->Panel_Size->isVisible());
    // Hiding leaves the width at 229, so the panel can come back at the same size.
    EXPECT_EQ(form->Panel_Size->width(), 229);
    // The layout hands the freed width to the pages in a posted event; without this turn of the
    // loop the old width would still be read.
    QCoreApplication::processEvents();
    EXPECT_GT(form->PageViewer_Main->width(), pagesWidth);
    form->Button_Status_qyb->click();
    EXPECT_TRUE(form->Panel_Size->isVisible());
}

TEST_F(ShellFixture, ClockShowsTimeAndWeekday)
{
    // The timer's handler is called directly, so the test neither waits for a tick nor depends on
    // one.
    form->Timer_NewTimeTimer();
    const QString text = form->Label_NewTime->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d 周[一二三四五六日]$")).match(text).hasMatch())
        << text.toStdString();
}

// The news line's steps, five a second, show the clock's new second as soon as they see it, so
// it is painted in their repaint: here the clock's own timer never fires.
TEST_F(ShellFixture, NewsLineStepsKeepTheClock)
{
    // With the clock's own timer stopped and the label emptied, a matching text can only have been
    // put there by the news steps.
    form->Timer_NewTime->stop();
    form->Label_NewTime->setText(QString());
    form->Timer_ZX->start();
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d 周[一二三四五六日]$"));
    QString text;
    QElapsedTimer waited;
    waited.start();
    // At five steps a second the next second is seen within little more than one second; the
    // three-second limit leaves room for a slow machine and ends the loop if the text never comes.
    while (!clock.match(text).hasMatch() && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        text = form->Label_NewTime->text();
    }
    form->Timer_ZX->stop();
    EXPECT_TRUE(clock.match(text).hasMatch()) << text.toStdString();
}

// The same button is pressed twice, first with the question answered no, then yes. The recorders
// keep everything from both presses, so the final lists also cover the first one.
TEST_F(ShellFixture, CloseAsksFirstAndEndsThisProgramWithCode9)
{
    answer = false;
    form->show();
    form->Btn_Form_Close->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("确定要退出软件吗|关闭确认"));
    EXPECT_TRUE(endCodes.empty());
    EXPECT_TRUE(form->isVisible());

    answer = true;
    form->Btn_Form_Close->click();
    // A single entry after two presses shows that the refused close ended no other copy. The 0
    // means that no process is spared, unlike a restart, which passes the new copy's id.
    EXPECT_EQ(spared, std::vector<qint64>{0}) << "other copies of this program end";
    EXPECT_EQ(endCodes, std::vector<int>{9});
}

// In production the process ends here, but with the recorder in place FormClose returns, so its
// stopping of the worker can be observed.
TEST_F(ShellFixture, CloseStopsTheRefreshThreadsWhenTheProcessGoesOn)
{
    std::atomic<int> passes{0};
    // Set before the thread starts, because the loop tests it first and would otherwise finish
    // without a pass.
    form->BcRunning = true;
    // The lambda holds references to passes and to the fixture's window. passes dies with the test
    // body, before TearDown, so the thread must have ended by then.
    form->IdThread_BC = std::make_unique<TWorkerThread>([&](TWorkerThread &t) {
        while (form->BcRunning && !t.Terminated()) {
            ++passes;
            t.WaitSlices(5, 1);
        }
    });
    form->IdThread_BC->Start();
    form->FormClose(); // the recorder stands in for the end of the process
    EXPECT_FALSE(form->BcRunning);
    // Checked straight after FormClose returns: clearing the flag is not enough, the thread must
    // also have come to its end.
    EXPECT_FALSE(form->IdThread_BC->Running());
}

// Three presses of restart: the new copy fails to start, it starts, and the user declines. Only
// the second may end anything, since ending this copy before another runs would leave the user
// with none.
TEST_F(ShellFixture, RestartThatCannotStartTheNewCopyLeavesThisOneRunning)
{
    form->Hooks.StartProcess = [](const QString &, qint64 *) { return false; };
    form->btn_restartClick();
    EXPECT_EQ(questions.back(), QStringLiteral("确定要重启软件吗|重启确认"));
    EXPECT_TRUE(endCodes.empty());
    EXPECT_TRUE(spared.empty());
    // The failed start is not silent: it leaves an entry in the error log under this tag.
    EXPECT_NE(logText().find("<main - restart>"), std::string::npos);

    QString started;
    // Stands in for a successful start. The id written through pid is what the window must pass on
    // as the one to spare; otherwise ending the other copies would also end the one just started.
    form->Hooks.StartProcess = [&](const QString &program, qint64 *pid) {
        started = program;
        *pid = 4242;
        return true;
    };
    form->btn_restartClick();
    EXPECT_EQ(started, vt::programPath());
    EXPECT_EQ(spared, std::vector<qint64>{4242}) << "the new copy is spared";
    EXPECT_EQ(endCodes, std::vector<int>{9});

    answer = false;
    // The 9 from the successful restart is still in the list and would hide whether the declined
    // one added another.
    endCodes.clear();
    form->btn_restartClick();
    EXPECT_TRUE(endCodes.empty());
}

TEST(ProcessControl, FindsAndEndsOnlyCopiesOfThisExecutable)
{
    // A forked child runs the same executable, so it counts as another copy of this program.
    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    // The child never leaves this loop, so only the parent runs the rest of the test.
    if (copy == 0) {
        for (;;)
            ::pause();
    }
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // exec returns only on failure; _exit then ends the child at once, before it can go on as a
    // second run of this test.
    if (other == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // The exec of the other child may take a moment to show its new executable.
    for (int i = 0; i < 200; ++i) {
        // Until its exec takes effect, the second child is still a copy of this executable and is
        // rightly listed. The loop gives it up to 200 waits of 5 ms, one second in all.
        const auto pids = vt::OtherCopiesOfThisProgram();
        if (std::find(pids.begin(), pids.end(), other) == pids.end())
            break;
        ::usleep(5000);
    }
    const auto pids = vt::OtherCopiesOfThisProgram();
    EXPECT_NE(std::find(pids.begin(), pids.end(), copy), pids.end());
    EXPECT_EQ(std::find(pids.begin(), pids.end(), other), pids.end());
    // The calling process is not one of its own other copies; ending the list must not end the
    // caller.
    EXPECT_EQ(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    // The optional argument is the id to leave out, as a restart does with the copy it has just
    // started.
    const auto spared = vt::OtherCopiesOfThisProgram(copy);
    EXPECT_EQ(std::find(spared.begin(), spared.end(), copy), spared.end());

    EXPECT_TRUE(vt::EndProcesses({copy}, 5000));
    int status = 0;
    // The ended child stays in the process table until its parent collects it; waitpid does that
    // and also tells how it ended.
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The child was killed by signal 9 and did not exit with a code of 9.
    EXPECT_EQ(WTERMSIG(status), 9);
    ::kill(other, SIGKILL);
    ::waitpid(other, &status, 0);
    EXPECT_FALSE(vt::GetExeFileName().empty());
}

TEST_F(ShellFixture, AboutBoxesCloseThemselvesAndTheGlobalNamesTheNewest)
{
    // Set before the boxes open, because both values are checked in the texts of the second box.
    form->UserName = "demo";
    form->CompanyLine = "Veltrane";
    form->LarButton_AboutClick();
    // QPointer turns null when the box is deleted, so closing can be checked without reading freed
    // memory.
    QPointer<TFrm_About> first = Frm_About;
    form->scButton_R2->click();
    QPointer<TFrm_About> second = Frm_About;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->Label_ProductCH->text(), QStringLiteral("Veltrane8商品期货软件"));
    EXPECT_EQ(second->Memo_ZH->toPlainText(), QStringLiteral("用户名：demo"));
    EXPECT_EQ(second->Label_Build->text(), QStringLiteral(" build 2025022501"));
    EXPECT_EQ(second->size(), QSize(584, 335));
    first->Btn_Form_Close->click();
    // The closed box is deleted through a deferred event, which has to be delivered explicitly
    // because the test runs outside an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    // Closing the older box must not clear the global, which by now names the newer one.
    EXPECT_EQ(Frm_About, second);
    second->Btn_Form_Close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Frm_About) << "no dangling pointer to a closed box";
}

TEST_F(ShellFixture, UpdateLogMarksItselfShownOnlyAfterAFetch)
{
    std::vector<std::string> fetched;
    std::vector<std::string> shownText;
    form->UrlStem = "example";
    // A fetch that throws comes before both the window and the setting. The error passes through
    // to the caller and showlog stays 0, so the log is still due next time.
    form->Hooks.FetchUpdateLog = [&](TForm1 &, const std::string &url) -> std::string {
        fetched.push_back(url);
        throw std::runtime_error("unreachable");
    };
    form->Hooks.ShowLogWindow = [&](TForm1 &, const QString &title, const std::string &text) {
        EXPECT_EQ(title, QStringLiteral("升级日志"));
        shownText.push_back(text);
    };
    writeConfig("config2", "[update]\nshowlog=0\n");
    EXPECT_THROW(form->ShowUpdateLog(), std::runtime_error);
    EXPECT_EQ(ReadIniString("config2", "update", "showlog"), "0");
    EXPECT_TRUE(shownText.empty());
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_NE(fetched[0].find("/update/vtr8/update.log"), std::string::npos);

    // An empty reply is still a successful fetch: the window opens with no text and the setting
    // becomes 1.
    form->Hooks.FetchUpdateLog = [](TForm1 &, const std::string &) { return std::string(); }; // status 204
    form->ShowUpdateLog();
    EXPECT_EQ(ReadIniString("config2", "update", "showlog"), "1");
    // One empty string, not an empty list: the window was shown, with nothing in it.
    EXPECT_EQ(shownText, std::vector<std::string>{""});
}

TEST_F(ShellFixture, WebLinksAndMessages)
{
    form->WebSiteBase = "http://www.example.com/";
    // The three presses append to urls in this order, which the indexes below rely on.
    form->dxLarButton_91Click();
    form->scGPButton_Formula->click();
    form->btn_sp->click();
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0], QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(urls[1], QStringLiteral("http://www.example.com/help/#/"));
    EXPECT_TRUE(urls[2].startsWith(QStringLiteral("http://www.example.com/")));

    QString message;
    form->Hooks.Message = [&](const QString &text) { message = text; };
    form->findChild<QAction *>(QStringLiteral("mButton_Update"))->trigger();
    EXPECT_EQ(message, QStringLiteral("没有新版本"));

    std::vector<std::string> articles;
    form->Hooks.ShowArticle = [&](TForm1 &, const std::string &id, double w, double h) {
        // The two sizes are fractions; times ten and cut to whole numbers, 0.4 and 0.5 become 4x5,
        // which avoids comparing floating-point text.
        articles.push_back(id + " " + std::to_string(int(w * 10)) + "x" + std::to_string(int(h * 10)));
    };
    form->OpenArticle("1700000000001", 0.4, 0.5);
    EXPECT_EQ(articles, std::vector<std::string>{"1700000000001 4x5"});
}

// Without a web browser every link says so once, with the address to copy; with one, nothing is said.
TEST_F(ShellFixture, AWebLinkNoBrowserOpensTellsTheUserTheAddress)
{
    form->WebSiteBase = "http://www.example.com/";
    bool browser = false;
    // Replaces the fixture's recorder with one that can report failure. The flag is captured by
    // reference, so setting it later changes the answer without a new hook.
    form->Hooks.OpenUrl = [&](const QUrl &url) {
        urls.push_back(url.toString());
        return browser;
    };
    std::vector<QString> messages;
    form->Hooks.Message = [&](const QString &text) { messages.push_back(text); };
    struct Link {
        const char *name;
        std::function<void()> click;
        const char *address;
    } links[] = {
        {"视频教程", [&] { form->btn_sp->click(); }, "http://www.example.com/video/tutorial.mp4"},
        {"说明书", [&] { form->scGPButton_Formula->click(); }, "http://www.example.com/help/#/"},
        {"官网", [&] { form->dxLarButton_91Click(); }, "http://www.example.com/"},
        {"a view's tutorial", [] { vt::openWebPage(std::string("http://www.example.com/help/#/content/qyb/index")); },
         "http://www.example.com/help/#/content/qyb/index"},
    };
    for (const Link &l : links) {
        messages.clear();
        l.click();
        // Exactly one: a second message for the same press would fail here too, as would none.
        ASSERT_EQ(messages.size(), 1u) << l.name;
        EXPECT_EQ(messages[0], vt::noBrowserText(QUrl(QString::fromUtf8(l.address)))) << l.name;
        EXPECT_TRUE(messages[0].endsWith(QString::fromUtf8(l.address))) << l.name << ": " << messages[0].toStdString();
    }
    browser = true;
    messages.clear();
    form->btn_sp->click();
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShellFixture, TaskManagerCommandNeverComesFromTheWorkingFolder)
{
    const QString local = dir.path() + QStringLiteral("/fake-monitor");
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // The file is made executable, so when it is refused below the reason can only be how it was
    // named, not its permissions.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString cwd = QDir::currentPath();
    // The current folder belongs to the whole process. The checks up to its restoring are EXPECT
    // and not ASSERT, so a failure cannot leave later tests in a temporary folder that is about to
    // vanish.
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(ResolveCommand(QStringLiteral("fake-monitor")).isEmpty());
    // A relative path is refused like the bare name, although both would name an executable file
    // here.
    EXPECT_TRUE(ResolveCommand(QStringLiteral("./fake-monitor")).isEmpty());
    QDir::setCurrent(cwd);
    // An absolute path is accepted, and the rest of the text is split at spaces into separate
    // arguments.
    EXPECT_EQ(ResolveCommand(local + QStringLiteral(" --tab 2")),
              (QStringList{local, QStringLiteral("--tab"), QStringLiteral("2")}));
    // value(0) gives an empty string for an empty list, so a failed lookup shows up as a mismatch
    // and not as an access out of range.
    EXPECT_EQ(ResolveCommand(QStringLiteral("sh -c true")).value(0),
              QStandardPaths::findExecutable(QStringLiteral("sh")));
    EXPECT_TRUE(ResolveCommand(QString()).isEmpty());

    // The same rules now reached through the setting: task_manager in config2 names the command.
    writeConfig("config2", QByteArray("[main_win]\ntask_manager=") + local.toUtf8() + "\n");
    EXPECT_EQ(TaskManagerCommand(), QStringList{local});
}

TEST_F(ShellFixture, WatchAssistantExistsOnceAtTheTopRight)
{
    form->scButton_R3->click();
    ASSERT_TRUE(form->Frm_MN);
    QPointer<QWidget> first = form->Frm_MN;
    EXPECT_EQ(form->MNHandle.data(), first->window());
    EXPECT_EQ(first->y(), 1);
    // One pixel stays free at the right, as at the top: on a screen 1920 wide, a view 300 wide
    // would stand at x = 1920 - 301 = 1619.
    EXPECT_EQ(first->x(), QGuiApplication::primaryScreen()->geometry().width() - (first->width() + 1));
    form->scButton_R3->click();
    EXPECT_EQ(form->Frm_MN, first);
    // The count covers views of every class, so neither press created anything else.
    EXPECT_EQ(views.created, 1);
    // The view may be destroyed from outside at any time; both of the window's references have to
    // turn null by themselves.
    delete first.data();
    EXPECT_FALSE(form->Frm_MN);
    EXPECT_FALSE(form->MNHandle);
}

TEST_F(ShellFixture, ShowReadsTheThemeSettingAndMarksTheMenu)
{
    std::vector<std::string> loaded;
    // Records the path asked for and returns one recognisable colour, so the test needs no theme
    // file and can still see that the result was kept.
    form->Hooks.LoadThemeColors = [&](const std::string &path) {
        loaded.push_back(path);
        TThemeColors c;
        c.red_color = QColor(1, 2, 3);
        return c;
    };
    writeConfig("config", "[main_theme]\ntheme=classic\n");
    form->show();
    EXPECT_EQ(form->ThemeName, "classic_theme");
    // The setting's value gets _theme added and becomes a file name under the folder; the doubled
    // slash is part of the expected text. One entry means that one show loads the colours once.
    EXPECT_EQ(loaded, std::vector<std::string>{"cfg//classic_theme.ini"});
    EXPECT_EQ(form->ThemeColors.red_color, QColor(1, 2, 3));
    EXPECT_TRUE(form->N_ClassicTheme->isChecked());
    EXPECT_FALSE(form->N_WhiteTheme->isChecked() || form->N_BlackTheme->isChecked() || form->N_MordenTheme->isChecked());

    // The setting is read on showing, so the window has to be hidden before a second show can pick
    // up the change.
    form->hide();
    writeConfig("config", "[main_theme]\ntheme=purple\n");
    form->show();
    // An unknown name is taken over as it is; only the menu marks, which have no entry for it,
    // stay with the theme before.
    EXPECT_EQ(form->ThemeName, "purple_theme");
    EXPECT_TRUE(form->N_ClassicTheme->isChecked()) << "an unknown theme leaves the marks";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Veltrane8"));
    EXPECT_EQ(form->Btn_Form_Logo->text(), QStringLiteral("Veltrane8"));
}

TEST_F(ShellFixture, ActivationShowsTheWindowOnlyAfterSignIn)
{
    form->hide();
    form->WMActivateApp(true);
    EXPECT_FALSE(form->isVisible()) << "before sign-in the window stays hidden";
    // A running news timer is what tells the window that sign-in is over; the same activation call
    // now has the opposite effect.
    form->Timer_ZX->start();
    form->WMActivateApp(true);
    EXPECT_TRUE(form->isVisible());
    form->Timer_ZX->stop();
}

TEST_F(ShellFixture, ScreenshotOfTheMainWindow)
{
    form->setGeometry(0, 0, 1280, 760);
    form->show();
    form->Label_Titile_User->setText(QStringLiteral("demo"));
    form->GPLabel_Server->setText(QStringLiteral("127.0.0.1"));
    form->Timer_NewTimeTimer();
    // Opens another page through its toolbar handler, so the picture shows one that is filled by a
    // view.
    form->Button_Tool_HQ_2Click();
    // Lets pending layouts finish before the picture is taken.
    QCoreApplication::processEvents();
    const QString path = QStringLiteral(VT_BINARY_DIR "/shell_main_window.png");
    // The picture is saved into the build folder for a person to look at; the test compares no
    // pixels.
    ASSERT_TRUE(form->grab().save(path));
    EXPECT_TRUE(QFile::exists(path));
}

TEST(FeedStatus, LastGoodReplyThenAWarning)
{
    // Made from local time and formatted back to local time, so the expected 14:32:05 holds in any
    // time zone.
    const int64_t at = QDateTime(QDate(2026, 12, 14), QTime(14, 32, 5)).toMSecsSinceEpoch();
    // The two limits are tried on both sides: one failure or one millisecond below stays quiet,
    // the exact value warns. A lastGood of 0 means that no reply ever came, so the warning has no
    // time to show and takes a different text.
    const struct {
        const char *name;
        int64_t lastGood;
        int failures;
        int64_t unansweredMs; // how long a request has waited for its answer
        const char *text;
        bool warning;
    } cases[] = {
        {"nothing yet", 0, 0, 0, "", false},
        {"good", at, 0, 0, "行情 14:32:05", false},
        {"a few misses stay quiet", at, kFeedWarnFailures - 1, 0, "行情 14:32:05", false},
        {"then a warning with the last time", at, kFeedWarnFailures, 0, "行情中断 最后更新 14:32:05", true},
        {"never answered", 0, kFeedWarnFailures, 0, "行情服务器无响应", true},
        // A frozen server fails nothing until a time-out: the wait itself is told.
        {"a request on its way", at, 0, kFeedStallMs - 1, "行情 14:32:05", false},
        {"a request left unanswered", at, 0, kFeedStallMs, "行情中断 最后更新 14:32:05", true},
        {"the first request left unanswered", 0, 0, kFeedStallMs, "行情服务器无响应", true},
    };
    for (const auto &c : cases) {
        const TFeedStatus s = FeedStatusText(c.lastGood, c.failures, c.unansweredMs);
        EXPECT_EQ(s.Text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(s.Warning, c.warning) << c.name;
    }
}

TEST_F(ShellFixture, StatusBarShowsTheFeedStateAndClearsTheWarning)
{
    // The window has had no good reply yet, so reaching the limit gives the warning without a last
    // time.
    for (int i = 0; i < kFeedWarnFailures; ++i)
        form->FeedHealth.Failed();
    form->Timer_NewTimeTimer();
    EXPECT_EQ(form->Label_Feed->text(), QStringLiteral("行情服务器无响应"));
    EXPECT_EQ(form->Label_Feed->palette().color(QPalette::Window), QColor(192, 32, 32));
    EXPECT_EQ(form->Label_Feed->palette().color(QPalette::WindowText), QColor(Qt::white));
    // A single good reply is enough to end the warning, however many failures came before it.
    form->FeedHealth.Good();
    form->Timer_NewTimeTimer();
    EXPECT_TRUE(form->Label_Feed->text().startsWith(QStringLiteral("行情 ")));
    // Compared with the neighbouring clock label and not with a fixed colour, so the check holds
    // under whatever colours the window uses.
    EXPECT_EQ(form->Label_Feed->palette().color(QPalette::Window), form->Label_NewTime->palette().color(QPalette::Window));
}

// A bulk file refused for its size is named in the status bar, as a warning, until it loads.
TEST_F(ShellFixture, StatusBarNamesARefusedFileUntilItLoads)
{
    // With the feed itself healthy, the red background below can come only from the refused files.
    form->FeedHealth.Good();
    // One bit for each kind, at the position KindIndex gives: indexes 2 and 5 would make 4 | 32 =
    // 36. The 1 is widened to 64 bits before the shift so that high positions fit too.
    form->RefusedKinds.store((uint64_t(1) << KindIndex("min1")) | (uint64_t(1) << KindIndex("min3")));
    form->Timer_NewTimeTimer();
    // The refused names come first, and the feed's own state still follows them, so neither hides
    // the other.
    EXPECT_TRUE(form->Label_Feed->text().startsWith(QStringLiteral("数据过大未载入: min1, min3  行情 ")))
        << form->Label_Feed->text().toStdString();
    EXPECT_EQ(form->Label_Feed->palette().color(QPalette::Window), QColor(192, 32, 32));
    form->RefusedKinds.store(0);
    form->Timer_NewTimeTimer();
    EXPECT_TRUE(form->Label_Feed->text().startsWith(QStringLiteral("行情 ")));
    EXPECT_EQ(form->Label_Feed->palette().color(QPalette::Window), form->Label_NewTime->palette().color(QPalette::Window));
}

// The progress ring's caption is a chart text: reported to the text check, whole inside the hole
// (wrapped when it needs two lines, shortened when it needs more), never over the ring.
TEST(CircledProgress, CaptionReadsInsideTheRing)
{
    // The rows cover a caption that fits a large ring, one that fits a small ring, and one too
    // long for it. Only the last may be shortened; the first two must come out word for word.
    struct Row {
        const char *name;
        QSize size;
        QString caption;
        bool shortened;
    };
    const Row rows[] = {
        {"the panel's size", QSize(400, 400), QStringLiteral("补充1分钟完成"), false},
        {"a small ring", QSize(120, 120), QStringLiteral("数据处理中..."), false},
        {"a caption longer than the hole", QSize(120, 120),
         QStringLiteral("补充数据：1分钟、3分钟、5分钟、15分钟和日线全部完成"), true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TCircledProgressBar bar;
        bar.resize(r.size);
        bar.setRange(0, 100);
        bar.setValue(40);
        bar.setFormat(r.caption);
        bar.show();
        vttest::expectLegible(&bar, r.name);
        // Recording covers this one grab only, so the single text expected below is the caption of
        // one paint and not a leftover from the legibility check before.
        vt::TextLayoutRecorder::start();
        (void)bar.grab();
        vt::TextLayoutRecorder::stop();
        const auto &texts = vt::TextLayoutRecorder::texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text == r.caption, !r.shortened) << texts[0].text.toStdString();
        EXPECT_EQ(texts[0].elided, r.shortened);
        // The rectangle the text really took is compared with the hole for this ring size, which
        // shows that shortening was enough to keep it off the ring.
        EXPECT_TRUE(TCircledProgressBar::CaptionRect(r.size).contains(texts[0].rect));
    }
}

// The clock and the feed time change every second: each change repaints its own label alone (not
// the status bar under it) and lays nothing out again; replies within the second shown and the
// timer's second tick in a second change nothing at all.
TEST_F(ShellFixture, StatusBarTimesRepaintTheirLabelsAlone)
{
    form->resize(1600, 900);
    form->show();
    const int64_t at = QDateTime(QDate(2026, 12, 14), QTime(14, 32, 5)).toMSecsSinceEpoch();
    // Stored directly instead of through Good(), which gives the test full control over the second
    // shown.
    form->FeedHealth.LastGoodMs.store(at);
    form->Timer_NewTimeTimer();

    struct Watch : QObject {
        int paints = 0, layouts = 0;
        // Counts and lets every event go on, so watching does not change how the widgets behave.
        // Qt drops a filter whose object is destroyed, so these locals may end before the window
        // does.
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            layouts += e->type() == QEvent::LayoutRequest;
            return false;
        }
    } bar, form1, feed, clock;
    form->Panel_Status->installEventFilter(&bar);
    form->Panel_Form->installEventFilter(&form1);
    form->Label_Feed->installEventFilter(&feed);
    form->Label_NewTime->installEventFilter(&clock);
    // The first show's layouts and paints are over once the bar and the window stay still for a
    // while: a fixed wait was too short on a loaded machine, and its late layouts were counted.
    for (int tries = 0; tries < 20; ++tries) {
        // Cleared on every try, so only events of the last quiet 300 ms count. Twenty tries bound
        // the wait to about six seconds.
        bar.paints = bar.layouts = form1.paints = form1.layouts = 0;
        QTest::qWait(300);
        if (bar.layouts + form1.layouts + bar.paints == 0)
            break;
    }
    // Taken once the window is settled; after all the steps the label must still have exactly this
    // place and size.
    const QRect feedPlace = form->Label_Feed->geometry();

    struct Step {
        const char *what;
        int64_t lastGood;
        bool repaints;
    };
    // From 14:32:05.000, adding 400 ms stays in second 05, 1000 gives 06, 1900 is still 06 and
    // 11000 gives 16. Only the steps that change the text shown may repaint.
    const Step steps[] = {
        {"a reply in the same second", at + 400, false},
        {"the next second", at + 1000, true},
        {"another reply in it", at + 1900, false},
        {"ten seconds on", at + 11000, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        feed.paints = 0;
        form->FeedHealth.LastGoodMs.store(s.lastGood);
        form->Timer_NewTimeTimer();
        // A repaint is only requested by the text change; the paint event itself arrives here.
        QCoreApplication::processEvents();
        EXPECT_EQ(feed.paints > 0, s.repaints);
        EXPECT_EQ(form->Label_Feed->text(),
                  QStringLiteral("行情 ") + QDateTime::fromMSecsSinceEpoch(s.lastGood).toString(QStringLiteral("hh:mm:ss")));
        EXPECT_GE(form->Label_Feed->width(), form->Label_Feed->sizeHint().width()) << "the new time fits whole";
        // Wider than its text by no more than its digits drawn at the font's widest.
        const QFontMetrics fm(form->Label_Feed->font());
        int narrowest = INT_MAX, widest = 0;
        for (char d = '0'; d <= '9'; ++d) {
            narrowest = std::min(narrowest, fm.horizontalAdvance(QLatin1Char(d)));
            widest = std::max(widest, fm.horizontalAdvance(QLatin1Char(d)));
        }
        const QString shown = form->Label_Feed->text();
        const auto digits = std::count_if(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); });
        // The slack lets any later time fit without a new layout. With digits between 7 and 9
        // pixels wide, the six digits of a time allow 6 * 2 + 1 = 13 pixels beyond the present
        // text.
        EXPECT_LE(form->Label_Feed->width(), form->Label_Feed->sizeHint().width() + int(digits) * (widest - narrowest) + 1)
            << "the label is no wider than its text with its widest digits";
    }
    EXPECT_EQ(form->Label_Feed->geometry(), feedPlace);
    // The clock has ticked at least once across these steps only if a second passed; either way
    // its repaints stay inside its label.
    EXPECT_EQ(bar.paints, 0) << "a new time repaints the status bar under its label";
    EXPECT_EQ(bar.layouts + form1.layouts, 0) << "a new time lays the window out again";

    // The warning is wider: the label grows once, so nothing is cut, and the bar stays readable.
    for (int i = 0; i < kFeedWarnFailures; ++i)
        form->FeedHealth.Failed();
    form->Timer_NewTimeTimer();
    QCoreApplication::processEvents();
    EXPECT_GE(form->Label_Feed->width(), form->Label_Feed->sizeHint().width());
    // Here a new width is right: the warning does not fit the place reserved for a time.
    EXPECT_GT(form->Label_Feed->width(), feedPlace.width());
    vttest::expectLegible(form->Panel_Status, "the status bar with the feed warning");
    form->Timer_ZX->stop();
}

// The window's own bars at the smallest size the window can take: every title-bar control,
// menu, toolbar button, status-bar label and page tab is whole, inside its bar and over no other.
TEST_F(ShellFixture, TheWindowsOwnBarsHoldAtItsMinimumSize)
{
    const QSize minimum = TForm1::MinimumWindowSize;
    EXPECT_LE(minimum.width(), 1024);
    EXPECT_LE(minimum.height(), 600);
    form->show();
    const QSize room = form->screen()->availableGeometry().size();
    // Each dimension is limited on its own: a minimum of 1000 by 600 on a screen with 800 by 900
    // free would become 800 by 600.
    EXPECT_EQ(form->minimumSize(), minimum.boundedTo(room)) << "no smaller, except on a smaller screen";
    form->resize(minimum);
    // The widest texts these bars take.
    form->Label_Titile_User->setText(QStringLiteral("trader_0001"));
    form->Label_DP_new->setText(QStringLiteral("12345.67"));
    form->Label_DP_zd->setText(QStringLiteral("-1234.56  -10.00%"));
    for (int i = 0; i < kFeedWarnFailures; ++i)
        form->FeedHealth.Failed();
    // With a last good time stored, the warning takes its longer form, the one that names the
    // time.
    form->FeedHealth.LastGoodMs.store(QDateTime(QDate(2026, 12, 14), QTime(14, 32, 5)).toMSecsSinceEpoch());
    form->Timer_NewTimeTimer();
    form->Edit_JPJL->setText(QString());
    // The news steps would go on changing the window while it is measured.
    form->Timer_ZX->stop();
    QTest::qWait(50);
    // The measurements below mean something only at this exact size, so the test stops if the
    // window did not take it.
    ASSERT_EQ(form->size(), minimum);

    for (QWidget *bar : {static_cast<QWidget *>(form->Panel_Title), static_cast<QWidget *>(form->Panel_Status)}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        vttest::expectLegible(bar, bar->objectName().toStdString());
        std::vector<QRect> places;
        // Direct children only: a nested widget lies inside its parent by design and would be
        // reported as an overlap.
        for (QWidget *w : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;
            EXPECT_TRUE(bar->rect().contains(w->geometry())) << w->objectName().toStdString();
            // Each widget is compared with those accepted before it, so every pair is checked
            // once.
            for (const QRect &other : places)
                EXPECT_FALSE(other.intersects(w->geometry())) << w->objectName().toStdString();
            places.push_back(w->geometry());
        }
    }
    // Every menu of the menu bar is on it, none behind an overflow button.
    for (QAction *menu : form->BarManagerBar1->actions()) {
        // A menu that did not fit has no place on the bar and gives an empty rectangle, so both
        // conditions are needed.
        const QRect r = form->BarManagerBar1->actionGeometry(menu);
        EXPECT_TRUE(!r.isEmpty() && form->BarManagerBar1->rect().contains(r)) << menu->text().toStdString();
    }
    // The toolbar: every shown button whole, reached by scrolling where the strip is longer.
    for (QToolButton *b : form->ToolButtons)
        b->setVisible(true);
    // Even the buttons hidden by default were just shown, which makes the strip as long as it can
    // get; its layout needs a moment to follow.
    QTest::qWait(20);
    // The strip inside the scroll area is checked, not the part in view, since buttons beyond the
    // edge are reached by scrolling.
    vttest::expectLegible(form->Panel_ToolScroll->widget(), "toolbar strip");
    // The longer strip must not make the bar taller.
    EXPECT_EQ(form->Panel_Tool->height(), 24);
    // Each page's vertical tabs.
    for (QTabWidget *control :
         {form->PageControl_HQ, form->PageControl_PZ, form->PageControl_DSJ, form->PageControl_RD, form->PageControl_ZN}) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Only the current page is shown and laid out, so each control's page is brought to the
        // front before its tabs are measured.
        form->PageViewer_Main->setCurrentWidget(control->parentWidget());
        QTest::qWait(20);
        vttest::expectLegible(control->tabBar(), control->objectName().toStdString());
        const QRect tabs = control->tabBar()->geometry();
        EXPECT_LE(tabs.bottom(), control->height()) << "every tab within the page";
    }
}

// Alt opens the menus, and the menu bar's looks at that are counted.
class AltLookCount : public QProxyStyle {
public:
    // mutable because styleHint is const and still has to count.
    mutable int looks = 0;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *ret) const override
    {
        if (hint != SH_MenuBar_AltKeyNavigation)
            return QProxyStyle::styleHint(hint, option, widget, ret);
        ++looks;
        // Answers yes for Alt navigation whatever the platform's style says, so the test runs the
        // same everywhere.
        return 1;
    }
};

TEST(MainMenuBar, RepaintsOfItsWindowPassWithoutAStyleLookWhileAltStillOpensTheMenus)
{
    AltLookCount style; // outlives the bar that uses it
    QWidget window;
    auto *bar = new TMainMenuBar(&window);
    // A native menu bar is drawn by the system and would not take this path on platforms that have
    // one.
    bar->setNativeMenuBar(false);
    // setStyle does not take ownership, which is why the style can be a local.
    bar->setStyle(&style);
    bar->addMenu(QStringLiteral("行情"))->addAction(QStringLiteral("行情报表"));
    window.show();
    ASSERT_TRUE(bar->isVisible());

    // Building and showing the bar may have asked already; only the looks from here on count.
    style.looks = 0;
    // Each repaint of a widget in the window sends the window this request.
    QEvent update(QEvent::UpdateRequest);
    // Sent to the window, not to the bar: the bar watches its window's events, and a repaint
    // request must pass it without the question being asked.
    QCoreApplication::sendEvent(&window, &update);
    EXPECT_EQ(style.looks, 0);

    // Alt pressed and released alone still reaches the bar's own handling.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(&window, &override);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    // The counterpart of the zero above: filtering out too much would keep that count at zero but
    // would also stop Alt from opening the menus.
    EXPECT_GT(style.looks, 0);
    // Detaches the local style before the bar is destroyed together with its window.
    bar->setStyle(nullptr);
}
