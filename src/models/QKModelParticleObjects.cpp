/*
 * Keeps the particles object's emitter list in step with its children, and turns an emitter's
 * stored attributes into values the engine's particle system can take. The child notifications go
 * to the base class first and then to the list, which picks out the emitters itself.
 */
#include "models/QKModelParticleObjects.h"

#include <cstdint>

#include "models/QKModelSpriteContainers.h"

// --- particles object ---------------------------------------------------------------------------

void QKBaseModelObjectParticles::childAdded(const std::shared_ptr<QKModel>& child) {
  QKAttributeLevel::childAdded(child);
  emitters_.childAdded(child);
}

void QKBaseModelObjectParticles::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKAttributeLevel::childRemoved(child);
  emitters_.childRemoved(child);
}

void QKBaseModelObjectParticles::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKAttributeLevel::childrenRemoved(children);
  // Empties the list without looking at `children`, so this notification has to mean that no child
  // is left.
  emitters_.clear();
}

void QKBaseModelObjectParticles::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKAttributeLevel::collectHeldModels(held);
  emitters_.appendModelsTo(held);
}

// --- emitter ------------------------------------------------------------------------------------

QKModelObjectParticlesEmitter::QKModelObjectParticlesEmitter(const std::string& name) : QKModelKind(name) {
  // Copies do not run these steps; their attributes come from the source.
  attr<"Texture">()->setExcludedFromAtlas(true);
  attr<"Color">()->addStop(0.0f, engine::Color4F(1.0f, 1.0f, 1.0f, 1.0f), true);
  attr<"Color">()->addStop(1.0f, engine::Color4F(0.0f, 0.0f, 0.0f, 1.0f), true);
  attr<"Color Variation">()->addStop(0.0f, engine::Color4F(0.0f, 0.0f, 0.0f, 0.0f), true);
  attr<"Color Variation">()->addStop(1.0f, engine::Color4F(0.0f, 0.0f, 0.0f, 0.0f), true);
}

std::shared_ptr<QKModelSpriteContainer> QKModelObjectParticlesEmitter::textureModel() const {
  return attr<"Texture">()->sprite();
}

std::uint32_t QKModelObjectParticlesEmitter::totalParticlesAsInt() const {
  // A pack may hold any float: converting one outside the unsigned range is undefined.
  const float total = attr<"Total Particles">()->value();
  // Written as a negated comparison so that NaN, which compares false, also ends here.
  if (!(total > 0.0f)) return 0;
  // The bound is 2^32, since a float cannot hold UINT32_MAX exactly; infinity is caught too. Below
  // it the cast drops the fraction: 150.9 gives 150.
  if (total >= 4294967296.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(total);
}

int QKModelObjectParticlesEmitter::positionType() const {
  const std::string& type = attr<"Position Type">()->value();
  if (type == "kCCPositionTypeRelative") return kPositionTypeRelative;
  if (type == "kCCPositionTypeGrouped") return kPositionTypeGrouped;
  return kPositionTypeFree;
}
