#pragma once
// Faults the audit finds where the design asks for exactly that (a size, a colour, a text): each
// entry says why in the program's own words. An entry matches a fault by kind, window, widget and,
// where given, its text.
#include "app/audit/Audit.h"

namespace vt::audit {

// The reason `fault` is as the design asks, or an empty text.
QString allowance(const Fault &fault);

} // namespace vt::audit
