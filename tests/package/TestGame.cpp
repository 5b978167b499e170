/*
 * Puts a game's data on disk and drives the model controller through a complete load of it.
 * Constructing a TestGame points the shared FileUtils at a scratch folder, so loadTestGame, which
 * uses the relative path data/data.pkg, finds what the living object has written. The controller
 * is shared as well, so a load clears it first. The archive writer gets the decoded password,
 * while the load takes the stored form.
 */
#include "package/TestGame.h"

#include <gtest/gtest.h>

#include <fstream>

#include "QKBuildSettings.h"
#include "engine/base/Base64.h"
#include "engine/platform/FileUtils.h"
#include "support/TestModels.h"

const char* storageName(TestStorage storage) {
  switch (storage) {
    case TestStorage::kFolder:
      return "Folder";
    case TestStorage::kAes:
      return "Aes";
    case TestStorage::kTraditional:
      return "Traditional";
    case TestStorage::kPlain:
      return "Plain";
  }
  return "?";
}

// The scratch folder already exists here, because scratch_ is declared before previousRoot_.
TestGame::TestGame() : previousRoot_(engine::FileUtils::getInstance()->getResourceRoot()) {
  std::filesystem::create_directories(dataFolder());
  engine::FileUtils::getInstance()->setResourceRoot(root().string());
}

// This body runs before the members are destroyed, so the root is restored before the scratch
// folder is deleted.
TestGame::~TestGame() { engine::FileUtils::getInstance()->setResourceRoot(previousRoot_); }

std::vector<QKPackFile> TestGame::write(const std::vector<std::shared_ptr<QKModel>>& models, TestStorage storage) {
  std::vector<QKPackFile> files = makePackFiles(models);
  const std::string password = QKModelController::decodeArchivePassword(qkStoredPassword());
  switch (storage) {
    case TestStorage::kFolder:
      writePackFolder(dataFolder(), files);
      break;
    case TestStorage::kAes:
      writePackageArchive(packagePath(), files, QKPackageEncryption::kAes256, password);
      break;
    case TestStorage::kTraditional:
      writePackageArchive(packagePath(), files, QKPackageEncryption::kTraditional, password);
      break;
    case TestStorage::kPlain:
      writePackageArchive(packagePath(), files, QKPackageEncryption::kNone, password);
      break;
  }
  return files;
}

void TestGame::writeDataFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(dataFolder() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TestGame::removeDataFile(const std::string& name) { std::filesystem::remove(dataFolder() / name); }

TestKindsController::TestKindsController() {
  addModelClass(QKTestModel::kClassName, []() -> std::shared_ptr<QKModel> { return QKTestModel::create(); });
  addModelClass(QKTestPortModel::kClassName, []() -> std::shared_ptr<QKModel> { return QKTestPortModel::create(); });
}

TestLoadResult loadTestGame(const std::string& storedPassword) {
  QKModelController* controller = QKModelController::getInstance();
  TestLoadResult result;
  controller->clear();
  const std::string package = "data/data.pkg";
  engine::FileUtils* files = engine::FileUtils::getInstance();
  // The existence test must come first, since file_size throws for a missing file. An absent or
  // zero-length package selects the folder steps.
  controller->setArchiveMode(files->isFileExist(package) &&
                             std::filesystem::file_size(files->fullPathForFilename(package)) > 0);
  result.opened = controller->openPackage(package, storedPassword);
  controller->clear();
  // Far more steps than any test game has packs: a load that does not end is a failure.
  constexpr int kStepLimit = 100000;
  for (bool ended = false; !ended; ++result.steps) {
    // Tested before the step, so steps and progress.size() stay equal even when the limit ends the
    // loop.
    if (result.steps == kStepLimit) {
      ADD_FAILURE() << "the load steps did not end";
      break;
    }
    ended = controller->archiveMode() ? controller->loadStepArchive(storedPassword) : controller->loadStepDirectory();
    result.progress.push_back(controller->loadingProgress());
  }
  return result;
}

std::string qkStoredPassword() { return qk::buildsettings::kStoredPackagePassword; }

std::string storedFormOf(const std::string& password) {
  // XOR with a repeating eight-byte key, then Base64: byte 9 uses table entry 1. A second XOR with
  // the same table would restore the password.
  std::vector<std::uint8_t> bytes(password.begin(), password.end());
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= qk::buildsettings::kPasswordTable[i % 8];
  return engine::base64Encode(bytes);
}
