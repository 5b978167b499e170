// Draws the shapes, joints and transforms of a 2D physics world over the game field, for
// debugging, with immediate GL calls through the plain-colour program. The game field installs
// one on its world; nothing asks the world to draw its debug data.
#pragma once

#include <GL/glew.h>
#include <box2d/box2d.h>

class GLESDebugDraw : public b2Draw {
 public:
  // World units to design pixels.
  static constexpr float kRatio = 20.0f;
  static constexpr int kCircleSegments = 16;

  void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
  void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
  void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

 protected:
  // Draws the points (design pixels) as `mode` in the colour (r, g, b, a). Tests record here.
  virtual void drawVertices(GLenum mode, const b2Vec2* points, int count, float r, float g, float b, float a);
};
