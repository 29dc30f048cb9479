// SPDX-License-Identifier: LGPL-3.0-or-later
// VORLIX_TEST_SANITIZED is defined when the tests are built with the address
// sanitizer, for the few tests that cannot run under it.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLIX_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORLIX_TEST_SANITIZED 1
#endif
