/* SPDX-License-Identifier: Apache-2.0 */
/* The part of bionic's crtbegin_dynamic.o that the link of a program needs:
 * an entry point that hands main to the C library. The sysroot has no startup
 * objects; the bionic lane links its programs only to prove what they call,
 * and never runs them, so the entry does not take the initial stack pointer
 * as the real one does. */
#include <stddef.h>

typedef struct {
    void (**preinit_array)(void);
    void (**init_array)(void);
    void (**fini_array)(void);
} StructorsArray;

int main(int argc, char **argv, char **envp);
__attribute__((noreturn)) void __libc_init(void *raw_args, void (*on_exit)(void),
                                           int (*slingshot)(int, char **, char **),
                                           const StructorsArray *structors);

__attribute__((noreturn)) void _start(void) {
    static const StructorsArray structors = {NULL, NULL, NULL};
    __libc_init(__builtin_frame_address(0), NULL, main, &structors);
}
