#pragma once
// Heap tuning for a program whose views rebuild their tables and passes every second.
namespace vt {
// Keeps freed heap for the next pass instead of returning it to the system at every free and
// faulting it in again (glibc; nothing elsewhere). Call once at start-up.
void tuneHeapForRefreshes();
} // namespace vt
