// Textures by key: the full path of their image file, or a name given with the image.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace engine {

class Image;
class Texture2D;

// The director's cache. A texture stays cached (and keeps the parameters it was given)
// until removed.
class TextureCache : public Ref {
 public:
  TextureCache();

  // The cached texture of the file, or a new one loaded from it (cached under its full
  // path). Null, with a log line, when the file is missing or not an image.
  Texture2D* addImage(const std::string& path);
  // A texture of the image cached under `key`; an existing texture under the key is returned.
  Texture2D* addImage(const Image* image, const std::string& key);
  // By the key as given, then by the full path it names; null when not cached.
  Texture2D* getTextureForKey(const std::string& key) const;

  void removeTexture(Texture2D* texture);
  void removeTextureForKey(const std::string& key);
  void removeAllTextures();
  std::size_t getTextureCount() const { return textures_.size(); }

  // A 1 × 1 opaque white texture (not among the keyed ones): what a textured draw
  // samples when it has no texture of its own.
  Texture2D* getWhiteTexture();

 protected:
  ~TextureCache() override;

 private:
  std::unordered_map<std::string, RefPtr<Texture2D>> textures_;
  RefPtr<Texture2D> white_;
};

}  // namespace engine
