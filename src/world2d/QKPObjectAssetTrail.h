// A wavy textured ribbon that a 2D object leaves behind the path its node travels: up to 40
// points in game-field coordinates, the head at the object, the others drifting back along the
// object's rotation and swaying with a noise wave.
#pragma once

#include <array>
#include <memory>

#include "engine/base/RefPtr.h"
#include "engine/renderer/Texture2D.h"
#include "world2d/QKPDecorationDraw.h"
#include "world2d/QKPObjectAsset.h"

class QKModelObjectTrail;

class QKPObjectAssetTrail : public QKPObjectAsset {
 public:
  static constexpr int kMaxPoints = 40;
  // Interpolated points a frame can add: one less than this.
  static constexpr int kMaxFill = 32;

  static QKPObjectAssetTrail* create(const std::shared_ptr<QKModelObjectTrail>& model);

  // Makes no body; every point starts at the object's place, and again at its place in the
  // game field on the first update there.
  void createBody(b2World* world, bool allowSkip) override;
  void update(float dt) override;
  // The 100 × 100 square around the object's place in the game field, however deep it sits.
  engine::Rect activationRect() const override;
  void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;
  // The drawing itself, under the director's current model-view matrix.
  void drawNow();

  int pointCount() const { return pointCount_; }
  const engine::Vec2& pointAt(int index) const { return points_[static_cast<std::size_t>(index)]; }
  float waveOffsetAt(int index) const { return waveOffsets_[static_cast<std::size_t>(index)]; }
  engine::Texture2D* texture() const { return texture_.get(); }

 protected:
  explicit QKPObjectAssetTrail(const std::shared_ptr<QKModelObjectTrail>& model);

 private:
  // The node's place carried through its parent into the game field.
  engine::Vec2 headPosition() const;

  std::shared_ptr<QKModelObjectTrail> trailModel_;
  QKPDecorationProgram program_;
  std::array<engine::Vec2, kMaxPoints> points_;
  std::array<float, kMaxPoints> waveOffsets_{};
  int pointCount_ = 0;
  float time_ = 0.0f;
  float seed_ = 0.0f;
  engine::RefPtr<engine::Texture2D> texture_;
  std::array<engine::Vec2, kMaxPoints * 2> stripVertices_;
  std::array<engine::Vec2, kMaxPoints * 2> stripTexCoords_;
  QKPDecorationCommands commands_;
};
