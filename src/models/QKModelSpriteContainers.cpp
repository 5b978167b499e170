/*
 * Keeps lists of sprite and object children beside the general child list and answers from them
 * which frame, texture or size to show. The child hooks fill these lists as children come and go,
 * each calling the base class first. Playback takes two forms: getSprite hands out a sprite with a
 * running engine action, while the queries by time work out a frame from the seconds given and
 * keep no state. A mesh contributes only the path of its file.
 */
#include "models/QKModelSpriteContainers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/QKDebugLog.h"
#include "engine/2d/Animation.h"
#include "engine/2d/Sprite.h"
#include "models/QKModelObject.h"

namespace {

// The whole frames of a count: truncated toward zero, with what has no unsigned reading (a
// negative count from a negative speed, NaN, more than the type holds) held to its range.
unsigned truncateToUnsigned(float count) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also ends up
  // as 0.
  if (!(count >= 1.0f)) return 0;
  // The limit is 2 to the power of 32, the first value a 32-bit unsigned can't hold; converting it
  // or more would be undefined behaviour.
  if (count >= 4294967296.0f) return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(count);
}

// Compares addresses, not contents, and leaves the order of the remaining entries alone. A model
// that isn't listed changes nothing.
template <class T>
void eraseFirst(std::vector<std::shared_ptr<T>>& list, const QKModel* model) {
  auto found =
      std::find_if(list.begin(), list.end(), [model](const std::shared_ptr<T>& entry) { return entry.get() == model; });
  if (found != list.end()) list.erase(found);
}

}  // namespace

// --- sprite container ------------------------------------------------------------------------

engine::Sprite* QKBaseModelSpriteContainer::getSprite(float speed, bool loop) const {
  const std::vector<std::shared_ptr<QKModelSprite>> frames = sprites();
  if (frames.empty()) {
    debugLog("QKBaseModelSpriteContainer::getSprite - no sprites are contained");
    return nullptr;
  }
  // A sprite without its frame says so itself, once.
  engine::Sprite* sprite = frames.front()->createSprite();
  if (!sprite) return nullptr;
  // This reference belongs to the caller and keeps the sprite alive past the engine's autorelease;
  // without a matching release the sprite leaks.
  sprite->retain();
  // A single image gets no action, so looking for kFrameAnimationTag on it finds nothing.
  if (frames.size() == 1) return sprite;

  engine::Animation* animation = engine::Animation::create();
  for (const std::shared_ptr<QKModelSprite>& frame : frames) {
    // A sprite without a frame is left out, which makes the sequence shorter instead of showing a
    // gap.
    if (engine::SpriteFrame* spriteFrame = frame->spriteFrame()) animation->addSpriteFrame(spriteFrame);
  }
  // Both speeds divide the frame time: speed 2 with "Animation Speed" 1 gives about 0.0167 s per
  // frame.
  animation->setDelayPerUnit(static_cast<float>(kSpriteFrameSeconds / speed / animationSpeed()));
  engine::Animate* animate = engine::Animate::create(animation);
  engine::Action* action = loop ? static_cast<engine::Action*>(engine::RepeatForever::create(animate))
                                : static_cast<engine::Action*>(engine::Repeat::create(animate, 1));
  action->setTag(kFrameAnimationTag);
  sprite->runAction(action);
  return sprite;
}

engine::SpriteFrame* QKBaseModelSpriteContainer::getSpriteFrame(unsigned index) const {
  const std::vector<std::shared_ptr<QKModelSprite>>& frames = sprites();
  if (frames.empty()) {
    debugLog("QKBaseModelSpriteContainer::getSpriteFrame - no sprites are contained");
    return nullptr;
  }
  // The index wraps, so index 5 among three sprites gives the one at 2. The empty check above also
  // keeps this from dividing by zero.
  return frames[index % frames.size()]->spriteFrame();
}

engine::Texture2D* QKBaseModelSpriteContainer::textureAt(unsigned index) const {
  const std::vector<std::shared_ptr<QKModelSprite>>& frames = sprites();
  return index < frames.size() ? frames[index]->texture() : nullptr;
}

// Turns seconds into a frame count and wraps it. At "Animation Speed" 1, 0.5 s is frame 15, which
// among four sprites is index 15 % 4 = 3. The pointer is borrowed from the list and holds no
// reference of its own.
const QKModelSprite* QKBaseModelSpriteContainer::spriteShownAt(float time) const {
  const std::vector<std::shared_ptr<QKModelSprite>>& frames = sprites();
  if (frames.empty()) return nullptr;
  return frames[truncateToUnsigned(animationSpeed() * time * 30.0f) % frames.size()].get();
}

engine::Size QKBaseModelSpriteContainer::sizeAt(float time) const {
  const QKModelSprite* shown = spriteShownAt(time);
  return shown ? shown->size() : engine::Size(0.0f, 0.0f);
}

engine::Size QKBaseModelSpriteContainer::sourceSizeAt(float time) const {
  const QKModelSprite* shown = spriteShownAt(time);
  return shown ? shown->sourceSize() : engine::Size(0.0f, 0.0f);
}

bool QKBaseModelSpriteContainer::hasAlphaAt(float time) const {
  const QKModelSprite* shown = spriteShownAt(time);
  return shown && shown->hasAlpha();
}

void QKBaseModelSpriteContainer::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModel::childAdded(child);
  sprites_.childAdded(child);
}

void QKBaseModelSpriteContainer::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModel::childRemoved(child);
  sprites_.childRemoved(child);
}

void QKBaseModelSpriteContainer::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModel::childrenRemoved(children);
  // The whole list goes, without a look at which children were passed.
  sprites_.clear();
}

void QKBaseModelSpriteContainer::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKModel::collectHeldModels(held);
  // The pointers added are plain ones that keep nothing alive.
  sprites_.appendModelsTo(held);
}

// --- animation -----------------------------------------------------------------------------------

std::shared_ptr<QKModelObject> QKBaseModelAnimation::objectAt(unsigned index) const {
  return index < objects_.size() ? objects_[index] : nullptr;
}

void QKBaseModelAnimation::removeObjectChildren() {
  // The loop walks a list of its own, so a childRemoved call made during a removal can't erase
  // from the vector being walked. The moved list also keeps each object alive until the loop is
  // over.
  std::vector<std::shared_ptr<QKModelObject>> formerObjects = std::move(objects_);
  objects_.clear();
  for (const std::shared_ptr<QKModelObject>& object : formerObjects) removeChild(object, false);
}

void QKBaseModelAnimation::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModel::childAdded(child);
  // Children of other kinds stay in the general child list only.
  if (std::shared_ptr<QKModelObject> object = modelCast<QKModelObject>(child)) objects_.push_back(std::move(object));
}

void QKBaseModelAnimation::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModel::childRemoved(child);
  if (modelCast<QKModelObject>(child)) eraseFirst(objects_, child.get());
}

void QKBaseModelAnimation::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModel::childrenRemoved(children);
  objects_.clear();
}

void QKBaseModelAnimation::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKModel::collectHeldModels(held);
  for (const std::shared_ptr<QKModelObject>& object : objects_) held.push_back(object.get());
}

// --- mesh ----------------------------------------------------------------------------------------

std::string QKBaseModelMesh::filePath() const { return "data/meshes/QKModelMesh_ID" + std::to_string(id()) + ".obj"; }
