// Apple XML property lists (.plist), the format of sprite atlases' frame lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// One value of a property list. Dates and data are kept as their text.
class PlistValue {
 public:
  enum class Type { STRING, INTEGER, REAL, BOOLEAN, DICTIONARY, ARRAY };

  static PlistValue makeString(std::string text, Type type = Type::STRING);
  static PlistValue makeBoolean(bool value);
  static PlistValue makeDictionary() { return PlistValue(Type::DICTIONARY); }
  static PlistValue makeArray() { return PlistValue(Type::ARRAY); }

  Type getType() const { return type_; }
  bool isDictionary() const { return type_ == Type::DICTIONARY; }

  // Numbers and strings read as numbers the way the engine's text readings do; anything
  // else reads as 0, false or empty.
  const std::string& asString() const { return text_; }
  int asInt() const;
  float asFloat() const;
  bool asBool() const;

  // Dictionary entries in file order; the value of a key, or null.
  const std::vector<std::pair<std::string, PlistValue>>& entries() const { return entries_; }
  const PlistValue* find(std::string_view key) const;
  // Array items.
  const std::vector<PlistValue>& items() const { return items_; }

  void addEntry(std::string key, PlistValue value) { entries_.emplace_back(std::move(key), std::move(value)); }
  void addItem(PlistValue value) { items_.push_back(std::move(value)); }

 private:
  explicit PlistValue(Type type) : type_(type) {}

  Type type_;
  std::string text_;
  bool boolean_ = false;
  std::vector<std::pair<std::string, PlistValue>> entries_;
  std::vector<PlistValue> items_;
};

// The top value of the document (the child of <plist>). Nothing, with `error` set when
// given, for malformed XML or an unknown element.
std::optional<PlistValue> parsePropertyList(std::string_view xml, std::string* error = nullptr);

}  // namespace engine
