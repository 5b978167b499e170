// Cameras: the views a scene is drawn through. A camera is a node; its view matrix is the
// inverse of its world transform, additional transforms of it and its parents included.
// (It lives with the 2D scene graph because every scene needs one.)
#pragma once

#include <optional>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/AABB.h"
#include "engine/math/Frustum.h"

namespace engine {

enum class CameraFlag : unsigned short {
  DEFAULT = 1,
  USER1 = 1 << 1,
  USER2 = 1 << 2,
  USER3 = 1 << 3,
  USER4 = 1 << 4,
  USER5 = 1 << 5,
  USER6 = 1 << 6,
  USER7 = 1 << 7,
  USER8 = 1 << 8,
};

// A scene draws itself once per visible camera, in ascending depth (equal depths in the
// order the cameras entered the scene). Each camera clears the depth buffer first, then
// draws the nodes whose camera mask has the camera's flag.
class Camera : public Node {
 public:
  enum class Type { PERSPECTIVE, ORTHOGRAPHIC };

  // A camera for the default 2D view of the window: perspective, 60° field of view,
  // looking down −z at the window centre from the distance where one unit at z = 0 is one
  // design point. Autoreleased.
  static Camera* create();
  // fieldOfView: vertical, in degrees; aspect: width / height.
  static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
  // Shows [0, zoomX] × [0, zoomY] from the camera's position.
  static Camera* createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

  bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
  bool initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);
  // The glOrtho box in the camera's space.
  bool initOrthographic(float left, float right, float bottom, float top, float nearPlane, float farPlane);
  // Any projection; the type stays as it was.
  void setProjectionMatrix(const Mat4& projection) { projection_ = projection; }

  Type getType() const { return type_; }
  CameraFlag getCameraFlag() const { return flag_; }
  void setCameraFlag(CameraFlag flag) { flag_ = flag; }
  // Cameras draw in ascending depth.
  signed char getDepth() const { return depth_; }
  void setDepth(signed char depth);

  float getFOV() const { return fieldOfView_; }
  float getNearPlane() const { return nearPlane_; }
  float getFarPlane() const { return farPlane_; }

  const Mat4& getProjectionMatrix() const { return projection_; }
  Mat4 getViewMatrix() const;
  Mat4 getViewProjectionMatrix() const { return projection_ * getViewMatrix(); }

  // Turns the camera (in its parent's space) to look from its position at `target`, with
  // `up` as the upward hint.
  void lookAt(const Vec3& target, const Vec3& up = Vec3::UNIT_Y);

  // False when the box (in world space) lies wholly outside the view volume; a box of zero
  // size is a point. Null counts as visible.
  bool isVisibleInFrustum(const AABB* aabb) const;
  // The view volume as it is now.
  const Frustum& getFrustum() const;
  // How far in front of the camera the origin of `transform` (a world transform) lies,
  // along the view direction. While the camera draws, its view matrix of that pass is used.
  float getDepthInView(const Mat4& transform) const;

  // A world point to the window: x right, y DOWN from the top-left corner, in window
  // (design) points.
  Vec2 project(const Vec3& worldPoint) const;
  // The same with y up from the bottom-left corner.
  Vec2 projectGL(const Vec3& worldPoint) const;
  // The reverse of project: (x, y) as project gives them, z the depth from 0 (near
  // plane) to 1 (far plane).
  Vec3 unproject(const Vec3& windowPoint) const;
  // The same within a viewport of the given size.
  Vec3 unproject(const Size& viewportSize, const Vec3& windowPoint) const;
  // The point of the node's plane (z = 0 in the node's space) that the window point (as
  // project gives it) shows through this camera, in the node's space; nothing when the camera
  // sees that plane edge-on. A camera that does not sit at the window's origin (the interface's,
  // which centres the design area in a window of another shape) moves it away from the
  // window point taken as world space.
  std::optional<Vec2> unprojectOntoNode(const Node& node, const Vec2& windowPoint) const;
  // The cameras that draw the node, the one drawn last (on top) first: the visible cameras of
  // its scene whose flag its camera mask takes. Empty for a node outside a scene.
  static std::vector<Camera*> camerasDrawing(const Node& node);

  // The camera whose pass is being drawn, or null outside drawing.
  static const Camera* getVisitingCamera() { return visitingCamera_; }
  // The frame-pixel viewport the cameras draw into (the resolution policy's viewport).
  static const Rect& getDefaultViewport() { return defaultViewport_; }
  static void setDefaultViewport(const Rect& viewport) { defaultViewport_ = viewport; }

  // Sets the viewport, clears the depth buffer, and makes this the visiting camera.
  void apply();
  // The same without the clear: a scene clears only for cameras that queued something.
  void applyWithoutClear();
  // No camera is visiting any more.
  static void clearVisitingCamera() { visitingCamera_ = nullptr; }
  // For a pass drawn from another point of view (a light's depth map): from now on the depths
  // of the visiting camera's draws are measured in `view`, so that they sort nearest first
  // from there. Returns the view it replaces, to be put back after the pass.
  static Mat4 replacePassViewMatrix(const Mat4& view);

  void onEnter() override;
  void onExit() override;

 protected:
  Camera();
  ~Camera() override;

 private:
  friend class Scene;

  // Places the default camera for the given window size.
  void initDefault(const Size& winSize);

  static const Camera* visitingCamera_;
  static Rect defaultViewport_;

  Type type_ = Type::PERSPECTIVE;
  CameraFlag flag_ = CameraFlag::DEFAULT;
  signed char depth_ = 0;
  Mat4 projection_;
  float fieldOfView_ = 60.0f;
  float nearPlane_ = 1.0f;
  float farPlane_ = 1000.0f;
  Scene* scene_ = nullptr;  // the scene the camera registered with on enter

  // The view matrix of the pass being drawn (set by apply), for the depths of the commands.
  static Mat4 passViewMatrix_;
  mutable Frustum frustum_;
  mutable Mat4 frustumViewProjection_ = Mat4::ZERO;
};

}  // namespace engine
