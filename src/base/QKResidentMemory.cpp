/*
 * Turns the kernel's count of resident pages into bytes, and works out from the sanitizer's
 * options how much of that its quarantine may hold. Nothing is kept between calls.
 */
#include "base/QKResidentMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define QK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QK_ADDRESS_SANITIZER 1
#endif
#endif

std::uint64_t residentMemoryBytes() {
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[128];
  // One byte stays free for the terminator that strtoull needs.
  const ssize_t length = read(file, text, sizeof text - 1);
  close(file);
  if (length <= 0) return 0;
  text[length] = '\0';
  // "size resident shared ...", in pages.
  char* end = nullptr;
  // This call only moves `end` past the total size: "5000 1200 300" gives 1200 pages, at 4096
  // bytes each 4915200.
  std::strtoull(text, &end, 10);
  const unsigned long long pages = std::strtoull(end, nullptr, 10);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  return pageBytes > 0 ? pages * static_cast<std::uint64_t>(pageBytes) : 0;
}

std::uint64_t residentMemorySlackBytes() {
#ifdef QK_ADDRESS_SANITIZER
  std::uint64_t megabytes = 256;
  const char* options = std::getenv("ASAN_OPTIONS");
  constexpr char kKey[] = "quarantine_size_mb=";
  // The last setting counts, as for the sanitizer.
  for (const char* at = options != nullptr ? std::strstr(options, kKey) : nullptr; at != nullptr;
       at = std::strstr(at + 1, kKey)) {
    // sizeof counts the key's terminator, hence the 1 taken off.
    megabytes = std::strtoull(at + sizeof kKey - 1, nullptr, 10);
  }
  return megabytes << 20;
#else
  return 0;
#endif
}
