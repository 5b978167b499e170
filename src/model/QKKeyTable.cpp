#include "model/QKKeyTable.h"

#include <stdexcept>

#include "base/QKDebugLog.h"

namespace {

// Installed once on the main thread before the loading thread exists, then only read.
const QKKeyTable* gTable = nullptr;

}  // namespace

void installKeyTable(const QKKeyTable* table) { gTable = table; }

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
