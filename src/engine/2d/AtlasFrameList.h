// The frame list of a sprite atlas, read from its property list before any texture exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

class PlistValue;

// One frame as SpriteFrame takes it (see there for the meaning of each field).
struct AtlasFrameDefinition {
  std::string name;
  Rect rect;
  bool rotated = false;
  Vec2 offset;
  Size originalSize;
};

struct AtlasFrameList {
  // The metadata's texture file name, relative to the frame list; empty when not given.
  std::string textureFileName;
  std::vector<AtlasFrameDefinition> frames;
};

// Reads formats 0 to 3 of the frame lists that atlas packers write ("frames" and
// "metadata" dictionaries). Nothing, with `error` set when given, for another format or a
// document without frames; single entries that are not dictionaries are skipped.
std::optional<AtlasFrameList> readAtlasFrameList(const PlistValue& document, std::string* error = nullptr);

}  // namespace engine
