/*
 * Loads atlas frame lists into a table of sprite frames by name. Both list-loading calls meet in
 * one function, which resolves the path, parses the list, gets its texture and then makes the
 * frames. The table and the set of loaded lists belong together: the set stops a second reading,
 * so clearing everything empties both. Lookups return pointers that the cache still owns.
 */
#include "engine/2d/SpriteFrameCache.h"

#include "base/QKDebugLog.h"
#include "engine/2d/AtlasFrameList.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "engine/platform/UnreadableFile.h"
#include "engine/renderer/TextureCache.h"

namespace engine {
namespace {

SpriteFrameCache* gSpriteFrameCache = nullptr;

// The slash stays on, so a file name can be appended directly: "ui/a.plist" gives "ui/", and a
// bare name gives "".
std::string folderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string withPngExtension(const std::string& path) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "v1.2/ui" becomes "v1.2/ui.png", not
  // "v1.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".png";
  return path.substr(0, dot) + ".png";
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
  if (gSpriteFrameCache == nullptr) gSpriteFrameCache = new SpriteFrameCache();
  return gSpriteFrameCache;
}

void SpriteFrameCache::destroyInstance() {
  delete gSpriteFrameCache;
  gSpriteFrameCache = nullptr;
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath) {
  addFramesFromList(plistPath, "", false);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath, const std::string& textureFile) {
  addFramesFromList(plistPath, textureFile, true);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plistPath) const {
  // Lists are keyed by full path, so the name must resolve here just as it did when loading.
  return loadedLists_.count(FileUtils::getInstance()->fullPathForFilename(plistPath)) != 0;
}

void SpriteFrameCache::addFramesFromList(const std::string& plistPath, const std::string& textureFile,
                                         bool textureGiven) {
  FileUtils* files = FileUtils::getInstance();
  std::string fullPath = files->fullPathForFilename(plistPath);
  if (fullPath.empty() || loadedLists_.count(fullPath) != 0) return;

  std::vector<std::uint8_t> bytes;
  const int readError = FileUtils::readFileAtPath(fullPath, bytes);
  // A file of no bytes is reported just like one that failed to read.
  if (bytes.empty()) {
    reportUnreadableFile("SpriteFrameCache", fullPath, readError);
    return;
  }
  const std::string text(bytes.begin(), bytes.end());
  std::string error;
  std::optional<PlistValue> document = parsePropertyList(text, &error);
  std::optional<AtlasFrameList> list;
  if (document) list = readAtlasFrameList(*document, &error);
  if (!list) {
    debugLogWhole("SpriteFrameCache: \"%s\" is not a frame list: %.200s", plistPath.c_str(), error.c_str());
    return;
  }

  // A given texture path is used as it stands, while the list's own texture name is taken relative
  // to the list's folder.
  std::string texturePath = textureGiven                     ? textureFile
                            : !list->textureFileName.empty() ? folderOf(fullPath) + list->textureFileName
                                                             : withPngExtension(fullPath);
  Texture2D* texture = services().textureCache->addImage(texturePath);
  // The texture's own line (missing, refused) names the image and says what to do; its
  // frames are not added.
  if (texture == nullptr) return;
  for (const AtlasFrameDefinition& definition : list->frames) {
    // Skipping also covers a name that occurs twice within one list.
    if (frames_.count(definition.name) != 0) continue;
    frames_[definition.name].reset(SpriteFrame::createWithTexture(texture, definition.rect, definition.rotated,
                                                                  definition.offset, definition.originalSize));
  }
  // Recorded only once the texture is there, so a list that failed earlier can be tried again.
  loadedLists_.insert(fullPath);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
  // Unlike loading a list, this replaces a frame that already has the name.
  if (frame != nullptr) frames_[name].reset(frame);
}

SpriteFrame* SpriteFrameCache::findSpriteFrame(const std::string& name) const {
  auto found = frames_.find(name);
  return found == frames_.end() ? nullptr : found->second.get();
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
  auto found = frames_.find(name);
  if (found == frames_.end()) {
    debugLog("SpriteFrameCache: no frame \"%s\"", name.c_str());
    return nullptr;
  }
  return found->second.get();
}

// The frame's list still counts as loaded, so adding that list again does not bring the frame
// back.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }

void SpriteFrameCache::removeSpriteFrames() {
  frames_.clear();
  loadedLists_.clear();
}

}  // namespace engine
