// A director with a real window and GL context (SDL's offscreen driver under CTest) for
// tests that render and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/2d/RenderTexture.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Image.h"

namespace gltest {

inline std::string fixturesFolder() { return std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures"; }

struct Rgb {
  int r;
  int g;
  int b;
};

class GLEngineTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1136;
  static constexpr int kHeight = 640;

  void SetUp() override {
    previousRoot_ = engine::FileUtils::getInstance()->getResourceRoot();
    engine::FileUtils::getInstance()->setResourceRoot(fixturesFolder());
    view_ = engine::GLViewImpl::createWithRect("gl test", engine::Rect(0, 0, kWidth, kHeight));
    ASSERT_NE(view_, nullptr) << "no GL context: is SDL_VIDEODRIVER=offscreen set?";
    view_->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
    director()->setOpenGLView(view_);
    director()->setClearColor(engine::Color4F(0, 0, 0, 1));
  }
  void TearDown() override {
    frame_.reset();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    engine::Director::destroyInstance();
    engine::FileUtils::getInstance()->setResourceRoot(previousRoot_);
  }

  static engine::Director* director() { return engine::Director::getInstance(); }

  // Runs the scene for `frames` frames of dt and keeps the pixels of the last one.
  void render(engine::Scene* scene, int frames = 1, float dt = 1.0f / 60.0f) {
    if (director()->getRunningScene() != scene) director()->runWithScene(scene);
    for (int i = 0; i < frames; ++i) {
      if (i == frames - 1) {
        director()->captureScreen([this](engine::Image* image) { frame_.reset(image); });
      }
      director()->runFrame(dt);
    }
    ASSERT_TRUE(frame_) << "the frame could not be read back";
  }

  // The captured colour at a design point (y up from the bottom of the window).
  Rgb at(float x, float y) const { return at(frame_.get(), x, y); }
  static Rgb at(const engine::Image* image, float x, float y) {
    std::uint32_t rgba = image->getPixelRGBA(static_cast<int>(x), image->getHeight() - 1 - static_cast<int>(y));
    return {static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 0xFF), static_cast<int>((rgba >> 8) & 0xFF)};
  }

  engine::GLViewImpl* view_ = nullptr;
  engine::RefPtr<engine::Image> frame_;

 private:
  std::string previousRoot_;
};

// Within a few levels per channel: filtering and blending round.
inline ::testing::AssertionResult colorNear(const Rgb& actual, const Rgb& expected, int tolerance = 6) {
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ") is not ("
                                       << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// Draws `content` into `target`, cleared to the colour first, during its own visit, as a mirror
// draws the world.
class FrameCapturer : public engine::Node {
 public:
  static FrameCapturer* create(engine::Node* content, engine::RenderTexture* target, float clearRed = 0.0f) {
    auto* node = new FrameCapturer();
    node->content_ = content;
    node->target_ = target;
    node->clearRed_ = clearRed;
    node->autorelease();
    return node;
  }
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t flags) override {
    Node::visit(renderer, parentTransform, flags);
    target_->beginWithClear(clearRed_, 0, 0, 1);
    content_->visit(renderer, engine::Mat4::IDENTITY, flags);
    target_->end();
  }

 private:
  engine::Node* content_ = nullptr;
  engine::RenderTexture* target_ = nullptr;
  float clearRed_ = 0.0f;
};

}  // namespace gltest
