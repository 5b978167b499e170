/*
 * Stores the pairs in a vector in insertion order, beside a hash index from key to vector
 * position; a lookup goes through the index to the vector. Each index value must match its entry's
 * position, so insertion and removal change both together. Every stored object carries one
 * reference, given back on replacement, removal or destruction.
 */
#include "engine/base/Dictionary.h"

#include <cassert>

#include "engine/base/String.h"

namespace engine {
namespace {

// The answer of valueForKey for a missing key: one shared text that is never freed.
const __String* emptyString() {
  static const __String* const empty = [] {
    __String* text = __String::create(std::string());
    // This extra reference is never given back, so the text outlives the pool's clear.
    text->retain();
    return text;
  }();
  return empty;
}

}  // namespace

__Dictionary* __Dictionary::create() {
  auto* dictionary = new __Dictionary();
  dictionary->autorelease();
  return dictionary;
}

__Dictionary::~__Dictionary() {
  for (auto& entry : entries_) entry.second->release();
}

void __Dictionary::setObject(Ref* object, const std::string& key) {
  assert(object != nullptr && "a dictionary holds no null objects");  // ignored in release builds
  if (object == nullptr) return;
  object->retain();
  auto found = index_.find(key);
  if (found == index_.end()) {
    // The size before the append is the new entry's position.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, object);
    return;
  }
  // The new object is retained first, so setting the same object again is safe.
  Ref*& slot = entries_[found->second].second;
  Ref* old = slot;
  slot = object;
  old->release();
}

Ref* __Dictionary::objectForKey(std::string_view key) const {
  auto found = index_.find(key);
  return found == index_.end() ? nullptr : entries_[found->second].second;
}

const __String* __Dictionary::valueForKey(std::string_view key) const {
  // The cast passes null on, so a missing key ends like a wrong type.
  const auto* text = dynamic_cast<const __String*>(objectForKey(key));
  return text != nullptr ? text : emptyString();
}

void __Dictionary::removeObjectForKey(std::string_view key) {
  auto found = index_.find(key);
  if (found == index_.end()) return;
  std::size_t position = found->second;
  index_.erase(found);
  Ref* object = entries_[position].second;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  // Later entries moved down by one: with a, b, c, removing b takes c from 2 to 1.
  for (std::size_t i = position; i < entries_.size(); ++i) index_.find(entries_[i].first)->second = i;
  object->release();
}

std::vector<std::string> __Dictionary::allKeys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return keys;
}

}  // namespace engine
