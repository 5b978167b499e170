/*
 * Turns a parsed property list into a flat list of sprite frame definitions. readAtlasFrameList
 * takes the format number and the texture name from the metadata, then hands each entry to the
 * reader for that format. The readers all fill the same struct, so the steps after them do not
 * depend on the format. The small lookup helpers turn a missing key into empty text, zero or
 * false, so an incomplete entry gives zero fields instead of an error.
 */
#include "engine/2d/AtlasFrameList.h"

#include <cmath>

#include "engine/base/TextParse.h"
#include "engine/platform/PropertyList.h"

namespace engine {
namespace {

const std::string& stringOf(const PlistValue& dictionary, const char* key) {
  // The result is a reference, so the text for a missing key has to outlive the call; hence a
  // static.
  static const std::string empty;
  const PlistValue* value = dictionary.find(key);
  return value != nullptr ? value->asString() : empty;
}

float floatOf(const PlistValue& dictionary, const char* key) {
  const PlistValue* value = dictionary.find(key);
  return value != nullptr ? value->asFloat() : 0.0f;
}

bool boolOf(const PlistValue& dictionary, const char* key) {
  const PlistValue* value = dictionary.find(key);
  return value != nullptr && value->asBool();
}

// Format 0: separate numbers; the original size may be written negative.
AtlasFrameDefinition readFormat0(const PlistValue& frame) {
  AtlasFrameDefinition definition;
  definition.rect = Rect(floatOf(frame, "x"), floatOf(frame, "y"), floatOf(frame, "width"), floatOf(frame, "height"));
  definition.offset = Vec2(floatOf(frame, "offsetX"), floatOf(frame, "offsetY"));
  // An originalWidth of -64 becomes 64. Left negative, it would count as missing in
  // readAtlasFrameList and be replaced by the rect's size.
  definition.originalSize =
      Size(std::fabs(floatOf(frame, "originalWidth")), std::fabs(floatOf(frame, "originalHeight")));
  return definition;
}

// Formats 1 and 2: brace texts; only format 2 may rotate.
AtlasFrameDefinition readFormat12(const PlistValue& frame, int format) {
  AtlasFrameDefinition definition;
  definition.rect = RectFromString(stringOf(frame, "frame").c_str());
  definition.rotated = format == 2 && boolOf(frame, "rotated");
  definition.offset = PointFromString(stringOf(frame, "offset").c_str());
  definition.originalSize = SizeFromString(stringOf(frame, "sourceSize").c_str());
  return definition;
}

// Format 3: the kept size and the place in the texture are separate entries.
AtlasFrameDefinition readFormat3(const PlistValue& frame) {
  AtlasFrameDefinition definition;
  Size spriteSize = SizeFromString(stringOf(frame, "spriteSize").c_str());
  Rect textureRect = RectFromString(stringOf(frame, "textureRect").c_str());
  // Only the origin of textureRect is used: {{10,20},{30,40}} with a spriteSize of {40,30} gives a
  // 40 × 30 rect at (10, 20).
  definition.rect = Rect(textureRect.origin, spriteSize);
  definition.rotated = boolOf(frame, "textureRotated");
  definition.offset = PointFromString(stringOf(frame, "spriteOffset").c_str());
  definition.originalSize = SizeFromString(stringOf(frame, "spriteSourceSize").c_str());
  return definition;
}

}  // namespace

std::optional<AtlasFrameList> readAtlasFrameList(const PlistValue& document, std::string* error) {
  const PlistValue* frames = document.isDictionary() ? document.find("frames") : nullptr;
  if (frames == nullptr || !frames->isDictionary()) {
    if (error) *error = "no \"frames\" dictionary";
    return std::nullopt;
  }
  AtlasFrameList list;
  // Stays 0 when the metadata or its format entry is missing, so such a list is read as separate
  // numbers.
  int format = 0;
  if (const PlistValue* metadata = document.find("metadata"); metadata != nullptr && metadata->isDictionary()) {
    if (const PlistValue* value = metadata->find("format")) format = value->asInt();
    list.textureFileName = stringOf(*metadata, "realTextureFileName");
    if (list.textureFileName.empty()) list.textureFileName = stringOf(*metadata, "textureFileName");
  }
  // Must come before the loop, where any number other than 0 and 3 goes to readFormat12.
  if (format < 0 || format > 3) {
    if (error) *error = "unsupported format " + std::to_string(format);
    return std::nullopt;
  }

  for (const auto& [name, frame] : frames->entries()) {
    if (!frame.isDictionary()) continue;
    AtlasFrameDefinition definition = format == 0   ? readFormat0(frame)
                                      : format == 3 ? readFormat3(frame)
                                                    : readFormat12(frame, format);
    // A missing original size means the frame was not trimmed.
    if (definition.originalSize.width <= 0.0f || definition.originalSize.height <= 0.0f) {
      // One side that is not positive replaces both: 0 × 50 becomes the whole size of the rect.
      definition.originalSize = definition.rect.size;
    }
    definition.name = name;
    list.frames.push_back(definition);
    if (format == 3) {
      if (const PlistValue* aliases = frame.find("aliases")) {
        for (const PlistValue& alias : aliases->items()) {
          // Copied after the original size was filled in, so an alias differs from its frame in
          // name only.
          AtlasFrameDefinition aliased = definition;
          aliased.name = alias.asString();
          list.frames.push_back(aliased);
        }
      }
    }
  }
  return list;
}

}  // namespace engine
