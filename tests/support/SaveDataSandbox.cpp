// Linked into the test programs whose code reaches the save data: for the whole run the
// user-defaults store lives in a folder of its own, never in the user's data folder (which is
// that folder too, for the player's start-up that picks the game's save folder), and that
// folder is removed at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "engine/platform/UserDefault.h"
#include "support/ScopedEnv.h"

namespace {

class SaveDataSandbox : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qk-save-data-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FAIL() << "no folder for the test save data";
    folder_ = pattern;
    dataHome_.emplace("XDG_DATA_HOME", folder_.c_str());
    engine::UserDefault::setXMLFilePath(folder_ + "/UserDefault.xml");
  }
  void TearDown() override {
    engine::UserDefault::setXMLFilePath("");
    dataHome_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
  std::optional<ScopedEnv> dataHome_;
};

[[maybe_unused]] ::testing::Environment* const gSandbox = ::testing::AddGlobalTestEnvironment(new SaveDataSandbox);

}  // namespace
