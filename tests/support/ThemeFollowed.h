#pragma once
// Whether views follow a theme switch: the screen audit's own theme check (the palettes and style
// sheets of every widget, hidden ones included, chart backgrounds and series, texts drawn) with
// `previous` as the set shown before the switch and `current` as the one on show. A colour of the
// previous set that the current one lacks is stale. Pixels are left to the tours: an anti-aliased
// edge can match any colour.
//
//   vttest::expectThemeFollowed(before, now, &window, "after the switch");

#include "app/audit/Audit.h"
#include "shell/ThemeBroadcast.h"
#include "shell/ThemeColors.h"
#include "tests/support/Spin.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

namespace vttest {

namespace themecheck {

struct Field {
    const char *key;
    QColor TThemeColors::*member;
    const char *defaultText;
};

inline const std::vector<Field> &fields()
{
    static const std::vector<Field> all{
#include "shell/ThemeFields.inc"
    };
    return all;
}

inline std::vector<QRgb> colours(const TThemeColors &t)
{
    std::vector<QRgb> out;
    for (const Field &f : fields())
        if ((t.*f.member).isValid())
            out.push_back((t.*f.member).rgb());
    return out;
}

inline bool within(const QWidget *w, const QWidget *root)
{
    for (; w; w = w->parentWidget())
        if (w == root)
            return true;
    return false;
}

} // namespace themecheck

// Another theme: every colour of `t` turned around (a light set for a dark one), "none" kept.
inline TThemeColors turnedAround(const TThemeColors &t)
{
    TThemeColors out = t;
    for (const themecheck::Field &f : themecheck::fields()) {
        QColor &c = out.*f.member;
        if (c.isValid())
            c = QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
    }
    return out;
}

// Every stale colour the audit finds on `root` and its children (on every window without a root).
inline std::vector<std::string> staleThemeColours(const TThemeColors &previous, const TThemeColors &current,
                                                  const QWidget *root = nullptr)
{
    vt::audit::Options options;
    options.theme.previous = themecheck::colours(previous);
    options.theme.current = themecheck::colours(current);
    std::vector<std::string> out;
    for (const vt::audit::Fault &f : vt::audit::runAudit(options).faults) {
        if (f.kind != vt::audit::FaultKind::Theme || f.detail.startsWith(QLatin1String("pixels")))
            continue;
        if (root && !themecheck::within(f.owner, root))
            continue;
        out.push_back(f.widget.toStdString() + " \"" + f.text.toStdString() + "\": " + f.detail.toStdString());
    }
    return out;
}

// Fails the running test with every stale colour staleThemeColours finds.
inline void expectThemeFollowed(const TThemeColors &previous, const TThemeColors &current, const QWidget *root,
                                const std::string &what = std::string())
{
    const std::vector<std::string> stale = staleThemeColours(previous, current, root);
    std::string all;
    for (const std::string &s : stale)
        all += "\n  " + s;
    EXPECT_TRUE(stale.empty()) << (what.empty() ? std::string("view") : what)
                               << " keeps colours of the previous theme:" << all;
}

// Broadcasts `set` through the main window and waits until the hidden views have caught up too.
template <class Form>
::testing::AssertionResult switchTheme(Form &form, const TThemeColors &set)
{
    form.ThemeColors = set;
    form.ApplyThemeToAllForms();
    if (!spinUntil([&] { return !ThemeCatchUpPending(form); }))
        return ::testing::AssertionFailure() << "hidden views still wait for the theme";
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

// A round trip from `first` (switched to before) to every colour turned around and back;
// check(previous, now) runs after each switch, when every view has taken it.
template <class Form, class Check>
void themeRoundTrip(Form &form, const TThemeColors &first, Check check)
{
    ASSERT_TRUE(switchTheme(form, first));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "to the other set" : "back to the first set");
        const TThemeColors previous = form.ThemeColors, next = round == 0 ? turnedAround(first) : first;
        ASSERT_TRUE(switchTheme(form, next));
        check(previous, next);
    }
}

} // namespace vttest
