/*
 * Computes the area a light reaches each frame and draws it as one textured triangle fan. update
 * fills vertices_ with offsets from the light in design pixels, the centre first; without shadows
 * these are just the four corners of the reach. With shadows, occluders found by a box query add
 * ray targets, and each ray adds one or two points. draw queues drawNow, which sorts the points by
 * angle, closes the fan and derives texture coordinates. The arrays are fixed members, so both
 * counters are restarted in update and guarded when filled.
 */
#include "world2d/QKPObjectAssetLight.h"

#include <algorithm>
#include <cmath>

#include "app/settings/QKPSettingsController.h"
#include "engine/core/Services.h"
#include "engine/renderer/Renderer.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "world2d/QKPWorldChanges.h"

namespace {

constexpr char kLightMapPath[] = "/fx/lightMap.png";
// Below this length a vector is not normalised.
constexpr float kLightEpsilon = 1.1920929e-7f;
// How far a target is pushed past an occluder's corner, in world units.
constexpr float kLightCornerOffset = 0.005f;
// The half side of the box that tests whether the light stands inside an occluder.
constexpr float kLightInsideBox = 0.05f;
// A hit farther than its target by this much also keeps the target's corner.
constexpr float kLightPastTarget = 0.05f;
// Occluders are looked at only while this many targets leave room for more.
constexpr int kLightMaxTargetsForOccluders = 1018;
constexpr float kLightTexScale = 0.03f;

const QKPObject* lightObjectOf(const b2Fixture* fixture) {
  return dynamic_cast<const QKPObject*>(QKPWorldChanges::nodeOf(fixture));
}

// A zero vector comes back as zero, which the ray loop in update relies on to skip a target
// without direction.
b2Vec2 lightNormalised(b2Vec2 v) {
  if (v.Length() >= kLightEpsilon) v.Normalize();
  return v;
}

}  // namespace

// Returning true keeps the query going; once the list is full, further fixtures are passed over.
bool QKLightFixturesQueryCallback::ReportFixture(b2Fixture* fixture) {
  const QKPObject* object = lightObjectOf(fixture);
  if (object != nullptr && object->castsShadow() && fixtures.size() < kMaxFixtures) fixtures.push_back(fixture);
  return true;
}

float QKLightFixturesRaycastCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& hitPoint,
                                                    const b2Vec2& /*normal*/, float fraction) {
  const QKPObject* object = lightObjectOf(fixture);
  // To Box2D, -1 means the fixture is ignored and the ray goes on at its present length.
  if (object == nullptr || !object->castsShadow() || fixture->IsSensor()) return -1.0f;
  hit = true;
  point = hitPoint;
  // Returning the fraction cuts the ray at this hit. Fixtures come in no fixed order, but later
  // reports can only be nearer, so the last stored point is the nearest.
  return fraction;
}

QKPObjectAssetLight* QKPObjectAssetLight::create(const std::shared_ptr<QKModelObjectLight>& model) {
  auto* light = new QKPObjectAssetLight(model);
  light->init();
  light->autorelease();
  return light;
}

QKPObjectAssetLight::QKPObjectAssetLight(const std::shared_ptr<QKModelObjectLight>& model)
    : QKPObjectAsset(model), lightModel_(model), lightMap_(decorationTexture(kLightMapPath)) {
  setObjectKind(kKindDecoration);
  setVelocityDriven(true);
}

// Only the world is kept, for the queries and rays of update; no body is made here.
void QKPObjectAssetLight::createBody(b2World* world, bool /*allowSkip*/) { world_ = world; }

void QKPObjectAssetLight::setState(int state) {
  QKPObject::setState(state);
  if (state == QKPObject::kStateRemoved) {
    // The other methods test the model first, so dropping it turns off updating and drawing for
    // good.
    lightModel_.reset();
    vertexCount_ = 0;
  }
}

engine::Rect QKPObjectAssetLight::activationRect() const {
  if (!lightModel_) return engine::Rect(0.0f, 0.0f, 0.0f, 0.0f);
  // The reach goes both ways from the centre: a radius of 5 gives 5 * 20 * 2 = 200 design pixels.
  return squareInGameField(lightModel_->radius() * kPixelsPerUnit * 2.0f);
}

void QKPObjectAssetLight::addVertex(const b2Vec2& point) {
  // The last slot stays free for the point with which drawNow closes the fan. Rays can add two
  // points each, so the limit is tested here and not only on the targets.
  if (vertexCount_ >= kCapacity - 1) return;
  vertices_[static_cast<std::size_t>(vertexCount_++)] = engine::Vec2(point.x, point.y);
}

void QKPObjectAssetLight::addRayTarget(const b2Vec2& target, const b2Vec2& offset) {
  if (rayCount_ >= kCapacity) return;
  rayTargets_[static_cast<std::size_t>(rayCount_)] = target;
  rayOffsets_[static_cast<std::size_t>(rayCount_)] = offset;
  ++rayCount_;
}

// Works on a unit circle, with (d, e) as the outside point relative to the centre in radii; a
// tangent point (x, y) then satisfies x * d + y * e = 1. For radius 1 around the origin and a
// point at (0, 2): f = 4, g = 3.46, x = -0.87 and 0.87, and y = 0.5 for both.
bool QKPObjectAssetLight::tangentPoints(const b2Vec2& centre, float radius, const b2Vec2& from, b2Vec2& first,
                                        b2Vec2& second) {
  if (radius <= 0.0f) return false;
  const float e = (from.y - centre.y) / radius;
  const float d = (from.x - centre.x) / radius;
  const float f = d * d + e * e;
  if (f < 1.0f) return false;
  const float g = e * std::sqrt(f - 1.0f);
  const float x1 = (d - g) / f;
  const float x2 = (d + g) / f;
  float y1 = 0.0f;
  float y2 = 0.0f;
  // Level with the centre, y can't be had by dividing by e, so it comes from the circle itself:
  // from (2, 0) both x are 0.5 and y is 0.87 and -0.87.
  if (e == 0.0f) {
    const float h = radius * std::sqrt(std::max(0.0f, 1.0f - x1 * x1));
    y1 = centre.y + h;
    y2 = centre.y - h;
  } else {
    y1 = centre.y + (1.0f - x1 * d) * radius / e;
    y2 = centre.y + (1.0f - x2 * d) * radius / e;
  }
  first.Set(centre.x + x1 * radius, y1);
  second.Set(centre.x + x2 * radius, y2);
  return true;
}

void QKPObjectAssetLight::addOccluderTargets(const b2Fixture* fixture, const b2Vec2& lightPosition) {
  const b2Body* body = fixture->GetBody();
  const b2Transform& transform = body->GetTransform();
  const b2Shape* shape = fixture->GetShape();
  if (shape->GetType() == b2Shape::e_polygon) {
    const auto* polygon = static_cast<const b2PolygonShape*>(shape);
    const int n = polygon->m_count;
    for (int j = 0; j < n; ++j) {
      // For a box the difference of these normals points diagonally outwards: at corner (-1, -1),
      // (0, -1) - (1, 0) = (-1, -1). The small push lets the ray slip past the corner instead of
      // ending on it.
      const b2Vec2 d = lightNormalised(polygon->m_normals[j] - polygon->m_normals[(j + 1) % n]);
      const b2Vec2 offset = b2Mul(transform.q, kLightCornerOffset * d);
      addRayTarget(b2Mul(transform, polygon->m_vertices[j]) + offset - lightPosition, offset);
    }
  } else if (shape->GetType() == b2Shape::e_circle) {
    const auto* circle = static_cast<const b2CircleShape*>(shape);
    const b2Vec2 centre = b2Mul(transform, circle->m_p);
    b2Vec2 first;
    b2Vec2 second;
    // A light inside the circle has no tangents, so the circle adds no targets.
    if (!tangentPoints(centre, circle->m_radius, lightPosition, first, second)) return;
    const b2Vec2 offset = kLightCornerOffset * lightNormalised(first - centre);
    addRayTarget(first - lightPosition + offset, offset);
    addRayTarget(second - lightPosition - offset, -offset);
  }
}

void QKPObjectAssetLight::update(float dt) {
  if (!lightModel_) return;
  QKPObject::update(dt);
  // Cleared before the early returns, so a hidden light does not keep last frame's shape.
  vertexCount_ = 0;
  if (world_ == nullptr || !isVisible()) return;
  const float r = lightModel_->radius();
  // A light without reach lights nothing (and its rays would have no length).
  if (r <= 0.0f) return;
  addVertex(b2Vec2(0.0f, 0.0f));
  const engine::Vec2 position = positionInGameField() * kWorldScale;
  const b2Vec2 lightPosition(position.x, position.y);
  const b2Vec2 reachMin = lightPosition - b2Vec2(r, r);
  const b2Vec2 reachMax = lightPosition + b2Vec2(r, r);

  rayCount_ = 0;
  const b2Vec2 zero(0.0f, 0.0f);
  addRayTarget(b2Vec2(reachMin.x, reachMin.y) - lightPosition, zero);
  addRayTarget(b2Vec2(reachMin.x, reachMax.y) - lightPosition, zero);
  addRayTarget(b2Vec2(reachMax.x, reachMax.y) - lightPosition, zero);
  addRayTarget(b2Vec2(reachMax.x, reachMin.y) - lightPosition, zero);

  const bool shadows = lightModel_->castShadow() && !QKPSettingsController::getInstance()->isLowPerformance();
  if (!shadows) {
    for (int i = 0; i < rayCount_; ++i) addVertex(kPixelsPerUnit * rayTargets_[static_cast<std::size_t>(i)]);
    return;
  }

  insideQuery_.fixtures.clear();
  b2AABB inside;
  inside.lowerBound = lightPosition - b2Vec2(kLightInsideBox, kLightInsideBox);
  inside.upperBound = lightPosition + b2Vec2(kLightInsideBox, kLightInsideBox);
  world_->QueryAABB(&insideQuery_, inside);
  for (const b2Fixture* fixture : insideQuery_.fixtures) {
    // Inside an occluder only the centre vertex exists, and draw needs at least two, so nothing is
    // lit. The exact test is needed because the query works on bounding boxes.
    if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), lightPosition)) return;
  }

  occluderQuery_.fixtures.clear();
  b2AABB reach;
  reach.lowerBound = reachMin;
  reach.upperBound = reachMax;
  world_->QueryAABB(&occluderQuery_, reach);
  if (rayCount_ <= kLightMaxTargetsForOccluders) {
    for (const b2Fixture* fixture : occluderQuery_.fixtures) addOccluderTargets(fixture, lightPosition);
  }

  for (int i = 0; i < rayCount_; ++i) {
    const b2Vec2& target = rayTargets_[static_cast<std::size_t>(i)];
    const b2Vec2& offset = rayOffsets_[static_cast<std::size_t>(i)];
    // Each ray is r long whatever the distance of its target. With r = 10 the corner target (10,
    // 10) lies 14.1 away, but its ray ends at about (7.07, 7.07).
    const b2Vec2 dir = r * lightNormalised(target);
    // Box2D refuses a ray without length.
    if (dir.LengthSquared() <= 0.0f) continue;
    QKLightFixturesRaycastCallback ray;
    QKPWorldChanges::rayCast(world_, &ray, lightPosition, lightPosition + dir);
    if (ray.hit) {
      const b2Vec2 reached = ray.point - lightPosition;
      // The ray passed the corner and met something behind it. With the corner at 3 and the hit at
      // 7, both points are kept, which forms the shadow's edge; a hit at 3.02 adds only itself.
      // Subtracting the offset puts the vertex back on the true corner.
      if (reached.Length() > target.Length() + kLightPastTarget) addVertex(kPixelsPerUnit * (target - offset));
      addVertex(kPixelsPerUnit * reached);
    } else {
      addVertex(kPixelsPerUnit * target);
      addVertex(kPixelsPerUnit * (offset + dir));
    }
  }
}

void QKPObjectAssetLight::draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) {
  if (!lightModel_ || vertexCount_ < 2) return;
  // The command runs later, so drawNow tests the model and the vertex count once more.
  commands_.queue(renderer, getGlobalZOrder(), transform, flags, [this] { drawNow(); });
}

void QKPObjectAssetLight::drawNow() {
  if (!lightModel_ || vertexCount_ < 2) return;
  engine::MatrixStack& modelView = engine::services().matrixStack(engine::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
  modelView.push();
  if (getParent() != nullptr) {
    // At the node's place, without its rotation and scale.
    engine::Mat4 toParent = getNodeToParentTransform();
    // The inverse cancels the node's whole local transform, then the translation alone is put
    // back. The vertices already lie along the game field's axes and must not be turned or scaled
    // with the node.
    toParent.m[14] = getPositionZ();
    modelView.multiply(toParent.getInversed());
    modelView.multiply(engine::Mat4::createTranslation(toParent.m[12], toParent.m[13], toParent.m[14]));
  }
  const auto first = vertices_.begin() + 1;
  const auto last = vertices_.begin() + vertexCount_;
  // Points were added target by target, but a fan needs them in angular order or its triangles
  // would overlap. The centre at index 0 is left out of the sort.
  std::sort(first, last, [](const engine::Vec2& a, const engine::Vec2& b) { return a.getAngle() > b.getAngle(); });
  vertices_[static_cast<std::size_t>(vertexCount_)] = vertices_[1];
  const float radius = lightModel_->radius();
  texCoords_[0] = engine::Vec2(0.5f, 0.5f);
  for (int i = 1; i <= vertexCount_; ++i) {
    const engine::Vec2& v = vertices_[static_cast<std::size_t>(i)];
    // Vertices are in pixels, so the reach's edge is at 20 * radius and maps to 20 * 0.03 + 0.5 =
    // 1.1 for any radius; the map's own edge, 1.0, falls at five sixths of the reach.
    texCoords_[static_cast<std::size_t>(i)] =
        engine::Vec2(v.x * kLightTexScale / radius + 0.5f, v.y * kLightTexScale / radius + 0.5f);
  }
  const engine::Color4F& color = lightModel_->color();
  const float alpha = color.a / 255.0f;
  const float o = opacityValue();
  QKPDecorationBatch batch;
  batch.mode = GL_TRIANGLE_FAN;
  batch.positions = vertices_.data();
  batch.texCoords = texCoords_.data();
  batch.count = vertexCount_ + 1;
  batch.texture = lightMap_.get();
  // Colour parts run to 255 and are premultiplied by alpha and opacity: red 255 with alpha 51 and
  // opacity 0.5 gives 0.2 * 1 * 0.5 = 0.1, and the alpha is 0.1 too.
  batch.color = engine::Color4F(alpha * color.r / 255.0f * o, alpha * color.g / 255.0f * o,
                                alpha * color.b / 255.0f * o, o * alpha);
  program_.draw(batch);
  modelView.pop();
}
