/*
 * Turns key names into the integer ids that pack maps use, through one installed table that it
 * does not own. An installation also stores the table's reach and raises a version, so a caller
 * can tell that ids it remembered are out of date. Of the two lookups, one throws for an unknown
 * name and the other falls back to the fixed ids.
 */
#include "model/QKKeyTable.h"

#include <atomic>
#include <stdexcept>

#include "base/QKDebugLog.h"

namespace {

// Installed once on the main thread before the loading thread exists, then only read.
const QKKeyTable* gTable = nullptr;
std::uint32_t gTableReach = 0;
std::atomic<std::uint64_t> gTableVersion{1};

}  // namespace

QKKeyIdBeyondListError::QKKeyIdBeyondListError(std::uint32_t keyId, std::uint32_t listedKeys)
    : std::runtime_error("Bad pack: key id " + std::to_string(keyId) + " is beyond the " + std::to_string(listedKeys) +
                         " names of the key list"),
      keyId_(keyId),
      listedKeys_(listedKeys) {}

void installKeyTable(const QKKeyTable* table) {
  gTable = table;
  gTableReach = table != nullptr ? table->keyIdReach() : 0;
  gTableVersion.fetch_add(1);
}

std::uint64_t keyTableVersion() { return gTableVersion.load(std::memory_order_relaxed); }

std::uint32_t keyIdReach() { return gTableReach; }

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
    // Without a table "value" gives 10; once a table gives 10 to another name the answer is -1, so
    // one id never stands for two names.
    if (stringEquals(name, fallback.name)) return gTable != nullptr && gTable->hasKeyId(fallback.id) ? -1 : fallback.id;
  }
  return -1;
}
