#pragma once
// A test whose error log is a file of its own in a temporary folder, read back by the test; the
// default log again after it.
#include "platform/ErrorLog.h"
#include "tests/support/Files.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace vttest {

class ErrorLogInTempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        logPath = dir.filePath("error.log");
        vt::setErrorLogPath(logPath.toStdString());
    }
    void TearDown() override { vt::setErrorLogPath({}); }
    std::string logText() const { return readFile(logPath); }

    QTemporaryDir dir;
    QString logPath;
};

} // namespace vttest
