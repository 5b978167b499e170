/*
 * Matches a model's exact class against a chain of tests and creates the runtime object that
 * belongs to it. Each outside call starts with an empty set of visited instances; an instance
 * model recurses into the model it refers to and then puts its own transform on the result.
 * Characters depend on the selection in the settings and power-ups on a random roll, while the
 * other classes go straight to their create function. Null is an ordinary result, so callers must
 * test for it.
 */
#include "world2d/QKPAssetFactory.h"

#include <unordered_set>

#include "app/input/QKPInputController.h"
#include "app/settings/QKPSettingsController.h"
#include "base/QKDebugLog.h"
#include "engine/base/Random.h"
#include "models/QKModelAssets.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelParticleObjects.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/QKModelWorldObjects.h"
#include "package/QKModelController.h"
#include "world2d/QKPObjectAssetKinds.h"

namespace {

QKPObject* createCharacter(const std::shared_ptr<QKModelObjectAssetCharacter>& model) {
  const int index = QKPSettingsController::getInstance()->selectedCharacter();
  const std::vector<std::shared_ptr<QKModelAssetCharacter>> characters =
      QKModelController::getInstance()->getModels<QKModelAssetCharacter>();
  // The placed model's scale is used to test the selected character's shape, because that
  // character stands in for the placed one at this size.
  const engine::Vec2 scale = model->scale(0.0f, 0);
  std::shared_ptr<QKModelObjectAssetCharacter> source = model;
  // An index outside the list, such as -1, or 3 with three characters, keeps the model's own
  // asset.
  if (index >= 0 && index < static_cast<int>(characters.size())) {
    const std::shared_ptr<QKModelAssetCharacter>& selected = characters[static_cast<std::size_t>(index)];
    if (!selected || !selected->hasUsableCollisionShape(scale.x, scale.y)) return nullptr;
    if (model->asset() != selected) {
      // The asset is changed on a clone, so the placed model keeps its own.
      source = modelCastExact<QKModelObjectAssetCharacter>(model->clone(true, false));
      if (!source) return nullptr;
      source->setAsset(selected);
    }
  } else if (!model->hasUsableCollisionShape()) {
    return nullptr;
  }
  // Every character object owns a private copy of its model.
  auto own = modelCastExact<QKModelObjectAssetCharacter>(source->clone(true, false));
  if (!own) return nullptr;
  QKPObjectAssetCharacter* character = QKPObjectAssetCharacter::create(own);
  QKPInputController::getInstance()->addCharacter(character);
  debugLog("character created");
  return character;
}

QKPObject* createPowerup(const std::shared_ptr<QKModelObjectAssetPowerup>& model) {
  const int chance = model->assetAppearanceChance();
  // A chance of 100 or more builds without drawing a number. Below that a roll is compared with
  // the chance: at chance 30 a roll of 30 still builds, while 31 returns null.
  if (chance < 100 && engine::rand15() % 100 > chance) return nullptr;
  return QKPObjectAssetPowerup::create(model);
}

QKPObject* createObject(const std::shared_ptr<QKModelObject>& model, std::unordered_set<const QKModel*>& instances) {
  if (!model) return nullptr;
  if (auto instance = modelCastExact<QKModelObjectInstance>(model)) {
    // An instance met again on the way leads round in a loop.
    if (!instances.insert(instance.get()).second) return nullptr;
    // With nested instances the inner transform is set first and the outer one then overwrites it;
    // the two are not added. An outer instance at (10, 0) around an inner one at (5, 0) leaves the
    // object at (10, 0).
    QKPObject* object = createObject(instance->reference(), instances);
    if (object == nullptr) return nullptr;
    object->setPosition(instance->position(0.0f, 0));
    object->setRotation(instance->rotation(0.0f, 0));
    const engine::Vec2 scale = instance->scale(0.0f, 0);
    object->setScaleX(scale.x);
    object->setScaleY(scale.y);
    // Called after the transform is set, once for each level of nested instances.
    if (auto* asset = dynamic_cast<QKPObjectAsset*>(object)) asset->onInstancePlaced();
    return object;
  }
  if (auto unit = modelCastExact<QKModelObjectAssetUnit>(model)) {
    return unit->obstacleAsset() ? QKPObjectAssetUnit::create(unit) : nullptr;
  }
  if (auto proxy = modelCastExact<QKModelObjectEntityProxy>(model)) return QKPObjectAssetUnitActor::create(proxy);
  if (auto character = modelCastExact<QKModelObjectAssetCharacter>(model)) return createCharacter(character);
  if (auto powerup = modelCastExact<QKModelObjectAssetPowerup>(model)) return createPowerup(powerup);
  if (auto logic = modelCastExact<QKModelObjectLogic>(model)) return QKPObjectAssetLogic::create(logic);
  if (auto path = modelCastExact<QKModelObjectPath>(model)) return QKPObjectAssetPath::create(path);
  if (auto light = modelCastExact<QKModelObjectLight>(model)) return QKPObjectAssetLight::create(light);
  if (auto trail = modelCastExact<QKModelObjectTrail>(model)) return QKPObjectAssetTrail::create(trail);
  if (auto flag = modelCastExact<QKModelObjectFlag>(model)) return QKPObjectAssetFlag::create(flag);
  if (auto mirror = modelCastExact<QKModelObjectMirror>(model)) return QKPObjectAssetMirror::create(mirror);
  if (auto teleport = modelCastExact<QKModelObjectTeleport>(model)) return QKPObjectAssetTeleport::create(teleport);
  if (auto gatekeeper = modelCastExact<QKModelObjectGatekeeper>(model)) {
    return QKPObjectAssetGatekeeper::create(gatekeeper);
  }
  if (auto jump = modelCastExact<QKModelObjectScreenJump>(model)) return QKPObjectAssetScreenJump::create(jump);
  if (auto particles = modelCastExact<QKModelObjectParticles>(model)) {
    return QKPObjectAssetParticles::create(particles);
  }
  // Derived classes end here too, since matches are exact; a new model class needs a line of its
  // own above.
  return nullptr;
}

}  // namespace

QKPObject* createObjectFromModel(const std::shared_ptr<QKModelObject>& model) {
  std::unordered_set<const QKModel*> instances;
  return createObject(model, instances);
}
