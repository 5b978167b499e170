// The track of one segment: its swept mesh and its static body in the scene's world.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/3d/Mesh.h"
#include "engine/base/AutoreleasePool.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelLevelPaths.h"
#include "world3d/QKLevelPathShapeCc.h"
#include "world3d/QKScenePhysics.h"

namespace {

// A straight section from the origin down -z, `length` scene units long, its end border
// drawn as `shape`.
QKScenePathSection levelPathSection(float length, const char* shape, engine::Vec3 endScale = engine::Vec3(1, 1, 1)) {
  auto model = QKModelLevelSection::create();
  for (int i = 0; i < 2; ++i) {
    auto border = QKModelLevelBorder::create();
    // Positions are in units of 50 scene units: a length of 100 puts the second border at z = -2,
    // while the mesh built from it ends at z = -100.
    border->findAttributeOfType<QKAttributeVector3D>("Position")->setValue(engine::Vec3(0, 0, -length / 50 * i), true);
    border->findAttributeOfType<QKAttributeInt>("Border Index")->setValue(i, true);
    // The shape goes on both borders, so the outcome does not depend on which end is asked for it.
    border->findAttributeOfType<QKAttributeStringList>("Draw Shape")->setValue(shape, true);
    if (i == 1) border->findAttributeOfType<QKAttributeVector3D>("Scale")->setValue(endScale, true);
    model->addChild(border, true);
  }
  return buildSectionGeometry(model, engine::Mat4::IDENTITY, engine::Vec3::ZERO);
}

// The path's own shape matters where a border says kInherited; the physics switch decides whether
// create() adds a body to the world.
std::shared_ptr<QKModelLevelPath> levelPathModel(const char* shape, bool physics) {
  auto path = QKModelLevelPath::create();
  path->findAttributeOfType<QKAttributeStringList>("Shape")->setValue(shape, true);
  path->findAttributeOfType<QKAttributeBool>("Physics")->setValue(physics, true);
  return path;
}

// The longer sections below get 0.018 rings a unit (180 for 10,000). At that rate 100 units would
// give 1.8, too few for a mesh, yet three rings are expected here.
TEST(LevelPathGeometry, ShortSectionGetsThreeStripRingsWithStripTriangles) {
  const QKScenePathSection section = levelPathSection(100, "kStrip");
  const QKLevelPathGeometry geometry = QKLevelPathShapeCc::buildGeometry(section, 0, kPathShapeStrip);
  EXPECT_EQ(geometry.rings, 3u);
  ASSERT_EQ(geometry.vertexCount(), 6u);
  // A strip ring has two vertices, so ring r starts at vertex 2r. The two gaps between three rings
  // take two triangles each: 0 1 3 and 0 3 2, then the same pattern shifted by 2.
  const std::vector<unsigned int> expected = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
  EXPECT_EQ(geometry.indices, expected);
  // The strip is 100 × scale x to each side of the centre line; u runs across it.
  EXPECT_NEAR(geometry.position(0).distance(geometry.position(1)), 200.0f, 1e-3f);
  // A vertex is eight floats, with u at offset 6 and v at offset 7. Index 8 + 6 is therefore the u
  // of vertex 1, the other edge of the first ring.
  EXPECT_FLOAT_EQ(geometry.vertices[6], 0.0f);
  EXPECT_FLOAT_EQ(geometry.vertices[8 + 6], 1.0f);
  // v grows with the segment's Bezier length, from 0 at its start.
  EXPECT_FLOAT_EQ(geometry.vertices[7], 0.0f);
  // Vertex 4 is the first of the last ring, so its v stands for the whole 100 units: 100 × 0.0013
  // = 0.13.
  EXPECT_NEAR(geometry.vertices[4 * 8 + 7], 100.0f * 0.0013f, 1e-4f);
  EXPECT_NEAR(geometry.position(4).z, -100.0f, 1e-3f);
}

TEST(LevelPathGeometry, StepsFollowTheWholeSectionLength) {
  const QKScenePathSection section = levelPathSection(10000, "kCubeInside");
  const QKLevelPathGeometry geometry = QKLevelPathShapeCc::buildGeometry(section, 0, kPathShapeCubeInside);
  EXPECT_EQ(geometry.rings, 180u);
  EXPECT_EQ(geometry.vertexCount(), 180u * 8u);
  // 180 rings leave 179 gaps, and a cube gap takes eight triangles, or 24 indices.
  EXPECT_EQ(geometry.indices.size(), 179u * 24u);
  // The first triangle ends on vertex 1 of the next ring. With eight vertices a ring that is 8 + 1
  // = 9, where the strip has 2 + 1 = 3.
  EXPECT_EQ(geometry.indices[2], 9u);
}

TEST(LevelPathGeometry, LongCubeSectionIndexesPastSixteenBits) {
  // 500,000 units: 9,000 rings of 8 vertices.
  const QKScenePathSection section = levelPathSection(500000, "kCubeOutside");
  const QKLevelPathGeometry geometry = QKLevelPathShapeCc::buildGeometry(section, 0, kPathShapeCubeOutside);
  // 9,000 × 8 = 72,000 vertices. Unless the count passes 65,536, the check of the highest index
  // proves nothing about its width.
  ASSERT_GT(geometry.vertexCount(), 65536u);
  // The highest index has to be 71,999; indices cut to 16 bits could not go above 65,535.
  EXPECT_EQ(*std::max_element(geometry.indices.begin(), geometry.indices.end()),
            static_cast<unsigned int>(geometry.vertexCount() - 1));
}

TEST(LevelPathGeometry, CubeRisesInsideAndHangsOutside) {
  const struct {
    int kind;
    float wallY;
  } cases[] = {{kPathShapeCubeInside, 100.0f}, {kPathShapeCubeOutside, -100.0f}};
  // The section's own shape plays no part here, because buildGeometry draws the kind it is given;
  // shapeKindFor is the step that reads the borders.
  const QKScenePathSection section = levelPathSection(100, "kStrip");
  for (const auto& c : cases) {
    const QKLevelPathGeometry geometry = QKLevelPathShapeCc::buildGeometry(section, 0, c.kind);
    ASSERT_EQ(geometry.vertexCount(), 24u) << c.kind;
    EXPECT_NEAR(geometry.position(0).y, 0.0f, 1e-3f) << c.kind;
    // Vertices 2 and 5 lie in different halves of the first ring, and both have to reach the
    // wall's height: 100 above the floor for the inside cube, 100 below it for the outside one.
    EXPECT_NEAR(geometry.position(2).y, c.wallY, 1e-3f) << c.kind;
    EXPECT_NEAR(geometry.position(5).y, c.wallY, 1e-3f) << c.kind;
    // The second half of a ring takes the negated normal.
    EXPECT_FLOAT_EQ(geometry.vertices[4 * 8 + 4], -geometry.vertices[0 * 8 + 4]) << c.kind;
  }
}

TEST(LevelPathGeometry, WidthEasesBetweenTheBorderScales) {
  const QKScenePathSection section = levelPathSection(100, "kStrip", engine::Vec3(3, 1, 1));
  const QKLevelPathGeometry geometry = QKLevelPathShapeCc::buildGeometry(section, 0, kPathShapeStrip);
  ASSERT_EQ(geometry.vertexCount(), 6u);
  EXPECT_NEAR(geometry.position(0).distance(geometry.position(1)), 200.0f, 1e-2f);
  // The middle ring has scale 1 + (3 - 1) × 0.5 = 2, which makes the strip 2 × 200 = 400 wide.
  EXPECT_NEAR(geometry.position(2).distance(geometry.position(3)), 400.0f, 1e-2f);  // ease(0.5) = 0.5
  EXPECT_NEAR(geometry.position(4).distance(geometry.position(5)), 600.0f, 1e-2f);
}

TEST(LevelPathGeometry, InheritedShapeTakesThePathsShape) {
  const QKScenePathSection inherited = levelPathSection(100, "kInherited");
  const QKScenePathSection own = levelPathSection(100, "kCubeOutside");
  EXPECT_EQ(QKLevelPathShapeCc::shapeKindFor(inherited, 0, *levelPathModel("kCubeInside", false)),
            kPathShapeCubeInside);
  // A name that is no known shape resolves to none instead of falling back to a drawn one.
  EXPECT_EQ(QKLevelPathShapeCc::shapeKindFor(inherited, 0, *levelPathModel("other", false)), kPathShapeNone);
  EXPECT_EQ(QKLevelPathShapeCc::shapeKindFor(own, 0, *levelPathModel("kCubeInside", false)), kPathShapeCubeOutside);
}

class LevelPathShapeBodies : public ::testing::Test {
 protected:
  std::shared_ptr<QKModelScene> sceneModel = QKModelScene::create();
  // The physics object takes a raw pointer to the scene model, and the world is a reference into
  // the physics object. Members are built in this order and destroyed in reverse, so keep the
  // order.
  QKScenePhysics physics{sceneModel.get()};
  QKDiscreteDynamicsWorld& world = physics.dynamicsWorld();
};

TEST_F(LevelPathShapeBodies, StaticBodyUsesLevelPathFilterAndLeavesWithTheNode) {
  const QKScenePathSection section = levelPathSection(100, "kStrip");
  QKLevelPathShapeCc* shape = QKLevelPathShapeCc::create(&world, levelPathModel("kStrip", true), section, 0);
  // The pool still holds a reference from create(). Retaining first and then clearing the pool
  // leaves this test as the last owner, so the release() below destroys the node at once.
  shape->retain();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  ASSERT_NE(shape->body(), nullptr);
  ASSERT_EQ(world.getNumCollisionObjects(), 1);
  btRigidBody* body = shape->body();
  EXPECT_EQ(body->getBroadphaseProxy()->m_collisionFilterGroup, 2);
  EXPECT_EQ(body->getBroadphaseProxy()->m_collisionFilterMask, 5);
  EXPECT_FLOAT_EQ(body->getFriction(), 0.5f);
  EXPECT_FLOAT_EQ(body->getRestitution(), 0.5f);
  // Bullet treats a body with an inverse mass of zero as static.
  EXPECT_EQ(body->getInvMass(), 0.0f);
  // Bullet keeps the user pointer as void*, so this cast has to name the type that was stored. A
  // track's record names its shape and leaves the entity null.
  auto* record = static_cast<const QKCollisionOwner*>(body->getUserPointer());
  EXPECT_EQ(record->levelPathShape, shape);
  EXPECT_EQ(record->entity, nullptr);
  // The triangles are the mesh's, in physics units.
  btVector3 min, max;
  body->getCollisionShape()->getAabb(btTransform::getIdentity(), min, max);
  // 50 scene units make one physics unit: the far end at z = -100 becomes -2, and the strip's half
  // width of 100 becomes 2.
  EXPECT_NEAR(min.z(), -2.0f, 1e-2f);
  EXPECT_NEAR(max.x(), 2.0f, 1e-2f);
  ASSERT_EQ(shape->collectMeshes().size(), 1u);
  EXPECT_EQ(shape->collectMeshes()[0]->getIndexCount(), 12u);
  // The shape and its body are gone after this call, so the world alone may be asked about them.
  shape->release();
  EXPECT_EQ(world.getNumCollisionObjects(), 0);
}

TEST_F(LevelPathShapeBodies, UndrawnShapesGiveNoMeshAndNoBody) {
  const char* kinds[] = {"kCylinder", "kNone"};
  for (const char* kind : kinds) {
    const QKScenePathSection section = levelPathSection(100, kind);
    // The path asks for a strip and for physics, so a missing mesh and body can come from the
    // border's shape alone: the path's shape does not stand in for it.
    QKLevelPathShapeCc* shape = QKLevelPathShapeCc::create(&world, levelPathModel("kStrip", true), section, 0);
    EXPECT_TRUE(shape->collectMeshes().empty()) << kind;
    EXPECT_EQ(shape->body(), nullptr) << kind;
    EXPECT_EQ(world.getNumCollisionObjects(), 0) << kind;
  }
}

TEST_F(LevelPathShapeBodies, WithoutPhysicsTheMeshHasNoBody) {
  const QKScenePathSection section = levelPathSection(100, "kStrip");
  // The section is the one that gets a body above; the physics switch is the single difference.
  QKLevelPathShapeCc* shape = QKLevelPathShapeCc::create(&world, levelPathModel("kStrip", false), section, 0);
  EXPECT_EQ(shape->collectMeshes().size(), 1u);
  EXPECT_EQ(shape->body(), nullptr);
  EXPECT_EQ(world.getNumCollisionObjects(), 0);
}

}  // namespace
