/*
 * Shares textures by key, so an image already cached is neither read nor uploaded again. Both ways
 * of adding look for a cached entry first, then build the texture and store it only once it has
 * initialised. The map holds a reference to each texture and callers get plain pointers, so a
 * caller that needs one beyond its removal must retain it. The white texture lives outside the
 * map.
 */
#include "engine/renderer/TextureCache.h"

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() = default;

Texture2D* TextureCache::addImage(const std::string& path) {
  std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
  if (fullPath.empty()) {
    debugLogWhole("TextureCache: no image path for \"%s\"", path.c_str());
    return nullptr;
  }
  // Keyed by the full path, so two names that resolve to one file share a texture.
  if (auto found = textures_.find(fullPath); found != textures_.end()) return found->second.get();

  RefPtr<Image> image(new Image());
  image->release();                                         // the RefPtr holds the only reference
  if (!image->initWithImageFile(fullPath)) return nullptr;  // its line names the file and says why
  RefPtr<Texture2D> texture(new Texture2D());
  texture->release();
  if (!texture->initWithImage(image.get())) return nullptr;
  // Reached only on success: a failed load leaves no entry, and a later call tries the file again.
  textures_[fullPath] = texture;
  return texture.get();
}

Texture2D* TextureCache::addImage(const Image* image, const std::string& key) {
  if (image == nullptr || key.empty()) return nullptr;
  // The new image is ignored when the key is taken; remove the key first to replace its texture.
  if (Texture2D* cached = getTextureForKey(key)) return cached;
  RefPtr<Texture2D> texture(new Texture2D());
  texture->release();
  if (!texture->initWithImage(image)) return nullptr;
  textures_[key] = texture;
  return texture.get();
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
  if (auto found = textures_.find(key); found != textures_.end()) return found->second.get();
  std::string fullPath = FileUtils::getInstance()->fullPathForFilename(key);
  if (auto found = textures_.find(fullPath); found != textures_.end()) return found->second.get();
  return nullptr;
}

void TextureCache::removeTexture(Texture2D* texture) {
  // The map is keyed by string, so finding a texture takes a walk. erase returns the next
  // iterator, as the erased one may not be advanced.
  for (auto it = textures_.begin(); it != textures_.end();) {
    it = it->second.get() == texture ? textures_.erase(it) : std::next(it);
  }
}

void TextureCache::removeTextureForKey(const std::string& key) {
  if (textures_.erase(key) == 0) textures_.erase(FileUtils::getInstance()->fullPathForFilename(key));
}

void TextureCache::removeAllTextures() { textures_.clear(); }

Texture2D* TextureCache::getWhiteTexture() {
  if (!white_) {
    white_.reset(new Texture2D());
    white_->release();
    const unsigned char pixel[4] = {255, 255, 255, 255};
    white_->initWithData(pixel, 4, 1, 1, true);
  }
  return white_.get();
}

}  // namespace engine
