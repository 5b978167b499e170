// The node of every 3D model the scene draws. Each time it draws it picks the lights that reach
// it (the nearest visible lights whose mask shares a bit with its own, at most 7) and writes
// them into the light uniforms of its materials and of its direct child sprites'. It may draw
// as a 2D overlay (in the 2D queue, without depth), and its setters reach the direct child
// sprites of a loaded model too.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/3d/Sprite3D.h"
#include "engine/base/RefPtr.h"
#include "engine/math/AABB.h"
#include "engine/math/Vec3.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GLProgramState.h"

class QKEntityLightCc;

namespace engine {
class Camera;
class Mesh;
class Texture2D;
}  // namespace engine

class QKSprite3D : public engine::Sprite3D {
 public:
  // The most lights a model takes; the shaders' light arrays hold this many.
  static constexpr std::size_t kMaxLights = 7;

  // Without meshes. Autoreleased.
  static QKSprite3D* create();
  // The model of the file, its content size the size of its box; null when it cannot be loaded.
  static QKSprite3D* createWithFile(const std::string& path);

  // Draws from now on in the 2D queue, every mesh (its own and its child sprites') without depth
  // test and depth writes, whatever the setters below put on them later.
  void setOverlayMode();
  bool isOverlay() const { return overlay_; }
  // The first mesh of the sprite and of each direct child sprite that has one.
  std::vector<engine::Mesh*> collectMeshes() const;
  // In the sprite's own space: the box of its first mesh merged with the box of each direct
  // child sprite (its meshes and, recursively, its own child sprites', placed by its transform).
  engine::AABB meshAABB() const;

  // Of `node` (whose world transform is `world`) and every node under it, the world transform
  // that lies deepest in the camera's view, and that depth; `nearest` gets the least depth.
  struct DepthExtent {
    engine::Mat4 deepestTransform;
    float deepest;
    float nearest;
  };
  static DepthExtent depthExtent(const engine::Node& node, const engine::Mat4& world, const engine::Camera& camera);

  // The engine's operation on the sprite, then on each direct child sprite.
  void setGLProgramState(engine::GLProgramState* programState) override;
  void setBlendFunc(const engine::BlendFunc& blend);
  void setTexture(engine::Texture2D* texture);
  // A material of the state for the sprite and one of its own for each child, all sharing it.
  void setProgramStateAsMaterial(engine::GLProgramState* programState);

  void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;
  // Without culling kept, face culling is off while the sprite and its children draw.
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) override;

  void setKeepsCulling(bool keeps) { keepsCulling_ = keeps; }
  bool keepsCulling() const { return keepsCulling_; }
  // Run at render time around the sprite's draws when culling is not kept: culling off when it
  // was on, and back on afterwards only then, so the state found is the state left.
  void onBeforeDraw();
  void onAfterDraw();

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
  // Runs `visit` on every direct child that is a 3D sprite; other children are skipped.
  template <class Visit>
  void forEachChildSprite(Visit visit) const {
    for (engine::Node* child : getChildren()) {
      if (auto* sprite = dynamic_cast<engine::Sprite3D*>(child)) visit(*sprite);
    }
  }
  void keepOverlayDepthOff(engine::Sprite3D& target) const;
  void clearLights();
  void addLightUniformValues(const QKEntityLightCc& light);
  void uploadLightUniforms(engine::Sprite3D& target);
  // The light uniforms' places in one program state, found at its first upload.
  enum LightUniform : std::size_t {
    kLightCount,
    kLightType,
    kLightPosition,
    kLightColor,
    kLightIntensity,
    kLightDirection,
    kLightCutOffAngle,
    kLightInvertedRange,
    kLightUniformCount
  };
  struct LightUniformHandles {
    engine::RefPtr<engine::GLProgramState> state;
    std::array<engine::GLProgramState::UniformHandle, kLightUniformCount> handles;
  };
  LightUniformHandles& lightUniformHandles(engine::GLProgramState* state);
  // Whether any mesh of the sprite or of its direct child sprites draws as transparent, or a
  // blending 2D sprite below it (a sprite animation in a two-sided holder) does.
  bool drawsTransparent() const;

  bool overlay_ = false;
  bool keepsCulling_ = true;
  bool cullWasEnabled_ = false;
  engine::CustomCommand beforeCommand_;
  engine::CustomCommand afterCommand_;
  std::vector<float> lightTypes_;
  std::vector<engine::Vec3> lightPositions_;
  std::vector<engine::Vec3> lightColors_;
  std::vector<float> lightIntensities_;
  std::vector<engine::Vec3> lightDirections_;
  std::vector<float> lightCutOffAngles_;
  std::vector<float> lightInvertedRanges_;
  // The candidates of a selection with their distances, kept to spare the allocation.
  std::vector<std::pair<float, QKEntityLightCc*>> candidates_;
  // Holds its states, so a state's address is never another's while it is here; the setters
  // that change materials empty it.
  std::vector<LightUniformHandles> uniformHandles_;
};
