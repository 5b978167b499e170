/*
 * Builds small textures from literal pixel bytes and judges from the GL driver's strings whether
 * shadows may be filtered. The white texture is shared through the texture cache, while each
 * colour sprite gets a texture of its own. The GPU answer is kept until the source of the strings
 * is replaced.
 */
#include "app/util/QKTextureHelpers.h"

#include <algorithm>
#include <cctype>

#include "engine/2d/Sprite.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/platform/GL.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace {

constexpr char kDummyTextureKey[] = "Vornhale Dummy Texture";

std::pair<std::string, std::string> glStrings() {
  auto text = [](GLenum name) {
    // glGetString returns null on an error, and a std::string must not be built from null. Empty
    // strings later count as an allowed GPU, and that answer is cached, so the first check needs a
    // current GL context.
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    return std::string(value != nullptr ? value : "");
  };
  return {text(GL_VENDOR), text(GL_RENDERER)};
}

// Main thread only, like every GL call.
QKGpuStringsSource gGpuStrings = glStrings;
int gShadowFiltering = 0;  // 0 not yet known, 1 allowed, -1 not allowed

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

engine::Texture2D* dummyTexture() {
  engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
  if (engine::Texture2D* cached = cache->getTextureForKey(kDummyTextureKey)) return cached;
  const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  engine::RefPtr<engine::Image> image(new engine::Image());
  // The RefPtr holds its own reference, so the one from new is given up here.
  image->release();
  image->initWithRawData(white, sizeof(white), 2, 2, 8, false);
  return cache->addImage(image.get(), kDummyTextureKey);
}

engine::Sprite* createColorSprite(const engine::Size& size, const engine::Color4B& color) {
  engine::Sprite* sprite = engine::Sprite::create();
  const unsigned char pixel[4] = {color.r, color.g, color.b, color.a};
  engine::RefPtr<engine::Texture2D> texture(new engine::Texture2D());
  texture->release();
  texture->initWithData(pixel, sizeof(pixel), 1, 1, false);
  sprite->setTexture(texture.get());
  sprite->setTextureRect(engine::Rect(0.0f, 0.0f, size.width, size.height));
  return sprite;
}

bool gpuAllowsShadowFiltering() {
  if (gShadowFiltering == 0) {
    const auto [vendor, renderer] = gGpuStrings();
    // Both substrings must match, so other Intel renderers stay allowed.
    const bool faulty = lowerCase(vendor).find("intel") != std::string::npos &&
                        lowerCase(renderer).find("nvs 3100m") != std::string::npos;
    gShadowFiltering = faulty ? -1 : 1;
  }
  return gShadowFiltering == 1;
}

void setGpuStringsSourceForTesting(QKGpuStringsSource source) {
  gGpuStrings = source != nullptr ? source : glStrings;
  gShadowFiltering = 0;
}
