// Bitmap fonts loaded once and shared by every label that shows them.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/2d/BMFontFile.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace engine {

class Texture2D;

// A font with its page textures.
class BMFont : public Ref {
 public:
  const BMFontDefinition& getDefinition() const { return definition_; }
  // The texture of a glyph's page.
  Texture2D* getPageTexture(int page) const { return pages_[static_cast<std::size_t>(page)].get(); }
  const std::string& getFilePath() const { return filePath_; }

  // A character the font lacks is logged once per font, then skipped quietly: labels
  // may set the same text every frame.
  void reportMissingCharacter(char32_t character) const;

 private:
  friend class BMFontCache;
  BMFont() = default;
  ~BMFont() override;

  std::string filePath_;
  BMFontDefinition definition_;
  std::vector<RefPtr<Texture2D>> pages_;
  mutable std::unordered_set<char32_t> reportedMissing_;
};

// The fonts by the full path of their .fnt file. The page images are read through the
// director's texture cache, from the .fnt file's folder. Main thread only.
class BMFontCache {
 public:
  static BMFontCache* getInstance();
  // Drops every font (the director's end).
  static void destroyInstance();

  // The cached font, or the font loaded now. Null, with a log line naming the file, when
  // the file is missing, cannot be read as a text .fnt, or a page image cannot be loaded;
  // the line is written once, and the font is not tried again.
  BMFont* getFont(const std::string& fntFile);
  void removeAllFonts() {
    fonts_.clear();
    failed_.clear();
  }
  std::size_t getFontCount() const { return fonts_.size(); }

 private:
  BMFontCache() = default;
  RefPtr<BMFont> load(const std::string& fntFile, const std::string& fullPath);

  std::unordered_map<std::string, RefPtr<BMFont>> fonts_;
  // The full paths of the fonts that could not be loaded.
  std::unordered_set<std::string> failed_;
};

}  // namespace engine
