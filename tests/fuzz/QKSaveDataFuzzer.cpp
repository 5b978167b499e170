// Arbitrary bytes as the save data, "UserDefault.xml": the store reads its file, then the
// save-data controller reads the store as at start-up (scores, lock states, checkpoints, refill
// timers, inventory, characters, flags), the entries it never reads bounded as the player bounds them. The reading must
// end, within bounded memory. The store is not writable here, so that a damaged file is reported and left where it is,
// not moved aside once an input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "engine/platform/UserDefault.h"
#include "fuzz/QKFuzzFiles.h"
#include "models/QKModelHostServices.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::quietLog();
  engine::UserDefault::setWritable(false);
  // As the player reads its store: entries the game never reads are bounded.
  engine::UserDefault::setEntryBound(&boundSaveDataEntries);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path =
      qkfuzz::writeScratchFile("UserDefault.xml", std::string_view(reinterpret_cast<const char*>(data), size));
  // Drops the last input's store: the next use reads the file anew.
  engine::UserDefault::setXMLFilePath(path);
  QKPSettingsController::getInstance()->load();
  QKPSettingsController::destroyInstance();
  engine::UserDefault::destroyInstance();
  scoreRecords.clear();
  checkpointRecords.clear();
  lockStates().clear();
  return 0;
}
