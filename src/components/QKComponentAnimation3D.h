// The 3D model of an asset entity: one model node built from the mesh file of "Mesh", drawn
// with the program of "Material", and kept in step with the model's texture, colour, specular
// and shadow settings, blending, visibility and placement, with the entity's overrides of them
// and with the "Enabled", "Position", "Rotation" and "Scale" signals it receives. It has no
// frame work and sends nothing. Scripts reach it as a Model3D.
#pragma once

#include <memory>
#include <string>

#include "components/QKComponent.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Color.h"
#include "model/QKModelConsumer.h"
#include "world3d/QKEntityModelPart.h"

namespace engine {
class GLProgramState;
class Texture2D;
}  // namespace engine

class QKModelMesh;
class QKModelSpriteContainer;
class QKSprite3D;

class QKComponentAnimation3D : public QKComponent, public QKModelConsumer, public QKEntityModelPart {
 public:
  QKComponentAnimation3D();
  ~QKComponentAnimation3D() override;

  // Observes the model and reads its shadow flags.
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void setEnabled(bool enabled) override;
  void setGlobalZOrder(float order) override;
  // Builds the node of "Mesh", puts it on the entity and observes the entity's model.
  void attach(QKCompound* container) override;
  void onBool(QKBaseAttribute* input, bool value) override;
  void onVec3(QKBaseAttribute* input, const engine::Vec3& value) override;
  // "Use Texture Alpha", "Color", "Texture Scale" and "Texture Offset" (or the entity's
  // overrides of the last two); nothing else is followed.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

  QKSprite3D* sprite() const override { return sprite_.get(); }
  engine::GLProgramState* programState() const { return programState_.get(); }
  // On the 0 to 255 scale.
  const engine::Color4F& color() const { return color_; }
  void setColor(const engine::Color4F& color);
  bool hasBlending() const override;
  bool castsShadows() const override { return castShadows_; }
  // Stored only: the entity's next shadow pass reads it.
  void setCastShadows(bool cast) { castShadows_ = cast; }
  bool storedReceiveShadows() const override { return receiveShadows_; }
  // The uniform gets the value while the entity's scene has its shadows on, else 0.
  void setReceiveShadows(bool receive, bool store) override;

  // A new node from "Mesh" built as the component's own is, with a program state of its own
  // (the component's stays); autoreleased, null without a mesh or a model.
  QKSprite3D* createCopyNode() const;
  // A new node from the mesh, in place of the current one (none: nothing changes).
  void setMesh(const std::shared_ptr<QKModelMesh>& mesh);
  // setMesh with every mesh of that name, in the controller's order.
  void loadMesh(const std::string& name);
  const std::shared_ptr<QKModelMesh>& meshModel() const { return meshModel_; }
  // setTextureModel with every sprite container of that name.
  void setTexture(const std::string& name);
  // Its first texture on the node; none clears the texture flag.
  void setTextureModel(const std::shared_ptr<QKModelSpriteContainer>& texture);
  // Without a node there is nothing to put a texture on: refused.
  void setTextureImage(engine::Texture2D* texture);
  // Only with a program state.
  void setTextureScale(const engine::Vec2& scale);
  void setTextureOffset(const engine::Vec2& offset);
  const engine::Vec2& textureScale() const { return textureScale_; }
  const engine::Vec2& textureOffset() const { return textureOffset_; }

  // The node's box in its own space (empty without a node); the others in model units.
  engine::AABB localAABB() const;
  engine::AABB transformedAABB() const override;
  engine::AABB worldAABB() const override;
  engine::OBB transformedOBB() const override;
  engine::OBB worldOBB() const override;

 private:
  QKSprite3D* createNode(const std::shared_ptr<QKModelMesh>& mesh);
  // The node of the mesh with its material; `programState` receives the material's state.
  QKSprite3D* buildNode(const std::shared_ptr<QKModelMesh>& mesh,
                        engine::RefPtr<engine::GLProgramState>& programState) const;
  void installNode(QKSprite3D* node);
  void applyBlending();
  bool sceneShadowsOn() const;

  engine::RefPtr<QKSprite3D> sprite_;
  engine::RefPtr<engine::GLProgramState> programState_;
  engine::Color4F color_{0.0f, 0.0f, 0.0f, 0.0f};
  std::shared_ptr<QKModelSpriteContainer> textureModel_;
  engine::Vec2 textureScale_;
  engine::Vec2 textureOffset_;
  std::shared_ptr<QKModelMesh> meshModel_;
  std::shared_ptr<QKModel> entityModel_;  // the second model observed
  bool castShadows_ = true;
  bool receiveShadows_ = true;
};
