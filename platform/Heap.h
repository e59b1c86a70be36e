#pragma once
// The allocator settings of the terminal. Views rebuild their tables and passes every second and
// the stores hold tens of megabytes, so what costs is not the allocator's bookkeeping but the
// first touch of a page (tens of microseconds on a virtual machine): freed memory is kept and
// reused instead of being returned to the system and faulted in again.
namespace vt {
// Call first in main, before anything allocates. The bench programs call the same and nothing
// else, so their figures are the terminal's.
void tuneHeap();
} // namespace vt
