/*
 * Puts decorative geometry on screen: it finds the texture, queues the render command and, when
 * that runs, issues the GL call. An object calls QKPDecorationCommands::queue() while it is
 * visited, and the function it passes later calls QKPDecorationProgram::draw(). The draw reads the
 * vertex arrays by pointer, so they must still exist when the command runs, as must the commands
 * object itself. One test sink, shared by all programs, can take the batches in place of GL.
 */
#include "world2d/QKPDecorationDraw.h"

#include "base/QKDebugLog.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UnreadableFile.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "models/QKModelSpriteContainers.h"
#include "package/QKModelController.h"

namespace {

QKPDecorationSink decorationSink = nullptr;

}  // namespace

void setDecorationSinkForTesting(QKPDecorationSink sink) { decorationSink = sink; }

QKPDecorationProgram::QKPDecorationProgram()
    : program_(engine::GLProgramCache::getInstance()->getGLProgram(engine::GLProgram::SHADER_NAME_POSITION_COLOR)) {}

void QKPDecorationProgram::draw(const QKPDecorationBatch& batch) {
  if (batch.count < 1 || batch.positions == nullptr) return;
  engine::Services& shared = engine::services();
  // Comes before the GL check so that tests receive batches without a GL context.
  if (decorationSink != nullptr) {
    decorationSink(batch, shared.matrixStack(engine::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).top());
    return;
  }
  if (!engine::isGLContextReady() || !program_) return;
  program_->use();
  program_->setUniformsForBuiltins();
  // The location is known once the program is linked, which may be after this object was made.
  if (colorUniform_ < 0) colorUniform_ = program_->getUniformLocationForName("u_color");
  // The colour is passed on as it is, so the caller must already have multiplied it by alpha:
  // half-transparent red is (0.5, 0, 0, 0.5).
  program_->setUniformLocationWith4f(colorUniform_, batch.color.r, batch.color.g, batch.color.b, batch.color.a);
  engine::Texture2D* texture = batch.texture;
  if (texture == nullptr && shared.textureCache != nullptr) texture = shared.textureCache->getWhiteTexture();
  engine::gl::bindTexture2D(texture != nullptr ? texture->getName() : 0);
  // The tint is premultiplied by its alpha.
  engine::gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // With no buffer bound, GL takes the pointers below as addresses in memory; with one bound it
  // would read them as offsets into that buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  std::uint32_t attributes = engine::gl::VERTEX_ATTRIB_FLAG_POSITION;
  if (batch.texCoords != nullptr) attributes |= engine::gl::VERTEX_ATTRIB_FLAG_TEX_COORD;
  engine::gl::enableVertexAttribs(attributes);
  glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, batch.positions);
  if (batch.texCoords != nullptr) {
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, batch.texCoords);
  }
  glDrawArrays(batch.mode, 0, batch.count);
  if (shared.renderer != nullptr) {
    shared.renderer->addDrawnBatches(1);
    shared.renderer->addDrawnVertices(static_cast<std::size_t>(batch.count));
  }
}

void QKPDecorationCommands::queue(engine::Renderer* renderer, float globalOrder, const engine::Mat4& transform,
                                  std::uint32_t flags, std::function<void()> func) {
  // A changed render count means a new pass, so the stored commands are used again from the first.
  if (pass_ != renderer->getRenderCount()) {
    pass_ = renderer->getRenderCount();
    used_ = 0;
  }
  const std::size_t index = used_++;
  // Index 0 uses first_ and index n uses extra_[n - 1]: the second visit in a pass has index 1 and
  // adds a command only if extra_ is still empty. The commands lie behind unique_ptr, so growing
  // the vector does not move those whose addresses the renderer was given.
  if (index > extra_.size()) extra_.push_back(std::make_unique<engine::CustomCommand>());
  engine::CustomCommand& command = index == 0 ? first_ : *extra_[index - 1];
  command.init(globalOrder, transform, flags);
  command.func = std::move(func);
  renderer->addCommand(&command);
}

namespace {

// The texture of the data folder's file; null when it is missing, and then `sayMissing` names it.
engine::Texture2D* dataFolderTexture(const std::string& mediaPath, bool sayMissing) {
  engine::TextureCache* cache = engine::services().textureCache;
  if (cache == nullptr) return nullptr;
  // The two parts are joined with no separator added, so mediaPath brings its own slash, as in
  // "/fx/lightMap.png".
  const std::string path = QKModelController::getInstance()->dataFolder() + mediaPath;
  if (!engine::FileUtils::getInstance()->isFileExist(path)) {
    if (sayMissing) {
      engine::reportUnreadableFile(
          "Decoration texture", path,
          engine::unreadableFileError(engine::FileUtils::getInstance()->fullPathForFilename(path)));
    }
    return nullptr;
  }
  return cache->addImage(path);
}

}  // namespace

engine::Texture2D* decorationTexture(const std::string& mediaPath) { return dataFolderTexture(mediaPath, true); }

engine::Texture2D* decorationTexture(const std::shared_ptr<QKModelSpriteContainer>& sprite,
                                     const std::string& mediaPath) {
  if (sprite && !sprite->sprites().empty()) {
    if (engine::Texture2D* texture = sprite->textureAt(0)) return texture;
    // The sprite's own image is missing, and its line names it: the maker gave that one, so the
    // data folder's texture stands in for it only when it is there, without a line of its own.
    return dataFolderTexture(mediaPath, false);
  }
  // Without a sprite or frames no other image was tried, so a missing file is reported here.
  return dataFolderTexture(mediaPath, true);
}
