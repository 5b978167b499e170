/*
 * Draws a sprite turned towards the visiting camera. Each visit builds a fresh world matrix from
 * the parent's transform, the node's own scale and position, and the camera's world matrix, then
 * passes it to the normal sprite traversal. Nothing is stored between visits, so several cameras
 * can each see their own facing.
 */
#include "engine/3d/BillBoard.h"

#include "engine/2d/Camera.h"
#include "engine/core/Services.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace engine {
namespace {

// x and y completed around a facing direction z, y as near to `upHint` as z allows.
void basisAround(const Vec3& z, const Vec3& upHint, Vec3& x, Vec3& y) {
  x = upHint.cross(z).getNormalized();
  // The cross product vanishes when the hint is parallel to z. World up is tried next, and if z is
  // vertical too, the x axis is perpendicular to it.
  if (x.isZero()) x = Vec3::UNIT_Y.cross(z).getNormalized();
  if (x.isZero()) x = Vec3::UNIT_X;
  y = z.cross(x);
}

}  // namespace

BillBoard* BillBoard::create(Mode mode) {
  auto* board = new BillBoard();
  board->init();
  board->mode_ = mode;
  board->autorelease();
  return board;
}

BillBoard* BillBoard::create(const std::string& filename, Mode mode) {
  Texture2D* texture = services().textureCache->addImage(filename);
  return texture != nullptr ? createWithTexture(texture, mode) : nullptr;
}

BillBoard* BillBoard::createWithTexture(Texture2D* texture, Mode mode) {
  auto* board = new BillBoard();
  Rect rect = texture != nullptr ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO;
  board->initWithTexture(texture, rect, false);
  board->mode_ = mode;
  board->autorelease();
  return board;
}

BillBoard::~BillBoard() = default;

Mat4 BillBoard::facingTransform(const Mat4& parentTransform, const Mat4& cameraWorld) const {
  Mat4 world = parentTransform * getNodeToParentTransform();
  // Column lengths give the world scale whatever the rotation, so it can be put back on the new
  // axes.
  Vec3 scale(world.column3(0).length(), world.column3(1).length(), world.column3(2).length());
  // Where the anchor point lies in the world: the point the bill board turns about.
  Vec3 anchor = parentTransform.transformPoint(getPosition3D());
  Vec3 eye = cameraWorld.getTranslation();
  Vec3 cameraUp = cameraWorld.column3(1).getNormalized();
  Vec3 x, y, z;
  switch (mode_) {
    case Mode::VIEW_PLANE_ORIENTED:
      z = cameraWorld.column3(2).getNormalized();
      basisAround(z, cameraUp, x, y);
      break;
    case Mode::UP_AXIS_ORIENTED: {
      y = parentTransform.column3(1).getNormalized();
      if (y.isZero()) y = Vec3::UNIT_Y;
      Vec3 toEye = eye - anchor;
      // Taking out the part along y keeps the turn about that axis: with y = (0, 1, 0) and toEye =
      // (3, 5, 4), (3, 0, 4) is left and z is (0.6, 0, 0.8).
      z = (toEye - y * toEye.dot(y)).getNormalized();
      // An eye on the up axis gives no direction to turn to, so the camera's own z axis stands in.
      if (z.isZero()) z = cameraWorld.column3(2).getNormalized();
      x = y.cross(z).getNormalized();
      break;
    }
    case Mode::VIEW_POINT_ORIENTED:
      z = (eye - anchor).getNormalized();
      if (z.isZero()) z = cameraWorld.column3(2).getNormalized();
      basisAround(z, cameraUp, x, y);
      break;
  }
  Mat4 facing;
  const Vec3 axes[3] = {x * scale.x, y * scale.y, z * scale.z};
  for (int c = 0; c < 3; ++c) {
    // The matrix is stored by columns: elements 0 to 11 hold the scaled axes, 12 to 14 the
    // position.
    facing.m[c * 4] = axes[c].x;
    facing.m[c * 4 + 1] = axes[c].y;
    facing.m[c * 4 + 2] = axes[c].z;
  }
  facing.m[12] = anchor.x;
  facing.m[13] = anchor.y;
  facing.m[14] = anchor.z;
  const Vec2& anchorInPoints = getAnchorPointInPoints();
  // The sprite's content starts at its corner, so it is shifted back to put the anchor point, not
  // the corner, on `anchor`.
  if (anchorInPoints.x != 0.0f || anchorInPoints.y != 0.0f)
    facing.translate(-anchorInPoints.x, -anchorInPoints.y, 0.0f);
  return facing;
}

void BillBoard::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
  if (!isVisible() || !isSubtreeVisitableByVisitingCamera()) return;
  // The camera can move while the node and its parents stay still, so the transform counts as
  // changed at each visit.
  std::uint32_t flags = parentFlags | FLAGS_TRANSFORM_DIRTY | FLAGS_RENDER_AS_3D;
  const Camera* camera = Camera::getVisitingCamera();
  if (camera == nullptr) {
    visitWithTransform(renderer, parentTransform * getNodeToParentTransform(), flags);
    return;
  }
  visitWithTransform(renderer, facingTransform(parentTransform, camera->getNodeToWorldTransform()), flags);
}

}  // namespace engine
