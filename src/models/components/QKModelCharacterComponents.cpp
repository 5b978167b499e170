#include "models/components/QKModelCharacterComponents.h"

#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"

QKBaseModelComponentCharacterGameplaySettings::QKBaseModelComponentCharacterGameplaySettings(const std::string& name)
    : QKModelComponent(name) {
  maxSpeedValue->setValue(engine::Vec2(27.0f, 0.0f), true);
  bounceForceValue->setValue(engine::Vec2(0.0f, 50.0f), true);
  jumpTimeoutValue->setValue(0.25f, true);
  groundThresholdValue->setValue(0.01f, true);
  rotationDragValue->setValue(1.0f, true);
  airDragValue->setValue(engine::Vec2(1.0f, 1.0f), true);
  forcedMovementValue->setValue(true, true);
}

std::shared_ptr<QKModelAnimation> QKModelComponentCharacterIcon::regularIcon() const {
  return regularIconValue->referencedModel();
}

std::shared_ptr<QKModelAnimation> QKModelComponentCharacterIcon::lockedIcon() const {
  return lockedIconValue->referencedModel();
}

std::shared_ptr<QKModelAnimation> QKModelComponentCharacterIcon::selectedIcon() const {
  return selectedIconValue->referencedModel();
}

std::shared_ptr<QKModelAnimation> QKModelComponentHealth::takingDamageAnimation() const {
  return takingDamageAnimationValue->referencedModel();
}

std::shared_ptr<QKModelSound> QKModelComponentHealth::takingDamageSound() const {
  return takingDamageSoundValue->referencedModel();
}
