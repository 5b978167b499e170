// The memory bound of scripts, kept at the allocation itself. The host's checks between
// allocations (at the watchdog's ticks and after collections) cannot stop one operation that asks
// for a huge block at once: flattening a string of 2^29 characters is one allocation of 512 MiB
// and a copy into it, with no point at which the engine could be interrupted. So the engine's own
// allocation calls go through the gate while a call into scripts runs on the thread that runs
// scripts. What it decides:
// - what scripts hold is estimated from above: what the host last measured (the engine's own
//   figures) and everything the engine allocated since; frees are not seen, and garbage made since
//   counts as held until the host measures again;
// - within the bound by that estimate, every allocation passes;
// - past it, a small allocation passes and the host is asked to measure at the next interrupt
//   point (after a full collection when the first measure is over the bound), where it stops
//   scripts that hold too much;
// - past it, a large block (1 MiB or more) passes the same way while it and the large blocks
//   passed so since the last measurement, less those the engine freed again (the gate sees the
//   engine's frees too), together fit in the bound: whether what was made since is garbage is
//   known only after a collection, which must not run inside an allocation. A game that makes
//   and drops blocks of any size that fits is thus never refused, nor is a reserve the engine
//   gives back at once (JSON text reserves six times a string's length for escapes);
// - a large block is refused when it is bigger than the bound on its own, or when it would take
//   the large blocks passed since the last measurement past the bound. A refused block is never
//   made: the engine sees an allocation that failed and throws its "out of memory", which the
//   script may catch.
// Never refused: allocations of the collector (it cannot fail), of the engine's infallible
// allocation functions (moz_xmalloc and its siblings end the process when their allocation fails),
// of other threads, and made outside calls into scripts.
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
//   is thread-local data, so other threads never read what the script thread writes.
// - The allocator: the functions the engine would bind to, found with dlsym (glibc's, or a
//   sanitizer's in the check build), with malloc_usable_size (realloc counts only its growth).
// - Infallible allocations: moz_x* are found by address and size in the library's dynamic symbol
//   table; where the table lacks them, their allocations may be refused and the process ends on
//   one. The engine's other infallible sites (its "OOM unsafe" regions) allocate on the script
//   thread outside collections only blocks far below the large size; the script-shape fuzz target
//   (tests/fuzz/QKScriptShapeFuzzer.cpp) runs scripts under a small bound to catch one that does.
#pragma once

#include <jsapi.h>

#include <cstddef>
#include <cstdint>

namespace scriptmemorygate {

namespace detail {
// Set on the thread that runs scripts while the outermost call into scripts runs and a host
// watches; false on every other thread.
extern constinit thread_local bool callRunning __attribute__((tls_model("initial-exec")));
// Whether a host on this thread watches.
extern constinit thread_local bool watched __attribute__((tls_model("initial-exec")));
extern std::size_t refused;  // the largest block refused since the host took the note; script thread only
}  // namespace detail

// Blocks from this size up may be refused.
inline constexpr std::size_t kLargeAllocationBytes = 1u << 20;

// What install did, once per process.
struct Installation {
  bool gated = false;  // malloc's entry points at the gate (the others, where imported, too but for `missing`)
  // The entries the library imports that could not be pointed at the gate: names, comma-separated.
  char missing[96] = {};
};

// Puts the gate in front of the engine library's allocation calls; once per process (later calls
// answer the first one's result).
const Installation& install();

// What the gate asks of the host when the memory scripts took goes past the estimate: called on
// the script thread from inside the engine's allocation, so it may only ask for an interrupt.
using OverBoundHandler = void (*)();

// The host that calls into scripts on this thread: its context, bound and handler. A null context
// stops the gate watching.
void watch(JSContext* cx, std::uint64_t boundBytes, OverBoundHandler overBound);

// The script thread: the outermost call into scripts (or the program's own work on a script's
// value) begins or ends; two thread-local stores, as calls are the frame's hot path.
inline void callBegins() { detail::callRunning = detail::watched; }
inline void callEnds() { detail::callRunning = false; }

// The script thread: the memory scripts hold, as just measured; what they took since then counts
// from 0, and large blocks pass again up to the bound.
void setMeasured(std::uint64_t bytes);

// The script thread: the largest block refused since the last take (0 when none was).
inline std::size_t refusedBytes() { return detail::refused; }
// Takes the refusal note: refusedBytes answers 0 until the next refusal.
std::size_t takeRefusal();

}  // namespace scriptmemorygate
