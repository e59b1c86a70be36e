/*
 * Runs a TForm1 against a loopback demo server and opens the chart by calling
 * Button_Tool_JS_1Click, so a test body starts with a TFrm_KX that has finished at least one pass.
 * SetUp first starts the server, whose data names the contract and whose port the form takes, then
 * installs the hooks, seeds the bars and registers the chart's factory before anything is shown.
 * The hooks only append to vectors that tests read back, and a download stays open until a test
 * calls pendingDownload. TearDown unwinds this: dialogs, chart thread, form, factory.
 */
#pragma once
// The K-line window docked in a main window on demo data served on loopback, the theme hooks and
// the settings dialogs installed, the main window's article, message and download hooks recorded.
#include "../support/DemoBars.h"
#include "../support/Spin.h"
#include "common/Groupfile.h"
#include "common/Scopedlock.h"
#include "kline/Kxian.h"
#include "kline/Kxianhost.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "settings/Seticon.h"
#include "settings/Settingshost.h"
#include "settings/Setzbz.h"
#include "settings/Theme.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#ifdef VT_SETTINGS_DEMO
#include "../support/DemoServer.h"

class KlineOnDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitGlobalLocks();
        const std::string failed = demo.start(20, 2);
        ASSERT_TRUE(failed.empty()) << failed;
        const QStringList codes = QDir(dir.filePath("userdata/min3")).entryList({"*.min"}, QDir::Files, QDir::Name);
        ASSERT_FALSE(codes.isEmpty());
        // Dropping the four characters of ".min" leaves the contract code, so "rb.min" would give
        // "rb"; the name-sorted listing makes the pick repeatable.
        code = codes[0].chopped(4).toStdString();
        groupsFile = dir.filePath("cfg/zhibiao.ini");

        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
        vt::setErrorLogPath(dir.filePath("error.log").toStdString());
        form = std::make_unique<TForm1>();
        InstallThemeHooks(*form);
        RegisterSettingsViews();
        form->ServerAddress = "127.0.0.1";
        form->UdpPort = demo.server->udpPort();
        form->Hooks.Message = [this](const QString &m) { messages.push_back(m); };
        form->Hooks.ShowArticle = [this](TForm1 &, const std::string &id, double w, double h) {
            articles.push_back(id + " " + std::to_string(w) + "x" + std::to_string(h));
        };
        form->Hooks.SupplementDownload = [this](TForm1 &, const std::string &kind, std::function<void(bool)> done) {
            downloads.push_back(kind);
            pendingDownload = std::move(done); // finished by the test, as the worker would later
        };
        {
            // Lock 0 is held just for this write to BarStore; the braces release it before the
            // window opens and its passes begin.
            TScopedLock lock(0);
            form->BarStore[code]["min3"] = vttest::barsOfFile(
                dir.filePath(QString::fromStdString("userdata/min3/" + code + ".min")));
        }
        // The factory captures this fixture, so TearDown has to unregister it before the fixture
        // is destroyed.
        vt::registerView(QStringLiteral("TFrm_KX"), [this] {
            TKlineContext c = KlineContextFromMainWindow();
            c.defaultCode = code;
            c.groupsFile = groupsFile;
            return new TFrm_KX(c);
        });
        form->setGeometry(form->screen()->availableGeometry());
        form->show();
        form->Button_Tool_JS_1Click();
        kx = qobject_cast<TFrm_KX *>(form->Frm_KX_M.data());
        ASSERT_NE(kx, nullptr);
        ASSERT_TRUE(vttest::spinUntil([&] { return kx->passCount() >= 1; }, 60000));
    }
    void TearDown() override
    {
        // Guarded pointers, because deleting one dialog may take another with it; that entry then
        // reads null and its delete does nothing.
        std::vector<QPointer<QWidget>> dialogs;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFrm_ZBZ *>(w) || qobject_cast<TFrm_SetIcon *>(w))
                dialogs.emplace_back(w);
        for (auto &d : dialogs)
            delete d.data();
        // kx is still null when SetUp stopped at an early assertion, since TearDown runs even
        // then.
        if (kx)
            kx->ThreadKTerminate();
        form.reset();
        vt::unregisterView(QStringLiteral("TFrm_KX"));
        vt::setErrorLogPath(std::string());
    }
    QAction *menuItem(const char *name) { return kx->findChild<QAction *>(QString::fromLatin1(name)); }
    void waitForPass()
    {
        // Only a pass that completes after this call counts. A failed assertion here leaves the
        // helper alone, and the calling test goes on.
        const int before = kx->passCount();
        ASSERT_TRUE(vttest::spinUntil([&] { return kx->passCount() > before; }, 60000));
    }

    vttest::DemoServer demo;
    // Bound to a member of demo, which must therefore stay declared above it.
    QTemporaryDir &dir = demo.dir;
    std::unique_ptr<TForm1> form;
    std::string code;
    QString groupsFile;
    TFrm_KX *kx = nullptr;
    std::vector<QString> messages;
    std::vector<std::string> articles, downloads;
    // Holds one request: a second download replaces the callback of the first.
    std::function<void(bool)> pendingDownload;
};
#endif
