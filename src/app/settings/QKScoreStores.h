// The program-wide progress tables that the save data keeps as text: the score records of every
// world, the checkpoint records and the lock states of unlockable things, each with its text
// writer and reader. The screens, the game worlds, the interface objects and the scripts use the
// tables directly. Main thread only.
//
// The texts separate records with ";" and a name from its values with ":". Stored files rely on
// that layout, so it is kept: a name that holds either character does not read back as written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/Vec2.h"
#include "models/QKModelHostServices.h"

// One score of a world: the value of the running game (never saved), the best and the total,
// and an optional snapshot of three values whose first is what the current value returns to
// when the world restarts.
template <class T>
struct QKScoreCounter {
  T current{};
  T best{};
  T total{};
  std::optional<std::array<T, 3>> snapshot;

  // The snapshot's first value, 0 without one.
  T stored() const { return snapshot ? (*snapshot)[0] : T{}; }
  // Creates the snapshot (all zero) when missing and sets its first value.
  void store(T value) {
    if (!snapshot) snapshot = std::array<T, 3>{};
    (*snapshot)[0] = value;
  }
};

// The scores of one world; its name is its key in scoreRecords.
struct QKScoreRecord {
  QKScoreCounter<float> distance;
  QKScoreCounter<int> points;
  QKScoreCounter<int> coins;

  // Each counter keeps its current value as the first value of its snapshot (the point a
  // restart returns to).
  void syncStored();
  // Each counter's current value goes back to its snapshot's first value (0 without one).
  void returnToStored();
  // Current values and snapshots 0; with alsoBest, best and total 0 as well.
  void resetCurrent(bool alsoBest);
  // The name the 3D scene and the scripts use for resetCurrent.
  void reset(bool alsoBest) { resetCurrent(alsoBest); }
};
using QKPScoreRecord = QKScoreRecord;

// A power-up the game field laid from a level section, which paid its rewards before the
// checkpoint was saved: its model's id and the origin of the section it was laid from.
struct QKPaidPowerup {
  std::uint32_t id = 0;
  engine::Vec2 origin;
};

// Where the game field keeps its checkpoint: the zero position means none. The power-ups paid
// before it go with it (the scores it keeps hold their rewards), so that a rebuild at it, in this
// run or a later one, does not lay them again.
struct QKCheckpointRecord {
  // The most paid power-ups a checkpoint keeps; past them a rebuild may lay one again.
  static constexpr std::size_t kMostPaidPowerups = 4096;

  engine::Vec2 position;
  engine::Vec2 cameraPosition;
  float distance = 0.0f;
  int index = -1;
  std::vector<QKPaidPowerup> paidPowerups;  // by id

  // Whether the power-up of the model, laid from the section at the origin, paid before the
  // checkpoint. Origins match within a point: the store keeps them as text.
  bool paidBefore(std::uint32_t id, const engine::Vec2& origin) const;
  // Keeps the power-up as paid before the checkpoint, unless it is kept already or the list is full.
  void keepPaid(const QKPaidPowerup& paid);
};

// The longest text the writers make for one record past its name, with its ":" and the ";" that
// follows it: a float at 8 digits is at most 14 characters ("-1.2345678e+38"), at the 9 digits of
// an origin 15, an int 11 ("-2147483648"), an id 10. A score record holds three counters of five
// values (best, total, "1", the snapshot's three); a checkpoint six values and the most paid
// power-ups it keeps, each an id and an origin.
inline constexpr std::size_t kScoreRecordMaxChars = 1 + (5 * 14 + 1 + 5) + 2 * (1 + 5 * 11 + 1 + 5) + 1;
inline constexpr std::size_t kCheckpointRecordMaxChars =
    1 + (5 * 14 + 11 + 5) + QKCheckpointRecord::kMostPaidPowerups * (3 + 10 + 2 * 15) + 1;
inline constexpr std::size_t kLockStateRecordMaxChars = 3;

// World name → scores; the empty name is the global record.
extern std::unordered_map<std::string, QKScoreRecord> scoreRecords;
// Checkpoint name (the 2D world's scene name) → checkpoint.
extern std::unordered_map<std::string, QKCheckpointRecord> checkpointRecords;

// The lock states themselves (lock name → true while locked) are `lockStates()`, kept with the
// model classes, which read and clear them.

// Called after every read of the lock states, in registration order.
struct QKLockStateListener {
  const void* owner;
  std::function<void()> callback;
};
extern std::vector<QKLockStateListener> lockStateListeners;
void addLockStateListener(const void* owner, std::function<void()> callback);
// Removes every entry of the owner.
void removeLockStateListeners(const void* owner);

// The world's record, entered all zero when missing.
QKScoreRecord& scoresForWorld(const std::string& name);
// The record of the 3D world on screen; the global record without one.
QKScoreRecord& currentWorldScores();
// Sums of the current values over every world but the global record.
float sumCurrentDistance();
int sumCurrentPoints();
int sumCurrentCoins();
// In every record, each chosen counter's current value (and with alsoBest its best and total)
// becomes 0, and so does its snapshot's first value.
void resetScoreCounters(bool distance, bool points, bool coins, bool alsoBest);

std::string scoreStoreFormat();
// An empty version text means the layout written before versions were saved. Without
// resetCurrent, the current values of the records survive and raise best and total.
void scoreStoreParse(const std::string& version, const std::string& text, bool resetCurrent);
std::string writeIntScoreCounter(const QKScoreCounter<int>& counter);
std::string writeFloatScoreCounter(const QKScoreCounter<float>& counter);

std::string checkpointStoreFormat();
// Whether the world of the record's name has the section of the index; given once the game's
// worlds are known.
using QKCheckpointSectionHeld = std::function<bool(const std::string& name, int index)>;
// A record the world cannot use is left out: one with a value missing or no number, with places
// beyond what the physics world holds, or with a section `sectionHeld` (when given) does not know.
// Its name is added to `setAside` (", " between names) when given.
void checkpointStoreParse(const std::string& text, std::string* setAside = nullptr,
                          const QKCheckpointSectionHeld& sectionHeld = {});
void clearCheckpointRecords();
// The record of the 2D world being played, entered when missing; null when no world is played.
QKCheckpointRecord* currentCheckpoint();

std::string lockStateStoreFormat();
// Reads the lock states in place of the old ones, then calls every listener.
void lockStateStoreParse(const std::string& text);

// The layers above tell the stores which world is played: the name of the 3D world's scene
// model on screen, and the scene name of the 2D world. Unset, both are empty.
using QKWorldNameSource = std::string (*)();
void installWorldNameSources(QKWorldNameSource currentWorld, QKWorldNameSource currentCheckpointName);
