#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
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
  EXPECT_TRUE(engine::Bundle3D::getTrianglesList("3d/missing.obj").empty());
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
// vertices, and the reading ends.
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
    }
    engine::Bundle3D::getTrianglesList(path);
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
  EXPECT_EQ(meshes[0].vertices.size(), 9u);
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

}  // namespace
