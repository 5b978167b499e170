// What the process holds of the general heap: the blocks that malloc, and everything built on it
// (operator new, the libraries' own allocations), has handed out and not taken back.
#pragma once

#include <cstdint>

// The bytes of those blocks on every thread, by the allocator's own count: glibc's (mallinfo2:
// its arenas' blocks in use and the blocks it mapped on their own), or the address sanitizer's in
// the check build. Not the memory the system gives the process: freed blocks the allocator keeps
// in its free lists count no more (those it keeps for the thread's next requests of their size,
// glibc's per-thread cache, still do), and neither does what is mapped directly (the model pools,
// the script engine's object heap). glibc counts by walking its lists of free blocks: about 0.1 ms on the player's
// heap, up to a tenth of a second on a heap cut into a million free pieces, so it is for seldom
// measurements, not for every request.
std::uint64_t heapBytesInUse();
