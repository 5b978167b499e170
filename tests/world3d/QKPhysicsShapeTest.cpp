// The collision shapes of the collision and physics components: kinds, scales, the compound
// that carries an offset or a rotation, and the shapes made from a mesh's vertices.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/util/QKMathHelpers.h"
#include "engine/platform/FileUtils.h"
#include "models/QKModelSpriteContainers.h"
#include "world3d/QKPhysicsShape.h"

namespace {

using PhysicsShapePtr = std::unique_ptr<btCollisionShape>;

// The components run x, y, z, w, so the 1 in last place makes this the identity.
const engine::Quaternion kPhysicsIdentity(0, 0, 0, 1);
const engine::Vec3 kPhysicsUnit(1, 1, 1);

// With no offset and no rotation the builder returns the bare shape instead of a compound, which
// lets callers cast it straight to its own kind. The mesh model is null, so kinds that need one
// yield null.
PhysicsShapePtr plainShape(const std::string& kind, const engine::Vec3& scale, const engine::Vec3& nodeScale) {
  return PhysicsShapePtr(buildCollisionShape(engine::Vec3(), kPhysicsIdentity, scale, kind, nullptr, nodeScale));
}

struct PhysicsShapeCase {
  const char* kind;
  engine::Vec3 scale;
  engine::Vec3 nodeScale;
  int shapeType;
  btVector3 extents;  // half extents, or the radius in x
};

// Box and cylinder half extents are the absolute product of both scales on each axis: 2 × -1 gives
// 2, and -1 × 3 gives 3. A sphere cannot stretch, so its radius is the mean of the three absolute
// products: (2 + 1 + 1) / 3 = 4/3.
TEST(PhysicsShapes, KindsAndScales) {
  const PhysicsShapeCase cases[] = {
      {"kCubeShape", kPhysicsUnit, kPhysicsUnit, BOX_SHAPE_PROXYTYPE, {1, 1, 1}},
      {"kCubeShape", engine::Vec3(2, -1, 0.5f), engine::Vec3(-1, 3, 1), BOX_SHAPE_PROXYTYPE, {2, 3, 0.5f}},
      {"kSphereShape", kPhysicsUnit, engine::Vec3(2, 1, 1), SPHERE_SHAPE_PROXYTYPE, {4.0f / 3.0f, 0, 0}},
      {"kSphereShape", engine::Vec3(-2, 1, 1), kPhysicsUnit, SPHERE_SHAPE_PROXYTYPE, {4.0f / 3.0f, 0, 0}},
      {"kCylinderShape", engine::Vec3(1, 2, 1), kPhysicsUnit, CYLINDER_SHAPE_PROXYTYPE, {1, 2, 1}},
  };
  for (const PhysicsShapeCase& c : cases) {
    SCOPED_TRACE(c.kind);
    PhysicsShapePtr shape = plainShape(c.kind, c.scale, c.nodeScale);
    ASSERT_NE(shape, nullptr);
    // This has to stop the test on a mismatch, since the static casts below rely on the type being
    // right.
    ASSERT_EQ(shape->getShapeType(), c.shapeType);
    if (c.shapeType == SPHERE_SHAPE_PROXYTYPE) {
      EXPECT_NEAR(static_cast<btSphereShape&>(*shape).getRadius(), c.extents.x(), 1e-5f);
    } else {
      // Bullet stores these extents shrunk by the collision margin; the getter used here adds it
      // back and gives the full size.
      const btVector3 half = c.shapeType == BOX_SHAPE_PROXYTYPE
                                 ? static_cast<btBoxShape&>(*shape).getHalfExtentsWithMargin()
                                 : static_cast<btCylinderShape&>(*shape).getHalfExtentsWithMargin();
      for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(half[axis], c.extents[axis], 1e-5f) << axis;
    }
  }
  for (const char* kind : {"", "kBox", "kMeshShape", "kHullShape"}) {
    EXPECT_EQ(plainShape(kind, kPhysicsUnit, kPhysicsUnit), nullptr) << kind;
  }
}

TEST(PhysicsShapes, OffsetOrRotationWrapsTheShape) {
  // A quarter turn about y is the quaternion (0, 0.7071, 0, 0.7071), so y and w carry the whole
  // rotation.
  const engine::Quaternion turned = quaternionFromEulerDegrees(0, 90, 0);
  PhysicsShapePtr rotated(
      buildCollisionShape(engine::Vec3(), turned, kPhysicsUnit, "kCubeShape", nullptr, kPhysicsUnit));
  // A Bullet shape has no transform of its own, so the rotation is held as the child transform of
  // a compound.
  ASSERT_EQ(rotated->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
  const btQuaternion childTurn = static_cast<btCompoundShape&>(*rotated).getChildTransform(0).getRotation();
  EXPECT_NEAR(childTurn.y(), turned.y, 1e-5f);
  EXPECT_NEAR(childTurn.w(), turned.w, 1e-5f);

  // The zero quaternion counts as no rotation.
  PhysicsShapePtr zero(buildCollisionShape(engine::Vec3(), engine::Quaternion(0, 0, 0, 0), kPhysicsUnit, "kCubeShape",
                                           nullptr, kPhysicsUnit));
  EXPECT_EQ(zero->getShapeType(), BOX_SHAPE_PROXYTYPE);

  // The offset follows the node scale, not the shape's.
  PhysicsShapePtr moved(buildCollisionShape(engine::Vec3(1, 0, 0), kPhysicsIdentity, engine::Vec3(5, 5, 5),
                                            "kSphereShape", nullptr, engine::Vec3(3, 1, 1)));
  ASSERT_EQ(moved->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
  auto& compound = static_cast<btCompoundShape&>(*moved);
  ASSERT_EQ(compound.getNumChildShapes(), 1);
  // The offset of 1 times the node's x scale of 3 gives 3; had the shape's scale of 5 counted as
  // well, it would be 15.
  EXPECT_FLOAT_EQ(compound.getChildTransform(0).getOrigin().x(), 3.0f);
  EXPECT_EQ(compound.getChildShape(0)->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
}

TEST(PhysicsShapes, MeshAndHullFromVertices) {
  std::vector<engine::Vec3> vertices;
  // Seven vertices make two triangles with one left over. The last vertex is (0, 2, 3), because i
  // / 3 is an integer division.
  for (int i = 0; i < 7; ++i) vertices.emplace_back(static_cast<float>(i % 3), static_cast<float>(i / 3), i * 0.5f);
  const engine::Vec3 doubled(2, 2, 2);
  PhysicsShapePtr mesh(
      buildCollisionShapeFromVertices(engine::Vec3(), kPhysicsIdentity, kPhysicsUnit, "kMeshShape", vertices, doubled));
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
  const btStridingMeshInterface* triangles = static_cast<btBvhTriangleMeshShape&>(*mesh).getMeshInterface();
  // 7 / 3 gives two whole triangles; the seventh vertex is dropped here, while the hull below
  // keeps it as a point.
  EXPECT_EQ(static_cast<const btTriangleMesh*>(triangles)->getNumTriangles(), 2);
  EXPECT_TRUE(static_cast<const btTriangleMesh*>(triangles)->getUse32bitIndices());

  PhysicsShapePtr hull(
      buildCollisionShapeFromVertices(engine::Vec3(), kPhysicsIdentity, kPhysicsUnit, "kHullShape", vertices, doubled));
  ASSERT_NE(hull, nullptr);
  auto& points = static_cast<btConvexHullShape&>(*hull);
  ASSERT_EQ(points.getNumPoints(), 7);
  // Vertex 6 has z = 6 × 0.5 = 3, doubled to 6. Reading the unscaled points shows that the scale
  // is worked into the points themselves and not left to Bullet's local scaling.
  EXPECT_FLOAT_EQ(points.getUnscaledPoints()[6].z(), 6.0f);
  btVector3 low;
  btVector3 high;
  // The largest x is 2 × 2 = 4, from vertices 2 and 5. Bullet's bounds include the collision
  // margin, so the upper one may lie a little above that.
  points.getAabb(btTransform::getIdentity(), low, high);
  EXPECT_GE(high.x(), 4.0f);  // the bounds cover the last point too

  // Two vertices do not fill a triangle, so there is no mesh to build and the result is null.
  EXPECT_EQ(buildCollisionShapeFromVertices(engine::Vec3(), kPhysicsIdentity, kPhysicsUnit, "kMeshShape",
                                            {vertices.begin(), vertices.begin() + 2}, kPhysicsUnit),
            nullptr);
  // A hull needs no whole triangles, but without a single point it is null too.
  EXPECT_EQ(
      buildCollisionShapeFromVertices(engine::Vec3(), kPhysicsIdentity, kPhysicsUnit, "kHullShape", {}, kPhysicsUnit),
      nullptr);
}

// The mesh kinds read the mesh model's file below the resource root.
TEST(PhysicsShapes, MeshFileOfTheModel) {
  engine::FileUtils* files = engine::FileUtils::getInstance();
  // The file helper is shared by the whole process, so the old root is kept here to be put back
  // for later tests.
  const std::string before = files->getResourceRoot();
  std::string pattern = (std::filesystem::temp_directory_path() / "qk-physics-shape-XXXXXX").string();
  // mkdtemp writes the real name over the XXXXXX in place, so the string must be writable, and the
  // folder path may be taken from it only afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  // Opening an ofstream does not create folders, so this one has to exist before the mesh file is
  // written.
  std::filesystem::create_directories(folder / "data" / "meshes");
  files->setResourceRoot(folder.string());
  std::shared_ptr<QKModelMesh> mesh = QKModelMesh::create();
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // shape builder reads the file.
  std::ofstream(folder / mesh->filePath()) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";
  PhysicsShapePtr shape(
      buildCollisionShape(engine::Vec3(), kPhysicsIdentity, kPhysicsUnit, "kHullShape", mesh, kPhysicsUnit));
  std::shared_ptr<QKModelMesh> missing = QKModelMesh::create();
  PhysicsShapePtr none(
      buildCollisionShape(engine::Vec3(), kPhysicsIdentity, kPhysicsUnit, "kMeshShape", missing, kPhysicsUnit));
  // The root and the folder are restored before the first check on the shapes, because a failing
  // ASSERT leaves the test at once and would skip the clean-up.
  files->setResourceRoot(before);
  std::filesystem::remove_all(folder);
  ASSERT_NE(shape, nullptr);
  // The file has four vertices, but its two faces are read as three corners each. The two shared
  // corners count twice, giving 6 points.
  EXPECT_EQ(static_cast<btConvexHullShape&>(*shape).getNumPoints(), 6);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
