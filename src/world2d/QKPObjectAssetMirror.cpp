/*
 * Gives the mirror its reflection: the world is drawn into a texture, which is then drawn where
 * the mirror stands. The game field calls beginCapture, draws, and calls endCapture; the first
 * beginCapture also builds the texture and shader through prepareReflection. The two capture calls
 * share the model-view stack and the capturing_ flag, so a transform is popped only if one was
 * pushed. Later visit draws the finished texture.
 */
#include "world2d/QKPObjectAssetMirror.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/2d/Sprite.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UnreadableFile.h"
#include "engine/renderer/BuiltinShaders.h"
#include "models/QKModelWorldObjects.h"
#include "package/QKModelController.h"

namespace {

constexpr char kMirrorShaderPath[] = "/shaders/WaterReflection.fsh";
constexpr char kMirrorShadeUniform[] = "u_shadeColor";
// Degrees to radians as the capture direction has always been turned: π/180 in single precision.
constexpr double kMirrorRadiansPerDegree = 0.01745329238474369;
// Half of kPixelsPerScale, so a scale times this value is the centre of the texture on that axis.
// The two constants have to change together.
constexpr float kMirrorHalf = 50.0f;

engine::MatrixStack& mirrorModelView() {
  return engine::services().matrixStack(engine::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

}  // namespace

QKPObjectAssetMirror* QKPObjectAssetMirror::create(const std::shared_ptr<QKModelObjectMirror>& model) {
  auto* mirror = new QKPObjectAssetMirror(model);
  mirror->init();
  mirror->autorelease();
  return mirror;
}

QKPObjectAssetMirror::QKPObjectAssetMirror(const std::shared_ptr<QKModelObjectMirror>& model)
    : QKPObjectAsset(model), mirrorModel_(model) {
  setCollides(0);
  setVelocityDriven(true);
  setObjectKind(kKindMirror);
}

QKPObjectAssetMirror::~QKPObjectAssetMirror() {
  // The callback runs while the mirror still exists, so its holder can drop the raw pointer; it is
  // optional.
  if (forget_) forget_(this);
}

void QKPObjectAssetMirror::update(float /*dt*/) {}

int QKPObjectAssetMirror::textureSide(float scale) {
  // A scale of 2.567 gives 256.7 and so 256 pixels. The negated comparison below also catches NaN,
  // which returns 0 like an oversized scale and leaves the mirror without a texture.
  const float side = std::fabs(scale) * kPixelsPerScale;
  // Far beyond any texture a GPU takes; also keeps the conversion defined.
  if (!(side < 1.0e6f)) return 0;
  return static_cast<int>(side);
}

engine::Vec2 QKPObjectAssetMirror::captureScale() const {
  // Reads the model's scale and drops its sign, since a texture cannot have a negative size. A
  // missing model gives zero and therefore no texture, which is why prepareReflection can use
  // mirrorModel_ unchecked once a texture exists.
  const engine::Vec2 scale = mirrorModel_ ? mirrorModel_->scale(0.0f, 0) : engine::Vec2::ZERO;
  return engine::Vec2(std::fabs(scale.x), std::fabs(scale.y));
}

// Works in two stages, texture first and shader second. A failure in the second stage keeps the
// texture, so the reflection is still captured and drawn, only without the shader and its tint.
void QKPObjectAssetMirror::prepareReflection() {
  // Set first: a failure below is not tried again every frame.
  initialised_ = true;
  const engine::Vec2 scale = captureScale();
  const int width = textureSide(scale.x);
  const int height = textureSide(scale.y);
  // A mirror under one pixel has nothing to show.
  if (width < 1 || height < 1) return;
  renderTexture_ = engine::RenderTexture::create(width, height);
  if (!renderTexture_) return;
  renderTexture_->setCameraMask(getCameraMask());

  // The reflection goes without a shader that cannot be read, whose line names it once.
  const std::string shaderPath = engine::FileUtils::getInstance()->fullPathForFilename(
      QKModelController::getInstance()->dataFolder() + kMirrorShaderPath);
  std::vector<std::uint8_t> bytes;
  const int readError = engine::FileUtils::readFileAtPath(shaderPath, bytes);
  if (bytes.empty()) {
    engine::reportUnreadableFile("QKPObjectAssetMirror", shaderPath, readError);
    return;
  }
  const std::string fragment(bytes.begin(), bytes.end());
  auto* program = new engine::GLProgram();
  // The RefPtr takes its own reference before the one from new is released; the other order would
  // destroy the program. Clearing program_ on a failure below then frees it.
  program_ = program;
  program->release();
  if (!program->initWithByteArrays(engine::ccPositionTextureA8Color_vert, fragment.c_str())) {
    program_ = nullptr;
    return;
  }
  // OpenGL applies attribute locations when a program is linked, so both bindings have to come
  // before link().
  program->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_POSITION, engine::GLProgram::VERTEX_ATTRIB_POSITION);
  program->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_TEX_COORD, engine::GLProgram::VERTEX_ATTRIB_TEX_COORD);
  if (!program->link()) {
    program_ = nullptr;
    return;
  }
  program->updateUniforms();
  // OpenGL sets uniforms on the program in use, so this comes before the colour is set.
  program->use();
  renderTexture_->getSprite()->setShaderProgram(program);
  shadeColorLocation_ = program->getUniformLocationForName(kMirrorShadeUniform);
  const engine::Color4F& color = mirrorModel_->color();
  // The model's channels run from 0 to 255 and the shader gets 0 to 1: 51 becomes 0.2.
  program->setUniformLocationWith4f(shadeColorLocation_, static_cast<float>(static_cast<double>(color.r) / 255.0),
                                    static_cast<float>(static_cast<double>(color.g) / 255.0),
                                    static_cast<float>(static_cast<double>(color.b) / 255.0),
                                    static_cast<float>(static_cast<double>(color.a) / 255.0));
}

engine::Mat4 QKPObjectAssetMirror::captureTransform(const engine::Vec2& scale, float rotation,
                                                    const engine::Vec2& position, const engine::Vec2& fieldPosition) {
  // The mirror's up direction: node rotation is clockwise from vertical, so 0 degrees gives (0, 1)
  // and 90 gives (1, 0).
  const engine::Vec2 d =
      engine::Vec2::forAngle(static_cast<float>(static_cast<double>(90.0f - rotation) * kMirrorRadiansPerDegree));
  // Moves the point one mirror height above the mirror to the texture's centre. With scale (2, 1),
  // rotation 0, position (300, 200) and the field at the origin, tx is -200 and ty is -250, so
  // world point (300, 300) lands on (100, 50), the middle of a 200 × 100 texture.
  const float tx = scale.x * kMirrorHalf - scale.y * kPixelsPerScale * d.x - position.x;
  const float ty = scale.y * kMirrorHalf - scale.y * kPixelsPerScale * d.y - position.y;
  // Together with the opposite translation below, this turns the picture about the texture's
  // centre instead of its corner, which cancels the mirror's own rotation.
  engine::Mat4 transform = engine::Mat4::createTranslation(scale.x * kMirrorHalf, scale.y * kMirrorHalf, 0.0f);
  transform = transform * engine::Mat4::createRotation(engine::Vec3(0.0f, 0.0f, 1.0f),
                                                       rotation * static_cast<float>(kMirrorRadiansPerDegree));
  transform = transform * engine::Mat4::createTranslation(-scale.x * kMirrorHalf, -scale.y * kMirrorHalf, 0.0f);
  // The field node adds its own position when it draws, so that position is subtracted here.
  return transform * engine::Mat4::createTranslation(tx - fieldPosition.x, ty - fieldPosition.y, 0.0f);
}

bool QKPObjectAssetMirror::beginCapture() {
  if (!initialised_) prepareReflection();
  // Never draw into a texture that could not be made.
  if (!renderTexture_) return false;
  // Keeps visit from drawing the texture while it is itself the drawing target.
  setVisible(false);
  renderTexture_->beginWithClear(0.0f, 0.0f, 0.0f, 0.0f);
  const engine::Vec2 field = gameField() != nullptr ? gameField()->getPosition() : engine::Vec2::ZERO;
  mirrorModelView().push();
  mirrorModelView().multiply(captureTransform(captureScale(), getRotation(), getPosition(), field));
  capturing_ = true;
  return true;
}

void QKPObjectAssetMirror::endCapture() {
  // After a beginCapture that returned false there is nothing to end or pop.
  if (capturing_) {
    renderTexture_->end();
    mirrorModelView().pop();
    capturing_ = false;
  }
  setVisible(true);
}

void QKPObjectAssetMirror::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform,
                                 std::uint32_t parentFlags) {
  QKPObjectAsset::visit(renderer, parentTransform, parentFlags);
  if (!isVisible() || !renderTexture_ || !isVisitableByVisitingCamera()) return;
  // The texture is sized from the scale already, so only position and rotation are copied; both
  // are in the parent's space, hence parentTransform below.
  renderTexture_->setPosition(getPosition());
  renderTexture_->setRotation(getRotation());
  renderTexture_->setScaleY(-1.0f);
  renderTexture_->visit(renderer, parentTransform, 1);
}
