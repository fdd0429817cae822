/* SPDX-License-Identifier: Apache-2.0 */
/* The floor side of vantor_fortify_insn: fortify_loops.h without the
 * fortified header. */
#define VANTOR_NO_FORTIFY
#define LOOP(name) floor_##name
#include "fortify_loops.h"
