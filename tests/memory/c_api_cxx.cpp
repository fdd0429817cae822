// SPDX-License-Identifier: Apache-2.0
// The C calls again, compiled as C++: the header and the calls must build in
// both languages.
#define C_API_ENTRY vantor_calls_from_cxx
#include "c_api_calls.c"
