/*
 * Presets how a placed unit moves, collides and is destroyed from its "Object Type", and tracks
 * its wake-up and spawner components. A change of type reaches attributeChanged, which has the
 * matching row of a fixed table written into the unit's attributes. The child callbacks keep two
 * cached pointers in step with the children, and the component getters read through them, falling
 * back to fixed values while a pointer is null.
 */
#include "models/QKModelObjectAssetKinds.h"

#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "package/QKModelController.h"

namespace {

// A bullet flies against the game direction, a character's bullet along it.
constexpr float kBulletSpeed = 20.0f;

}  // namespace

// Settings run in the listed order, each notifying its change; a bullet also gets its velocity
// and no spin.
struct QKBaseModelObjectAssetUnit::ObjectTypePreset {
  struct Setting {
    // A pointer to the attribute's getter, not to an attribute, so one shared table serves every
    // unit: applyObjectTypePreset binds it to its own unit with this->*.
    QKAttributeStringList* (QKBaseModelObjectAssetUnit::*attribute)() const;
    const char* value;
  };
  const char* objectType;
  // The order shows to observers: kPhysicsObjectType writes movement first, so an observer of its
  // collision change already reads kMovementPhysics, while kWheelObjectType writes movement last.
  std::vector<Setting> settings;
  bool isBullet;
  float bulletVelocityX;
};

const std::vector<QKBaseModelObjectAssetUnit::ObjectTypePreset>& QKBaseModelObjectAssetUnit::objectTypePresets() {
  using U = QKBaseModelObjectAssetUnit;
  constexpr auto collision = &U::attr<"Collision Type">;
  constexpr auto destroy = &U::attr<"Destroy Type">;
  constexpr auto movement = &U::attr<"Movement Type">;
  static const std::vector<ObjectTypePreset> presets = {
      {"kDecorationObjectType",
       {{collision, "kNoCollision"}, {destroy, "kDestroyNo"}, {movement, "kMovementLinear"}},
       false,
       0.0f},
      {"kPlatformObjectType",
       {{collision, "kCharacterCollision"}, {destroy, "kDestroyNo"}, {movement, "kMovementLinear"}},
       false,
       0.0f},
      {"kPhysicsObjectType",
       {{movement, "kMovementPhysics"}, {collision, "kCharacterCollision"}, {destroy, "kDestroyNo"}},
       false,
       0.0f},
      {"kEnemyObjectType",
       {{collision, "kCharacterCollision"}, {destroy, "kDestroyCollision"}, {movement, "kMovementLinear"}},
       false,
       0.0f},
      {"kBulletObjectType",
       {{collision, "kNoCollision"}, {destroy, "kDestroyCollision"}, {movement, "kMovementLinear"}},
       true,
       -kBulletSpeed},
      {"kBulletCharacterObjectType",
       {{collision, "kNoCollision"}, {destroy, "kDestroyEnemyCollision"}, {movement, "kMovementLinear"}},
       true,
       kBulletSpeed},
      {"kWheelObjectType",
       {{collision, "kCharacterCollision"}, {destroy, "kDestroyNo"}, {movement, "kMovementPhysics"}},
       false,
       0.0f},
  };
  return presets;
}

void QKBaseModelObjectAssetUnit::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  QKModelObjectAsset::attributeChanged(attribute, changeKind);
  // Whatever the preset's own writes send back here names another attribute, so they start no
  // preset inside a preset.
  if (attribute == attr<"Object Type">()) applyObjectTypePreset();
}

void QKBaseModelObjectAssetUnit::applyObjectTypePreset() {
  // Read once: the settings below notify, and observers may change the type meanwhile.
  const std::string type = objectType();
  for (const ObjectTypePreset& preset : objectTypePresets()) {
    if (type != preset.objectType) continue;
    for (const ObjectTypePreset::Setting& setting : preset.settings) {
      (this->*setting.attribute)()->setValue(setting.value, false);
    }
    // A bullet row writes (-20, 0) or (20, 0). Other types leave the velocities alone, so a unit
    // switched from kBulletObjectType to kEnemyObjectType keeps the bullet's.
    if (preset.isBullet) {
      setLinearVelocity(engine::Vec2(preset.bulletVelocityX, 0.0f));
      attr<"Angular Velocity">()->setValue(0.0f, false);
    }
    return;
  }
}

void QKBaseModelObjectAssetUnit::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModelObjectAsset::childAdded(child);
  // setSpawnerEnabled counts on this: it only adds the child and leaves spawnerModel_ to be set
  // here.
  if (std::shared_ptr<QKModelComponentWakeup> wakeup = modelCastExact<QKModelComponentWakeup>(child)) {
    wakeupModel_ = std::move(wakeup);
  } else if (std::shared_ptr<QKModelComponentSpawner> spawner = modelCastExact<QKModelComponentSpawner>(child)) {
    spawnerModel_ = std::move(spawner);
  }
}

void QKBaseModelObjectAssetUnit::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModelObjectAsset::childRemoved(child);
  // Compared by identity, so removing a component that a later one has replaced leaves the later
  // one cached.
  if (child == wakeupModel_) {
    wakeupModel_.reset();
  } else if (child == spawnerModel_) {
    spawnerModel_.reset();
  }
}

void QKBaseModelObjectAssetUnit::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModelObjectAsset::childrenRemoved(children);
  // The list is not searched, so this call must mean that no component child is left.
  wakeupModel_.reset();
  spawnerModel_.reset();
}

void QKBaseModelObjectAssetUnit::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKModelObjectAsset::collectHeldModels(held);
  if (wakeupModel_) held.push_back(wakeupModel_.get());
  if (spawnerModel_) held.push_back(spawnerModel_.get());
}

std::string QKBaseModelObjectAssetUnit::wakeUpType() const {
  // Returned by value because the fallback is a literal, with no stored string to refer to.
  return wakeupModel_ ? wakeupModel_->wakeUp() : "kNoWakeup";
}

// "kNoWakeup" here too, not "kNoSleep": a text that names no sleep rule, so a unit without the
// component never falls asleep either way.
std::string QKBaseModelObjectAssetUnit::sleepType() const { return wakeupModel_ ? wakeupModel_->sleep() : "kNoWakeup"; }

float QKBaseModelObjectAssetUnit::wakeupDistance() const {
  return wakeupModel_ ? wakeupModel_->wakeupDistance() : 0.0f;
}

float QKBaseModelObjectAssetUnit::sleepDistance() const { return wakeupModel_ ? wakeupModel_->sleepDistance() : 0.0f; }

// Each call may draw another value, so a caller that needs one rate for several steps must keep
// the result.
float QKBaseModelObjectAssetUnit::spawnRate() const { return spawnerModel_ ? spawnerModel_->randomSpawnRate() : 1.0f; }

std::string QKBaseModelObjectAssetUnit::spawnAction() const {
  return spawnerModel_ ? spawnerModel_->spawnAction() : std::string();
}

void QKBaseModelObjectAssetUnit::setSpawnAction(const std::string& action) {
  if (spawnerModel_) spawnerModel_->setSpawnAction(action);
}

void QKBaseModelObjectAssetUnit::setSpawnRate(float rate) {
  if (spawnerModel_) spawnerModel_->setSpawnRate(rate);
}

void QKBaseModelObjectAssetUnit::setSpawnerEnabled(bool enabled) {
  if (!enabled) {
    removeChild(spawnerModel_, false);
    return;
  }
  // A second spawner would take over spawnerModel_ while the first stayed among the children, so
  // enabling twice adds nothing.
  if (hasSpawner()) return;
  addChild(QKModelController::getInstance()->createModel<QKModelComponentSpawner>(), false);
}
