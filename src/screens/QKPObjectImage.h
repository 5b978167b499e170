// The runtime object of an image model on an interface screen: a node with one sprite of the
// model's sprite container, placed, turned, scaled and faded by the model's animated
// attributes, hiding itself after "Autohide". Main thread only.
#pragma once

#include <memory>

#include "engine/2d/Node.h"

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
};
