// Type ids: one distinct number per class for the whole run.
#pragma once

#include <cstdint>

// Hands out the next free type id; ids start at 1, so 0 never names a class.
// Safe to call from several threads at once.
std::uint32_t qkNextTypeId();

// The type id of class T, drawn from qkNextTypeId on first use and the same ever after.
// T may be an incomplete type: code that only needs to recognise a class (the
// controller's reference walk, the refusal of general settings as a child) names
// it without including it, and the class's own staticTypeId gives the same value.
template <class T>
std::uint32_t qkTypeId() {
  static const std::uint32_t id = qkNextTypeId();
  return id;
}
