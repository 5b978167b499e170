#include "engine/3d/Bundle3D.h"

#include <tiny_obj_loader.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <unordered_map>

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

// The folder of a path, with its slash ("" for a bare name).
std::string bundleFolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// .mtl files next to the .obj, read through the file utilities (so the resource root and
// search paths apply).
class MaterialReader final : public tinyobj::MaterialReader {
 public:
  explicit MaterialReader(std::string folder) : folder_(std::move(folder)) {}
  bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* materialMap, std::string* warning, std::string* error) override {
    std::string text = FileUtils::getInstance()->getStringFromFile(folder_ + name);
    if (text.empty()) {
      if (warning != nullptr) *warning += "material file \"" + name + "\" not found\n";
      return false;
    }
    std::istringstream stream(text);
    tinyobj::LoadMtl(materialMap, materials, &stream, warning, error);
    return true;
  }

 private:
  std::string folder_;
};

struct ObjFile {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;

  // A damaged file may name corners that do not exist: such faces are left out.
  bool validCorner(const tinyobj::index_t& index) const {
    auto within = [](int at, std::size_t count, std::size_t width) {
      return at >= -1 && (at < 0 || static_cast<std::size_t>(at) < count / width);
    };
    return index.vertex_index >= 0 && within(index.vertex_index, attrib.vertices.size(), 3) &&
           within(index.normal_index, attrib.normals.size(), 3) &&
           within(index.texcoord_index, attrib.texcoords.size(), 2);
  }
  bool validTriangle(const std::vector<tinyobj::index_t>& corners, std::size_t offset) const {
    return offset + 3 <= corners.size() && validCorner(corners[offset]) && validCorner(corners[offset + 1]) &&
           validCorner(corners[offset + 2]);
  }
};

bool readObj(const std::string& path, ObjFile& obj) {
  std::string text = FileUtils::getInstance()->getStringFromFile(path);
  if (text.empty()) {
    debugLog("Bundle3D: cannot read \"%s\"", path.c_str());
    return false;
  }
  std::istringstream stream(text);
  MaterialReader materials(bundleFolderOf(path));
  std::string warning;
  std::string error;
  bool read = tinyobj::LoadObj(&obj.attrib, &obj.shapes, &obj.materials, &warning, &error, &stream, &materials, true);
  if (!read) {
    debugLog("Bundle3D: cannot parse \"%s\": %s", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// A vertex of the file: its position, normal and texture coordinate indices.
struct CornerKey {
  int position;
  int normal;
  int texCoord;
  bool operator==(const CornerKey&) const = default;
};

struct CornerHash {
  std::size_t operator()(const CornerKey& key) const {
    std::uint64_t h = static_cast<std::uint32_t>(key.position);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.normal);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.texCoord);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

}  // namespace

bool Bundle3D::loadObj(const std::string& path, std::vector<MeshData>& meshes) {
  ObjFile obj;
  if (!readObj(path, obj)) return false;
  const tinyobj::attrib_t& a = obj.attrib;
  std::string folder = bundleFolderOf(path);
  meshes.clear();
  for (const tinyobj::shape_t& shape : obj.shapes) {
    const std::vector<tinyobj::index_t>& corners = shape.mesh.indices;
    std::size_t faces = shape.mesh.num_face_vertices.size();
    // One mesh per material used by the shape, in the order the materials first appear.
    std::map<int, std::size_t> meshOfMaterial;
    std::vector<std::unordered_map<CornerKey, unsigned int, CornerHash>> vertexMaps;
    std::size_t firstMesh = meshes.size();
    std::size_t offset = 0;
    for (std::size_t face = 0; face < faces; offset += shape.mesh.num_face_vertices[face], ++face) {
      if (shape.mesh.num_face_vertices[face] != 3 || !obj.validTriangle(corners, offset)) continue;
      int material = face < shape.mesh.material_ids.size() ? shape.mesh.material_ids[face] : -1;
      auto [found, added] = meshOfMaterial.try_emplace(material, meshes.size());
      if (added) {
        MeshData& mesh = meshes.emplace_back();
        mesh.name = shape.name;
        // Attributes are decided by the shape's first face of the material.
        const tinyobj::index_t& first = corners[offset];
        mesh.hasNormals = first.normal_index >= 0 && !a.normals.empty();
        mesh.hasTexCoords = first.texcoord_index >= 0 && !a.texcoords.empty();
        if (material >= 0 && static_cast<std::size_t>(material) < obj.materials.size()) {
          const tinyobj::material_t& m = obj.materials[static_cast<std::size_t>(material)];
          mesh.diffuseColor = Vec4(m.diffuse[0], m.diffuse[1], m.diffuse[2], m.dissolve);
          if (!m.diffuse_texname.empty()) mesh.diffuseTexture = folder + m.diffuse_texname;
        }
        vertexMaps.emplace_back();
      }
      MeshData& mesh = meshes[found->second];
      auto& vertexMap = vertexMaps[found->second - firstMesh];
      for (int corner = 0; corner < 3; ++corner) {
        const tinyobj::index_t& index = corners[offset + static_cast<std::size_t>(corner)];
        CornerKey key{index.vertex_index, mesh.hasNormals ? index.normal_index : -1,
                      mesh.hasTexCoords ? index.texcoord_index : -1};
        auto [slot, isNew] =
            vertexMap.try_emplace(key, static_cast<unsigned int>(mesh.vertices.size() / mesh.vertexSizeInFloats()));
        if (isNew) {
          std::size_t p = static_cast<std::size_t>(key.position) * 3;
          mesh.vertices.insert(mesh.vertices.end(), {a.vertices[p], a.vertices[p + 1], a.vertices[p + 2]});
          if (mesh.hasNormals) {
            if (key.normal >= 0) {
              std::size_t n = static_cast<std::size_t>(key.normal) * 3;
              mesh.vertices.insert(mesh.vertices.end(), {a.normals[n], a.normals[n + 1], a.normals[n + 2]});
            } else {
              mesh.vertices.insert(mesh.vertices.end(), {0.0f, 0.0f, 0.0f});
            }
          }
          if (mesh.hasTexCoords) {
            if (key.texCoord >= 0) {
              std::size_t t = static_cast<std::size_t>(key.texCoord) * 2;
              // The file counts v up from the image's bottom row.
              mesh.vertices.insert(mesh.vertices.end(), {a.texcoords[t], 1.0f - a.texcoords[t + 1]});
            } else {
              mesh.vertices.insert(mesh.vertices.end(), {0.0f, 0.0f});
            }
          }
        }
        mesh.indices.push_back(slot->second);
      }
    }
  }
  if (meshes.empty()) {
    debugLog("Bundle3D: \"%s\" has no faces", path.c_str());
    return false;
  }
  return true;
}

std::vector<Vec3> Bundle3D::getTrianglesList(const std::string& path) {
  std::vector<Vec3> triangles;
  ObjFile obj;
  if (!readObj(path, obj)) return triangles;
  const std::vector<float>& positions = obj.attrib.vertices;
  for (const tinyobj::shape_t& shape : obj.shapes) {
    const std::vector<tinyobj::index_t>& corners = shape.mesh.indices;
    std::size_t offset = 0;
    for (unsigned char count : shape.mesh.num_face_vertices) {
      if (count == 3 && obj.validTriangle(corners, offset)) {
        for (std::size_t c = 0; c < 3; ++c) {
          std::size_t p = static_cast<std::size_t>(corners[offset + c].vertex_index) * 3;
          triangles.emplace_back(positions[p], positions[p + 1], positions[p + 2]);
        }
      }
      offset += count;
    }
  }
  return triangles;
}

}  // namespace engine
