#include "world3d/QKEntityCc.h"

#include <algorithm>

#include "app/util/QKMathHelpers.h"
#include "engine/2d/Camera.h"
#include "engine/math/AABB.h"
#include "model/QKAttributeVector3D.h"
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
  copyTransformAttributes();
  frame_.animate = model_->hasAnimations();
  if (frame_.animate) update(0.0f);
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
  if (scriptCharge_.make) {
    if (scriptCharge_.sampling) scriptCharge_.make->abandonSample();
    scriptCharge_.make->release();
  }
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

void QKEntityCc::copyTransformAttributes() {
  FrameRecord& record = frame_;
  record.stores = copiedAttributeStores();
  if (looped_ != nullptr) looped_->markCopied();
  record.looped = looped_ != nullptr && looped_->value();
  const QKAttributeVector3D* attributes[] = {positionAttribute_, rotationAttribute_, scaleAttribute_};
  engine::Vec3* values[] = {&record.position, &record.rotation, &record.scale};
  record.curveAxes = 0;
  std::size_t curves = 0;
  for (std::size_t a = 0; a < 3; ++a) {
    attributes[a]->markCopied();
    *values[a] = attributes[a]->value();
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const QKAnimationCurve* curve = attributes[a]->axisCurves(axis).curve(0);
      if (curve == nullptr) continue;
      record.curveAxes = static_cast<std::uint16_t>(record.curveAxes | (1u << (a * 3 + axis)));
      if (curves < FrameRecord::kCurveSlots) {
        curve->markCopied();
        record.curves[curves] = curve;
        record.stretches[curves] = QKCurveStretch();  // holds no time: the next update reads the curve
      }
      ++curves;
    }
  }
  record.manyCurves = curves > FrameRecord::kCurveSlots;
  if (record.manyCurves) record.curves.fill(nullptr);
  // Without a curve that turns it, the turn is the copied angles' (plus no offset, as when a
  // curve adds one), worked out again only when they changed: a store into any copied attribute
  // has every entity copy again.
  const engine::Vec3 degrees = record.rotation + engine::Vec3();
  if ((record.curveAxes & kRotationAxes) == 0 && degrees != turnDegrees_) {
    turnDegrees_ = degrees;
    record.turn = quaternionFromEulerVec3(degrees);
  }
}

void QKEntityCc::transformAt(float time, engine::Vec3 (&transform)[3]) {
  FrameRecord& record = frame_;
  engine::Vec3 offsets[3]{};
  if (record.manyCurves) {
    offsets[0] = positionAttribute_->curveOffset(time, 0);
    offsets[1] = rotationAttribute_->curveOffset(time, 0);
    offsets[2] = scaleAttribute_->curveOffset(time, 0);
  } else {
    std::size_t slot = 0;
    for (unsigned axes = record.curveAxes; axes != 0; axes &= axes - 1, ++slot) {
      const unsigned axis = static_cast<unsigned>(__builtin_ctz(axes));
      QKCurveStretch& stretch = record.stretches[slot];
      if (!stretch.holds(time)) stretch = record.curves[slot]->stretchAt(time);
      offsets[axis / 3].*QKAxes<engine::Vec3>::kMembers[axis % 3] = stretch.valueAt(time);
    }
  }
  transform[0] = record.position + offsets[0];
  transform[1] = record.rotation + offsets[1];
  transform[2] = record.scale + offsets[2];
}

void QKEntityCc::update(float dt) {
  FrameRecord& record = frame_;
  if (!record.animate) return;  // only an entity made with a model animates
  // A store into one of the attributes since the copies were made: they are made again.
  if (record.stores != copiedAttributeStores()) copyTransformAttributes();
  record.time += dt;
  // The length is read only for a looped entity: each attribute is an object of its own.
  if (record.looped) {
    const float length = static_cast<float>(model_->duration()) / 30.0f;
    if (record.time >= length) record.time -= length;
  }
  engine::Vec3 transform[3];
  transformAt(record.time, transform);
  setPosition3D(transform[0] * kSceneUnitsPerModelUnit);
  if ((record.curveAxes & kRotationAxes) != 0 && transform[1] != turnDegrees_) {
    turnDegrees_ = transform[1];
    record.turn = quaternionFromEulerVec3(transform[1]);
  }
  // A turn or scale the node holds already is not set again: setting the turn works its angles
  // out anew, and either marks the transform for recomputing.
  if (getRotationQuat() != record.turn) setRotationQuat(record.turn);
  const engine::Vec3& scale = transform[2];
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
