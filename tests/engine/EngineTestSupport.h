// A headless engine for scene-graph tests: a director with a window-less view of a given
// size, torn down after each test so no state leaks between tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/UnreadableFile.h"
#include "engine/renderer/Renderer.h"

namespace enginetest {

inline std::string fixturesFolder() { return std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures"; }

// One frame of 1/60 s, the game's step.
inline constexpr float kFrame = 1.0f / 60.0f;

class HeadlessEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file is said unreadable once in a run: each test is a run of its own.
    engine::forgetUnreadableFilesForTesting();
    previousRoot_ = engine::FileUtils::getInstance()->getResourceRoot();
    engine::FileUtils::getInstance()->setResourceRoot(fixturesFolder());
    engine::GLView* view = engine::GLView::createHeadless("test", engine::Size(1136, 640));
    view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::NO_BORDER);
    director()->setOpenGLView(view);
    director()->getRenderer()->setCommandLogEnabled(true);
  }
  void TearDown() override {
    // Objects the test autoreleased go first, while the director they reach exists.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    engine::Director::destroyInstance();
    engine::FileUtils::getInstance()->setResourceRoot(previousRoot_);
  }

  static engine::Director* director() { return engine::Director::getInstance(); }
  static engine::Renderer* renderer() { return director()->getRenderer(); }
  // Runs `count` frames of 1/60 s.
  static void frames(int count) {
    for (int i = 0; i < count; ++i) director()->runFrame(kFrame);
  }

 private:
  std::string previousRoot_;
};

}  // namespace enginetest
