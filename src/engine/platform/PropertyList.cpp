/*
 * Turns property list XML into a tree of PlistValue and reads its leaves as numbers or flags.
 * parsePropertyList finds the top element and readValue descends from it, calling itself for each
 * member of a dictionary or array. Numbers stay as text until they are asked for. One failure
 * anywhere drops the whole tree.
 */
#include "engine/platform/PropertyList.h"

#include <cstring>
#include <pugixml.hpp>

#include "engine/base/TextParse.h"

namespace engine {

// Integers and reals are made here too, with their text unchecked: a malformed number does not
// fail the parse but is left to the reading in asInt or asFloat.
PlistValue PlistValue::makeString(std::string text, Type type) {
  PlistValue value(type);
  value.text_ = std::move(text);
  return value;
}

// The word is stored beside the flag so that asString works on booleans as well.
PlistValue PlistValue::makeBoolean(bool flag) {
  PlistValue value(Type::BOOLEAN);
  value.boolean_ = flag;
  value.text_ = flag ? "true" : "false";
  return value;
}

int PlistValue::asInt() const {
  if (type_ == Type::BOOLEAN) return boolean_ ? 1 : 0;
  return readInt(text_.c_str());
}

float PlistValue::asFloat() const {
  if (type_ == Type::BOOLEAN) return boolean_ ? 1.0f : 0.0f;
  return readFloat(text_.c_str());
}

bool PlistValue::asBool() const {
  if (type_ == Type::BOOLEAN) return boolean_;
  return readBool(text_.c_str());
}

// A linear search in file order: of duplicate keys the first wins. The pointer goes into entries_,
// so a later addEntry may invalidate it.
const PlistValue* PlistValue::find(std::string_view key) const {
  for (const auto& [name, value] : entries_) {
    if (name == key) return &value;
  }
  return nullptr;
}

namespace {

// Property lists nest shallowly; a cap keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 64;

// The top value has depth 0, so depth 64 is still read and 65 refused. The message is written
// where the failure occurs, and the outer calls pass the empty result up without touching it.
std::optional<PlistValue> readValue(const pugi::xml_node& node, int depth, std::string* error) {
  if (depth > kMaxDepth) {
    if (error) *error = "nesting too deep";
    return std::nullopt;
  }
  const char* name = node.name();
  if (std::strcmp(name, "dict") == 0) {
    PlistValue dictionary = PlistValue::makeDictionary();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      if (std::strcmp(child.name(), "key") != 0) {
        if (error) *error = std::string("expected <key> in <dict>, found <") + child.name() + ">";
        return std::nullopt;
      }
      // The next element is taken as the value whatever it is: two <key> elements in a row end in
      // "unknown element <key>".
      pugi::xml_node valueNode = child.next_sibling();
      while (valueNode && valueNode.type() != pugi::node_element) valueNode = valueNode.next_sibling();
      if (!valueNode) {
        if (error) *error = std::string("no value for key \"") + child.text().get() + "\"";
        return std::nullopt;
      }
      std::optional<PlistValue> value = readValue(valueNode, depth + 1, error);
      if (!value) return std::nullopt;
      dictionary.addEntry(child.text().get(), std::move(*value));
      // Continues from the value, so that the loop's step reaches the next key; otherwise the
      // value itself would be rejected as not being a <key>.
      child = valueNode;
    }
    return dictionary;
  }
  if (std::strcmp(name, "array") == 0) {
    PlistValue array = PlistValue::makeArray();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      std::optional<PlistValue> value = readValue(child, depth + 1, error);
      if (!value) return std::nullopt;
      array.addItem(std::move(*value));
    }
    return array;
  }
  if (std::strcmp(name, "true") == 0) return PlistValue::makeBoolean(true);
  if (std::strcmp(name, "false") == 0) return PlistValue::makeBoolean(false);
  if (std::strcmp(name, "integer") == 0) return PlistValue::makeString(node.text().get(), PlistValue::Type::INTEGER);
  if (std::strcmp(name, "real") == 0) return PlistValue::makeString(node.text().get(), PlistValue::Type::REAL);
  if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0) {
    return PlistValue::makeString(node.text().get());
  }
  if (error) *error = std::string("unknown element <") + name + ">";
  return std::nullopt;
}

}  // namespace

std::optional<PlistValue> parsePropertyList(std::string_view xml, std::string* error) {
  pugi::xml_document document;
  // pugixml parses its own copy of the buffer, so `xml` needs no terminating NUL; the values in
  // turn copy their texts and outlive the document.
  pugi::xml_parse_result result = document.load_buffer(xml.data(), xml.size());
  if (!result) {
    if (error) *error = std::string(result.description()) + " at byte " + std::to_string(result.offset);
    return std::nullopt;
  }
  pugi::xml_node top = document.child("plist");
  if (!top) {
    if (error) *error = "no <plist> element";
    return std::nullopt;
  }
  pugi::xml_node first = top.first_child();
  while (first && first.type() != pugi::node_element) first = first.next_sibling();
  if (!first) {
    if (error) *error = "empty <plist>";
    return std::nullopt;
  }
  // Only the first element is read; further ones in <plist> are ignored.
  return readValue(first, 0, error);
}

}  // namespace engine
