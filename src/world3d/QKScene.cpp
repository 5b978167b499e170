/*
 * Keeps the cameras matched to the window and smooths frame times. Each update compares the window
 * size with the stored one, re-projects only on a difference, then folds dt into an average shared
 * by all host scenes before the engine's own update runs.
 */
#include "world3d/QKScene.h"

#include "engine/2d/Camera.h"
#include "engine/director/Director.h"
#include "models/QKModelGeneralSettings.h"
#include "world3d/QKEntityCameraCc.h"

namespace {
// The running average frame time of all host scenes (main thread only).
float gAverageFrameTime = 0.016f;
}  // namespace

float QKScene::sharedFramesPerSecond() { return 1.0f / gAverageFrameTime; }

QKScene* QKScene::create() {
  auto* scene = new QKScene();
  if (!scene->init()) {
    scene->release();
    return nullptr;
  }
  scene->lastWindowSize_ = engine::Director::getInstance()->getWinSize();
  scene->autorelease();
  return scene;
}

void QKScene::update(float dt) {
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  if (!(window == lastWindowSize_)) {
    lastWindowSize_ = window;
    const engine::Size design = QKModelGeneralSettings::getInstance()->designSize();
    // Half the surplus goes on each side, which centres the design area: a window 1200 wide over a
    // design 1000 wide gives dx = 100, and the USER2 camera spans x from -100 to 1100.
    const float dx = (window.width - design.width) * 0.5f;
    const float dy = (window.height - design.height) * 0.5f;
    for (engine::Camera* camera : getCameras()) {
      if (camera->getCameraFlag() == engine::CameraFlag::USER1) {
        engine::Node* holder = camera->getParent();
        auto* entity = holder != nullptr ? dynamic_cast<QKEntityCameraCc*>(holder->getParent()) : nullptr;
        if (entity != nullptr) entity->applyProjection();
      } else if (camera->getCameraFlag() == engine::CameraFlag::USER2) {
        camera->initOrthographic(-dx, window.width - dx, -dy, window.height - dy, -1000.0f, 1000.0f);
      }
    }
  }
  // A new frame weighs one tenth: 0.016 followed by a frame of 0.026 s gives 0.017, about 59
  // frames per second.
  gAverageFrameTime = gAverageFrameTime * 0.9f + dt * 0.1f;
  framesPerSecond_ = 1.0f / gAverageFrameTime;
  engine::Scene::update(dt);
}
