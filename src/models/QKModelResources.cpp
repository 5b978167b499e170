/*
 * Maps sprites, sounds, atlases and fonts to their media files by runtime id, and obtains engine
 * objects from those files. A sprite has two routes: its frame comes from the sprite-frame cache,
 * which an atlas must have filled beforehand, while its texture is loaded on demand through the
 * texture cache. Failures return null, and the sprite logs those not already reported elsewhere.
 */
#include "models/QKModelResources.h"

#include <algorithm>
#include <cctype>

#include "base/QKDebugLog.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GL.h"
#include "engine/platform/UnreadableFile.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "package/QKModelController.h"

namespace {

// Longest "Format" taken as a file extension.
constexpr std::size_t kMaximumFormatLength = 8;

// data folder + folder + prefix + id + "." + extension: the media file of a model.
std::string mediaPath(const char* folderAndPrefix, std::uint32_t id, const std::string& extension) {
  // No separator is added after the data folder, so the literal must bring its leading slash:
  // "/sounds/QKModelSound_ID" with id 12 and "mp3" ends in "/sounds/QKModelSound_ID12.mp3".
  return QKModelController::getInstance()->dataFolder() + folderAndPrefix + std::to_string(id) + "." + extension;
}

bool isShortAlphanumeric(const std::string& text) {
  // Dots and slashes fail the test, so "jpg" passes while "../x" does not. The lambda takes
  // unsigned char because isalnum is undefined for negative char values.
  return !text.empty() && text.size() <= kMaximumFormatLength &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Mipmapped textures filter between levels; every loaded sprite texture repeats.
void setSpriteTextureParameters(engine::Texture2D* texture) {
  // A mipmap filter on a texture without mipmaps would leave it incomplete in OpenGL, hence the
  // check.
  texture->setTexParameters({static_cast<GLuint>(texture->hasMipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR),
                             GL_LINEAR, GL_REPEAT, GL_REPEAT});
}

// The cached texture of the path, else the file's when it exists and loads (given the
// sprite parameters), else null.
engine::Texture2D* cachedOrLoadedTexture(engine::TextureCache* cache, const std::string& path) {
  // A cache hit keeps the parameters it already has; they are set just once, after a load here.
  if (engine::Texture2D* cached = cache->getTextureForKey(path)) return cached;
  if (!engine::FileUtils::getInstance()->isFileExist(path)) return nullptr;
  engine::Texture2D* loaded = cache->addImage(path);
  if (loaded) setSpriteTextureParameters(loaded);
  return loaded;
}

}  // namespace

// --- sprite -----------------------------------------------------------------------------------

std::string QKBaseModelSprite::imageFormat() const {
  const std::string& format = attr<"Format">()->value();
  // The check runs again for each path built, so an unusable format is logged each time.
  if (isShortAlphanumeric(format)) return format;
  debugLog("QKBaseModelSprite - sprite %u has an unusable image format, \"%s\" is used", id(), kDefaultFormat);
  return kDefaultFormat;
}

std::string QKBaseModelSprite::imagePath() const { return mediaPath("/images/QKModelSprite_ID", id(), imageFormat()); }

std::string QKBaseModelSprite::effectImagePath() const {
  return mediaPath("/effects/QKModelSprite_ID", id(), imageFormat());
}

// This must equal the name in the atlas's list, which carries no file extension, or spriteFrame()
// finds nothing.
std::string QKBaseModelSprite::frameName() const { return "QKModelSprite_ID" + std::to_string(id()); }

engine::Sprite* QKBaseModelSprite::createSprite() const {
  engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(spriteFrame());
  if (sprite) sprite->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
  return sprite;
}

engine::SpriteFrame* QKBaseModelSprite::spriteFrame() const {
  engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
  engine::SpriteFrame* frame = cache->findSpriteFrame(frameName());
  // The lookup comes before the flag, so a frame that arrives after an earlier miss is still
  // returned; the flag silences repeated reports alone.
  if (frame != nullptr || missingFrameSaid_) return frame;
  missingFrameSaid_ = true;
  const std::shared_ptr<QKModelAtlas> atlas = firstParentOfType<QKModelAtlas>();
  if (!atlas) {
    debugLog("[QKModelSprite] sprite %u has no frame: it is in no atlas", id());
    return nullptr;
  }
  // An atlas whose list or image could not be loaded was named by its own line.
  if (!cache->isSpriteFramesWithFileLoaded(atlas->plistPath())) return nullptr;
  const std::string list = engine::FileUtils::getInstance()->fullPathForFilename(atlas->plistPath());
  debugLogWhole("[QKModelSprite] \"%s\" has no frame \"%s\": %s", list.c_str(), frameName().c_str(),
                engine::copyAgainAdvice(list).c_str());
  return nullptr;
}

engine::Texture2D* QKBaseModelSprite::texture() const {
  engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
  // The effect image is optional and takes precedence; a missing one is passed over without a log
  // line.
  if (engine::Texture2D* effect = cachedOrLoadedTexture(cache, effectImagePath())) return effect;
  const std::string path = imagePath();
  if (engine::Texture2D* image = cachedOrLoadedTexture(cache, path)) return image;
  // Neither file: the line names the sprite's own image, the one an export holds (an image that
  // is there and does not decode was named by the image's line).
  const std::string fullPath = engine::FileUtils::getInstance()->fullPathForFilename(path);
  const int error = engine::unreadableFileError(fullPath);
  // A negative error means there is nothing to report here. The full path can be empty when the
  // file was not resolved, and then the built path is named instead.
  if (error >= 0) engine::reportUnreadableFile("QKModelSprite", fullPath.empty() ? path : fullPath, error);
  return nullptr;
}

// --- sound ------------------------------------------------------------------------------------

std::string QKBaseModelSound::filePath() const { return mediaPath("/sounds/QKModelSound_ID", id(), "mp3"); }

// --- atlas ------------------------------------------------------------------------------------

std::string QKBaseModelAtlas::imagePath() const { return mediaPath("/atlases/atlas_ID", id(), "png"); }

// spriteFrame() asks the frame cache about this exact path, so the atlas has to be loaded under it
// for a missing frame to be reported.
std::string QKBaseModelAtlas::plistPath() const { return mediaPath("/atlases/atlas_ID", id(), "plist"); }

void QKBaseModelAtlas::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModel::childAdded(child);
  sprites_.childAdded(child);
}

void QKBaseModelAtlas::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModel::childRemoved(child);
  sprites_.childRemoved(child);
}

void QKBaseModelAtlas::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModel::childrenRemoved(children);
  // The whole list goes, whichever children are passed, so this must stay a notification that none
  // remain.
  sprites_.clear();
}

void QKBaseModelAtlas::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKModel::collectHeldModels(held);
  // The list holds shared pointers of its own to the sprites, so they are reported besides what
  // the base class holds.
  sprites_.appendModelsTo(held);
}

// --- font -------------------------------------------------------------------------------------

std::string QKBaseModelFont::filePath() const { return mediaPath("/fonts/QKModelFont_ID", id(), "fnt"); }

engine::LabelBMFont* QKBaseModelFont::createLabel() const {
  auto* label = new engine::LabelBMFont();
  if (!label->initWithString("0", filePath(), 0.0f, engine::TextHAlignment::LEFT, engine::Vec2::ZERO)) {
    // The label starts with the one reference made by new; releasing it here frees the label when
    // the font file fails to load.
    label->release();
    return nullptr;
  }
  label->setAlignment(engine::TextHAlignment::LEFT);
  // With the anchor on the left edge at mid-height, a longer text grows to the right and the
  // label's start stays in place.
  label->setAnchorPoint(engine::Vec2(0.0f, 0.5f));
  return label;
}
