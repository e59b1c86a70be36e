#pragma once
// The screen audit's own theme check after a switch: colours of the theme shown before that are
// not in the current one, left in a window's palettes, style sheets, charts, texts or pixels
// (hidden pages included).
//
//   auto left = vttest::staleThemeFaults("Frm_Side", dark, light);
//   EXPECT_TRUE(left.empty()) << vttest::listFaults(left);
#include "app/audit/Audit.h"
#include "settings/Theme.h"

#include <QColor>
#include <QString>

#include <string>
#include <vector>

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
    std::vector<vt::audit::Fault> out;
    for (const vt::audit::Fault &f : vt::audit::runAudit(options).faults)
        if (f.kind == vt::audit::FaultKind::Theme && (window.isEmpty() || f.windowName == window || f.window == window))
            out.push_back(f);
    return out;
}

// The faults of `kind` the audit reports in the windows named `window`.
inline std::vector<vt::audit::Fault> auditFaults(const QString &window, vt::audit::FaultKind kind)
{
    std::vector<vt::audit::Fault> out;
    for (const vt::audit::Fault &f : vt::audit::runAudit({}).faults)
        if (f.kind == kind && (f.windowName == window || f.window == window))
            out.push_back(f);
    return out;
}

inline std::string listFaults(const std::vector<vt::audit::Fault> &faults)
{
    std::string all;
    for (const vt::audit::Fault &f : faults)
        all += "\n  " + std::string(vt::audit::kindName(f.kind)) + " " + f.widget.toStdString() + " \"" +
               f.text.toStdString() + "\": " + f.detail.toStdString();
    return all;
}

} // namespace vttest
