// Loading a package of 10,000 models, against the raw cost of the same bytes: every entry
// unzipped and msgpack-unpacked, no model built. Run by hand:
//   build/benchmarks/qk_load_benchmark
// Each case runs once per repetition: one AES load costs tens of seconds of key derivation.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <memory>
#include <msgpack.hpp>
#include <stdexcept>
#include <string>

#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "model/QKModel.h"
#include "models/QKModelClassRegistry.h"
#include "models/QKModelGeneralSettings.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"

namespace {

// The general settings model counts as one of these, so makeProject creates 9,999 others.
constexpr int kModels = 10000;
constexpr int kChildrenPerScreen = 8;

// A project of kModels models: general settings, then screens that each hold labels, with
// fonts and sounds between them.
std::vector<std::shared_ptr<QKModel>> makeProject() {
  // The controller is one instance shared by all cases, so it is emptied before the new project is
  // registered in it.
  QKModelController* controller = QKModelController::getInstance();
  controller->clear();
  std::vector<std::shared_ptr<QKModel>> models = {QKModelGeneralSettings::getInstance()};
  std::shared_ptr<QKModel> screen;
  int children = 0;
  // Creates a model by class name, registers it with the controller and appends it to the result.
  // The name takes the list's size before the append, so the first screen is "QKModelScreen 1".
  auto add = [&](const char* className) {
    std::shared_ptr<QKModel> model = controller->registry().at(className)();
    model->setName(std::string(className) + " " + std::to_string(models.size()));
    controller->addModel(model, QKModel::kAppend);
    models.push_back(model);
    return model;
  };
  // The list's size drives the pattern. Size 1 gives a screen, 2 to 4 labels, 5 a font, 6 to 9
  // labels, 10 a sound, 11 the eighth label, and 12 the next screen. The full screen is tested
  // first, so at size 45 a screen takes the place of a font.
  while (models.size() < kModels) {
    if (!screen || children == kChildrenPerScreen) {
      screen = add("QKModelScreen");
      children = 0;
    } else if (models.size() % 5 == 0) {
      add(models.size() % 2 ? "QKModelFont" : "QKModelSound");
    } else {
      screen->addChild(add("QKModelObjectLabel"), true);
      ++children;
    }
  }
  return models;
}

// A scratch folder holding one package in one encryption, removed with the object. Building it
// goes through the shared controller, so whatever the controller held before is lost.
class Project {
 public:
  explicit Project(QKPackageEncryption encryption) {
    // mkdtemp writes the folder's final name over the X's, hence the writable string.
    std::string folder = (std::filesystem::temp_directory_path() / "qk-load-benchmark-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no scratch folder");
    root_ = folder;
    std::filesystem::create_directories(root_ / "data");
    files_ = makePackFiles(makeProject());
    writePackageArchive(root_ / "data/data.pkg", files_, encryption, password());
    // The models were needed only to write the package; they are dropped here so that a load does
    // not start with them registered.
    QKModelController::getInstance()->clear();
    rebuildKeyDictionary({});
  }
  ~Project() { std::filesystem::remove_all(root_); }

  const std::filesystem::path& root() const { return root_; }
  std::size_t files() const { return files_.size(); }
  // The writer and the raw libzip reader take the decoded password, while openPackage and
  // loadStepArchive are given the stored form.
  static std::string password() {
    return QKModelController::decodeArchivePassword(qk::buildsettings::kStoredPackagePassword);
  }

 private:
  std::filesystem::path root_;
  std::vector<QKPackFile> files_;
};

// Made when a case first needs it.
Project& project(QKPackageEncryption encryption) {
  static std::map<QKPackageEncryption, std::unique_ptr<Project>> projects;
  // A reference to the map's slot, null on first use. If the constructor throws, the slot stays
  // null and the next call tries again.
  std::unique_ptr<Project>& made = projects[encryption];
  if (!made) made = std::make_unique<Project>(encryption);
  return *made;
}

// The player's load: openPackage, then every step.
void loadPackage(benchmark::State& state, QKPackageEncryption encryption) {
  // Fetched before the timed loop, so building and encrypting the package is not measured; later
  // repetitions reuse it.
  Project& game = project(encryption);
  // Every project uses the same relative package path, so the root selects which encryption is
  // loaded.
  engine::FileUtils::getInstance()->setResourceRoot(game.root().string());
  QKModelController* controller = QKModelController::getInstance();
  const std::string stored = qk::buildsettings::kStoredPackagePassword;
  for (auto _ : state) {
    controller->clear();
    controller->setArchiveMode(true);
    if (!controller->openPackage("data/data.pkg", stored)) state.SkipWithError(controller->lastError().c_str());
    controller->clear();
    // Each call does one step and returns true when there are no more to do; loadFailed then tells
    // a failure from a finished load.
    while (!controller->loadStepArchive(stored)) {
    }
    if (controller->loadFailed()) state.SkipWithError(controller->lastError().c_str());
    controller->closeArchive();
    state.counters["models"] = static_cast<double>(controller->registeredModels().size());
  }
  controller->clear();
}

// The same entries read whole with libzip and unpacked with msgpack, nothing else.
void rawUnzipAndUnpack(benchmark::State& state, QKPackageEncryption encryption) {
  Project& game = project(encryption);
  const std::string password = Project::password();
  const std::string path = (game.root() / "data/data.pkg").string();
  // Kept outside the loops so its capacity is reused from entry to entry.
  std::vector<char> buffer;
  for (auto _ : state) {
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    std::size_t objects = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
      zip_stat_t stat;
      zip_stat_index(archive, i, 0, &stat);
      buffer.resize(stat.size);
      zip_file_t* file = zip_fopen_index_encrypted(archive, i, 0, password.c_str());
      zip_int64_t got = 0;
      while (got < static_cast<zip_int64_t>(stat.size)) got += zip_fread(file, buffer.data() + got, stat.size - got);
      zip_fclose(file);
      // The key entry is still read and decompressed, so that cost counts, but it is not unpacked.
      if (std::string(stat.name) == "Keys.pack") continue;
      std::size_t offset = 0;
      // An entry may hold several objects back to back, and unpack moves offset past each one.
      // With objects of 12 and 18 bytes, offset goes 0, 12, 30 and the loop ends; an empty entry
      // adds none.
      while (offset < buffer.size()) {
        msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size(), offset);
        benchmark::DoNotOptimize(handle.get());
        ++objects;
      }
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    state.counters["objects"] = static_cast<double>(objects);
  }
}

// Pairs each load with its raw counterpart on the same package, under names such as "Load/aes" and
// "RawUnzipUnpack/aes".
void registerCases() {
  const std::pair<const char*, QKPackageEncryption> encryptions[] = {{"aes", QKPackageEncryption::kAes256},
                                                                     {"pkware", QKPackageEncryption::kTraditional},
                                                                     {"none", QKPackageEncryption::kNone}};
  for (const auto& [name, encryption] : encryptions) {
    benchmark::RegisterBenchmark((std::string("Load/") + name).c_str(), loadPackage, encryption)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark((std::string("RawUnzipUnpack/") + name).c_str(), rawUnzipAndUnpack, encryption)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Drops debug messages, so writing them out does not add to the measured times.
  setDebugLogSink([](const char*, void*) {}, nullptr);
  // Has to come before the cases run, because makeProject looks its classes up by name in the
  // registry.
  installModelClasses();
  registerCases();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
