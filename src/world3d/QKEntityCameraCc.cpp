/*
 * Drives a scene camera through nested transforms that are kept apart. The entity node carries the
 * followed position and rotation, its additional transform carries the offset set through the
 * position and rotation setters, holder_ below it carries the model's own transform and curves,
 * and the engine camera sits unturned inside holder_. Each update applies a changed offset, then
 * the curves, then the following, so none of them overwrites another. The projection values are
 * stored separately and turned into a camera matrix by applyProjection(), except in custom mode.
 */
#include "world3d/QKEntityCameraCc.h"

#include "app/util/QKMathHelpers.h"
#include "engine/2d/Camera.h"
#include "engine/director/Director.h"
#include "model/QKBaseAttribute.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "world3d/QKSceneFrame.h"
#include "world3d/QKScenePath.h"

namespace {

// The follow values of the model's texts and of the script's names.
constexpr int kCameraFollowPath = -1;
// Rotation and position read -2 differently: the path with its flat variant for one, the
// characters for the other. A follow value must therefore be compared with the constants of its
// own field. Zero follows nothing, and a positive value is the id of an asset.
constexpr int kCameraRotationFollowLevelPath = -2;
constexpr int kCameraPositionFollowCharacters = -2;
constexpr int kCameraRotationFollowCharacters = -3;
// How far ahead on the path the leaning compares the path's turn when there is no look-ahead.
constexpr float kCameraLeaningLookAhead = 600.0f;

}  // namespace

QKEntityCameraCc* QKEntityCameraCc::create(const std::shared_ptr<QKModelCamera>& model, QKScreenScene3D* scene) {
  auto* entity = new QKEntityCameraCc(model, scene);
  entity->autorelease();
  return entity;
}

QKEntityCameraCc::QKEntityCameraCc(const std::shared_ptr<QKModelCamera>& model, QKScreenScene3D* scene)
    : QKEntityCc(model, scene) {
  // The node starts at the origin, unturned (the engine's own setters: the ones of this class
  // set the offset); the holder carries the model's transform.
  engine::Node::setPosition3D(engine::Vec3::ZERO);
  engine::Node::setRotationQuat(engine::Quaternion::identity());
  holder_ = engine::Node::create();
  if (model) {
    positionFollow_ = stringToInt(model->positionFollow());
    rotationFollow_ = stringToInt(model->rotationFollow());
    applyModelTransform(holder_, *model);
    fieldOfView_ = model->fieldOfView();
    orthographicScale_ = model->orthographicScale();
    nearPlane_ = model->nearRenderDistance();
    farPlane_ = model->renderDistance();
    // Here any text but "kPerspective" means orthographic, whereas setProjection() takes any name
    // but "kOrthogonal" as perspective.
    projection_ = model->projection() == "kPerspective" ? Projection::kPerspective : Projection::kOrthographic;
  }
  addChild(holder_);
  // A provisional perspective with aspect 1, only to have a camera; applyProjection() at once sets
  // it up again with the real projection and window size.
  camera_ = engine::Camera::createPerspective(fieldOfView_, 1.0f, nearPlane_, farPlane_);
  applyProjection();
  camera_->setCameraFlag(engine::CameraFlag::USER1);
  camera_->setPosition3D(engine::Vec3::ZERO);
  camera_->setRotation3D(engine::Vec3::ZERO);
  holder_->addChild(camera_);
}

std::shared_ptr<QKModelCamera> QKEntityCameraCc::cameraModel() const { return modelCastExact<QKModelCamera>(model_); }

std::string QKEntityCameraCc::projection() const {
  switch (projection_) {
    case Projection::kOrthographic:
      return "kOrthogonal";
    case Projection::kCustom:
      return "kCustom";
    case Projection::kPerspective:
      break;
  }
  return "kPerspective";
}

// Also the way out of custom mode: any name but "kOrthogonal", "kCustom" included, selects
// perspective, and the matrix is rebuilt from the stored values.
void QKEntityCameraCc::setProjection(const std::string& name) {
  projection_ = name == "kOrthogonal" ? Projection::kOrthographic : Projection::kPerspective;
  applyProjection();
}

void QKEntityCameraCc::setProjectionMatrix(const engine::Mat4& matrix) {
  // The mode keeps the matrix in place: applyProjection() does nothing in it, so later changes of
  // field of view, scale or planes are only stored until setProjection() picks another mode.
  projection_ = Projection::kCustom;
  camera_->setProjectionMatrix(matrix);
}

void QKEntityCameraCc::applyProjection() {
  const engine::Size window = engine::Director::getInstance()->getWinSizeInPixels();
  switch (projection_) {
    case Projection::kPerspective:
      // A window without height gets aspect 1 instead of a division by zero.
      camera_->initPerspective(fieldOfView_, window.height > 0.0f ? window.width / window.height : 1.0f, nearPlane_,
                               farPlane_);
      break;
    case Projection::kOrthographic: {
      // The scale is units per pixel: a window of 1920 by 1080 at scale 0.5 gives half sizes of
      // 480 and 270, so the view spans 960 by 540. The window is read on each call, so a new size
      // counts from the next one.
      const float halfWidth = 0.5f * window.width * orthographicScale_;
      const float halfHeight = 0.5f * window.height * orthographicScale_;
      camera_->initOrthographic(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane_, farPlane_);
      break;
    }
    case Projection::kCustom:
      break;
  }
}

void QKEntityCameraCc::setFieldOfView(float degrees) {
  fieldOfView_ = degrees;
  // In another mode the value waits in the field until perspective is chosen.
  if (projection_ == Projection::kPerspective) applyProjection();
}

void QKEntityCameraCc::setOrthoScale(float scale) {
  orthographicScale_ = scale;
  if (projection_ == Projection::kOrthographic) applyProjection();
}

void QKEntityCameraCc::setNearPlane(float distance) {
  nearPlane_ = distance;
  // Both built-in projections use the planes, so no mode is tested here.
  applyProjection();
}

void QKEntityCameraCc::setFarPlane(float distance) {
  farPlane_ = distance;
  applyProjection();
}

// An unknown name leaves the current following as it is, and no name selects a single asset's
// characters; that takes a positive id, which the constructor reads from the model's text.
void QKEntityCameraCc::setPositionFollow(const std::string& name) {
  if (name == "None") {
    positionFollow_ = 0;
  } else if (name == "Game Path") {
    positionFollow_ = kCameraFollowPath;
  } else if (name == "Character") {
    positionFollow_ = kCameraPositionFollowCharacters;
  }
}

// Replaces the offset rather than moving the node, and takes effect in the next update(). Moving
// the node here would be undone or distorted by the following, which writes the node's own
// position.
void QKEntityCameraCc::setPosition3D(const engine::Vec3& position) {
  positionOffset_ = position;
  offsetDirty_ = true;
}

void QKEntityCameraCc::setRotation3D(const engine::Vec3& degrees) {
  rotationOffset_ = degrees;
  offsetDirty_ = true;
}

// Kept beside the offset in degrees, not in its place: update() multiplies the two, so setting one
// leaves the other in force.
void QKEntityCameraCc::setRotationQuat(const engine::Quaternion& rotation) {
  rotationOffsetQuat_ = rotation;
  offsetDirty_ = true;
}

// Bypasses the offset and moves the node at once; an active position follow goes on moving it in
// the next update.
void QKEntityCameraCc::setWorldPosition(const engine::Vec3& position) { engine::Node::setPosition3D(position); }

engine::Mat4 QKEntityCameraCc::viewMatrix() const { return camera_->getViewMatrix(); }

// Depth 0 is the near plane and depth 1 the far one, and the ray runs from the first towards the
// second. It stays in scene units, unlike the results of screenToWorld(). With flipY and a window
// 1080 high, a y of 80 becomes 1000.
engine::Ray QKEntityCameraCc::screenRay(const engine::Vec2& point, bool flipY) const {
  const float y = flipY ? engine::Director::getInstance()->getWinSize().height - point.y : point.y;
  const engine::Vec3 nearPoint = camera_->unproject(engine::Vec3(point.x, y, 0.0f));
  const engine::Vec3 farPoint = camera_->unproject(engine::Vec3(point.x, y, 1.0f));
  return engine::Ray(nearPoint, farPoint - nearPoint);
}

// Takes model units, as screenToWorld() returns them. The flip comes after the projection here and
// before the unprojection there, so the two undo each other when given the same flipY.
engine::Vec2 QKEntityCameraCc::worldToScreen(const engine::Vec3& point, bool flipY) const {
  engine::Vec2 screen = camera_->project(point * kSceneUnitsPerModelUnit);
  if (flipY) screen.y = engine::Director::getInstance()->getWinSize().height - screen.y;
  return screen;
}

// The z of the point is a depth between the near plane at 0 and the far plane at 1, not a
// distance.
engine::Vec3 QKEntityCameraCc::screenToWorld(const engine::Vec3& point, bool flipY) const {
  engine::Vec3 window = point;
  if (flipY) window.y = engine::Director::getInstance()->getWinSize().height - window.y;
  return camera_->unproject(window) * kModelUnitsPerSceneUnit;
}

void QKEntityCameraCc::update(float dt) {
  // The node keeps its additional transform between frames, so it is rebuilt only after an offset
  // setter was called.
  if (offsetDirty_) {
    offsetDirty_ = false;
    const engine::Quaternion turn =
        eulerToQuaternionXYZ(rotationOffset_.x, rotationOffset_.y, rotationOffset_.z) * rotationOffsetQuat_;
    setAdditionalTransform(engine::Mat4::createTranslation(positionOffset_) * engine::Mat4::createRotation(turn));
  }
  std::shared_ptr<QKModelCamera> model = cameraModel();
  if (!model) return;
  if (animates()) {
    // The clock keeps running past the end of a looped animation.
    setAnimationTime(animationTime() + dt);
    const float time = animationTime();
    // Computed from the model's resting value plus the curve's offset, never from the holder's
    // current transform, so nothing accumulates over the frames. The sum is made in model units
    // and converted once.
    holder_->setPosition3D((model->position() + model->positionCurveOffset(time)) * kSceneUnitsPerModelUnit);
    holder_->setRotationQuat(quaternionFromEulerVec3(model->rotation() + model->rotationCurveOffset(time)));
    const engine::Vec3 scale = model->scale() + model->scaleCurveOffset(time);
    holder_->setScaleX(scale.x);
    holder_->setScaleY(scale.y);
    holder_->setScaleZ(scale.z);
  }
  followRotation(*model);
  followPosition(*model);
}

bool QKEntityCameraCc::matchesFollow(const QKEntityCc& character, int value) const {
  // Both group values accept every character. A rotation value of -2 does not get here, because
  // followRotation() takes it for the path first.
  if (value == kCameraRotationFollowCharacters || value == kCameraPositionFollowCharacters) return true;
  auto model = modelCast<QKModelEntityAsset>(character.model());
  std::shared_ptr<QKModelAsset> asset = model ? model->asset() : nullptr;
  // Compared at 64 bits, so an id too large for an int is not narrowed into a false match. A
  // character without an asset never matches.
  return asset && static_cast<std::int64_t>(asset->id()) == value;
}

void QKEntityCameraCc::followRotation(const QKModelCamera& model) {
  engine::Quaternion target;
  if (rotationFollow_ == kCameraFollowPath || rotationFollow_ == kCameraRotationFollowLevelPath) {
    QKScenePath* path = sceneFrame_ != nullptr ? sceneFrame_->scenePath_ : nullptr;
    // Without a scene there is no path to turn with.
    if (path == nullptr) return;
    const bool flat = rotationFollow_ == kCameraRotationFollowLevelPath;
    const float advance = model.rotationAdvance();
    // With a rotation advance the camera turns as the path does that far ahead of the current
    // position; without one it takes the anchor's present rotation.
    target = advance > 0.0f ? path->anchorRotationAt(path->pathPosition() + advance, flat) : path->anchorRotationQuat();
    const float leaning = model.leaningFactor();
    // Leans into bends: the path's turn about y between the anchor and the point ahead becomes a
    // roll about z. A turn of 20 degrees with a factor of 0.5 rolls the camera by 10. The point
    // ahead is the one of the rotation advance, or 600 further along when there is none.
    if (leaning > 0.0f) {
      const engine::Quaternion ahead =
          advance > 0.0f ? target : path->anchorRotationAt(path->pathPosition() + kCameraLeaningLookAhead, flat);
      const engine::Vec3 turn = quaternionToEulerDegrees(path->anchorRotationQuat() * ahead.getInversed());
      target = target * eulerToQuaternionXYZ(0.0f, 0.0f, leaning * turn.y);
    }
  } else if (rotationFollow_ == kCameraRotationFollowCharacters || rotationFollow_ > 0) {
    if (sceneFrame_ == nullptr) return;
    for (const QKEntityCc* character : sceneFrame_->characters_) {
      // Several matching characters have their rotations multiplied in list order, not averaged as
      // their positions are in followPosition().
      if (matchesFollow(*character, rotationFollow_)) target = target * character->getRotationQuat();
    }
  } else {
    return;
  }
  // Covers a fraction of the remaining angle per update: at 0.25, a gap of 40 degrees shrinks to
  // 30 and then to 22.5. The engine's setter is named because this class's own would set the
  // offset.
  engine::Node::setRotationQuat(engine::Quaternion::slerp(getRotationQuat(), target, rotationFollowSmooth_));
}

void QKEntityCameraCc::followPosition(const QKModelCamera& model) {
  if (positionFollow_ == 0) return;
  engine::Vec3 followed;
  if (positionFollow_ == kCameraFollowPath) {
    if (sceneFrame_ != nullptr && sceneFrame_->scenePath_ != nullptr) {
      followed = sceneFrame_->scenePath_->anchorPosition();
    }
  } else if ((positionFollow_ == kCameraPositionFollowCharacters || positionFollow_ > 0) && sceneFrame_ != nullptr) {
    int matches = 0;
    for (const QKEntityCc* character : sceneFrame_->characters_) {
      if (!matchesFollow(*character, positionFollow_)) continue;
      followed += character->getPosition3D();
      ++matches;
    }
    // Several matches give their midpoint, so characters at x 2 and 6 are followed at 4; the test
    // avoids dividing by zero when there is none.
    if (matches > 0) followed = followed / static_cast<float>(matches);
  }
  followed += model.followOffsetScaled();
  const engine::Vec3 current = worldPosition();
  const engine::Vec3 force = model.followForce();
  const engine::Vec3 threshold = model.followThresholdScaled();
  // Per axis: still while the followed point stays within the threshold of the camera, else
  // drawn towards the point short of the threshold, by the axis's force.
  auto axis = [](float point, float at, float threshold, float force) {
    // With the camera at 0, a threshold of 3 and a force of 0.5, a point at 10 gives a wanted
    // place of 7 and a move to 3.5; a point at 2 leaves the camera at 0. Force 1 goes the whole
    // way in one update, force 0 never moves.
    float wanted = at;
    if (point - at > threshold) wanted = point - threshold;
    if (-threshold > point - at) wanted = point + threshold;
    return (1.0f - force) * at + force * wanted;
  };
  engine::Node::setPosition3D(engine::Vec3(axis(followed.x, current.x, threshold.x, force.x),
                                           axis(followed.y, current.y, threshold.y, force.y),
                                           axis(followed.z, current.z, threshold.z, force.z)));
}

// Copies an edited value to where the constructor put it. The transform cases write the resting
// value alone; while the camera animates, the next update adds the curves again. The follow
// offset, force, threshold, leaning and advance need no case, since each update reads them from
// the model.
void QKEntityCameraCc::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange /*changeKind*/) {
  std::shared_ptr<QKModelCamera> model = cameraModel();
  if (attribute == nullptr || !model) return;
  const std::string& name = attribute->name();
  if (name == "Position") {
    holder_->setPosition3D(model->position() * kSceneUnitsPerModelUnit);
  } else if (name == "Rotation") {
    holder_->setRotationQuat(quaternionFromEulerVec3(model->rotation()));
  } else if (name == "Scale") {
    const engine::Vec3 scale = model->scale();
    holder_->setScaleX(scale.x);
    holder_->setScaleY(scale.y);
    holder_->setScaleZ(scale.z);
  } else if (name == "Field Of View") {
    setFieldOfView(model->fieldOfView());
  } else if (name == "Orthographic Scale") {
    setOrthoScale(model->orthographicScale());
  } else if (name == "Near Render Distance") {
    setNearPlane(model->nearRenderDistance());
  } else if (name == "Render Distance") {
    setFarPlane(model->renderDistance());
  } else if (name == "Projection") {
    // Set directly and not through setProjection(), which treats unrecognised text the other way
    // round.
    projection_ = model->projection() == "kPerspective" ? Projection::kPerspective : Projection::kOrthographic;
    applyProjection();
  }
}
