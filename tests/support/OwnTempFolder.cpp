// Linked into every test program: the temporary folder GoogleTest gives the tests
// (::testing::TempDir(), through TEST_TMPDIR) is one of this process's own, made at the start of
// the run and removed at its end. Files the tests write there under fixed names are then theirs
// alone, whatever else runs beside them: the shards of a binary, another build's tests, another
// user's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "support/ScopedEnv.h"

namespace {

class OwnTempFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    std::error_code failed;
    const std::filesystem::path shared = std::filesystem::temp_directory_path(failed);
    std::string pattern = ((failed ? std::filesystem::path("/tmp") : shared) / "qk-tests-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FAIL() << "no temporary folder of the test run's own: " << pattern;
    folder_ = pattern;
    tempDir_.emplace("TEST_TMPDIR", folder_.c_str());
  }
  void TearDown() override {
    tempDir_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
  std::optional<ScopedEnv> tempDir_;
};

[[maybe_unused]] ::testing::Environment* const gOwnTempFolder = ::testing::AddGlobalTestEnvironment(new OwnTempFolder);

}  // namespace
