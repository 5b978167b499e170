// Game folders for the loading tests: a scratch folder that is the resource root while the
// object lives, with a data folder filled by the package writer or by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"
#include "package/ZipTestArchive.h"

class QKModel;

// How a game's packs are stored.
enum class TestStorage { kFolder, kAes, kTraditional, kPlain };
const char* storageName(TestStorage storage);

class TestGame {
 public:
  TestGame();
  ~TestGame();
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;

  std::filesystem::path root() const { return scratch_.file(""); }
  std::filesystem::path dataFolder() const { return scratch_.file("data"); }
  std::filesystem::path packagePath() const { return scratch_.file("data/data.pkg"); }

  // Writes the models' packs (see makePackFiles) as loose files of the data folder or as the
  // package, encrypted with the build setting's password. Returns the files written.
  std::vector<QKPackFile> write(const std::vector<std::shared_ptr<QKModel>>& models, TestStorage storage);
  void writeDataFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
  void removeDataFile(const std::string& name);

 private:
  ScratchFolder scratch_;
  std::string previousRoot_;
};

// A controller whose registry also knows the test model kinds of TestModels.h.
class TestKindsController : public QKModelController {
 public:
  TestKindsController();
};

// The package password of the build settings, in its stored form.
std::string qkStoredPassword();
// The stored form of a given zip password under the build settings' table.
std::string storedFormOf(const std::string& password);

// Runs what the application shell runs: clear, mode, openPackage, clear, every step. Gives
// the number of steps; fails the test (and stops) when the steps do not end.
struct TestLoadResult {
  bool opened = false;
  int steps = 0;
  std::vector<int> progress;  // as read after each step
};
TestLoadResult loadTestGame(const std::string& storedPassword = qkStoredPassword());
