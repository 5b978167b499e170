// A ribbon along the recent positions of a node, fading out behind it.
#pragma once

#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/BlendFunc.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Types.h"

namespace engine {

class Texture2D;

// The streak's position is its head: every frame (while it runs) a point is recorded where
// the head is, when it has moved at least the minimum segment since the last point, and
// every point fades out over the fade time. The ribbon is the line of points widened by the
// stroke along the sweep axis, in the parent's space (so the points stay where they were
// recorded while the head moves on). The texture runs across the ribbon in u and along it
// in v. It draws as 3D: depth-tested, and (unless opaque) sorted with the transparent draws,
// without depth writes; both faces show.
class MotionStreak3D : public Node {
 public:
  // Null when `fade` is not positive. Autoreleased.
  static MotionStreak3D* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
  static MotionStreak3D* create(float fade, float minSeg, float stroke, const Color3B& color,
                                const std::string& imagePath);

  void setTexture(Texture2D* texture);
  Texture2D* getTexture() const;
  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }
  // An opaque streak draws with the opaque 3D draws (depth writes on).
  void setOpaque(bool opaque) { opaque_ = opaque; }
  bool isOpaque() const { return opaque_; }
  // The direction the ribbon is widened along, in the parent's space (normalised).
  void setSweepAxis(const Vec3& axis);
  const Vec3& getSweepAxis() const { return sweepAxis_; }
  void setStroke(float stroke) { stroke_ = stroke; }
  float getStroke() const { return stroke_; }
  // Re-colours the whole ribbon (the streak's colour is its tint).
  void tintWithColor(const Color3B& color) { setColor(color); }
  // Forgets every point.
  void reset();

  std::size_t getPointCount() const { return points_.size(); }

  void update(float dt) override;
  void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
  void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

 protected:
  MotionStreak3D() = default;
  ~MotionStreak3D() override;

 private:
  struct Point {
    Vec3 position;
    float life;  // 1 when recorded, 0 when gone
  };

  bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
  void buildVertices();
  void onDraw();

  float fadeDelta_ = 1.0f;  // life lost per second
  float minSeg_ = 0.0f;
  float stroke_ = 0.0f;
  std::size_t maxPoints_ = 0;
  Vec3 sweepAxis_{1.0f, 0.0f, 0.0f};
  BlendFunc blend_ = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  bool opaque_ = true;
  RefPtr<Texture2D> texture_;

  std::vector<Point> points_;
  std::vector<V3F_C4B_T2F> vertices_;
  Mat4 parentTransform_;
  CustomCommand command_;
};

}  // namespace engine
