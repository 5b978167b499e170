/*
 * Keeps one quad in step with a texture, a rectangle, flips and a tint, and queues it when drawn.
 * Setters recompute the parts they affect: rectangle and flips rebuild corners and texture
 * coordinates, a new texture resets blending and tint, and opacity or colour coming from the
 * parent rewrites the tint. Texture coordinates are fractions of the texture's size, so the
 * texture has to be in place before its rectangle is set. draw fills a command from this state and
 * skips sprites that would show nothing.
 */
#include "engine/2d/Sprite.h"

#include <utility>

#include "engine/2d/Camera.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/core/Services.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace engine {

// Takes over the new sprite's construction reference: released when init fails, else left to the
// autorelease pool.
template <typename Init>
static Sprite* makeSprite(Sprite* sprite, Init init) {
  if (!init(sprite)) {
    sprite->release();
    return nullptr;
  }
  sprite->autorelease();
  return sprite;
}

Sprite* Sprite::create() {
  return makeSprite(new Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename) {
  Texture2D* texture = services().textureCache->addImage(filename);
  if (texture == nullptr) return nullptr;
  return createWithTexture(texture);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  if (texture == nullptr) return nullptr;
  return createWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  if (texture == nullptr) return nullptr;
  return makeSprite(new Sprite(), [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
  if (frame == nullptr) return nullptr;
  return makeSprite(new Sprite(), [&](Sprite* s) {
    // Sets program, anchor and an empty rectangle first; run after setSpriteFrame, it would wipe
    // the frame's texture and rectangle.
    s->init();
    s->setSpriteFrame(frame);
    return true;
  });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
  return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
}

bool Sprite::init() { return initWithTexture(nullptr, Rect::ZERO, false); }

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  // Set after setGLProgramState, whose override here clears it.
  ownProgram_ = true;
  quad_ = V3F_C4B_T2F_Quad{};
  // Texture before rectangle: setTextureRect divides by the texture's pixel size, and leaves the
  // coordinates alone when there is no texture.
  setTexture(texture);
  setTextureRect(rect, rotated, rect.size);
  updateColor();
  return true;
}

Sprite::Sprite() = default;

Sprite::~Sprite() = default;

void Sprite::setTexture(Texture2D* texture) {
  texture_.reset(texture);
  // Replaces a blend set through setBlendFunc, so a custom blend has to be set after the texture.
  updateBlendFunc();
  updateColor();
}

void Sprite::setTexture(const std::string& filename) {
  Texture2D* texture = services().textureCache->addImage(filename);
  setTexture(texture);
  if (texture != nullptr) setTextureRect(Rect(Vec2::ZERO, texture->getContentSize()));
}

void Sprite::updateBlendFunc() {
  blend_ = texture_ && !texture_->hasPremultipliedAlpha() ? BlendFunc::ALPHA_NON_PREMULTIPLIED
                                                          : BlendFunc::ALPHA_PREMULTIPLIED;
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
  rect_ = rect;
  rectRotated_ = rotated;
  // The size goes first, because updateVertices centres the rectangle within it.
  setContentSize(untrimmedSize);
  updateVertices();
  updateTextureCoords();
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
  if (frame == nullptr) return;
  // Held first: the frame may be the one being replaced.
  RefPtr<SpriteFrame> keep(frame);
  frame_ = keep;
  // Stored before setTextureRect, which places the corners by it.
  frameOffset_ = frame->getOffset();
  // Frames that share a texture skip this, so changing between them keeps a blend set by hand.
  if (frame->getTexture() != texture_.get()) setTexture(frame->getTexture());
  setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
  setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
}

void Sprite::setFlippedX(bool flipped) {
  if (flippedX_ == flipped) return;
  flippedX_ = flipped;
  // Corners move too, because a trimmed frame's offset is mirrored along with the picture.
  updateVertices();
  updateTextureCoords();
}

void Sprite::setFlippedY(bool flipped) {
  if (flippedY_ == flipped) return;
  flippedY_ = flipped;
  updateVertices();
  updateTextureCoords();
}

// Centres the trimmed rectangle in the content size, then shifts it by the offset. A content size
// of 100 x 80, a 60 x 40 rectangle and offset (5, -10) give corners (25, 10) and (85, 50). Flipped
// in x, the span 25 to 85 becomes 15 to 75, its mirror image about the middle at 50.
void Sprite::updateVertices() {
  Vec2 offset(flippedX_ ? -frameOffset_.x : frameOffset_.x, flippedY_ ? -frameOffset_.y : frameOffset_.y);
  float x1 = offset.x + (contentSize_.width - rect_.size.width) * 0.5f;
  float y1 = offset.y + (contentSize_.height - rect_.size.height) * 0.5f;
  float x2 = x1 + rect_.size.width;
  float y2 = y1 + rect_.size.height;
  quad_.bl.vertices = Vec3(x1, y1, 0.0f);
  quad_.br.vertices = Vec3(x2, y1, 0.0f);
  quad_.tl.vertices = Vec3(x1, y2, 0.0f);
  quad_.tr.vertices = Vec3(x2, y2, 0.0f);
}

void Sprite::updateTextureCoords() {
  if (!texture_) return;
  auto width = static_cast<float>(texture_->getPixelsWide());
  auto height = static_cast<float>(texture_->getPixelsHigh());
  if (width <= 0.0f || height <= 0.0f) return;
  const Rect& r = rect_;
  if (rectRotated_) {
    // Stored turned 90° clockwise: the frame's left edge is the region's top edge.
    float left = r.origin.x / width;
    // rect_ keeps the upright size, so the stored region is height wide and width high. A 60 x 40
    // frame at (64, 128) in a 256 x 256 texture spans u 0.25 to 0.40625 and v 0.5 to 0.734375.
    float right = (r.origin.x + r.size.height) / width;
    float top = r.origin.y / height;
    float bottom = (r.origin.y + r.size.width) / height;
    // The frame's horizontal axis runs along v here, so a flip in x swaps top and bottom.
    if (flippedX_) std::swap(top, bottom);
    if (flippedY_) std::swap(left, right);
    quad_.bl.texCoords = {left, top};
    quad_.br.texCoords = {left, bottom};
    quad_.tl.texCoords = {right, top};
    quad_.tr.texCoords = {right, bottom};
  } else {
    float left = r.origin.x / width;
    float right = (r.origin.x + r.size.width) / width;
    float top = r.origin.y / height;
    float bottom = (r.origin.y + r.size.height) / height;
    if (flippedX_) std::swap(left, right);
    if (flippedY_) std::swap(top, bottom);
    quad_.bl.texCoords = {left, bottom};
    quad_.br.texCoords = {right, bottom};
    quad_.tl.texCoords = {left, top};
    quad_.tr.texCoords = {right, top};
  }
}

void Sprite::updateColor() {
  Color4B color(displayedColor_, displayedOpacity_);
  // A premultiplied texture needs a premultiplied tint for the opacity to fade it.
  if (!texture_ || texture_->hasPremultipliedAlpha()) {
    // Integer arithmetic that rounds down: 200 at opacity 128 gives 100.
    color.r = static_cast<std::uint8_t>(color.r * displayedOpacity_ / 255);
    color.g = static_cast<std::uint8_t>(color.g * displayedOpacity_ / 255);
    color.b = static_cast<std::uint8_t>(color.b * displayedOpacity_ / 255);
  }
  quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = color;
}

void Sprite::updateDisplayedOpacity(std::uint8_t parentOpacity) {
  Node::updateDisplayedOpacity(parentOpacity);
  updateColor();
}

void Sprite::updateDisplayedColor(const Color3B& parentColor) {
  Node::updateDisplayedColor(parentColor);
  updateColor();
}

void Sprite::setGLProgramState(GLProgramState* state) {
  Node::setGLProgramState(state);
  // Another program may draw something even at zero opacity, so leavesFrameUnchanged must not skip
  // the sprite any more.
  ownProgram_ = false;
}

bool Sprite::leavesFrameUnchanged() const {
  if (displayedOpacity_ != 0 || !ownProgram_) return false;
  // Straight alpha: the source's alpha is 0. Premultiplied: so is all of the source, when the
  // tint is premultiplied too (see updateColor). A blending quad writes no depth.
  if (blend_ == BlendFunc::ALPHA_NON_PREMULTIPLIED) return true;
  // Premultiplied blending with a straight-alpha texture fails this test: the tint keeps its
  // colour at alpha 0, which would be added to the frame.
  return blend_ == BlendFunc::ALPHA_PREMULTIPLIED && (!texture_ || texture_->hasPremultipliedAlpha());
}

void Sprite::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
  if (!texture_ || leavesFrameUnchanged()) return;
  QuadCommand& command = quadCommands_.next(*renderer);
  command.init(globalZOrder_, texture_.get(), programState_.get(), blend_, &quad_, 1, transform);
  // Below a 3D node the quad is depth-tested: opaque when it does not blend, else sorted
  // with the transparent 3D draws by its distance from the camera.
  bool as3D = (flags & FLAGS_RENDER_AS_3D) != 0;
  command.set3D(as3D);
  command.setTransparent(as3D && !(blend_ == BlendFunc::DISABLE));
  const Camera* camera = Camera::getVisitingCamera();
  command.setDepth(as3D && camera != nullptr ? camera->getDepthInView(transform) : 0.0f);
  renderer->addCommand(&command);
}

}  // namespace engine
