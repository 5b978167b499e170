// A node that draws meshes: a model loaded from a file, or meshes added to it.
#pragma once

#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/math/AABB.h"
#include "engine/math/BlendFunc.h"

namespace engine {

class Material;
class Mesh;
class Texture2D;

// Meshes draw as 3D (depth-tested; transparent ones sorted farthest first) with the node's
// world transform, tinted by the node's colour and opacity. Children are drawn as 3D as well:
// a sprite below a Sprite3D is depth-tested with the meshes. In the 2D queue
// (setForce2DQueue) the meshes and children draw in visit order with the 2D draws.
class Sprite3D : public Node {
 public:
  // Without meshes (a holder). Autoreleased.
  static Sprite3D* create();
  // The model of the file (.obj); null when it cannot be loaded.
  static Sprite3D* create(const std::string& modelPath);

  // Loads the meshes of a Wavefront .obj file (with its .mtl: the diffuse map becomes the
  // mesh's texture, the diffuse colour its base colour). False when the file cannot be read
  // or holds no face; the sprite then has no mesh.
  virtual bool initWithFile(const std::string& path);

  void addMesh(Mesh* mesh);
  // The first mesh, or null.
  Mesh* getMesh() const;
  Mesh* getMeshByIndex(std::size_t index) const;
  Mesh* getMeshByName(const std::string& name) const;
  std::size_t getMeshCount() const { return meshes_.size(); }
  const std::vector<RefPtr<Mesh>>& getMeshes() const { return meshes_; }

  // Every mesh.
  void setTexture(Texture2D* texture);
  void setTexture(const std::string& path);
  // Every mesh gets a material of its own made from the state (all sharing the state).
  void setGLProgramState(GLProgramState* programState) override;
  // The first mesh takes the material, the others a clone each (so their textures stay
  // their own).
  void setMaterial(Material* material);
  void setMaterial(Material* material, std::size_t meshIndex);
  Material* getMaterial(std::size_t meshIndex) const;
  void setBlendFunc(const BlendFunc& blend);
  const BlendFunc& getBlendFunc() const { return blend_; }
  // Face culling of every mesh's material (culling back faces is the default).
  void setCullFaceEnabled(bool enabled);

  // The boxes of the meshes merged, in the node's own space (empty without meshes).
  AABB getAABB() const;

  // Which lights light the sprite, as a mask shader code compares (every bit by default).
  void setLightMask(unsigned int mask) { lightMask_ = mask; }
  unsigned int getLightMask() const { return lightMask_; }

  // Meshes and children go to the 2D queue: drawn in visit order after the 3D draws.
  void setForce2DQueue(bool force2D) { force2D_ = force2D; }
  bool isForce2DQueue() const { return force2D_; }

  void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
  void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

 protected:
  Sprite3D() = default;
  ~Sprite3D() override;

 private:
  std::vector<RefPtr<Mesh>> meshes_;
  BlendFunc blend_ = BlendFunc::DISABLE;
  unsigned int lightMask_ = ~0u;
  bool force2D_ = false;
};

}  // namespace engine
