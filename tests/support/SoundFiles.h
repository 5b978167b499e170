// Sound models with real files: a folder of its own becomes the resource root for the
// object's lifetime, and each sound model made gets a copy of a fixture clip where the game's
// data would hold it ("blip.mp3": 0.2 s, "tune.mp3": 0.4 s, both under
// tests/engine/fixtures/audio).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/platform/FileUtils.h"
#include "models/QKModelResources.h"
#include "package/QKModelController.h"

class SoundFiles {
 public:
  SoundFiles() : previousRoot_(engine::FileUtils::getInstance()->getResourceRoot()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qk-sounds-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no folder for the sound files";
    root_ = pattern;
    std::filesystem::create_directories(root_ / "data" / "sounds");
    engine::FileUtils::getInstance()->setResourceRoot(root_.string());
  }
  ~SoundFiles() {
    engine::FileUtils::getInstance()->setResourceRoot(previousRoot_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  SoundFiles(const SoundFiles&) = delete;
  SoundFiles& operator=(const SoundFiles&) = delete;

  // A registered sound model whose file is a copy of the fixture.
  std::shared_ptr<QKModelSound> sound(const char* fixture) const {
    std::shared_ptr<QKModelSound> model = QKModelSound::create();
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    std::filesystem::copy_file(std::filesystem::path(QK_TEST_SOURCE_DIR) / "engine/fixtures/audio" / fixture,
                               root_ / model->filePath());
    return model;
  }

 private:
  std::string previousRoot_;
  std::filesystem::path root_;
};
