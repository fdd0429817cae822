/* SPDX-License-Identifier: Apache-2.0 */
/* The monitor event service (libselvane), as camera code sees it. */
#ifndef SELVANE_H
#define SELVANE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SELVANE_API __attribute__((visibility("default")))

/* Creates an event object for event_id; returns null when none was created. */
SELVANE_API void *selvane_create_eventobj(int32_t event_id);

/* Sets a string parameter of the event. Returns 0 on success. */
SELVANE_API int32_t selvane_set_param_string_v2(void *event_obj, const char *key,
                                                const char *value);

/* Sends the event. Returns a negative value on failure. */
SELVANE_API int32_t selvane_send_event(void *event_obj);

/* Frees the event object. */
SELVANE_API int32_t selvane_destroy_eventobj(void *event_obj);

#ifdef __cplusplus
}
#endif

#endif /* SELVANE_H */
