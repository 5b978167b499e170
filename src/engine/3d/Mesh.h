// Indexed triangles with their material: what a Sprite3D draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/math/AABB.h"
#include "engine/math/BlendFunc.h"
#include "engine/math/Mat4.h"
#include "engine/math/Vec4.h"
#include "engine/platform/GL.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/PassCommands.h"

namespace engine {

class GLProgramState;
class Material;
class Renderer;
class Texture2D;

// The vertices are interleaved floats with a layout of attributes (position, normal,
// texture coordinate...); indices are 32-bit, so a mesh may have more than 65,535
// vertices. The data stays on the CPU and reaches GL buffers at the first draw with a GL
// context (headless code can make meshes).
//
// Every mesh starts with a material of its own on the engine's unlit mesh program: the
// uniform "u_color" (the node's colour and opacity times the mesh's base colour), times the
// texture when the mesh has texture coordinates. Texture coordinates count v down from the
// top row of the image.
class Mesh : public Ref {
 public:
  using IndexArray = std::vector<unsigned int>;

  // Separate arrays: positions (3 floats a vertex), normals (3 floats a vertex, or empty),
  // texture coordinates (2 floats a vertex, or empty); triangles of indices into them.
  // Null when the arrays disagree in length or an index is out of range. Autoreleased.
  static Mesh* create(const std::vector<float>& positions, const std::vector<float>& normals,
                      const std::vector<float>& texs, const IndexArray& indices);
  // Interleaved vertices of `perVertexSizeInFloat` floats laid out as `attribs` say (their
  // sizes must add up to the vertex). Null on a mismatch or an index out of range.
  static Mesh* create(const std::vector<float>& vertices, int perVertexSizeInFloat, const IndexArray& indices,
                      const std::vector<MeshVertexAttrib>& attribs);
  static Mesh* create(const std::vector<float>& vertices, int perVertexSizeInFloat,
                      const std::vector<unsigned short>& indices, const std::vector<MeshVertexAttrib>& attribs);

  // The texture of every pass of the material (unit 0, CC_Texture0), kept across material
  // changes; null shows white.
  void setTexture(Texture2D* texture);
  // Through the texture cache; a missing file leaves the texture as it was.
  void setTexture(const std::string& path);
  Texture2D* getTexture() const { return texture_.get(); }

  // The mesh's texture and, when one was set on the mesh, its blending are put on the new
  // material. Null is refused.
  void setMaterial(Material* material);
  Material* getMaterial() const { return material_.get(); }
  // A new material of the program state (one technique, one pass).
  void setGLProgramState(GLProgramState* programState);
  // The program state of the current technique's first pass, or null.
  GLProgramState* getGLProgramState() const;

  // Set on the material's state block (blending on unless DISABLE).
  void setBlendFunc(const BlendFunc& blend);
  const BlendFunc& getBlendFunc() const { return blend_; }
  // Transparent meshes draw after the opaque ones, farthest first, without depth writes.
  void setTransparent(bool transparent) { transparent_ = transparent; }
  bool isTransparent() const { return transparent_; }
  void setVisible(bool visible) { visible_ = visible; }
  bool isVisible() const { return visible_; }
  void setName(const std::string& name) { name_ = name; }
  const std::string& getName() const { return name_; }
  // Multiplies the node's colour in "u_color" (a material colour of the model file, say).
  void setBaseColor(const Vec4& color) { baseColor_ = color; }
  const Vec4& getBaseColor() const { return baseColor_; }

  // The box of the positions, in the mesh's own space.
  const AABB& getAABB() const { return aabb_; }
  const std::vector<float>& getVertices() const { return vertices_; }
  const IndexArray& getIndices() const { return indices_; }
  const std::vector<MeshVertexAttrib>& getMeshVertexAttributes() const { return attribs_; }
  bool hasVertexAttrib(GLuint location) const;
  int getVertexSizeInFloat() const { return perVertexFloats_; }
  std::size_t getVertexCount() const { return perVertexFloats_ > 0 ? vertices_.size() / perVertexFloats_ : 0; }
  std::size_t getIndexCount() const { return indices_.size(); }

  // Queues the draw with the world transform. `color` is the node's (0 to 1); `force2D`
  // files it with the 2D draws; `depth` is its distance from the camera for sorting.
  void draw(Renderer* renderer, float globalZOrder, const Mat4& transform, const Vec4& color, bool force2D,
            float depth);

 protected:
  Mesh() = default;
  ~Mesh() override;

 private:
  bool init(std::vector<float> vertices, int perVertexSizeInFloat, IndexArray indices,
            std::vector<MeshVertexAttrib> attribs);
  void ensureBuffers();

  std::vector<float> vertices_;
  IndexArray indices_;
  std::vector<MeshVertexAttrib> attribs_;
  int perVertexFloats_ = 0;
  AABB aabb_;
  std::string name_;

  RefPtr<Material> material_;
  RefPtr<Texture2D> texture_;
  BlendFunc blend_ = BlendFunc::DISABLE;
  bool blendSet_ = false;
  bool transparent_ = false;
  bool visible_ = true;
  Vec4 baseColor_{1.0f, 1.0f, 1.0f, 1.0f};

  GLuint vertexBuffer_ = 0;
  GLuint indexBuffer_ = 0;

  // A mesh drawn twice before the queue runs (a depth pass and the normal pass) needs two.
  PassCommands<MeshCommand> commands_;
};

}  // namespace engine
