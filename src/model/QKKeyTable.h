// The key ids that pack maps use as keys, as model core sees them. The table itself (read from
// "Keys.pack") belongs to package loading, which installs it here; until then every name is
// missing and only the fixed fallback ids answer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class QKKeyTable {
 public:
  virtual ~QKKeyTable() = default;
  // The id of a key name, or -1 when the table lacks it.
  virtual int findKeyId(const std::string& name) const = 0;
  // True when some name holds that id.
  virtual bool hasKeyId(int id) const = 0;
  // One more than the largest id a name holds: the lines of the key list. 0 for a table
  // without names, which only the fixed fallback ids answer.
  virtual std::uint32_t keyIdReach() const = 0;
};

// A pack map uses a key id beyond the last line of the key list: the list is cut short, or
// it was written for other packs. Ids within the list that no name holds are no such error.
class QKKeyIdBeyondListError : public std::runtime_error {
 public:
  QKKeyIdBeyondListError(std::uint32_t keyId, std::uint32_t listedKeys);
  std::uint32_t keyId() const { return keyId_; }
  std::uint32_t listedKeys() const { return listedKeys_; }

 private:
  std::uint32_t keyId_;
  std::uint32_t listedKeys_;
};

// The names that the tool writing the packs puts at fixed lines, so the general settings can
// be read before the dictionary exists.
struct QKFixedKey {
  const char* name;
  int id;
};
inline constexpr QKFixedKey kFixedKeyIds[] = {{"id", 42}, {"Class Name", 33}, {"value", 10}, {"User ID", 50}};

// Makes `table` the one the pack maps read (null: none). The table must outlive its use. A
// table whose names change is installed again.
void installKeyTable(const QKKeyTable* table);
// Counts the installations: a key id remembered under a version is valid while it lasts.
[[nodiscard]] std::uint64_t keyTableVersion();
// The installed table's keyIdReach (as of its installation); 0 without a table.
[[nodiscard]] std::uint32_t keyIdReach();

// The id of a key name. A name the table lacks is logged ("A key is not present: %s") and
// throws std::runtime_error "A key is not present". Used by the pack writers.
[[nodiscard]] int keyIdFor(const std::string& name);

// The id of a key name, or the fixed fallback id of "value" (10), "Class Name" (33), "id" (42)
// and "User ID" (50) while no name holds that id, else -1. Never throws.
[[nodiscard]] int keyIdOrDefault(const std::string& name);
