// The scene's physics: the world built from the scene model, the broadphase pair rule of
// filtered sensors and bodies, and the contact dispatch after a step.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "models/QKModelScene.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScenePhysics.h"

namespace {

// Checks scene physics in three stages, from the settings a world takes over, through the rule
// that lets two broadphase proxies pair, to the contacts handed out after a step. The pair tests
// call the filter callback directly on proxies built by hand, with no world involved. The dispatch
// tests put real Bullet bodies and ghost sensors into a world, step it and record who is told
// about whom. Both rest on the owner record that a collision object carries in its user pointer;
// the component pointers in those records are mere marker addresses.
TEST(ScenePhysicsSetUp, TakesGravityAndStepFactorsFromTheModel) {
  std::shared_ptr<QKModelScene> model = QKModelScene::create();
  model->findAttributeOfType<QKAttributeVector3D>("Gravity")->setValue(engine::Vec3(1, -2, 3), true);
  model->findAttributeOfType<QKAttributeFloat>("Time Warp")->setValue(2.5f, true);
  model->findAttributeOfType<QKAttributeInt>("Sub Steps")->setValue(20, true);
  model->findAttributeOfType<QKAttributeFloat>("Time Step")->setValue(0.5f, true);
  QKScenePhysics physics(model.get());
  QKDiscreteDynamicsWorld& world = physics.dynamicsWorld();
  EXPECT_EQ(world.getGravity(), btVector3(1, -2, 3));
  EXPECT_FLOAT_EQ(world.timeScale, 2.5f);
  // The attribute is an integer but is compared as a float here, like the two factors beside it.
  EXPECT_FLOAT_EQ(world.maxSubSteps, 20.0f);
  EXPECT_FLOAT_EQ(world.fixedStepFactor, 0.5f);
  EXPECT_EQ(scenePhysicsOf(&physics), &physics);
  // Null is accepted and comes back as null.
  EXPECT_EQ(scenePhysicsOf(nullptr), nullptr);
}

// The pair rule on bare proxies: each side's group, mask and owner record.
class ScenePhysicsPairs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller is shared between tests, so models left by an earlier one are dropped first.
    QKModelController::getInstance()->clear();
    target = QKModelAssetActor::create();
    QKModelController::getInstance()->addModel(target, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> model = QKModelEntityAsset::create();
    model->setAsset(target);
    targetEntity = QKEntityAssetCc::create(model, nullptr);
    // This entity's model has no asset, so it cannot match a filter that asks for the target.
    otherEntity = QKEntityAssetCc::create(QKModelEntityAsset::create(), nullptr);
  }
  void TearDown() override {
    // The entities were built from models, so they are let go before the controller drops its own.
    targetEntity = nullptr;
    otherEntity = nullptr;
    QKModelController::getInstance()->clear();
  }

  // The owner lists, in order, a sensor, a body, a path node, an entity and the code of what the
  // side is meant for; a side sets the pointer that fits its kind and leaves the others null.
  struct PairSide {
    int group;
    int mask;
    QKCollisionOwner owner;
  };
  // The order of the arguments matters, since a becomes the first proxy. The objects live just for
  // this call and are never put into a world, so they need no shape.
  bool pairs(const PairSide& a, const PairSide& b) {
    btCollisionObject objectA;
    btCollisionObject objectB;
    objectA.setUserPointer(const_cast<QKCollisionOwner*>(&a.owner));
    objectB.setUserPointer(const_cast<QKCollisionOwner*>(&b.owner));
    btBroadphaseProxy proxyA(btVector3(), btVector3(), &objectA, a.group, a.mask);
    btBroadphaseProxy proxyB(btVector3(), btVector3(), &objectB, b.group, b.mask);
    return QKOverlapFilterCallback().needBroadphaseCollision(&proxyA, &proxyB);
  }
  // Gives a distinct, non-null address that is no real component. It may be compared or tested for
  // null but must not be dereferenced.
  QKComponentCollision* sensorSlot() { return reinterpret_cast<QKComponentCollision*>(&slots[0]); }
  // Valid for 0 to 2, which map to bytes 1 to 3; 3 would collide with the address used for the
  // path.
  QKComponentPhysics3D* bodySlot(int i) { return reinterpret_cast<QKComponentPhysics3D*>(&slots[1 + i]); }
  engine::Node* pathSlot() { return reinterpret_cast<engine::Node*>(&slots[4]); }
  // An asset is named by its id in the same 32-bit field that otherwise holds one of the fixed
  // kAffected codes.
  std::int32_t targetCode() const { return static_cast<std::int32_t>(target->id()); }

  std::shared_ptr<QKModelAssetActor> target;
  engine::RefPtr<QKEntityAssetCc> targetEntity;
  engine::RefPtr<QKEntityAssetCc> otherEntity;
  alignas(8) char slots[8] = {};
};

TEST_F(ScenePhysicsPairs, FilteredSidesMeetOnlyTheirTargets) {
  // Against the static body the masks agree both ways (4 & 5 = 4 and 10 & 10 = 10), so the refusal
  // in the table comes from the path code alone.
  const PairSide pathSensor{4, 10, {sensorSlot(), nullptr, nullptr, nullptr, kAffectedPath}};
  // Both dynamic bodies pass the masks (9 & 9 = 9 and 4 & 7 = 4); what separates them is the asset
  // of the entity in their owner record.
  const PairSide assetSensor{4, 9, {sensorSlot(), nullptr, nullptr, nullptr, targetCode()}};
  const PairSide targetBody{9, 7, {nullptr, bodySlot(0), nullptr, targetEntity.get(), kAffectedAll}};
  const PairSide otherBody{9, 7, {nullptr, bodySlot(1), nullptr, otherEntity.get(), kAffectedAll}};
  const PairSide staticBody{10, 5, {nullptr, bodySlot(2), nullptr, otherEntity.get(), kAffectedAll}};
  const PairSide levelPath{kPhysicsLevelPathGroup, kPhysicsLevelPathMask, {nullptr, nullptr, pathSlot()}};
  // Mask 3 takes in the dynamic body (9 & 3 = 1) but not another sensor (4 & 3 = 0), so two
  // sensors fail on the masks before a code could matter.
  const PairSide plainSensor{4, 3, {sensorSlot(), nullptr, nullptr, nullptr, kAffectedAll}};
  // Here the mask does the sorting: 25 & 16 = 16 lets the enemy body through, 9 & 16 = 0 stops the
  // other one.
  const PairSide enemySensor{4, 16, {sensorSlot(), nullptr, nullptr, nullptr, kAffectedEnemy}};
  const PairSide enemyBody{25, 7, {nullptr, bodySlot(1), nullptr, otherEntity.get(), kAffectedAll}};
  // A dynamic body for the path: mask 10 + 4.
  const PairSide pathBody{9, 14, {nullptr, bodySlot(2), nullptr, otherEntity.get(), kAffectedPath}};

  // The sides are held by reference, so the table must not outlive the locals above.
  struct ScenePhysicsPairCase {
    const char* what;
    const PairSide& a;
    const PairSide& b;
    bool pairs;
  };
  const ScenePhysicsPairCase cases[] = {
      {"path sensor, level path", pathSensor, levelPath, true},
      {"level path, path sensor", levelPath, pathSensor, true},
      {"path sensor, static body", pathSensor, staticBody, false},
      {"asset sensor, body of the asset", assetSensor, targetBody, true},
      {"asset sensor, body of another asset", assetSensor, otherBody, false},
      {"plain sensor, level path", plainSensor, levelPath, true},
      {"plain sensor, dynamic body", plainSensor, otherBody, true},
      {"enemy sensor, enemy body", enemySensor, enemyBody, true},
      {"enemy sensor, other body (masks)", enemySensor, otherBody, false},
      {"two sensors (no sensor accepts sensors)", plainSensor, pathSensor, false},
      {"path body, level path", pathBody, levelPath, true},
      {"path body, other body", pathBody, targetBody, false},
  };
  for (const ScenePhysicsPairCase& c : cases) EXPECT_EQ(pairs(c.a, c.b), c.pairs) << c.what;
}

// Both filtered: the first proxy's code rules.
TEST_F(ScenePhysicsPairs, FirstFilteredProxyIsTheFilteredSide) {
  // Owned by the other entity but meant for the target, while the next side is owned by the target
  // and meant for the path. The masks agree in either order (10 & 10 and 9 & 9), which leaves the
  // codes to decide.
  const PairSide forTarget{10, 9, {nullptr, bodySlot(1), nullptr, otherEntity.get(), targetCode()}};
  const PairSide forPath{9, 10, {nullptr, bodySlot(0), nullptr, targetEntity.get(), kAffectedPath}};
  // The first side asks for the target asset and meets a body of it.
  EXPECT_TRUE(pairs(forTarget, forPath));
  // Swapped, the first side asks for a path and meets a body, so the same two objects do not pair.
  EXPECT_FALSE(pairs(forPath, forTarget));
}

// A world with the scene's pair rule and dispatch, whose receiving side writes down each call.
class RecordingScenePhysics : public QKScenePhysics {
 public:
  // No scene model is needed; the world is built without one.
  RecordingScenePhysics() : QKScenePhysics(nullptr) {}
  // Pairs of receiver and other party, kept as addresses so that tests can compare identity.
  std::vector<std::pair<const QKCollisionOwner*, const QKCollisionOwner*>> sensorCalls;
  std::vector<std::pair<const QKCollisionOwner*, const QKCollisionOwner*>> bodyCalls;

 protected:
  // Replaces the base reaction without calling it, so the marker addresses in the owner records
  // are not used as components here.
  void sensorContact(const QKCollisionOwner& sensor, const QKCollisionOwner& other) override {
    sensorCalls.emplace_back(&sensor, &other);
  }
  void bodyContact(const QKCollisionOwner& body, const QKCollisionOwner& other, const btManifoldPoint*,
                   int count) override {
    // A call without contact points would be an error, so this is checked wherever a body contact
    // arrives.
    EXPECT_GT(count, 0);
    bodyCalls.emplace_back(&body, &other);
  }
};

class ScenePhysicsDispatch : public ::testing::Test {
 protected:
  // The world keeps raw pointers, so the objects are taken out before the vectors that own them
  // are destroyed.
  ~ScenePhysicsDispatch() override {
    for (auto& body : bodies_) world().removeRigidBody(body.get());
    for (auto& ghost : ghosts_) world().removeCollisionObject(ghost.get());
  }
  QKDiscreteDynamicsWorld& world() { return physics_.dynamicsWorld(); }

  // Mass 0 makes a static body in Bullet and leaves the inertia at zero; a positive mass takes the
  // inertia from the shape. The owner is stored by address and has to outlive the frames that
  // report it.
  btRigidBody* body(const btVector3& at, float mass, QKCollisionOwner& owner, int group, int mask,
                    btCollisionShape* shape = nullptr) {
    if (shape == nullptr) shape = &box_;
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto body = std::make_unique<btRigidBody>(mass, nullptr, shape, inertia);
    // There is no motion state to supply a start position, so the transform is set directly,
    // before adding, when Bullet works out the bounds for the broadphase.
    body->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    body->setUserPointer(&owner);
    world().addRigidBody(body.get(), group, mask);
    bodies_.push_back(std::move(body));
    // The vector holds pointers to the bodies, so this address stays valid when the vector grows.
    return bodies_.back().get();
  }
  btPairCachingGhostObject* sensor(const btVector3& at, QKCollisionOwner& owner, int mask,
                                   btCollisionShape* shape = nullptr) {
    auto ghost = std::make_unique<btPairCachingGhostObject>();
    ghost->setCollisionShape(shape != nullptr ? shape : &box_);
    // Contacts are still found and kept with this flag, but the sensor pushes nothing away.
    ghost->setCollisionFlags(ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    ghost->setUserPointer(&owner);
    world().addCollisionObject(ghost.get(), kPhysicsBitSensor, mask);
    ghosts_.push_back(std::move(ghost));
    return ghosts_.back().get();
  }
  // The lists are cleared between the step and the dispatch, so they hold the calls of this one
  // dispatch and nothing from an earlier frame.
  void frame() {
    physics_.step(1.0f / 60.0f);
    physics_.sensorCalls.clear();
    physics_.bodyCalls.clear();
    physics_.dispatchContacts();
  }
  QKComponentPhysics3D* bodySlot(int i) { return reinterpret_cast<QKComponentPhysics3D*>(&slots_[i]); }
  // Sensors use the bytes from 4 on and bodies those from 0, so the addresses stay apart for
  // indices up to 3.
  QKComponentCollision* sensorSlot(int i) { return reinterpret_cast<QKComponentCollision*>(&slots_[4 + i]); }

  // Declared first and therefore destroyed last, after the shapes, bodies and ghosts that its
  // world has worked with.
  RecordingScenePhysics physics_;
  // Half extents of 1, so each face is 1 away from the centre and the box is 2 wide.
  btBoxShape box_{btVector3(1, 1, 1)};
  // Bullet keeps the points of a sphere that is near a box but not in it (two boxes report only
  // when they overlap).
  btSphereShape ball_{1};
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts_;
  alignas(8) char slots_[8] = {};
};

TEST_F(ScenePhysicsDispatch, BodiesInContactEachHearOfTheOther) {
  QKCollisionOwner floor{nullptr, bodySlot(0)};
  QKCollisionOwner box{nullptr, bodySlot(1)};
  QKCollisionOwner sensorOwner{sensorSlot(0)};
  body(btVector3(0, 0, 0), 0, floor, 10, 5);
  // The floor's top is at 1 and the box's bottom at 1.9 - 1 = 0.9, so they overlap by 0.1.
  body(btVector3(0, 1.9f, 0), 1, box, 9, 7);
  // A sensor overlapping the box: its manifold is skipped among the body contacts.
  sensor(btVector3(0.5f, 2.0f, 0), sensorOwner, 3);
  frame();
  // One touching pair gives two calls, one for each body as the receiver; which comes first is
  // left open.
  ASSERT_EQ(physics_.bodyCalls.size(), 2u);
  EXPECT_EQ(physics_.bodyCalls[0].first, physics_.bodyCalls[1].second);
  EXPECT_EQ(physics_.bodyCalls[0].second, physics_.bodyCalls[1].first);
  EXPECT_TRUE(physics_.bodyCalls[0].first == &floor || physics_.bodyCalls[0].first == &box);
  for (const auto& [from, other] : physics_.sensorCalls) {
    EXPECT_EQ(from, &sensorOwner);
    // The sensor's lower face is at 2.0 - 1 = 1.0, level with the floor's top, so a report about
    // the floor is allowed but not required.
    EXPECT_TRUE(other == &box || other == &floor);
  }
  // The loop above would pass on an empty list, so a call has to be demanded separately.
  EXPECT_FALSE(physics_.sensorCalls.empty());
}

TEST_F(ScenePhysicsDispatch, SensorNeedsPenetration) {
  QKCollisionOwner box{nullptr, bodySlot(0)};
  QKCollisionOwner sensorOwner{sensorSlot(0)};
  // The body reaches to x = 11 and the sensor begins at 12.05 - 1 = 11.05, which leaves a gap of
  // 0.05.
  btRigidBody* moving = body(btVector3(10, 0, 0), 0, box, 10, 5);
  // Close enough for the broadphase (bounds with margins overlap), not touching.
  sensor(btVector3(12.05f, 0, 0), sensorOwner, 3);
  frame();
  EXPECT_TRUE(physics_.sensorCalls.empty());
  // Now the body reaches to 12.5, well past the sensor's near face at 11.05.
  moving->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(11.5f, 0, 0)));
  // The body was moved by hand, so its bounds are refreshed before the next search for pairs.
  world().updateAabbs();
  frame();
  // A sensor contact is reported once, to the sensor, and not a second time with the roles
  // swapped.
  ASSERT_EQ(physics_.sensorCalls.size(), 1u);
  EXPECT_EQ(physics_.sensorCalls[0].first, &sensorOwner);
  EXPECT_EQ(physics_.sensorCalls[0].second, &box);
}

// Objects without a record take part in the world but are never reported.
TEST_F(ScenePhysicsDispatch, ObjectsWithoutRecordsArePassedOver) {
  btVector3 inertia(0, 0, 0);
  // Has no user pointer and is not in the fixture's list, so this test removes it itself.
  btRigidBody bare(0, nullptr, &box_, inertia);
  world().addRigidBody(&bare, 10, 5);
  QKCollisionOwner box{nullptr, bodySlot(0)};
  QKCollisionOwner sensorOwner{sensorSlot(0)};
  // The box's bottom is at 0.5, half a unit inside the bare body, so a body contact certainly
  // exists.
  body(btVector3(0, 1.5f, 0), 1, box, 9, 7);
  sensor(btVector3(0, -0.5f, 0), sensorOwner, 3);
  frame();
  for (const auto& call : physics_.bodyCalls) EXPECT_NE(call.second, nullptr);
  // The one pair of bodies includes the bare one, so even the box, which has a record, is told
  // nothing.
  EXPECT_TRUE(physics_.bodyCalls.empty());
  // The sensor's top and the box's bottom both lie at 0.5, so a call about the box may or may not
  // come; one about the bare body would fail.
  for (const auto& call : physics_.sensorCalls) EXPECT_EQ(call.second, &box);
  // The world must drop the body before this local goes out of scope. The checks above do not end
  // the test when they fail, so this line is still reached.
  world().removeRigidBody(&bare);
}

// Contact points that only touch (distances of 0 or more, within Bullet's contact threshold)
// report nothing, for sensors and bodies alike; once the objects sink into each other they do.
// The floor is a box, the others are balls at 0.01 from it.
TEST_F(ScenePhysicsDispatch, TouchingWithoutPenetrationReportsNothing) {
  QKCollisionOwner floor{nullptr, bodySlot(0)};
  QKCollisionOwner box{nullptr, bodySlot(1)};
  QKCollisionOwner sensorOwner{sensorSlot(0)};
  body(btVector3(0, 0, 0), 0, floor, 10, 5);
  btRigidBody* resting = body(btVector3(0, 2.01f, 0), 1, box, 9, 7, &ball_);
  // Adding a body gives it the world's gravity, so this has to follow the add; otherwise the ball
  // could sink during the step and close the gap of 0.01.
  resting->setGravity(btVector3(0, 0, 0));
  // The ball's near side is at x = 2.01 - 1 = 1.01, again 0.01 from the box, and the height of
  // -0.5 keeps it clear of the other ball.
  btPairCachingGhostObject* beside = sensor(btVector3(2.01f, -0.5f, 0), sensorOwner, 3, &ball_);
  frame();
  // Counting the manifolds that hold points proves the silence below comes from the distances and
  // not from a lack of contacts.
  int touchingManifolds = 0;
  for (int i = 0; i < world().getDispatcher()->getNumManifolds(); ++i) {
    const btPersistentManifold* manifold = world().getDispatcher()->getManifoldByIndexInternal(i);
    for (int c = 0; c < manifold->getNumContacts(); ++c) EXPECT_GE(manifold->getContactPoint(c).getDistance(), 0);
    if (manifold->getNumContacts() > 0) ++touchingManifolds;
  }
  ASSERT_EQ(touchingManifolds, 2) << "both pairs hold contact points";
  EXPECT_TRUE(physics_.bodyCalls.empty());
  EXPECT_TRUE(physics_.sensorCalls.empty());

  // Both balls now sink 0.1 into the floor box: 1.9 - 1 = 0.9 against its face at 1.
  resting->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 1.9f, 0)));
  beside->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(1.9f, -0.5f, 0)));
  frame();
  // The floor and the ball each hear of the other, while the sensor accounts for one call of its
  // own.
  EXPECT_EQ(physics_.bodyCalls.size(), 2u);
  ASSERT_EQ(physics_.sensorCalls.size(), 1u);
  EXPECT_EQ(physics_.sensorCalls[0].second, &floor);
}

}  // namespace
