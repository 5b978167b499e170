#include "components/QKMotionComponents.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdlib>

#include "app/input/QKPInputController.h"
#include "app/sound/QKSound.h"
#include "base/QKDebugLog.h"
#include "components/QKFieldObjectComponents.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectAsset.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPObjectAsset.h"

namespace {

// The input controller's action of an interface button press.
constexpr int kMotionButtonPressed = 11;
constexpr int kMotionButtonReleased = 12;
constexpr float kMotionDegreesPerRadian = 57.29578f;

}  // namespace

// --- Motor ---

QKComponentMotor::~QKComponentMotor() {
  debugLog("[QKComponentMotor] deallocate");
  if (bound_) {
    if (QKPInputController* controller = QKPInputController::currentInstance()) controller->unbindComponent(this);
  }
}

void QKComponentMotor::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  QKModelComponentMotor* typed = typedModel();
  if (typed == nullptr) return;
  linear_ = typed->linearVelocity();
  angular_ = typed->angularVelocity();
  if (typed->event() == "kEventButton" && !bound_) {
    QKPInputController::getInstance()->bindAction(
        kMotionButtonPressed, this, [this](engine::Ref*) { applyMultipliers(); }, 0);
    bound_ = true;
  }
}

void QKComponentMotor::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  if (object_ == nullptr || typedModel() == nullptr || typedModel()->event() != "kEventCollision") return;
  object_->addListener(QKPObjectAsset::kListenerContact, this,
                       [this](QKPObjectAsset*, QKPObject* other) { onContact(other); });
}

void QKComponentMotor::onContact(QKPObject* other) {
  if (other == nullptr || typedModel() == nullptr || (other->objectKind() & QKPObject::kKindUnit) == 0) return;
  std::shared_ptr<QKModelObjectAsset> placed = modelCast<QKModelObjectAsset>(other->model());
  std::shared_ptr<QKModelAsset> asset = placed ? placed->asset() : nullptr;
  const long wanted = std::strtol(typedModel()->attr<"Affected asset">()->value().c_str(), nullptr, 10);
  if (asset && static_cast<long>(asset->id()) == wanted) applyMultipliers();
}

void QKComponentMotor::applyMultipliers() {
  QKModelComponentMotor* typed = typedModel();
  if (typed == nullptr) return;
  linear_.x *= typed->linearMultiplier().x;
  linear_.y *= typed->linearMultiplier().y;
  angular_ *= typed->angularMultiplier();
}

void QKComponentMotor::update(float /*dt*/) {
  b2Body* body = object_ != nullptr ? object_->body() : nullptr;
  if (body == nullptr || body->GetType() == b2_staticBody) return;
  const b2Vec2 current = body->GetLinearVelocity();
  body->SetLinearVelocity(b2Vec2(linear_.x != 0.0f ? linear_.x : current.x, linear_.y != 0.0f ? linear_.y : current.y));
  body->SetAngularVelocity(angular_);
}

// --- Rotation mapper ---

void QKComponentRotationMapper::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  if (typedModel() == nullptr) return;
  animationNode_ = makeFieldAnimationNode(typedModel()->animation(), object_, false);
  if (animationNode_) animationNode_->stop();
}

void QKComponentRotationMapper::setEnabled(bool enabled) {
  QKTypedComponent::setEnabled(enabled);
  if (object_ == nullptr || !animationNode_) return;
  if (enabled) {
    object_->addStateAnimation(QKPObjectAsset::kAnimationRotationMapper, animationNode_.get(), nullptr);
  } else {
    object_->removeStateAnimation(QKPObjectAsset::kAnimationRotationMapper, animationNode_.get(), nullptr);
    animationNode_->setVisible(false);
  }
}

int QKComponentRotationMapper::frameForAngle(float degrees, int frames) {
  const int whole = static_cast<int>(std::fabs(degrees) / 360.0f * static_cast<float>(frames));
  return degrees >= 0.0f ? whole % frames : frames - whole % frames;
}

void QKComponentRotationMapper::update(float dt) {
  if (firstUpdate_ && dt > 0.0f) {
    firstUpdate_ = false;
    setEnabled(true);
  }
  if (!isEnabled() || object_ == nullptr) return;
  if (object_->isSpawnFlagSet()) {
    setEnabled(false);
    return;
  }
  const float degrees = object_->body() != nullptr ? object_->body()->GetAngle() * kMotionDegreesPerRadian : 0.0f;
  if (!animationNode_) return;
  const int frames = animationNode_->durationInFrames();
  if (frames <= 0) return;
  shownFrame_ = frameForAngle(degrees, frames);
  animationNode_->setFrame(shownFrame_);
}

void QKComponentRotationMapper::reset() {
  if (object_ != nullptr) object_->setRotation(0.0f);
}

void QKComponentRotationMapper::objectStateChanged() {
  if (object_ == nullptr || object_->state() != QKPObject::kStateDestroyed) return;
  QKTypedComponent::setEnabled(false);
  if (animationNode_ && animationNode_->itemCount() > 0) {
    object_->removeStateAnimation(QKPObjectAsset::kAnimationRotationMapper, animationNode_.get(), nullptr);
    animationNode_->setVisible(false);
  }
}

// --- Slide ---

QKComponentSlide::~QKComponentSlide() {
  if (bound_) {
    if (QKPInputController* controller = QKPInputController::currentInstance()) controller->unbindComponent(this);
  }
}

void QKComponentSlide::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  QKModelComponentSlide* typed = typedModel();
  if (typed == nullptr) return;
  if (typed->event() == "kEventButton" && !bound_) {
    QKPInputController* controller = QKPInputController::getInstance();
    controller->bindAction(
        kMotionButtonPressed, this, [this](engine::Ref*) { startSlide(); }, 0);
    controller->bindAction(
        kMotionButtonReleased, this, [this](engine::Ref*) { endSlide(); }, 0);
    bound_ = true;
  }
  if (std::shared_ptr<QKModelSound> sound = typed->slideSound()) sound_ = std::make_unique<QKSound>(sound, 1);
}

void QKComponentSlide::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  if (typedModel() == nullptr || object_ == nullptr) return;
  slideNode_ = makeFieldAnimationNode(typedModel()->animation(), object_, false);
  if (slideNode_) object_->addChild(slideNode_.get());
}

void QKComponentSlide::startSlide() {
  if (object_ == nullptr || typedModel() == nullptr) return;
  if (object_->state() == QKPObject::kStateDestroyed || object_->state() == QKPObject::kStateRemoved) return;
  held_ = true;
  if (!object_->isActive()) return;
  QKTypedComponent::setEnabled(true);
  object_->setActive(false);
  if (std::shared_ptr<QKModelPolygon> shape = typedModel()->collisionShape()) {
    object_->replaceFixture(shape, false);
    if (sound_) sound_->play(false, false);
  }
}

void QKComponentSlide::endSlide() {
  held_ = false;
  if (!isSliding() || object_ == nullptr) return;
  QKTypedComponent::setEnabled(false);
  object_->setActive(true);
  if (typedModel()->collisionShape()) object_->replaceFixture(object_->model()->collisionShape(), true);
  if (sound_) sound_->stop();
}

void QKComponentSlide::update(float /*dt*/) {
  if (slideNode_) slideNode_->setVisible(isSliding());
  if (!isSliding() && held_ && object_ != nullptr && object_->isActive()) startSlide();
}

void QKComponentSlide::objectStateChanged() {
  if (object_ == nullptr || !isSliding()) return;
  if (object_->state() != QKPObject::kStateDestroyed && object_->state() != QKPObject::kStateRemoved) return;
  held_ = false;
  QKTypedComponent::setEnabled(false);
  if (slideNode_) slideNode_->setVisible(false);
  if (sound_) sound_->stop();
}
