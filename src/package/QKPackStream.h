// The objects of one pack file: msgpack objects stored back to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <msgpack/object_fwd.hpp>
#include <msgpack/zone.hpp>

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
  // Objects in a rest of the pack this short are unpacked without the walk first.
  static constexpr std::size_t kDirectUnpackBytes = 512;

  // The bytes stay the caller's and must outlive the stream and every object it returns. The
  // objects are made in `zone`, which the stream clears before each one: a zone kept from
  // pack to pack keeps its memory.
  QKPackStream(const std::uint8_t* data, std::size_t size, msgpack::zone& zone);

  bool atEnd() const { return offset_ >= size_; }

  // The next object. It lives in the zone, its texts and byte arrays in the pack's bytes: it
  // is valid until the next call or until the zone is cleared. Throws
  // msgpack::insufficient_bytes when the data ends inside the object, msgpack::parse_error
  // for bytes that are not msgpack and msgpack::depth_size_overflow for an object nested
  // deeper than kMaxDepth.
  msgpack::object next();

 private:
  const char* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
  msgpack::zone& zone_;
};
