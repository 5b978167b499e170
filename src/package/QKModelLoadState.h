// Where the incremental load of the project stands, and what it has read so far.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "QKBuildSettings.h"

// A load went beyond one of the limits of its budget; the text names the limit.
class QKLoadLimitError : public std::runtime_error {
 public:
  // `namesItsPack`: the text names the pack to blame, which need not be the pack being read.
  explicit QKLoadLimitError(const std::string& text, bool namesItsPack = false)
      : std::runtime_error(text), namesItsPack_(namesItsPack) {}
  bool namesItsPack() const { return namesItsPack_; }

 private:
  bool namesItsPack_;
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
  // The pack being read and its objects so far; the pack of each pass that held the most.
  std::string pack;
  int packPass = 0;
  std::uint64_t packModels = 0;
  std::string mostModelsPack[2];
  std::uint64_t mostModels[2] = {0, 0};

  // Counts a pack of `size` bytes before it is read.
  void addPackBytes(std::uint64_t size) {
    if (size > limits.bytes || bytes > limits.bytes - size) {
      throw QKLoadLimitError("Load limit reached: more than " + std::to_string(limits.bytes) + " bytes of packs");
    }
    bytes += size;
  }
  // The objects that follow are those of the pack `name`, read in `phase`.
  void beginPack(const std::string& name, int phase) {
    settlePack();
    pack = name;
    packPass = phase == 1 ? 1 : 0;
    packModels = 0;
  }
  // Counts an object of the pack being read. Past the limit, the text names the pack that holds
  // the most objects of the pass (a pack of a few may be where the count crosses).
  void addModel() {
    std::uint64_t& count = models[packPass];
    if (count >= limits.models) {
      settlePack();
      throw QKLoadLimitError("Load limit reached: more than " + std::to_string(limits.models) + " models (the most, " +
                                 std::to_string(mostModels[packPass]) + ", in " + mostModelsPack[packPass] + ")",
                             true);
    }
    ++count;
    ++packModels;
  }
  // Back to nothing read; the limits stay.
  void restart() {
    bytes = 0;
    models[0] = models[1] = 0;
    pack.clear();
    packModels = 0;
    mostModelsPack[0].clear();
    mostModelsPack[1].clear();
    mostModels[0] = mostModels[1] = 0;
  }

 private:
  void settlePack() {
    if (packModels > mostModels[packPass]) {
      mostModels[packPass] = packModels;
      mostModelsPack[packPass] = pack;
    }
    packModels = 0;
  }
};

// A set of names that a view of a name finds without a copy of it.
struct QKNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using QKNameSet = std::unordered_set<std::string, QKNameHash, std::equal_to<>>;

struct QKModelLoadState {
  std::string currentName = "QKModelGeneralSettings";  // class (folder mode) or entry (package mode) read next
  int index = 0;                                       // folder mode: instance number of the next pack
  QKNameSet finishedNames;                             // names finished in the current phase
  int phase = 0;                                       // 0 attributes, 1 connections, 2 done
  bool firstEntry = true;                              // true at the start of a phase
  // Written by the loading thread, read by the main thread's loading screen.
  std::atomic<int> progress{0};
  // The load ended on a failure (the controller's lastError says which); it stays ended
  // until the next reset.
  bool failed = false;
  QKLoadBudget budget;
  // The class names of the attributes pass that the registry lacks, made printable.
  QKNameSet unknownClasses;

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
    unknownClasses.clear();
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
