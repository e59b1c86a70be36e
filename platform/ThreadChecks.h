#pragma once
// Checks of the threading rules the comments state ("GUI thread only", "under lock N", locks taken
// in rising order), compiled into the sanitizer build (VT_THREAD_CHECKS) and into nothing
// elsewhere. A broken rule ends the program at once with the rule, the place and the stack, so a
// test that breaks it fails where it happened instead of racing now and then.
#include <source_location>
#include <string_view>

// True on the thread of the application object (or when there is none yet: then every thread counts).
bool IsGuiThread();

namespace vt {

// Writes what broke which rule where (and the stack under the sanitizers), then aborts.
[[noreturn]] void threadRuleBroken(std::string_view rule, const std::source_location &where);

} // namespace vt

#ifdef VT_THREAD_CHECKS
// First line of a function its comment calls "GUI thread only".
#define VT_ASSERT_GUI_THREAD()                                                                                         \
    (IsGuiThread() ? void(0) : vt::threadRuleBroken("runs on the GUI thread only", std::source_location::current()))
#else
#define VT_ASSERT_GUI_THREAD() void(0)
#endif
