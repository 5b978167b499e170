// The player's module check (src/engine/audio/ModuleCheck.h): whether libmodplug, the mixer's
// module decoder, reads its standard input (a file it maps) as a module, and how much memory
// that takes it. Its one argument is the most memory a module may take, in bytes; it answers on
// its standard output with "READ TAKEN": 1 when the decoder read a module, else 0, and the bytes
// of memory its reading took at the most. The player starts it for each file of no other kind,
// bounds its processor time and ends it at a quit; the process's own address space is bounded
// here, so that a file whose samples' headers ask for gigabytes takes them from nothing but this
// process. An allocation that fails where the decoder cannot go on ends it with the exit code 2.
#include <libmodplug/modplug.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr int kOutOfMemoryExit = 2;

// The process's address space and resident memory, now and at their highest (/proc/self/status),
// in bytes.
struct Memory {
  std::uint64_t space = 0;
  std::uint64_t spacePeak = 0;
  std::uint64_t resident = 0;
  std::uint64_t residentPeak = 0;
};

Memory memoryNow() {
  Memory memory;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return memory;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    std::uint64_t kilobytes = 0;
    if (std::sscanf(line, "VmPeak: %" SCNu64 " kB", &kilobytes) == 1) memory.spacePeak = kilobytes * 1024;
    if (std::sscanf(line, "VmSize: %" SCNu64 " kB", &kilobytes) == 1) memory.space = kilobytes * 1024;
    if (std::sscanf(line, "VmHWM: %" SCNu64 " kB", &kilobytes) == 1) memory.residentPeak = kilobytes * 1024;
    if (std::sscanf(line, "VmRSS: %" SCNu64 " kB", &kilobytes) == 1) memory.resident = kilobytes * 1024;
  }
  std::fclose(status);
  return memory;
}

void answer(int read, std::uint64_t taken) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%d %" PRIu64 "\n", read, taken);
  if (length > 0 && write(STDOUT_FILENO, text, static_cast<std::size_t>(length)) < 0) _exit(1);
}

// What was taken between two readings: up to the new peak when the peak rose meanwhile, else
// what is held now.
std::uint64_t growth(std::uint64_t nowBefore, std::uint64_t peakBefore, std::uint64_t nowAfter,
                     std::uint64_t peakAfter) {
  if (peakAfter > peakBefore) return peakAfter - nowBefore;
  return nowAfter > nowBefore ? nowAfter - nowBefore : 0;
}

[[noreturn]] void outOfMemory() { _exit(kOutOfMemoryExit); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MOST-BYTES < FILE\n", argv[0]);
    return 64;
  }
  const std::uint64_t most = static_cast<std::uint64_t>(std::strtoull(argv[1], nullptr, 10));
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) != 0 || input.st_size <= 0 || input.st_size > INT_MAX) {
    answer(0, 0);
    _exit(0);
  }
  const auto size = static_cast<std::size_t>(input.st_size);
  const void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
  std::vector<char> copy;
  if (bytes == MAP_FAILED) {
    copy.resize(size);
    for (std::size_t at = 0; at < size;) {
      const ssize_t got = pread(STDIN_FILENO, copy.data() + at, size - at, static_cast<off_t>(at));
      if (got <= 0) _exit(1);
      at += static_cast<std::size_t>(got);
    }
    bytes = copy.data();
  }

  std::set_new_handler(outOfMemory);
  const Memory before = memoryNow();
  // Room for the bound and for one allocation more past it (a block is at most a sample of 64
  // MiB, an unpacked file of 128 MiB or a copy of part of the file): an allocation refused for
  // lack of room leaves more than the bound taken.
  const rlimit space{static_cast<rlim_t>(before.space + 2 * most), static_cast<rlim_t>(before.space + 2 * most)};
  setrlimit(RLIMIT_AS, &space);
  ModPlugFile* module = ModPlug_Load(bytes, static_cast<int>(size));
  const Memory after = memoryNow();
  const std::uint64_t taken =
      std::max(growth(before.space, before.spacePeak, after.space, after.spacePeak),
               growth(before.resident, before.residentPeak, after.resident, after.residentPeak));
  answer(module != nullptr ? 1 : 0, taken);
  // Nothing to free: the process ends.
  _exit(0);
}
