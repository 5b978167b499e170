#include "models/QKModelSpriteContainers.h"

#include <algorithm>

#include "models/QKModelObject.h"
#include "models/QKModelResources.h"

namespace {

template <class T>
void eraseFirst(std::vector<std::shared_ptr<T>>& list, const QKModel* model) {
  auto found =
      std::find_if(list.begin(), list.end(), [model](const std::shared_ptr<T>& entry) { return entry.get() == model; });
  if (found != list.end()) list.erase(found);
}

}  // namespace

// --- sprite container ------------------------------------------------------------------------

QKBaseModelSpriteContainer::QKBaseModelSpriteContainer(const std::string& name) : QKModel(name) {
  animationSpeedAttribute->setValue(1.0f, true);
}

QKBaseModelSpriteContainer::QKBaseModelSpriteContainer(const QKBaseModelSpriteContainer& source)
    : QKModel(source), shapeOffset_(source.shapeOffset_) {}

void QKBaseModelSpriteContainer::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModel::childAdded(child);
  if (std::shared_ptr<QKModelSprite> sprite = modelCastExact<QKModelSprite>(child))
    sprites_.push_back(std::move(sprite));
}

void QKBaseModelSpriteContainer::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModel::childRemoved(child);
  if (child && child->typeId() == QKModelSprite::staticTypeId()) eraseFirst(sprites_, child.get());
}

void QKBaseModelSpriteContainer::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModel::childrenRemoved(children);
  sprites_.clear();
}

// --- animation -----------------------------------------------------------------------------------

QKBaseModelAnimation::QKBaseModelAnimation(const std::string& name) : QKModel(name) {
  speedAttribute->setValue(1.0f, true);
  loopAttribute->setValue(true, true);
}

std::shared_ptr<QKModelObject> QKBaseModelAnimation::objectAt(unsigned index) const {
  return index < objects_.size() ? objects_[index] : nullptr;
}

void QKBaseModelAnimation::removeObjectChildren() {
  std::vector<std::shared_ptr<QKModelObject>> formerObjects = std::move(objects_);
  objects_.clear();
  for (const std::shared_ptr<QKModelObject>& object : formerObjects) removeChild(object, false);
}

void QKBaseModelAnimation::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModel::childAdded(child);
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
