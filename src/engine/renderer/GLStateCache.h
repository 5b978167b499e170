// A cache of the GL state the renderer changes most, so that unchanged state costs no call.
// Every function is a no-op without a GL context.
#pragma once

#include <cstdint>

#include "engine/math/Rect.h"
#include "engine/platform/GL.h"

namespace engine::gl {

// Forgets what the cache believes is bound: after code that calls GL directly (custom
// draw commands), the next call of each kind reaches GL again.
void invalidateStateCache();

void useProgram(GLuint program);
void deleteProgram(GLuint program);
// Binds to texture unit 0.
void bindTexture2D(GLuint texture);
void bindTexture2DN(GLuint unit, GLuint texture);
void deleteTexture(GLuint texture);
// (GL_ONE, GL_ZERO) turns blending off; any other pair turns it on.
void blendFunc(GLenum source, GLenum destination);
void setDepthTest(bool enabled);
void setDepthWrite(bool enabled);
// GL_LESS, GL_LEQUAL, ...
void setDepthFunc(GLenum function);
void setCullFace(bool enabled);
// GL_BACK, GL_FRONT or GL_FRONT_AND_BACK.
void setCullFaceSide(GLenum side);
// GL_CCW or GL_CW.
void setFrontFace(GLenum winding);
// The buffers bound to GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER.
void bindVertexBuffer(GLuint buffer);
void bindIndexBuffer(GLuint buffer);
// Forgets a buffer that is deleted, so that a new one with its name is bound again.
void deleteBuffer(GLuint buffer);
void setViewport(const Rect& viewport);
// Clears the depth buffer to 1 (depth writes are turned on for the clear and restored).
void clearDepth();

// Bits of the vertex attribute locations in use; the others are disabled.
enum VertexAttribFlag : std::uint32_t {
  VERTEX_ATTRIB_FLAG_NONE = 0,
  VERTEX_ATTRIB_FLAG_POSITION = 1u << 0,
  VERTEX_ATTRIB_FLAG_COLOR = 1u << 1,
  VERTEX_ATTRIB_FLAG_TEX_COORD = 1u << 2,
  VERTEX_ATTRIB_FLAG_NORMAL = 1u << 6,
  VERTEX_ATTRIB_FLAG_POS_COLOR_TEX =
      VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR | VERTEX_ATTRIB_FLAG_TEX_COORD,
};
void enableVertexAttribs(std::uint32_t flags);

}  // namespace engine::gl
