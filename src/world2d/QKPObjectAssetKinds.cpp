/*
 * Builds units and power-ups from their models, gives them their first sprite and decides how
 * units react to contacts. A unit's constructor translates the model's text settings into flags
 * and speeds, and createBody picks the Box2D body type from them. On contact, onBeginContact asks
 * meetsSolid whether the other object blocks the unit; if not, its id goes into passThroughIds_.
 * onPreSolve reads that list to switch the contact off, and onContactHook takes the id out again.
 */
#include "world2d/QKPObjectAssetKinds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/2d/Sprite.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPWorldChanges.h"

namespace {

// The destroy mode of a unit's "Destroy Type".
int destroyModeOf(const std::string& type) {
  if (type == "kDestroyCollision") return QKPObjectAsset::kDestroyCollision;
  if (type == "kDestroyEnemyCollision") return QKPObjectAsset::kDestroyEnemyCollision;
  if (type == "kDestroyAllCollision") return QKPObjectAsset::kDestroyAllCollision;
  // An unknown or empty name also ends here, so such a unit has no destroy mode.
  return QKPObjectAsset::kDestroyNo;
}

int objectTypeOf(const std::string& type) {
  if (type == "kPlatformObjectType") return 1;
  if (type == "kEnemyObjectType") return 2;
  if (type == "kDecorationObjectType") return 3;
  return 0;
}

// The shared tail of the create methods. The object is handed over autoreleased, so a caller that
// wants to keep it must hold its own reference.
template <class T, class Model>
T* made(T* object) {
  object->init();
  object->autorelease();
  addAssetSprite(*object);
  return object;
}

// The animation an asset object shows at rest: a character's default one, a unit's or a
// power-up's idle one.
std::shared_ptr<QKModelAnimation> restingAnimation(const std::shared_ptr<QKModelObject>& model) {
  if (auto character = modelCastExact<QKModelObjectAssetCharacter>(model)) return character->assetDefaultAnimation();
  if (auto unit = modelCastExact<QKModelObjectAssetUnit>(model)) return unit->assetIdleAnimation();
  if (auto powerup = modelCastExact<QKModelObjectAssetPowerup>(model)) return powerup->assetIdleAnimation();
  return {};
}

// The sprite container of the animation's first frame that shows one.
std::shared_ptr<QKModelSpriteContainer> firstFrameContainer(const std::shared_ptr<QKModelAnimation>& animation) {
  if (!animation) return {};
  // Frames without a sprite are skipped, so the look may come from a later frame than the first.
  for (const std::shared_ptr<QKModelObject>& frame : animation->objects()) {
    if (std::shared_ptr<QKModelSpriteContainer> container = frame->displaySprite()) return container;
  }
  return {};
}

}  // namespace

// Tries the model's own display sprite first, then the resting animation. With neither, or with an
// empty container, the object simply gets no child.
void addAssetSprite(QKPObjectAsset& object) {
  std::shared_ptr<QKModelObject> model = object.model();
  std::shared_ptr<QKModelSpriteContainer> container = model ? model->displaySprite() : nullptr;
  // A loaded asset knows its look only through its resting animation's frames.
  if (!container) container = firstFrameContainer(restingAnimation(model));
  if (!container || container->sprites().empty()) return;
  if (engine::Sprite* sprite = container->getSprite(1.0f, true)) {
    object.addChild(sprite);
    sprite->release();  // getSprite's own reference: the object holds the sprite now
  }
}

// --- Unit ---

QKPObjectAssetUnit::QKPObjectAssetUnit(const std::shared_ptr<QKModelObjectAssetUnit>& model)
    : QKPObjectAsset(model), unitModel_(model) {
  setObjectKind(kKindUnit);
  if (!model) return;
  setCollides(model->collisionType() == "kCharacterCollision" ? 1 : 0);
  setDestroyMode(destroyModeOf(model->destroyType()));
  setObjectType(objectTypeOf(model->objectType()));
  setVelocity(model->linearVelocity());
  setAngularSpeed(model->angularVelocity());
  // Any movement type other than physics, an empty one included, makes the unit velocity-driven.
  setVelocityDriven(model->movementType() != "kMovementPhysics");
}

QKPObjectAssetUnit* QKPObjectAssetUnit::create(const std::shared_ptr<QKModelObjectAssetUnit>& model) {
  return made<QKPObjectAssetUnit, QKModelObjectAssetUnit>(new QKPObjectAssetUnit(model));
}

void QKPObjectAssetUnit::createBody(b2World* world, bool allowSkip) {
  QKPObjectAsset::createBody(world, allowSkip);
  if (body_ == nullptr) return;
  // Physics units must be dynamic to answer forces. A velocity-driven unit becomes kinematic only
  // if it starts with some speed; otherwise the type chosen by the base stays.
  if (!isVelocityDriven()) {
    body_->SetType(b2_dynamicBody);
  } else if (velocity().length() > 0.0f || angularSpeed() != 0.0f) {
    body_->SetType(b2_kinematicBody);
  }
}

void QKPObjectAssetUnit::onBeginContact(QKPObject* other, b2Contact* contact, int realContact) {
  if (other == nullptr || !isVisible() || !other->isVisible()) return;
  if (other->state() == kStateDestroyed || other->state() == QKPObject::kStateRemoved) return;
  QKPObjectAsset::onBeginContact(other, contact, realContact);
  auto* asset = dynamic_cast<QKPObjectAsset*>(other);
  // One side with a destroy mode is enough for damage to be worked out for the pair.
  if (asset != nullptr && (destroyMode() != kDestroyNo || asset->destroyMode() != kDestroyNo)) {
    applyDamage(this, asset);
  }
  if (collidesFlag() == 0 || body_ == nullptr) return;
  engine::Vec2 normal;
  if (contact != nullptr) {
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    b2Vec2 n = manifold.normal;
    // Box2D's normal points from fixture A to fixture B. Flipping it when this unit is B makes it
    // point from the unit to the other object in both cases, and the next step turns it into the
    // unit's own axes.
    if (contact->GetFixtureB()->GetBody() == body_) n = -n;
    const b2Vec2 local = b2MulT(b2Rot(body_->GetAngle()), n);
    normal = engine::Vec2(local.x, local.y);
  }
  if (realContact != 0) {
    groundFlag_ = meetsSolid(*other, normal);
    // Box2D reports the begin of a contact before its first pre-solve, so the id is already listed
    // when onPreSolve looks for it.
    if (!groundFlag_ && other->model()) passThroughIds_.push_back(other->model()->id());
  }
}

// Undoes what onBeginContact recorded: the ground flag is set again and a single entry of the id
// is erased, matching the single entry added per contact.
void QKPObjectAssetUnit::onContactHook(QKPObject* other, b2Contact* contact) {
  groundFlag_ = true;
  if (contact != nullptr) contact->SetEnabled(true);
  if (other == nullptr || !other->model()) return;
  auto found = std::find(passThroughIds_.begin(), passThroughIds_.end(), other->model()->id());
  if (found != passThroughIds_.end()) passThroughIds_.erase(found);
}

void QKPObjectAssetUnit::onPreSolve(QKPObject* other, b2Contact* contact, const b2Manifold* /*oldManifold*/) {
  if (other == nullptr || contact == nullptr) return;
  if (other->model() &&
      std::find(passThroughIds_.begin(), passThroughIds_.end(), other->model()->id()) != passThroughIds_.end()) {
    // Box2D enables a contact again at each update, so this has to be repeated for as long as the
    // id is listed.
    contact->SetEnabled(false);
  }
  // A unit carried by its parent, or moved by its own velocity, must not be pushed away by that
  // parent.
  if ((followsParentFlag() || isVelocityDriven()) && getParent() == other) contact->SetEnabled(false);
}

// True means the contact blocks. Only the unit's own one-way vector counts; without it, or without
// a shape on either side, everything is solid.
bool QKPObjectAssetUnit::meetsSolid(const QKPObject& other, engine::Vec2 normal) const {
  std::shared_ptr<QKModelPolygon> own = unitModel_ ? unitModel_->collisionShape() : nullptr;
  std::shared_ptr<QKModelPolygon> theirs = other.model() ? other.model()->collisionShape() : nullptr;
  if (!own || !theirs || own->oneWayCollisionVector().length() == 0.0f) return true;
  engine::Vec2 way = own->oneWayCollisionVector();
  // A tiny component can flip the angle: (-1, -1e-8) gives about -pi, while (-1, 0) gives pi.
  if (std::fabs(way.x) <= FLT_EPSILON) way.x = 0.0f;
  if (std::fabs(way.y) <= FLT_EPSILON) way.y = 0.0f;
  const float a = std::atan2(way.y, way.x);
  // Without a contact normal, the direction opposite to the other body's motion stands in for it.
  if (normal.length() == 0.0f && other.body() != nullptr && body_ != nullptr) {
    const b2Vec2 local = b2MulT(b2Rot(body_->GetAngle()), -other.body()->GetLinearVelocity());
    normal = engine::Vec2(local.x, local.y).getNormalized();
  }
  const float b = std::atan2(normal.y, normal.x);
  constexpr float kQuarterTurn = 1.570796f;
  // Solid while the normal is less than a quarter turn from the one-way vector. For a vector of
  // (0, 1), a is about 1.57: a normal of (0, 1) blocks, while (0, -1) gives -1.57, below a - 1.57
  // = 0, and passes.
  return !(b >= a + kQuarterTurn || b <= a - kQuarterTurn);
}

// --- Power-up ---

QKPObjectAssetPowerup::QKPObjectAssetPowerup(const std::shared_ptr<QKModelObjectAssetPowerup>& model)
    : QKPObjectAsset(model), powerupModel_(model) {
  setObjectKind(kKindPowerup);
}

QKPObjectAssetPowerup* QKPObjectAssetPowerup::create(const std::shared_ptr<QKModelObjectAssetPowerup>& model) {
  return made<QKPObjectAssetPowerup, QKModelObjectAssetPowerup>(new QKPObjectAssetPowerup(model));
}

const std::string& QKPObjectAssetPowerup::powerupType() const {
  // Static because the method returns a reference, which must outlive the call.
  static const std::string none;
  return powerupModel_ ? powerupModel_->assetPowerupType() : none;
}
