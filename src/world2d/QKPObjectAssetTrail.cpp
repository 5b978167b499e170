/*
 * Keeps a short history of where the object's head has been and draws it as a tapering strip. Each
 * update() first fills the gap between the head of the previous update and the newest stored
 * point, then drifts the stored points, and only then moves points_[0] to the present place, so
 * new points appear one update late. Index 0 is the head and higher indices are older. draw() only
 * queues the work; drawNow() rebuilds the strip from the points and needs at least two of them.
 */
#include "world2d/QKPObjectAssetTrail.h"

#include <algorithm>
#include <cmath>

#include "app/util/QKMathHelpers.h"
#include "engine/base/Random.h"
#include "engine/core/Services.h"
#include "engine/math/MathHelpers.h"
#include "engine/renderer/Renderer.h"
#include "models/QKModelMotionObjects.h"

namespace {

constexpr char kTrailMapPath[] = "/fx/trailMap.png";
constexpr float kTrailQuarterTurn = 1.57079632679f;
constexpr float kTrailNormalTurn = 1.5707964f;
// Applied once per update and not scaled by dt: a speed of 100 moves the stored points 1.66 units
// in each update.
constexpr float kTrailDriftPerSpeed = 0.0166f;
constexpr float kTrailShiftFactor = 0.025f;

}  // namespace

QKPObjectAssetTrail* QKPObjectAssetTrail::create(const std::shared_ptr<QKModelObjectTrail>& model) {
  auto* trail = new QKPObjectAssetTrail(model);
  trail->init();
  trail->autorelease();
  return trail;
}

QKPObjectAssetTrail::QKPObjectAssetTrail(const std::shared_ptr<QKModelObjectTrail>& model)
    : QKPObjectAsset(model),
      trailModel_(model),
      seed_(engine::randomZeroToOne() * 100.0f),
      texture_(decorationTexture(model ? model->textureModel() : nullptr, kTrailMapPath)) {
  setObjectKind(kKindDecoration);
  setVelocityDriven(true);
}

engine::Vec2 QKPObjectAssetTrail::headPosition() const {
  engine::Node* parent = getParent();
  // Goes through world space because the node may sit deep inside an animation; subtracting the
  // field's own position then leaves coordinates that do not change when the field is moved.
  const engine::Vec2 world = parent != nullptr ? parent->convertToWorldSpace(getPosition()) : getPosition();
  return gameField() != nullptr ? world - gameField()->getPosition() : world;
}

engine::Rect QKPObjectAssetTrail::activationRect() const { return squareInGameField(kActivationSide); }

// Leaves pointCount_ at 0, so nothing is drawn until update() has placed the points in a game
// field.
void QKPObjectAssetTrail::createBody(b2World* /*world*/, bool /*allowSkip*/) { points_.fill(positionInGameField()); }

void QKPObjectAssetTrail::update(float dt) {
  // Goes straight to QKPObject::update(), so whatever QKPObjectAsset adds in its own update does
  // not run for a trail.
  QKPObject::update(dt);
  if (gameField() == nullptr || !trailModel_) return;
  const QKModelObjectTrail& model = *trailModel_;
  time_ += dt * 0.5f;
  if (pointCount_ == 0) {
    // Its first update in a game field is where the trail first knows its place there: an item
    // of an animation gets its body before it has a parent, when its position is only its own
    // within the animation, and would start with a line from there.
    points_.fill(headPosition());
    pointCount_ = 2;
  }

  const float d = points_[0].distance(points_[1]);
  const float segment = model.length() / static_cast<float>(kMaxPoints);
  // A trail without length has no segments to fill.
  if (segment > 0.0f && d > segment) {
    // With a length of 400 a segment is 10; a gap of 35 gives n = 3 and adds points at 1/3 and 2/3
    // of the way. A gap under two segments gives n = 1 and adds none yet.
    const int n = static_cast<int>(std::min(d / segment, static_cast<float>(kMaxFill)));
    const engine::Vec2 a = points_[1];
    const engine::Vec2 b = points_[0];
    for (int k = 1; k < n; ++k) {
      points_[0] = a.lerp(b, static_cast<float>(k) / static_cast<float>(n));
      ++pointCount_;
      // Shifts from the back so that no point is overwritten before it is copied. The wave offsets
      // move along with their points, and the bound keeps the last index at 39.
      for (int i = std::min(pointCount_, kMaxPoints) - 1; i >= 1; --i) {
        points_[static_cast<std::size_t>(i)] = points_[static_cast<std::size_t>(i - 1)];
        waveOffsets_[static_cast<std::size_t>(i)] = waveOffsets_[static_cast<std::size_t>(i - 1)];
      }
      waveOffsets_[0] =
          static_cast<float>(perlinNoise1(model.waveLength() / 50.0f * (seed_ + time_))) * model.waveHeight() / 50.0f;
      // Stays one below the array size, so the next increment reaches 40 at most.
      if (pointCount_ >= kMaxPoints) pointCount_ = kMaxPoints - 1;
    }
  }

  const float t = getRotation() * engine::kRadiansPerDegree + kTrailQuarterTurn;
  const float u = t - kTrailQuarterTurn;
  const float drift = model.speed() * kTrailDriftPerSpeed;
  // The offset is added again in every update, so a point with 0.2 has swayed 12 units after 60
  // updates. At rotation 0 the drift runs along x and the wave along y. The head is skipped
  // because it is set anew below.
  for (int i = 1; i < pointCount_; ++i) {
    const float wave = waveOffsets_[static_cast<std::size_t>(i)];
    points_[static_cast<std::size_t>(i)] +=
        engine::Vec2(drift * std::sin(t) + wave * std::sin(u), drift * std::cos(t) + wave * std::cos(u));
  }

  points_[0] = headPosition();
  if (followsParentFlag()) {
    if (auto* parent = dynamic_cast<QKPObject*>(getParent())) setState(parent->state());
  }
}

void QKPObjectAssetTrail::draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) {
  if (state() == QKPObject::kStateDestroyed || state() == QKPObject::kStateRemoved || pointCount_ < 2) return;
  commands_.queue(renderer, getGlobalZOrder(), transform, flags, [this] { drawNow(); });
}

void QKPObjectAssetTrail::drawNow() {
  // Repeats the test of draw() because this method is public and may be called without it.
  if (state() == QKPObject::kStateDestroyed || state() == QKPObject::kStateRemoved || pointCount_ < 2 || !trailModel_)
    return;
  const QKModelObjectTrail& model = *trailModel_;
  engine::MatrixStack& modelView = engine::services().matrixStack(engine::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
  modelView.push();
  // The points are in game-field coordinates: undo the node's place and turn.
  modelView.multiply(engine::Mat4::createRotation(engine::Vec3(0.0f, 0.0f, 1.0f),
                                                  model.rotation(0.0f, 0) * engine::kRadiansPerDegree));
  const engine::Vec2 position = positionInGameField();
  // Matrices are multiplied from the right, so a point is first shifted by the negative position
  // and then turned.
  modelView.multiply(engine::Mat4::createTranslation(-position.x, -position.y, 0.0f));

  const float d = points_[0].distance(points_[1]);
  const float segment = model.length() / static_cast<float>(kMaxPoints);
  // Slides the texture as the head moves away from the newest point: 0.025 when they coincide, 0
  // at a distance of one segment.
  const float shift = segment > 0.0f ? (segment - d) / segment * kTrailShiftFactor : 0.0f;
  for (int i = 0; i + 1 < pointCount_; ++i) {
    const engine::Vec2& p = points_[static_cast<std::size_t>(i)];
    engine::Vec2 n = (p - points_[static_cast<std::size_t>(i + 1)]).rotateByAngle(engine::Vec2::ZERO, kTrailNormalTurn);
    n.normalize();
    const float s = static_cast<float>(i) / static_cast<float>(kMaxPoints - 1) - shift;
    // The width is measured from the centre line to each side, so the ribbon is 2 * w across.
    const float w = model.startWidth() * (1.0f - s) + model.endWidth() * s;
    stripVertices_[static_cast<std::size_t>(2 * i)] = p + n * w;
    stripVertices_[static_cast<std::size_t>(2 * i + 1)] = p - n * w;
    stripTexCoords_[static_cast<std::size_t>(2 * i)] = engine::Vec2(s, 0.0f);
    stripTexCoords_[static_cast<std::size_t>(2 * i + 1)] = engine::Vec2(s, 1.0f);
  }
  const float tint = model.opacity(0.0f, 0) * opacityValue();
  QKPDecorationBatch batch;
  batch.positions = stripVertices_.data();
  batch.texCoords = stripTexCoords_.data();
  // The last point only gives a direction and gets no pair: 39 points make 38 pairs, or 76
  // vertices.
  batch.count = 2 * pointCount_ - 2;
  batch.texture = texture_.get();
  batch.color = engine::Color4F(tint, tint, tint, tint);
  program_.draw(batch);
  batch.mode = GL_LINE_STRIP;
  batch.texture = nullptr;
  program_.draw(batch);
  batch.positions = points_.data();
  batch.texCoords = nullptr;
  batch.count = pointCount_ - 1;
  program_.draw(batch);
  modelView.pop();
}
