// A light of a 2D world: a textured, tinted square of light around its position. When it casts
// shadows, the lit area ends at the first fixture of a shadow-casting object along every
// direction: each frame rays go from the light towards the corners of its reach and towards
// the corners and tangent points of every occluder in reach, and the points they reach form a
// polygon drawn as a triangle fan around the light.
#pragma once

#include <box2d/box2d.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/Texture2D.h"
#include "world2d/QKPDecorationDraw.h"
#include "world2d/QKPObjectAsset.h"

class QKModelObjectLight;

// Collects the fixtures of shadow-casting objects in a box, at most 80.
class QKLightFixturesQueryCallback : public b2QueryCallback {
 public:
  static constexpr std::size_t kMaxFixtures = 80;
  QKLightFixturesQueryCallback() { fixtures.reserve(kMaxFixtures); }
  bool ReportFixture(b2Fixture* fixture) override;
  std::vector<b2Fixture*> fixtures;
};

// Ends a ray at the nearest fixture of a shadow-casting object that is not a sensor.
class QKLightFixturesRaycastCallback : public b2RayCastCallback {
 public:
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
  bool hit = false;
  b2Vec2 point{0.0f, 0.0f};
};

class QKPObjectAssetLight : public QKPObjectAsset {
 public:
  // Room of the polygon and of the ray targets; one vertex slot closes the fan.
  static constexpr int kCapacity = 1024;
  // Design pixels per world unit.
  static constexpr float kPixelsPerUnit = 20.0f;

  static QKPObjectAssetLight* create(const std::shared_ptr<QKModelObjectLight>& model);

  void createBody(b2World* world, bool allowSkip) override;
  void setState(int state) override;
  engine::Rect activationRect() const override;
  void update(float dt) override;
  void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;
  // The drawing itself, under the director's current model-view matrix (the node's world
  // transform when the queued command runs).
  void drawNow();

  int vertexCount() const { return vertexCount_; }
  const engine::Vec2& vertexAt(int index) const { return vertices_[static_cast<std::size_t>(index)]; }
  int rayCount() const { return rayCount_; }
  engine::Texture2D* lightMap() const { return lightMap_.get(); }

  // The two points where the tangents from `from` touch the circle; false when `from` lies
  // inside it.
  static bool tangentPoints(const b2Vec2& centre, float radius, const b2Vec2& from, b2Vec2& first, b2Vec2& second);

 protected:
  explicit QKPObjectAssetLight(const std::shared_ptr<QKModelObjectLight>& model);

 private:
  void addVertex(const b2Vec2& point);
  void addRayTarget(const b2Vec2& target, const b2Vec2& offset);
  void addOccluderTargets(const b2Fixture* fixture, const b2Vec2& lightPosition);

  std::shared_ptr<QKModelObjectLight> lightModel_;
  QKPDecorationProgram program_;
  b2World* world_ = nullptr;
  std::array<engine::Vec2, kCapacity> vertices_;
  std::array<engine::Vec2, kCapacity> texCoords_;
  std::array<b2Vec2, kCapacity> rayTargets_;
  std::array<b2Vec2, kCapacity> rayOffsets_;
  int vertexCount_ = 0;
  int rayCount_ = 0;
  engine::RefPtr<engine::Texture2D> lightMap_;
  QKLightFixturesQueryCallback insideQuery_;
  QKLightFixturesQueryCallback occluderQuery_;
  QKPDecorationCommands commands_;
};
