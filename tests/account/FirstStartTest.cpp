// A real installation's first start: the terminal started from a folder of its own that holds
// nothing yet, its settings folder beside the program still to be made, against the local data
// server on loopback with the demo market and a real SQLite user database, through the real
// start-up steps.
#ifdef VT_ACCOUNT_DEMO_SERVER

#include "common/Codetable.h"
#include "platform/AppPaths.h"
#include "platform/SaveFile.h"
#include "shell/Main.h"
#include "tests/support/Files.h"
#include "tests/support/SignedInDemo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

namespace {

class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::setSaveFailureListener([this](const QString &path, const QString &reason) {
            std::lock_guard<std::mutex> lock(failuresLock);
            saveFailures << path + ": " + reason;
        });
        demo.refreshThreads = false;
        demo.firstStart = true;
        demo.serve(5, 36); // a downloaded table of 30 lines or fewer is not taken
    }

    void TearDown() override
    {
        demo.form.reset();
        vt::setSaveFailureListener({});
        vt::setSettingsFolder({});
    }

    QStringList saveFailures;
    std::mutex failuresLock;
    vttest::SignedInDemo demo;
};

// Nothing below the working folder yet: the sign-in makes the folders it writes, saves the
// downloaded code table there and goes through every stage to the main window. A step that fails
// in such a folder (it holds no signal pictures) leaves its line in the error log there.
TEST_F(FirstStartTest, SignInFromAnEmptyWorkingFolderReachesTheMainWindow)
{
    ASSERT_TRUE(QDir(demo.work).isEmpty());
    demo.signIn();
    EXPECT_TRUE(demo.messages.isEmpty()) << demo.messages.join(" | ").toStdString() << "\n" << demo.logText();
    EXPECT_TRUE(saveFailures.isEmpty()) << saveFailures.join(" | ").toStdString();
    ASSERT_TRUE(SignedIn(*demo.form));
    EXPECT_TRUE(demo.accepted);
    EXPECT_EQ(demo.progress, 52);
    EXPECT_TRUE(demo.form->isVisible());
    EXPECT_GT(demo.form->ContractCount, 0);

    const QString table = demo.work + "/" + QString::fromUtf8(CodeTableFile.data(), qsizetype(CodeTableFile.size()));
    EXPECT_GT(QFileInfo(table).size(), 0) << table.toStdString();
    const std::string log = demo.logText();
    EXPECT_NE(log.find("<main - LoadArrowIcons> cannot load img/icon/"), std::string::npos) << log;
}

// A file named userdata where the folder should be: the code table downloads, but its copy cannot
// be saved, and the sign-in says which folder and why (it said "文件夹不存在" and blamed the
// network). Root, who runs CI, passes a read-only folder's mode, so the file stands for both: a
// folder that cannot be made below the working folder.
TEST_F(FirstStartTest, AWorkingFolderThatCannotHoldTheCodeTableSaysWhichFolderAndWhy)
{
    ASSERT_TRUE(vttest::writeFile(demo.work + "/userdata", ""));
    demo.signIn();
    EXPECT_FALSE(SignedIn(*demo.form));
    ASSERT_EQ(demo.messages.size(), 1) << demo.messages.join(" | ").toStdString();
    const QString &said = demo.messages.front();
    const QString folder = QDir::toNativeSeparators(QDir::currentPath() + "/userdata/base");
    EXPECT_TRUE(said.contains(folder)) << said.toStdString();
    EXPECT_TRUE(said.contains(vt::saveErrorText(ENOTDIR))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("网络"))) << said.toStdString();
    std::lock_guard<std::mutex> lock(failuresLock);
    ASSERT_FALSE(saveFailures.isEmpty());
    for (const QString &failure : saveFailures)
        EXPECT_FALSE(failure.contains(QStringLiteral("文件夹不存在"))) << failure.toStdString();
}

// A symbolic link named userdata whose target is not there: the sign-in tells it as the link it is,
// not as a file of that name.
TEST_F(FirstStartTest, ADanglingLinkWhereTheFolderShouldBeIsToldAsALink)
{
    ASSERT_EQ(::symlink(QString(demo.work + "/nowhere").toLocal8Bit().constData(),
                        QString(demo.work + "/userdata").toLocal8Bit().constData()),
              0);
    demo.signIn();
    EXPECT_FALSE(SignedIn(*demo.form));
    ASSERT_EQ(demo.messages.size(), 1) << demo.messages.join(" | ").toStdString();
    const QString &said = demo.messages.front();
    EXPECT_TRUE(said.contains(vt::saveErrorText(ENOLINK))) << said.toStdString();
    EXPECT_FALSE(said.contains(vt::saveErrorText(ENOTDIR))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("网络"))) << said.toStdString();
}

// A file host that gives none of its files (here it has none): the main window would open on an
// empty market with the cause in the error log alone. The sign-in says which host and why, and
// goes on to the main window.
TEST_F(FirstStartTest, AFileHostThatGivesNoneOfItsFilesIsToldAtSignIn)
{
    for (const char *kind : {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "sx10", "cc10"})
        ASSERT_TRUE(QFile::remove(demo.root + "/userdata/bc/" + kind + "_all.cps")) << kind;
    demo.signIn();
    ASSERT_TRUE(SignedIn(*demo.form)) << demo.messages.join(" | ").toStdString();
    ASSERT_EQ(demo.messages.size(), 1) << demo.messages.join(" | ").toStdString();
    const QString &said = demo.messages.front();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(demo.server->httpPort());
    EXPECT_TRUE(said.contains(QStringLiteral("无法从文件服务器 %1 取得行情和统计数据：服务器上没有这些数据文件").arg(host)))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("网络"))) << said.toStdString();
    EXPECT_NE(demo.logText().find("<login - button login> 22 no file of " + host.toStdString() + " loaded: status 404"),
              std::string::npos)
        << demo.logText();
}

} // namespace

#endif
