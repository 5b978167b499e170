// The memory bound of scripts, kept at the allocation itself. The host's checks between
// allocations (at the watchdog's ticks and after collections) cannot stop one operation that asks
// for a huge block at once (flattening a string of 2^29 characters is one allocation of 512 MiB),
// nor one native call that makes many small ones (JSON.parse of a long text), with no point at
// which the engine could be interrupted. So the engine library's own allocation calls go through
// the gate. What it does:
// - it counts what the engine holds of the allocator: every block made and freed through it, of
//   any size and on any thread, by the allocator's usable size (a free gives back what the block
//   took). What scripts hold is that count, less what the engine held when the host started, plus
//   the object heap as the host last noted it;
// - on the thread that runs scripts, while a call into scripts runs, it decides each block before
//   it is made. Within the bound it passes; past half the room left after the last collection,
//   the host is asked for a collection at the next interrupt point;
// - a block that would take what scripts hold past the bound passes up to a quarter over it,
//   since what was made since the last collection may be garbage by now (a collection cannot run
//   inside an allocation, and a game's spike of garbage between two interrupt points must not
//   stop it); the host is asked to collect at the next interrupt point, and stops scripts that
//   still hold more than the bound afterwards. Past a quarter over, the block is refused, whatever
//   its size, and never made: the engine sees an allocation that failed and throws its "out of
//   memory", which the script may catch.
// Never refused: allocations of the collector (it cannot fail), of the engine's infallible
// allocation functions (moz_xmalloc and its siblings end the process when their allocation fails),
// of other threads, and made outside calls into scripts; all of them are counted.
//
// What it assumes, and what happens where an assumption does not hold:
// - Linux on x86-64 or AArch64, glibc's dynamic linker, the engine as a shared ELF library
//   (Debian 12's libmozjs-102) that reaches malloc, calloc, realloc, memalign, aligned_alloc,
//   posix_memalign and free through its global offset table (GOT), by RELA relocations of the kinds
//   GLOB_DAT and JUMP_SLOT. On another architecture, with REL relocations, an engine linked
//   statically or a library that cannot be found by an address of JS_NewContext, nothing is
//   gated: install answers so, the host says it in its start-up line, and the bound is kept by the
//   checks between allocations alone (one huge allocation may then go past it before the next).
// - RELRO: entries inside the library's GNU_RELRO segment are read-only once it is loaded; the
//   gate makes their page writable for the store (mprotect) and read-only again. An entry whose
//   page cannot be made writable keeps calling the allocator directly: its allocations are not
//   weighed, and install names it (the start-up line lists it).
// - Threads: the engine's helper threads (and the player's) may call through an entry while it is
//   changed. Each entry is one aligned pointer, stored atomically: a caller takes the allocator or
//   the gate, both of which allocate. The allocator's functions are stored (release) before any
//   entry changes and read with acquire; which thread runs scripts, and whether a call runs on it,
//   is thread-local data. The script thread's count is its own; the other threads' is one atomic
//   counter (relaxed adds), which the script thread reads.
// - The allocator: the functions the engine would bind to, found with dlsym (glibc's, or a
//   sanitizer's in the check build), with malloc_usable_size.
// - Blocks cross the library's border only through the engine's own calls: a block the engine
//   made and the program frees with its own free (the inline js_free of the engine's headers) stays
//   counted. The program's containers of engine types that grow through the engine's allocator
//   (moz_arena_malloc) take EngineAllocPolicy, whose free comes back through the gate.
// - Infallible allocations: moz_x* are found by address and size in the library's dynamic symbol
//   table; where the table lacks them, their allocations may be refused and the process ends on
//   one. The engine's other infallible sites (its "OOM unsafe" regions) that run on the script
//   thread outside collections are not known to the gate; the script-shape fuzz target
//   (tests/fuzz/QKScriptShapeFuzzer.cpp) runs scripts under a small bound to catch one that a
//   refusal reaches.
#pragma once

#include <js/AllocPolicy.h>
#include <jsapi.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace scriptmemorygate {

namespace detail {
// Set on the thread that runs scripts while the outermost call into scripts runs and a host
// watches; false on every other thread.
extern constinit thread_local bool callRunning __attribute__((tls_model("initial-exec")));
// Whether a host on this thread watches.
extern constinit thread_local bool watched __attribute__((tls_model("initial-exec")));
// The thread that runs scripts (it installed the gate, or a host watches on it).
extern constinit thread_local bool scriptThread __attribute__((tls_model("initial-exec")));
extern std::size_t refused;  // the largest block refused since the host took the note; script thread only
}  // namespace detail

// What install did, once per process.
struct Installation {
  bool gated = false;  // malloc's entry points at the gate (the others, where imported, too but for `missing`)
  // The entries the library imports that could not be pointed at the gate: names, comma-separated.
  char missing[96] = {};
};

// Puts the gate in front of the engine library's allocation calls; once per process (later calls
// answer the first one's result). Called on the thread that runs scripts, before the engine makes
// its context, so that what the context holds is counted from its start.
const Installation& install();

// What the gate asks of the host when scripts need a collection or went past the bound: called
// on the script thread from inside the engine's allocation, so it may only ask for an interrupt.
using OverBoundHandler = void (*)();

// The host that calls into scripts on this thread: its context, bound and handler. What the
// engine holds now is the host's start (not the scripts'). A null context stops the gate
// watching.
void watch(JSContext* cx, std::uint64_t boundBytes, OverBoundHandler overBound);

// The script thread: the outermost call into scripts (or the program's own work on a script's
// value) begins or ends; two thread-local stores, as calls are the frame's hot path.
inline void callBegins() { detail::callRunning = detail::watched; }
inline void callEnds() { detail::callRunning = false; }

// The script thread: the object heap's size, as just read (counted in what scripts hold); the
// host measures, and the gate asks it again when a collection becomes due.
void noteHeap(std::uint64_t bytes);
// The script thread: what scripts hold now (the count, with the heap last noted).
std::uint64_t heldBytes();
// The script thread: what scripts held right after the last full collection (their live memory
// then, garbage aside), as heldBytes counts.
std::uint64_t heldAfterCollection();
// The script thread: what the engine library holds of the allocator now, on every thread, as the
// gate counts it (usable bytes of the blocks made through it and not freed), from the process's
// start; it stays 0 while nothing is gated.
std::int64_t engineAllocatorBytes();
// The script thread: a full collection has just ended. What scripts hold now is their base, and
// the next collection is due once half the room left above it is taken (at least a sixteenth of
// the bound). One the engine ran by itself during a call may have found the call's blocks past
// the bound alive, as does the host's own at an interrupt point: only one made once a call has
// ended (`byHost`) settles that they are gone.
void noteCollection(bool byHost);
// Whether scripts took enough since the last collection for another to be due, or went past the
// bound meanwhile.
bool collectionDue();

// Frees a block the engine made, through the gate (counted back); for the program's containers
// that grow through the engine's allocator.
void freeBlock(void* block);

// js::SystemAllocPolicy whose frees come back through the gate: a container of the program that
// grows through the engine's allocator (moz_arena_malloc, counted) gives its room back.
class EngineAllocPolicy : public js::SystemAllocPolicy {
 public:
  template <typename T>
  void free_(T* block, std::size_t /*count*/ = 0) {
    freeBlock(const_cast<std::remove_const_t<T>*>(block));
  }
};

// The script thread: while set, a block that would take what scripts hold past the bound is
// refused, garbage or not: for a first attempt at work that another way does within less memory
// (the save of the settings). Answers what it was before.
bool setWithinBound(bool within);

// The script thread: the largest block refused since the last take (0 when none was).
inline std::size_t refusedBytes() { return detail::refused; }
// Takes the refusal note: refusedBytes answers 0 until the next refusal.
std::size_t takeRefusal();

}  // namespace scriptmemorygate
