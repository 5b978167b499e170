// The material scripts of particle effects: which texture a technique's particles show and
// how they blend.
#pragma once

#include <string>
#include <vector>

#include "engine/3d/PUScriptParser.h"
#include "engine/math/BlendFunc.h"

namespace engine {

struct PUMaterial {
  std::string name;
  // The image of the first texture unit (relative names are taken from the folder of the
  // material file); empty for none.
  std::string texture;
  BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;
  bool depthWrite = false;
};

// Reads "material <name> { technique { pass { scene_blend ..., depth_write on|off,
// texture_unit { texture <file> } } } }" blocks; other lines and blocks are ignored.
// scene_blend takes add, alpha_blend, modulate, colour_blend, replace or two factors
// (one, zero, src_alpha, one_minus_src_alpha, dest_colour, ...). Textures are loaded with
// premultiplied alpha, so alpha_blend and add mean the premultiplied forms.
class PUMaterialScript {
 public:
  // False, with a log line, when the file cannot be read or parsed.
  static bool load(const std::string& path, std::vector<PUMaterial>& materials);
  static void read(const std::vector<PUScriptNode>& nodes, const std::string& folder,
                   std::vector<PUMaterial>& materials);
};

}  // namespace engine
