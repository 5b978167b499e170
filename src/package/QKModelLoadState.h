// Where the incremental load of the project stands, and what it has read so far.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "QKBuildSettings.h"

// A load went beyond one of the limits of its budget; the text names the limit.
class QKLoadLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What one load may read and build: the build settings' QK_LOAD_MAX_* unless a test or a
// tool sets others.
struct QKLoadLimits {
  std::uint64_t packBytes = qk::buildsettings::kLoadMaxPackBytes;  // one pack (and "Keys.pack")
  std::uint64_t bytes = qk::buildsettings::kLoadMaxBytes;          // every pack of a load
  std::uint64_t models = qk::buildsettings::kLoadMaxModels;        // objects of packs in one pass
  std::uint64_t keys = qk::buildsettings::kLoadMaxKeys;            // names in "Keys.pack"
};

// What one load has read so far, against its limits.
struct QKLoadBudget {
  QKLoadLimits limits;
  std::uint64_t bytes = 0;           // bytes of packs read, unpacked, "Keys.pack" included
  std::uint64_t models[2] = {0, 0};  // objects read in each pass; each is one model's map

  // Counts a pack of `size` bytes before it is read.
  void addPackBytes(std::uint64_t size) {
    if (size > limits.bytes || bytes > limits.bytes - size) {
      throw QKLoadLimitError("Load limit reached: more than " + std::to_string(limits.bytes) + " bytes of packs");
    }
    bytes += size;
  }
  // Counts an object of a pack read in `phase` (0 attributes, 1 connections).
  void addModel(int phase) {
    std::uint64_t& count = models[phase == 1 ? 1 : 0];
    if (count >= limits.models) {
      throw QKLoadLimitError("Load limit reached: more than " + std::to_string(limits.models) + " models");
    }
    ++count;
  }
  // Back to nothing read; the limits stay.
  void restart() {
    bytes = 0;
    models[0] = models[1] = 0;
  }
};

struct QKModelLoadState {
  std::string currentName = "QKModelGeneralSettings";  // class (folder mode) or entry (package mode) read next
  int index = 0;                                       // folder mode: instance number of the next pack
  std::unordered_set<std::string> finishedNames;       // names finished in the current phase
  int phase = 0;                                       // 0 attributes, 1 connections, 2 done
  bool firstEntry = true;                              // true at the start of a phase
  // Written by the loading thread, read by the main thread's loading screen.
  std::atomic<int> progress{0};
  // The load ended on a failure (the controller's lastError says which); it stays ended
  // until the next reset.
  bool failed = false;
  QKLoadBudget budget;

  // Back to the start of the attributes pass.
  void reset() {
    currentName = "QKModelGeneralSettings";
    index = 0;
    finishedNames.clear();
    phase = 0;
    firstEntry = true;
    progress.store(0);
    failed = false;
    budget.restart();
  }

  // The pack of instance `index` of `currentName` in this phase, as the data folder names it
  // ("QKModelFont.0.attributes.pack"); empty once the load is done.
  std::string currentPackName() const {
    if (phase >= 2) return {};
    return currentName + "." + std::to_string(index) + (phase == 0 ? ".attributes.pack" : ".connections.pack");
  }

  // On to the next phase, from the general settings again; 100 % once the last one ends.
  int nextPhase() {
    if (phase == 2) return phase;
    currentName = "QKModelGeneralSettings";
    index = 0;
    finishedNames.clear();
    ++phase;
    firstEntry = true;
    if (phase == 2) progress.store(100);
    return phase;
  }
};
