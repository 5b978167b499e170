#include "script/host/QKScriptMemoryGate.h"

#include <dlfcn.h>
#include <elf.h>
#include <js/HeapAPI.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace scriptmemorygate {

namespace detail {
constinit thread_local bool callRunning __attribute__((tls_model("initial-exec"))) = false;
constinit thread_local bool watched __attribute__((tls_model("initial-exec"))) = false;
constinit thread_local bool scriptThread __attribute__((tls_model("initial-exec"))) = false;
std::size_t refused = 0;
}  // namespace detail

namespace {

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using MemalignFunction = void* (*)(std::size_t, std::size_t);
using PosixMemalignFunction = int (*)(void**, std::size_t, std::size_t);
using FreeFunction = void (*)(void*);

// What the engine's import table pointed at: the process's allocator (the sanitizers' in the
// check build, the C library's otherwise), found by name as the engine's own binding would. Stored
// before any entry changes; any thread that calls through a changed entry reads them.
std::atomic<MallocFunction> realMalloc{nullptr};
std::atomic<CallocFunction> realCalloc{nullptr};
std::atomic<ReallocFunction> realRealloc{nullptr};
std::atomic<MemalignFunction> realMemalign{nullptr};
std::atomic<MemalignFunction> realAlignedAlloc{nullptr};
std::atomic<PosixMemalignFunction> realPosixMemalign{nullptr};
std::atomic<FreeFunction> realFree{nullptr};

// The function behind an entry. Stored before the entry changed; a thread whose processor took the
// entry's new value before the function's (a weakly ordered one may) reads it again.
template <class Function>
Function real(const std::atomic<Function>& stored) {
  Function function = stored.load(std::memory_order_acquire);
  while (function == nullptr) function = stored.load(std::memory_order_acquire);
  return function;
}

// The engine's infallible allocation functions (moz_xmalloc and its siblings): they end the process
// when their allocation fails, so a call from inside one is never refused. Written once by install.
struct CodeRange {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
};
constexpr std::size_t kMaxInfallible = 8;
CodeRange infallible[kMaxInfallible];
std::atomic<std::size_t> infallibleCount{0};

bool calledFromInfallible(const void* returnAddress) {
  const auto address = reinterpret_cast<std::uintptr_t>(returnAddress);
  const std::size_t count = infallibleCount.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    if (address >= infallible[i].start && address < infallible[i].end) return true;
  }
  return false;
}

// What the engine holds of the allocator, counted at every allocation and free through the
// gate, on every thread, in usable bytes. The script thread's share is plain (it alone writes
// it); the other threads' (the engine's helpers: background sweeping frees what the script thread
// made) is atomic. The sum is what the engine holds.
std::int64_t scriptThreadHeld = 0;
std::atomic<std::int64_t> otherThreadsHeld{0};

inline void count(std::int64_t bytes) {
  if (detail::scriptThread) {
    scriptThreadHeld += bytes;
  } else {
    otherThreadsHeld.fetch_add(bytes, std::memory_order_relaxed);
  }
}

// The watching host's figures; the script thread only.
struct Watch {
  std::uint64_t bound = 0;
  std::uint64_t ceiling = 0;  // the most that passes, garbage included
  OverBoundHandler overBound = nullptr;
  std::int64_t baseline = 0;          // what the engine held of the allocator when the host started
  std::uint64_t heap = 0;             // the object heap, as the host last noted it
  std::uint64_t afterCollection = 0;  // what was held after the last collection
  std::uint64_t collectAt = 0;        // past this, the host is asked to collect
  bool asked = false;                 // the host was asked since it last looked
  bool wentOver = false;              // a block took what is held past the bound since the last collection
  bool withinBound = false;           // refuse every block past the bound (setWithinBound)
};
Watch watching;

std::uint64_t heldNow() {
  const std::int64_t held = scriptThreadHeld + otherThreadsHeld.load(std::memory_order_relaxed) - watching.baseline;
  return (held > 0 ? static_cast<std::uint64_t>(held) : 0u) + watching.heap;
}

void askTheHost() {
  watching.asked = true;
  if (watching.overBound != nullptr) watching.overBound();
}

// Whether the engine may have `bytes` more. The script thread during a call only.
//  - Within the bound: yes; past the point where a collection is due, the host is asked for one
//    at the next interrupt point.
//  - Past the bound: up to the ceiling, since what was made since the last collection may be
//    garbage by now (a collection cannot run inside an allocation); the host is asked to collect,
//    and stops scripts that still hold more than the bound afterwards.
//  - Past the ceiling, the block is refused, whatever its size; so is a block larger than the
//    bound on its own.
// Never refused: the collector's own allocations (it cannot fail) and those of the engine's
// infallible allocation functions.
bool admit(std::size_t bytes, const void* caller) {
  const std::uint64_t after = heldNow() + bytes;
  if (after <= watching.bound) {
    if (after > watching.collectAt && !watching.asked) askTheHost();
    return true;
  }
  if (JS::RuntimeHeapIsBusy() || calledFromInfallible(caller)) return true;
  if (!watching.asked) askTheHost();
  // A block larger than the bound on its own takes what is live past it, whatever else is garbage.
  if (after <= watching.ceiling && bytes <= watching.bound && !watching.withinBound) {
    watching.wentOver = true;
    return true;
  }
  if (bytes > detail::refused) detail::refused = bytes;
  return false;
}

// The caller of a gated function (inside the engine: the import entry is jumped through).
#define QK_GATE_CALLER __builtin_return_address(0)

std::int64_t usable(void* block) { return static_cast<std::int64_t>(malloc_usable_size(block)); }

// A new block: refused (null), or made and counted.
template <class Make>
void* gatedNew(std::size_t bytes, const void* caller, Make make) {
  if (detail::callRunning && !admit(bytes, caller)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = make();
  if (block != nullptr) count(usable(block));
  return block;
}

void* gatedMalloc(std::size_t bytes) {
  return gatedNew(bytes, QK_GATE_CALLER, [bytes] { return real(realMalloc)(bytes); });
}

void* gatedCalloc(std::size_t count, std::size_t size) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) return real(realCalloc)(count, size);  // it fails itself
  return gatedNew(bytes, QK_GATE_CALLER, [count, size] { return real(realCalloc)(count, size); });
}

void* gatedRealloc(void* block, std::size_t bytes) {
  if (block == nullptr) {
    return gatedNew(bytes, QK_GATE_CALLER, [bytes] { return real(realRealloc)(nullptr, bytes); });
  }
  const std::int64_t held = usable(block);
  if (detail::callRunning && bytes > static_cast<std::size_t>(held) &&
      !admit(bytes - static_cast<std::size_t>(held), QK_GATE_CALLER)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* moved = real(realRealloc)(block, bytes);
  if (moved != nullptr) {
    count(usable(moved) - held);
  } else if (bytes == 0) {
    count(-held);  // freed
  }
  return moved;
}

void gatedFree(void* block) {
  if (block != nullptr) count(-usable(block));
  real(realFree)(block);
}

void* gatedMemalign(std::size_t alignment, std::size_t bytes) {
  return gatedNew(bytes, QK_GATE_CALLER, [alignment, bytes] { return real(realMemalign)(alignment, bytes); });
}

void* gatedAlignedAlloc(std::size_t alignment, std::size_t bytes) {
  return gatedNew(bytes, QK_GATE_CALLER, [alignment, bytes] { return real(realAlignedAlloc)(alignment, bytes); });
}

int gatedPosixMemalign(void** block, std::size_t alignment, std::size_t bytes) {
  int result = 0;
  void* made = gatedNew(bytes, QK_GATE_CALLER, [&] {
    void* out = nullptr;
    result = real(realPosixMemalign)(&out, alignment, bytes);
    return result == 0 ? out : nullptr;
  });
  if (made == nullptr) return result != 0 ? result : ENOMEM;
  *block = made;
  return 0;
}

struct Import {
  const char* name;
  void* gate;
  void* stored;                                 // the std::atomic<Function> that keeps the allocator's function
  void (*store)(void* stored, void* function);  // stores it there
  bool imported = false;                        // the library has an entry of it
  bool missed = false;                          // an entry of it could not be changed
};

template <class Function>
Import importOf(const char* name, Function gate, std::atomic<Function>* stored) {
  return {name, reinterpret_cast<void*>(gate), stored, [](void* where, void* function) {
            static_cast<std::atomic<Function>*>(where)->store(reinterpret_cast<Function>(function),
                                                              std::memory_order_release);
          }};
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

// Notes where the library's infallible allocation functions lie, from its symbol table.
void noteInfallibleFunctions(const void* inside) {
  constexpr const char* kNames[] = {"moz_xmalloc", "moz_xcalloc", "moz_xrealloc", "moz_xmemalign",
                                    "moz_xmemdup", "moz_xstrdup", "moz_xstrndup"};
  static_assert(std::size(kNames) <= kMaxInfallible);
  Dl_info where{};
  if (dladdr(inside, &where) == 0 || where.dli_fname == nullptr) return;
  void* handle = dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return;
  std::size_t count = 0;
  for (const char* name : kNames) {
    void* function = dlsym(handle, name);
    void* entry = nullptr;
    if (function == nullptr || dladdr1(function, &where, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) continue;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    if (symbol->st_size == 0) continue;
    const auto start = reinterpret_cast<std::uintptr_t>(function);
    infallible[count++] = CodeRange{start, start + symbol->st_size};
  }
  dlclose(handle);
  infallibleCount.store(count, std::memory_order_release);
}

void installNow(Installation* result) {
  Library library;
  library.inside = reinterpret_cast<const void*>(&JS_NewContext);
  dl_iterate_phdr(&findLibrary, &library);
  if (!library.found) return;
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) i = 0; i < library.headerCount; ++i) {
    if (library.headers[i].p_type == PT_DYNAMIC) {
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(library.base + library.headers[i].p_vaddr);
    }
  }
  if (dynamic == nullptr) return;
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
  if (symbols == nullptr || names == nullptr || !callsUseRela) return;

  Import imports[] = {
      importOf("malloc", &gatedMalloc, &realMalloc),
      importOf("calloc", &gatedCalloc, &realCalloc),
      importOf("realloc", &gatedRealloc, &realRealloc),
      importOf("memalign", &gatedMemalign, &realMemalign),
      importOf("aligned_alloc", &gatedAlignedAlloc, &realAlignedAlloc),
      importOf("posix_memalign", &gatedPosixMemalign, &realPosixMemalign),
      importOf("free", &gatedFree, &realFree),
  };
  // The functions the engine would bind to, kept before any entry is changed.
  for (Import& import : imports) {
    void* function = dlsym(RTLD_DEFAULT, import.name);
    if (function == nullptr) return;
    import.store(import.stored, function);
  }
  noteInfallibleFunctions(library.inside);
  const auto redirectAll = [&](const ElfW(Rela) * table, std::size_t bytes) {
    if (table == nullptr) return;
    for (std::size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
      const ElfW(Rela)& relocation = table[i];
      const auto type = static_cast<std::uint32_t>(ELF64_R_TYPE(relocation.r_info));
      if (type != kDataRelocation && type != kCallRelocation) continue;
      const char* name = names + symbols[ELF64_R_SYM(relocation.r_info)].st_name;
      for (Import& import : imports) {
        if (std::strcmp(name, import.name) != 0) continue;
        import.imported = true;
        if (!redirect(library, relocation.r_offset, import.gate)) import.missed = true;
      }
    }
  };
  redirectAll(relocations, relocationBytes);
  redirectAll(callRelocations, callRelocationBytes);
  result->gated = imports[0].imported && !imports[0].missed;
  std::size_t written = 0;
  for (const Import& import : imports) {
    if (!import.imported || !import.missed) continue;
    const int length = std::snprintf(result->missing + written, sizeof result->missing - written, "%s%s",
                                     written == 0 ? "" : ", ", import.name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof result->missing - written) break;
    written += static_cast<std::size_t>(length);
  }
}
#endif

}  // namespace

const Installation& install() {
  // Made once, by the first host; a later host (tests) finds it made.
  detail::scriptThread = true;
  static const Installation installation = [] {
    Installation made;
#if QK_MEMORY_GATE_SUPPORTED
    installNow(&made);
#endif
    return made;
  }();
  return installation;
}

void watch(JSContext* cx, std::uint64_t boundBytes, OverBoundHandler overBound) {
  detail::callRunning = false;
  detail::scriptThread = true;
  watching = Watch{};
  watching.bound = boundBytes;
  watching.ceiling = boundBytes + boundBytes / 4;
  watching.overBound = overBound;
  watching.baseline = scriptThreadHeld + otherThreadsHeld.load(std::memory_order_relaxed);
  detail::watched = cx != nullptr;
  detail::refused = 0;
  noteCollection(true);
}

void noteHeap(std::uint64_t bytes) {
  watching.heap = bytes;
  watching.asked = false;  // the host looks now: it is asked again when due
}

std::uint64_t heldBytes() { return heldNow(); }

std::uint64_t heldAfterCollection() { return watching.afterCollection; }

std::int64_t engineAllocatorBytes() { return scriptThreadHeld + otherThreadsHeld.load(std::memory_order_relaxed); }

void noteCollection(bool byHost) {
  watching.afterCollection = heldNow();
  watching.asked = false;
  if (byHost) watching.wentOver = false;
  const std::uint64_t room = watching.bound > watching.afterCollection ? watching.bound - watching.afterCollection : 0;
  watching.collectAt = watching.afterCollection + std::max(room / 2, watching.bound / 16);
}

bool collectionDue() { return watching.wentOver || heldNow() > watching.collectAt; }

void freeBlock(void* block) {
  if (realFree.load(std::memory_order_acquire) == nullptr) {
    std::free(block);  // nothing is gated
    return;
  }
  gatedFree(block);
}

bool setWithinBound(bool within) {
  const bool before = watching.withinBound;
  watching.withinBound = within;
  return before;
}

std::size_t takeRefusal() {
  const std::size_t refused = detail::refused;
  detail::refused = 0;
  return refused;
}

}  // namespace scriptmemorygate
