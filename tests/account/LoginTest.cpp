#include "app/audit/Pixels.h"
#include "account/Accounthooks.h"
#include "account/Accountservices.h"
#include "account/Fxs.h"
#include "account/Inf.h"
#include "account/Log.h"
#include "account/Probar.h"
#include "account/Login.h"
#include "account/Newsalert.h"
#include "account/Newspoll.h"
#include "account/Session.h"
#include "account/Startup.h"
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/SaveFile.h"
#include "shell/Feedstatus.h"
#include "shell/Main.h"
#include "tests/support/Legibility.h"
#include "tests/support/Paints.h"
#include "tests/support/Spin.h"
#include "tests/support/TestServers.h"
#include "tools/demodata/DemoUserDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QStandardItemModel>
#include <QStaticText>
#include <QTextLayout>
#include <QtMath>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <chrono>

namespace {

using vttest::spinUntil;

// The start-up's data stages run on a worker: a recorder that looks at or presses the dialog
// does it on the GUI thread.
template <class F>
void onGui(QObject *context, F fn)
{
    if (QThread::currentThread() == context->thread())
        fn();
    else
        QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    std::atomic<int> paints{0};
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A signed-out main window over the demo user database in a temporary working folder; the
// calls into the data layers are replaced by recorders.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QDir().mkpath("cfg");
        vt::setSettingsFolder(dir.filePath("cfg") + "/");
        vt::setErrorLogPath(dir.filePath("error.log").toStdString());
        dbPath = dir.filePath("userdb.sqlite");
        QString error;
        ASSERT_TRUE(writeDemoUserDb(dbPath, "127.0.0.1", 8080, &error)) << error.toStdString();
        db.Database = dbPath;
        db.HashIterations = 1000;
        saveCodeTable();

        form = std::make_unique<TForm1>();
        InstallAccountHooks(*form, db);
        TAccountServices &svc = AccountServices(*form);
        svc.Secrets = std::make_unique<TMemorySecretStore>();
        svc.Message = [this](const QString &text) { messages << text; };
        svc.ExitProgram = [this](int code) { exitCodes.push_back(code); };
        svc.HeartbeatSleepMs = 20;
        svc.NewsSliceMs = 5;
        svc.NewsSlices = 4;
        TStartupSteps steps;
        steps.CreateDataClients = [this](TForm1 &) { calls << "clients"; };
        steps.DownloadCodeTable = [this](TForm1 &) {
            calls << "download";
            throw std::runtime_error("no host"); // a failed download never stops the start-up
        };
        steps.LoadCodeTable = [this](TForm1 &f) {
            calls << "codes";
            LoadCodeTable(f); // the saved copy, as the download failed
        };
        // The bulk stages run at once, each on a worker of its own.
        steps.InitialBC = [this](TForm1 &, const std::string &kind) {
            onGui(login.get(), [&] {
                stages << QString::fromStdString(kind);
                if (kind == "min5")
                    login->Button_LoginClick(); // a second press while the start-up runs does nothing
                if (kind == "min3" && closeDuringStartup)
                    login->Button_CloseClick();
            });
        };
        // An index set runs once the kind it is built from has loaded: "@" then marks that it did.
        steps.BuildIndexDataSets = [this](TForm1 &, const std::string &kind) {
            onGui(login.get(), [&] {
                const QString source = QString::fromStdString(kind.rfind("dp", 0) == 0 ? kind.substr(2) : kind);
                calls << QString::fromStdString(kind) + (stages.contains(source) ? "@" : "@early");
            });
        };
        steps.DpiScale = [] { return 1.25; };
        svc.Steps = steps;
        svc.StartSlowRefresh = [this](TForm1 &) { calls << "slow"; };
        svc.StartFastRefresh = [this](TForm1 &) { calls << "fast"; };
        login = std::make_unique<TFrm_Login>(*form);
        // What the dialog shows each time its bar moves.
        QObject::connect(login->ProgressBar_Login, &QProgressBar::valueChanged, [this](int value) {
            progress << QString::number(value) + "|" + login->Label_Progress->text() + "|" + login->Button_Login->text();
        });
    }

    void TearDown() override
    {
        login.reset();
        form.reset();
        vt::setErrorLogPath({});
        QDir::setCurrent(oldCwd);
    }

    std::string readErrorLog() const
    {
        QFile f(dir.filePath("error.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    QVariant dbValue(const QString &sql)
    {
        QVariant v;
        {
            QSqlDatabase side = QSqlDatabase::addDatabase("QSQLITE", "login-side");
            side.setDatabaseName(dbPath);
            EXPECT_TRUE(side.open());
            QSqlQuery q(side);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            if (q.next())
                v = q.value(0);
        }
        QSqlDatabase::removeDatabase("login-side");
        return v;
    }

    // The saved copy of the code table in the working folder: two contracts.
    static void saveCodeTable()
    {
        QDir().mkpath("userdata/base");
        WriteFileMapped(std::string(CodeTableFile), "sc,rb2405," + vt::gbk("螺纹") + ",LW,10,0,0.10,0100,1\r\n" +
                                                        "dc,m2409," + vt::gbk("豆粕") + ",DP,10,0,0.10,0100,1\r\n");
    }

    void fill(const QString &name, const QString &password, bool risk = true)
    {
        login->Edit_UserName->setText(name);
        login->Edit_Password->setText(password);
        login->CheckBox_FX->setChecked(risk);
    }

    QTemporaryDir dir;
    QString oldCwd, dbPath;
    TUserDbSettings db;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TFrm_Login> login;
    QStringList messages, calls, stages, progress;
    std::vector<int> exitCodes;
    bool closeDuringStartup = false;
};

TEST_F(LoginTest, RiskNoticeAndBadCredentialsKeepTheDialogOpen)
{
    fill("demo", kDemoPassword, false);
    login->Button_LoginClick();
    EXPECT_EQ(messages, QStringList{"请阅读并确认风险提示书"});
    fill("demo", "wrong");
    login->Button_LoginClick();
    fill("admin'--", "");
    login->Button_LoginClick();
    EXPECT_EQ(messages.mid(1), (QStringList{"登录失败，请检查用户名和密码", "登录失败，请检查用户名和密码"}));
    EXPECT_TRUE(login->Button_Login->isEnabled());
    EXPECT_FALSE(SignedIn(*form));
    EXPECT_TRUE(stages.isEmpty());
    EXPECT_TRUE(form->SessionToken.empty());
}

// No control is a default or cancel button: Enter on the ticked risk box, or Escape, starts or ends
// nothing; Enter in the password box signs in, as 登  录 does.
TEST_F(LoginTest, EnterSignsInOnlyFromTheTextBoxes)
{
    login->show(); // loads the saved settings into the fields: fill them after
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login.get()));
    login->Edit_UserName->clear();
    login->Edit_Password->clear();
    QTest::keyClicks(login->Edit_UserName, "demo");
    QTest::keyClicks(login->Edit_Password, QString::fromUtf8(kDemoPassword));
    QTest::mouseClick(login->CheckBox_FX, Qt::LeftButton);
    ASSERT_TRUE(login->CheckBox_FX->isChecked());
    ASSERT_TRUE(login->CheckBox_FX->hasFocus());
    messages.clear();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(login->CheckBox_FX, key);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(";").toStdString();
    EXPECT_FALSE(SignedIn(*form));
    EXPECT_TRUE(login->isVisible());

    login->Edit_Password->setFocus();
    QTest::keyClick(login->Edit_Password, Qt::Key_Return);
    EXPECT_TRUE(SignedIn(*form));
    EXPECT_EQ(login->result(), QDialog::Accepted);
}

// The borderless dialog still carries a caption for the task bar, and the empty 记住 box stands out
// from the panel: its frame at least 3:1 against the background beside it.
TEST_F(LoginTest, CaptionAndARememberBoxOneCanSee)
{
    EXPECT_EQ(login->windowTitle(), QStringLiteral("登录"));
    QCheckBox *box = login->CheckBox_Rem;
    ASSERT_FALSE(box->isChecked());
    login->show();
    QCoreApplication::processEvents();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // Grabbed from the dialog, so what lies behind the box is the dialog's own background.
    const QImage image = login->grab(QRect(box->mapTo(login.get(), QPoint(0, 0)), box->size())).toImage();
    ASSERT_TRUE(image.rect().contains(indicator)) << indicator.width() << "x" << indicator.height();
    // The frame: the pixel down the box's middle column that stands out most; the background: beside the box.
    const QColor background = image.pixelColor(indicator.right() + 2, indicator.center().y());
    double contrast = 1;
    QColor frame = background;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y)
        if (const double c = vt::audit::contrastRatio(image.pixelColor(indicator.center().x(), y), background); c > contrast) {
            contrast = c;
            frame = image.pixelColor(indicator.center().x(), y);
        }
    EXPECT_GE(contrast, 3.0) << "frame " << frame.name().toStdString() << " background " << background.name().toStdString();
    login->hide();
}

// What a user may type at sign-in, against the real user database: a control character that
// trimming leaves (a NUL the password hash would not tell apart) or an overlong entry is refused
// with its reason, and nothing is signed in or written.
TEST_F(LoginTest, TypedControlCharactersAndOverlongEntriesAreRefused)
{
    const QString password = QString::fromUtf8(kDemoPassword);
    const struct {
        const char *label;
        QString name, password;
        const char *message;
    } rows[] = {
        {"a NUL after the password", "demo", password + QChar(0), "密码不能包含不可见字符，请检查！"},
        {"a NUL inside the password", "demo", password.left(4) + QChar(0) + password.mid(4), "密码不能包含不可见字符，请检查！"},
        {"an escape in the password", "demo", password + QChar(0x1b), "密码不能包含不可见字符，请检查！"},
        {"a zero-width space after the password", "demo", password + QChar(0x200b), "密码不能包含不可见字符，请检查！"},
        {"a tab inside the name", "de\tmo", password, "用户名不能包含不可见字符，请检查！"},
        {"a NUL after the name", QStringLiteral("demo") + QChar(0), password, "用户名不能包含不可见字符，请检查！"},
        {"a password of 65", "demo", QString(65, u'x'), "密码不能超过64个字，请检查！"},
        {"the right password with a blank after it, wrong name", "demo2", password + " ", "登录失败，请检查用户名和密码"},
    };
    const QVariant tokenBefore = dbValue("SELECT token FROM user_vtr8_sy WHERE uname = 'demo'");
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        messages.clear();
        fill(r.name, r.password);
        login->Button_LoginClick();
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(r.message)});
        EXPECT_FALSE(SignedIn(*form));
        EXPECT_TRUE(form->SessionToken.empty());
        EXPECT_TRUE(login->Button_Login->isEnabled());
    }
    EXPECT_EQ(dbValue("SELECT token FROM user_vtr8_sy WHERE uname = 'demo'"), tokenBefore);
    EXPECT_TRUE(stages.isEmpty());
}

// A user database the sign-in cannot use, as real files: each way says which it is and what to
// do, and nothing is signed in (no empty database is made where the file was missing).
TEST_F(LoginTest, AMissingEmptyOrDamagedDatabaseSaysWhich)
{
    const QString file = QDir::toNativeSeparators(QFileInfo(dbPath).absoluteFilePath());
    const struct {
        const char *label;
        std::function<void()> spoil;
        QString message;
        const char *logged; // the cause in the error log, beside the fault's name and file
    } rows[] = {
        {"missing", [&] { QFile::remove(dbPath); },
         QStringLiteral("找不到用户数据库文件：%1\n请检查 %2 中 database 的设置，或重新安装用户数据库。")
             .arg(file, QDir::toNativeSeparators(DefaultUserDbIniPath())),
         "[missing: "},
        {"empty", [&] { QFile(dbPath).resize(0); },
         QStringLiteral("用户数据库文件是空的：%1\n请从备份恢复用户数据库，或重新安装。").arg(file), "[empty: "},
        {"damaged header",
         [&] {
             QFile f(dbPath);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(QByteArray(100, '\x5a'));
         },
         QStringLiteral("用户数据库文件已损坏，无法读取：%1\n请从备份恢复用户数据库，或重新安装。").arg(file),
         "(file is not a database) [damaged: "},
        {"damaged pages",
         [&] {
             QFile f(dbPath);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             const qint64 size = f.size();
             for (qint64 at = 100; at < size; at += 64) { // the header stays, every page behind it is scribbled over
                 f.seek(at);
                 f.write(QByteArray(40, '\xa5'));
             }
         },
         QStringLiteral("用户数据库文件已损坏，无法读取：%1\n请从备份恢复用户数据库，或重新安装。").arg(file), "[damaged: "},
    };
    const QString pristine = dir.filePath("pristine.sqlite");
    ASSERT_TRUE(QFile::copy(dbPath, pristine));
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        QFile::remove(dbPath);
        ASSERT_TRUE(QFile::copy(pristine, dbPath));
        r.spoil();
        messages.clear();
        QFile::remove(dir.filePath("error.log"));
        fill("demo", kDemoPassword);
        login->Button_LoginClick();
        EXPECT_EQ(messages, QStringList{r.message});
        // The log says the cause as the dialog does, not the driver's bare "无法执行语句".
        const std::string log = readErrorLog();
        EXPECT_NE(log.find(std::string(r.logged)), std::string::npos) << log;
        EXPECT_NE(log.find(vt::utf16ToGbk(QFileInfo(dbPath).absoluteFilePath())), std::string::npos) << log;
        EXPECT_FALSE(SignedIn(*form));
        EXPECT_TRUE(login->Button_Login->isEnabled()) << "another try is possible";
    }
    QFile::remove(dbPath);
    login->Button_LoginClick();
    EXPECT_FALSE(QFile::exists(dbPath)) << "no empty database made in its place";
    EXPECT_TRUE(stages.isEmpty());
    EXPECT_TRUE(form->SessionToken.empty());
}

// The missing database's message names the settings file the terminal read its place from:
// the one VT_USERDB_INI names where it is set, else cfg/userdb.ini beside the program.
TEST_F(LoginTest, AMissingDatabaseNamesTheSettingsFileInUse)
{
    const QByteArray envBefore = qgetenv("VT_USERDB_INI");
    const bool envWasSet = qEnvironmentVariableIsSet("VT_USERDB_INI");
    const struct {
        const char *label;
        QString ini; // empty: VT_USERDB_INI unset
    } rows[] = {
        {"named by VT_USERDB_INI", dir.filePath("site/terminal-db.ini")},
        {"the default", QString()},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        if (r.ini.isEmpty())
            qunsetenv("VT_USERDB_INI");
        else
            qputenv("VT_USERDB_INI", QFile::encodeName(r.ini));
        const QString ini = DefaultUserDbIniPath();
        QDir().mkpath(QFileInfo(ini).absolutePath());
        {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[userdb]\ndriver=sqlite\ndatabase=gone.sqlite\n");
        }
        TUserDbSettings settings = LoadUserDbSettings(ini);
        settings.HashIterations = 1000;
        AccountServices(*form).Db = settings;
        messages.clear();
        fill("demo", kDemoPassword);
        login->Button_LoginClick();
        const QString gone = QDir::toNativeSeparators(QFileInfo(ini).absoluteDir().filePath("gone.sqlite"));
        EXPECT_EQ(messages,
                  QStringList{
                      QStringLiteral("找不到用户数据库文件：%1\n请检查 %2 中 database 的设置，或重新安装用户数据库。")
                          .arg(gone, QDir::toNativeSeparators(QFileInfo(ini).absoluteFilePath()))});
        EXPECT_FALSE(SignedIn(*form));
    }
    if (envWasSet)
        qputenv("VT_USERDB_INI", envBefore);
    else
        qunsetenv("VT_USERDB_INI");
}

// A clean sign-in started from a working folder that has no cfg folder (the program's settings
// folder lies elsewhere, as on a first start): the signal-icon defaults go where they are read, and
// the error log stays empty.
TEST_F(LoginTest, ACleanSignInFromAnyWorkingFolderLogsNoFault)
{
    const QString settings = dir.filePath("program/cfg/");
    vt::setSettingsFolder(settings);
    ASSERT_TRUE(QDir(dir.filePath("cfg")).removeRecursively());
    // The rest of the working folder as the terminal's: the signal pictures, and a download that
    // succeeds (the saved table stands for it).
    ASSERT_TRUE(QFile::link(QStringLiteral(VT_SOURCE_DIR "/img"), dir.filePath("img")));
    const TStartupSteps real = DefaultStartupSteps(AccountServices(*form));
    TStartupSteps &steps = AccountServices(*form).Steps;
    steps.DownloadCodeTable = [](TForm1 &) {};
    steps.CreateIconSettings = real.CreateIconSettings;
    steps.LoadIconSettings = real.LoadIconSettings;
    fill("demo", kDemoPassword);
    login->Button_LoginClick();
    ASSERT_TRUE(messages.isEmpty()) << messages.join(";").toStdString();
    ASSERT_TRUE(SignedIn(*form));
    EXPECT_EQ(readErrorLog(), "") << "a clean sign-in writes no fault line";
    EXPECT_TRUE(QFile::exists(settings + "set_icon.ini"));
    EXPECT_FALSE(QFile::exists(dir.filePath("cfg/set_icon.ini"))) << "nothing read from the working folder's cfg";
    EXPECT_EQ(form->LongMarkIcon, "0");
    EXPECT_EQ(form->ShortMarkIcon, "0");
}

// A file-size limit of 1 KB on the process (ulimit -f 1): the session token's write into the real
// database file cannot be made. The message keeps "无法执行语句" and says why, naming the file; the
// dialog leaves its "10%" stage for another try, which signs in once the limit is lifted.
TEST_F(LoginTest, AFileSizeLimitSaysWhyTheDatabaseCannotBeWrittenAndResetsTheStage)
{
    fill("demo", kDemoPassword);
    {
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct sigaction ignore {
        }, before{};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0); // as the terminal does: a write fails instead
        rlimit small = old;
        small.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        login->Button_LoginClick();
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::sigaction(SIGXFSZ, &before, nullptr);
    }
    ASSERT_EQ(messages.size(), 1) << messages.join(";").toStdString();
    const QString &said = messages.front();
    EXPECT_TRUE(said.startsWith(QStringLiteral("无法执行语句："))) << said.toStdString() << "\n" << readErrorLog();
    EXPECT_TRUE(said.contains(QStringLiteral("文件超过了系统允许的大小"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("1024"))) << "the limit in force: " << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(QFileInfo(dbPath).absoluteFilePath()))) << said.toStdString();
    EXPECT_FALSE(SignedIn(*form));
    EXPECT_TRUE(form->SessionToken.empty());
    EXPECT_EQ(login->Label_Progress->text(), QString()) << "no stage is left standing";
    EXPECT_EQ(login->Button_Login->text(), QStringLiteral("登  录"));
    EXPECT_EQ(login->ProgressBar_Login->value(), 0);
    EXPECT_TRUE(login->Button_Login->isEnabled());
    EXPECT_TRUE(stages.isEmpty());

    messages.clear();
    login->Button_LoginClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(";").toStdString();
    EXPECT_TRUE(SignedIn(*form));
}

// Another program holding a write on the database: the sign-in waits for it on a worker, so the
// dialog's event loop goes on (its timers fire, it repaints), and then says the database is busy.
TEST_F(LoginTest, ALockedDatabaseIsWaitedForOffTheGuiThreadAndSaidSo)
{
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "login-holder");
        holder.setDatabaseName(dbPath);
        ASSERT_TRUE(holder.open());
        QSqlQuery q(holder);
        ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE")); // a write transaction that has not ended
        ASSERT_TRUE(q.exec("UPDATE user_vtr8_sy SET token = 'held' WHERE uname = 'demo'"));

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QElapsedTimer clock;
        clock.start();
        fill("demo", kDemoPassword);
        login->Button_LoginClick();
        const qint64 waited = clock.elapsed();
        ticker.stop();
        EXPECT_EQ(messages, QStringList{QStringLiteral("用户数据库正被其他程序写入，暂时无法使用，请稍后再试。")});
        const std::string log = readErrorLog();
        EXPECT_NE(log.find("(database is locked) [locked: "), std::string::npos) << log;
        EXPECT_FALSE(SignedIn(*form));
        EXPECT_GE(waited, 1000) << "the busy time-out was waited for";
        EXPECT_GE(ticks, int(waited / 20 / 2)) << "the GUI thread served its events while the database was busy";
        q.exec("ROLLBACK");
    }
    QSqlDatabase::removeDatabase("login-holder");
}

// While the dialog waits for the user, the hidden main window is made ready (its native window,
// its place and size): nothing of it is shown before the sign-in, and the sign-in shows it there.
TEST_F(LoginTest, TheMainWindowIsPreparedUnseenWhileTheDialogWaits)
{
    PaintCounter mainPaints;
    form->installEventFilter(&mainPaints);
    login->show(); // loads the saved settings into the fields: fill them after
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect want = MainWindowGeometry(screen->geometry().width(), screen->geometry().height());
    ASSERT_TRUE(spinUntil([&] { return form->pos() == want.topLeft(); }, 5000))
        << "the main window was not prepared while the dialog waited";
    EXPECT_TRUE(form->testAttribute(Qt::WA_WState_Created));
    const QRect prepared = form->geometry(); // a minimum size wider than the screen's share widens it
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(calls.isEmpty()) << "nothing of the sign-in ran: " << calls.join(",").toStdString();

    fill("demo", kDemoPassword);
    const int paintsBefore = mainPaints.paints;
    login->Button_LoginClick();
    ASSERT_TRUE(messages.isEmpty()) << messages.join(";").toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry(), prepared);
    EXPECT_TRUE(spinUntil([&] { return mainPaints.paints > paintsBefore; }, 5000)) << "the shown main window paints";
}

TEST_F(LoginTest, SignInRunsEveryStageAndStartsTheThreads)
{
    fill(" demo ", QStringLiteral("  ") + QString::fromUtf8(kDemoPassword) + QStringLiteral(" ")); // trimmed, as stored
    login->CheckBox_Rem->setChecked(true);
    login->Button_LoginClick();
    ASSERT_TRUE(messages.isEmpty()) << messages.join(";").toStdString();
    EXPECT_TRUE(SignedIn(*form));

    // Every bulk kind loaded once (at once, so in any order).
    QStringList loaded = stages;
    loaded.sort();
    EXPECT_EQ(loaded,
              (QStringList{"cc10", "day", "fullsx", "min1", "min15", "min3", "min5", "osr", "sx10", "tick", "tick2"}));
    // The stage texts and captions still come in the stages' order, each bar value after its stage.
    const QStringList want = {
        "22|22% 补充Ostrel数据|登  录 22%",   "24|24% 补充1分钟数据|登  录 24%",
        "26|26% 补充3分钟数据|登  录 26%",    "28|28% 补充5分钟数据|登  录 28%",
        "30|30% 补充15分钟数据|登  录 30%",   "32|32% 补充日数据|登  录 32%",
        "34|34% 补充席位数据|登  录 34%",     "36|36% 补充席位简化钟数据|登  录 36%",
        "38|38% 补充持仓简化数据|登  录 38%", "40|40% 补充Tick数据|登  录 40%",
        "42|40% 补充Tick数据|登  录 40%",     "43|43% 计算周期数据|登  录 43%",
        "44|43% 补充大盘数据|登  录 43%",     "45|43% 补充大盘数据|登  录 43%",
        "46|43% 补充大盘数据|登  录 43%",     "47|43% 补充大盘数据|登  录 43%",
        "48|43% 补充大盘数据|登  录 43%",     "49|43% 补充大盘数据|登  录 43%",
        "50|43% 补充大盘数据|登  录 43%",     "51|43% 补充大盘数据|登  录 43%",
        "52|43% 补充大盘数据|登  录 43%",
    };
    EXPECT_EQ(progress.mid(0, want.size()), want);
    // Every index set once, each after its source kind was in the store (at once, so in any order).
    QStringList sets = calls.filter("@");
    QStringList everySet{"min1@",   "min3@",   "min5@",   "min15@",   "day@",   "osr@",   "fullsx@",   "cc10@",
                         "dpmin1@", "dpmin3@", "dpmin5@", "dpmin15@", "dpday@", "dposr@", "dpfullsx@", "dpcc10@"};
    sets.sort();
    everySet.sort();
    EXPECT_EQ(sets, everySet) << calls.join(",").toStdString();
    // The composite's position and rank statistics republish the maps their sector forms
    // republish, so they come after them.
    EXPECT_LT(calls.indexOf("fullsx@"), calls.indexOf("dpfullsx@"));
    EXPECT_LT(calls.indexOf("cc10@"), calls.indexOf("dpcc10@"));
    EXPECT_EQ(login->ProgressBar_Login->value(), 52);
    EXPECT_EQ(login->Label_Progress->text(), "43% 补充大盘数据");
    EXPECT_EQ(login->Button_Login->text(), "登  录");
    EXPECT_EQ(calls.indexOf("slow") + 1, calls.indexOf("fast")) << calls.join(",").toStdString();
    EXPECT_TRUE(calls.contains("codes")) << "the failed download did not stop the start-up";
    EXPECT_EQ(login->result(), QDialog::Accepted);

    // Session and server fields.
    EXPECT_EQ(form->ServerAddress, "127.0.0.1");
    EXPECT_EQ(form->FileHost, "127.0.0.1:8080");
    EXPECT_EQ(form->StatsFileHost, "127.0.0.1:8080");
    EXPECT_EQ(form->UdpPort, 16010);
    EXPECT_EQ(form->UserName, "demo");
    ASSERT_EQ(form->SessionToken.size(), 32u);
    EXPECT_EQ(dbValue("SELECT token FROM user_vtr8_sy WHERE uname = 'demo'").toString().toStdString(), form->SessionToken);
    EXPECT_EQ(form->ScreenScale, 1.25);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Label_Titile_User->text(), "demo");
    EXPECT_TRUE(form->Label_Form_Title->text().endsWith(" 一"));
    EXPECT_EQ(form->AiParams.size(), 6u);

    // Saved settings: the name as typed, no password in the file, the password in the store.
    const TLoginSettings saved = ReadLoginSettings(LoginSettingsPath());
    EXPECT_EQ(saved.User, " demo ");
    EXPECT_TRUE(saved.SavePassword);
    EXPECT_EQ(*AccountServices(*form).Secrets->load("demo"), kDemoPassword);

    // The news thread announces the newest demo row.
    ASSERT_TRUE(spinUntil([&] { return form->NewsShownStamp > 0; }));
    EXPECT_EQ(form->NewsRowCount, 3);
    EXPECT_TRUE(form->Label_ZX->text().endsWith("  演示：商品大盘收盘点评"));
    bool alertShown = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *a = qobject_cast<TNewsAlertWindow *>(w))
            alertShown = alertShown || a->Caption->text() == "演示：商品大盘收盘点评";
    EXPECT_TRUE(alertShown);

    // A sign-in elsewhere replaces the token: the heartbeat ends this program.
    dbValue("UPDATE user_vtr8_sy SET token = 'someoneelse' WHERE uname = 'demo'");
    ASSERT_TRUE(spinUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes.front(), 9);
    EXPECT_TRUE(messages.contains("令牌验证失败，请重新登录"));
}

TEST_F(LoginTest, NoCodeTableToDownloadOrReadSaysSoAndStopsTheStartUp)
{
    QFile::remove(QString::fromUtf8(CodeTableFile.data(), int(CodeTableFile.size())));
    fill("demo", kDemoPassword);
    login->Button_LoginClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains("代码表")) << messages.front().toStdString();
    EXPECT_EQ(form->ContractCount, 0);
    EXPECT_TRUE(stages.isEmpty()) << "no bulk stage ran without contracts";
    EXPECT_FALSE(calls.contains("slow"));
    EXPECT_FALSE(form->GxRunning.load());
    EXPECT_FALSE(form->isVisible());
    EXPECT_NE(login->result(), QDialog::Accepted);
    EXPECT_FALSE(SignedIn(*form));
    EXPECT_TRUE(login->Button_Login->isEnabled());
    EXPECT_EQ(login->Button_Login->text(), "登  录");

    // Once a copy is there again, the next press signs in and runs the whole start-up.
    saveCodeTable();
    login->Button_LoginClick();
    EXPECT_EQ(messages.size(), 1) << messages.join(";").toStdString();
    EXPECT_TRUE(SignedIn(*form));
    EXPECT_EQ(form->ContractCount, 2);
    EXPECT_EQ(stages.size(), 11);
    EXPECT_TRUE(calls.contains("slow"));
    EXPECT_EQ(login->result(), QDialog::Accepted);
}

TEST_F(LoginTest, RememberedPasswordComesBackOnlyFromTheSecretStore)
{
    fill("demo", kDemoPassword);
    login->CheckBox_Rem->setChecked(true);
    login->ComboBox_Server->setCurrentIndex(1);
    login->Button_LoginClick();
    ASSERT_TRUE(SignedIn(*form));
    // The demo list has a second line, so the second choice takes it.
    EXPECT_TRUE(form->Label_Form_Title->text().endsWith(" 二"));

    TFrm_Login again(*form);
    again.FormShow();
    EXPECT_EQ(again.Edit_UserName->text(), "demo");
    EXPECT_EQ(again.Edit_Password->text(), kDemoPassword);
    EXPECT_EQ(again.ComboBox_Server->currentIndex(), 1);
    EXPECT_TRUE(again.CheckBox_FX->isChecked());

    AccountServices(*form).Secrets = std::make_unique<TMemorySecretStore>(); // a desktop without it
    TFrm_Login third(*form);
    third.FormShow();
    EXPECT_EQ(third.Edit_Password->text(), "");
}

TEST_F(LoginTest, CloseDuringTheStartUpStopsBeforeAnyThread)
{
    closeDuringStartup = true;
    fill("demo", kDemoPassword);
    login->Button_LoginClick();
    // The loads run at once; the close takes effect at the stage it came in (min3 or before).
    EXPECT_LE(login->ProgressBar_Login->value(), 26);
    EXPECT_FALSE(calls.contains("slow"));
    EXPECT_FALSE(form->GxRunning.load());
    EXPECT_EQ(login->result(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(LoginTest, AStageThatThrowsEndsTheStartUpOnceTheOtherLoadsHaveStopped)
{
    // Initial_BC keeps its own failures; an exception from the step itself ends the start-up as
    // it always did, raised to the caller in stage order.
    AccountServices(*form).Steps.InitialBC = [](TForm1 &, const std::string &kind) {
        if (kind == "min3")
            throw std::runtime_error("min3");
    };
    fill("demo", kDemoPassword);
    EXPECT_THROW(login->Button_LoginClick(), std::runtime_error);
    EXPECT_EQ(login->ProgressBar_Login->value(), 24) << "the bar stops before the failed stage";
    EXPECT_FALSE(calls.contains("slow"));
    EXPECT_FALSE(form->isVisible());
}

// A base-data step that fails with a cause in Chinese (a path and the system's reason, as the
// signal-icon defaults' write gives them): the start-up goes on, and the step's line in the error
// log reads as GBK like every other line.
TEST_F(LoginTest, AFailedStepsChineseCauseIsLoggedInGbk)
{
    const QString cause = QStringLiteral("cannot write /home/交易员/cfg/set_icon.ini: ") + vt::saveErrorText(EACCES);
    AccountServices(*form).Steps.CreateIconSettings = [&](TForm1 &) { throw std::runtime_error(cause.toStdString()); };
    fill("demo", kDemoPassword);
    login->Button_LoginClick();
    ASSERT_TRUE(SignedIn(*form));
    const QString log = vt::gbkToUtf16(readErrorLog());
    EXPECT_TRUE(log.contains(QStringLiteral("): <login - button login> 14 ") + cause + QStringLiteral("\r\n")))
        << log.toStdString();
}

TEST_F(LoginTest, TheDialogRepaintsAndClosesWhileAStageWaitsOnASilentServer)
{
    // The real bulk loader against a file host that takes the request and never answers.
    vttest::ScriptedTcpServer silent(vttest::ScriptedTcpServer::silent());
    TStartupSteps &steps = AccountServices(*form).Steps;
    steps.CreateDataClients = [&](TForm1 &f) {
        CreateDataClients(f);
        f.FileHost = "127.0.0.1:" + std::to_string(silent.port());
    };
    steps.InitialBC = [](TForm1 &f, const std::string &kind) { Initial_BC(f, kind); };
    login->show(); // loads the saved settings into the fields: fill them after
    fill("demo", kDemoPassword);
    PaintCounter counter;
    login->Label_Progress->installEventFilter(&counter);

    // Once the first bulk stage waits on the server: ask for a repaint, then close the dialog.
    int paintsBefore = -1, paintsAfter = -1;
    QString stageShown;
    std::chrono::steady_clock::time_point closedAt;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, login.get(), [&] {
        if (paintsBefore < 0 && silent.connections() > 0) {
            paintsBefore = counter.paints;
            stageShown = login->Label_Progress->text();
            login->Label_Progress->update();
        } else if (paintsBefore >= 0 && paintsAfter < 0) {
            paintsAfter = counter.paints;
            QDir().mkpath(QString(VT_BINARY_DIR) + "/screenshots");
            login->grab().save(QString(VT_BINARY_DIR) + "/screenshots/signin_waiting.png");
            closedAt = std::chrono::steady_clock::now();
            login->Button_Close->click();
            watch.stop();
        }
    });
    watch.start();
    login->Button_LoginClick();
    const auto closeTook =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closedAt).count();

    ASSERT_TRUE(messages.isEmpty()) << messages.join(";").toStdString();
    EXPECT_GE(silent.connections(), 1) << "the osr stage was waiting on the server";
    EXPECT_EQ(stageShown, "22% 补充Ostrel数据");
    EXPECT_GT(paintsAfter, paintsBefore) << "the dialog repainted during the stage";
    EXPECT_LT(closeTook, 500) << "the close did not wait for the request's time-out";
    EXPECT_EQ(login->result(), QDialog::Rejected);
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(calls.contains("slow"));
    EXPECT_FALSE(form->GxRunning.load());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(LoginTest, SingleServerLineAndUnreachableUpdateHostDoNotStopTheStartUp)
{
    dbValue("UPDATE glo_info SET ipstr = '127.0.0.1:40001:40002', urlstr = 'example'");
    // The settings ask for the update log, whose host cannot be reached.
    ASSERT_TRUE(vt::iniWrite(vt::settingsFolder() + "config2.ini", "update", "showlog", "0"));
    AccountServices(*form).Steps.ShowUpdateLog = [this](TForm1 &) {
        calls << "updatelog";
        throw std::runtime_error("unreachable");
    };
    fill("demo", kDemoPassword);
    login->ComboBox_Server->setCurrentIndex(1);
    login->Button_LoginClick();
    ASSERT_TRUE(SignedIn(*form));
    EXPECT_EQ(form->ServerAddress, "127.0.0.1");
    EXPECT_EQ(form->UdpPort, 40001);
    EXPECT_EQ(form->TcpPort, 40002);
    EXPECT_EQ(form->FileHost, "file1.example.com");
    EXPECT_TRUE(form->Label_Form_Title->text().endsWith(" 一"));
    EXPECT_TRUE(calls.contains("updatelog"));
    EXPECT_TRUE(form->ZxRunning.load()) << "the news poll starts after a failed update log";
}

TEST(StartupGeometryTest, Rows)
{
    struct Row {
        int w, h;
        QRect want;
    } rows[] = {{1920, 1080, QRect(96, 39, 1728, 972)}, {1366, 768, QRect(68, 23, 1229, 691)}};
    for (const Row &r : rows)
        EXPECT_EQ(MainWindowGeometry(r.w, r.h), r.want) << r.w << "x" << r.h;
}

// A news snapshot whose one row is also its newest.
TNewsSnapshot newsSnapshot(const char *date, const char *title)
{
    TNewsSnapshot s;
    s.Rows.push_back({date, "zx", vt::gbk(title), "body"});
    s.HasLatest = true;
    s.LatestDate = date;
    s.LatestTitle = vt::gbk(title);
    s.LatestBody = "body";
    s.LatestStamp = NewsTextToDateTime(date);
    return s;
}

int newsAlerts(bool shownOnly)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TNewsAlertWindow *>(w) && (!shownOnly || w->isVisible()))
            ++n;
    return n;
}

TEST(NewsAlertTest, OnlyANewerNewestRowIsAnnounced)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TForm1 form;
    const auto snapshot = newsSnapshot;
    const auto alerts = [] { return newsAlerts(true); };
    const int before = alerts();
    PublishNews(form, snapshot("2024-01-02 10:00:00", "甲"));
    ShowNewsAlert(form);
    EXPECT_EQ(alerts(), before + 1);
    EXPECT_EQ(form.Label_ZX->text(), "2024-01-02 10:00:00  甲");
    PublishNews(form, snapshot("2024-01-02 10:00:00", "甲"));
    ShowNewsAlert(form);
    PublishNews(form, snapshot("2024-01-01 09:00:00", "旧"));
    ShowNewsAlert(form);
    EXPECT_EQ(alerts(), before + 1) << "same or older newest row: no alert";
    PublishNews(form, snapshot("2024-01-03 08:00:00", "乙"));
    ShowNewsAlert(form);
    EXPECT_EQ(alerts(), before + 2);
    EXPECT_EQ(form.Label_ZX->text(), "2024-01-03 08:00:00  乙");

    TNewsSnapshot empty;
    PublishNews(form, empty);
    EXPECT_EQ(form.NewsRowCount, 0);
    EXPECT_EQ(form.NewsLatestTitle, vt::gbk("乙")) << "no rows keep the newest-row members";
    EXPECT_EQ(NewsTextToDateTime("garbage"), *vt::encodeDateTime(2000, 1, 1));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TNewsAlertWindow *>(w))
            w->close();
}

// The program closed within the alert's 6 s: the alert goes with the main window, no window left
// behind.
TEST(NewsAlertTest, AnAlertStillOpenGoesWithTheMainWindow)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    const int before = newsAlerts(false);
    {
        TForm1 form;
        PublishNews(form, newsSnapshot("2024-01-02 10:00:00", "甲"));
        ShowNewsAlert(form);
        ASSERT_EQ(newsAlerts(false), before + 1);
    }
    EXPECT_EQ(newsAlerts(false), before);
}

// The status bar at the terminal's size: a long news line scrolling beside the feed warning.
// The line scrolls inside its own room; the warning, the time and the wizard box stay readable,
// and a character entering or leaving the line is drawn only once it is in whole.
TEST(StatusBarTest, FeedWarningBesideTheScrollingNews)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TForm1 form;
    form.resize(1600, 900);
    form.show();
    form.Label_ZX->setText(
        QStringLiteral("2026-12-15 05:10:57  演示：商品大盘收盘点评，黑色系午后走强，螺纹钢主力合约放量上涨，"
                       "焦煤焦炭跟涨，有色金属窄幅整理，能化板块分化"));
    for (int i = 0; i < kFeedWarnFailures; ++i)
        form.FeedHealth.Failed();
    form.Timer_NewTimeTimer();
    ASSERT_TRUE(form.Label_Feed->text().startsWith(QStringLiteral("行情")));
    QApplication::processEvents();
    Timer_ZXTimer(form); // the ticker starts at the line's left edge, moving left
    auto *ticker = form.Label_ZX->findChild<TNewsTicker *>();
    ASSERT_NE(ticker, nullptr);
    for (int i = 0; i < 3; ++i)
        ticker->step();
    vttest::expectLegible(form.Panel_Status, "the status bar with the feed warning and the news line");
    EXPECT_LE(form.Label_ZX->geometry().right(), form.Label_Feed->geometry().left())
        << "the news ends before the warning";
    // Entering again from the right: only whole characters, still clear of the warning.
    for (int before = ticker->Offset() + 1; ticker->Offset() < before;) {
        before = ticker->Offset();
        ticker->step();
    }
    EXPECT_EQ(ticker->Offset(), form.Label_ZX->width());
    for (int i = 0; i < 7; ++i)
        ticker->step();
    vttest::expectLegible(form.Panel_Status, "the status bar with the news entering");

    // Each step repaints the news line alone: the status bar under it and its other labels keep
    // their pixels, and a hidden line does no work.
    PaintCounter line, bar, time;
    form.Timer_NewTime->stop(); // the clock's own turn of the second is no step's repaint
    form.Label_ZX->installEventFilter(&line);
    form.Panel_Status->installEventFilter(&bar);
    form.Label_NewTime->installEventFilter(&time);
    QApplication::processEvents();
    line.paints = bar.paints = time.paints = 0;
    for (int i = 0; i < 5; ++i) {
        ticker->step();
        QApplication::processEvents();
    }
    EXPECT_GE(line.paints, 5);
    EXPECT_EQ(bar.paints, 0) << "a step repaints the status bar under the news line";
    EXPECT_EQ(time.paints, 0);
    form.Label_ZX->hide();
    QApplication::processEvents(); // the status bar fills the room the line leaves
    line.paints = bar.paints = 0;
    for (int i = 0; i < 5; ++i) {
        ticker->step();
        QApplication::processEvents();
    }
    EXPECT_EQ(line.paints + bar.paints, 0) << "a hidden news line repaints";
}

TEST(NewsTickerTest, ScrollsLeftAndReentersFromTheRight)
{
    QLabel label("abc");
    label.resize(200, 20);
    TNewsTicker ticker(&label);
    ticker.step();
    EXPECT_EQ(ticker.Offset(), -5);
    const int width = label.fontMetrics().horizontalAdvance("abc");
    while (ticker.Offset() + width >= 5)
        ticker.step();
    ticker.step();
    EXPECT_EQ(ticker.Offset(), 200);
}

// A news line in its own colours.
static void paintLine(QLabel &label, const QColor &ink)
{
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, QColor(0x20, 0x22, 0x28));
    pal.setColor(QPalette::WindowText, ink);
    label.setPalette(pal);
}

// Where the laid-out text puts the end of its first k characters (k = 0 .. length), in whole pixels.
static std::vector<int> characterEnds(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    std::vector<int> ends;
    for (qsizetype k = 0; k <= text.size(); ++k)
        ends.push_back(qRound(line.cursorToX(int(k))));
    return ends;
}

// The line copies its text from a strip drawn once: what shows is the text drawn straight onto the
// line at the offset, in the line's colours, and a new colour or text draws the strip again.
TEST(NewsTickerTest, ShowsTheTextAsDrawnStraightOntoTheLine)
{
    QLabel label(QStringLiteral("演示 rb2405"));
    label.resize(600, 22);
    paintLine(label, QColor(0xff, 0xd0, 0x40));
    TNewsTicker ticker(&label);
    auto straight = [&] {
        QImage image(label.size(), QImage::Format_RGB32);
        image.fill(label.palette().color(QPalette::Window));
        QPainter p(&image);
        p.setFont(label.font());
        p.setPen(label.palette().color(QPalette::WindowText));
        QStaticText text(label.text());
        text.setTextFormat(Qt::PlainText);
        // The line shows the characters' places in the line, not a glyph's overhang past the last one.
        p.setClipRect(ticker.Offset(), 0, characterEnds(label.text(), label.font()).back(), label.height());
        p.drawStaticText(QPoint(ticker.Offset(), (label.height() - label.fontMetrics().height()) / 2), text);
        return image;
    };
    auto shown = [&] { return label.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_LT(label.fontMetrics().horizontalAdvance(label.text()), 140);
    for (int before = ticker.Offset() + 1; ticker.Offset() < before;) { // out at the left, in from the right
        before = ticker.Offset();
        ticker.step();
    }
    for (int i = 0; i < 30; ++i)
        ticker.step();
    ASSERT_EQ(ticker.Offset(), 600 - 150);
    EXPECT_EQ(shown(), straight()) << "the copied strip";
    paintLine(label, QColor(0x40, 0xa0, 0xff));
    EXPECT_EQ(shown(), straight()) << "a new text colour";
    label.setText(QStringLiteral("新闻 cu2406"));
    EXPECT_EQ(shown(), straight()) << "a new text";
}

// A long line entering from the right shows only its characters that are wholly in: what is on
// the line is the text cut after its last whole character, drawn straight. Twenty digits' rounded
// advances added up run ahead of where the line puts them, which once let half a glyph show.
TEST(NewsTickerTest, EntersFromTheRightWithNoCharacterCut)
{
    const QString text = QStringLiteral("2026-12-15 16:02:50  演示：商品大盘收盘点评");
    QLabel label(text);
    label.resize(320, 22);
    paintLine(label, QColor(0xe0, 0xe0, 0xe0));
    const QPalette pal = label.palette();
    TNewsTicker ticker(&label);
    const QFontMetrics fm(label.font());
    const std::vector<int> ends = characterEnds(text, label.font());
    for (int before = ticker.Offset() + 1; ticker.Offset() < before;) { // out at the left, in from the right
        before = ticker.Offset();
        ticker.step();
    }
    ASSERT_EQ(ticker.Offset(), label.width());
    int checked = 0;
    for (; ticker.Offset() > 0; ticker.step()) {
        const int offset = ticker.Offset();
        qsizetype whole = 0;
        while (whole < text.size() && offset + ends[size_t(whole + 1)] <= label.width())
            ++whole;
        QImage expected(label.size(), QImage::Format_RGB32);
        expected.fill(pal.color(QPalette::Window));
        {
            QPainter p(&expected);
            p.setFont(label.font());
            p.setPen(pal.color(QPalette::WindowText));
            QStaticText cut(text.left(whole));
            cut.setTextFormat(Qt::PlainText);
            p.drawStaticText(QPoint(offset, (label.height() - fm.height()) / 2), cut);
        }
        const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, expected) << "offset " << offset << ", " << whole << " whole characters";
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// A step repaints where the characters were and where they are now, not the line's empty rest,
// and what is on screen afterwards is the line's whole drawing, also while characters enter.
TEST(NewsTickerTest, AStepRepaintsOnlyWhereTheTextWasAndIs)
{
    QWidget window;
    window.resize(700, 40);
    QLabel label(QStringLiteral("演示：商品大盘收盘点评"), &window);
    label.setGeometry(10, 10, 600, 22);
    label.setAutoFillBackground(true);
    window.show();
    TNewsTicker ticker(&label);
    ticker.step();
    QApplication::processEvents();
    vttest::PaintWatch watch;
    label.installEventFilter(&watch);
    const int textWidth = label.fontMetrics().horizontalAdvance(label.text());
    auto onScreen = [&] {
        return window.screen()->grabWindow(window.winId(), label.x(), label.y(), label.width(), label.height()).toImage();
    };
    auto wholeDrawing = [&] {
        label.repaint();
        return onScreen();
    };
    // Leaving at the left edge, then entering again from the right.
    for (int i = 0; i < 200; ++i) {
        watch.region = QRegion();
        ticker.step();
        QApplication::processEvents();
        EXPECT_LE(watch.region.boundingRect().width(), textWidth + 10) << "step " << i;
        if (i % 25 == 0) {
            const QImage stepped = onScreen();
            EXPECT_EQ(stepped, wholeDrawing()) << "step " << i;
        }
    }
    EXPECT_GE(watch.n, 10);
}

} // namespace

namespace {

TEST(NewsDialogTest, MirrorsTheNewsRowsAndClosesWhileRefreshing)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TForm1 form;
    form.NewsRowCount = 2;
    form.NewsRows[0] = {"2024-01-02 10:00:00", "zx", vt::gbk("标题一"), vt::gbk("内容一")};
    form.NewsRows[1] = {"2024-01-01 09:00:00", "zx", vt::gbk("标题二"), vt::gbk("内容二")};
    auto *dialog = new TFrm_Inf(form);
    QPointer<TFrm_Inf> guard(dialog);
    dialog->SliceMs = 1;
    dialog->Slices = 5;
    dialog->show();
    ASSERT_TRUE(spinUntil([&] { return dialog->cxGrid_INFTableView1->rowCount() == 2; }));
    EXPECT_EQ(dialog->cxGrid_INFTableView1->item(1, 1)->text(), "标题二");
    dialog->cxGrid_INFTableView1CellClick(1);
    EXPECT_EQ(dialog->GPMemo_nr->toPlainText(), "内容二");
    dialog->cxGrid_INFTableView1CellClick(5); // no such row: nothing changes
    EXPECT_EQ(dialog->GPMemo_nr->toPlainText(), "内容二");

    form.NewsRowCount = 1; // a later poll with fewer rows
    ASSERT_TRUE(spinUntil([&] { return dialog->cxGrid_INFTableView1->rowCount() == 1; }));
    EXPECT_EQ(dialog->GPMemo_nr->toPlainText(), "内容二") << "the memo keeps the last clicked content";

    auto *second = OpenNewsDialog(form);
    QPointer<TFrm_Inf> secondGuard(second);
    dialog->Btn_Form_CloseClick();
    ASSERT_TRUE(spinUntil([&] { return guard.isNull(); }));
    EXPECT_FALSE(secondGuard.isNull()) << "closing one dialog leaves the other open";
    second->close();
    ASSERT_TRUE(spinUntil([&] { return secondGuard.isNull(); }));
}

} // namespace

namespace {

TEST(SmallWindowsTest, UpdateLogAndProgressRing)
{
    auto *log = new TFrm_Log;
    QPointer<TFrm_Log> guard(log);
    log->LogText = "8.1 line one\r\n8.2 line two\r\n";
    log->show();
    EXPECT_EQ(log->Label_Form_Title->text(), "升级日志");
    EXPECT_EQ(log->Memo_Nr->document()->blockCount(), 3);
    EXPECT_EQ(log->Memo_Nr->document()->findBlockByNumber(1).text(), "8.2 line two");
    EXPECT_TRUE(log->Memo_Nr->isReadOnly());
    log->Btn_Form_CloseClick();
    ASSERT_TRUE(spinUntil([&] { return guard.isNull(); })) << "a closed log window frees itself";

    TFrm_ProBar bar;
    bar.FormShow(QColor(Qt::black));
    EXPECT_FALSE(bar.ColourKeying());
    bar.FormShow(QColor(30, 30, 30));
    EXPECT_TRUE(bar.ColourKeying());

    auto *notice = new TFrm_FXS;
    EXPECT_TRUE(notice->scGPMemo1->isReadOnly());
    EXPECT_TRUE(notice->scGPMemo1->toPlainText().startsWith("    1、用户应充分认识到期货投资的风险"));
    EXPECT_TRUE(notice->scGPMemo1->toPlainText().endsWith("    此声明永久有效。"));
    QPointer<TFrm_FXS> noticeGuard(notice);
    notice->show();
    notice->Btn_Form_Close->click();
    ASSERT_TRUE(spinUntil([&] { return noticeGuard.isNull(); }));
}

} // namespace
