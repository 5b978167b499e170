#include "script/host/QKScriptMemoryGate.h"

#include <dlfcn.h>
#include <elf.h>
#include <js/HeapAPI.h>
#include <link.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace scriptmemorygate {

namespace detail {
std::atomic<bool> callRunning{false};
bool watched = false;
std::size_t refused = 0;
}  // namespace detail

namespace {

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using MemalignFunction = void* (*)(std::size_t, std::size_t);
using PosixMemalignFunction = int (*)(void**, std::size_t, std::size_t);

// What the engine's import table pointed at: the process's allocator (the sanitizers' in the
// check build, the C library's otherwise), found by name as the engine's own binding would.
MallocFunction realMalloc = nullptr;
CallocFunction realCalloc = nullptr;
ReallocFunction realRealloc = nullptr;
MemalignFunction realMemalign = nullptr;
MemalignFunction realAlignedAlloc = nullptr;
PosixMemalignFunction realPosixMemalign = nullptr;

// The watching host's figures; main thread only.
struct Watch {
  std::uint64_t bound = 0;
  OverBoundHandler overBound = nullptr;
  std::uint64_t measured = 0;  // the memory scripts held at the last measurement
  std::uint64_t taken = 0;     // what they allocated since (frees are not seen: an estimate from above)
  bool overNoted = false;      // the host was asked to check since the last measurement
};
Watch watching;
pthread_t mainThread;

// Whether this allocation is one the gate weighs: made on the main thread during a call.
bool gated() {
  return detail::callRunning.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), mainThread) != 0;
}

void askTheHost() {
  watching.overNoted = true;
  if (watching.overBound != nullptr) watching.overBound();
}

// Whether the engine may have `bytes` more; counts them when it may.
bool admit(std::size_t bytes) {
  if (watching.measured + watching.taken + bytes > watching.bound) {
    // The collector's own allocations are never refused: it cannot fail.
    if (bytes >= kLargeAllocationBytes && !JS::RuntimeHeapIsBusy()) {
      detail::refused = std::max(detail::refused, bytes);
      askTheHost();
      return false;
    }
    if (!watching.overNoted) askTheHost();
  }
  watching.taken += bytes;
  return true;
}

void* gatedMalloc(std::size_t bytes) {
  if (gated() && !admit(bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realMalloc(bytes);
}

void* gatedCalloc(std::size_t count, std::size_t size) {
  std::size_t bytes = 0;
  if (gated() && !__builtin_mul_overflow(count, size, &bytes) && !admit(bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realCalloc(count, size);
}

void* gatedRealloc(void* block, std::size_t bytes) {
  if (gated()) {
    const std::size_t held = block != nullptr ? malloc_usable_size(block) : 0;
    if (bytes > held && !admit(bytes - held)) {
      errno = ENOMEM;
      return nullptr;
    }
  }
  return realRealloc(block, bytes);
}

void* gatedMemalign(std::size_t alignment, std::size_t bytes) {
  if (gated() && !admit(bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realMemalign(alignment, bytes);
}

void* gatedAlignedAlloc(std::size_t alignment, std::size_t bytes) {
  if (gated() && !admit(bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realAlignedAlloc(alignment, bytes);
}

int gatedPosixMemalign(void** block, std::size_t alignment, std::size_t bytes) {
  if (gated() && !admit(bytes)) return ENOMEM;
  return realPosixMemalign(block, alignment, bytes);
}

struct Import {
  const char* name;
  void* gate;
  void** real;
};

template <class Function>
Import importOf(const char* name, Function gate, Function* real) {
  return {name, reinterpret_cast<void*>(gate), reinterpret_cast<void**>(real)};
}

#if defined(__x86_64__) || defined(__aarch64__)
#define QK_MEMORY_GATE_SUPPORTED 1
#endif

#if defined(__x86_64__)
constexpr std::uint32_t kDataRelocation = R_X86_64_GLOB_DAT;
constexpr std::uint32_t kCallRelocation = R_X86_64_JUMP_SLOT;
#elif defined(__aarch64__)
constexpr std::uint32_t kDataRelocation = R_AARCH64_GLOB_DAT;
constexpr std::uint32_t kCallRelocation = R_AARCH64_JUMP_SLOT;
#endif

// The engine library as the dynamic linker loaded it: found by an address of its code.
struct Library {
  const void* inside = nullptr;  // an address in the library
  ElfW(Addr) base = 0;
  const ElfW(Phdr) * headers = nullptr;
  ElfW(Half) headerCount = 0;
  bool found = false;
};

#if QK_MEMORY_GATE_SUPPORTED
int findLibrary(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  auto* library = static_cast<Library*>(data);
  const auto address = reinterpret_cast<ElfW(Addr)>(library->inside);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    const ElfW(Addr) start = info->dlpi_addr + header.p_vaddr;
    if (address < start || address >= start + header.p_memsz) continue;
    library->base = info->dlpi_addr;
    library->headers = info->dlpi_phdr;
    library->headerCount = info->dlpi_phnum;
    library->found = true;
    return 1;
  }
  return 0;
}

// The dynamic section's addresses are the loaded ones on the systems the player runs on; an
// unrelocated one (smaller than the base) is made loaded.
template <class T>
T* loaded(const Library& library, ElfW(Addr) address) {
  return reinterpret_cast<T*>(address < library.base ? library.base + address : address);
}

// Points one import table entry at the gate; the page goes back to read-only when the linker had
// made it so (the entries bound at load time).
bool redirect(const Library& library, ElfW(Addr) entryOffset, void* gate) {
  const ElfW(Addr) entry = library.base + entryOffset;
  bool readOnlyAfter = false;
  for (ElfW(Half) i = 0; i < library.headerCount; ++i) {
    const ElfW(Phdr)& header = library.headers[i];
    if (header.p_type != PT_GNU_RELRO) continue;
    const ElfW(Addr) start = library.base + header.p_vaddr;
    readOnlyAfter = entry >= start && entry < start + header.p_memsz;
  }
  const auto pageSize = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
  void* page = reinterpret_cast<void*>(entry & ~(pageSize - 1));
  const std::size_t span = entry + sizeof(void*) - reinterpret_cast<ElfW(Addr)>(page);
  if (mprotect(page, span, PROT_READ | PROT_WRITE) != 0) return false;
  __atomic_store_n(reinterpret_cast<void**>(entry), gate, __ATOMIC_RELEASE);
  if (readOnlyAfter) mprotect(page, span, PROT_READ);
  return true;
}

bool installNow() {
  Library library;
  library.inside = reinterpret_cast<const void*>(&JS_NewContext);
  dl_iterate_phdr(&findLibrary, &library);
  if (!library.found) return false;
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) i = 0; i < library.headerCount; ++i) {
    if (library.headers[i].p_type == PT_DYNAMIC) {
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(library.base + library.headers[i].p_vaddr);
    }
  }
  if (dynamic == nullptr) return false;
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  const ElfW(Rela)* relocations = nullptr;
  std::size_t relocationBytes = 0;
  const ElfW(Rela)* callRelocations = nullptr;
  std::size_t callRelocationBytes = 0;
  bool callsUseRela = true;
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    switch (entry->d_tag) {
      case DT_SYMTAB:
        symbols = loaded<const ElfW(Sym)>(library, entry->d_un.d_ptr);
        break;
      case DT_STRTAB:
        names = loaded<const char>(library, entry->d_un.d_ptr);
        break;
      case DT_RELA:
        relocations = loaded<const ElfW(Rela)>(library, entry->d_un.d_ptr);
        break;
      case DT_RELASZ:
        relocationBytes = entry->d_un.d_val;
        break;
      case DT_JMPREL:
        callRelocations = loaded<const ElfW(Rela)>(library, entry->d_un.d_ptr);
        break;
      case DT_PLTRELSZ:
        callRelocationBytes = entry->d_un.d_val;
        break;
      case DT_PLTREL:
        callsUseRela = entry->d_un.d_val == DT_RELA;
        break;
      default:
        break;
    }
  }
  if (symbols == nullptr || names == nullptr || !callsUseRela) return false;

  const Import imports[] = {
      importOf("malloc", &gatedMalloc, &realMalloc),
      importOf("calloc", &gatedCalloc, &realCalloc),
      importOf("realloc", &gatedRealloc, &realRealloc),
      importOf("memalign", &gatedMemalign, &realMemalign),
      importOf("aligned_alloc", &gatedAlignedAlloc, &realAlignedAlloc),
      importOf("posix_memalign", &gatedPosixMemalign, &realPosixMemalign),
  };
  // The functions the engine would bind to, taken before any entry is changed.
  for (const Import& import : imports) {
    *import.real = dlsym(RTLD_DEFAULT, import.name);
    if (*import.real == nullptr) return false;
  }
  bool mallocGated = false;
  const auto redirectAll = [&](const ElfW(Rela) * table, std::size_t bytes) {
    if (table == nullptr) return;
    for (std::size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
      const ElfW(Rela)& relocation = table[i];
      const auto type = static_cast<std::uint32_t>(ELF64_R_TYPE(relocation.r_info));
      if (type != kDataRelocation && type != kCallRelocation) continue;
      const char* name = names + symbols[ELF64_R_SYM(relocation.r_info)].st_name;
      for (const Import& import : imports) {
        if (std::strcmp(name, import.name) != 0) continue;
        if (redirect(library, relocation.r_offset, import.gate) &&
            import.real == reinterpret_cast<void**>(&realMalloc)) {
          mallocGated = true;
        }
      }
    }
  };
  redirectAll(relocations, relocationBytes);
  redirectAll(callRelocations, callRelocationBytes);
  return mallocGated;
}
#endif

}  // namespace

bool install() {
#if QK_MEMORY_GATE_SUPPORTED
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] { installed = installNow(); });
  return installed;
#else
  return false;
#endif
}

void watch(JSContext* cx, std::uint64_t boundBytes, OverBoundHandler overBound) {
  detail::callRunning.store(false, std::memory_order_relaxed);
  watching = Watch{};
  watching.bound = boundBytes;
  watching.overBound = overBound;
  mainThread = pthread_self();
  detail::watched = cx != nullptr;
  detail::refused = 0;
}

void setMeasured(std::uint64_t bytes) {
  watching.measured = bytes;
  watching.taken = 0;
  watching.overNoted = false;
}

std::size_t takeRefusal() {
  const std::size_t refused = detail::refused;
  detail::refused = 0;
  return refused;
}

}  // namespace scriptmemorygate
