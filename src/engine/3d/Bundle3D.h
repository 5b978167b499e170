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
  // Interleaved per vertex: position (3 floats), then the normal (3) when hasNormals, then the
  // texture coordinate (2, v counted down from the image's top row) when it has them.
  std::vector<float> vertices;
  // Always true for a mesh read from a file: where the file gives no normal, one is computed
  // from the faces (see Bundle3D::loadObj).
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
  //
  // Polygons: a convex one is the fan around its first corner; a concave one of up to 32
  // corners is cut ear by ear; a larger concave one (or one whose edges cross) stays a fan.
  // Normals the file does not give are computed, area-weighted, from the faces around each
  // vertex: before any "s" line smooth across edges of less than 60° and split at sharper
  // ones, in a smoothing group ("s 1") smooth across the group, and flat after "s off".
  // Faces with a corner the file lacks or at a position that is not a finite number ("nan",
  // "inf") are left out. Faces left out, concave faces split as fans and vertex colours (not
  // used) are each said in one line, once a file.
  static bool loadObj(const std::string& path, std::vector<MeshData>& meshes,
                      const MeshBudget& budget = MeshBudget::player());

  // Every triangle of the .obj file as three positions in a row (empty when it cannot be
  // read or goes beyond the budget), polygons cut as loadObj cuts them. The file is read
  // anew on every call.
  static std::vector<Vec3> getTrianglesList(const std::string& path, const MeshBudget& budget = MeshBudget::player());
};

}  // namespace engine
