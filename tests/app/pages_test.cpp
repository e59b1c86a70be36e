// The terminal's pages with the views the program registers, signed in on demo data.
#include "app/Terminal.h"
#include "settings/Theme.h"
#include "shell/Main.h"
#include "shell/ShellView.h"
#include "tests/support/Legibility.h"
#include "tests/support/SignedInDemo.h"
#include "tests/support/Spin.h"

#include <QApplication>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

bool underStyleSheet(const QWidget *w)
{
    return QLatin1String(w->style()->metaObject()->className()) == QLatin1String("QStyleSheetStyle");
}

// A style sheet reaches every widget below the one it is set on, and each such widget keeps its
// own cache of rules (about 7 KB): the composite pages dress their own parts, not the thousand
// widgets of the views they host, which dress themselves as on a page of their own.
TEST(TerminalPages, CompositePagesKeepTheirStyleSheetsOffTheHostedViews)
{
    vt::RegisterTerminalViews();
    vttest::SignedInDemo terminal;
    terminal.start(6, 30);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    TForm1 &form = *terminal.form;
    form.ScreenScale = 1.0;
    form.ThemeColors = LoadThemeColors("cfg//dark_theme.ini");
    form.resize(1600, 900);
    form.show();
    struct Page {
        const char *name;
        void (TForm1::*open)();
        QPointer<QWidget> TForm1::*view;
    };
    const Page pages[] = {{"顺势看盘", &TForm1::Button_Tool_YM_3Click, &TForm1::Frm_YM_M},
                          {"综合跟庄", &TForm1::Button_Tool_YM_4Click, &TForm1::Frm_YM_M},
                          {"标准看盘", &TForm1::Button_Tool_YM_5Click, &TForm1::Frm_YM_M},
                          {"热点题材", &TForm1::Button_Tool_RD_1Click, &TForm1::Frm_TC_M}};
    for (const Page &p : pages) {
        SCOPED_TRACE(p.name);
        (form.*p.open)();
        QWidget *page = form.*p.view;
        ASSERT_NE(page, nullptr);
        vttest::spinUntil([] { return false; }, 1500);
        int hosted = 0;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!dynamic_cast<ShellView *>(w) || !w->isVisible())
                continue;
            ++hosted;
            EXPECT_FALSE(underStyleSheet(w)) << w->metaObject()->className() << " " << w->windowTitle().toStdString();
        }
        EXPECT_GT(hosted, 0);
        // The page's own parts keep their dress: its tab strips are styled.
        int styledTabBars = 0;
        for (QTabBar *bar : page->findChildren<QTabBar *>())
            if (bar->isVisible() && underStyleSheet(bar))
                ++styledTabBars;
        EXPECT_GT(styledTabBars, 0);
        vttest::expectLegible(page, p.name);
        vttest::saveScreenshot(&form, (std::string("pages_") + std::to_string(&p - pages) + ".png").c_str());
    }
}

} // namespace
