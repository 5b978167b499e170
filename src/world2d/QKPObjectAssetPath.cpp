/*
 * Captures nearby objects and steers their physics bodies from point to point. Each update first
 * adds records to captured_, then steers every record and lets go of those marked for release. The
 * records hold raw pointers, so a destroy listener on each object removes its record before the
 * pointer goes stale. release undoes what the capture changed, and releaseAll does so for all
 * records when the path is destroyed, cleaned up or deleted.
 */
#include "world2d/QKPObjectAssetPath.h"

#include <algorithm>
#include <cmath>

#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectAsset.h"
#include "world2d/QKPWorldChanges.h"

namespace {

constexpr char kPathModeLoop[] = "kPlayModeLoop";
constexpr char kPathModePingPong[] = "kPlayModePingPong";
constexpr char kPathTargetCharacter[] = "kCharacter";
constexpr char kPathTargetAssets[] = "kAssets";
constexpr char kPathFlip[] = "kFlip";
// Shorter differences are left as they are rather than normalised.
constexpr float kPathEpsilon = 1.1920929e-7f;
// How far beyond its search radius an object may drift before it is let go.
constexpr float kPathFarFactor = 1.1f;
// Turning speed per radian of error: 0.2 radians off gives 2 radians per second.
constexpr float kPathTurnRate = 10.0f;

}  // namespace

QKPObjectAssetPath* QKPObjectAssetPath::create(const std::shared_ptr<QKModelObjectPath>& model) {
  auto* path = new QKPObjectAssetPath(model);
  path->init();
  path->autorelease();
  return path;
}

QKPObjectAssetPath::QKPObjectAssetPath(const std::shared_ptr<QKModelObjectPath>& model)
    : QKPObjectAsset(model), pathModel_(model) {
  setObjectKind(kKindLogic);
  if (!model) return;
  // Any other text keeps the member defaults: a single run, and below, every kind of object.
  if (model->playMode() == kPathModeLoop) {
    playMode_ = kPlayLoop;
  } else if (model->playMode() == kPathModePingPong) {
    playMode_ = kPlayPingPong;
  }
  if (model->affectedAsset() == kPathTargetCharacter) {
    targetKind_ = kTargetCharacter;
  } else if (model->affectedAsset() == kPathTargetAssets) {
    targetKind_ = kTargetAssets;
  }
  objectAsset_ = model->objectAssetId();
  flips_ = model->imageTransition() == kPathFlip;
}

// The listeners on captured objects hold this pointer, so they have to be removed before the path
// is gone.
QKPObjectAssetPath::~QKPObjectAssetPath() { releaseAll(); }

engine::Vec2 QKPObjectAssetPath::pathPoint(int index) const {
  const std::vector<engine::Vec2>& points = pathModel_->points();
  if (index < 0 || index >= static_cast<int>(points.size())) return getPosition();
  // Points are stored relative to the path: point (50, 0) of a path at (100, 100) is (150, 100).
  return points[static_cast<std::size_t>(index)] + getPosition();
}

void QKPObjectAssetPath::createBody(b2World* /*world*/, bool /*allowSkip*/) { setBody(nullptr); }

engine::Rect QKPObjectAssetPath::activationRect() const {
  const engine::Vec2 position = getPosition();
  engine::Rect rect(position.x - 20.0f, position.y - 20.0f, 40.0f, 40.0f);
  if (!pathModel_) return rect;
  for (const engine::Vec2& point : pathModel_->points()) {
    // With the path at (100, 100) and one point (50, 0), the square from (80, 80) to (120, 120) is
    // joined with the one from (155, 105) to (165, 115), giving a rectangle 85 wide and 40 high.
    rect = rect.unionWithRect(engine::Rect(point.x + 5.0f + position.x, point.y + 5.0f + position.y, 10.0f, 10.0f));
  }
  return rect;
}

void QKPObjectAssetPath::update(float dt) {
  QKPObjectAsset::update(dt);
  if (gameField() == nullptr || !pathModel_) return;
  captureNearObjects();
  moveCaptured();
}

void QKPObjectAssetPath::setState(int state) {
  QKPObjectAsset::setState(state);
  if (state == QKPObject::kStateDestroyed) releaseAll();
}

void QKPObjectAssetPath::cleanup() {
  releaseAll();
  QKPObjectAsset::cleanup();
}

bool QKPObjectAssetPath::takes(const QKPObjectAsset& object) const {
  if (targetKind_ == kTargetCharacter) return (object.objectKind() & kKindCharacter) != 0;
  if (targetKind_ != kTargetAssets) return true;
  if ((object.objectKind() & kKindUnit) == 0) return false;
  // A negative id accepts any unit. Otherwise the object's model must lead to an asset with the
  // same id; an object without one is refused.
  if (objectAsset_ < 0) return true;
  std::shared_ptr<QKModelObjectAsset> placed = modelCast<QKModelObjectAsset>(object.model());
  std::shared_ptr<QKModelAsset> asset = placed ? placed->asset() : nullptr;
  return asset && asset->id() == static_cast<std::uint32_t>(objectAsset_);
}

void QKPObjectAssetPath::captureNearObjects() {
  const engine::Vec2 position = getPosition();
  const float radius = pathModel_->searchRadius();
  for (engine::Node* child : gameField()->getChildren()) {
    auto* object = dynamic_cast<QKPObjectAsset*>(child);
    if (object == nullptr || object == this || !takes(*object)) continue;
    if (object->state() == QKPObject::kStateDestroyed || object->state() == QKPObject::kStateRemoved) continue;
    // Measured from the path's own position, not from its points, so an object near a later point
    // alone is not taken.
    if (object->getPosition().distance(position) > radius) continue;
    // The flag marks an object already held, by this path or another, so no two paths steer the
    // same body. Without a body there is nothing to steer.
    if ((object->objectKind() & kKindOnPath) != 0 || object->body() == nullptr) continue;
    object->body()->SetGravityScale(0.0f);
    // Drops the record when the object is destroyed, so no later update uses its pointer.
    object->addListener(kListenerDestroyed, this, [this](QKPObjectAsset* self, QKPObject* /*other*/) {
      captured_.erase(std::remove_if(captured_.begin(), captured_.end(),
                                     [self](const Capture& record) { return record.object == self; }),
                      captured_.end());
    });
    object->setObjectKind(object->objectKind() | kKindOnPath);
    object->setActive(false);
    // The first target is the path's own position; the points follow once that is reached.
    captured_.push_back(Capture{object, 0, position, 1, false});
  }
}

void QKPObjectAssetPath::steer(Capture& record) {
  QKPObjectAsset& object = *record.object;
  b2Body* body = object.body();
  const QKModelObjectPath& model = *pathModel_;
  const engine::Vec2 position = object.getPosition();
  engine::Vec2 direction = record.target - position;
  // Right on the target the difference is almost zero, and normalising it would give no useful
  // direction.
  if (direction.length() >= kPathEpsilon) direction = direction.getNormalized();
  const float k = model.attractionForce() / 100.0f;
  const engine::Vec2 desired = direction * model.speed() * k;
  const b2Vec2& current = body->GetLinearVelocity();
  // Blends the old velocity with the wanted one. With a force of 25 and a speed of 200, k is 0.25;
  // a body moving at (100, 0) towards a target straight above gets (75, 50). A force of 100
  // replaces the velocity outright.
  QKPWorldChanges::setVelocity(body, b2Vec2((1.0f - k) * current.x + desired.x, (1.0f - k) * current.y + desired.y));
  if (model.imageDirection()) {
    const float angle = body->GetAngle();
    engine::Vec2 facing(std::cos(angle), std::sin(angle));
    // On the way back the image has been mirrored, so its front points against the body's angle.
    if (record.direction < 0 && flips_) facing = -facing;
    QKPWorldChanges::setAngularVelocity(body, facing.getAngle(desired) * kPathTurnRate);
  }

  const float distance = record.target.distance(position);
  // With a search radius of 100 an object is let go beyond 110, but only until a target has been
  // reached. After that, points may lie further apart than the radius.
  if (distance > model.searchRadius() * kPathFarFactor && releaseWhenFar_) record.release = true;
  if (distance >= kReachDistance) return;
  releaseWhenFar_ = false;
  const int count = static_cast<int>(model.points().size());
  // With three points, index counts 1, 2, 3 as they become targets, and reaching the third ends
  // the run. The index >= 1 test lets an empty list pass once through pathPoint, which answers
  // with the path's position. Backwards, the run ends after index -1, again the path's position.
  const bool atEnd = record.direction > 0 ? (record.index >= count && record.index >= 1) : record.index < 0;
  if (!atEnd) {
    if (record.direction > 0) {
      record.target = pathPoint(record.index);
      record.index += 1;
    } else {
      record.index -= 1;
      record.target = pathPoint(record.index);
    }
    return;
  }
  if (playMode_ == kPlayLoop) {
    // The body is not steered back but placed at the path's position, converted to physics units,
    // and then heads for the first point.
    record.index = 0;
    record.target = pathPoint(0);
    const engine::Vec2 start = getPosition() * kWorldScale;
    QKPWorldChanges::setTransform(body, b2Vec2(start.x, start.y), body->GetAngle());
  } else if (playMode_ == kPlayPingPong) {
    // Only the direction turns here; the target stays, so the next update picks the next one in
    // the new direction.
    record.direction = -record.direction;
    if (model.imageDirection() && flips_) object.setScaleX(-object.getScaleX());
  } else {
    // The velocity is cleared before the release, while the path still controls the body.
    if (!model.keepVelocity()) QKPWorldChanges::setVelocity(body, b2Vec2(0.0f, 0.0f));
    record.release = true;
  }
}

void QKPObjectAssetPath::moveCaptured() {
  for (Capture& record : captured_) {
    // A destroyed object or one without a body is skipped, since steer uses the body unchecked.
    if (record.object->state() != QKPObject::kStateDestroyed && record.object->body() != nullptr) steer(record);
  }
  releasing_.clear();
  // Marked records leave captured_ before release is called, so the list is already consistent
  // when the objects change state.
  auto keep = std::remove_if(captured_.begin(), captured_.end(), [this](const Capture& record) {
    if (record.release) releasing_.push_back(record.object);
    return record.release;
  });
  captured_.erase(keep, captured_.end());
  for (QKPObjectAsset* object : releasing_) release(object);
  releasing_.clear();
}

void QKPObjectAssetPath::release(QKPObjectAsset* object) {
  object->setObjectKind(object->objectKind() & ~kKindOnPath);
  object->setActive(true);
  // Gravity goes back to 1, whatever it was before the capture. The body may be gone by now, hence
  // the test.
  if (b2Body* body = object->body()) body->SetGravityScale(1.0f);
  object->removeListener(this);
}

void QKPObjectAssetPath::releaseAll() {
  std::vector<Capture> records;
  // Emptying captured_ first keeps the loop's own list untouched if a listener fires meanwhile,
  // and makes a second call do nothing, as when cleanup is followed by the destructor.
  records.swap(captured_);
  for (const Capture& record : records) release(record.object);
}
