/*
 * Runs a project load to its end in one blocking call: it chooses between package and loose packs,
 * steps the controller until a step reports the end, and closes the archive on success and failure
 * alike.
 */
#include "package/QKProjectLoad.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "package/QKModelController.h"

bool loadProjectWhole(QKModelController& controller, const std::string& storedPassword) {
  // A line per pack: written a few kilobytes at a time.
  const QKDebugLogBatch batchedLog;
  std::error_code noPackage;
  const std::uintmax_t packageSize =
      std::filesystem::file_size(engine::FileUtils::getInstance()->fullPathForFilename(kProjectPackagePath), noPackage);
  // The error is tested as well because file_size returns the largest value when it fails.
  controller.setArchiveMode(!noPackage && packageSize > 0);
  if (!controller.openPackage(kProjectPackagePath, storedPassword)) {
    controller.closeArchive();
    return false;
  }
  controller.clear();
  bool ended = false;
  while (!ended) {
    ended = controller.archiveMode() ? controller.loadStepArchive(storedPassword) : controller.loadStepDirectory();
  }
  controller.closeArchive();
  return !controller.loadFailed();
}
