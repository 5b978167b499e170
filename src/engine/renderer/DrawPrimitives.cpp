/*
 * Draws outlined or filled rectangles at once: the public functions work out four corners, and
 * drawPoints sends them to GL with the built-in single-colour program. ccDrawColor4F leaves its
 * colour in a variable shared by the file, which ccDrawRect reads, so it holds for later outlines
 * until it is set again.
 */
#include "engine/renderer/DrawPrimitives.h"

#include "engine/core/Services.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"

namespace engine {
namespace {

Color4F currentColor{1.0f, 1.0f, 1.0f, 1.0f};

// Draws `count` 2D points as `mode` in `color`.
void drawPoints(GLenum mode, const Vec2* points, GLsizei count, const Color4F& color) {
  if (!isGLContextReady()) return;
  GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
  if (program == nullptr) return;
  // Comes before the uniforms, because the setters write to the program in use.
  program->use();
  program->setUniformsForBuiltins();
  program->setUniformLocationWith4f(program->getUniformLocationForName("u_color"), color.r, color.g, color.b, color.a);
  program->setUniformLocationWith1f(program->getUniformLocationForName("u_pointSize"), 1.0f);
  gl::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POSITION);
  // With no buffer bound, GL takes the pointer below as a client memory address, not a buffer
  // offset.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, points);
  glDrawArrays(mode, 0, count);
  Renderer* renderer = services().renderer;
  renderer->addDrawnBatches(1);
  renderer->addDrawnVertices(static_cast<std::size_t>(count));
}

}  // namespace

void ccDrawColor4F(float r, float g, float b, float a) { currentColor = Color4F(r, g, b, a); }

void ccDrawRect(const Vec2& origin, const Vec2& destination) {
  const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
  drawPoints(GL_LINE_LOOP, corners, 4, currentColor);
}

void ccDrawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
  // Strip order, not loop order: (0, 0) and (2, 1) give (0, 0), (2, 0), (0, 1), (2, 1), two
  // triangles sharing an edge.
  const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), Vec2(origin.x, destination.y), destination};
  drawPoints(GL_TRIANGLE_STRIP, corners, 4, color);
}

}  // namespace engine
