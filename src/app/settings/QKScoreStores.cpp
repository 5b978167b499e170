/*
 * Holds the score, checkpoint and lock tables and turns each into one text and back. A writer
 * joins its records with ";"; a reader cuts the text at ";", then each part at its first ":", and
 * takes the values from a stream in the order they were written, so the two must change together.
 * Reading empties the table first. Only the scores carry something over: their running values,
 * from a copy made before the clearing. The names of the records being played come from two
 * installed function pointers.
 */
#include "app/settings/QKScoreStores.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

#include "base/QKDebugLog.h"
#include "base/QKWorldBounds.h"

// Eight buckets at start, as the tables have always begun.
std::unordered_map<std::string, QKScoreRecord> scoreRecords(8);
std::unordered_map<std::string, QKCheckpointRecord> checkpointRecords(8);
std::vector<QKLockStateListener> lockStateListeners;

namespace {

// The global record's name in the score text.
constexpr char kGlobalName[] = "<qkp_score_global>";
// Significant digits of the floats in the texts.
constexpr int kPrecision = 8;

QKWorldNameSource gCurrentWorld = nullptr;
QKWorldNameSource gCheckpointName = nullptr;

// The classic locale writes "." as the decimal point and groups no digits, whatever the program's
// locale. A 12.5 written with a comma would not read back.
std::ostringstream textStream() {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(kPrecision);
  return out;
}

std::istringstream readStream(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  return in;
}

// The parts of the text between ";", empty ones left out.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // For "a;;b" the starts are 0, 2, 3 and 5: "a" is kept, the part at 2 is empty, "b" runs to the
  // end, and 5 is past the size of 4.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The name before the first ":" and the rest after it (empty without ":").
std::pair<std::string, std::string> nameAndRest(const std::string& part) {
  std::size_t colon = part.find(':');
  if (colon == std::string::npos) return {part, std::string()};
  return {part.substr(0, colon), part.substr(colon + 1)};
}

// A stream that fails reads 0 from then on.
template <class T>
T readValue(std::istream& in) {
  T value{};
  // A number out of range leaves the type's limit in the value and not 0, so the failure is tested
  // and the value put back to 0.
  if (!(in >> value)) value = T{};
  return value;
}

// The running value is not written. Best 12.5 and total 40 give "12.5 40 0" without a snapshot and
// "12.5 40 1 3 0 0" with the snapshot 3, 0, 0.
template <class T>
void writeCounter(std::ostream& out, const QKScoreCounter<T>& counter) {
  out << counter.best << ' ' << counter.total << ' ';
  if (counter.snapshot) {
    out << "1 " << (*counter.snapshot)[0] << ' ' << (*counter.snapshot)[1] << ' ' << (*counter.snapshot)[2];
  } else {
    out << '0';
  }
}

// The flag after best and total says whether three more values follow, so counters of different
// length can lie one after another. Text that ends before the flag leaves no snapshot.
template <class T>
void readCounter(std::istream& in, QKScoreCounter<T>& counter) {
  counter.current = T{};
  counter.best = readValue<T>(in);
  counter.total = readValue<T>(in);
  if (readValue<int>(in) == 1) {
    if (!counter.snapshot) counter.snapshot = std::array<T, 3>{};
    for (T& value : *counter.snapshot) value = readValue<T>(in);
  } else {
    counter.snapshot.reset();
  }
}

// Best and total never end up below the running value: best 30 and total 80 with a running value
// of 50 become 50 and 80.
template <class T>
void keepCurrent(QKScoreCounter<T>& counter, T current) {
  counter.current = current;
  counter.best = std::max(counter.best, current);
  counter.total = std::max(counter.total, current);
}

// store() creates a snapshot where there was none, so a reset counter is written in the longer
// form. The snapshot's second and third values stay.
template <class T>
void resetCounter(QKScoreCounter<T>& counter, bool alsoBest) {
  counter.current = T{};
  if (alsoBest) {
    counter.best = T{};
    counter.total = T{};
  }
  counter.store(T{});
}

using ScoreTable = std::unordered_map<std::string, QKScoreRecord>;

// Expects scoreRecords to be emptied already: emplace leaves an existing entry alone, so the first
// of two records with the same name wins.
void parseCurrentLayout(const std::string& text, const ScoreTable& before, bool resetCurrent) {
  for (const std::string& part : records(text)) {
    auto [name, rest] = nameAndRest(part);
    if (name.empty()) continue;
    // Has to follow the test for an empty name: the global record's key is the empty string, and
    // in the other order it would be skipped.
    if (name == kGlobalName) name.clear();
    QKScoreRecord record;
    std::istringstream in = readStream(rest);
    readCounter(in, record.distance);
    readCounter(in, record.points);
    readCounter(in, record.coins);
    QKScoreRecord previous;
    if (!resetCurrent) {
      auto found = before.find(name);
      if (found != before.end()) previous = found->second;
    }
    // Has to follow the reading, which sets the running values to 0. With resetCurrent, or for a
    // world new to the table, they stay 0.
    keepCurrent(record.distance, previous.distance.current);
    keepCurrent(record.points, previous.points.current);
    keepCurrent(record.coins, previous.coins.current);
    scoreRecords.emplace(name, record);
  }
}

// Six plain values and no snapshots: "12.5 40 3 9 2 7" gives best and total 12.5 and 40 for
// distance, 3 and 9 for points, 2 and 7 for coins.
void parseLegacyLayout(const std::string& text, const ScoreTable& before, bool resetCurrent) {
  for (const std::string& part : records(text)) {
    auto [name, rest] = nameAndRest(part);
    if (name.empty()) continue;
    if (name == kGlobalName) name.clear();
    // Six values have five spaces between them; the current layout has at least three values for
    // each counter, so nine values and eight spaces. One such record makes the whole text be read
    // again from its start.
    if (std::count(rest.begin(), rest.end(), ' ') > 5) {
      // Written in the current layout after all.
      scoreRecords.clear();
      parseCurrentLayout(text, before, resetCurrent);
      return;
    }
    QKScoreRecord record;
    std::istringstream in = readStream(rest);
    record.distance.best = readValue<float>(in);
    record.distance.total = readValue<float>(in);
    record.points.best = readValue<int>(in);
    record.points.total = readValue<int>(in);
    record.coins.best = readValue<int>(in);
    record.coins.total = readValue<int>(in);
    QKScoreRecord previous;
    if (!resetCurrent) {
      auto found = before.find(name);
      if (found != before.end()) previous = found->second;
    }
    keepCurrent(record.distance, previous.distance.current);
    keepCurrent(record.points, previous.points.current);
    keepCurrent(record.coins, previous.coins.current);
    scoreRecords.emplace(name, record);
  }
}

}  // namespace

void QKScoreRecord::syncStored() {
  distance.store(distance.current);
  points.store(points.current);
  coins.store(coins.current);
}

void QKScoreRecord::returnToStored() {
  distance.current = distance.stored();
  points.current = points.stored();
  coins.current = coins.stored();
}

void QKScoreRecord::resetCurrent(bool alsoBest) {
  resetCounter(distance, alsoBest);
  resetCounter(points, alsoBest);
  resetCounter(coins, alsoBest);
}

void addLockStateListener(const void* owner, std::function<void()> callback) {
  lockStateListeners.push_back({owner, std::move(callback)});
}

void removeLockStateListeners(const void* owner) {
  lockStateListeners.erase(std::remove_if(lockStateListeners.begin(), lockStateListeners.end(),
                                          [owner](const QKLockStateListener& entry) { return entry.owner == owner; }),
                           lockStateListeners.end());
}

void installWorldNameSources(QKWorldNameSource currentWorld, QKWorldNameSource currentCheckpointName) {
  gCurrentWorld = currentWorld;
  gCheckpointName = currentCheckpointName;
}

// The reference stays valid while other worlds are entered, since an unordered_map does not move
// its elements, but not past scoreStoreParse, which clears the table.
QKScoreRecord& scoresForWorld(const std::string& name) { return scoreRecords[name]; }

QKScoreRecord& currentWorldScores() {
  return scoresForWorld(gCurrentWorld != nullptr ? gCurrentWorld() : std::string());
}

float sumCurrentDistance() {
  float sum = 0.0f;
  for (const auto& [name, record] : scoreRecords) {
    if (!name.empty()) sum += record.distance.current;
  }
  return sum;
}

int sumCurrentPoints() {
  float sum = 0.0f;
  for (const auto& [name, record] : scoreRecords) {
    if (!name.empty()) sum += static_cast<float>(record.points.current);
  }
  return static_cast<int>(sum);
}

int sumCurrentCoins() {
  float sum = 0.0f;
  for (const auto& [name, record] : scoreRecords) {
    if (!name.empty()) sum += static_cast<float>(record.coins.current);
  }
  return static_cast<int>(sum);
}

void resetScoreCounters(bool distance, bool points, bool coins, bool alsoBest) {
  if (!distance && !points && !coins) return;
  for (auto& [name, record] : scoreRecords) {
    if (distance) resetCounter(record.distance, alsoBest);
    if (points) resetCounter(record.points, alsoBest);
    if (coins) resetCounter(record.coins, alsoBest);
  }
}

std::string writeIntScoreCounter(const QKScoreCounter<int>& counter) {
  std::ostringstream out = textStream();
  writeCounter(out, counter);
  return out.str();
}

std::string writeFloatScoreCounter(const QKScoreCounter<float>& counter) {
  std::ostringstream out = textStream();
  writeCounter(out, counter);
  return out.str();
}

std::string scoreStoreFormat() {
  std::ostringstream out = textStream();
  bool first = true;
  for (const auto& [name, record] : scoreRecords) {
    if (!first) out << ';';
    first = false;
    // The readers skip a record without a name, so the global record goes out under kGlobalName
    // and they turn it back into the empty key.
    out << (name.empty() ? kGlobalName : name.c_str()) << ':';
    writeCounter(out, record.distance);
    out << ' ';
    writeCounter(out, record.points);
    out << ' ';
    writeCounter(out, record.coins);
  }
  return out.str();
}

void scoreStoreParse(const std::string& version, const std::string& text, bool resetCurrent) {
  const ScoreTable before = scoreRecords;
  scoreRecords.clear();
  if (!version.empty()) {
    parseCurrentLayout(text, before, resetCurrent);
  } else {
    parseLegacyLayout(text, before, resetCurrent);
  }
}

// Relies on the list being sorted by id. lower_bound finds the first entry with the id and the
// loop runs over its equals: in 3, 5, 5, 9 a search for 5 looks at two entries at most.
bool QKCheckpointRecord::paidBefore(std::uint32_t id, const engine::Vec2& origin) const {
  const auto byId = [](const QKPaidPowerup& paid, std::uint32_t wanted) { return paid.id < wanted; };
  for (auto at = std::lower_bound(paidPowerups.begin(), paidPowerups.end(), id, byId);
       at != paidPowerups.end() && at->id == id; ++at) {
    // Both axes must be less than 1 apart: x 100.5 matches 101.25 but not 101.5.
    if (std::abs(at->origin.x - origin.x) < 1.0f && std::abs(at->origin.y - origin.y) < 1.0f) return true;
  }
  return false;
}

void QKCheckpointRecord::keepPaid(const QKPaidPowerup& paid) {
  if (paidPowerups.size() >= kMostPaidPowerups || paidBefore(paid.id, paid.origin)) return;
  const auto byId = [](std::uint32_t wanted, const QKPaidPowerup& kept) { return wanted < kept.id; };
  // Inserting after the entries with the same id keeps the list sorted, as paidBefore needs: in 3,
  // 5, 9 another 5 goes between 5 and 9.
  paidPowerups.insert(std::upper_bound(paidPowerups.begin(), paidPowerups.end(), paid.id, byId), paid);
}

// A checkpoint's values, then its paid power-ups (their ids and origins, written so that they
// read back exactly); a record written before power-ups were kept has none.
std::string checkpointStoreFormat() {
  std::ostringstream out = textStream();
  bool first = true;
  for (const auto& [name, record] : checkpointRecords) {
    if (!first) out << ';';
    first = false;
    out << name << ':' << record.position.x << ' ' << record.position.y << ' ' << record.cameraPosition.x << ' '
        << record.cameraPosition.y << ' ' << record.distance << ' ' << record.index;
    // Nine digits bring a finite float back exactly. The precision stays with the stream, so it is
    // set back after the list, before the next record's places are written.
    out.precision(std::numeric_limits<float>::max_digits10);
    for (const QKPaidPowerup& paid : record.paidPowerups) {
      out << ' ' << paid.id << ' ' << paid.origin.x << ' ' << paid.origin.y;
    }
    out.precision(kPrecision);
  }
  return out.str();
}

void checkpointStoreParse(const std::string& text, std::string* setAside, const QKCheckpointSectionHeld& sectionHeld) {
  checkpointRecords.clear();
  for (const std::string& part : records(text)) {
    auto [name, rest] = nameAndRest(part);
    if (name.empty()) continue;
    std::istringstream in = readStream(rest);
    QKCheckpointRecord record;
    // The six values a save writes, each a number: one missing or unreadable ("inf", "nan", an
    // index past an int) leaves the record without a place.
    const bool read = static_cast<bool>(in >> record.position.x >> record.position.y >> record.cameraPosition.x >>
                                        record.cameraPosition.y >> record.distance >> record.index);
    // The world places its hero, camera and sections there: a record it cannot use, whose places
    // lie beyond what the physics world holds or whose section is none of the world's, is left
    // out (the next save leaves it out too).
    if (!read ||
        !QKWorldBounds::holds(record.position.x, record.position.y, record.cameraPosition.x, record.cameraPosition.y,
                              record.distance) ||
        (sectionHeld && !sectionHeld(name, record.index))) {
      if (setAside != nullptr) {
        if (!setAside->empty()) *setAside += ", ";
        *setAside += "PQK_Checkpoints record \"" + printableText(name) + "\" beyond what the world holds";
      }
      continue;
    }
    // As many entries as a record keeps, repeated ones too: a text written otherwise reads no further.
    std::uint32_t id = 0;
    for (std::size_t entry = 0; entry < QKCheckpointRecord::kMostPaidPowerups && in >> id; ++entry) {
      QKPaidPowerup paid{id, engine::Vec2()};
      // An id without both values of its origin ends the list; the record and the entries before
      // it are kept. The text's order does not matter, as keepPaid sorts by id.
      if (!(in >> paid.origin.x >> paid.origin.y)) break;
      record.keepPaid(paid);
    }
    checkpointRecords.emplace(name, std::move(record));
  }
}

void clearCheckpointRecords() { checkpointRecords.clear(); }

// A name not seen before gets a record with a zero position, which means no checkpoint. The
// pointer holds until the table is cleared or read again.
QKCheckpointRecord* currentCheckpoint() {
  const std::string name = gCheckpointName != nullptr ? gCheckpointName() : std::string();
  if (name.empty()) return nullptr;
  return &checkpointRecords[name];
}

std::string lockStateStoreFormat() {
  std::string text;
  bool first = true;
  for (const auto& [name, locked] : lockStates()) {
    if (!first) text += ';';
    first = false;
    text += name;
    text += locked ? ":1" : ":0";
  }
  return text;
}

void lockStateStoreParse(const std::string& text) {
  lockStates().clear();
  for (const std::string& part : records(text)) {
    auto [name, rest] = nameAndRest(part);
    std::istringstream in = readStream(rest);
    // Only the number 1 reads as locked: "door:1" is locked, while "door:0", "door:2" and "door"
    // alone are entered as unlocked.
    lockStates().emplace(name, readValue<bool>(in));
  }
  // A listener may register or leave while the others run.
  const std::vector<QKLockStateListener> listeners = lockStateListeners;
  for (const QKLockStateListener& listener : listeners) {
    if (listener.callback) listener.callback();
  }
}
