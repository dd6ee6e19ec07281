// AddressSanitizer.h -- whether this file is built with AddressSanitizer, for the few places that help its leak check.
//
// GCC says so with __SANITIZE_ADDRESS__; clang (the fuzz build) only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PLAT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_ADDRESS_SANITIZER 1
#endif
#endif
