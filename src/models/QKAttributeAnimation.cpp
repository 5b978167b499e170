/*
 * Ties an attribute to the animation it references, keeping a copy of its loop flag, and can fill
 * that animation from a sprite container. Loading copies the flag from the animation;
 * setSpriteContainer hands it to an animation it has to create.
 */
#include "models/QKAttributeAnimation.h"

#include "models/QKModelObjectImages.h"
#include "models/QKModelSpriteContainers.h"
#include "package/QKModelController.h"

namespace {

// The default length of an animation that shows nothing yet.
constexpr float kEmptyAnimationDuration = 3.0f;

}  // namespace

QKBaseAttributeAnimation::QKBaseAttributeAnimation(const std::string& name, QKModel* model,
                                                   const QKBaseAttributeAnimation& source)
    : QKBaseAttributeModel(name, model, source), loop_(source.loop_) {
  referToCloneOfTarget();
}

void QKBaseAttributeAnimation::unpackConnections(const QKPackedMap& map) {
  QKBaseAttributeModel::unpackConnections(map);
  // Runs after the base class has handled the connections, since it reads the referenced model.
  takeLoopFromAnimation();
}

void QKBaseAttributeAnimation::initConnectionsWithDictionary(const engine::__Dictionary& dictionary) {
  QKBaseAttributeModel::initConnectionsWithDictionary(dictionary);
  takeLoopFromAnimation();
}

void QKBaseAttributeAnimation::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKBaseAttributeModel::collectHeldModels(held);
  if (spriteContainer_) held.push_back(spriteContainer_.get());
}

void QKBaseAttributeAnimation::dropHeldModels() {
  QKBaseAttributeModel::dropHeldModels();
  spriteContainer_.reset();
}

void QKBaseAttributeAnimation::takeLoopFromAnimation() {
  // Without a referenced animation the stored flag stays as it was.
  if (std::shared_ptr<QKModelAnimation> animation = referencedModel()) loop_ = animation->loop();
}

void QKBaseAttributeAnimation::setSpriteContainer(std::shared_ptr<QKModelSpriteContainer> container) {
  QKModelController* controller = QKModelController::getInstance();
  std::shared_ptr<QKModelAnimation> animation = referencedModel();
  if (!animation) {
    animation = controller->createModel<QKModelAnimation>();
    animation->setLoop(loop_);
    animation->setDuration(kEmptyAnimationDuration);
    replaceReference(animation);
  } else {
    // A reused animation keeps its own loop flag; only its object children make way for the new
    // image.
    animation->removeObjectChildren();
  }
  spriteContainer_ = container;
  if (container) {
    std::shared_ptr<QKModelObjectImage> image = controller->createModel<QKModelObjectImage>(container->name());
    image->setImage(container);
    animation->addChild(image, false);
    // One frame time per sprite, so 10 sprites last 10 times kSpriteFrameSeconds. With a null
    // container this is skipped: a new animation keeps 3 seconds, a reused one its previous
    // duration.
    animation->setDuration(static_cast<float>(static_cast<double>(container->sprites().size()) * kSpriteFrameSeconds));
  }
  notifyChanged(kAttributeChangeValue);
}
