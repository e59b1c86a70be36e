#pragma once
// Timing marks for finding where a user's wait goes (the sign-in from the press to the main
// window's first paint): with VT_TRACE set, each mark writes one line to standard error with the
// monotonic time in milliseconds, the time since the first mark, and the calling thread's own
// CPU time, so waiting and working can be told apart. Without it a mark costs one load.
namespace vt {
bool traceEnabled();
void traceMark(const char *what);
} // namespace vt
