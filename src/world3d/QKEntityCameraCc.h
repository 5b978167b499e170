// The entity node of a camera model: the node, a holder child carrying the model's transform,
// and under it the engine camera (flag 2) through which a 3D scene is drawn. The node itself
// follows the scene path or the characters (a dead zone and a per-axis smoothing for its
// position, a slerp a frame for its rotation); what scripts set as its position and rotation is
// an offset on top of that. An interface screen makes one without a scene and sets its camera
// orthographic with its own flag.
#pragma once

#include <memory>
#include <string>

#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "script/host/QKScriptLiveTable.h"
#include "world3d/QKEntityCc.h"

namespace engine {
class Camera;
}  // namespace engine

class QKModelCamera;

class QKEntityCameraCc : public QKEntityCc {
 public:
  enum class Projection { kPerspective = 0, kOrthographic = 1, kCustom = 2 };
  // The slerp factor a frame of the rotation follow, until a script sets another.
  static constexpr float kDefaultRotationFollowSmooth = 0.03f;

  // Autoreleased.
  static QKEntityCameraCc* create(const std::shared_ptr<QKModelCamera>& model, QKScreenScene3D* scene);

  engine::Camera* camera() const { return camera_; }
  engine::Node* holder() const { return holder_; }
  Projection projectionMode() const { return projection_; }
  // "kOrthogonal", "kCustom" or "kPerspective".
  std::string projection() const;
  // "kOrthogonal" is orthographic, any other name perspective; then applied.
  void setProjection(const std::string& name);
  // A projection of the script's own: kept until a named one is set again.
  void setProjectionMatrix(const engine::Mat4& matrix);
  // Applies the projection for the window size: perspective with the field of view, or
  // orthographic over the window scaled by the orthographic scale; nothing for a custom one.
  void applyProjection();
  // Each stores its value; the projection is applied only while it uses the value.
  void setFieldOfView(float degrees);
  void setOrthoScale(float scale);
  void setNearPlane(float distance);
  void setFarPlane(float distance);
  float fieldOfView() const { return fieldOfView_; }
  float orthoScale() const { return orthographicScale_; }
  float nearPlane() const { return nearPlane_; }
  float farPlane() const { return farPlane_; }

  // 0 off, -1 the scene path, -2 every character, a positive asset model id one kind of them.
  int positionFollow() const { return positionFollow_; }
  // "None", "Game Path" or "Character"; any other text changes nothing.
  void setPositionFollow(const std::string& name);
  // 0 off, -1 the scene path, -2 the path kept level, -3 every character, a positive asset id.
  int rotationFollow() const { return rotationFollow_; }
  float rotationFollowSmooth() const { return rotationFollowSmooth_; }
  void setRotationFollowSmooth(float factor) { rotationFollowSmooth_ = factor; }

  // The offset scripts give the camera, on top of where the follow logic puts the node.
  void setPosition3D(const engine::Vec3& position) override;
  void setRotation3D(const engine::Vec3& degrees) override;
  void setRotationQuat(const engine::Quaternion& rotation) override;
  engine::Vec3 getPosition3D() const override { return positionOffset_; }
  engine::Vec3 getRotation3D() const override { return rotationOffset_; }
  // Moves the node itself, as the follow logic does.
  void setWorldPosition(const engine::Vec3& position);
  engine::Vec3 worldPosition() const { return engine::Node::getPosition3D(); }

  engine::Mat4 viewMatrix() const;
  // A window point (y down from the top, or up from the bottom with flipY) to the ray through
  // it, in scene units.
  engine::Ray screenRay(const engine::Vec2& point, bool flipY) const;
  // A point in model units to the window.
  engine::Vec2 worldToScreen(const engine::Vec3& point, bool flipY) const;
  // A window point with its depth (0 near, 1 far) to model units.
  engine::Vec3 screenToWorld(const engine::Vec3& point, bool flipY) const;

  // The offset, the model's curves on the holder, then the rotation and position follow.
  void update(float dt) override;
  // The model's transform goes to the holder; the projection settings are read again.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

 protected:
  QKEntityCameraCc(const std::shared_ptr<QKModelCamera>& model, QKScreenScene3D* scene);
  ~QKEntityCameraCc() override = default;

 private:
  std::shared_ptr<QKModelCamera> cameraModel() const;
  bool matchesFollow(const QKEntityCc& character, int value) const;
  void followRotation(const QKModelCamera& model);
  void followPosition(const QKModelCamera& model);

  engine::Node* holder_ = nullptr;    // child, held by the node tree
  engine::Camera* camera_ = nullptr;  // child of the holder
  // A camera without a model takes the defaults of the model's attributes: orthographic (the
  // projection is not "kPerspective"), a field of view of 60°, scale 1, near 1 and far 4000.
  Projection projection_ = Projection::kOrthographic;
  int positionFollow_ = 0;
  int rotationFollow_ = 0;
  float rotationFollowSmooth_ = kDefaultRotationFollowSmooth;
  float fieldOfView_ = 60.0f;
  float orthographicScale_ = 1.0f;
  float nearPlane_ = 1.0f;
  float farPlane_ = 4000.0f;
  engine::Vec3 positionOffset_;
  engine::Vec3 rotationOffset_;
  engine::Quaternion rotationOffsetQuat_ = engine::Quaternion::identity();
  bool offsetDirty_ = true;
  // Scripts hold weak handles to the camera ("Camera").
  QKScriptLiveToken liveToken_{this};
};
