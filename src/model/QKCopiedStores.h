// Counts the stores into the model data that someone keeps a copy of (attributes and curves
// marked copied): a copy made at one count is current while the count stays the same. Every way
// a value, a limit, a curve or a curve's points reach such data counts, notified or silent, so a
// copy needs no notification.
#pragma once

#include <atomic>
#include <cstdint>

inline std::atomic<std::uint32_t> gCopiedAttributeStores{0};
inline std::uint32_t copiedAttributeStores() { return gCopiedAttributeStores.load(std::memory_order_relaxed); }
inline void noteCopiedStore() { gCopiedAttributeStores.fetch_add(1, std::memory_order_relaxed); }
