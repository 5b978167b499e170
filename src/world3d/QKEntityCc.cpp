#include "world3d/QKEntityCc.h"

#include <algorithm>

#include "app/util/QKMathHelpers.h"
#include "engine/2d/Camera.h"
#include "engine/math/AABB.h"
#include "model/QKBaseAttribute.h"
#include "model/QKModelEntity.h"

QKEntityCc::QKEntityCc(std::shared_ptr<QKModelEntity> model, QKScreenScene3D* scene)
    : scene_(scene), model_(std::move(model)) {
  if (!model_) return;
  model_->addConsumer(this);
  applyModelTransform(this, *model_);
  setVisible(!model_->findAttributeOfType<QKAttributeBool>("Hidden")->value());
  looped_ = model_->findAttributeOfType<QKAttributeBool>("Looped");
  positionAttribute_ = model_->attr<"Position">();
  rotationAttribute_ = model_->attr<"Rotation">();
  scaleAttribute_ = model_->attr<"Scale">();
  animate_ = model_->hasAnimations();
  if (animate_) update(0.0f);
}

QKEntityCc::~QKEntityCc() {
  // Listeners may touch the entity's lists; they are taken out first, so none runs twice.
  std::map<const void*, DestructionListener> listeners;
  listeners.swap(destructionListeners_);
  for (auto& [key, listener] : listeners) {
    if (listener) listener(this);
  }
  linkedEntities_.clear();
  releaseJsObject();
  if (model_) model_->removeConsumer(this);
}

void QKEntityCc::applyModelTransform(engine::Node* node, const QKModelEntity& model) {
  node->setPosition3D(model.position() * kSceneUnitsPerModelUnit);
  node->setRotationQuat(quaternionFromEulerVec3(model.rotation()));
  const engine::Vec3 scale = model.scale();
  node->setScaleX(scale.x);
  node->setScaleY(scale.y);
  node->setScaleZ(scale.z);
}

void QKEntityCc::resetTransform() {
  setPosition3D(engine::Vec3::ZERO);
  setRotationQuat(engine::Quaternion::identity());
  setScaleX(1.0f);
  setScaleY(1.0f);
  setScaleZ(1.0f);
}

bool QKEntityCc::isVisibleFromCamera(const engine::Camera* camera) const {
  if (camera == nullptr) return false;
  const engine::Mat4 world = getNodeToWorldTransform();
  const engine::Vec3 origin(world.m[12], world.m[13], world.m[14]);
  const engine::AABB point(origin, origin);
  return camera->isVisibleInFrustum(&point);
}

void QKEntityCc::update(float dt) {
  if (!animate_) return;  // only an entity made with a model animates
  animationTime_ += dt;
  // The length is read only for a looped entity: each attribute is an object of its own.
  if (looped_ != nullptr && looped_->value()) {
    const float length = static_cast<float>(model_->duration()) / 30.0f;
    if (animationTime_ >= length) animationTime_ -= length;
  }
  // The model's position(), rotation() and scale() and their curve offsets, read from the
  // attributes directly. The three are objects of their own: their values are read before any
  // is evaluated, so that their memory is fetched together rather than one after another.
  const engine::Vec3 position = positionAttribute_->value();
  const engine::Vec3 rotation = rotationAttribute_->value();
  const engine::Vec3 scaleValue = scaleAttribute_->value();
  setPosition3D((position + positionAttribute_->curveOffset(animationTime_, 0)) * kSceneUnitsPerModelUnit);
  const engine::Vec3 degrees = rotation + rotationAttribute_->curveOffset(animationTime_, 0);
  if (degrees != turnDegrees_) {
    turnDegrees_ = degrees;
    turn_ = quaternionFromEulerVec3(degrees);
  }
  // A turn or scale the node holds already is not set again: setting the turn works its angles
  // out anew, and either marks the transform for recomputing.
  if (getRotationQuat() != turn_) setRotationQuat(turn_);
  const engine::Vec3 scale = scaleValue + scaleAttribute_->curveOffset(animationTime_, 0);
  if (getScaleX() != scale.x || getScaleY() != scale.y || getScaleZ() != scale.z) {
    setScaleX(scale.x);
    setScaleY(scale.y);
    setScaleZ(scale.z);
  }
}

void QKEntityCc::removeLinkedEntity(QKEntityCc* entity) {
  linkedEntities_.erase(std::remove(linkedEntities_.begin(), linkedEntities_.end(), entity), linkedEntities_.end());
}

void QKEntityCc::addDestructionListener(const void* key, DestructionListener listener) {
  destructionListeners_[key] = std::move(listener);
}

btTransform QKEntityCc::physicsWorldTransform(bool identityRotation) const {
  const engine::Mat4 world = getNodeToWorldTransform();
  btMatrix3x3 basis;
  basis.setIdentity();
  if (!identityRotation) {
    if (getScaleX() != 0.0f && getScaleY() != 0.0f && getScaleZ() != 0.0f) {
      // Gram–Schmidt over the world axes drops the world scale and keeps the turn.
      btVector3 x(world.m[0], world.m[1], world.m[2]);
      btVector3 y(world.m[4], world.m[5], world.m[6]);
      btVector3 z(world.m[8], world.m[9], world.m[10]);
      x.normalize();
      y = (y - x * x.dot(y)).normalize();
      z = (z - x * x.dot(z) - y * y.dot(z)).normalize();
      basis.setValue(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    } else {
      const engine::Quaternion q = getRotationQuat();
      basis.setRotation(btQuaternion(q.x, q.y, q.z, q.w));
    }
  }
  const btVector3 origin(world.m[12] * kModelUnitsPerSceneUnit, world.m[13] * kModelUnitsPerSceneUnit,
                         world.m[14] * kModelUnitsPerSceneUnit);
  return btTransform(basis, origin);
}

void QKEntityCc::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange /*changeKind*/) {
  if (!model_ || attribute == nullptr) return;
  const std::string& name = attribute->name();
  if (name == "Position") {
    setPosition3D(model_->position() * kSceneUnitsPerModelUnit);
  } else if (name == "Rotation") {
    setRotationQuat(quaternionFromEulerVec3(model_->rotation()));
  } else if (name == "Scale") {
    const engine::Vec3 scale = model_->scale();
    setScaleX(scale.x);
    setScaleY(scale.y);
    setScaleZ(scale.z);
  } else if (name == "Hidden") {
    setVisible(!model_->findAttributeOfType<QKAttributeBool>("Hidden")->value());
  }
}
