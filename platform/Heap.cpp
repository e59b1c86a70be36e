#include "platform/Heap.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vt {

void tuneHeapForRefreshes()
{
#if defined(__GLIBC__)
    // With the default 128 KiB threshold, a pass that frees its previous table trims the heap and
    // the next pass grows it again: measured at three times the cost of building a 309-row table.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}

} // namespace vt
