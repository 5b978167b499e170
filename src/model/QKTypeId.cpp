#include "model/QKTypeId.h"

#include <atomic>

std::uint32_t qkNextTypeId() {
  // The loading thread and the main thread may meet here on first use of a class.
  static std::atomic<std::uint32_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
