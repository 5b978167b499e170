/*
 * Lays out a UTF-8 string in a bitmap font and shows it as one sprite per drawn character. Each
 * change of text, alignment or width runs the whole layout again: the text is decoded into
 * codepoints_, cut into lines_, measured for the content size, and then placed letter by letter.
 * The sprites come from glyphs_, a pool that grows but does not shrink, of which the first
 * shownGlyphs_ are attached to the label. Nothing is laid out until initWithString has found a
 * font.
 */
#include "engine/2d/LabelBMFont.h"

#include <algorithm>

#include "engine/2d/BMFontCache.h"
#include "engine/2d/Sprite.h"
#include "engine/renderer/Texture2D.h"

namespace engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 to code points; a malformed sequence gives one replacement character.
void decodeUtf8(std::string_view text, std::u32string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0xA9 fits no pattern and gives 0.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead: for two bytes the mask is 0x7F >> 2 = 0x1F. So C3 A9
    // starts as 0x03, and the next byte makes it (0x03 << 6) | 0x29 = 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next >> 6) != 0x2) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(kReplacement);
      // Skips the lead byte alone, so a good character that cut the sequence short is still
      // decoded.
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<std::size_t>(length);
  }
}

}  // namespace

LabelBMFont* LabelBMFont::create(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment, const Vec2& imageOffset) {
  auto* label = new LabelBMFont();
  if (!label->initWithString(text, fntFile, width, alignment, imageOffset)) {
    label->release();
    return nullptr;
  }
  label->autorelease();
  return label;
}

LabelBMFont::~LabelBMFont() = default;

bool LabelBMFont::initWithString(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment, const Vec2& imageOffset) {
  BMFont* font = BMFontCache::getInstance()->getFont(fntFile);
  if (font == nullptr) return false;
  font_.reset(font);
  fntFile_ = fntFile;
  text_ = text;
  width_ = width;
  alignment_ = alignment;
  imageOffset_ = imageOffset;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  // The letters are the label: they fade and tint with it.
  setCascadeOpacityEnabled(true);
  // Both cascades are on before updateLabel, so addChild hands opacity and colour to each letter
  // as it joins.
  setCascadeColorEnabled(true);
  updateLabel();
  return true;
}

void LabelBMFont::setString(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  updateLabel();
}

void LabelBMFont::setAlignment(TextHAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  updateLabel();
}

void LabelBMFont::setWidth(float width) {
  if (width == width_) return;
  width_ = width;
  updateLabel();
}

// Moves the pen by the same rules as updateLabel, so a line's measured width matches where its
// letters end up. A character without a glyph does not become previous, so kerning pairs the
// letters on either side of it.
float LabelBMFont::advanceOf(std::size_t begin, std::size_t end) const {
  const BMFontDefinition& font = font_->getDefinition();
  float pen = 0.0f;
  char32_t previous = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const BMFontGlyph* glyph = font.findGlyph(codepoints_[i]);
    if (glyph == nullptr) continue;
    if (previous != 0) pen += font.kerning(previous, codepoints_[i]);
    pen += glyph->xAdvance;
    previous = codepoints_[i];
  }
  return pen;
}

void LabelBMFont::splitLines() {
  lines_.clear();
  const BMFontDefinition& font = font_->getDefinition();
  // Turns one stretch between line breaks into one or more entries of lines_. An empty stretch
  // still gives one entry, so a blank line keeps its height.
  auto addLine = [this, &font](std::size_t begin, std::size_t end) {
    if (width_ <= 0.0f) {
      lines_.push_back({begin, end, advanceOf(begin, end)});
      return;
    }
    // Greedy wrapping: as many words as fit; a word wider than the line is cut where
    // the line is full.
    std::size_t start = begin;
    while (true) {
      // The value end means that no space has been seen yet, as i stays below it in the loop.
      std::size_t lastSpace = end;
      float pen = 0.0f;
      char32_t previous = 0;
      std::size_t i = start;
      for (; i < end; ++i) {
        char32_t code = codepoints_[i];
        if (code == U' ') lastSpace = i;
        const BMFontGlyph* glyph = font.findGlyph(code);
        if (glyph == nullptr) continue;
        float next = pen + (previous != 0 ? font.kerning(previous, code) : 0.0f) + glyph->xAdvance;
        // With i > start each line takes at least one character, so the loop ends even when a
        // glyph is wider than the line. A space never breaks the line; it may hang over the edge.
        if (next > width_ && i > start && code != U' ') break;
        pen = next;
        previous = code;
      }
      if (i == end) {
        lines_.push_back({start, end, advanceOf(start, end)});
        return;
      }
      // With width 100 and every advance 20, "ABC DEF" overflows at E; the line ends at the space,
      // 60 wide, and the next starts at D. A space at the very start does not count, as breaking
      // there would give an empty line.
      if (lastSpace != end && lastSpace > start) {
        lines_.push_back({start, lastSpace, advanceOf(start, lastSpace)});
        start = lastSpace + 1;  // the space where the line breaks is not shown
      } else {
        lines_.push_back({start, i, advanceOf(start, i)});
        start = i;
      }
    }
  };
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < codepoints_.size(); ++i) {
    if (codepoints_[i] == U'\n') {
      addLine(lineStart, i);
      lineStart = i + 1;
    }
  }
  // The last stretch has no '\n' after it. Empty text therefore gives one empty line, and "A\n"
  // gives two lines.
  addLine(lineStart, codepoints_.size());
}

void LabelBMFont::updateLabel() {
  if (!font_) return;
  const BMFontDefinition& font = font_->getDefinition();
  decodeUtf8(text_, codepoints_);
  splitLines();

  float contentWidth = width_;
  if (contentWidth <= 0.0f) {
    contentWidth = 0.0f;
    for (const Line& line : lines_) contentWidth = std::max(contentWidth, line.width);
  }
  float contentHeight = font.lineHeight * static_cast<float>(lines_.size());
  setContentSize(Size(contentWidth, contentHeight));

  std::size_t shown = 0;
  for (std::size_t lineIndex = 0; lineIndex < lines_.size(); ++lineIndex) {
    const Line& line = lines_[lineIndex];
    float pen = 0.0f;
    if (alignment_ == TextHAlignment::CENTER) pen = (contentWidth - line.width) * 0.5f;
    if (alignment_ == TextHAlignment::RIGHT) pen = contentWidth - line.width;
    // y grows upwards: with three lines of height 30 the tops are 90, 60 and 30.
    float top = contentHeight - font.lineHeight * static_cast<float>(lineIndex);
    char32_t previous = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      char32_t code = codepoints_[i];
      const BMFontGlyph* glyph = font.findGlyph(code);
      if (glyph == nullptr) {
        font_->reportMissingCharacter(code);
        continue;
      }
      if (previous != 0) pen += font.kerning(previous, code);
      // A glyph with an empty rectangle, as a space often has, takes no sprite but still moves the
      // pen.
      if (glyph->rect.size.width > 0.0f && glyph->rect.size.height > 0.0f) {
        Sprite* sprite = glyphSprite(shown++);
        Texture2D* page = font_->getPageTexture(glyph->page);
        if (sprite->getTexture() != page) sprite->setTexture(page);
        Rect rect = glyph->rect;
        rect.origin += imageOffset_;
        sprite->setTextureRect(rect);
        // The sprite is anchored at its bottom-left corner, so its height comes off too: top 60,
        // yOffset 5 and height 20 give y 35.
        sprite->setPosition(pen + glyph->xOffset, top - glyph->yOffset - rect.size.height);
      }
      pen += glyph->xAdvance;
      previous = code;
    }
  }
  showGlyphCount(shown);
}

// Must be asked for indices in order from 0, since a new sprite goes at the end of the pool. It is
// attached later, by showGlyphCount.
Sprite* LabelBMFont::glyphSprite(std::size_t index) {
  if (index < glyphs_.size()) return glyphs_[index].get();
  Sprite* sprite = Sprite::createWithTexture(font_->getPageTexture(0), Rect::ZERO);
  sprite->setAnchorPoint(Vec2::ZERO);
  glyphs_.emplace_back(sprite);
  return sprite;
}

void LabelBMFont::showGlyphCount(std::size_t count) {
  // Letters no longer needed leave the tree and wait in glyphs_ for a longer text.
  while (shownGlyphs_ > count) {
    // Taking letters from the back keeps the children in text order.
    --shownGlyphs_;
    removeChild(glyphs_[shownGlyphs_].get(), false);
  }
  while (shownGlyphs_ < count) {
    Sprite* sprite = glyphs_[shownGlyphs_].get();
    // What code gave the letters holds for the ones that join them.
    if (shownGlyphs_ > 0) sprite->setGlobalZOrder(glyphs_[0]->getGlobalZOrder());
    sprite->setCameraMask(cameraMask_, true);
    addChild(sprite);
    ++shownGlyphs_;
  }
}

}  // namespace engine
