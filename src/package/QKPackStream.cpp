#include "package/QKPackStream.h"

#include <msgpack.hpp>

namespace {

enum class Shape { kComplete, kTooDeep, kMalformed, kTruncated };

// Big-endian length fields of msgpack.
std::uint64_t lengthAt(const std::uint8_t* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | bytes[i];
  return value;
}

// Walks one object from `at` without building it, as msgpack's parser would read it: every
// element, no container nested deeper than the limit. On success `at` is behind it.
Shape walkObject(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
  // Elements still due in each open container; [0] is the object itself.
  std::uint64_t due[QKPackStream::kMaxDepth + 1];
  std::size_t depth = 0;
  due[0] = 1;
  for (;;) {
    while (due[depth] == 0) {
      if (depth == 0) return Shape::kComplete;
      --depth;
    }
    --due[depth];
    if (at >= size) return Shape::kTruncated;
    const std::uint8_t type = bytes[at++];
    std::uint64_t payload = 0;     // bytes that follow the header
    std::size_t lengthWidth = 0;   // bytes of a length field to read first
    std::uint64_t fixedExtra = 0;  // bytes behind the length field besides the data (ext type)
    std::uint64_t elements = 0;
    bool container = false;
    if (type <= 0x7f || type >= 0xe0 || type == 0xc0 || type == 0xc2 || type == 0xc3) {
      // fixints, nil, booleans: the type byte is all
    } else if (type <= 0x8f) {
      container = true;
      elements = 2 * static_cast<std::uint64_t>(type & 0x0f);
    } else if (type <= 0x9f) {
      container = true;
      elements = type & 0x0f;
    } else if (type <= 0xbf) {
      payload = type & 0x1f;
    } else {
      switch (type) {
        case 0xc4:
        case 0xd9:
          lengthWidth = 1;
          break;  // bin 8, str 8
        case 0xc5:
        case 0xda:
          lengthWidth = 2;
          break;  // bin 16, str 16
        case 0xc6:
        case 0xdb:
          lengthWidth = 4;
          break;  // bin 32, str 32
        case 0xc7:
          lengthWidth = 1;
          fixedExtra = 1;
          break;  // ext 8
        case 0xc8:
          lengthWidth = 2;
          fixedExtra = 1;
          break;  // ext 16
        case 0xc9:
          lengthWidth = 4;
          fixedExtra = 1;
          break;  // ext 32
        case 0xcc:
        case 0xd0:
          payload = 1;
          break;
        case 0xcd:
        case 0xd1:
          payload = 2;
          break;
        case 0xca:
        case 0xce:
        case 0xd2:
          payload = 4;
          break;
        case 0xcb:
        case 0xcf:
        case 0xd3:
          payload = 8;
          break;
        case 0xd4:
          payload = 2;
          break;  // fixext 1
        case 0xd5:
          payload = 3;
          break;  // fixext 2
        case 0xd6:
          payload = 5;
          break;  // fixext 4
        case 0xd7:
          payload = 9;
          break;  // fixext 8
        case 0xd8:
          payload = 17;
          break;  // fixext 16
        case 0xdc:
        case 0xde:
          lengthWidth = 2;
          container = true;
          break;  // array 16, map 16
        case 0xdd:
        case 0xdf:
          lengthWidth = 4;
          container = true;
          break;  // array 32, map 32
        default:
          return Shape::kMalformed;  // 0xc1, never used
      }
    }
    if (lengthWidth != 0) {
      if (size - at < lengthWidth) return Shape::kTruncated;
      const std::uint64_t length = lengthAt(bytes + at, lengthWidth);
      at += lengthWidth;
      if (container) {
        elements = type == 0xde || type == 0xdf ? 2 * length : length;
      } else {
        payload = length + fixedExtra;
      }
    }
    if (container) {
      if (depth == QKPackStream::kMaxDepth) return Shape::kTooDeep;
      due[++depth] = elements;
    } else {
      if (size - at < payload) return Shape::kTruncated;
      at += static_cast<std::size_t>(payload);
    }
  }
}

// Texts, byte arrays and extensions stay in the pack's bytes instead of being copied.
bool referenceInPlace(msgpack::type::object_type, std::size_t, void*) { return true; }

}  // namespace

QKPackStream::QKPackStream(const std::uint8_t* data, std::size_t size, msgpack::zone& zone)
    : data_(reinterpret_cast<const char*>(data)), size_(data ? size : 0), zone_(zone) {}

msgpack::object QKPackStream::next() {
  zone_.clear();
  bool referenced = false;
  // A short rest is unpacked at once: with no count allowed beyond the rest's bytes, what a
  // damaged object can make msgpack allocate stays small (each container at most 32 bytes
  // per byte of the rest, and no more containers than bytes). Should it fail, the walk
  // below says why, exactly as for a longer object.
  const std::size_t rest = size_ - offset_;
  if (rest <= kDirectUnpackBytes) {
    const std::size_t start = offset_;
    const msgpack::unpack_limit limits(rest, rest, rest, rest, rest, kMaxDepth);
    try {
      return msgpack::unpack(zone_, data_, size_, offset_, referenced, &referenceInPlace, nullptr, limits);
    } catch (const msgpack::unpack_error&) {
      offset_ = start;
      zone_.clear();
    }
  }

  std::size_t end = offset_;
  switch (walkObject(reinterpret_cast<const std::uint8_t*>(data_), size_, end)) {
    case Shape::kComplete:
      break;
    case Shape::kTooDeep:
      throw msgpack::depth_size_overflow("depth size overflow");
    case Shape::kTruncated:
      throw msgpack::insufficient_bytes("insufficient bytes");
    case Shape::kMalformed:
      throw msgpack::parse_error("parse error");
  }
  // The walk has seen every element, so no count can exceed the bytes; the limits only
  // repeat that for msgpack's own allocation.
  const std::size_t remaining = end - offset_;
  const msgpack::unpack_limit limits(remaining, remaining, remaining, remaining, remaining, kMaxDepth);
  return msgpack::unpack(zone_, data_, end, offset_, referenced, &referenceInPlace, nullptr, limits);
}
