// Whether this build runs under the address sanitizer (the check build), whose programs and tests
// run several times slower: bounds of time and size that a test sets take it into account.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizers = true;
#else
constexpr bool kUnderSanitizers = false;
#endif
#else
constexpr bool kUnderSanitizers = false;
#endif
