/*
 * Builds particle systems from emitter models and keeps them in step with the object that owns
 * them. The constructor creates the systems, and attachEmitter places them under the object or the
 * game field, again whenever the field changes. Under the field they no longer inherit the
 * object's transform or visibility, so update and setVisible carry position and emission over by
 * hand. Colours are always recomputed from the model, so repeated opacity changes do not build up.
 */
#include "world2d/QKPObjectAssetParticles.h"

#include <algorithm>
#include <cmath>

#include "base/QKDebugLog.h"
#include "engine/2d/Layer.h"
#include "model/QKAttributePoint.h"
#include "models/QKModelParticleObjects.h"
#include "models/QKModelSpriteContainers.h"
#include "world2d/QKPAnimationObject.h"

namespace {

// Scales alpha along with the colour channels: (1, 0.8, 0.4, 1) at factor 0.5 becomes (0.5, 0.4,
// 0.2, 0.5).
engine::Color4F scaledColour(engine::Color4F colour, float factor) {
  colour.r *= factor;
  colour.g *= factor;
  colour.b *= factor;
  colour.a *= factor;
  return colour;
}

engine::ParticleSystem::PositionType particlesPositionType(int type) {
  switch (type) {
    case QKModelObjectParticlesEmitter::kPositionTypeRelative:
      return engine::ParticleSystem::PositionType::RELATIVE;
    case QKModelObjectParticlesEmitter::kPositionTypeGrouped:
      return engine::ParticleSystem::PositionType::GROUPED;
    // Any value other than the two above, unknown ones included, counts as free.
    default:
      return engine::ParticleSystem::PositionType::FREE;
  }
}

}  // namespace

QKPObjectAssetParticles* QKPObjectAssetParticles::create(const std::shared_ptr<QKModelObjectParticles>& model) {
  auto* particles = new QKPObjectAssetParticles(model);
  particles->init();
  particles->autorelease();
  return particles;
}

QKPObjectAssetParticles::QKPObjectAssetParticles(const std::shared_ptr<QKModelObjectParticles>& model)
    : QKPObjectAsset(model) {
  setObjectKind(kKindDecoration);
  setVelocityDriven(true);
  // Without a model the emitter list stays empty and the loops over it do nothing.
  if (!model) return;
  for (const std::shared_ptr<QKModelObjectParticlesEmitter>& emitter : model->emitters()) createEmitter(emitter);
}

QKPObjectAssetParticles::~QKPObjectAssetParticles() {
  // Systems under the game field are not children of this object and would outlive it there, so
  // each is removed explicitly.
  for (EmitterEntry& entry : emitters_) entry.system->removeFromParentAndCleanup(true);
  emitters_.clear();
}

void QKPObjectAssetParticles::createEmitter(const std::shared_ptr<QKModelObjectParticlesEmitter>& model) {
  if (!model) return;
  std::shared_ptr<QKModelSpriteContainer> sprite = model->textureModel();
  engine::Texture2D* texture = sprite ? sprite->textureAt(0) : nullptr;
  // An emitter without a texture is left out, so emitters_ can be shorter than the model's list
  // and its indices need not match.
  if (texture == nullptr) return;
  engine::RefPtr<Emitter> system(new Emitter());
  system->release();  // the RefPtr keeps the one reference
  const int total = static_cast<int>(model->totalParticlesAsInt());
  if (!system->initWithTotalParticles(total)) {
    debugLog("QKPObjectAssetParticles::createEmitter - unable to init emitter");
    return;
  }
  system->setEmitterMode(engine::ParticleSystem::Mode::GRAVITY);
  system->setDuration(engine::ParticleSystem::DURATION_INFINITY);
  EmitterEntry entry{model, system};
  // Attached with the game field known at this moment; setGameField attaches it again when that
  // changes.
  attachEmitter(entry);
  system->setTexture(texture);
  if (system->getTotalParticles() != total) system->setTotalParticles(total);
  system->setEmissionRate(model->emissionRate());
  system->setBlendAdditive(model->blendAdditive());
  system->setPosition(model->position(0.0f, 0));
  // The attribute's variable part becomes the spread of the emission point around the position.
  if (const auto* position = model->findAttributeOfType<QKAttributePoint>("Position")) {
    system->setPosVar(position->variableValue());
  }
  system->setRotation(model->rotation(0.0f, 0));
  system->setLocalZOrder(model->zDepth());
  const engine::Vec2 scale = model->scale(0.0f, 0);
  system->setScaleX(scale.x);
  system->setScaleY(scale.y);
  system->setLife(model->life());
  system->setLifeVar(model->lifeVariable());
  system->setAngle(model->angle());
  system->setAngleVar(model->angleVariable());
  system->setStartSize(model->startSize());
  system->setStartSizeVar(model->startSizeVariable());
  system->setEndSize(model->endSize());
  system->setEndSizeVar(model->endSizeVariable());
  system->setStartSpin(model->startSpin());
  system->setStartSpinVar(model->startSpinVariable());
  system->setEndSpin(model->endSpin());
  system->setEndSpinVar(model->endSpinVariable());
  system->setGravity(model->gravity());
  system->setSpeed(model->speed());
  system->setSpeedVar(model->speedVariable());
  system->setRadialAccel(model->radialAcceleration());
  system->setRadialAccelVar(model->radialAccelerationVariable());
  // Starts at full strength; setOpacityValue later applies its factor to the model's colours, not
  // to these.
  colourEmitter(entry, 1.0f);
  system->setPositionType(particlesPositionType(model->positionType()));
  system->setVisible(!model->hidden());
  // Takes the system off the engine's scheduler, which would otherwise advance it in addition to
  // the calls made through its parent or owner.
  system->unscheduleUpdate();
  emitters_.push_back(std::move(entry));
}

void QKPObjectAssetParticles::attachEmitter(const EmitterEntry& entry) {
  // Detaches without cleanup because the system is about to be added again; the RefPtr in the
  // entry keeps it alive while it has no parent.
  entry.system->removeFromParentAndCleanup(false);
  entry.system->setUnderGameField(gameField() != nullptr);
  if (gameField() != nullptr) {
    // The depth given here is provisional: the next update sets the final order. Under the object
    // no such correction is needed.
    reorderEmitters_ = true;
    gameField()->addChild(entry.system.get(), worldDepth());
  } else {
    addChild(entry.system.get(), getLocalZOrder());
    entry.system->setPosition(entry.model->position(0.0f, 0));
  }
}

void QKPObjectAssetParticles::colourEmitter(const EmitterEntry& entry, float factor) {
  const QKModelObjectParticlesEmitter& model = *entry.model;
  // The model's colour ramp is sampled at its two ends, 0 for a particle's birth and 1 for its
  // death, and the variations likewise.
  entry.system->setStartColor(scaledColour(model.colorAt(0.0f), factor));
  entry.system->setEndColor(scaledColour(model.colorAt(1.0f), factor));
  entry.system->setStartColorVar(scaledColour(model.colorVariationAt(0.0f), factor));
  entry.system->setEndColorVar(scaledColour(model.colorVariationAt(1.0f), factor));
}

engine::Vec2 QKPObjectAssetParticles::positionInGameField(const QKModelObjectParticlesEmitter& model) const {
  // Goes from the object's space through world space into the field's, so the object's own
  // movement, rotation and scale count. It needs a game field; both callers return earlier without
  // one.
  return gameField()->convertToNodeSpace(convertToWorldSpace(model.position(0.0f, 0)));
}

void QKPObjectAssetParticles::setGameField(engine::Node* gameField) {
  // The base call comes first because attachEmitter reads gameField() to choose the new parent. A
  // null field brings the systems back under the object.
  QKPObjectAsset::setGameField(gameField);
  for (const EmitterEntry& entry : emitters_) attachEmitter(entry);
}

void QKPObjectAssetParticles::setOpacityValue(float factor) {
  QKPObjectAsset::setOpacityValue(factor);
  for (const EmitterEntry& entry : emitters_) colourEmitter(entry, factor);
}

void QKPObjectAssetParticles::setVisible(bool visible) {
  QKPObjectAsset::setVisible(visible);
  // Without a field the systems are children and are hidden along with the object.
  if (gameField() == nullptr) return;
  for (const EmitterEntry& entry : emitters_) {
    entry.system->setPosition(positionInGameField(*entry.model));
    // Only the rate changes, not the system's visibility, so particles already in the air live on.
    // Showing the object restores the model's rate.
    entry.system->setEmissionRate(visible ? entry.model->emissionRate() : 0.0f);
    // A step of zero time runs the system with the new position and rate without ageing its
    // particles.
    entry.system->advance(0.0f);
  }
}

void QKPObjectAssetParticles::resume() {
  QKPObjectAsset::resume();
  for (const EmitterEntry& entry : emitters_) entry.system->resetSystem();
}

void QKPObjectAssetParticles::stop() {
  for (const EmitterEntry& entry : emitters_) entry.system->stopSystem();
}

void QKPObjectAssetParticles::compensateParentScale() {
  // Animation objects in between are passed over, and their scale is not counted; the first other
  // ancestor decides. Directly under a layer, or with no such ancestor, the scale is left alone.
  engine::Node* ancestor = getParent();
  while (dynamic_cast<QKPAnimationObject*>(ancestor) != nullptr) ancestor = ancestor->getParent();
  if (ancestor == nullptr || dynamic_cast<engine::Layer*>(ancestor) != nullptr) return;
  const float s = std::min(std::fabs(ancestor->getScaleX()), std::fabs(ancestor->getScaleY()));
  // A parent scale of 2 gives 0.5 and one of 0.5 gives 1.5. The second form avoids a division, so
  // a scale of 0 gives 2 rather than infinity.
  const float f = s >= 1.0f ? 1.0f / s : 2.0f - s;
  // A mirrored ancestor is answered with a negative factor, so the two flips cancel.
  setScaleX(ancestor->getScaleX() < 0.0f ? -f : f);
  setScaleY(ancestor->getScaleY() < 0.0f ? -f : f);
}

void QKPObjectAssetParticles::update(float dt) {
  if (reorderEmitters_) {
    reorderEmitters_ = false;
    const int depth = worldDepth();
    // An object with local order 0 puts its particles one step behind its world depth: depth 5
    // gives 4, while local order 2 leaves 5. Runs once after each attachment to a field.
    const int z = depth - (getLocalZOrder() == 0 ? 1 : 0);
    for (const EmitterEntry& entry : emitters_) entry.system->setLocalZOrder(z);
  }
  if (gameField() == nullptr) compensateParentScale();
  QKPObjectAsset::update(dt);
  if (gameField() == nullptr) return;
  for (const EmitterEntry& entry : emitters_) {
    // The position is set before the step so that new particles appear where the object is now.
    entry.system->setPosition(positionInGameField(*entry.model));
    entry.system->advance(dt);
  }
}
