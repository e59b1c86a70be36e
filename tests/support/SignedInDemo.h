#pragma once
// A signed-in terminal over demo data for the tests of views that read the main window's stores:
// fresh demo data in a temporary folder, the local data server on it (loopback, free ports), the
// demo user database pointing at that server, the real sign-in and refresh threads.
// A suite signs in once, in its SetUpTestSuite, and signs out in TearDownTestSuite; each case
// puts the terminal on the theme, page and contract it reads (tests/settings/dialogs_test.cpp).
// Link vt_account, vt_refresh, vt_dataserver_lib and vt_demodata_lib.
#include "account/Accounthooks.h"
#include "account/Accountservices.h"
#include "account/Login.h"
#include "common/Scopedlock.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "refresh/Refreshthreads.h"
#include "shell/Main.h"
#include "tests/support/Files.h"
#include "tests/support/MarketHour.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/DemoUserDb.h"
#include "tools/demodata/Demodata.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vttest {

class SignedInDemo {
public:
    // Builds everything and signs in; a failed step is a fatal test failure (the caller checks
    // HasFatalFailure).
    void start(int historyDays = 30, int maxContracts = 24)
    {
        serve(historyDays, maxContracts);
        if (::testing::Test::HasFatalFailure())
            return;
        signIn();
        ASSERT_TRUE(SignedIn(*form)) << messages.join(" | ").toStdString() << "\n" << logText();
        form->resize(1500, 900);
    }

    // The demo data and the server on them, the user database naming the server, the working and
    // settings folders and the error log: all up to the sign-in.
    void serve(int historyDays = 30, int maxContracts = 24)
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        root = dir.filePath("root");
        demo::Options o;
        o.days = 1;
        o.historyDays = historyDays;
        o.maxContracts = maxContracts;
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(root.toStdString(), o, nullptr, &error)) << error;
        dataserver::Options so;
        so.root = root.toStdString();
        so.httpPort = so.tcpPort = so.udpPort = 0;
        so.liveFrom = liveFrom >= 0 ? liveFrom : marketStartHour();
        server = std::make_unique<dataserver::DataServer>(so);
        if (beforeServer)
            beforeServer(root);
        ASSERT_TRUE(server->start(&error)) << error;
        // On a first start the user database stands beside the program, whose settings folder
        // is still empty, and the working folder holds nothing yet.
        const QString program = firstStart ? dir.filePath("program") : dir.path();
        work = firstStart ? dir.filePath("work") : root;
        ASSERT_TRUE(QDir().mkpath(program) && QDir().mkpath(work));
        dbPath = program + "/userdb.sqlite";
        QString dbError;
        ASSERT_TRUE(writeDemoUserDb(dbPath, "127.0.0.1", server->httpPort(), &dbError)) << dbError.toStdString();
        // The test server's ports are not the standard ones: the server line names them.
        execSql(dbPath,
                QStringLiteral("UPDATE glo_info SET ipstr = '127.0.0.1:%1:%2'").arg(server->udpPort()).arg(server->tcpPort()));
        oldCwd = QDir::currentPath();
        QDir::setCurrent(work); // the sector file and the code-table copy live below the working folder
        vt::setSettingsFolder((firstStart ? program : root) + "/cfg/");
        // A first start's log is where the terminal writes it: userdata/error.log below the working folder.
        logPath = firstStart ? work + "/userdata/error.log" : dir.filePath("error.log");
        vt::setErrorLogPath(firstStart ? std::string() : logPath.toStdString());
    }

    // The sign-in as a user makes it, with the real start-up steps: the dialog's button; each
    // message the terminal shows is kept in messages.
    void signIn()
    {
        form = std::make_unique<TForm1>();
        TUserDbSettings db;
        db.Database = dbPath;
        db.HashIterations = 1000;
        InstallAccountHooks(*form, db);
        if (refreshThreads)
            InstallRefreshHooks(*form);
        TAccountServices &svc = AccountServices(*form);
        svc.Secrets = std::make_unique<TMemorySecretStore>();
        svc.Message = [this](const QString &text) { messages << text; };
        svc.ExitProgram = [](int) {};
        if (beforeSignIn)
            beforeSignIn(*form);
        TFrm_Login login(*form);
        login.Edit_UserName->setText(kDemoUserName);
        login.Edit_Password->setText(kDemoPassword);
        login.CheckBox_FX->setChecked(true);
        login.Button_LoginClick();
        progress = login.ProgressBar_Login->value();
        accepted = login.result() == QDialog::Accepted;
    }

    ~SignedInDemo()
    {
        form.reset();
        server.reset();
        if (!oldCwd.isEmpty())
            QDir::setCurrent(oldCwd);
    }

    std::string logText() const { return readFile(logPath); }

    // Set before start: false leaves the refresh threads out (the stores stay as the sign-in left
    // them); beforeServer may change the demo files before the server starts; beforeSignIn may
    // change the window's services (the hooks installed) before the dialog signs in; firstStart
    // signs in from an empty working folder with an empty settings folder.
    bool refreshThreads = true;
    std::function<void(const QString &root)> beforeServer;
    std::function<void(TForm1 &)> beforeSignIn;
    bool firstStart = false;
    // HHMM: the market steps on to that minute before the sign-in (a trading day's close ahead);
    // -1: the hour VT_TEST_MARKET_START gives, else the demo data's 15:00.
    int liveFrom = -1;

    QTemporaryDir dir;
    QString root, work, dbPath, logPath, oldCwd;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<TForm1> form;
    // What the sign-in showed: the messages, the progress bar where it ended, the dialog's result.
    QStringList messages;
    int progress = 0;
    bool accepted = false;

    // One statement on an SQLite file (the user database: a sign-in elsewhere, a changed row).
    static void execSql(const QString &path, const QString &sql)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "signed-in-demo");
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        }
        QSqlDatabase::removeDatabase("signed-in-demo");
    }
};

// Saves a screenshot of w under the build folder's screenshots/ (name as given).
inline void saveScreenshot(QWidget *w, const char *name)
{
    QDir().mkpath(QStringLiteral(VT_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(w->grab().save(QStringLiteral(VT_BINARY_DIR "/screenshots/") + name)) << name;
}

} // namespace vttest
