// The memory bound of scripts, kept at the allocation itself. The host's checks between
// allocations (at the watchdog's ticks and after collections) cannot stop one operation that asks
// for a huge buffer at once: flattening a string of 2^29 characters is one allocation of 512 MiB
// and a copy into it, with no point at which the engine could be interrupted. So the engine's own
// allocation calls (its library's import table entries of malloc, calloc, realloc and the aligned
// forms) go through the gate while a call from the program into scripts runs on the main thread:
// - every allocation counts towards what scripts took since the host last measured their memory;
//   once that would take them over the bound, the host is asked to check at the next interrupt
//   point;
// - a large one (1 MiB or more) that would take them over the bound is refused: the engine sees
//   an allocation that failed and throws its "out of memory", and the host stops the call.
// Allocations of the collector, of the engine's helper threads and made outside calls into
// scripts pass untouched. Main thread only, but for the installation, which any thread may do
// once.
#pragma once

#include <jsapi.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace scriptmemorygate {

namespace detail {
// Set by the main thread while the outermost call into scripts runs (and a host watches);
// allocations on other threads read it too, and then see they are not on the main thread.
extern std::atomic<bool> callRunning;
extern bool watched;         // a host watches; main thread only
extern std::size_t refused;  // the largest allocation refused since the host took the note
}  // namespace detail

// Allocations from this size up are refused when they would take scripts over the bound.
inline constexpr std::size_t kLargeAllocationBytes = 1u << 20;

// Puts the gate in front of the engine library's allocation calls; once per process (later calls
// answer the first one's result). False when the library or its import table could not be found
// or changed: the bound is then kept by the checks between allocations alone.
bool install();

// What the gate asks of the host when the memory scripts took goes over the bound (a large
// allocation refused, or the sum of small ones past it): called on the main thread from inside
// the engine's allocation, so it may only ask for an interrupt.
using OverBoundHandler = void (*)();

// The host that calls into scripts on this thread: its context, bound and handler. A null context
// stops the gate watching.
void watch(JSContext* cx, std::uint64_t boundBytes, OverBoundHandler overBound);

// Main thread: the outermost call into scripts begins or ends (a relaxed store each: calls are
// the frame's hot path).
inline void callBegins() { detail::callRunning.store(detail::watched, std::memory_order_relaxed); }
inline void callEnds() { detail::callRunning.store(false, std::memory_order_relaxed); }

// Main thread: the memory scripts hold, as just measured; what they took since then counts from 0.
void setMeasured(std::uint64_t bytes);

// Main thread: the largest allocation refused since the last take (0 when none was).
inline std::size_t refusedBytes() { return detail::refused; }
// Takes the refusal note: refusedBytes answers 0 until the next refusal.
std::size_t takeRefusal();

}  // namespace scriptmemorygate
