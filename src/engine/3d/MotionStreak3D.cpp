/*
 * Each update ages the recorded points, drops the dead ones from the front and may add the head at
 * the back. Drawing then turns points_ into two vertices per point and queues a command whose
 * callback, onDraw, issues the GL calls. points_ stays ordered from oldest to newest, which the
 * erasing, the texture coordinate and the strip all rely on. visit stores the parent's transform
 * before draw reads it, because the points are in the parent's space.
 */
#include "engine/3d/MotionStreak3D.h"

#include <cstddef>

#include "engine/2d/Camera.h"
#include "engine/core/Services.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace engine {

MotionStreak3D* MotionStreak3D::create(float fade, float minSeg, float stroke, const Color3B& color,
                                       Texture2D* texture) {
  auto* streak = new MotionStreak3D();
  if (!streak->initWithFade(fade, minSeg, stroke, color, texture)) {
    streak->release();
    return nullptr;
  }
  streak->autorelease();
  return streak;
}

MotionStreak3D* MotionStreak3D::create(float fade, float minSeg, float stroke, const Color3B& color,
                                       const std::string& imagePath) {
  return create(fade, minSeg, stroke, color, services().textureCache->addImage(imagePath));
}

MotionStreak3D::~MotionStreak3D() = default;

bool MotionStreak3D::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture) {
  // Written as a negated test so that a NaN fade is refused too; zero would make fadeDelta_
  // infinite.
  if (!(fade > 0.0f)) return false;
  Node::init();
  fadeDelta_ = 1.0f / fade;
  minSeg_ = minSeg < 0.0f ? 0.0f : minSeg;
  stroke_ = stroke;
  // Sixty points a second of life, and the head.
  maxPoints_ = static_cast<std::size_t>(fade * 60.0f) + 2;
  // A fade of 0.5 gives 30 + 2 = 32 points and 64 vertices. update never exceeds maxPoints_, so
  // neither vector has to grow while the streak runs.
  points_.reserve(maxPoints_);
  vertices_.reserve(maxPoints_ * 2);
  setColor(color);
  setTexture(texture);
  setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
  scheduleUpdate();
  return true;
}

void MotionStreak3D::setTexture(Texture2D* texture) {
  texture_.reset(texture);
  // A premultiplied texture replaces the blend set before, so a custom setBlendFunc has to come
  // after this call.
  if (texture != nullptr && texture->hasPremultipliedAlpha()) blend_ = BlendFunc::ALPHA_PREMULTIPLIED;
}

Texture2D* MotionStreak3D::getTexture() const { return texture_.get(); }

// buildVertices scales the axis by half the stroke, so only a unit axis gives a ribbon exactly
// stroke_ wide.
void MotionStreak3D::setSweepAxis(const Vec3& axis) { sweepAxis_ = axis.getNormalized(); }

void MotionStreak3D::reset() {
  points_.clear();
  vertices_.clear();
}

void MotionStreak3D::update(float dt) {
  Vec3 head = getPosition3D();
  // Age the points; the oldest are at the front.
  float lost = dt * fadeDelta_;
  std::size_t gone = 0;
  // All points lose the same amount and start at 1, so life never decreases towards the back and
  // the dead ones form a run at the front. With a fade of 2 seconds, a dt of 0.1 takes 0.05 from
  // each.
  for (Point& point : points_) {
    point.life -= lost;
    if (point.life <= 0.0f) ++gone;
  }
  if (gone > 0) points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(gone));
  // The empty check comes first because back() needs an element. With a minimum segment of 0 even
  // a head that stands still adds a point per update.
  bool farEnough = points_.empty() || points_.back().position.distanceSquared(head) >= minSeg_ * minSeg_;
  if (farEnough) {
    // At the cap the oldest point makes room, even if it has life left. A fade of 1 second holds
    // 62 points, about half a second of trail at 120 recorded updates a second.
    if (points_.size() == maxPoints_) points_.erase(points_.begin());
    points_.push_back({head, 1.0f});
  }
}

void MotionStreak3D::buildVertices() {
  vertices_.clear();
  std::size_t count = points_.size();
  // One point has no length to draw, and stopping here also keeps count - 1 below from being zero.
  if (count < 2) return;
  Vec3 half = sweepAxis_ * (stroke_ * 0.5f);
  const Color3B& color = getDisplayedColor();
  float opacity = getDisplayedOpacity() / 255.0f;
  // A source factor of one does not multiply by alpha, so the fade has to be put into the colour
  // itself. With red 200, life 0.5 and full opacity, red becomes 100 and alpha 127; with other
  // source factors red stays 200.
  bool premultiply = blend_.src == kGlOne;
  for (std::size_t i = 0; i < count; ++i) {
    const Point& point = points_[i];
    float alpha = point.life * opacity;
    float scale = premultiply ? alpha : 1.0f;
    Color4B c(static_cast<std::uint8_t>(color.r * scale), static_cast<std::uint8_t>(color.g * scale),
              static_cast<std::uint8_t>(color.b * scale), static_cast<std::uint8_t>(alpha * 255.0f));
    // v is 0 at the oldest point and 1 at the newest, so the texture stretches over whatever
    // points remain.
    float v = static_cast<float>(i) / static_cast<float>(count - 1);
    // The minus side goes before the plus side for each point; the triangle strip in onDraw needs
    // this alternation.
    vertices_.push_back({point.position - half, c, {0.0f, v}});
    vertices_.push_back({point.position + half, c, {1.0f, v}});
  }
}

void MotionStreak3D::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
  // The points are in the parent's space: they draw with the parent's transform.
  parentTransform_ = parentTransform;
  Node::visit(renderer, parentTransform, parentFlags);
}

void MotionStreak3D::draw(Renderer* renderer, const Mat4& /*transform*/, std::uint32_t /*flags*/) {
  buildVertices();
  if (vertices_.empty()) return;
  command_.init(globalZOrder_, parentTransform_, 0);
  command_.set3D(true);
  command_.setTransparent(!opaque_);
  const Camera* camera = Camera::getVisitingCamera();
  // The sorting depth is taken at the node's own origin, the head of the ribbon, although the
  // vertices themselves use only the parent's transform.
  command_.setDepth(camera != nullptr ? camera->getDepthInView(parentTransform_ * getNodeToParentTransform()) : 0.0f);
  // The callback reads this node's vertices_, so the node must be alive and the vertices unchanged
  // when the renderer runs it.
  command_.func = [this] { onDraw(); };
  renderer->addCommand(&command_);
}

void MotionStreak3D::onDraw() {
  GLProgramState* state = getGLProgramState();
  if (state == nullptr || vertices_.empty()) return;
  // The model-view top is the parent's transform (the command's).
  state->apply(services().matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).top());
  // White leaves the vertex colours as they are when the shader multiplies by the texture.
  Texture2D* texture = texture_ ? texture_.get() : services().textureCache->getWhiteTexture();
  gl::bindTexture2D(texture->getName());
  gl::blendFunc(blend_.src, blend_.dst);
  gl::setCullFace(false);
  gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
  constexpr GLsizei stride = sizeof(V3F_C4B_T2F);
  // These are addresses in client memory; with a buffer bound to GL_ARRAY_BUFFER, GL would take
  // them as offsets into it.
  const auto* base = reinterpret_cast<const unsigned char*>(vertices_.data());
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(V3F_C4B_T2F, vertices));
  // GL_TRUE maps the colour bytes from 0..255 to 0..1 for the shader.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        base + offsetof(V3F_C4B_T2F, colors));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(V3F_C4B_T2F, texCoords));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices_.size()));
  services().renderer->addDrawnBatches(1);
  services().renderer->addDrawnVertices(vertices_.size());
}

}  // namespace engine
