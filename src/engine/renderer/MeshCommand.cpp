/*
 * Records one indexed mesh draw and issues it when the queue runs. Setting up only stores
 * pointers, buffer names and values; execute then resolves the state, binds the material and draws
 * once for each usable pass.
 */
#include "engine/renderer/MeshCommand.h"

#include <cstdint>

#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/Technique.h"

namespace engine {

// Leaves the vertex layout, display colour, and 3D and transparency settings as they were, so a
// reused command keeps them.
void MeshCommand::init(float globalOrder, Material* material, GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive,
                       GLenum indexFormat, GLsizei indexCount, const Mat4& modelView) {
  initBase(globalOrder);
  material_ = material;
  vertexBuffer_ = vertexBuffer;
  indexBuffer_ = indexBuffer;
  primitive_ = primitive;
  indexFormat_ = indexFormat;
  indexCount_ = indexCount;
  modelView_ = modelView;
}

void MeshCommand::setVertexLayout(const MeshVertexAttrib* attribs, std::size_t count, GLsizei stride) {
  attribs_ = attribs;
  attribCount_ = count;
  stride_ = stride;
}

std::size_t MeshCommand::execute() const {
  if (material_ == nullptr || vertexBuffer_ == 0 || indexBuffer_ == 0 || indexCount_ <= 0) return 0;
  Technique* technique = material_->getTechnique();
  if (technique == nullptr) return 0;
  std::size_t draws = 0;
  for (const RefPtr<Pass>& pass : technique->getPasses()) {
    RenderState::StateBlock::Values state;
    pass->resolveState(state);
    // Must follow resolveState, which would otherwise bring the material's value back.
    if (isTransparent()) state.depthWrite = false;
    if (!pass->bind(modelView_, color_, state)) continue;

    // Bound before the attribute calls, because glVertexAttribPointer records the buffer bound at
    // that moment.
    gl::bindVertexBuffer(vertexBuffer_);
    std::uint32_t enabled = 0;
    std::uintptr_t offset = 0;
    for (std::size_t i = 0; i < attribCount_; ++i) {
      const MeshVertexAttrib& attrib = attribs_[i];
      enabled |= 1u << attrib.vertexAttrib;
      glVertexAttribPointer(attrib.vertexAttrib, attrib.size, attrib.type, GL_FALSE, stride_,
                            reinterpret_cast<const void*>(offset));
      // Attributes must be listed in memory order: sizes of 12, 12 and 8 bytes give offsets 0, 12
      // and 24.
      offset += static_cast<std::uintptr_t>(attrib.attribSizeBytes);
    }
    gl::enableVertexAttribs(enabled);
    gl::bindIndexBuffer(indexBuffer_);
    glDrawElements(primitive_, indexCount_, indexFormat_, nullptr);
    ++draws;
  }
  return draws;
}

}  // namespace engine
