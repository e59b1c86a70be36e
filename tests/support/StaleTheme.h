#pragma once
// The screen audit's own theme check after a switch: colours of the theme shown before that are
// not in the current one, left in a window's palettes, style sheets, charts, texts or pixels
// (hidden pages included).
//
//   auto left = vttest::staleThemeFaults("Frm_Side", dark, light);
//   EXPECT_TRUE(left.empty()) << vttest::listFaults(left);
#include "settings/Theme.h"
#include "tests/support/AuditFaults.h"

#include <QColor>

namespace vttest {

// The theme faults of the windows named `window` (object name or title); every window when empty.
inline std::vector<vt::audit::Fault> staleThemeFaults(const QString &window, const TThemeColors &previous,
                                                      const TThemeColors &current)
{
    vt::audit::Options options;
    for (const QColor &c : ThemeColourValues(current))
        options.theme.current.push_back(c.rgb());
    for (const QColor &c : ThemeColourValues(previous))
        options.theme.previous.push_back(c.rgb());
    return auditFaults(window, vt::audit::FaultKind::Theme, options);
}

} // namespace vttest
