// Arbitrary bytes as a mesh file: the .obj up to the input's first NUL byte, and the bytes after
// it as the "m.mtl" beside it (which the seeds name with "mtllib m.mtl"). The file is read as a
// 3D sprite reads it and as a physics shape reads it: the reading must end, and what it gives
// must be safe to draw and to build a shape of: indices inside their mesh's vertices, and
// finite positions (the physics shape's bounds become integers).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/3d/Bundle3D.h"
#include "fuzz/QKFuzzFiles.h"

namespace {

// At most as many faces as the seeds' worth of a few thousand lines, so that an input can go
// past the budget and be refused (the player's budget is far beyond what an input holds).
constexpr std::uint64_t kFuzzMaxFaces = 20000;

bool finite(const float* xyz) { return std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qkfuzz::TwoFiles files = qkfuzz::splitAtFirstNul(data, size);
  qkfuzz::writeScratchFile("m.mtl", files.second);
  const std::string path = qkfuzz::writeScratchFile("m.obj", files.first);
  const engine::MeshBudget budget{1u << 20, kFuzzMaxFaces, nullptr};

  std::vector<engine::MeshData> meshes;
  engine::Bundle3D::loadObj(path, meshes, budget);
  for (const engine::MeshData& mesh : meshes) {
    const std::size_t stride = static_cast<std::size_t>(mesh.vertexSizeInFloats());
    if (mesh.vertices.size() % stride != 0 || mesh.indices.size() % 3 != 0) std::abort();
    const std::size_t vertexCount = mesh.vertices.size() / stride;
    for (unsigned int index : mesh.indices) {
      if (index >= vertexCount) std::abort();
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
      const float* vertex = &mesh.vertices[v * stride];
      if (!finite(vertex)) std::abort();
    }
  }

  const std::vector<engine::Vec3> triangles = engine::Bundle3D::getTrianglesList(path, budget);
  if (triangles.size() % 3 != 0) std::abort();
  for (const engine::Vec3& p : triangles) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
  }
  return 0;
}
