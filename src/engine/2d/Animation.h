// Frame animation of sprites: the frames with their delay, and the action that plays them.
#pragma once

#include <vector>

#include "engine/2d/Action.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace engine {

class Sprite;
class SpriteFrame;

class Animation : public Ref {
 public:
  static Animation* create();
  static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit);

  // Retains the frame; null is ignored.
  void addSpriteFrame(SpriteFrame* frame);
  const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return frames_; }
  // Seconds each frame shows. An infinite delay holds the first frame for ever.
  void setDelayPerUnit(float delay) { delayPerUnit_ = delay; }
  float getDelayPerUnit() const { return delayPerUnit_; }
  // frames × delay.
  float getDuration() const;

 protected:
  Animation() = default;
  ~Animation() override;

 private:
  std::vector<RefPtr<SpriteFrame>> frames_;
  float delayPerUnit_ = 0.0f;
};

// Shows the animation's frames in order on a sprite, each for the animation's delay; the
// last frame stays when it ends. The target must be a Sprite (other nodes are left alone).
class Animate final : public ActionInterval {
 public:
  // Autoreleased; null for a null animation.
  static Animate* create(Animation* animation);

  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  Animation* getAnimation() const { return animation_.get(); }

 private:
  explicit Animate(Animation* animation);
  ~Animate() override;

  RefPtr<Animation> animation_;
  Sprite* sprite_ = nullptr;
  int shownFrame_ = -1;
};

}  // namespace engine
