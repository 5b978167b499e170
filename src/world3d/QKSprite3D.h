// The node of every 3D model the scene draws. Each time it draws it picks the lights that reach
// it (the nearest visible lights whose mask shares a bit with its own, at most 7) and writes
// them into the light uniforms of its materials and of its direct child sprites'.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/3d/Sprite3D.h"
#include "engine/math/Vec3.h"

class QKEntityLightCc;

class QKSprite3D : public engine::Sprite3D {
 public:
  // The most lights a model takes; the shaders' light arrays hold this many.
  static constexpr std::size_t kMaxLights = 7;

  // Without meshes. Autoreleased.
  static QKSprite3D* create();

  void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;

  // Fills the light arrays from the lights of the latest selection.
  void selectLights();
  // Writes the light arrays into every pass of every mesh of the sprite and of its direct child
  // sprites: "lightCount" alone when no light was selected.
  void uploadLightUniformsToTree();

  std::size_t selectedLightCount() const { return lightTypes_.size(); }
  const std::vector<float>& lightTypes() const { return lightTypes_; }
  const std::vector<engine::Vec3>& lightPositions() const { return lightPositions_; }
  const std::vector<float>& lightInvertedRanges() const { return lightInvertedRanges_; }

 protected:
  QKSprite3D();
  ~QKSprite3D() override = default;

 private:
  void clearLights();
  void addLightUniformValues(const QKEntityLightCc& light);
  void uploadLightUniforms(engine::Sprite3D& target) const;

  std::vector<float> lightTypes_;
  std::vector<engine::Vec3> lightPositions_;
  std::vector<engine::Vec3> lightColors_;
  std::vector<float> lightIntensities_;
  std::vector<engine::Vec3> lightDirections_;
  std::vector<float> lightCutOffAngles_;
  std::vector<float> lightInvertedRanges_;
  // The candidates of a selection with their distances, kept to spare the allocation.
  std::vector<std::pair<float, QKEntityLightCc*>> candidates_;
};
