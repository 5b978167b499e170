// A 2D texture of RGBA pixels.
#pragma once

#include <sys/types.h>

#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Size.h"
#include "engine/platform/GL.h"

namespace engine {

class Image;

// Sizes are known at once; the pixels reach GL when the texture is first used with a GL
// context, so headless code can make textures and sprites.
class Texture2D : public Ref {
 public:
  struct TexParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
  };

  Texture2D() = default;

  bool initWithImage(const Image* image);
  // width × height RGBA pixels; null data makes an uninitialised texture (a render target).
  bool initWithData(const void* data, ssize_t length, int pixelsWide, int pixelsHigh, bool premultipliedAlpha = false);

  // The GL name, uploading the pixels first when needed; 0 without a GL context.
  GLuint getName() const;
  // True when the pixels still wait for a GL context.
  bool hasPendingUpload() const { return uploadPending_; }

  int getPixelsWide() const { return pixelsWide_; }
  int getPixelsHigh() const { return pixelsHigh_; }
  Size getContentSize() const { return Size(static_cast<float>(pixelsWide_), static_cast<float>(pixelsHigh_)); }
  Size getContentSizeInPixels() const { return getContentSize(); }
  bool hasPremultipliedAlpha() const { return premultipliedAlpha_; }

  // Linear filtering and clamping to the edge unless set otherwise.
  void setTexParameters(const TexParams& params);
  const TexParams& getTexParameters() const { return params_; }
  void setAntiAliasTexParameters();
  void setAliasTexParameters();

  void generateMipmap();
  bool hasMipmaps() const { return hasMipmaps_; }

 protected:
  ~Texture2D() override;

 private:
  void upload() const;
  // Makes the GL texture from `pixels` (null: undefined content) and drops any pending copy.
  void uploadPixels(const void* pixels) const;
  void applyParameters() const;

  int pixelsWide_ = 0;
  int pixelsHigh_ = 0;
  bool premultipliedAlpha_ = false;
  bool hasMipmaps_ = false;
  TexParams params_{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};

  mutable GLuint name_ = 0;
  mutable bool uploadPending_ = false;
  mutable std::vector<unsigned char> pendingPixels_;  // empty for a render target
};

}  // namespace engine
