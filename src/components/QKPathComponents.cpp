/*
 * Sends positions and distances taken from the scene's path, and draws copies of a sprite trailing
 * behind an entity. The level path and distance components reach the path through scenePathOf() at
 * each update and stay idle while there is none. The follow component does not use that path: it
 * records where its entity has been as a list of points, newest first, and spaces the copies along
 * it. Its init() has to find the sprite before copies can be added, while update() keeps the trail
 * either way.
 */
#include "components/QKPathComponents.h"

#include <algorithm>

#include "app/util/QKMathHelpers.h"
#include "components/QKComponentAnimation3D.h"
#include "engine/3d/Mesh.h"
#include "engine/renderer/Material.h"
#include "model/QKAttributeFundamental.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKSprite3D.h"

namespace {

constexpr float kPathComponentRadiansPerDegree = 0.017453292f;
// The camera flag of the 3D world's nodes.
constexpr unsigned short kFollowCopyCameraMask = 2;

}  // namespace

// The entity's scene decides when there is an entity, even if that scene is null; the component's
// own scene counts only without one.
QKScenePath* scenePathOf(const QKComponent& component) {
  QKScreenScene3D* scene = component.entity() != nullptr ? component.entity()->scene() : component.scene();
  return scene != nullptr ? scene->scenePath() : nullptr;
}

void QKComponentLevelPath::onVec3(QKBaseAttribute* input, const engine::Vec3& value) {
  if (matchesAttribute(input, "Position")) {
    positionOffset_ = value;
  } else if (matchesAttribute(input, "Rotation")) {
    rotationOffset_ = value;
  }
}

// Only the position starts from the path's anchor; the rotation sent is the offset alone. Going
// through a quaternion can bring back other angles than those received, for the same orientation.
void QKComponentLevelPath::update(float /*dt*/) {
  QKModelComponentLevelPath* model = typedModel();
  QKScenePath* path = scenePathOf(*this);
  if (model == nullptr || path == nullptr) return;
  const engine::Vec3 position = path->anchorPosition() + positionOffset_;
  const engine::Vec3 r = rotationOffset_ * kPathComponentRadiansPerDegree;
  const engine::Quaternion rotation = engine::Quaternion(engine::Vec3(1, 0, 0), r.x) *
                                      engine::Quaternion(engine::Vec3(0, 1, 0), r.y) *
                                      engine::Quaternion(engine::Vec3(0, 0, 1), r.z);
  sendVec3(model->attr<"Position Out">(), position);
  sendVec3(model->attr<"Rotation Out">(), quaternionToEulerDegrees(rotation));
}

void QKComponentDistance::update(float /*dt*/) {
  QKModelComponentDistance* model = typedModel();
  QKScenePath* path = scenePathOf(*this);
  if (model == nullptr || path == nullptr || reached_) return;
  // The start is measured at the first update that has a path, not at init.
  if (!started_) {
    start_ = path->pathDistanceOf(entity(), false);
    started_ = true;
  }
  // The path position has to rise past the start less the target: a start of 100 and a target of
  // 20 report once it is above 80. reached_ then ends the work, so true is sent once at most.
  if (path->pathPosition() <= start_ - model->attr<"Target">()->value()) return;
  reached_ = true;
  if (auto* reached = dynamic_cast<QKAttributeBool*>(attributeByName("Reached"))) sendBool(reached, true);
}

QKComponentFollow::~QKComponentFollow() { removeCopies(static_cast<int>(copies_.size())); }

void QKComponentFollow::init() {
  QKModelComponentFollow* model = typedModel();
  if (model == nullptr || owner() == nullptr || model->modelToCopy().empty()) return;
  auto* target = dynamic_cast<QKComponentAnimation3D*>(owner()->componentByName(model->modelToCopy()));
  if (target == nullptr || target->sprite() == nullptr) return;
  target_ = target;
  targetNode_ = target->sprite();
  // The original is hidden because the copies are shown in its place.
  targetNode_->setVisible(false);
  addCopies(model->copies());
}

void QKComponentFollow::addCopies(int count) {
  QKEntityCc* holder = entity();
  if (!target_ || holder == nullptr || holder->scene() == nullptr) return;
  for (int i = 0; i < count; ++i) {
    QKSprite3D* copy = target_->createCopyNode();
    if (copy == nullptr) return;
    copy->setScaleX(targetNode_->getScaleX());
    copy->setScaleY(targetNode_->getScaleY());
    copy->setScaleZ(targetNode_->getScaleZ());
    copy->setCameraMask(kFollowCopyCameraMask, true);
    if (engine::Mesh* mesh = copy->getMesh()) mesh->setTransparent(false);
    // Each copy gets its own clone, so a change to one copy's material leaves the others alone.
    if (engine::Material* material = targetNode_->getMaterial(0)) copy->setMaterial(material->clone());
    copies_.emplace_back(copy);
    // Added to the scene, not the entity, so a copy does not move along with the entity.
    holder->scene()->addChild(copy);
  }
}

void QKComponentFollow::removeCopies(int count) {
  for (int i = 0; i < count && !copies_.empty(); ++i) {
    copies_.back()->removeFromParent();
    copies_.pop_back();
  }
}

void QKComponentFollow::onFloat(QKBaseAttribute* input, float value) {
  if (!matchesAttribute(input, "Copies")) return;
  // The cast cuts toward zero: with 3 copies, 4.7 adds one, while 2.5 gives -0.5 and changes
  // nothing.
  const int difference = static_cast<int>(value - static_cast<float>(copies_.size()));
  if (difference > 0) {
    addCopies(difference);
  } else if (difference < 0) {
    removeCopies(-difference);
  }
}

void QKComponentFollow::update(float /*dt*/) {
  QKModelComponentFollow* model = typedModel();
  QKEntityCc* holder = entity();
  if (model == nullptr || holder == nullptr) return;
  const engine::Vec3 position = holder->getPosition3D();
  // Two equal points make a first segment of length 0, so trail_[1] exists from the start.
  if (trail_.empty()) trail_.assign(2, position);
  const float space = model->space();
  const engine::Vec3 offset = targetNode_ ? targetNode_->getPosition3D() : engine::Vec3::ZERO;
  // The copies lie further along the trail one after the other (for a space of at least 0), so
  // each walk goes on from the segment where the one before stopped.
  std::size_t k = 0;
  float walked = 0.0f;
  for (std::size_t i = 0; i < copies_.size(); ++i) {
    float wanted = space * static_cast<float>(i);
    if (space < 0.0f) {
      k = 0;
      walked = 0.0f;
    }
    for (; k + 1 < trail_.size(); ++k) {
      const engine::Vec3& from = trail_[k];
      const engine::Vec3& to = trail_[k + 1];
      const float length = from.distance(to);
      // On the last segment the distance is capped at the trail's end, so copies gather there
      // until the trail is long enough.
      if (k + 2 == trail_.size()) wanted = std::min(wanted, walked + length);
      if (walked + length < wanted) {
        walked += length;
        continue;
      }
      // With segments of length 1 and 2.5 wanted, two are walked and the third is taken at 0.5.
      // The check avoids dividing by a length of 0.
      const engine::Vec3 point = length > 0.0f ? from.lerp(to, (wanted - walked) / length) : from;
      QKSprite3D* copy = copies_[i].get();
      // Turns the copy toward the one ahead, which has already moved in this update, while its own
      // position is still the previous one.
      if (i >= 1 && k > 0 && targetNode_) {
        const engine::Quaternion turn =
            lookAtQuaternion(copies_[i - 1]->getPosition3D(), copy->getPosition3D(), engine::Vec3(0.0f, 1.0f, 0.0f));
        copy->setRotationQuat(turn * targetNode_->getRotationQuat());
      }
      copy->setPosition3D(point + offset);
      break;
    }
  }
  // Done after the copies are placed, so they read the trail as the last update left it. The first
  // point follows the entity until it is more than kTrailStep from the second; the insertion then
  // leaves a fixed point behind.
  trail_.front() = position;
  if (position.distance(trail_[1]) > kTrailStep) trail_.insert(trail_.begin(), position);
  dropUnreadTrail(space);
}

void QKComponentFollow::dropUnreadTrail(float space) {
  // The farthest copy reads up to space × (copies - 1) along the trail. The first segment, which
  // follows the entity, may shrink to nothing, so what lies beyond that distance from the second
  // point on is never read.
  const float reach = space * static_cast<float>(copies_.empty() ? 0 : copies_.size() - 1);
  float kept = 0.0f;
  // With a space of 2 and 3 copies the reach is 4: segments of 1.5 add up to 4.5 at k = 3, and
  // five points stay.
  for (std::size_t k = 1; k + 1 < trail_.size(); ++k) {
    kept += trail_[k].distance(trail_[k + 1]);
    if (kept >= reach) {
      trail_.resize(k + 2);
      return;
    }
  }
}
