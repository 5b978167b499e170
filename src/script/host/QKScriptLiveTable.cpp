/*
 * Backs the live table with a map from native address to generation. The counter only grows, so an
 * address entered again gets a number its older handles do not hold.
 */
#include "script/host/QKScriptLiveTable.h"

#include <unordered_map>

namespace {

struct LiveTable {
  std::unordered_map<const void*, std::uint64_t> generations;
  std::uint64_t lastGeneration = 0;
};

LiveTable& table() {
  static LiveTable* instance = new LiveTable();  // never destroyed: natives may leave during exit
  return *instance;
}

}  // namespace

std::uint64_t QKScriptLiveTable::enter(const void* native) {
  LiveTable& live = table();
  // Incremented before use: the first native gets 1, which leaves 0 for "not live".
  std::uint64_t generation = ++live.lastGeneration;
  live.generations[native] = generation;
  return generation;
}

void QKScriptLiveTable::leave(const void* native) { table().generations.erase(native); }

std::uint64_t QKScriptLiveTable::generationOf(const void* native) {
  const LiveTable& live = table();
  auto found = live.generations.find(native);
  return found == live.generations.end() ? 0 : found->second;
}
