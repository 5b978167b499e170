// Reads 3D model files: Wavefront .obj with their .mtl materials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vec3.h"
#include "engine/math/Vec4.h"

namespace engine {

// One mesh of a model file: the triangles of one object (or group) in one material.
struct MeshData {
  std::string name;
  // Interleaved per vertex: position (3 floats), then the normal (3) when the file has
  // normals, then the texture coordinate (2, v counted down from the image's top row) when
  // it has them.
  std::vector<float> vertices;
  bool hasNormals = false;
  bool hasTexCoords = false;
  std::vector<unsigned int> indices;
  // The material's diffuse map (a path the file utilities find; empty for none) and colour.
  std::string diffuseTexture;
  Vec4 diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};

  int vertexSizeInFloats() const { return 3 + (hasNormals ? 3 : 0) + (hasTexCoords ? 2 : 0); }
};

// What one model file may hold. A file past a limit is refused whole.
struct MeshBudget {
  std::uint64_t maxFileBytes = 0;
  // Triangles: a polygon of n corners counts n − 2.
  std::uint64_t maxFaces = 0;
  // Asked between steps of the reading; true gives the reading up (the player is quitting).
  // Null: never.
  bool (*interrupted)() = nullptr;

  // The build's budget, given up when the window has a quit waiting.
  static MeshBudget player();
};

class Bundle3D {
 public:
  // The meshes of the .obj file (polygons made triangles, vertices shared where position,
  // normal and texture coordinate all agree). False, with a log line, when the file cannot
  // be read, goes beyond the budget or holds no face.
  static bool loadObj(const std::string& path, std::vector<MeshData>& meshes,
                      const MeshBudget& budget = MeshBudget::player());

  // Every triangle of the .obj file as three positions in a row (empty when it cannot be
  // read or goes beyond the budget). The file is read anew on every call.
  static std::vector<Vec3> getTrianglesList(const std::string& path, const MeshBudget& budget = MeshBudget::player());
};

}  // namespace engine
