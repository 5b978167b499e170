/*
 * Turns Box2D's debug drawing callbacks into GL draws. The shape methods scale world coordinates
 * by kRatio into a temporary point array and hand it to drawVertices, the one place that calls GL;
 * filled shapes go there once for the fill and once for the outline. DrawTransform goes through
 * DrawSegment, which does the scaling.
 */
#include "world2d/GLESDebugDraw.h"

#include <cmath>
#include <vector>

#include "engine/platform/GL.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"

namespace {

// Room for Box2D's largest polygon and more.
constexpr int kSolidPolygonRoom = 10;
// A full turn divided by kCircleSegments (2 * pi / 16). The two must change together, or the
// points no longer spread evenly round the circle.
constexpr float kSegmentAngle = 0.3926991f;

// The array needs room for kCircleSegments points. Centre (1, 2) with radius 0.5 gives (30, 40) as
// the first one.
void circlePoints(const b2Vec2& center, float radius, b2Vec2* points) {
  for (int i = 0; i < GLESDebugDraw::kCircleSegments; ++i) {
    const float angle = static_cast<float>(i) * kSegmentAngle;
    points[i].Set(GLESDebugDraw::kRatio * (center.x + radius * std::cos(angle)),
                  GLESDebugDraw::kRatio * (center.y + radius * std::sin(angle)));
  }
}

}  // namespace

void GLESDebugDraw::drawVertices(GLenum mode, const b2Vec2* points, int count, float r, float g, float b, float a) {
  if (!engine::isGLContextReady() || count <= 0) return;
  engine::GLProgram* program =
      engine::GLProgramCache::getInstance()->getGLProgram(engine::GLProgram::SHADER_NAME_POSITION_U_COLOR);
  if (program == nullptr) return;
  // Uniform values go to the program in use, so this comes before they are set.
  program->use();
  program->setUniformsForBuiltins();
  program->setUniformLocationWith4f(program->getUniformLocationForName("u_color"), r, g, b, a);
  engine::gl::enableVertexAttribs(engine::gl::VERTEX_ATTRIB_FLAG_POSITION);
  // With a buffer bound, GL would read the pointer below as an offset into that buffer instead of
  // as client memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, points);
  glDrawArrays(mode, 0, count);
}

void GLESDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
  std::vector<b2Vec2> points(static_cast<std::size_t>(vertexCount));
  for (int32 i = 0; i < vertexCount; ++i) points[i] = kRatio * vertices[i];
  drawVertices(GL_LINE_LOOP, points.data(), vertexCount, color.r, color.g, color.b, 1.0f);
}

void GLESDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
  b2Vec2 points[kSolidPolygonRoom];
  // Vertices beyond the array's room are dropped, so the copy can't run past its end.
  const int32 count = vertexCount < kSolidPolygonRoom ? vertexCount : kSolidPolygonRoom;
  for (int32 i = 0; i < count; ++i) points[i] = kRatio * vertices[i];
  // The fill comes first so that the outline lies on top of it. A fan from the first vertex fills
  // convex shapes correctly.
  drawVertices(GL_TRIANGLE_FAN, points, count, color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, 0.5f);
  drawVertices(GL_LINE_LOOP, points, count, color.r, color.g, color.b, 1.0f);
}

void GLESDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
  b2Vec2 points[kCircleSegments];
  circlePoints(center, radius, points);
  drawVertices(GL_LINE_LOOP, points, kCircleSegments, color.r, color.g, color.b, 1.0f);
}

void GLESDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) {
  b2Vec2 points[kCircleSegments];
  circlePoints(center, radius, points);
  drawVertices(GL_TRIANGLE_FAN, points, kCircleSegments, color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, 0.5f);
  drawVertices(GL_LINE_LOOP, points, kCircleSegments, color.r, color.g, color.b, 1.0f);
  // Both ends stay in world units because DrawSegment scales them. With a unit axis the line ends
  // on the rim and shows the body's rotation.
  DrawSegment(center, center + radius * axis, color);
}

void GLESDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
  const b2Vec2 points[2] = {kRatio * p1, kRatio * p2};
  drawVertices(GL_LINES, points, 2, color.r, color.g, color.b, 1.0f);
}

void GLESDebugDraw::DrawTransform(const b2Transform& xf) {
  // In world units: each axis line comes out 0.4 * 20 = 8 design pixels long.
  constexpr float kAxisScale = 0.4f;
  DrawSegment(xf.p, xf.p + kAxisScale * xf.q.GetXAxis(), b2Color(1.0f, 0.0f, 0.0f));
  DrawSegment(xf.p, xf.p + kAxisScale * xf.q.GetYAxis(), b2Color(0.0f, 1.0f, 0.0f));
}

void GLESDebugDraw::DrawPoint(const b2Vec2& p, float /*size*/, const b2Color& color) {
  const b2Vec2 point = kRatio * p;
  drawVertices(GL_POINTS, &point, 1, color.r, color.g, color.b, 1.0f);
}
