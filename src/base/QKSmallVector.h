// A list of trivially copyable values that keeps up to N of them inside itself and moves them
// all to the heap once there are more: for small lists read often, where a list of its own
// would be one more object to fetch from memory on every read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

template <class T, std::size_t N>
class QKSmallVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr std::size_t kInlineCount = N;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return size_ <= N ? held_.data() : spilled_.data(); }
  const T* data() const { return size_ <= N ? held_.data() : spilled_.data(); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t index) { return data()[index]; }
  const T& operator[](std::size_t index) const { return data()[index]; }
  const T& front() const { return data()[0]; }
  const T& back() const { return data()[size_ - 1]; }

  // Puts the value before `position` (end() appends); the position given back is the value's.
  T* insert(const T* position, const T& value) {
    const std::size_t index = static_cast<std::size_t>(position - data());
    if (size_ == UINT32_MAX) throw std::length_error("QKSmallVector: too many values");
    if (size_ < N) {
      for (std::size_t i = size_; i > index; --i) held_[i] = held_[i - 1];
      held_[index] = value;
    } else {
      if (size_ == N) spilled_.assign(held_.begin(), held_.end());
      spilled_.insert(spilled_.begin() + static_cast<std::ptrdiff_t>(index), value);
    }
    ++size_;
    return data() + index;
  }
  void push_back(const T& value) { insert(end(), value); }

 private:
  std::uint32_t size_ = 0;  // 32 bits, so that the first values share the size's cache line more often
  std::array<T, N> held_{};
  std::vector<T> spilled_;  // every value, once there are more than N
};
