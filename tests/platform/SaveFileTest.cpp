// Saves that fail (a file-size limit, as a full quota gives): the write fails instead of the
// signal ending the process, the old file stays, and the failure names the file.
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/SaveFile.h"
#include "platform/VtApplication.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QWindow>
#include <QWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace {

class SaveFiles : public vttest::ErrorLogInTempDir {};

constexpr rlim_t kLimit = 4096;

// Runs body in a forked child under a file-size limit of kLimit bytes; the child's exit code is
// body's result (0 when every check in it held).
template <class Body>
void underFileSizeLimit(Body body)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // a plain fork: the child writes into this test's folder
    EXPECT_EXIT(
        {
            rlimit lim;
            lim.rlim_cur = lim.rlim_max = kLimit;
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                ::_exit(100);
            ::_exit(body());
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

} // namespace

TEST_F(SaveFiles, TheTerminalIgnoresTheFileSizeSignal)
{
    ASSERT_NE(dynamic_cast<vt::VtApplication *>(QCoreApplication::instance()), nullptr);
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "a write past the limit would end the process";
}

TEST_F(SaveFiles, ASavePastTheSizeLimitFailsNamesTheFileAndKeepsTheOldOne)
{
    const QString iniPath = dir.filePath("info.ini");
    const QString downloaded = dir.filePath("code2023.ini");
    const std::string oldIni = "[LayoutInfo]\r\nUser=old\r\n";
    const std::string oldDownload = "sc,rb2405\r\n";
    ASSERT_TRUE(vttest::writeFile(iniPath, oldIni));
    ASSERT_TRUE(vttest::writeFile(downloaded, oldDownload));

    underFileSizeLimit([&]() -> int {
        QString toldPath, toldReason;
        int told = 0;
        vt::setSaveFailureListener([&](const QString &path, const QString &reason) {
            ++told;
            toldPath = path;
            toldReason = reason;
        });
        vt::IniFile ini(iniPath);
        ini.setValue("LayoutInfo", "User", std::string(2 * kLimit, 'x'));
        if (ini.save())
            return 1; // reported as saved
        if (told != 1 || toldPath != iniPath || toldReason != vt::saveErrorText(EFBIG))
            return 2; // not told, or not which file and why
        const vt::SaveResult r = vt::saveFileReplacing(downloaded, std::string(2 * kLimit, 'y'));
        if (r.ok() || r.error != EFBIG)
            return 3;
        // A save that fits still goes through.
        ini.setValue("LayoutInfo", "User", "new");
        if (!ini.save() || told != 1)
            return 4;
        return 0;
    });

    EXPECT_EQ(vttest::readFile(downloaded), oldDownload) << "the old file survives a failed save";
    EXPECT_EQ(vttest::readFile(iniPath), "[LayoutInfo]\r\nUser=new\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary file left behind";
    const std::string log = logText();
    EXPECT_NE(log.find("<save failed> " + vt::utf16ToGbk(iniPath) + ": "), std::string::npos) << log;
}

TEST_F(SaveFiles, AnErrorLogThatStopsTakingLinesIsToldOnce)
{
    ASSERT_TRUE(vttest::writeFile(logPath, std::string(kLimit - 10, '.')));
    underFileSizeLimit([&]() -> int {
        int told = 0;
        QString toldPath;
        vt::setSaveFailureListener([&](const QString &path, const QString &) {
            ++told;
            toldPath = path;
        });
        for (int i = 0; i < 3; ++i)
            vt::appendErrorLog("<test - line> a line longer than the room left under the limit");
        return told == 1 && toldPath == logPath ? 0 : 1;
    });
}

TEST_F(SaveFiles, TheUserSeesEachFailedFileOnceWithItsReason)
{
    auto *app = dynamic_cast<vt::VtApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QString a = dir.filePath("config2.ini"), b = dir.filePath("page_qjt.ini");
    vt::reportSaveFailure(a, ENOSPC);
    vt::reportSaveFailure(a, ENOSPC);
    vt::reportSaveFailure(b, EFBIG);
    QCoreApplication::processEvents();
    QMessageBox *box = app->saveFailureBox();
    ASSERT_NE(box, nullptr);
    const QString text = box->text();
    EXPECT_EQ(text.count(QDir::toNativeSeparators(a)), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(b) + QStringLiteral("：") + vt::saveErrorText(EFBIG)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(vt::saveErrorText(ENOSPC))) << text.toStdString();
    EXPECT_FALSE(box->isModal()) << "the program goes on";
    box->close();
    QCoreApplication::processEvents();
}

// The warning opens over the window the trader works in and stays above later boxes: owned by that
// window for the window manager, and kept on top.
TEST_F(SaveFiles, TheWarningIsOwnedByTheWindowOnShowAndStaysOnTop)
{
    auto *app = dynamic_cast<vt::VtApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.resize(800, 500);
    main.show();
    QWidget small; // a smaller window on show beside it, not active
    small.resize(200, 100);
    small.show();
    QCoreApplication::processEvents();
    QWidget *owner = app->saveFailureOwner();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner, QApplication::activeWindow() ? QApplication::activeWindow()->window() : &main);

    vt::reportSaveFailure(dir.filePath("config.ini"), ENOSPC);
    QCoreApplication::processEvents();
    QMessageBox *box = app->saveFailureBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), owner->windowHandle()) << "owned, so never under its owner";
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint) << "a later box does not cover it";
    EXPECT_TRUE(box->isVisible());
    box->close();
    QCoreApplication::processEvents();
}
