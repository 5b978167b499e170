/*
 * Holds a camera's projection, takes its view from the node's place in the scene, and uses both to
 * convert points between world and window and to test visibility. A camera registers with its
 * scene on entering and leaves it on exit or destruction. For drawing, apply or applyWithoutClear
 * makes it the visiting camera and stores its view in static state that all cameras share, so only
 * one pass can be under way at a time. getDepthInView reads that stored view.
 */
#include "engine/2d/Camera.h"

#include <cmath>

#include "engine/2d/Scene.h"
#include "engine/core/Services.h"
#include "engine/math/MathUtil.h"
#include "engine/renderer/GLStateCache.h"

namespace engine {

const Camera* Camera::visitingCamera_ = nullptr;
Mat4 Camera::passViewMatrix_;
Rect Camera::defaultViewport_;

namespace {
constexpr float kDefaultFieldOfView = 60.0f;
constexpr float kDefaultNearPlane = 10.0f;
}  // namespace

Camera::Camera() = default;

Camera::~Camera() {
  // The static pointer holds no reference, so it would be left pointing at a destroyed camera.
  if (visitingCamera_ == this) visitingCamera_ = nullptr;
  if (scene_ != nullptr) scene_->removeCamera(this);
}

Camera* Camera::create() {
  auto* camera = new Camera();
  camera->initDefault(services().winSize());
  camera->autorelease();
  return camera;
}

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
  auto* camera = new Camera();
  camera->initPerspective(fieldOfView, aspectRatio, nearPlane, farPlane);
  camera->autorelease();
  return camera;
}

Camera* Camera::createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane) {
  auto* camera = new Camera();
  camera->initOrthographic(zoomX, zoomY, nearPlane, farPlane);
  camera->autorelease();
  return camera;
}

void Camera::initDefault(const Size& winSize) {
  // An empty window would give a zero distance or a division by zero, so the position is left
  // alone and the projection is the identity.
  if (winSize.width <= 0.0f || winSize.height <= 0.0f) {
    projection_ = Mat4::IDENTITY;
    return;
  }
  // The distance at which the field of view spans the window height exactly.
  float eyeZ = winSize.height * 0.5f / std::tan(degreesToRadians(kDefaultFieldOfView * 0.5f));
  // For a height of 640, eyeZ is 320 / tan 30° ≈ 554.3 and the far plane lies at about 1194.3, so
  // things up to 640 units behind z = 0 are still in view.
  initPerspective(kDefaultFieldOfView, winSize.width / winSize.height, kDefaultNearPlane, eyeZ + winSize.height);
  setPosition3D(Vec3(winSize.width * 0.5f, winSize.height * 0.5f, eyeZ));
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
  type_ = Type::PERSPECTIVE;
  fieldOfView_ = fieldOfView;
  nearPlane_ = nearPlane;
  farPlane_ = farPlane;
  projection_ = Mat4::createPerspective(fieldOfView, aspectRatio, nearPlane, farPlane);
  return true;
}

bool Camera::initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane) {
  return initOrthographic(0.0f, zoomX, 0.0f, zoomY, nearPlane, farPlane);
}

bool Camera::initOrthographic(float left, float right, float bottom, float top, float nearPlane, float farPlane) {
  // fieldOfView_ keeps its earlier value, so getFOV has no bearing on an orthographic camera.
  type_ = Type::ORTHOGRAPHIC;
  nearPlane_ = nearPlane;
  farPlane_ = farPlane;
  projection_ = Mat4::createOrthographicOffCenter(left, right, bottom, top, nearPlane, farPlane);
  return true;
}

void Camera::setDepth(signed char depth) {
  if (depth_ == depth) return;
  depth_ = depth;
  // Only marks the order as outdated; a camera outside a scene has no order to refresh.
  if (scene_ != nullptr) scene_->setCameraOrderDirty();
}

Mat4 Camera::getViewMatrix() const { return getNodeToWorldTransform().getInversed(); }

void Camera::lookAt(const Vec3& target, const Vec3& up) {
  Vec3 position = getPosition3D();
  // The rotation whose −z axis points at the target: the inverse of the look-at view.
  Mat4 view = Mat4::createLookAt(position, target, up);
  Mat4 rotation = view;
  // Without its translation the view is a pure rotation, and the transpose of a rotation is its
  // inverse. That turns the world-to-camera rotation into the camera's own.
  rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
  setRotationQuat(rotation.getTransposed().getRotation());
}

const Frustum& Camera::getFrustum() const {
  Mat4 viewProjection = getViewProjectionMatrix();
  // The planes are rebuilt only when the matrix has changed; the zero matrix stored at first makes
  // the first call build them. The reference returned is to the shared member, so a later call may
  // change what it shows.
  if (!(viewProjection == frustumViewProjection_)) {
    frustum_.initFrustum(viewProjection);
    frustumViewProjection_ = viewProjection;
  }
  return frustum_;
}

bool Camera::isVisibleInFrustum(const AABB* aabb) const {
  if (aabb == nullptr) return true;
  return !getFrustum().isOutOfFrustum(*aabb);
}

float Camera::getDepthInView(const Mat4& transform) const {
  // During its own pass the stored view saves an inversion per call, and it may be the one set by
  // replacePassViewMatrix. Any other camera works out its current view.
  const Mat4 view = visitingCamera_ == this ? passViewMatrix_ : getViewMatrix();
  // −z of the origin in view space: the camera looks down −z.
  return -(view.m[2] * transform.m[12] + view.m[6] * transform.m[13] + view.m[10] * transform.m[14] + view.m[14]);
}

Vec2 Camera::project(const Vec3& worldPoint) const {
  Vec2 gl = projectGL(worldPoint);
  // With a window height of 640, a y of 600 from the bottom becomes 40 from the top.
  return {gl.x, services().winSize().height - gl.y};
}

Vec2 Camera::projectGL(const Vec3& worldPoint) const {
  Size viewport = services().winSize();
  Vec4 clip = getViewProjectionMatrix() * Vec4(worldPoint.x, worldPoint.y, worldPoint.z, 1.0f);
  float ndcX = clip.x / clip.w;
  float ndcY = clip.y / clip.w;
  // Maps -1 to 1 onto the window: an ndcX of 0.5 in a width of 960 gives 1.5 × 0.5 × 960 = 720.
  return {(ndcX + 1.0f) * 0.5f * viewport.width, (ndcY + 1.0f) * 0.5f * viewport.height};
}

Vec3 Camera::unproject(const Vec3& windowPoint) const { return unproject(services().winSize(), windowPoint); }

Vec3 Camera::unproject(const Size& viewportSize, const Vec3& windowPoint) const {
  // Undoes project, flip included: in a height of 640, y = 160 becomes 1 - 0.5 = 0.5. The depth is
  // stretched from 0..1 to -1..1.
  Vec4 ndc(2.0f * windowPoint.x / viewportSize.width - 1.0f, 1.0f - 2.0f * windowPoint.y / viewportSize.height,
           2.0f * windowPoint.z - 1.0f, 1.0f);
  Vec4 world = getViewProjectionMatrix().getInversed() * ndc;
  // Undoes the perspective scaling; a w of zero cannot be divided by, and the point stays as it
  // is.
  if (world.w != 0.0f) world = world / world.w;
  return {world.x, world.y, world.z};
}

std::optional<Vec2> Camera::unprojectOntoNode(const Node& node, const Vec2& windowPoint) const {
  // The ray through the point, in the node's space, meets the node's plane z = 0.
  const Mat4 worldToNode = node.getWorldToNodeTransform();
  const Vec3 nearPoint = worldToNode.transformPoint(unproject(Vec3(windowPoint.x, windowPoint.y, 0.0f)));
  const Vec3 farPoint = worldToNode.transformPoint(unproject(Vec3(windowPoint.x, windowPoint.y, 1.0f)));
  if (nearPoint.z == farPoint.z) return std::nullopt;  // seen edge-on
  // With nearPoint.z = 8 and farPoint.z = -24, t is 8 / 32 = 0.25, a quarter of the way along. t
  // is not limited to 0..1, so a plane outside the near and far planes still gives a point.
  const float t = nearPoint.z / (nearPoint.z - farPoint.z);
  return Vec2(nearPoint.x + (farPoint.x - nearPoint.x) * t, nearPoint.y + (farPoint.y - nearPoint.y) * t);
}

std::vector<Camera*> Camera::camerasDrawing(const Node& node) {
  std::vector<Camera*> drawing;
  Scene* scene = node.getScene();
  if (scene == nullptr) return drawing;
  const std::vector<Camera*>& cameras = scene->getCameras();
  // Walked backwards to put the camera drawn last first, which relies on getCameras being in
  // drawing order.
  for (auto camera = cameras.rbegin(); camera != cameras.rend(); ++camera) {
    // The flag is a single bit: USER1 (2) is taken by a mask of 3 but not by a mask of 4.
    if ((*camera)->isVisible() && (static_cast<unsigned>((*camera)->getCameraFlag()) & node.getCameraMask()) != 0) {
      drawing.push_back(*camera);
    }
  }
  return drawing;
}

void Camera::apply() {
  applyWithoutClear();
  gl::clearDepth();
}

void Camera::applyWithoutClear() {
  visitingCamera_ = this;
  // Copied once, so a camera that moves during its pass does not change how the depths are
  // measured.
  passViewMatrix_ = getViewMatrix();
  gl::setViewport(defaultViewport_);
}

Mat4 Camera::replacePassViewMatrix(const Mat4& view) {
  const Mat4 replaced = passViewMatrix_;
  passViewMatrix_ = view;
  return replaced;
}

void Camera::onEnter() {
  Node::onEnter();
  // Keeps a camera that is already registered from being added twice.
  if (scene_ == nullptr) {
    if (Scene* scene = getScene()) {
      scene_ = scene;
      scene->addCamera(this);
    }
  }
}

void Camera::onExit() {
  if (scene_ != nullptr) {
    scene_->removeCamera(this);
    // Stops the destructor from removing the camera a second time, and lets the next onEnter
    // register it again.
    scene_ = nullptr;
  }
  Node::onExit();
}

}  // namespace engine
