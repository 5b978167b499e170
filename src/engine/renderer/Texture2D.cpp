/*
 * Holds an RGBA image as a GL texture that may be set up before a context exists. With a context
 * initWithData uploads at once; otherwise it keeps a copy, and the first getName with a context
 * uploads it. uploadPending_ says that GL still lacks the current pixels. Sampling parameters and
 * the mipmap flag are stored in any case and applied at the upload, or at once to a texture GL
 * already has.
 */
#include "engine/renderer/Texture2D.h"

#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Image.h"

namespace engine {

Texture2D::~Texture2D() {
  if (name_ != 0) gl::deleteTexture(name_);
}

bool Texture2D::initWithImage(const Image* image) {
  if (image == nullptr || image->getWidth() <= 0 || image->getHeight() <= 0) return false;
  return initWithData(image->getData(), image->getDataLen(), image->getWidth(), image->getHeight(),
                      image->hasPremultipliedAlpha());
}

bool Texture2D::initWithData(const void* data, ssize_t length, int pixelsWide, int pixelsHigh,
                             bool premultipliedAlpha) {
  if (pixelsWide <= 0 || pixelsHigh <= 0) return false;
  auto bytes = static_cast<std::size_t>(pixelsWide) * pixelsHigh * 4;
  // Null data is allowed and reserves storage without defined contents. The checks precede any
  // change, so a refused call leaves the texture as it was.
  if (data != nullptr && length < static_cast<ssize_t>(bytes)) return false;
  pixelsWide_ = pixelsWide;
  pixelsHigh_ = pixelsHigh;
  premultipliedAlpha_ = premultipliedAlpha;
  // An older waiting copy must go, or a later upload would send it with the new size.
  pendingPixels_.clear();
  pendingPixels_.shrink_to_fit();
  uploadPending_ = true;
  // With a context the pixels go to GL straight from the caller's buffer; only a texture made
  // before there is one keeps a copy until then.
  if (isGLContextReady()) {
    uploadPixels(data);
  } else if (data != nullptr) {
    const auto* first = static_cast<const unsigned char*>(data);
    pendingPixels_.assign(first, first + bytes);
  }
  return true;
}

GLuint Texture2D::getName() const {
  if (uploadPending_ && isGLContextReady()) upload();
  return name_;
}

void Texture2D::upload() const { uploadPixels(pendingPixels_.empty() ? nullptr : pendingPixels_.data()); }

void Texture2D::uploadPixels(const void* pixels) const {
  if (name_ == 0) glGenTextures(1, &name_);
  gl::bindTexture2D(name_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixelsWide_, pixelsHigh_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // Mipmaps are built from the base level, so this must follow glTexImage2D.
  if (hasMipmaps_) glGenerateMipmap(GL_TEXTURE_2D);
  applyParameters();
  // The pixels argument may point into this very buffer, so it is freed only after GL has copied
  // it.
  pendingPixels_.clear();
  pendingPixels_.shrink_to_fit();
  uploadPending_ = false;
}

void Texture2D::applyParameters() const {
  gl::bindTexture2D(name_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params_.minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params_.magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params_.wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params_.wrapT));
}

void Texture2D::setTexParameters(const TexParams& params) {
  params_ = params;
  // Without a GL texture the values just wait; uploadPixels applies them.
  if (name_ != 0 && isGLContextReady()) applyParameters();
}

void Texture2D::setAntiAliasTexParameters() {
  TexParams params = params_;
  // A mipmap filter on a texture without mipmaps would make it incomplete, so the flag picks the
  // filter.
  params.minFilter = hasMipmaps_ ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
  params.magFilter = GL_LINEAR;
  setTexParameters(params);
}

void Texture2D::setAliasTexParameters() {
  TexParams params = params_;
  params.minFilter = hasMipmaps_ ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
  params.magFilter = GL_NEAREST;
  setTexParameters(params);
}

void Texture2D::generateMipmap() {
  hasMipmaps_ = true;
  // While an upload is pending the flag is enough, since uploadPixels generates the mipmaps.
  if (name_ != 0 && !uploadPending_ && isGLContextReady()) {
    gl::bindTexture2D(name_);
    glGenerateMipmap(GL_TEXTURE_2D);
  }
}

}  // namespace engine
