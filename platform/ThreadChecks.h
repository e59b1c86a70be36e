#pragma once
// Checks of the threading rules the comments state ("GUI thread only", "under lock N", locks taken
// in rising order), compiled into the sanitizer build (VT_THREAD_CHECKS) and into nothing
// elsewhere. A broken rule ends the program at once with the rule, the place and the stack, so a
// test that breaks it fails where it happened instead of racing now and then.
#include <string_view>
#if __has_include(<source_location>)
#include <source_location>
#endif

// True on the thread of the application object (or when there is none yet: then every thread counts).
bool IsGuiThread();

namespace vt {

#if defined(__cpp_lib_source_location)
// Where a check stands: the caller's file, line and function (its whole signature under GCC).
using SourcePlace = std::source_location;
#else
// libstdc++ gives std::source_location only to compilers with __builtin_source_location (clang
// from 15); the fuzz build's clang 14 takes the same place from the builtins both compilers have.
class SourcePlace {
public:
    static constexpr SourcePlace current(const char *file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                         const char *function = __builtin_FUNCTION()) noexcept
    {
        SourcePlace place;
        place.file_ = file;
        place.line_ = line;
        place.function_ = function;
        return place;
    }
    constexpr const char *file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr const char *function_name() const noexcept { return function_; }

private:
    const char *file_ = "";
    unsigned line_ = 0;
    const char *function_ = "";
};
#endif

// Writes what broke which rule where (and the stack under the sanitizers), then aborts.
[[noreturn]] void threadRuleBroken(std::string_view rule, const SourcePlace &where);

} // namespace vt

#ifdef VT_THREAD_CHECKS
// First line of a function its comment calls "GUI thread only".
#define VT_ASSERT_GUI_THREAD()                                                                                         \
    (IsGuiThread() ? void(0) : vt::threadRuleBroken("runs on the GUI thread only", vt::SourcePlace::current()))
#else
#define VT_ASSERT_GUI_THREAD() void(0)
#endif
