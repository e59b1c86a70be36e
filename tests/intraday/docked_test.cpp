// The intraday window as the running terminal opens it: the main window's "分时图" page over demo
// data from the local data server, live minutes arriving, and a contract chosen in a grid.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "intraday/Fs.h"
#include "intraday/Fshost.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "tests/support/Spin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTabWidget>
#include <gtest/gtest.h>

#ifdef VT_INTRADAY_DEMO
#include "tests/support/DemoServer.h"

using vttest::osrOfFile;

class IntradayDocked : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitGlobalLocks();
        ASSERT_EQ(demo.start(5, 2), "");
        const QStringList codes = QDir(demo.dir.filePath("userdata/osr")).entryList({"*.min"}, QDir::Files, QDir::Name);
        ASSERT_GE(codes.size(), 2);
        for (const QString &c : codes)
            this->codes.push_back(c.chopped(4).toStdString());
        vt::setSettingsFolder(demo.dir.path() + QStringLiteral("/cfg/"));
        vt::setErrorLogPath(demo.dir.filePath("error.log").toStdString());
        form = std::make_unique<TForm1>();
        form->ServerAddress = "127.0.0.1";
        form->UdpPort = demo.server->udpPort();
        ASSERT_GT(LoadCodeTable(*form, demo.dir.filePath("userdata/base/code2023.ini").toStdString()), 0);
        for (const std::string &c : this->codes) {
            TScopedLock lock(1);
            form->OsrStore[c] = osrOfFile(demo.dir.filePath(QString::fromStdString("userdata/osr/" + c + ".min")));
        }
        // The window as the shell's factory makes it, on the first demo contract.
        vt::registerView(QStringLiteral("TFrm_FS"), [this] {
            TIntradayContext c = IntradayContextFromMainWindow();
            c.defaultCode = this->codes.front();
            return new TFrm_FS(c);
        });
    }
    void TearDown() override
    {
        if (auto *fs = qobject_cast<TFrm_FS *>(form ? form->Frm_FS_M.data() : nullptr))
            fs->StopRefreshThread();
        form.reset();
        vt::unregisterView(QStringLiteral("TFrm_FS"));
        vt::setErrorLogPath(std::string());
    }

    vttest::DemoServer demo;
    std::unique_ptr<TForm1> form;
    std::vector<std::string> codes;
};

TEST_F(IntradayDocked, PageShowsTheContractWithLiveMinutes)
{
    form->setGeometry(form->screen()->availableGeometry());
    form->show();
    form->Button_Tool_JS_4Click();
    auto *fs = qobject_cast<TFrm_FS *>(form->Frm_FS_M.data());
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->windowTitle(), "Frm_FS_M");
    EXPECT_TRUE(form->IsFormShown(std::string_view("Frm_FS_M")));
    EXPECT_EQ(fs->parentWidget(), form->TabPage(form->PageControl_PZ, 3));
    ASSERT_TRUE(vttest::spinUntil([&] { return fs->Pass() && fs->Pass()->ShownCount() > 0; }, 30000));
    EXPECT_EQ(fs->Code, codes.front());
    EXPECT_TRUE(fs->Chart_M->isVisible());
    EXPECT_GT(fs->Chart_M->height(), 100);
    const std::string before = fs->Pass()->shown.RawTime().back();
    const int passes = fs->passCount();
    ASSERT_TRUE(vttest::spinUntil([&] { return fs->passCount() > passes; }, 30000)) << "one more pass, fitted";
    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    for (int i = 0; i < 20; ++i) // the legend strips lay out their new label widths
        QApplication::processEvents();
    form->grab().save(out + QStringLiteral("/intraday_docked.png"));

    // Passes over the same minutes change nothing drawn: the main chart keeps its picture.
    fs->Chart_M->renderToImage();
    const int drawn = fs->Chart_M->pictureRenders();
    const int settled = fs->passCount();
    ASSERT_TRUE(vttest::spinUntil([&] { return fs->passCount() >= settled + 2; }, 30000));
    QApplication::processEvents();
    EXPECT_EQ(fs->Chart_M->pictureRenders(), drawn);

    // The market moves on: the server's new minutes reach the chart.
    for (int i = 0; i < 3; ++i)
        demo.server->stepMarket();
    ASSERT_TRUE(vttest::spinUntil([&] { return fs->Pass() && fs->Pass()->shown.RawTime().back() > before; }, 30000))
        << "no live minute arrived";
    EXPECT_EQ(fs->Series_NEW->count(), fs->Pass()->ShownCount());

    // A contract chosen in a grid while the page is on screen: stop, Code, start.
    form->dblclick_Grid(codes[1]);
    ASSERT_TRUE(vttest::spinUntil([&] { return fs->Pass() && fs->Pass()->code == codes[1]; }, 30000));
    EXPECT_EQ(fs->Code, codes[1]);
}

#endif
