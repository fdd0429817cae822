/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A guest program of known length for the instruction counter: no C library,
 * no loader, LOOPS turns of a three-instruction loop, then exit(0). It runs
 * 1 + 3 * LOOPS + 3 instructions; check_plugin.sh builds it at two lengths
 * and compares the counter's totals with that.
 */
    .text
    .globl _start
_start:
    mov x0, #LOOPS
1:
    sub x0, x0, #1
    nop
    cbnz x0, 1b
    mov x0, #0
    mov x8, #93 /* exit */
    svc #0
