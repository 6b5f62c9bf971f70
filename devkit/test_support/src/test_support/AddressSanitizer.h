#pragma once

// SORBEL_TEST_ADDRESS_SANITIZER is defined in a build with AddressSanitizer, whichever
// compiler built it: GCC says so with __SANITIZE_ADDRESS__, Clang 14 only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define SORBEL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORBEL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
