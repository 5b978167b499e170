// The 3D dynamics world: the group and mask scheme of bodies and sensors, the names of the
// codes, the fixed step with its sub-steps, and the sphere and ray queries with their filters.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "models/QKModelAssets.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "support/LogCapture.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKPhysicsWorld.h"

namespace {

// A registered asset whose first physics component model has that switch and type.
std::shared_ptr<QKModelAssetActor> physicsAsset(bool physics, const std::string& type) {
  std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
  std::shared_ptr<QKModelComponentPhysics3D> body = QKModelComponentPhysics3D::create();
  body->findAttributeOfType<QKAttributeBool>("Physics")->setValue(physics, true);
  body->findAttributeOfType<QKAttributeStringList>("Object Type")->setValue(type, true);
  asset->addChild(body, true);
  QKModelController::getInstance()->addModel(asset, QKModel::kAppend);
  return asset;
}

class PhysicsMasks : public ::testing::Test {
 protected:
  void SetUp() override { QKModelController::getInstance()->clear(); }
  void TearDown() override { QKModelController::getInstance()->clear(); }
};

struct PhysicsBodyMaskCase {
  const char* type;
  std::int32_t collisionGroup;
  std::int32_t affected;
  int group;
  int mask;
};

TEST_F(PhysicsMasks, RigidBodyGroupsAndMasks) {
  const PhysicsBodyMaskCase cases[] = {
      // Bit 4 joins the base 7 as a bit: a sum (11) would set the filtered bit and hide the
      // body from sensors.
      {"kDynamic", kAffectedEnemy, kAffectedAll, 25, 7},
      {"kDynamic", kAffectedEnemy, kAffectedEnemy, 25, 20},
      {"kDynamic", 0, kAffectedCharacter, 9, 132},
      {"kDynamic", kAffectedCoin, kAffectedNone, 73, 4},
      {"kDynamic", 0, kAffectedPath, 9, 14},
      {"kDynamic", 3, -9, 9, 7},  // no group bit for an unknown group; an unknown code keeps the base
      {"kStatic", kAffectedPlatform, kAffectedAll, 42, 5},
      {"kKinematic", kAffectedCharacter, kAffectedPlatform, 138, 36},
      {"kWhatever", 0, kAffectedAll, 10, 5},
  };
  for (const PhysicsBodyMaskCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " affected " + std::to_string(c.affected));
    EXPECT_EQ(rigidBodyGroup(c.type, c.collisionGroup), c.group);
    EXPECT_EQ(rigidBodyMask(c.type, c.affected), c.mask);
  }
}

TEST_F(PhysicsMasks, SensorMasks) {
  const std::pair<std::int32_t, int> cases[] = {
      {kAffectedAll, 3},
      {kAffectedEnemy, 16},
      {kAffectedPlatform, 32},
      {kAffectedCoin, 64},
      {kAffectedCharacter, 128},
      {kAffectedPath, 10},
      {kAffectedNone, 0},
      {-6, 0},
      {4711, 0},
  };
  for (const auto& [code, mask] : cases) EXPECT_EQ(sensorMask(code), mask) << code;
}

// A positive code takes the mask of the asset's first physics component model, as the model
// says, and finds nothing for an asset whose body is off or missing.
TEST_F(PhysicsMasks, AssetCodesFollowTheAssetsBody) {
  const auto code = [](const std::shared_ptr<QKModel>& asset) { return static_cast<std::int32_t>(asset->id()); };
  const std::int32_t dynamicAsset = code(physicsAsset(true, "kDynamic"));
  const std::int32_t staticAsset = code(physicsAsset(true, "kStatic"));
  const std::int32_t kinematicAsset = code(physicsAsset(true, "kKinematic"));
  const std::int32_t switchedOff = code(physicsAsset(false, "kDynamic"));
  std::shared_ptr<QKModelAssetActor> bare = QKModelAssetActor::create();
  QKModelController::getInstance()->addModel(bare, QKModel::kAppend);

  EXPECT_EQ(sensorMask(dynamicAsset), 9);
  EXPECT_EQ(sensorMask(staticAsset), 10);
  EXPECT_EQ(sensorMask(kinematicAsset), 10);
  EXPECT_EQ(sensorMask(switchedOff), 0);
  EXPECT_EQ(sensorMask(code(bare)), 0);
  EXPECT_EQ(rigidBodyMask("kDynamic", dynamicAsset), 13);
  EXPECT_EQ(rigidBodyMask("kStatic", staticAsset), 14);
  // Nothing found: the body keeps its base.
  EXPECT_EQ(rigidBodyMask("kDynamic", switchedOff), 7);
  EXPECT_EQ(rigidBodyMask("kStatic", code(bare)), 5);
}

TEST(PhysicsCodes, NamesAndTexts) {
  EXPECT_EQ(affectedCodeFromText("kNone"), kAffectedNone);
  EXPECT_EQ(affectedCodeFromText("-5"), kAffectedPath);
  EXPECT_EQ(affectedCodeFromText("42"), 42);
  EXPECT_EQ(affectedCodeFromText("kEnemy"), kAffectedAll);  // not a number
  EXPECT_EQ(affectedCodeFromText(""), kAffectedAll);
  EXPECT_EQ(affectedCodeFromName("kPath"), kAffectedPath);
  EXPECT_EQ(affectedCodeFromName("kAll"), kAffectedAll);
  EXPECT_EQ(affectedCodeFromName("kall"), kAffectedNone);
  EXPECT_EQ(affectedCodeFromName("42"), kAffectedNone);
  EXPECT_EQ(affectedCodeName(kAffectedCharacter), "kCharacter");
  EXPECT_EQ(affectedCodeName(42), "kNone");
  EXPECT_EQ(affectedCodeName(-6), "kNone");
  EXPECT_EQ(collisionGroupFromName("kCoin"), -3);
  EXPECT_EQ(collisionGroupFromName("kPath"), 0);
  EXPECT_EQ(collisionGroupFromName("kAll"), 0);
  EXPECT_EQ(collisionGroupName(-4), "kCharacter");
  EXPECT_EQ(collisionGroupName(0), "kNone");
}

// Objects of the world with an owner record each; the components are stand-in addresses that
// the world never follows.
class PhysicsQueries : public ::testing::Test {
 protected:
  struct PlacedObject {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
    QKCollisionOwner owner;
  };

  void SetUp() override { QKModelController::getInstance()->clear(); }
  void TearDown() override {
    for (auto& placed : objects_) world_.removeCollisionObject(placed->object.get());
    objects_.clear();
    QKModelController::getInstance()->clear();
  }

  QKComponentPhysics3D* bodyComponent(int index) { return reinterpret_cast<QKComponentPhysics3D*>(&slots_[index]); }
  QKComponentCollision* sensorComponent(int index) {
    return reinterpret_cast<QKComponentCollision*>(&slots_[8 + index]);
  }

  // A unit box at x with the record and filter values given.
  PlacedObject& place(float x, int group, int mask, QKCollisionOwner owner, bool sensor = false) {
    auto placed = std::make_unique<PlacedObject>();
    placed->shape = std::make_unique<btBoxShape>(btVector3(1, 1, 1));
    placed->object = std::make_unique<btCollisionObject>();
    placed->object->setCollisionShape(placed->shape.get());
    placed->object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, 0, 0)));
    if (sensor) placed->object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    placed->owner = owner;
    placed->object->setUserPointer(&placed->owner);
    world_.addCollisionObject(placed->object.get(), group, mask);
    objects_.push_back(std::move(placed));
    return *objects_.back();
  }

  btDbvtBroadphase broadphase_;
  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_{&configuration_};
  btSequentialImpulseConstraintSolver solver_;
  QKDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &configuration_};
  std::vector<std::unique_ptr<PlacedObject>> objects_;
  alignas(8) char slots_[16] = {};
};

TEST_F(PhysicsQueries, LevelPathBodyCountsForTheCheckButHasNoComponent) {
  place(0, kPhysicsLevelPathGroup, kPhysicsLevelPathMask, {});
  EXPECT_TRUE(world_.checkSphereCollision(engine::Vec3(0, 0, 0), 0.5f, QKCollisionFilter::unfiltered()));
  QKCollisionQueryResult result =
      world_.getSphereCollisions(engine::Vec3(0, 0, 0), 0.5f, QKCollisionFilter::unfiltered());
  EXPECT_TRUE(result.bodies.empty());
  EXPECT_TRUE(result.sensors.empty());
  EXPECT_FALSE(world_.checkSphereCollision(engine::Vec3(5, 0, 0), 0.5f, QKCollisionFilter::unfiltered()));
}

TEST_F(PhysicsQueries, MasksDecideWhatTheBitsFormFinds) {
  // An enemy-only dynamic body (mask 20) at 0, a body for everything (mask 7) at 3, a sensor
  // for everything (mask 3) at 6 and a sensor for a static asset (mask 10) at 9.
  place(0, 25, 20, {nullptr, bodyComponent(0)});
  place(3, 9, 7, {nullptr, bodyComponent(1)});
  place(6, kPhysicsBitSensor, 3, {sensorComponent(0)}, true);
  place(9, kPhysicsBitSensor, 10, {sensorComponent(1)}, true);

  const QKCollisionFilter all = QKCollisionFilter::unfiltered();
  EXPECT_FALSE(world_.checkSphereCollision(engine::Vec3(0, 0, 0), 0.5f, all));
  EXPECT_TRUE(world_.checkSphereCollision(engine::Vec3(3, 0, 0), 0.5f, all));
  const QKCollisionFilter sensors = QKCollisionFilter::bits(1, kPhysicsBitSensor);
  const QKCollisionQueryResult wide = world_.getSphereCollisions(engine::Vec3(4.5f, 0, 0), 20.0f, sensors);
  EXPECT_TRUE(wide.bodies.empty());
  ASSERT_EQ(wide.sensors.size(), 1u);
  EXPECT_EQ(wide.sensors[0].sensor, sensorComponent(0));
  // Scripts query with group 1, which the enemy-only body refuses; group 4 it takes.
  EXPECT_FALSE(world_.checkSphereCollision(engine::Vec3(0, 0, 0), 0.5f, QKCollisionFilter::bits(1, 16)));
  EXPECT_TRUE(world_.checkSphereCollision(engine::Vec3(0, 0, 0), 0.5f, QKCollisionFilter::bits(4, 16)));
}

TEST_F(PhysicsQueries, EntityAndAssetFormsIgnoreGroupsAndMasks) {
  std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
  std::shared_ptr<QKModelEntityAsset> model = QKModelEntityAsset::create();
  model->setAsset(asset);
  engine::RefPtr<QKEntityAssetCc> entity(QKEntityAssetCc::create(model, nullptr));
  engine::RefPtr<QKEntityAssetCc> other(QKEntityAssetCc::create(QKModelEntityAsset::create(), nullptr));
  place(0, 25, 4, {nullptr, bodyComponent(0), nullptr, entity.get()});
  place(0.5f, kPhysicsBitSensor, 16, {sensorComponent(0), nullptr, nullptr, entity.get()}, true);
  place(1, 9, 7, {nullptr, bodyComponent(1), nullptr, other.get()});
  place(-1, kPhysicsLevelPathGroup, kPhysicsLevelPathMask, {});

  for (const QKCollisionFilter& filter : {QKCollisionFilter::entity(entity.get()), QKCollisionFilter::asset(asset)}) {
    EXPECT_TRUE(world_.checkSphereCollision(engine::Vec3(0, 0, 0), 3.0f, filter));
    QKCollisionQueryResult result = world_.getSphereCollisions(engine::Vec3(0, 0, 0), 3.0f, filter);
    ASSERT_FALSE(result.bodies.empty());
    ASSERT_FALSE(result.sensors.empty());
    for (const QKCollisionHit& hit : result.bodies) EXPECT_EQ(hit.body, bodyComponent(0));
    for (const QKCollisionHit& hit : result.sensors) EXPECT_EQ(hit.sensor, sensorComponent(0));
  }
  EXPECT_FALSE(world_.checkSphereCollision(engine::Vec3(-3, 0, 0), 1.5f, QKCollisionFilter::entity(nullptr)));
}

TEST_F(PhysicsQueries, RayReportsEveryBodyItCrossesWithItsPoint) {
  place(2, 9, 7, {nullptr, bodyComponent(0)});
  place(5, 9, 7, {nullptr, bodyComponent(1)});
  place(8, 9, 7, {nullptr, bodyComponent(2)});
  place(5, kPhysicsBitSensor, 3, {sensorComponent(0)}, true);
  QKCollisionQueryResult result =
      world_.rayTest(engine::Vec3(-10, 0, 0), engine::Vec3(20, 0, 0), QKCollisionFilter::unfiltered());
  ASSERT_EQ(result.bodies.size(), 3u);
  std::vector<float> entries;
  for (const QKCollisionHit& hit : result.bodies) {
    EXPECT_NEAR(hit.hitPoint.y, 0.0f, 1e-4f);
    entries.push_back(hit.hitPoint.x);
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_NEAR(entries[0], 1.0f, 1e-3f);
  EXPECT_NEAR(entries[1], 4.0f, 1e-3f);
  EXPECT_NEAR(entries[2], 7.0f, 1e-3f);
  // The sensor's mask has bit 1: a ray for everything finds it too.
  ASSERT_EQ(result.sensors.size(), 1u);
  EXPECT_NEAR(result.sensors[0].hitPoint.x, 4.0f, 1e-3f);
}

TEST_F(PhysicsQueries, EmptyWorldAnswersNothing) {
  EXPECT_FALSE(world_.checkSphereCollision(engine::Vec3(0, 0, 0), 1.0f, QKCollisionFilter::unfiltered()));
  QKCollisionQueryResult ray =
      world_.rayTest(engine::Vec3(0, 0, 0), engine::Vec3(1, 0, 0), QKCollisionFilter::unfiltered());
  EXPECT_TRUE(ray.bodies.empty() && ray.sensors.empty());
}

// Bullet's internal ticks of one step: the sub-step count is the factor truncated, and bounded;
// values that would have Bullet divide by zero or run forever step nothing.
TEST_F(PhysicsQueries, StepTruncatesTheSubStepCount) {
  struct PhysicsStepCase {
    float timeScale;
    float maxSubSteps;
    float fixedStepFactor;
    int ticks;
  };
  const PhysicsStepCase cases[] = {
      {3.5f, 2.9f, 1.0f, 2},                                              // three steps of 1/60 wanted, two allowed
      {1.0f, 0.0f, 1.0f, 1},                                              // no sub-steps: one variable step
      {1.1f, 20.0f, 0.25f, 4},                                            // four steps of 1/240 (and a remainder)
      {1.0f, 1e9f, 1e-7f, QKDiscreteDynamicsWorld::kMostSubStepsAFrame},  // ten million wanted
      {1.0f, std::numeric_limits<float>::infinity(), 0.001f, QKDiscreteDynamicsWorld::kMostSubStepsAFrame},
      {1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1},  // as the default, one
      {1.0f, 5.0f, 0.0f, 0},                                     // a sub-step of nothing
      {1.0f, 5.0f, -1.0f, 0},
      {1.0f, 5.0f, std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 5.0f, 1.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 0},
  };
  LogCapture log;
  static int ticks = 0;
  for (const PhysicsStepCase& c : cases) {
    // A world of its own for each case: Bullet keeps the remainder of a step.
    QKDiscreteDynamicsWorld world(&dispatcher_, &broadphase_, &solver_, &configuration_);
    world.setInternalTickCallback([](btDynamicsWorld*, btScalar) { ++ticks; });
    ticks = 0;
    world.timeScale = c.timeScale;
    world.maxSubSteps = c.maxSubSteps;
    world.fixedStepFactor = c.fixedStepFactor;
    world.step(1.0f / 60.0f);
    world.step(1.0f / 60.0f);
    EXPECT_EQ(ticks, 2 * c.ticks) << c.timeScale << " " << c.maxSubSteps << " " << c.fixedStepFactor;
  }
  // The two worlds the bound shortened say so, once each.
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0],
            "Physics World: at most 60 sub-steps a frame (1e+09 asked for, of 1.66667e-09 s each): the world runs "
            "slower");
}

}  // namespace
