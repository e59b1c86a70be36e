/*
 * Reports a broken threading rule on standard error, then ends the process.
 */
#include "platform/ThreadChecks.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace vt {

void threadRuleBroken(std::string_view rule, const SourcePlace &where)
{
    // The precision bounds the read, as a string_view need not end in a null.
    std::fprintf(stderr, "thread check: %s %.*s (%s:%u)\n", where.function_name(), int(rule.size()), rule.data(),
                 where.file_name(), unsigned(where.line()));
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_print_stack_trace();
#endif
    std::fflush(stderr);
    std::abort();
}

} // namespace vt
