// The objects of one pack file: msgpack objects stored back to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <msgpack/object_fwd.hpp>

// Reads a pack's objects one after another. Pack data comes from a package that may be
// damaged or hostile, so an object is first checked without building anything: it must be
// complete (every element its containers declare is present, so what msgpack allocates for
// it grows with the bytes that are really there, never with a declared count) and nest no
// deeper than kMaxDepth containers (so no reader walking it can exhaust the stack).
class QKPackStream {
 public:
  // Far beyond the deepest pack the editor writes (a curve's point inside a curve record
  // inside an attribute inside a model: 7).
  static constexpr std::size_t kMaxDepth = 64;

  // The bytes stay the caller's and must outlive the stream and every object it returns.
  QKPackStream(const std::uint8_t* data, std::size_t size);

  bool atEnd() const { return offset_ >= size_; }

  // The next object; the handle owns the zone its content lives in. Throws
  // msgpack::insufficient_bytes when the data ends inside the object, msgpack::parse_error
  // for bytes that are not msgpack and msgpack::depth_size_overflow for an object nested
  // deeper than kMaxDepth.
  msgpack::object_handle next();

 private:
  const char* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};
