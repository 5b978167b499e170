/*
 * Reads a material script and appends one PUMaterial for each top-level material block. load gets
 * the file, parses it and passes the nodes and their folder to read, which lets readSettings
 * search each block recursively. Parsing finishes before anything is appended, so a failed load
 * leaves the caller's list as it was.
 */
#include "engine/3d/PUMaterialScript.h"

#include <utility>

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GL.h"
#include "engine/platform/UnreadableFile.h"

namespace engine {
namespace {

// An unknown name returns false and leaves the factor untouched.
bool blendFactor(const std::string& name, unsigned int* factor) {
  static const std::pair<const char*, unsigned int> kFactors[] = {
      {"one", GL_ONE},
      {"zero", GL_ZERO},
      {"src_alpha", GL_SRC_ALPHA},
      {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
      {"dest_alpha", GL_DST_ALPHA},
      {"one_minus_dest_alpha", GL_ONE_MINUS_DST_ALPHA},
      {"src_colour", GL_SRC_COLOR},
      {"one_minus_src_colour", GL_ONE_MINUS_SRC_COLOR},
      {"dest_colour", GL_DST_COLOR},
      {"one_minus_dest_colour", GL_ONE_MINUS_DST_COLOR},
  };
  for (const auto& [text, value] : kFactors) {
    if (name == text) {
      *factor = value;
      return true;
    }
  }
  return false;
}

void readSceneBlend(const PUScriptNode& node, BlendFunc* blend) {
  static const std::pair<const char*, BlendFunc> kNamed[] = {
      {"add", BlendFunc{GL_ONE, GL_ONE}},
      {"alpha_blend", BlendFunc::ALPHA_PREMULTIPLIED},
      {"modulate", BlendFunc{GL_DST_COLOR, GL_ZERO}},
      {"colour_blend", BlendFunc{GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}},
      {"replace", BlendFunc::DISABLE},
  };
  // A single word is a named mode; an unknown one leaves the material's blend at its earlier
  // value.
  if (node.values.size() == 1) {
    for (const auto& [text, value] : kNamed) {
      if (node.values[0] == text) *blend = value;
    }
    return;
  }
  unsigned int source = 0;
  unsigned int destination = 0;
  // Both factors must be known before the blend is written, so a half-understood pair changes
  // nothing. Words after the second are ignored.
  if (node.values.size() >= 2 && blendFactor(node.values[0], &source) && blendFactor(node.values[1], &destination)) {
    *blend = BlendFunc{source, destination};
  }
}

// The settings found anywhere inside a material block; the first of each counts.
void readSettings(const PUScriptNode& node, const std::string& folder, PUMaterial& material, bool& blendSeen,
                  bool& depthSeen) {
  // The search goes depth first, in script order. The two flags are references shared by all
  // levels, so a setting in the first pass also shuts out those of later passes and techniques.
  for (const PUScriptNode& child : node.children) {
    if (child.name == "scene_blend" && !blendSeen) {
      readSceneBlend(child, &material.blend);
      // Set even when the mode was not understood, so a later scene_blend does not take its place.
      blendSeen = true;
    } else if (child.name == "depth_write" && !depthSeen) {
      material.depthWrite = child.value(0, "off") == "on";
      depthSeen = true;
    } else if (child.name == "texture" && material.texture.empty() && !child.values.empty()) {
      const std::string& file = child.values[0];
      // The folder already ends in a slash: "a.png" in "fx/" becomes "fx/a.png", while a name
      // starting with a slash is kept. An empty name leaves the texture empty, so a later texture
      // line can still fill it. The empty test must come before file[0].
      material.texture = file.empty() || file[0] == '/' ? file : folder + file;
    }
    if (child.isBlock) readSettings(child, folder, material, blendSeen, depthSeen);
  }
}

}  // namespace

void PUMaterialScript::read(const std::vector<PUScriptNode>& nodes, const std::string& folder,
                            std::vector<PUMaterial>& materials) {
  for (const PUScriptNode& node : nodes) {
    if (node.name != "material" || !node.isBlock) continue;
    PUMaterial material;
    material.name = node.value(0, "");
    bool blendSeen = false;
    bool depthSeen = false;
    readSettings(node, folder, material, blendSeen, depthSeen);
    materials.push_back(std::move(material));
  }
}

bool PUMaterialScript::load(const std::string& path, std::vector<PUMaterial>& materials) {
  std::vector<std::uint8_t> bytes;
  const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
  const int readError = FileUtils::readFileAtPath(fullPath, bytes);
  // Having no bytes decides failure, so an empty file is refused too; the error code is only
  // reported.
  if (bytes.empty()) {
    reportUnreadableFile("PUMaterialScript", fullPath.empty() ? path : fullPath, readError);
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  std::vector<PUScriptNode> nodes;
  std::string error;
  if (!PUScriptParser::parse(text, nodes, &error)) {
    debugLogWhole("PUMaterialScript: cannot parse \"%s\": %.200s", path.c_str(), error.c_str());
    return false;
  }
  // The folder comes from the path as given, not the resolved one, so texture names are relative
  // in the same way as the path. A path without a slash gives an empty folder.
  std::size_t slash = path.find_last_of('/');
  read(nodes, slash == std::string::npos ? std::string() : path.substr(0, slash + 1), materials);
  return true;
}

}  // namespace engine
