// Scene builders for headless scene-graph tests: sprites on a tiny texture and a way to
// read back, from the renderer's command log, which sprites were drawn in what order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace enginetest {

// A 1 × 1 white texture with premultiplied alpha, like images from files (its upload
// waits for a context that never comes).
inline engine::RefPtr<engine::Texture2D> whiteTexture() {
  engine::RefPtr<engine::Texture2D> texture(new engine::Texture2D());
  texture->release();
  const unsigned char white[4] = {255, 255, 255, 255};
  texture->initWithData(white, 4, 1, 1, true);
  return texture;
}

// Names sprites so that a drawing order reads as a string ("aPb").
class SpriteNames {
 public:
  engine::Sprite* make(char name, engine::Texture2D* texture) {
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    names_[&sprite->getQuad()] = name;
    return sprite;
  }
  // The sprites the renderer drew (or would have drawn) since its log was cleared.
  std::string drawn() const {
    std::string order;
    for (const engine::RenderCommand* command : engine::Director::getInstance()->getRenderer()->getCommandLog()) {
      if (command->getType() != engine::RenderCommand::Type::QUAD) continue;
      auto found = names_.find(static_cast<const engine::QuadCommand*>(command)->getQuads());
      order += found == names_.end() ? '?' : found->second;
    }
    return order;
  }

 private:
  std::map<const engine::V3F_C4B_T2F_Quad*, char> names_;
};

// Runs the scene and draws one frame with a fresh command log.
inline void drawOneFrame(engine::Scene* scene) {
  engine::Director* director = engine::Director::getInstance();
  if (director->getRunningScene() != scene) director->runWithScene(scene);
  director->getRenderer()->clearCommandLog();
  director->runFrame(1.0f / 60.0f);
}

}  // namespace enginetest
