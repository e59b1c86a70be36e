/*
 * Lets a test drive a real TForm1 without touching the user's settings or ending the process.
 * SetUp points settings and error log at a temporary folder, registers a TestView factory for each
 * class name, then builds the window and replaces some of its hooks with recorders. Each view
 * writes what it is asked to do into the fixture's one TestViewLog, so a test can check the order
 * of calls across views. TearDown destroys the window first, while the factories and the log they
 * point to still exist, and only then unregisters them.
 */
#pragma once
// A small view class registered in the view factory under each class name the shell opens,
// recording what the shell asks of it.
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "common/Commfun.h"
#include "platform/Gbk.h"
#include "shell/Jpjl.h"
#include "shell/Main.h"
#include "shell/ShellView.h"
#include "shell/ViewFactory.h"
#include "widgets/ScControls.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct TestViewLog {
    // Kept in call order across all views, so a test can check, for instance, that one view stops
    // before another starts.
    std::vector<std::string> events; // "create TFrm_KX", "stop", "code rb2405", "start", "page 2", ...
    int created = 0;
};

// Views destroyed while the main window (and its registries) still stood, and after.
inline int viewsEndedWithWindow = 0;
// SetUp resets neither counter, so both add up over the tests of one process; compare the values
// before and after a step.
inline int viewsEndedAfterWindow = 0;

class TestView : public QWidget, public ShellView {
public:
    TestView(QString cls, TestViewLog *log) : QWidget(nullptr), cls_(std::move(cls)), log_(log)
    {
        // The parameter was moved into cls_ above, so the body must read the member.
        setObjectName(QStringLiteral("TestView_") + cls_);
        ++log_->created;
        log_->events.push_back("create " + cls_.toStdString());
    }
    ~TestView() override
    {
        // As a real view's close does: unregister from the main window's registries.
        if (Form1) {
            // The shown-forms entry goes by the window title as it is at this moment, the
            // open-forms entry by the object's address.
            Form1->RemoveShownForm(windowTitle().toStdString());
            Form1->UnregisterOpenForm(this);
            ++viewsEndedWithWindow;
        } else {
            ++viewsEndedAfterWindow;
        }
    }
    void SetViewCode(const std::string &code) override
    {
        code_ = code;
        log_->events.push_back(cls_.toStdString() + " code " + code);
    }
    std::string ViewCode() const override { return code_; }
    void StopViewWorkers() override { log_->events.push_back(cls_.toStdString() + " stop"); }
    void StartViewWorkers() override { log_->events.push_back(cls_.toStdString() + " start"); }
    int CombinationTab() const override { return tab_; }
    void SetCombinationTab(int tab) override
    {
        tab_ = tab;
        log_->events.push_back(cls_.toStdString() + " tab " + std::to_string(tab));
    }
    void LoadCombinationPage(int tab) override
    {
        // Logged before the throw, so a page that fails still appears in the events as attempted.
        log_->events.push_back(cls_.toStdString() + " page " + std::to_string(tab));
        if (failPage == tab)
            throw std::runtime_error("page failed");
    }
    void LoadViews() override { log_->events.push_back(cls_.toStdString() + " views"); }

    // The tab whose load throws; at -1 no page numbered from 0 fails.
    int failPage = -1;

private:
    QString cls_;
    // Not owned: it points into the fixture, which must outlive the view.
    TestViewLog *log_;
    std::string code_;
    int tab_ = 0;
};

inline const QStringList &testViewClasses()
{
    static const QStringList classes = {"TFrm_KX", "TFrm_FS",    "TFrm_TC",    "TFrm_QJT", "TFrm_BB",   "TFrm_BBZJ",
                                        "TFrm_YM", "TFrm_KX_BK", "TFrm_PopZH", "TFrm_MN",  "TFrm_Side", "TFrm_BKFX"};
    return classes;
}

// A main window over temporary settings, log and view classes; ending the process and
// question boxes are replaced by recorders.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + QStringLiteral("/cfg"));
        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
        logPath = (dir.path() + QStringLiteral("/error.log")).toStdString();
        vt::setErrorLogPath(logPath);
        views = TestViewLog();
        endCodes.clear();
        for (const QString &cls : testViewClasses())
            vt::registerView(cls, [this, cls] { return new TestView(cls, &views); });
        // Built last, so whatever the constructor reads, logs or opens already meets the temporary
        // folder and the test views.
        form = std::make_unique<TForm1>();
        form->Hooks.EndProcess = [this](int code) { endCodes.push_back(code); };
        form->Hooks.EndOtherCopies = [this](qint64 spare) { spared.push_back(spare); };
        form->Hooks.Confirm = [this](const QString &text, const QString &caption) {
            // Text and caption are joined by '|', so one comparison covers both.
            questions.push_back(text + QLatin1Char('|') + caption);
            return answer;
        };
        form->Hooks.OpenUrl = [this](const QUrl &url) {
            urls.push_back(url.toString());
            return true;
        };
    }
    void TearDown() override
    {
        form.reset();
        for (const QString &cls : testViewClasses())
            vt::unregisterView(cls);
        vt::setErrorLogPath(std::string());
    }
    std::vector<std::string> shown() const { return form->ShownForms.Names(); }
    std::string logText() const
    {
        QFile f(QString::fromStdString(logPath));
        // A log file that was never written reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    void writeConfig(const char *file, const QByteArray &text)
    {
        QFile f(dir.path() + QStringLiteral("/cfg/") + QLatin1String(file) + QStringLiteral(".ini"));
        // A failure here leaves only this helper; the calling test goes on. Truncating drops the
        // keys of an earlier call.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // Declared first and so destroyed last: the folder is removed after the members that may use
    // its files.
    QTemporaryDir dir;
    std::string logPath;
    TestViewLog views;
    std::unique_ptr<TForm1> form;
    std::vector<int> endCodes;
    std::vector<qint64> spared;
    std::vector<QString> questions;
    std::vector<QString> urls;
    bool answer = true;
};
