/* SPDX-License-Identifier: Apache-2.0 */
/* The program's own wctomb (own_wctomb.c) and the count of its calls. */
#ifndef INTERPOSITION_OWN_WCTOMB_H
#define INTERPOSITION_OWN_WCTOMB_H

#ifdef __cplusplus
extern "C" {
#endif

int OwnWctombCalls(void);

#ifdef __cplusplus
}
#endif

#endif
