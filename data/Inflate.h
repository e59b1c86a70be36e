#pragma once
// The capped inflater lives in common/; these names keep the data tools' spelling.
#include "common/Inflate.h"

namespace vtdata {

using vt::deflateText;
using vt::inflateBounded;
using vt::inflateBudget;
using vt::inflateCapped;
using vt::inflateCappedZlib;
using vt::InflateLimits;
using vt::kDefaultInflateCap;

} // namespace vtdata
