// Immediate drawing of the decorative objects of a 2D world (lights, trails, flags): vertex
// arrays of positions and texture coordinates through the engine's position-colour program,
// the bound texture tinted by "u_color", under the director's current model-view matrix. The
// objects queue a custom command in their draw and call this when it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/math/Color.h"
#include "engine/math/Mat4.h"
#include "engine/math/Vec2.h"
#include "engine/platform/GL.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GLProgram.h"

namespace engine {
class Renderer;
class Texture2D;
}  // namespace engine

class QKModelSpriteContainer;

// One draw call of a decorative object.
struct QKPDecorationBatch {
  GLenum mode = GL_TRIANGLE_STRIP;
  const engine::Vec2* positions = nullptr;
  const engine::Vec2* texCoords = nullptr;
  int count = 0;
  // Null: drawn untextured (the white texture under the tint).
  engine::Texture2D* texture = nullptr;
  engine::Color4F color;
};

// The program the decorative objects draw with and its "u_color", looked up once.
class QKPDecorationProgram {
 public:
  QKPDecorationProgram();
  // Draws the batch now (nothing without a GL context or for fewer than one vertex) and counts
  // one draw call.
  void draw(const QKPDecorationBatch& batch);

 private:
  engine::RefPtr<engine::GLProgram> program_;
  GLint colorUniform_ = -1;
};

// The draw commands of one object: a node visited more than once in a render pass (drawn again
// into a mirror's texture) queues a command of its own each time.
class QKPDecorationCommands {
 public:
  // A command for the draw `func` under `transform`, queued on the renderer.
  void queue(engine::Renderer* renderer, float globalOrder, const engine::Mat4& transform, std::uint32_t flags,
             std::function<void()> func);

 private:
  engine::CustomCommand first_;
  std::vector<std::unique_ptr<engine::CustomCommand>> extra_;
  std::uint64_t pass_ = ~std::uint64_t{0};
  std::size_t used_ = 0;
};

// The texture of a media file of the game's data folder ("/fx/lightMap.png"), from the
// director's texture cache; null when the file is missing, which one line in the run names.
engine::Texture2D* decorationTexture(const std::string& mediaPath);
// The texture of the sprite's first frame when it has one, else that of the media file. A sprite
// whose own image is missing is named by its line; the media file then stands in quietly.
engine::Texture2D* decorationTexture(const std::shared_ptr<QKModelSpriteContainer>& sprite,
                                     const std::string& mediaPath);

// Tests: every batch goes to the sink, with the model-view matrix it would be drawn under, in
// place of GL; null restores GL.
using QKPDecorationSink = void (*)(const QKPDecorationBatch& batch, const engine::Mat4& modelView);
void setDecorationSinkForTesting(QKPDecorationSink sink);
