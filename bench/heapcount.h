#pragma once
// Counts of the allocator's calls on this thread, for the allocations and frees of a pass: each
// is a visit to the terminal's one arena. They count and pass on to the same allocator.
// It replaces malloc and free for the whole program: include it in one file of a bench program.
// Under the address sanitizer, whose allocator must see every call, nothing is replaced and the
// counts stay at zero.
#include <cstddef>

namespace {
thread_local __attribute__((tls_model("initial-exec"))) long heapAllocs = 0, heapFrees = 0;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define VT_BENCH_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_BENCH_HEAP_SANITIZED 1
#endif
#endif

#if !defined(VT_BENCH_HEAP_SANITIZED)
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *malloc(size_t n)
{
    ++heapAllocs;
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size)
{
    ++heapAllocs;
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n)
{
    ++heapAllocs;
    return __libc_realloc(p, n);
}
void free(void *p)
{
    if (p)
        ++heapFrees;
    __libc_free(p);
}
}
#endif
