// A real installation's first start: the terminal started from a folder of its own that holds
// nothing yet, its settings folder beside the program still to be made, against the local data
// server on loopback with the demo market and a real SQLite user database, through the real
// start-up steps.
#ifdef VT_ACCOUNT_DEMO_SERVER

#include "account/Accounthooks.h"
#include "account/Accountservices.h"
#include "account/Login.h"
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/SaveFile.h"
#include "shell/Main.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/DemoUserDb.h"
#include "tools/demodata/Demodata.h"
#include "tests/support/Files.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        ASSERT_TRUE(dir.isValid());
        const QString market = dir.filePath("market");
        demo::Options o;
        o.days = 1;
        o.historyDays = 5;
        o.maxContracts = 36; // a downloaded table of 30 lines or fewer is not taken
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(market.toStdString(), o, nullptr, &error)) << error;
        dataserver::Options so;
        so.root = market.toStdString();
        so.httpPort = so.tcpPort = so.udpPort = 0;
        server = std::make_unique<dataserver::DataServer>(so);
        ASSERT_TRUE(server->start(&error)) << error;

        // The user database beside the program; its server list names the local server.
        const QString program = dir.filePath("program");
        ASSERT_TRUE(QDir().mkpath(program));
        db.Database = program + "/userdb.sqlite";
        db.HashIterations = 1000;
        QString dbError;
        ASSERT_TRUE(writeDemoUserDb(db.Database, "127.0.0.1", server->httpPort(), &dbError)) << dbError.toStdString();
        {
            QSqlDatabase conn = QSqlDatabase::addDatabase("QSQLITE", "first-start");
            conn.setDatabaseName(db.Database);
            ASSERT_TRUE(conn.open());
            QSqlQuery q(conn);
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE glo_info SET ipstr = '127.0.0.1:%1:%2'")
                                   .arg(server->udpPort())
                                   .arg(server->tcpPort())));
        }
        QSqlDatabase::removeDatabase("first-start");

        work = dir.filePath("work");
        ASSERT_TRUE(QDir().mkpath(work));
        oldCwd = QDir::currentPath();
        QDir::setCurrent(work);
        vt::setSettingsFolder(program + "/cfg/");
        vt::setErrorLogPath({}); // where the terminal writes it: userdata/error.log below the working folder
        vt::setSaveFailureListener([this](const QString &path, const QString &reason) {
            std::lock_guard<std::mutex> lock(failuresLock);
            saveFailures << path + ": " + reason;
        });
    }

    void TearDown() override
    {
        form.reset();
        server.reset();
        vt::setSaveFailureListener({});
        vt::setSettingsFolder({});
        if (!oldCwd.isEmpty())
            QDir::setCurrent(oldCwd);
    }

    // The sign-in as a user makes it, with the real start-up steps.
    void signIn()
    {
        form = std::make_unique<TForm1>();
        InstallAccountHooks(*form, db);
        TAccountServices &svc = AccountServices(*form);
        svc.Secrets = std::make_unique<TMemorySecretStore>();
        svc.Message = [this](const QString &text) { messages << text; };
        svc.ExitProgram = [](int) {};
        TFrm_Login login(*form);
        login.Edit_UserName->setText(kDemoUserName);
        login.Edit_Password->setText(kDemoPassword);
        login.CheckBox_FX->setChecked(true);
        login.Button_LoginClick();
        bar = login.ProgressBar_Login->value();
        accepted = login.result() == QDialog::Accepted;
    }

    QTemporaryDir dir;
    QString work, oldCwd;
    TUserDbSettings db;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<TForm1> form;
    QStringList messages, saveFailures;
    std::mutex failuresLock;
    int bar = 0;
    bool accepted = false;
};

// Nothing below the working folder yet: the sign-in makes the folders it writes, saves the
// downloaded code table there and goes through every stage to the main window. A step that fails
// in such a folder (it holds no signal pictures) leaves its line in the error log there.
TEST_F(FirstStartTest, SignInFromAnEmptyWorkingFolderReachesTheMainWindow)
{
    ASSERT_TRUE(QDir(work).isEmpty());
    signIn();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString() << "\n" << vttest::readFile(work + "/userdata/error.log");
    EXPECT_TRUE(saveFailures.isEmpty()) << saveFailures.join(" | ").toStdString();
    ASSERT_TRUE(SignedIn(*form));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(bar, 52);
    EXPECT_TRUE(form->isVisible());
    EXPECT_GT(form->ContractCount, 0);

    const QString table = work + "/" + QString::fromUtf8(CodeTableFile.data(), qsizetype(CodeTableFile.size()));
    EXPECT_GT(QFileInfo(table).size(), 0) << table.toStdString();
    const std::string log = vttest::readFile(work + "/userdata/error.log");
    EXPECT_NE(log.find("<main - LoadArrowIcons> cannot load img/icon/"), std::string::npos) << log;
}

} // namespace

#endif
