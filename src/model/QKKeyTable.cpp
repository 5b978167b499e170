#include "model/QKKeyTable.h"

#include <atomic>
#include <stdexcept>

#include "base/QKDebugLog.h"

namespace {

// Installed once on the main thread before the loading thread exists, then only read.
const QKKeyTable* gTable = nullptr;
std::atomic<std::uint64_t> gTableVersion{1};

}  // namespace

void installKeyTable(const QKKeyTable* table) {
  gTable = table;
  gTableVersion.fetch_add(1);
}

std::uint64_t keyTableVersion() { return gTableVersion.load(std::memory_order_relaxed); }

int keyIdFor(const std::string& name) {
  const int id = gTable != nullptr ? gTable->findKeyId(name) : -1;
  if (id < 0) {
    debugLog("A key is not present: %s", name.c_str());
    throw std::runtime_error("A key is not present");
  }
  return id;
}

int keyIdOrDefault(const std::string& name) {
  const int id = gTable != nullptr ? gTable->findKeyId(name) : -1;
  if (id >= 0) return id;
  for (const QKFixedKey& fallback : kFixedKeyIds) {
    if (stringEquals(name, fallback.name)) return gTable != nullptr && gTable->hasKeyId(fallback.id) ? -1 : fallback.id;
  }
  return -1;
}
