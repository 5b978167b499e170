// Where the incremental load of the project stands.
#pragma once

#include <atomic>
#include <string>
#include <unordered_set>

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

  // Back to the start of the attributes pass.
  void reset() {
    currentName = "QKModelGeneralSettings";
    index = 0;
    finishedNames.clear();
    phase = 0;
    firstEntry = true;
    progress.store(0);
    failed = false;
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
