// Linked into the 3D world's test program: entities, their containers and components live in the
// line pool (model/QKModelMemory.h), whose blocks the leak check counts as roots, so that it
// cannot see one left behind (nor what it holds). At the end of the run, once the autorelease
// pool has let go of what it held, every piece handed out must be back. (The components' tests
// run scripts whose globals may still hold entities until the script runtime goes at exit.)
#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "model/QKModelMemory.h"

namespace {

class LinePoolLeakCheck : public ::testing::Environment {
 public:
  void SetUp() override { before_ = qk::memory::liveLinePieces(); }
  void TearDown() override {
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(qk::memory::liveLinePieces(), before_) << "entities, containers or components were never let go";
  }

 private:
  std::size_t before_ = 0;
};

[[maybe_unused]] ::testing::Environment* const gLeakCheck = ::testing::AddGlobalTestEnvironment(new LinePoolLeakCheck);

}  // namespace
