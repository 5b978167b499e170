#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/3d/Bundle3D.h"
#include "engine/3d/Mesh.h"
#include "engine/3d/Sprite3D.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/math/MathTestSupport.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "support/LogCapture.h"

namespace {

using engine::Mesh;
using engine::RefPtr;
using engine::Sprite3D;
using engine::Vec3;

class ModelTest : public enginetest::HeadlessEngineTest {};

struct MeshCase {
  const char* name;
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> texs;
  Mesh::IndexArray indices;
  bool made;
};

class MeshCreation : public ModelTest, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(MeshCreation, RefusesArraysThatDisagree) {
  const MeshCase& c = GetParam();
  Mesh* mesh = Mesh::create(c.positions, c.normals, c.texs, c.indices);
  ASSERT_EQ(mesh != nullptr, c.made);
  if (mesh == nullptr) return;
  EXPECT_EQ(mesh->getVertexCount(), c.positions.size() / 3);
  EXPECT_EQ(mesh->getVertexSizeInFloat(), 3 + (c.normals.empty() ? 0 : 3) + (c.texs.empty() ? 0 : 2));
  EXPECT_EQ(mesh->hasVertexAttrib(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD), !c.texs.empty());
}

const MeshCase kMeshCases[] = {
    {"Positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2}, true},
    {"AllThree", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1, 2}, true},
    {"IndexOutOfRange", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 3}, false},
    {"TooFewNormals", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}, {}, {0, 1, 2}, false},
    {"TooFewTexCoords", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 0}, {0, 1, 2}, false},
    {"PositionsNotInThrees", {0, 0, 0, 1}, {}, {}, {0}, false},
};

INSTANTIATE_TEST_SUITE_P(Arrays, MeshCreation, ::testing::ValuesIn(kMeshCases), mathtest::CaseName());

TEST_F(ModelTest, MeshKeepsIndicesBeyondSixteenBitsAndBoxesItsPositions) {
  // A strip of 70,000 vertices: the last triangle uses indices past 65,535.
  std::vector<float> positions;
  const unsigned count = 70000;
  for (unsigned i = 0; i < count; ++i) {
    positions.insert(positions.end(), {static_cast<float>(i % 2), static_cast<float>(i / 2), -1.0f + (i == 5 ? 3 : 0)});
  }
  Mesh::IndexArray indices{count - 3, count - 2, count - 1};
  Mesh* mesh = Mesh::create(positions, {}, {}, indices);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->getIndices().back(), count - 1);
  EXPECT_TRUE(mathtest::near(mesh->getAABB()._min, Vec3(0, 0, -1)));
  EXPECT_TRUE(mathtest::near(mesh->getAABB()._max, Vec3(1, (count - 1) / 2, 2)));
  // Interleaved vertices with 16-bit indices widen to the same.
  std::vector<engine::MeshVertexAttrib> attribs{{3, GL_FLOAT, engine::GLProgram::VERTEX_ATTRIB_POSITION, 12},
                                                {2, GL_FLOAT, engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 8}};
  Mesh* interleaved =
      Mesh::create({0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 5, std::vector<unsigned short>{0, 1, 2}, attribs);
  ASSERT_NE(interleaved, nullptr);
  EXPECT_EQ(interleaved->getIndices(), (Mesh::IndexArray{0, 1, 2}));
  EXPECT_EQ(Mesh::create({0, 0, 0, 0}, 5, std::vector<unsigned short>{0}, attribs), nullptr)
      << "a vertex array that is not whole vertices";
}

TEST_F(ModelTest, ObjCubeLoadsSharedVerticesUprightTexCoordsAndItsMaterial) {
  std::vector<engine::MeshData> meshes;
  ASSERT_TRUE(engine::Bundle3D::loadObj("3d/cube.obj", meshes));
  ASSERT_EQ(meshes.size(), 1u);
  const engine::MeshData& cube = meshes[0];
  EXPECT_TRUE(cube.hasNormals);
  EXPECT_TRUE(cube.hasTexCoords);
  EXPECT_EQ(cube.indices.size(), 36u) << "six quads, two triangles each";
  EXPECT_EQ(cube.vertices.size() / 8, 24u) << "four corners a face, shared by its two triangles";
  EXPECT_EQ(cube.diffuseTexture, "3d/quadrants.png");
  // The front face's top-left corner (−1, 1, 1) shows the image's top-left: v = 0.
  bool found = false;
  for (std::size_t v = 0; v < cube.vertices.size(); v += 8) {
    const float* p = &cube.vertices[v];
    if (p[0] == -1 && p[1] == 1 && p[2] == 1 && p[5] == 1) {
      found = true;
      EXPECT_FLOAT_EQ(p[6], 0.0f);
      EXPECT_FLOAT_EQ(p[7], 0.0f);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(ModelTest, TrianglesListHasThreePositionsPerTriangle) {
  std::vector<Vec3> triangles = engine::Bundle3D::getTrianglesList("3d/cube.obj");
  ASSERT_EQ(triangles.size(), 36u);
  std::set<std::tuple<float, float, float>> corners;
  for (const Vec3& p : triangles) corners.emplace(p.x, p.y, p.z);
  EXPECT_EQ(corners.size(), 8u);
  // Each triangle of the front face lies in z = 1 and turns counter-clockwise seen from +z.
  for (std::size_t t = 0; t < triangles.size(); t += 3) {
    Vec3 normal = (triangles[t + 1] - triangles[t]).cross(triangles[t + 2] - triangles[t]);
    Vec3 centre = (triangles[t] + triangles[t + 1] + triangles[t + 2]) / 3;
    EXPECT_GT(normal.dot(centre), 0) << "triangle " << t / 3 << " faces outwards";
  }
}

// A mesh that is not there: no mesh, and one line by its full path with the reason and what to
// do, for the drawing and the physics shape both.
TEST_F(ModelTest, AMissingMeshIsNamedOnceByItsFullPath) {
  LogCapture log;
  std::vector<engine::MeshData> meshes;
  EXPECT_FALSE(engine::Bundle3D::loadObj("3d/missing.obj", meshes));
  EXPECT_TRUE(engine::Bundle3D::getTrianglesList("3d/missing.obj").empty());
  const std::string path = engine::FileUtils::getInstance()->fullPathForFilename("3d/missing.obj");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Bundle3D: cannot read \"" + path +
                                                  "\" (No such file or directory): copy the game's files again"});
}

TEST_F(ModelTest, FacesNamingMissingCornersAreLeftOut) {
  std::string path = ::testing::TempDir() + "damaged.obj";
  std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1 2 3\nf 1 2 9\nf 1/5 2/1 3/1\nf -7 1 2\n";
  std::vector<engine::MeshData> meshes;
  ASSERT_TRUE(engine::Bundle3D::loadObj(path, meshes));
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].indices.size(), 3u) << "only the first face is whole";
  EXPECT_EQ(engine::Bundle3D::getTrianglesList(path).size(), 3u);
  std::ofstream(path) << "v 0 0 0\nf 1 2 3\n";
  EXPECT_EQ(Sprite3D::create(path), nullptr) << "no face left";
  std::remove(path.c_str());
}

// Damaged and hostile mesh files: whatever a face names, every mesh read indexes only its own
// vertices at finite positions (a physics shape's bounds become integers), and the reading ends.
TEST_F(ModelTest, GarbageFilesGiveOnlyMeshesWhoseIndicesStayInsideTheirVertices) {
  const std::string path = ::testing::TempDir() + "garbage.obj";
  const std::string contents[] = {
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3",                                // no final line break
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/ 2// 3/x/\nf\nf 1\nf 1 2\n",         // faces cut short
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 4294967297 2 3\nf -4294967296 1 2\n",  // indices past any range
      "v nan inf -inf\nv 1e999 0 0\nv 0 1 0\nvn 1 2\nvt\nf 1/1/1 2/2/2 3/3/3\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl\nmtllib ../../../../etc/passwd\no\ng\nf 1 2 3 1 2 3 1 2 3\n",
      std::string(200000, 'v') + "\n" + std::string(100000, '\0') + "\nf 1 2 3\n",
  };
  for (const std::string& content : contents) {
    std::ofstream(path, std::ios::binary) << content;
    std::vector<engine::MeshData> meshes;
    engine::Bundle3D::loadObj(path, meshes);
    for (const engine::MeshData& mesh : meshes) {
      const std::size_t vertexCount = mesh.vertices.size() / static_cast<std::size_t>(mesh.vertexSizeInFloats());
      for (unsigned int index : mesh.indices) EXPECT_LT(index, vertexCount) << content.substr(0, 60);
      for (std::size_t v = 0; v < vertexCount; ++v) {
        const float* position = &mesh.vertices[v * static_cast<std::size_t>(mesh.vertexSizeInFloats())];
        const float* normal = position + 3;
        EXPECT_TRUE(std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]))
            << content.substr(0, 60);
        EXPECT_TRUE(std::isfinite(normal[0]) && std::isfinite(normal[1]) && std::isfinite(normal[2]))
            << content.substr(0, 60);
      }
    }
    for (const Vec3& p : engine::Bundle3D::getTrianglesList(path)) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << content.substr(0, 60);
    }
  }
  std::remove(path.c_str());
}

TEST_F(ModelTest, UnreadableModelsGiveNoSprite) {
  EXPECT_EQ(Sprite3D::create("3d/missing.obj"), nullptr);
  EXPECT_EQ(Sprite3D::create("3d/cube.mtl"), nullptr) << "a file with no face";
  Sprite3D* cube = Sprite3D::create("3d/cube.obj");
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->getMeshCount(), 1u);
  ASSERT_NE(cube->getMesh()->getTexture(), nullptr);
  EXPECT_EQ(cube->getMesh()->getTexture()->getPixelsWide(), 16);
  EXPECT_TRUE(mathtest::near(cube->getAABB()._max, Vec3(1, 1, 1)));
}

// What one frame queued for the sprites of the scene, in the order the renderer ran it.
struct Drawn {
  std::vector<const engine::RenderCommand*> commands;
  static Drawn of(engine::Scene* scene) {
    enginetest::drawOneFrame(scene);
    return {engine::Director::getInstance()->getRenderer()->getCommandLog()};
  }
};

TEST_F(ModelTest, MeshesAndTheirChildrenDrawAsThreeDUnlessForcedToTwoD) {
  auto texture = enginetest::whiteTexture();
  RefPtr<engine::Scene> scene(engine::Scene::create());
  Sprite3D* model = Sprite3D::create("3d/cube.obj");
  engine::Sprite* child = engine::Sprite::createWithTexture(texture.get());
  model->addChild(child);
  scene->addChild(model);
  engine::Sprite* flat = engine::Sprite::createWithTexture(texture.get());
  scene->addChild(flat);

  Drawn drawn = Drawn::of(scene.get());
  ASSERT_EQ(drawn.commands.size(), 3u);
  EXPECT_EQ(drawn.commands[0]->getType(), engine::RenderCommand::Type::MESH);
  EXPECT_TRUE(drawn.commands[0]->is3D());
  EXPECT_TRUE(drawn.commands[1]->is3D()) << "a sprite below a Sprite3D is depth-tested";
  EXPECT_TRUE(drawn.commands[1]->isTransparent()) << "it blends";
  EXPECT_FALSE(drawn.commands[2]->is3D());

  model->setForce2DQueue(true);
  drawn = Drawn::of(scene.get());
  ASSERT_EQ(drawn.commands.size(), 3u);
  EXPECT_FALSE(drawn.commands[0]->is3D());
  EXPECT_FALSE(drawn.commands[1]->is3D());
}

TEST_F(ModelTest, TransparentMeshesAreMarkedAndBlendingReachesEveryMesh) {
  RefPtr<engine::Scene> scene(engine::Scene::create());
  Sprite3D* model = Sprite3D::create("3d/cube.obj");
  model->addMesh(Mesh::create({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2}));
  scene->addChild(model);
  model->setBlendFunc(engine::BlendFunc::ALPHA_PREMULTIPLIED);
  model->getMeshByIndex(1)->setTransparent(true);
  for (const auto& mesh : model->getMeshes()) {
    EXPECT_TRUE(mesh->getMaterial()->getStateBlock()->isBlend());
  }
  // A material set afterwards takes the meshes' blending too.
  model->setMaterial(engine::Material::createWithGLStateProgram(model->getMesh()->getGLProgramState()));
  EXPECT_NE(model->getMaterial(0), model->getMaterial(1)) << "each mesh keeps a material of its own";
  EXPECT_TRUE(model->getMaterial(1)->getStateBlock()->isBlend());
  Drawn drawn = Drawn::of(scene.get());
  ASSERT_EQ(drawn.commands.size(), 2u);
  EXPECT_FALSE(drawn.commands[0]->isTransparent()) << "the opaque mesh first";
  EXPECT_TRUE(drawn.commands[1]->isTransparent());
}

// --- the budget of a mesh file ---------------------------------------------------------------

// Four corners of a square and its two triangles: 48 bytes.
constexpr char kSquareObj[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
constexpr std::uint64_t kSquareObjBytes = sizeof kSquareObj - 1;

struct MeshBudgetCase {
  const char* name;
  const char* obj;
  engine::MeshBudget budget;
  const char* refusal;  // what the one line says after the file's name; null: the file loads
};

const MeshBudgetCase kMeshBudgetCases[] = {
    {"AtEveryLimit", kSquareObj, {kSquareObjBytes, 2}, nullptr},
    {"OneFaceBeyond", kSquareObj, {kSquareObjBytes, 1}, "is refused: more than 1 faces, the most a mesh file may have"},
    {"APolygonCountsAsItsTriangles",
     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n",
     {1000, 1},
     "is refused: more than 1 faces"},
    {"OneByteBeyond",
     kSquareObj,
     {kSquareObjBytes - 1, 2},
     "is refused: 48 bytes, more than the 47 a mesh file may have"},
};

class MeshBudgetTest : public ModelTest, public ::testing::WithParamInterface<MeshBudgetCase> {};

TEST_P(MeshBudgetTest, AFileBeyondItIsRefusedWithOneLineAndNotReadAgain) {
  const MeshBudgetCase& budgetCase = GetParam();
  const std::string path = ::testing::TempDir() + "budget-" + budgetCase.name + ".obj";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << budgetCase.obj;
  LogCapture log;
  std::vector<engine::MeshData> meshes;
  const bool loaded = engine::Bundle3D::loadObj(path, meshes, budgetCase.budget);
  const std::vector<Vec3> triangles = engine::Bundle3D::getTrianglesList(path, budgetCase.budget);
  if (budgetCase.refusal == nullptr) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(triangles.size(), 6u);
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  } else {
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(meshes.empty());
    EXPECT_TRUE(triangles.empty());
    ASSERT_EQ(log.lines().size(), 1u) << "the second reading is refused without a line";
    EXPECT_EQ(log.lines()[0].rfind("Bundle3D: \"" + path + "\" " + budgetCase.refusal, 0), 0u) << log.lines()[0];
    // A larger budget reads it.
    EXPECT_TRUE(engine::Bundle3D::loadObj(path, meshes, {1000, 1000}));
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Budgets, MeshBudgetTest, ::testing::ValuesIn(kMeshBudgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Faces that share their corners cost their indices only: the vertices are stored once, whatever
// the number of faces.
TEST_F(ModelTest, FacesThatShareCornersKeepOneCopyOfEachVertex) {
  const std::string path = ::testing::TempDir() + "shared-corners.obj";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int face = 0; face < 100000; ++face) out << "f 1 2 3\n";
  }
  std::vector<engine::MeshData> meshes;
  ASSERT_TRUE(engine::Bundle3D::loadObj(path, meshes, {1u << 20, 100000}));
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].vertices.size(), 18u) << "three vertices of a position and a normal";
  EXPECT_EQ(meshes[0].indices.size(), 300000u);
  std::remove(path.c_str());
}

int gInterruptChecks = 0;

// A long reading asks between its steps whether to go on, and stops at the first no.
TEST_F(ModelTest, AnInterruptedReadingStopsWithALineAndLoadsNothing) {
  const std::string path = ::testing::TempDir() + "interrupted.obj";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int face = 0; face < 100000; ++face) out << "f 1 2 3\n";
  }
  LogCapture log;
  gInterruptChecks = 0;
  engine::MeshBudget budget{1u << 20, 100000, [] { return ++gInterruptChecks == 2; }};
  std::vector<engine::MeshData> meshes;
  EXPECT_FALSE(engine::Bundle3D::loadObj(path, meshes, budget));
  EXPECT_TRUE(meshes.empty());
  EXPECT_EQ(gInterruptChecks, 2) << "asked until told to stop";
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"Bundle3D: stopped reading \"" + path + "\": the player is quitting"});
  // Not a refusal: the next reading reads it.
  budget.interrupted = nullptr;
  EXPECT_TRUE(engine::Bundle3D::loadObj(path, meshes, budget));
  std::remove(path.c_str());
}

// --- normals the file does not give ----------------------------------------------------------

// A corner of a mesh's triangles, in the order of its indices.
struct MeshCorner {
  Vec3 position;
  Vec3 normal;
  float u = 0;
  float v = 0;
};

std::vector<MeshCorner> cornersOf(const engine::MeshData& mesh) {
  std::vector<MeshCorner> corners;
  const auto size = static_cast<std::size_t>(mesh.vertexSizeInFloats());
  for (unsigned int index : mesh.indices) {
    const float* p = &mesh.vertices[index * size];
    // A mesh without normals shows as normals of no length.
    MeshCorner corner{Vec3(p[0], p[1], p[2]), mesh.hasNormals ? Vec3(p[3], p[4], p[5]) : Vec3()};
    if (mesh.hasTexCoords) {
      const std::size_t at = mesh.hasNormals ? 6 : 3;
      corner.u = p[at];
      corner.v = p[at + 1];
    }
    corners.push_back(corner);
  }
  return corners;
}

// The unit normal of the triangle of three corners in a row, turning counter-clockwise.
Vec3 faceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 normal = (b - a).cross(c - a);
  normal.normalize();
  return normal;
}

::testing::AssertionResult isUnit(const Vec3& normal) {
  if (std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z) &&
      std::abs(normal.length() - 1.0f) < 1e-5f) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << normal.x << ", " << normal.y << ", " << normal.z << ") is not unit";
}

std::vector<engine::MeshData> loadMeshes(const std::string& path, std::size_t count = 1) {
  std::vector<engine::MeshData> meshes;
  EXPECT_TRUE(engine::Bundle3D::loadObj(path, meshes)) << path;
  EXPECT_EQ(meshes.size(), count) << path;
  return meshes;
}

enum class Shading { kFlat, kSmooth };

struct CubeNormalsCase {
  const char* name;
  const char* file;  // a cube from −1 to 1 without normals
  Shading shading;
  std::size_t vertices;
};

// Flat: split at the cube's edges, each face its own normal, four vertices a face. Smooth:
// one vertex a corner, its normal along the diagonal.
const CubeNormalsCase kCubeNormalsCases[] = {
    {"NoSmoothingGroups", "3d/cube-corners.obj", Shading::kFlat, 24},
    {"SmoothingOff", "3d/cube-s-off.obj", Shading::kFlat, 24},
    {"OneSmoothingGroup", "3d/cube-s-1.obj", Shading::kSmooth, 8},
    {"TexturedNoSmoothingGroups", "3d/cube-no-normals.obj", Shading::kFlat, 24},
};

class CubeNormals : public ModelTest, public ::testing::WithParamInterface<CubeNormalsCase> {};

TEST_P(CubeNormals, AreUnitPointOutAndFollowTheSmoothing) {
  const CubeNormalsCase& c = GetParam();
  std::vector<engine::MeshData> meshes = loadMeshes(c.file);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_TRUE(meshes[0].hasNormals);
  EXPECT_EQ(meshes[0].vertices.size() / static_cast<std::size_t>(meshes[0].vertexSizeInFloats()), c.vertices);
  const std::vector<MeshCorner> corners = cornersOf(meshes[0]);
  ASSERT_EQ(corners.size(), 36u);
  for (std::size_t t = 0; t < corners.size(); t += 3) {
    const Vec3 face = faceNormal(corners[t].position, corners[t + 1].position, corners[t + 2].position);
    const Vec3 centre = (corners[t].position + corners[t + 1].position + corners[t + 2].position) / 3;
    for (std::size_t k = t; k < t + 3; ++k) {
      const MeshCorner& corner = corners[k];
      EXPECT_TRUE(isUnit(corner.normal)) << "corner " << k;
      EXPECT_GT(corner.normal.dot(centre), 0.0f) << "corner " << k << " points out of the cube";
      Vec3 expected = face;
      if (c.shading == Shading::kSmooth) {
        expected = corner.position;
        expected.normalize();
      }
      EXPECT_TRUE(mathtest::near(corner.normal, expected)) << "corner " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CubeNormals, ::testing::ValuesIn(kCubeNormalsCases), mathtest::CaseName());

TEST_F(ModelTest, NormalsComputedForACubeEqualThoseItsFileWithNormalsGives) {
  const std::vector<MeshCorner> given = cornersOf(loadMeshes("3d/cube.obj")[0]);
  const std::vector<MeshCorner> computed = cornersOf(loadMeshes("3d/cube-no-normals.obj")[0]);
  ASSERT_EQ(computed.size(), given.size());
  for (std::size_t k = 0; k < given.size(); ++k) {
    EXPECT_TRUE(mathtest::near(computed[k].position, given[k].position)) << "corner " << k;
    EXPECT_TRUE(mathtest::near(computed[k].normal, given[k].normal)) << "corner " << k;
    EXPECT_EQ(computed[k].u, given[k].u);
    EXPECT_EQ(computed[k].v, given[k].v);
  }
}

// A square of two triangles facing +z, one with normals and one without, in either order: the
// one without gets computed normals (it had none, zeros, when the other came first), and the
// given ones are kept (they were dropped when the other came first).
TEST_F(ModelTest, FacesWithAndWithoutNormalsSharingVerticesAreAllLit) {
  const std::string head = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\n";
  const std::string withNormals = "f 1//1 2//1 3//1\n";
  const std::string without = "f 1 3 4\n";
  const std::string path = ::testing::TempDir() + "mixed-normals.obj";
  for (const std::string& faces : {withNormals + without, without + withNormals}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << head << faces;
    const std::vector<engine::MeshData> meshes = loadMeshes(path);
    ASSERT_FALSE(meshes.empty());
    const std::vector<MeshCorner> corners = cornersOf(meshes[0]);
    ASSERT_EQ(corners.size(), 6u);
    for (const MeshCorner& corner : corners) EXPECT_TRUE(mathtest::near(corner.normal, Vec3(0, 0, 1))) << faces;
  }
  std::remove(path.c_str());
}

struct OddFaceCase {
  const char* name;
  const char* obj;
  Vec3 normal;  // of the first triangle's corners
};

// Faces whose normal float arithmetic cannot find: every normal is unit and finite; with no
// direction at all it is up.
const OddFaceCase kOddFaceCases[] = {
    {"CornersInALine", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", Vec3(0, 1, 0)},
    {"ARepeatedCorner", "v 0 0 0\nv 1 0 0\nf 1 2 2\n", Vec3(0, 1, 0)},
    // The face at a corner that is not a number is left out: it turns no normal of its neighbour.
    {"BesideACornerThatIsNotANumber", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv nan 0 0\nf 1 2 3\nf 4 2 3\n", Vec3(0, 0, 1)},
    // Its corners' products overflow a float; a degenerate face beside it adds nothing.
    {"HugeCoordinates",
     "v -1e30 -1e30 5e37\nv 3e38 -1e30 5e37\nv -1e30 3e38 5e37\nv 3e38 3e38 5e37\nf 1 2 3\nf 1 4 1\n", Vec3(0, 0, 1)},
    // Its corners' products underflow a float.
    {"TinyCoordinates", "v 0 0 0\nv 1e-30 0 0\nv 0 1e-30 0\nf 1 2 3\n", Vec3(0, 0, 1)},
};

class OddFaceNormals : public ModelTest, public ::testing::WithParamInterface<OddFaceCase> {};

TEST_P(OddFaceNormals, AreUnitAndFinite) {
  const OddFaceCase& c = GetParam();
  const std::string path = ::testing::TempDir() + "odd-face-" + c.name + ".obj";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << c.obj;
  const std::vector<engine::MeshData> meshes = loadMeshes(path);
  ASSERT_FALSE(meshes.empty());
  const std::vector<MeshCorner> corners = cornersOf(meshes[0]);
  for (std::size_t k = 0; k < corners.size(); ++k) {
    EXPECT_TRUE(isUnit(corners[k].normal)) << "corner " << k;
    if (k < 3) {
      EXPECT_TRUE(mathtest::near(corners[k].normal, c.normal)) << "corner " << k;
    }
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Faces, OddFaceNormals, ::testing::ValuesIn(kOddFaceCases), mathtest::CaseName());

// A quad with one corner lifted: "s off" gives its four corners one normal (the quad's, not
// either triangle's); without smoothing groups its two triangles, 17° apart, are smoothed.
TEST_F(ModelTest, ANonPlanarQuadKeepsOneVertexACornerAndNormalsBetweenItsTriangles) {
  const std::vector<engine::MeshData> meshes = loadMeshes("3d/non-planar-quad.obj", 2);
  ASSERT_EQ(meshes.size(), 2u);
  for (const engine::MeshData& mesh : meshes) {
    EXPECT_EQ(mesh.vertices.size() / static_cast<std::size_t>(mesh.vertexSizeInFloats()), 4u) << mesh.name;
    const std::vector<MeshCorner> corners = cornersOf(mesh);
    ASSERT_EQ(corners.size(), 6u);
    const Vec3 first = faceNormal(corners[0].position, corners[1].position, corners[2].position);
    const Vec3 second = faceNormal(corners[3].position, corners[4].position, corners[5].position);
    for (const MeshCorner& corner : corners) {
      EXPECT_TRUE(isUnit(corner.normal));
      EXPECT_GT(corner.normal.dot(first), first.dot(second) - 1e-5f) << mesh.name << ": between the triangles";
      EXPECT_GT(corner.normal.dot(second), first.dot(second) - 1e-5f) << mesh.name << ": between the triangles";
    }
    if (mesh.name == "Flat") {
      Vec3 quad = (corners[1].position - corners[0].position).cross(corners[2].position - corners[0].position) +
                  (corners[4].position - corners[3].position).cross(corners[5].position - corners[3].position);
      quad.normalize();
      for (const MeshCorner& corner : corners) EXPECT_TRUE(mathtest::near(corner.normal, quad));
    }
  }
}

// Twice the signed area of a triangle in the plane z = 0.
float signedArea(const Vec3& a, const Vec3& b, const Vec3& c) { return (b - a).cross(c - a).z; }

// The fan around the first corner of this pentagon reaches over its notch and turns one
// triangle over; cut ear by ear its three triangles face +z and cover it exactly.
TEST_F(ModelTest, AConcavePentagonIsCutIntoTrianglesInsideIt) {
  const std::vector<Vec3> triangles = engine::Bundle3D::getTrianglesList("3d/concave-pentagon.obj");
  const std::vector<MeshCorner> corners = cornersOf(loadMeshes("3d/concave-pentagon.obj")[0]);
  ASSERT_EQ(triangles.size(), 9u);
  ASSERT_EQ(corners.size(), 9u);
  float area = 0;
  for (std::size_t t = 0; t < 9; t += 3) {
    EXPECT_GT(signedArea(triangles[t], triangles[t + 1], triangles[t + 2]), 0.0f) << "triangle " << t / 3;
    EXPECT_TRUE(mathtest::near(corners[t].position, triangles[t])) << "the mesh is cut as the list is";
    area += signedArea(triangles[t], triangles[t + 1], triangles[t + 2]) / 2;
  }
  EXPECT_FLOAT_EQ(area, 4.0f - 1.5f) << "the square less the notch";
  for (const MeshCorner& corner : corners) EXPECT_TRUE(mathtest::near(corner.normal, Vec3(0, 0, 1)));
}

// Faces around one vertex pointing every way: the vertex keeps a few normals, not one a face,
// and the reading stays linear (this would take minutes comparing faces with each other).
TEST_F(ModelTest, AVertexSharedByManyFacesKeepsAFewNormals) {
  const std::string path = ::testing::TempDir() + "hub.obj";
  constexpr int kRing = 100000;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "v 0 0 0\n";
    for (int i = 0; i < kRing; ++i) {
      const double angle = i * 0.001;
      out << "v " << std::cos(angle) << ' ' << std::sin(angle) << ' ' << (i % 2 == 0 ? 1 : -1) << '\n';
    }
    for (int i = 2; i < kRing; ++i) out << "f 1 " << i << ' ' << i + 1 << '\n';
  }
  const std::vector<engine::MeshData> meshes = loadMeshes(path);
  ASSERT_FALSE(meshes.empty());
  std::size_t atTheHub = 0;
  const std::size_t size = static_cast<std::size_t>(meshes[0].vertexSizeInFloats());
  for (std::size_t v = 0; v < meshes[0].vertices.size(); v += size) {
    const float* p = &meshes[0].vertices[v];
    atTheHub += p[0] == 0 && p[1] == 0 && p[2] == 0 ? 1 : 0;
    EXPECT_TRUE(isUnit(Vec3(p[3], p[4], p[5])));
  }
  EXPECT_GE(atTheHub, 2u);
  EXPECT_LE(atTheHub, 8u);
  std::remove(path.c_str());
}

// --- what the reader says about a file -------------------------------------------------------

std::string fixtureText(const char* name) {
  std::ifstream in(std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures/3d/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A star of 40 corners, every other one pulled in: concave and past the corners cut by ears.
std::string starObj() {
  std::ostringstream obj;
  for (int i = 0; i < 40; ++i) {
    const double radius = i % 2 == 0 ? 2 : 1;
    obj << "v " << radius * std::cos(i * 3.14159265 / 20) << ' ' << radius * std::sin(i * 3.14159265 / 20) << " 0\n";
  }
  obj << "f";
  for (int i = 1; i <= 40; ++i) obj << ' ' << i;
  obj << "\nf 1 2 3\n";
  return obj.str();
}

struct NoteCase {
  const char* name;
  std::string obj;
  std::vector<std::string> notes;  // each after "Bundle3D: \"<path>\": "
  std::size_t triangles;
};

const std::vector<NoteCase>& noteCases() {
  static const std::vector<NoteCase> cases{
      {"BadIndices",
       fixtureText("bad-indices.obj"),
       {"4 faces left out: under 3 corners, or vertices or texture coordinates it lacks; export it again",
        "normals computed for 1 face naming normals it lacks; export it again"},
       3},
      {"VertexColours",
       fixtureText("vertex-colours.obj"),
       {"vertex colours not used (materials take the .mtl colour); bake them into a texture"},
       1},
      {"AConcaveFaceOfManyCorners",
       starObj(),
       {"1 concave face of over 32 corners or with crossing edges split as fans; export as triangles"},
       39},
      {"NonFinitePositions",
       "v nan 0 0\nv 0 inf 0\nv 0 0 -INF\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1e999 1 0\n"
       "f 1 5 6\nf 4 2 6\nf 4 5 3\nf 4 5 6\nf 4 5 7\n",
       {"3 faces left out: a corner's position is not a finite number; export it again"},
       2},
      {"AConcavePentagon", fixtureText("concave-pentagon.obj"), {}, 3},
      {"AWeightIsNotAColour", "v 0 0 0 1\nv 1 0 0 1\nv 0 1 0 1\nf 1 2 3\n", {}, 1},
      {"Clean", fixtureText("cube-corners.obj"), {}, 12},
  };
  return cases;
}

class MeshNotes : public ModelTest, public ::testing::WithParamInterface<NoteCase> {};

// Each said in one line, once a file: reading it again for the mesh or for a physics shape
// says nothing more.
TEST_P(MeshNotes, AreSaidOnceAFile) {
  const NoteCase& c = GetParam();
  // A name of this run's own: the notes of a file are said once a run.
  static int run = 0;
  // In a deep folder: a note names its file whole, however long the path.
  std::string folder = ::testing::TempDir();
  folder.append(200, 'd').append("/");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "notes-" + c.name + "-" + std::to_string(++run) + ".obj";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << c.obj;
  LogCapture log;
  std::vector<engine::MeshData> meshes;
  ASSERT_TRUE(engine::Bundle3D::loadObj(path, meshes));
  EXPECT_EQ(engine::Bundle3D::getTrianglesList(path).size(), c.triangles * 3);
  ASSERT_TRUE(engine::Bundle3D::loadObj(path, meshes));
  std::vector<std::string> expected;
  for (const std::string& note : c.notes) expected.push_back("Bundle3D: \"" + path + "\": " + note);
  EXPECT_EQ(log.lines(), expected);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, MeshNotes, ::testing::ValuesIn(noteCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
