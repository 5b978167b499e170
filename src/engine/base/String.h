// The engine's reference-counted text, the value type of the dictionary forms.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

// An immutable text with the engine's readings. The name, with its underscores, is the
// one the game code uses.
class __String final : public Ref {
 public:
  // New autoreleased strings.
  static __String* create(std::string text);
  // printf-style; the text may have any length.
  static __String* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // Valid while this object lives.
  const char* getCString() const { return text_.c_str(); }
  const std::string& getString() const { return text_; }
  // Length in bytes.
  unsigned length() const { return static_cast<unsigned>(text_.size()); }
  // strcmp order: negative, zero or positive.
  int compare(const char* other) const;

  // Readings of the text (see TextParse.h): an empty or unreadable text reads as 0;
  // boolValue is false for "", "0" and "false" and true otherwise.
  int intValue() const;
  unsigned uintValue() const;
  float floatValue() const;
  double doubleValue() const;
  bool boolValue() const;
  Vec2 pointValue() const;
  Size sizeValue() const;
  Rect rectValue() const;

 private:
  // Made through create(); freed by the last release.
  explicit __String(std::string text) : text_(std::move(text)) {}
  ~__String() override = default;

  std::string text_;
};

}  // namespace engine
