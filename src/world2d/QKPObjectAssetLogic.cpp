/*
 * Changes the motion and placement of units that touch an invisible trigger. The body is made a
 * sensor, so touches arrive in onBeginContact without any push. There the other object is matched
 * by kind and asset id, and each modifier the model has is applied through one shared operation.
 * Speeds go to the object when it is velocity-driven and to its body otherwise, with a change of
 * unit in between.
 */
#include "world2d/QKPObjectAssetLogic.h"

#include "models/QKModelObjectAsset.h"
#include "models/QKModelWorldObjects.h"
#include "world2d/QKPObjectAssetUnit.h"
#include "world2d/QKPWorldChanges.h"

namespace {

constexpr char kLogicAdd[] = "kAdd";
constexpr char kLogicMultiply[] = "kMultiply";
constexpr char kLogicReplace[] = "kReplace";
// Object speeds are kept in 1/32 of the body's unit.
constexpr float kLogicSpeedUnit = 0.03125f;

}  // namespace

QKPObjectAssetLogic* QKPObjectAssetLogic::create(const std::shared_ptr<QKModelObjectLogic>& model) {
  auto* logic = new QKPObjectAssetLogic(model);
  logic->init();
  logic->autorelease();
  return logic;
}

QKPObjectAssetLogic::QKPObjectAssetLogic(const std::shared_ptr<QKModelObjectLogic>& model)
    : QKPObjectAsset(model), logicModel_(model) {
  setObjectKind(kKindLogic);
  setCollides(1);
  setVelocityDriven(false);
  setObjectType(1);
}

void QKPObjectAssetLogic::makeSensorBody(b2Body* body) {
  if (body == nullptr) return;
  // Box2D makes contacts only when at least one body is dynamic, so a dynamic sensor also meets
  // static and kinematic ones. Zero gravity scale then keeps it from falling.
  QKPWorldChanges::setType(body, b2_dynamicBody);
  if (b2Fixture* fixture = body->GetFixtureList()) fixture->SetSensor(true);
  body->SetGravityScale(0.0f);
}

void QKPObjectAssetLogic::createBody(b2World* world, bool allowSkip) {
  QKPObjectAsset::createBody(world, allowSkip);
  makeSensorBody(body_);
}

// m is the modifier and v the present value: with m = 3 and v = 5, adding gives 8, multiplying 15
// and replacing 3. An unknown operation leaves 5.
float QKPObjectAssetLogic::applyOperation(const std::string& operation, float m, float v) {
  if (operation == kLogicAdd) return m + v;
  if (operation == kLogicMultiply) return m * v;
  if (operation == kLogicReplace) return m;
  return v;
}

// Filters out neutral modifiers, such as adding 0 or multiplying by 1. Replacing always counts as
// a change, even by an equal value, and an unknown operation never does.
bool QKPObjectAssetLogic::changesValue(const std::string& operation, float m) {
  if (operation == kLogicAdd) return m != 0.0f;
  if (operation == kLogicMultiply) return m != 1.0f;
  return operation == kLogicReplace;
}

void QKPObjectAssetLogic::onBeginContact(QKPObject* other, b2Contact* /*contact*/, int /*realContact*/) {
  if (other == nullptr || (other->objectKind() & kKindUnit) == 0 || !logicModel_) return;
  auto* object = dynamic_cast<QKPObjectAsset*>(other);
  std::shared_ptr<QKModelObjectAsset> placed = modelCast<QKModelObjectAsset>(other->model());
  if (object == nullptr || !placed) return;
  std::shared_ptr<QKModelAsset> asset = placed->asset();
  // An object without an asset counts as id 0, so it matches only a trigger whose affected id is
  // 0.
  if ((asset ? asset->id() : 0u) != logicModel_->affectedAssetId()) return;
  const QKModelObjectLogic& m = *logicModel_;
  const std::string& op = m.affectOperation();
  b2Body* body = object->body();

  if (m.hasLinearVelocityModifier() && (object->isVelocityDriven() || body != nullptr)) {
    const engine::Vec2& modifier = m.linearVelocityModifier();
    engine::Vec2 v;
    if (object->isVelocityDriven()) {
      v = object->velocity();
    } else {
      const b2Vec2& linear = body->GetLinearVelocity();
      // Brought into the object's unit first, so the same modifier value serves both kinds of
      // movement; the result is converted back before it goes to the body.
      v = engine::Vec2(linear.x, linear.y) / kWorldScale * kLogicSpeedUnit;
    }
    // An axis without a modifier keeps its present speed, though both are written back together.
    if (m.hasLinearVelocityModifierX()) v.x = applyOperation(op, modifier.x, v.x);
    if (m.hasLinearVelocityModifierY()) v.y = applyOperation(op, modifier.y, v.y);
    if (object->isVelocityDriven()) {
      object->setVelocity(v);
    } else {
      const engine::Vec2 world = v * kWorldScale * kVelocityUnit;
      QKPWorldChanges::setVelocity(body, b2Vec2(world.x, world.y));
    }
  }

  if (m.hasAngularVelocityModifier() && changesValue(op, m.angularVelocityModifier())) {
    const float w = m.angularVelocityModifier();
    if (object->isVelocityDriven()) {
      object->setAngularSpeed(applyOperation(op, w, object->angularSpeed()));
    } else if (body != nullptr) {
      // Added and replacing values are in the object's unit; a factor is not.
      const float scaled = op == kLogicMultiply ? w : w * kLogicSpeedUnit;
      QKPWorldChanges::setAngularVelocity(body, applyOperation(op, scaled, body->GetAngularVelocity()));
    }
  }

  // Units (not their actors) take position and rotation changes at their next update.
  if (auto* unit = dynamic_cast<QKPObjectAssetUnit*>(object)) {
    const engine::Vec2& position = m.positionModifier();
    // The operation travels with the value, because the result depends on the position the unit
    // has when it applies the change.
    if (m.hasPositionModifierX() && changesValue(op, position.x)) unit->setPositionXModifier(position.x, op);
    if (m.hasPositionModifierY() && changesValue(op, position.y)) unit->setPositionYModifier(position.y, op);
    if (m.hasRotationModifier() && changesValue(op, m.rotationModifier())) {
      unit->setRotationModifier(m.rotationModifier(), op);
    }
  }
  const engine::Vec2& scale = m.scaleModifier();
  // Scale is changed at once, for any matching asset object. It builds on the present scale, so a
  // factor of 2 touched twice gives 4 times the size.
  if (m.hasScaleModifierX() && changesValue(op, scale.x)) {
    object->setScaleX(applyOperation(op, scale.x, object->getScaleX()));
  }
  if (m.hasScaleModifierY() && changesValue(op, scale.y)) {
    object->setScaleY(applyOperation(op, scale.y, object->getScaleY()));
  }
}
