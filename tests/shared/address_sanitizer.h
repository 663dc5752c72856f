#pragma once
// Whether the tests are built with AddressSanitizer, which reserves far more
// address space than a run's limit allows and ends the process where an
// allocation fails instead of throwing. GCC says so by __SANITIZE_ADDRESS__,
// clang by __has_feature.

namespace quorvex::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace quorvex::test
