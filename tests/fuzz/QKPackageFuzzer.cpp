// Arbitrary bytes as the package data/data.pkg, loaded as the player loads it: the
// loading-screen packs, then every step until the load ends. Every failure must end the
// load in order (no exception escapes), and the steps must end.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "QKBuildSettings.h"
#include "engine/platform/FileUtils.h"
#include "fuzz/QKFuzzSupport.h"

namespace {

std::filesystem::path gPackage;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::silenceLog();
  std::string folder = (std::filesystem::temp_directory_path() / "qk-package-fuzz-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) abort();
  std::filesystem::create_directories(std::filesystem::path(folder) / "data");
  engine::FileUtils::getInstance()->setResourceRoot(folder);
  gPackage = std::filesystem::path(folder) / "data/data.pkg";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(gPackage, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string password = qk::buildsettings::kStoredPackagePassword;
  QKModelController* controller = QKModelController::getInstance();
  controller->clear();
  controller->setArchiveMode(true);
  controller->openPackage("data/data.pkg", password);
  controller->clear();
  // Each step reads one entry of at most 64 K of input: far fewer steps than this.
  int steps = 0;
  while (!controller->loadStepArchive(password)) {
    if (++steps > 1000000) abort();  // a load that never ends
  }
  controller->closeArchive();
  controller->clear();
  qkfuzz::releaseAutoreleased();
  return 0;
}
