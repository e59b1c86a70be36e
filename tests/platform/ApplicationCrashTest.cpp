/*
 * Checks that an exception escaping an event handler and a fatal signal each leave a readable line
 * in the error log, which the fixture keeps in a temporary folder. The other tests call the crash
 * text, process list, screen scale, font mapping and translation functions directly and read no
 * log. The event test depends on the test program having created the program's own application
 * object, because that is where the exception has to be caught.
 */
#include "platform/CrashHandler.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/Processes.h"
#include "platform/Screen.h"
#include "platform/VtApplication.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace {
class Thrower : public QObject {
public:
    bool event(QEvent *e) override
    {
        // Only a User event throws, so events that Qt itself sends to the object are handled as
        // usual.
        if (e->type() == QEvent::User)
            throw std::out_of_range("index 7 past the end");
        return QObject::event(e);
    }
};

class LogInTempDir : public vttest::ErrorLogInTempDir {};
} // namespace

TEST_F(LogInTempDir, ExceptionFromEventHandlerIsLoggedWithClassName)
{
    // Under a plain QCoreApplication the exception would leave sendEvent and fail the test for the
    // wrong reason.
    ASSERT_NE(dynamic_cast<vt::VtApplication *>(QCoreApplication::instance()), nullptr);
    Thrower t;
    QEvent ev(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&t, &ev));
    const std::string log = logText();
    // Starting the search at the "): " that ends the line's prefix makes the readable class name
    // come directly after it.
    EXPECT_NE(log.find("): std::out_of_range index 7 past the end\r\n"), std::string::npos) << log;
}

// Also where the log's folder is still missing when the signal comes (nothing was logged yet).
TEST_F(LogInTempDir, CrashHandlerWritesOneLineAndEndsBySignal)
{
    const struct {
        const char *label;
        QString log;
    } rows[] = {{"the folder there", logPath}, {"the folder missing", dir.path() + "/userdata/error.log"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        vt::setErrorLogPath(r.log.toStdString());
        // A plain fork: the child must write into this test's temporary folder.
        GTEST_FLAG_SET(death_test_style, "fast");
        // The child dies and the parent reads the file it left. The empty pattern accepts any
        // stderr text; a handler that exited with a code instead of the signal would fail here.
        EXPECT_EXIT(
            {
                vt::installCrashHandler();
                std::raise(SIGSEGV);
            },
            ::testing::KilledBySignal(SIGSEGV), "");
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const std::string log = vttest::readFile(r.log);
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.find(vt::gbk("[SEH崩溃] 代码: 0xC0000005, 地址: 0x")), std::string::npos) << log;
        EXPECT_EQ(log.front(), '(');
        EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    }
}

TEST(CrashHandler, MessageForm)
{
    // The address is padded to 16 hex digits, so 0xABCDEF reads 0000000000ABCDEF.
    const std::string m = vt::crashMessage(0xC0000094u, reinterpret_cast<const void *>(uintptr_t(0xABCDEF)));
    EXPECT_EQ(vt::gbkToUtf16(m), QString::fromUtf8("[SEH崩溃] 代码: 0xC0000094, 地址: 0x0000000000ABCDEF"));
    EXPECT_EQ(vt::crashCodeOfSignal(SIGILL), 0xC000001Du);
}

TEST(Processes, OwnProcessIsListed)
{
    const auto pids = vt::processesOfThisProgram();
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
}

TEST(Screen, ScaleFromDpi)
{
    EXPECT_DOUBLE_EQ(vt::scaleOfDpi(96), 1.0);
    // 96 dpi is scale 1, so 120 / 96 gives 1.25.
    EXPECT_DOUBLE_EQ(vt::scaleOfDpi(120), 1.25);
    EXPECT_DOUBLE_EQ(vt::scaleOfDpi(144), 1.5);
    EXPECT_GT(vt::screenScale(), 0.0);
}

TEST(Screen, WindowsChineseFontsMapToInstalledCjkFont)
{
    const QString cjk = vt::cjkFontFamily();
    if (cjk.isEmpty())
        GTEST_SKIP() << "no CJK font installed";
    EXPECT_EQ(vt::mapFontFamily(QString::fromUtf8("宋体")), cjk);
    EXPECT_EQ(vt::mapFontFamily(QString::fromUtf8("微软雅黑")), cjk);
    EXPECT_EQ(vt::mapFontFamily("Arial"), "Arial");
    vt::installFontSubstitutions();
    // QFontInfo reports the font really matched, not the name asked for, so this shows the
    // substitution at work.
    const QFontInfo info(QFont(QString::fromUtf8("宋体"), 9));
    EXPECT_EQ(info.family(), cjk);
}

TEST(Translations, StandardButtonsReadChinese)
{
    ASSERT_TRUE(vt::installQtTranslations()) << "qt6-translations-l10n is part of the set-up";
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}
