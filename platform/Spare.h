#pragma once
// Rewriting a handed-over pass in place once nobody else reads it.
//
// A worker hands immutable passes (snapshots, tables) to the GUI thread and keeps the one it
// published before the last as its spare. Once the GUI thread and every other reader have let
// the spare go, its storage can take the next pass instead of a fresh allocation.
//
// Why taking it is safe:
// - Nobody can start reading the spare again: it is no longer on show nor in a hand-over, so no
//   other reference exists to copy it from once the count reads 1 (no weak_ptr is ever taken of
//   a pass, so none can be locked back to life).
// - What the other holders read is done before the rewrite: each dropped its reference after its
//   last read, and the library's release of a reference is a release operation on the count.
//   The count is read relaxed, so the acquire fence below is what makes those reads happen
//   before the writes that follow. Thread sanitizer does not model the fence; the rule rests on
//   this reasoning and on tests/platform/SpareTest.cpp.
#include <atomic>
#include <memory>

namespace vt {

// The object `spare` holds, to be rewritten in place, when `spare` is its only holder; else null.
// Either way `spare` is empty afterwards: an object still held elsewhere is freed by whoever lets
// it go last.
template <class T>
std::shared_ptr<T> takeSpare(std::shared_ptr<T> &spare)
{
    std::shared_ptr<T> taken = std::move(spare);
    if (!taken || taken.use_count() != 1)
        return nullptr;
    std::atomic_thread_fence(std::memory_order_acquire);
    return taken;
}

} // namespace vt
