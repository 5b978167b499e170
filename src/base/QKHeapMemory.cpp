/*
 * Asks whichever allocator serves malloc in this build for its live byte count; the choice falls
 * at compile time.
 */
#include "base/QKHeapMemory.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define QK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QK_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QK_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

std::uint64_t heapBytesInUse() {
#ifdef QK_ADDRESS_SANITIZER
  // The sanitizer serves every block; glibc's heap holds next to nothing.
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  // The two counts do not overlap, so their sum counts no block twice.
  return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
#endif
}
