#pragma once
// The screen audit's own findings on the windows on screen, as a test reads them.
//
//   auto faults = vttest::auditFaults("Frm_Set", vt::audit::FaultKind::Contrast);
//   EXPECT_TRUE(faults.empty()) << vttest::listFaults(faults);
#include "app/audit/Audit.h"

#include <QString>

#include <string>
#include <vector>

namespace vttest {

inline bool inWindow(const vt::audit::Fault &f, const QString &window)
{
    return window.isEmpty() || f.windowName == window || f.window == window;
}

// The faults of `kind` the audit reports (allowed ones left out) in the windows named `window`
// (object name or title); every window when empty.
inline std::vector<vt::audit::Fault> auditFaults(const QString &window, vt::audit::FaultKind kind,
                                                 const vt::audit::Options &options = {})
{
    std::vector<vt::audit::Fault> out;
    for (const vt::audit::Fault &f : vt::audit::runAudit(options).faults)
        if (f.kind == kind && inWindow(f, window))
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
