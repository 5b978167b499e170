// The runtime object of an image model on an interface screen: a node with one sprite of the
// model's sprite container, placed, turned, scaled and faded by the model's animated
// attributes, hiding itself after "Autohide". Main thread only.
#pragma once

#include <memory>

#include "engine/2d/Node.h"
#include "script/host/QKScriptLiveTable.h"

namespace engine {
class Action;
}  // namespace engine

class QKModelObjectImage;

class QKPObjectImage : public engine::Node {
 public:
  // Autoreleased. A container with several frames plays them at `speed`, repeated forever
  // unless `loop` is 0.
  static QKPObjectImage* create(const std::shared_ptr<QKModelObjectImage>& model, float speed, int loop);

  void update(float dt) override;
  // Back to time 0, the sprites opaque again (unless autohidden) and their frames restarted.
  virtual void restartAnimation();
  virtual void setAnimationPhase(int phase) { animationPhase_ = phase; }
  // The factor the model's opacity is multiplied by (the scripts' opacity).
  void setOpacityValue(float factor);
  void setAdditiveBlending(bool additive);
  // Every sprite shows the container's frame at the index (wrapped around its frame count).
  void setSpriteFrame(int index);
  // Every sprite that plays the frame animation stops its actions; restartAnimation plays the
  // kept animation again.
  void stopAnimation();

  // Pause and resume reach the sprites' actions only; the node's own actions and callbacks
  // follow the node's entering and leaving the scene.
  void pause() override;
  void resume() override;
  void onEnter() override;
  void onExit() override;
  // The node and every child.
  void setGlobalZOrder(float globalZOrder) override;
  // Every child.
  void setColor(const engine::Color3B& color) override;

  const std::shared_ptr<QKModelObjectImage>& model() const { return model_; }
  bool isAutohidden() const { return autohidden_; }

 protected:
  QKPObjectImage() = default;
  ~QKPObjectImage() override;

 private:
  std::shared_ptr<QKModelObjectImage> model_;
  bool autohidden_ = false;
  float animationTime_ = 0.0f;
  engine::Action* keptAnimation_ = nullptr;  // retained
  int animationPhase_ = 0;
  float opacityFactor_ = 1.0f;
  QKScriptLiveToken liveToken_{this};  // scripts' "Image" handles die with the image
};
