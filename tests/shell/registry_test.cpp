// Registries of shown and open views, and the view factory.
#include "shell/ViewFactory.h"
#include "shell/ViewRegistry.h"

#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// Checks the shell's bookkeeping directly, without a main window: a list of view names, a list of
// open widgets, and the table from which a view is built by its class name. The name list keeps
// insertion order, ignores repeats and may be read from worker threads while another thread
// rewrites it. The widget list also keeps order and lets go of a widget that is destroyed while
// still listed. The list tests use local objects, while the factory test has to take back its own
// registration.
TEST(ShownForms, AddSkipsDuplicatesAndComparesWithCase)
{
    TShownFormList list;
    list.Add("Frm_KX_M");
    list.Add("Frm_KX_M");
    EXPECT_EQ(list.Names(), std::vector<std::string>{"Frm_KX_M"});
    EXPECT_TRUE(list.Contains("Frm_KX_M"));
    EXPECT_FALSE(list.Contains("frm_kx_m"));
    EXPECT_FALSE(list.Contains("Frm_KX")) << "a prefix never matches";
    EXPECT_FALSE(TShownFormList().Contains("Frm_KX_M")) << "empty list";
}

TEST(ShownForms, PopupNamesComeAndGoWithoutTouchingThePage)
{
    TShownFormList list;
    for (const char *n : {"Frm_BB_M", "Frm_K_JH_BB", "Frm_FS_JH_BB"})
        list.Add(n);
    const char *popup[] = {"Frm_ZLT_Pop",   "Frm_OSR_Pop",   "Frm_KX_Pop",
                           "Frm_XW_JH_Pop", "Frm_CC_JH_Pop", "Frm_CC_JH3_Pop"};
    for (const char *n : popup)
        list.Add(n);
    // Three page names and six pop-up names, none repeated, make 9.
    EXPECT_EQ(list.Size(), 9u);
    for (const char *n : popup)
        list.Remove(n);
    // Removing a name that was not added must leave the three page names and their order
    // untouched.
    list.Remove("Frm_absent");
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"Frm_BB_M", "Frm_K_JH_BB", "Frm_FS_JH_BB"}));
}

TEST(ShownForms, WorkersReadWhileTheGuiThreadRewrites)
{
    TShownFormList list;
    std::atomic<bool> run{true};
    std::atomic<long> hits{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (run)
                if (list.Contains("Frm_KX_M"))
                    ++hits;
        });
    for (int i = 0; i < 2000; ++i) {
        // A round takes the list from empty to one name, to two and back to one, so readers meet
        // it in different states; the last round leaves Frm_KX_M alone.
        list.Clear();
        list.Add("Frm_BB_M");
        list.Add("Frm_KX_M");
        list.Remove("Frm_BB_M");
    }
    // Must come before the joins, since the readers loop until they see it.
    run = false;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(list.Names(), std::vector<std::string>{"Frm_KX_M"});
}

TEST(OpenForms, RegistrationOrderAndRemovalOfTheFirstEqualEntry)
{
    TOpenFormList list;
    QWidget a, b, c;
    list.Register(&a);
    list.Register(&b);
    list.Register(&c);
    list.Unregister(&a);
    EXPECT_EQ(list.Forms(), (std::vector<QWidget *>{&b, &c}));
    list.Unregister(&a); // absent: nothing
    EXPECT_EQ(list.Size(), 2u);
}

TEST(OpenForms, AViewFreedWithoutUnregisteringDropsOut)
{
    TOpenFormList list;
    QWidget keep;
    auto *gone = new QWidget;
    list.Register(gone);
    list.Register(&keep);
    delete gone;
    EXPECT_EQ(list.Forms(), std::vector<QWidget *>{&keep});
}

TEST(ViewFactory, CreatesRegisteredClassesOnly)
{
    EXPECT_EQ(vt::createView(QStringLiteral("TFrm_Nothing")), nullptr);
    int made = 0;
    // The maker captures made by reference, so the entry has to be unregistered before this test
    // returns.
    vt::registerView(QStringLiteral("TFrm_Probe"), [&] {
        ++made;
        return new QWidget;
    });
    EXPECT_TRUE(vt::isViewRegistered(QStringLiteral("TFrm_Probe")));
    // The caller owns the widget that createView returns.
    std::unique_ptr<QWidget> w(vt::createView(QStringLiteral("TFrm_Probe")));
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(made, 1);
    vt::unregisterView(QStringLiteral("TFrm_Probe"));
    EXPECT_FALSE(vt::isViewRegistered(QStringLiteral("TFrm_Probe")));
}
