// The K-line window's group commands and chart menu with the settings dialogs behind them: a group
// edited in the manager shows in the window after apply, the window's save closes gaps in one
// atomic save, the pane help, the re-fetch and the enlarged money pane.
#include "KlineOnDemo.h"

#ifdef VT_SETTINGS_DEMO
namespace {
// An unreadable file and an empty one both come back as an empty array, so callers compare content
// instead of testing for failure.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

using KlineGroups = KlineOnDemo;


TEST_F(KlineGroups, AGroupEditedInTheManagerShowsInTheWindowAfterApply)
{
    kx->findChild<QPushButton *>(QStringLiteral("Button_ZBZ_Set"))->click();
    TFrm_ZBZ *manager = nullptr;
    // The manager is a window of its own, so it is looked for among the top-level widgets; the
    // cast drops other types and hidden managers are skipped.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TFrm_ZBZ *>(w); m && m->isVisible())
            manager = m;
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GroupFilePath(), groupsFile) << "the manager edits the window's own file";
    ASSERT_EQ(manager->cxGrid_ZBZ->rowCount(), int(kx->groupSections.size()));

    // The first group gets a money pane in place of its volume pane.
    manager->cxGrid_ZBZ->setCurrentCell(0, 0);
    // Setting the current cell in code sends no mouse click, so the click handler is called by
    // hand with row 0.
    manager->TableView_ZBZCellClick(0);
    // Box 1 stands for pane 1: the id before the comma is what indicators[1] must hold after the
    // apply.
    manager->PaneBoxes[1]->setCurrentText(QStringLiteral("itZJ_D,大户资金"));
    manager->Button_Modify->click();
    EXPECT_TRUE(messages.empty());
    manager->Button_Apply->click(); // apply: the window re-reads and restarts
    // The apply restarts the workers, so the new pane's series can be expected only once a pass
    // has finished.
    waitForPass();
    const TIndicatorGroup *g = FindGroup(kx->core->indicatorGroups, kx->core->groupKey);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(kx->core->groupKey, kx->groupSections.front()) << "the pressed button's group again";
    ASSERT_GE(g->indicators.size(), 2u);
    EXPECT_EQ(g->indicators[1].id, itZJ_D);
    // The lookup by pane number must agree with the group's own list.
    EXPECT_EQ(IndicatorIdOfPane(kx->core->indicatorGroups, kx->core->groupKey, 1), itZJ_D);
    EXPECT_FALSE(kx->core->SeriesOf(itZJ_D).empty()) << "the pane draws the new kind";

    // The help glyph of that pane opens its article at 0.4 of the screen's width and half its height.
    auto clickHelp = [&](const char *name) {
        // A failed ASSERT inside this lambda leaves the lambda, not the test; the size checks on
        // articles after each call stop the test in that case.
        auto *b = kx->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisibleTo(kx)) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    clickHelp("GPButton_F1_help");
    ASSERT_EQ(articles.size(), 1u);
    // Each entry is the article id, a space, then width x height; here the size is given as
    // fractions.
    EXPECT_EQ(articles[0], "2309031847001 0.400000x0.500000");
    clickHelp("GPButton_M_help"); // the moving averages have no article: the window says so
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[1], " 0.000000x0.000000") << "the one-line note, sized to its line";
    kx->PaneHelpClick(9); // no such pane
    EXPECT_EQ(articles.size(), 2u);

    // The manager's owner closed: apply does nothing.
    kx->ThreadKTerminate();
    // The workers are stopped before their window is deleted, and the raw pointer is cleared with
    // it. The manager is still alive and gets one more click, which it must survive without its
    // owner.
    delete form->Frm_KX_M.data();
    kx = nullptr;
    manager->Button_Apply->click();
}

TEST_F(KlineGroups, TheWindowsSaveClosesGapsInOneSaveAndNeverAfterAFailedRead)
{
    kx->ThreadKTerminate();
    // Slot 1 is left empty between two used slots, which is the gap to close. The entry goes
    // straight into the file, so the window has to read the groups again before it can save this
    // one.
    ASSERT_EQ(WriteGroupEntry(groupsFile, "GAPS",
                              TGroupEntry{"Gaps", 3, {"itKMA::5,10::MA", "", "itMACD::12,26,9::", "", "", ""}},
                              TGroupWrite::Create),
              TGroupEdit::Done);
    kx->ReadIndicatorGroups(groupsFile);
    // The new section stands last, so all bytes before its header belong to the other groups.
    const QByteArray others = fileText(groupsFile).left(fileText(groupsFile).indexOf("[GAPS]"));
    // The second round saves a group whose gap is already closed and must produce the same text
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(kx->SaveIndicatorGroup(groupsFile, "GAPS"));
        const QByteArray text = fileText(groupsFile);
        EXPECT_TRUE(text.startsWith(others)) << "the other groups stay byte for byte";
        // The indicator of slot 2 moves up to slot 1, the freed slots stay as empty keys up to
        // Indicators5, and chartCount keeps its 3.
        EXPECT_TRUE(text.endsWith("[GAPS]\r\nNameStr=Gaps\r\nchartCount=3\r\nIndicators0=itKMA::5,10::MA\r\n"
                                  "Indicators1=itMACD::12,26,9::\r\nIndicators2=\r\nIndicators3=\r\nIndicators4=\r\n"
                                  "Indicators5=\r\n"))
            << text.toStdString();
    }
    EXPECT_FALSE(kx->SaveIndicatorGroup(groupsFile, "NONE"));
    // A group file that cannot be read is not replaced by the one group.
    const QString unreadable = dir.filePath("cfg/zhibiao_dir.ini");
    // A folder at the file's path exists but cannot be opened for reading as a file, which forces
    // the failed read.
    QDir().mkpath(unreadable);
    EXPECT_FALSE(kx->SaveIndicatorGroup(unreadable, "GAPS"));
    EXPECT_TRUE(QFileInfo(unreadable).isDir());
}

TEST_F(KlineGroups, MissingChartCountShowsThePanes)
{
    kx->ThreadKTerminate();
    QFile f(groupsFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The first group has two indicators and no chartCount, so the count becomes 2; the second has
    // none, and its 0 is raised to 1.
    f.write("[NOCOUNT]\r\nNameStr=x\r\nIndicators0=itKMA::5::\r\nIndicators1=itVOL::5::\r\n[EMPTY]\r\nNameStr=y\r\n");
    f.close();
    kx->ReadIndicatorGroups(groupsFile);
    EXPECT_EQ(kx->core->indicatorGroups["NOCOUNT"].chartCount, 2);
    EXPECT_EQ(kx->core->indicatorGroups["EMPTY"].chartCount, 1) << "at least the main chart";
}

TEST_F(KlineGroups, RefetchDownloadsTheRightKindWithTheWindowDisabled)
{
    menuItem("N7")->trigger();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0], "min3");
    EXPECT_FALSE(kx->isEnabled()) << "nothing of the window can be clicked while the download runs";
    // The count is taken after the download has begun, so any pass during the 300 ms wait would
    // show as a difference.
    const int passes = kx->passCount();
    QTest::qWait(300);
    EXPECT_EQ(kx->passCount(), passes) << "the workers stay stopped until the stores are reloaded";
    ASSERT_TRUE(pendingDownload);
    // Calling the held callback with true plays the end of a successful download; until then the
    // window stays disabled.
    pendingDownload(true);
    EXPECT_TRUE(kx->isEnabled());
    waitForPass(); // the workers run again
}

TEST_F(KlineGroups, MenuCommandsReachTheirDialogsAndPages)
{
    std::vector<QString> urls;
    // The hook records the address and reports success, so no browser starts.
    form->Hooks.OpenUrl = [&](const QUrl &u) {
        urls.push_back(u.toString());
        return true;
    };
    form->WebSiteBase = "https://www.example.com/";
    // Rebuilt context services read the hooks at call time.
    menuItem("N9")->trigger();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], QStringLiteral("https://www.example.com/help/#/content/zj_js/index"));
    menuItem("N5")->trigger();
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(articles[0], "2309131612003 1150.000000x750.000000");

    // The handler is called directly because its return value, the dialog, is needed for the
    // checks below.
    auto *dialog = qobject_cast<TFrm_SetIcon *>(kx->N8Click());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->OwnerKline.data(), kx);
    dialog->Button1->click();
    EXPECT_EQ(messages.back(), QStringLiteral("设置成功，请重新刷新数据！"));

    // The panel's state is read first, so the test asks for a change and does not depend on how
    // the panel starts.
    const bool before = form->Panel_Size->isHidden();
    kx->findChild<QPushButton *>(QStringLiteral("scGPGlyphButton_qxbk"))->click();
    EXPECT_NE(form->Panel_Size->isHidden(), before);
}

TEST_F(KlineGroups, ADoubleClickEnlargesAMoneyPaneAndASecondRestoresIt)
{
    kx->ThreadKTerminate();
    QFile f(groupsFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The money pane is pane 1, with two other panes below it that have to make room when it
    // grows.
    f.write("[MONEY]\r\nNameStr=m\r\nchartCount=4\r\nIndicators0=itKMA::5::\r\nIndicators1=itZJ::::\r\n"
            "Indicators2=itVOL::5::\r\nIndicators3=itMACD::12,26,9::\r\n");
    f.close();
    kx->N_ReloadClick();
    waitForPass();
    // With the workers stopped and pending events handled, the height taken as the starting value
    // is settled.
    kx->ThreadKTerminate();
    QApplication::processEvents();
    TChart *pane1 = kx->core->charts[1];
    const int before = pane1->height();
    QTest::mouseDClick(kx->core->charts[2], Qt::LeftButton); // volume: nothing
    EXPECT_FALSE(kx->core->paneMaximised);
    QTest::mouseDClick(pane1, Qt::LeftButton);
    EXPECT_TRUE(kx->core->paneMaximised);
    EXPECT_GT(pane1->height(), before);
    EXPECT_TRUE(kx->core->charts[2]->isHidden());
    EXPECT_TRUE(kx->core->charts[3]->isHidden());
    // Splitter 0 lies between the main chart and pane 1, both still shown; splitter 1 lies below
    // pane 1 and goes away with the panes under it.
    EXPECT_FALSE(kx->core->splitters[0]->isHidden()) << "the splitter under the main chart stays";
    EXPECT_TRUE(kx->core->splitters[1]->isHidden());
    QTest::mouseDClick(pane1, Qt::LeftButton);
    EXPECT_FALSE(kx->core->paneMaximised);
    EXPECT_FALSE(kx->core->charts[3]->isHidden());
    EXPECT_EQ(pane1->rightAxis()->startPosition(), 1);
    EXPECT_EQ(pane1->rightAxis()->endPosition(), 99);
}

#endif
