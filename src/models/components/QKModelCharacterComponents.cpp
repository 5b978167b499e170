/*
 * Resolves the animations and the sound that the character icon and health components refer to;
 * each getter asks its attribute anew and keeps no copy here, so a changed reference is seen at
 * the next call.
 */
#include "models/components/QKModelCharacterComponents.h"

#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"

std::shared_ptr<QKModelAnimation> QKModelComponentCharacterIcon::regularIcon() const {
  return attr<"Regular Icon">()->referencedModel();
}

std::shared_ptr<QKModelAnimation> QKModelComponentCharacterIcon::lockedIcon() const {
  return attr<"Locked Icon">()->referencedModel();
}

std::shared_ptr<QKModelAnimation> QKModelComponentCharacterIcon::selectedIcon() const {
  return attr<"Selected Icon">()->referencedModel();
}

std::shared_ptr<QKModelAnimation> QKModelComponentHealth::takingDamageAnimation() const {
  return attr<"Taking Damage Anim.">()->referencedModel();
}

std::shared_ptr<QKModelSound> QKModelComponentHealth::takingDamageSound() const {
  return attr<"Taking Damage Sound">()->referencedModel();
}
