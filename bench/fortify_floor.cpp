// SPDX-License-Identifier: Apache-2.0
// The fortify group's floor: fortify_loops.h with the fortified header off.
#define VANTOR_NO_FORTIFY
#include "fortify_loops.h"

namespace {
const bool registered = (RegisterFortifyLoops("floor"), true);
}  // namespace
