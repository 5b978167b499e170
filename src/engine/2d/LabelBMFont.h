// Text drawn with a bitmap font: each letter is a child sprite.
#pragma once

#include <string>
#include <vector>

#include "engine/2d/Node.h"

namespace engine {

class BMFont;
class Sprite;

enum class TextHAlignment { LEFT, CENTER, RIGHT };

// The content box holds the lines of text, each a line height high; its width is the
// widest line, or the given width when lines are wrapped. Each line is aligned left,
// centred or right within that width.
//
// The letters are the label's children, one sprite per visible character in text
// order, so code may walk them (to give them a global z, say). Changing the text moves
// and re-uses them, making sprites only when the text needs more than ever before; a
// letter added later takes the global z and camera mask the first letter has. Opacity
// and colour pass on to the letters.
class LabelBMFont : public Node {
 public:
  // The game constructs labels itself and initialises them with initWithString; a label
  // whose initialisation failed is released.
  LabelBMFont() = default;

  // Autoreleased; null when the font cannot be loaded.
  static LabelBMFont* create(const std::string& text, const std::string& fntFile, float width = 0.0f,
                             TextHAlignment alignment = TextHAlignment::LEFT, const Vec2& imageOffset = Vec2::ZERO);
  // fntFile: a text .fnt file, loaded into the font cache on first use. width 0: lines
  // break only at '\n'; otherwise also between words, so lines fit the width where they
  // can. imageOffset moves every glyph's rectangle on its page. False when the font
  // cannot be loaded (a missing file among others).
  bool initWithString(const std::string& text, const std::string& fntFile, float width = 0.0f,
                      TextHAlignment alignment = TextHAlignment::LEFT, const Vec2& imageOffset = Vec2::ZERO);

  // UTF-8. Characters the font lacks are left out.
  virtual void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setAlignment(TextHAlignment alignment);
  TextHAlignment getAlignment() const { return alignment_; }
  void setWidth(float width);
  float getWidth() const { return width_; }
  const std::string& getFntFile() const { return fntFile_; }

 protected:
  ~LabelBMFont() override;

 private:
  struct Line {
    std::size_t begin;  // into codepoints_
    std::size_t end;
    float width;
  };

  void updateLabel();
  void splitLines();
  float advanceOf(std::size_t begin, std::size_t end) const;
  Sprite* glyphSprite(std::size_t index);
  void showGlyphCount(std::size_t count);

  RefPtr<BMFont> font_;
  std::string fntFile_;
  std::string text_;
  float width_ = 0.0f;
  TextHAlignment alignment_ = TextHAlignment::LEFT;
  Vec2 imageOffset_;

  // Every glyph sprite made so far; the first shownGlyphs_ are children.
  std::vector<RefPtr<Sprite>> glyphs_;
  std::size_t shownGlyphs_ = 0;
  // Scratch space kept between updates, so that a new text allocates nothing.
  std::u32string codepoints_;
  std::vector<Line> lines_;
};

}  // namespace engine
