// SPDX-License-Identifier: Apache-2.0
// The fortify group's fortified side: fortify_loops.h under _FORTIFY_SOURCE.
#include "fortify_loops.h"

#ifndef VANTOR_FORTIFIED
#error "fortify_bench.cpp is built with _FORTIFY_SOURCE and must get the fortified header"
#endif

namespace {
const bool registered = (RegisterFortifyLoops("fortified"), true);
}  // namespace
