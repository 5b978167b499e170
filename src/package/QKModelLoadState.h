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

  // Back to the start of the attributes pass.
  void reset() {
    currentName = "QKModelGeneralSettings";
    index = 0;
    finishedNames.clear();
    phase = 0;
    firstEntry = true;
    progress.store(0);
  }
};
