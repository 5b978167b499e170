/*
 * Loads bitmap fonts on demand and keeps them by their resolved path. getFont looks among the
 * loaded fonts, then among the failed paths, and only then calls load, which parses the file and
 * fetches its page textures. Both outcomes are remembered until removeAllFonts or destroyInstance
 * forgets them.
 */
#include "engine/2d/BMFontCache.h"

#include <memory>

#include "base/QKDebugLog.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace engine {
namespace {
std::unique_ptr<BMFontCache> gBMFontCache;
}  // namespace

BMFont::~BMFont() = default;

void BMFont::reportMissingCharacter(char32_t character) const {
  // insert tells whether the character was new, so the test and the record are one step.
  if (reportedMissing_.insert(character).second) {
    debugLogWhole("LabelBMFont: \"%s\" has no character %u", filePath_.c_str(), static_cast<unsigned>(character));
  }
}

BMFontCache* BMFontCache::getInstance() {
  if (!gBMFontCache) gBMFontCache.reset(new BMFontCache());
  return gBMFontCache.get();
}

void BMFontCache::destroyInstance() { gBMFontCache.reset(); }

BMFont* BMFontCache::getFont(const std::string& fntFile) {
  std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fntFile);
  if (auto found = fonts_.find(fullPath); found != fonts_.end()) return found->second.get();
  // A font that failed once was said once: every label of it is left out quietly.
  if (failed_.count(fullPath) != 0) return nullptr;
  RefPtr<BMFont> font = load(fntFile, fullPath);
  if (!font) {
    failed_.insert(fullPath);
    return nullptr;
  }
  // The map's reference keeps the font alive after the local one is gone; the caller gets a plain
  // pointer.
  fonts_[fullPath] = font;
  return font.get();
}

RefPtr<BMFont> BMFontCache::load(const std::string& fntFile, const std::string& fullPath) {
  FileUtils* files = FileUtils::getInstance();
  if (fullPath.empty() || !files->isFileExist(fullPath)) {
    debugLogWhole("LabelBMFont: no font file \"%s\": %s", fullPath.empty() ? fntFile.c_str() : fullPath.c_str(),
                  copyAgainAdvice(fullPath).c_str());
    return nullptr;
  }
  RefPtr<BMFont> font(new BMFont());
  // Gives up the reference from new, leaving the RefPtr as sole owner, so the early returns below
  // free the font.
  font->release();
  font->filePath_ = fullPath;
  std::string error;
  if (!parseBMFont(files->getStringFromFile(fullPath), font->definition_, error)) {
    debugLogWhole("LabelBMFont: cannot read \"%s\": %.200s: %s", fullPath.c_str(), error.c_str(),
                  copyAgainAdvice(fullPath).c_str());
    return nullptr;
  }
  // "fonts/a.fnt" gives "fonts/". Without a slash, npos + 1 wraps to 0 and the folder is empty.
  std::string folder = fullPath.substr(0, fullPath.find_last_of('/') + 1);
  TextureCache* textures = services().textureCache;
  for (const std::string& pageFile : font->definition_.pageFiles) {
    // A page that cannot be loaded is named by the texture's own line, which says what to do.
    Texture2D* page = textures->addImage(folder + pageFile);
    // Pages are found by their index, so skipping a failed one would shift all those after it.
    if (page == nullptr) return nullptr;
    font->pages_.emplace_back(page);
  }
  return font;
}

}  // namespace engine
