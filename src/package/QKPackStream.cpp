#include "package/QKPackStream.h"

namespace {

// Walks one object without building it: counts the nesting and notes how the walk ended.
class ShapeCheck : public msgpack::null_visitor {
 public:
  enum class Failure { kNone, kTooDeep, kMalformed, kTruncated };

  bool start_array(std::uint32_t) { return enter(); }
  bool end_array() { return leave(); }
  bool start_map(std::uint32_t) { return enter(); }
  bool end_map() { return leave(); }
  void parse_error(std::size_t, std::size_t) { failure = Failure::kMalformed; }
  void insufficient_bytes(std::size_t, std::size_t) { failure = Failure::kTruncated; }

  Failure failure = Failure::kNone;

 private:
  bool enter() {
    if (++depth_ <= QKPackStream::kMaxDepth) return true;
    failure = Failure::kTooDeep;
    return false;  // stops the walk
  }
  bool leave() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
};

}  // namespace

QKPackStream::QKPackStream(const std::uint8_t* data, std::size_t size)
    : data_(reinterpret_cast<const char*>(data)), size_(data ? size : 0) {}

msgpack::object_handle QKPackStream::next() {
  ShapeCheck check;
  std::size_t end = offset_;
  if (!msgpack::parse(data_, size_, end, check)) {
    switch (check.failure) {
      case ShapeCheck::Failure::kTooDeep:
        throw msgpack::depth_size_overflow("depth size overflow");
      case ShapeCheck::Failure::kTruncated:
        throw msgpack::insufficient_bytes("insufficient bytes");
      case ShapeCheck::Failure::kMalformed:
      case ShapeCheck::Failure::kNone:
        break;
    }
    throw msgpack::parse_error("parse error");
  }
  // The check has seen every element, so no count can exceed the bytes; the limits only
  // repeat that for msgpack's own allocation.
  const std::size_t remaining = end - offset_;
  const msgpack::unpack_limit limits(remaining, remaining, remaining, remaining, remaining, kMaxDepth);
  return msgpack::unpack(data_, end, offset_, nullptr, nullptr, limits);
}
