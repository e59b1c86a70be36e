#include "platform/AlertSound.h"
#include "platform/ErrorLog.h"
#include "tests/support/ScratchLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Points the sound library's device choice (ALSA's configuration) at a file of its own.
class AlertSoundTest : public vttest::ErrorLogInTempDir {
protected:
    void SetUp() override
    {
        ErrorLogInTempDir::SetUp();
        const char *was = std::getenv("ALSA_CONFIG_PATH");
        hadConfig = was != nullptr;
        if (was)
            oldConfig = was;
    }
    void TearDown() override
    {
        if (hadConfig)
            ::setenv("ALSA_CONFIG_PATH", oldConfig.c_str(), 1);
        else
            ::unsetenv("ALSA_CONFIG_PATH");
        ErrorLogInTempDir::TearDown();
    }
    // A file of its own for each configuration: the library reads a path again only when the path
    // or the file's identity and time changed.
    void useDevice(const char *name, const char *config)
    {
        const QString path = dir.path() + "/alsa-" + name + ".conf";
        ASSERT_TRUE(vttest::writeFile(path, config));
        ::setenv("ALSA_CONFIG_PATH", path.toLocal8Bit().constData(), 1);
    }
    int logLines()
    {
        const std::string log = logText();
        return int(std::count(log.begin(), log.end(), '\n'));
    }
    bool hadConfig = false;
    std::string oldConfig;
};

} // namespace

// A sound device takes the theme's warning sound; with none the bell rings, said once in the log.
TEST_F(AlertSoundTest, TheWarningSoundWhereADeviceTakesItElseTheBell)
{
#ifndef VT_HAVE_CANBERRA
    EXPECT_EQ(vt::playAlertSound(), vt::AlertSound::Bell) << "built without libcanberra";
#else
    if (!QFileInfo::exists(QStringLiteral("/usr/share/sounds/freedesktop/stereo/dialog-warning.oga")))
        GTEST_SKIP() << "the freedesktop sound theme is not installed";
    // (No device first: a sound still playing keeps the device configuration it was opened with.)
    useDevice("none", "pcm.!default { type hw card 31 }\n"); // no such sound card
    EXPECT_EQ(vt::playAlertSound(), vt::AlertSound::Bell);
    EXPECT_EQ(vt::playAlertSound(), vt::AlertSound::Bell);
    EXPECT_EQ(logLines(), 1) << "the fallback is told once";

    useDevice("null", "pcm.!default { type null }\n"); // a device that takes any sound
    EXPECT_EQ(vt::playAlertSound(), vt::AlertSound::Warning);
    EXPECT_EQ(vt::playAlertSound(), vt::AlertSound::Warning);
    EXPECT_EQ(logLines(), 1);
#endif
}
