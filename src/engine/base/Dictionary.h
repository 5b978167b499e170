// The engine's text-keyed dictionary of reference-counted objects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class __String;

// Maps texts to objects (usually __String, __Array or nested __Dictionary) and keeps
// its keys in insertion order. It holds one reference of every object it stores.
class __Dictionary final : public Ref {
 public:
  // A new, empty, autoreleased dictionary.
  static __Dictionary* create();

  // Stores `object` (retained) under `key`. A key already present keeps its place in
  // the key list and releases the object it held.
  void setObject(Ref* object, const std::string& key);
  // The object under `key`, or null. Borrowed: retain it to keep it.
  Ref* objectForKey(std::string_view key) const;
  // The text under `key`; an empty text when the key is missing or holds something
  // other than a text. Never null; borrowed.
  const __String* valueForKey(std::string_view key) const;
  // Releases and forgets the object under `key`; nothing happens for a missing key.
  void removeObjectForKey(std::string_view key);

  // The keys in the order they were first set.
  std::vector<std::string> allKeys() const;
  std::size_t count() const { return entries_.size(); }

 private:
  __Dictionary() = default;
  ~__Dictionary() override;

  // Lets the index be searched with a string_view, without building a std::string.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  std::vector<std::pair<std::string, Ref*>> entries_;
  // Key -> position in entries_.
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

}  // namespace engine
