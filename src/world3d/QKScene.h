// The host scene of every screen of the player (interface screens, 2D game fields and 3D
// scenes): the engine scene the director shows. Besides the engine scene it re-projects its
// cameras when the window size changes and keeps a running frames-per-second figure.
#pragma once

#include "engine/2d/Scene.h"
#include "engine/math/Size.h"

class QKScene : public engine::Scene {
 public:
  // Autoreleased, sized to the window; null when the engine scene fails to initialise.
  static QKScene* create();

  void update(float dt) override;
  // 1 ÷ the running average frame time (shared by all host scenes).
  float framesPerSecond() const { return framesPerSecond_; }
  // The same figure without a host scene: 62.5 until a host scene has run a frame.
  static float sharedFramesPerSecond();

 protected:
  QKScene() = default;
  ~QKScene() override = default;

 private:
  engine::Size lastWindowSize_;
  float framesPerSecond_ = 0.0f;
};
