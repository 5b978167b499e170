/*
 * Holds a list of sprite frames with one shared delay, and an interval action that turns its
 * progress into a frame index and hands the sprite a new frame only when that index changes.
 */
#include "engine/2d/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"

namespace engine {

Animation* Animation::create() {
  auto* animation = new Animation();
  animation->autorelease();
  return animation;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit) {
  Animation* animation = create();
  for (SpriteFrame* frame : frames) animation->addSpriteFrame(frame);
  animation->setDelayPerUnit(delayPerUnit);
  return animation;
}

Animation::~Animation() = default;

// Null frames are left out, so they add nothing to the duration.
void Animation::addSpriteFrame(SpriteFrame* frame) {
  if (frame != nullptr) frames_.emplace_back(frame);
}

float Animation::getDuration() const { return static_cast<float>(frames_.size()) * delayPerUnit_; }

Animate* Animate::create(Animation* animation) {
  if (animation == nullptr) return nullptr;
  auto* animate = new Animate(animation);
  animate->autorelease();
  return animate;
}

// The duration is taken once here; frames or delay changed later do not alter this action's
// length.
Animate::Animate(Animation* animation) : ActionInterval(animation->getDuration()), animation_(animation) {}

Animate::~Animate() = default;

// A target that is not a Sprite leaves sprite_ null and update does nothing. The -1 makes the
// first update set a frame.
void Animate::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  sprite_ = dynamic_cast<Sprite*>(target);
  shownFrame_ = -1;
}

void Animate::stop() {
  sprite_ = nullptr;
  ActionInterval::stop();
}

void Animate::update(float t) {
  const auto& frames = animation_->getFrames();
  if (sprite_ == nullptr || frames.empty()) return;
  auto count = static_cast<float>(frames.size());
  // A small allowance: a progress of exactly k / n computed in floats can land just
  // below it, which would show each frame one step late.
  int index = static_cast<int>(std::floor(t * count + 1e-4f));
  // With 4 frames, progress 0.5 gives index 2, while progress 1 gives 4 and is held at 3, the last
  // frame.
  index = std::clamp(index, 0, static_cast<int>(frames.size()) - 1);
  if (index != shownFrame_) {
    shownFrame_ = index;
    sprite_->setSpriteFrame(frames[static_cast<std::size_t>(index)].get());
  }
}

}  // namespace engine
