// Indexed triangles from GL buffers, drawn with every pass of a material.
#pragma once

#include <cstddef>

#include "engine/math/Mat4.h"
#include "engine/math/Vec4.h"
#include "engine/platform/GL.h"
#include "engine/renderer/RenderCommand.h"

namespace engine {

class Material;

// One attribute of an interleaved vertex: `size` components of `type` at the program's
// fixed location `vertexAttrib` (GLProgram::VERTEX_ATTRIB_POSITION, ...).
struct MeshVertexAttrib {
  GLint size = 3;
  GLenum type = GL_FLOAT;
  GLuint vertexAttrib = 0;
  int attribSizeBytes = 12;
};

// At its turn in the queue the command draws its buffers once per pass of the material's
// current technique: the pass's program gets the built-in uniforms for the command's
// model-view (CC_MVMatrix; CC_PMatrix is the projection top when the queue runs, so a
// depth pass that swaps the projection draws through its light), "u_color" from the
// display colour, then the pass's own uniforms; the render state is the pass's resolved
// block, with depth writes off for a transparent command. The renderer brings its own
// state back before the next command that is not a mesh.
class MeshCommand final : public RenderCommand {
 public:
  MeshCommand() : RenderCommand(Type::MESH) {}

  // The material, the layout and the buffers must live until the queue has run.
  void init(float globalOrder, Material* material, GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive,
            GLenum indexFormat, GLsizei indexCount, const Mat4& modelView);
  void setVertexLayout(const MeshVertexAttrib* attribs, std::size_t count, GLsizei stride);
  void setDisplayColor(const Vec4& color) { color_ = color; }

  Material* getMaterial() const { return material_; }
  const Mat4& getModelView() const { return modelView_; }
  const Vec4& getDisplayColor() const { return color_; }
  GLsizei getIndexCount() const { return indexCount_; }

  // The GL draw (the renderer calls it with a context). Returns the draw calls made.
  std::size_t execute() const;

 private:
  Material* material_ = nullptr;
  GLuint vertexBuffer_ = 0;
  GLuint indexBuffer_ = 0;
  GLenum primitive_ = GL_TRIANGLES;
  GLenum indexFormat_ = GL_UNSIGNED_INT;
  GLsizei indexCount_ = 0;
  Mat4 modelView_;
  Vec4 color_{1.0f, 1.0f, 1.0f, 1.0f};
  const MeshVertexAttrib* attribs_ = nullptr;
  std::size_t attribCount_ = 0;
  GLsizei stride_ = 0;
};

}  // namespace engine
