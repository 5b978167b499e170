// The physics and collision components on entities in a scene's dynamics world: bodies of each
// type and their switches, the "Created" and "Collide" signals, and sensors that entities
// enter and leave.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/util/QKMathHelpers.h"
#include "components/ComponentsTestSupport.h"
#include "components/QKComponentCollision.h"
#include "components/QKComponentPhysics3D.h"
#include "components/QKComponentScenePhysics.h"
#include "components/QKCompound.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "model/QKFarValues.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLinker.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "support/LogCapture.h"
#include "support/SetAttribute.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityLinkerCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using componentstest::addPort;
using componentstest::portModel;
using componentstest::Recorder;
using modeltest::set;

// Tests build entities with spawn(), drive them with frame() and read the signals with
// takeJournal(). The model comes from body() or sensor(), and link() joins two entities. The
// entities are held in entities_, and the raw pointers the tests work with stay good until drop()
// or TearDown lets the entity go.
class PhysicsEntities : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model controller is a singleton, so models of an earlier test could still be found by
    // name or id.
    QKModelController::getInstance()->clear();
    installComponents();
  }
  void TearDown() override {
    // Joints go before the bodies they hold.
    for (auto& linker : linkers_) linker->removeConstraint();
    linkers_.clear();
    // The entities have to be destroyed while the world still exists, since their bodies and
    // sensors are in it. Emptying the list is not enough: the autorelease pool holds a reference
    // to what was created, so it is cleared before the world goes.
    entities_.clear();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    physics_.reset();
    installComponentContainerMaker(nullptr);
    installScenePhysicsWorldMaker(nullptr);
    QKModelController::getInstance()->clear();
    // The components' wrappers started a host.
    QKScriptController::destroyInstance();
  }

  // The cube reaches one unit from its centre along each axis, so two of them side by side touch
  // when their centres are 2 apart. Most distances in the tests below follow from that.
  static std::shared_ptr<QKModelComponentPhysics3D> body(const std::string& type, bool on = true) {
    std::shared_ptr<QKModelComponentPhysics3D> model = QKModelComponentPhysics3D::create();
    set<QKAttributeBool>(*model, "Physics", on);
    set<QKAttributeStringList>(*model, "Object Type", std::string(type));
    set<QKAttributeStringList>(*model, "Collision Shape", std::string("kCubeShape"));
    set<QKAttributeStringList>(*model, "Affected Asset", std::string("0"));
    return model;
  }
  // An empty zone with the same cube as body(). The code in "Affected Asset" decides what it
  // notices, and "0" takes everything.
  static std::shared_ptr<QKModelComponentCollision> sensor(const std::string& affected) {
    std::shared_ptr<QKModelComponentCollision> model = QKModelComponentCollision::create();
    set<QKAttributeBool>(*model, "Enabled", true);
    set<QKAttributeStringList>(*model, "Affected Asset", affected);
    set<QKAttributeStringList>(*model, "Collision Shape", std::string("kCubeShape"));
    return model;
  }

  // A new entity at `at` (model units) showing an asset with that component model, in the
  // world, its components initialised and started; a recorder named `name` hears the model's
  // "Created" and "Collide".
  QKEntityAssetCc* spawn(const std::string& name, const std::shared_ptr<QKModel>& component, const engine::Vec3& at) {
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    // The component model hangs below the asset, and the entity gets its component by showing that
    // asset.
    asset->addChild(component, true);
    QKModelController::getInstance()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> model = QKModelEntityAsset::create();
    model->setAsset(asset);
    model->setPosition(at);
    engine::RefPtr<QKEntityAssetCc> entity(QKEntityAssetCc::create(model, nullptr));
    // The world has to be set before onSpawn(), where the bodies are built.
    entity->setPhysicsWorld(physics_.get());
    std::shared_ptr<QKModelComponentScript> ears = portModel(name);
    QKBaseAttribute* heard = addPort(*ears, name, kConnectionInput);
    // Both outputs lead to the one input, so the journal doesn't tell them apart: either gives
    // "name.name true". A model that lacks one of the outputs is connected with the other alone.
    for (const char* output : {"Created", "Collide"}) {
      if (QKBaseAttribute* port = component->findAttribute(output)) port->connect(heard, true);
    }
    auto* recorder = new Recorder(&journal, name);
    recorder->setModel(ears);
    // The recorder goes in before the entity comes up, because "Created" is sent on the way;
    // adopted afterwards it would miss that signal.
    compound(*entity).adoptComponent(recorder);
    entity->onSpawn();
    entity->components().startComponents();
    entities_.push_back(entity);
    return entity.get();
  }
  static QKCompound& compound(QKEntityAssetCc& entity) { return static_cast<QKCompound&>(entity.components()); }
  template <class C>
  static C* component(QKEntityAssetCc* entity) {
    // The component under test is expected at the front of the container. The result is null if a
    // component of another class stands there.
    return dynamic_cast<C*>(compound(*entity).components().front());
  }
  // The scene's order: the entities with their components, the step, the contacts.
  void frame() {
    // The entities come first, so a node moved since the last frame can carry its kinematic body
    // or sensor along before the step. The contacts are handed out after the step, so signals go
    // out once Bullet has finished its own work.
    for (auto& entity : entities_) entity->update(1.0f / 60.0f);
    physics_->step(1.0f / 60.0f);
    physics_->dispatchContacts();
  }
  void moveTo(QKEntityAssetCc* entity, const engine::Vec3& at) {
    // Nodes live in scene units, so the model units of the tests are scaled up here.
    entity->setPosition3D(at * QKEntityCc::kSceneUnitsPerModelUnit);
  }
  // Lets the entity go (with the pool that still holds it).
  void drop(QKEntityAssetCc* entity) {
    for (auto it = entities_.begin(); it != entities_.end(); ++it) {
      if (it->get() == entity) {
        // Erasing invalidates the iterator, so the loop has to end right here.
        entities_.erase(it);
        break;
      }
    }
    // The pool may hold the last reference, and clearing it makes the entity end now and not at
    // some later time; the tests rely on the signals of its going being there when this returns.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
  }
  // The signals heard since the last call (the recorders' own life-cycle calls left out).
  std::vector<std::string> takeJournal() {
    std::vector<std::string> heard;
    // The exchange leaves the journal empty for the next call. A signal line has a space before
    // its value, and a line without one is a life-cycle call.
    for (std::string& line : std::exchange(journal, {})) {
      if (line.find(' ') != std::string::npos) heard.push_back(std::move(line));
    }
    return heard;
  }

  // A linker of that type and axis with its pivot at `pivot` (physics units) between a and b.
  QKEntityLinkerCc* link(const std::string& type, const std::string& axis, const engine::Vec3& pivot,
                         QKEntityAssetCc* a, QKEntityAssetCc* b) {
    std::shared_ptr<QKModelEntityLinker> model = QKModelEntityLinker::create();
    set<QKAttributeStringList>(*model, "Type", type);
    set<QKAttributeStringList>(*model, "Hinge Axis", axis);
    model->setPosition(pivot);
    engine::RefPtr<QKEntityLinkerCc> linker(QKEntityLinkerCc::create(model, nullptr));
    // The two entities have to be known before onSpawn(), which builds the joint between their
    // bodies.
    linker->setEntities(a, b);
    linker->onSpawn();
    linkers_.push_back(linker);
    return linker.get();
  }
  // The result is null for an entity whose physics component has no body; an entity without that
  // component at the front must not be passed.
  static btRigidBody* rigid(QKEntityAssetCc* entity) { return component<QKComponentPhysics3D>(entity)->rigidBody(); }

  std::vector<engine::RefPtr<QKEntityLinkerCc>> linkers_;
  // Each test has a world of its own, made without a scene.
  std::unique_ptr<QKComponentScenePhysics> physics_ = std::make_unique<QKComponentScenePhysics>(nullptr);
  std::vector<engine::RefPtr<QKEntityAssetCc>> entities_;
  // The recorders write here through a pointer, so it has to outlast the entities that carry them.
  std::vector<std::string> journal;
};

TEST_F(PhysicsEntities, CreatedIsSentEvenWithoutPhysics) {
  QKEntityAssetCc* off = spawn("off", body("kDynamic", false), engine::Vec3());
  QKEntityAssetCc* noShape = spawn(
      "noShape",
      [] {
        auto model = body("kDynamic");
        // This is not a shape kind the component knows, so no shape is built and the body is
        // missing for another reason than in the first entity.
        set<QKAttributeStringList>(*model, "Collision Shape", std::string("kBox"));
        return model;
      }(),
      engine::Vec3(10, 0, 0));
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"off.off true", "noShape.noShape true"}));
  // Both reasons have to lead to the same state: no body and the type "kDisabled", although the
  // models ask for "kDynamic".
  for (QKEntityAssetCc* entity : {off, noShape}) {
    auto* physics = component<QKComponentPhysics3D>(entity);
    EXPECT_EQ(physics->rigidBody(), nullptr);
    EXPECT_EQ(physics->type(), "kDisabled");
    // Without a body the switch is not even stored.
    physics->setEnabled(false);
    EXPECT_TRUE(physics->isEnabled());
  }
}

TEST_F(PhysicsEntities, BodyTypesGiveFlagsGroupsAndMasks) {
  struct PhysicsFlagCase {
    const char* type;
    int flags;
    int group;
    int mask;
    int disabledFlags;
  };
  // Bullet's default filter pairs two objects when each one's group shares a bit with the other's
  // mask. Dynamic with static gives 9 & 5 = 1 and 10 & 7 = 2, so they meet; static with static
  // gives 10 & 5 = 0, so they don't. A type that is not known is treated like "kStatic".
  const PhysicsFlagCase cases[] = {
      {"kDynamic", 0, 9, 7, 2},
      {"kKinematic", 3, 10, 5, 3},
      {"kStatic", 1, 10, 5, 3},
      {"kOther", 1, 10, 5, 3},
  };
  float x = 0;
  for (const PhysicsFlagCase& c : cases) {
    SCOPED_TRACE(c.type);
    // The bodies stand 10 apart, so none touches another.
    auto* physics = component<QKComponentPhysics3D>(spawn(c.type, body(c.type), engine::Vec3(x += 10, 0, 0)));
    btRigidBody* rigid = physics->rigidBody();
    ASSERT_NE(rigid, nullptr);
    EXPECT_EQ(rigid->getCollisionFlags(), c.flags);
    EXPECT_EQ(rigid->getBroadphaseHandle()->m_collisionFilterGroup, c.group);
    EXPECT_EQ(rigid->getBroadphaseHandle()->m_collisionFilterMask, c.mask);
    // Switching off changes the flags of the dynamic body alone, from 0 to 2, which is Bullet's
    // kinematic flag: it stays in the world but is no longer moved by forces.
    physics->setEnabled(false);
    EXPECT_EQ(rigid->getCollisionFlags(), c.disabledFlags);
    // Enabling again gives back what the type calls for (a kinematic body stays kinematic).
    physics->setEnabled(true);
    EXPECT_EQ(rigid->getCollisionFlags(), c.flags);
  }
}

TEST_F(PhysicsEntities, SwitchesMassAndDeactivation) {
  auto* dynamic = component<QKComponentPhysics3D>(spawn("dynamic", body("kDynamic"), engine::Vec3()));
  auto* still = component<QKComponentPhysics3D>(spawn("still", body("kStatic"), engine::Vec3(10, 0, 0)));
  // A negative mass is clamped to 0. Bullet keeps the inverse, so a mass of 2 reads as 0.5.
  dynamic->setMass(-3);
  EXPECT_EQ(dynamic->mass(), 0.0f);
  dynamic->setMass(2);
  EXPECT_FLOAT_EQ(dynamic->rigidBody()->getInvMass(), 0.5f);
  // A static body remembers the mass it is given, but its inverse stays 0, which in Bullet means
  // that nothing can push it.
  still->setMass(4);
  EXPECT_EQ(still->mass(), 4.0f);
  EXPECT_EQ(still->rigidBody()->getInvMass(), 0.0f);

  dynamic->disableDeactivation(true);
  // The switch works one way: Bullet's setActivationState() does not leave DISABLE_DEACTIVATION
  // again, and the false is expected to change nothing.
  dynamic->disableDeactivation(false);
  EXPECT_EQ(dynamic->rigidBody()->getActivationState(), DISABLE_DEACTIVATION);

  btRigidBody* rigid = dynamic->rigidBody();
  // Switching physics off takes the body out of the world, which shows in the missing broadphase
  // handle, but the body object is kept. The same pointer has to come back with its type when it
  // is switched on.
  dynamic->setPhysics(false);
  EXPECT_EQ(dynamic->type(), "kDisabled");
  EXPECT_EQ(rigid->getBroadphaseHandle(), nullptr);
  dynamic->setPhysics(true);
  EXPECT_EQ(dynamic->type(), "kDynamic");
  EXPECT_EQ(dynamic->rigidBody(), rigid);
  EXPECT_NE(rigid->getBroadphaseHandle(), nullptr);

  // A new type puts the body back with the flags and the group of that type.
  dynamic->setType("kStatic");
  EXPECT_EQ(rigid->getCollisionFlags(), 1);
  EXPECT_EQ(rigid->getBroadphaseHandle()->m_collisionFilterGroup, 10);
  dynamic->setAffectedAsset("kEnemy");
  // The filter is read from the broadphase handle, which is what Bullet pairs by, so a new name
  // has to reach a body that is already in the world.
  EXPECT_EQ(rigid->getBroadphaseHandle()->m_collisionFilterMask, 20);
  dynamic->setCollisionGroup("kCoin");
  EXPECT_EQ(rigid->getBroadphaseHandle()->m_collisionFilterGroup, 74);
  EXPECT_EQ(dynamic->collisionGroupName(), "kCoin");
}

TEST_F(PhysicsEntities, BodiesThatTouchAndPartSignalOnceEach) {
  spawn("floor", body("kStatic"), engine::Vec3(0, 0, 0));
  // The centres are 2.2 apart and the cubes touch at 2, so the box has 0.2 to fall before the
  // first contact.
  QKEntityAssetCc* box = spawn("box", body("kDynamic"), engine::Vec3(0, 2.2f, 0));
  // This throws away the "Created" signals, so that the lines below come from touching alone.
  takeJournal();
  for (int i = 0; i < 60; ++i) frame();
  std::vector<std::string> heard = takeJournal();
  // Which of the two bodies is told first is not part of the test, so the lines are sorted. The
  // touch lasts through many of the 60 frames and must still give one line for each side.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"box.box true", "floor.floor true"}));
  // The body's motion state carried the node down onto the floor (2 units above its centre).
  EXPECT_NEAR(box->getPosition3D().y, 2.0f * QKEntityCc::kSceneUnitsPerModelUnit, 5.0f);

  auto* physics = component<QKComponentPhysics3D>(box);
  physics->rigidBody()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 50, 0)));
  // With the linear factor at zero the lifted body hangs at y = 50 and gravity cannot bring it
  // back to the floor.
  physics->rigidBody()->setLinearFactor(btVector3(0, 0, 0));
  frame();
  frame();
  heard = takeJournal();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"box.box false", "floor.floor false"}));
}

// A body that goes while it touches another one ends the touch at once.
TEST_F(PhysicsEntities, TouchingEntityThatGoesSendsFalseAtOnce) {
  spawn("floor", body("kStatic"), engine::Vec3(0, 0, 0));
  // At 1.95 the cubes already overlap by 0.05, so a single frame is enough for the touch.
  QKEntityAssetCc* box = spawn("box", body("kDynamic"), engine::Vec3(0, 1.95f, 0));
  frame();
  takeJournal();
  drop(box);
  // No frame has run since the entity went, so the false comes from its going and not from the
  // next round of contacts. The frames after it must not send a second one.
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"floor.floor false"}));
  frame();
  frame();
  EXPECT_TRUE(takeJournal().empty());
}

TEST_F(PhysicsEntities, SensorReportsEnteringAndLeavingEntities) {
  QKEntityAssetCc* zone = spawn("zone", sensor("0"), engine::Vec3(0, 0, 0));
  QKEntityAssetCc* a = spawn("a", body("kKinematic"), engine::Vec3(10, 0, 0));
  QKEntityAssetCc* b = spawn("b", body("kKinematic"), engine::Vec3(-10, 0, 0));
  auto* trigger = component<QKComponentCollision>(zone);
  ASSERT_TRUE(trigger->isEnabled());
  takeJournal();

  // At 1.5 the two cubes overlap by 2 - 1.5 = 0.5, while at 10 they are far apart. The entities
  // are kinematic, so their bodies follow the nodes that the test moves.
  moveTo(a, engine::Vec3(1.5f, 0, 0));
  frame();
  moveTo(b, engine::Vec3(-1.5f, 0, 0));
  frame();
  // Each entity that enters sends its own true, even while another one is inside; the second one
  // is the last entered.
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"zone.zone true", "zone.zone true"}));
  EXPECT_EQ(trigger->lastEntered(), b);

  // Leaving is counted differently from entering: a false goes out when the last entity has left,
  // so this departure is silent.
  moveTo(a, engine::Vec3(10, 0, 0));
  frame();
  frame();
  EXPECT_TRUE(takeJournal().empty()) << "b still touches: nobody leaves";

  moveTo(b, engine::Vec3(-10, 0, 0));
  frame();
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"zone.zone false"}));
  EXPECT_TRUE(trigger->inside().empty());
  // With nobody inside, the last entered is forgotten as well.
  EXPECT_EQ(trigger->lastEntered(), nullptr);

  // An entity that goes while inside sends false at once.
  moveTo(a, engine::Vec3(1.5f, 0, 0));
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"zone.zone true"}));
  drop(a);
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"zone.zone false"}));
  frame();
  frame();
  EXPECT_TRUE(takeJournal().empty());
}

TEST_F(PhysicsEntities, SensorCodesThatTakeNothingKeepItOut) {
  auto* none = component<QKComponentCollision>(spawn("none", sensor("kNone"), engine::Vec3()));
  EXPECT_FALSE(none->isEnabled());
  // The ghost object exists in any case; a sensor that takes nothing is just not in the world.
  EXPECT_EQ(none->ghost()->getBroadphaseHandle(), nullptr);

  auto* all = component<QKComponentCollision>(spawn("all", sensor("0"), engine::Vec3(10, 0, 0)));
  ASSERT_NE(all->ghost()->getBroadphaseHandle(), nullptr);
  // Group 4 and mask 3 meet a dynamic body (9 & 3 = 1, 4 & 7 = 4) and a static one (10 & 3 = 2, 4
  // & 5 = 4). Another sensor gives 4 & 3 = 0, so two sensors don't pair.
  EXPECT_EQ(all->ghost()->getBroadphaseHandle()->m_collisionFilterGroup, 4);
  EXPECT_EQ(all->ghost()->getBroadphaseHandle()->m_collisionFilterMask, 3);
  all->setAffectedAsset("kNone");
  EXPECT_FALSE(all->isEnabled());
  EXPECT_EQ(all->ghost()->getBroadphaseHandle(), nullptr);
  // A code that takes something puts the sensor back without any call to switch it on, because it
  // was the code and not the switch that had kept it out.
  all->setAffectedAsset("kPath");
  EXPECT_TRUE(all->isEnabled());
  ASSERT_NE(all->ghost()->getBroadphaseHandle(), nullptr);
  EXPECT_EQ(all->ghost()->getBroadphaseHandle()->m_collisionFilterMask, 10);
  EXPECT_EQ(all->affectedAssetName(), "kPath");

  // Switched off by its input, a sensor stays off whatever its code becomes.
  QKBaseAttribute* enabled = all->model()->findAttribute("Enabled");
  // This is the switch itself. It is kept apart from the code, so a code that takes everything
  // cannot undo it.
  all->onBool(enabled, false);
  all->setAffectedAsset("kAll");
  EXPECT_FALSE(all->isEnabled());
}

TEST_F(PhysicsEntities, HingeOnYTurnsAboutTheWorldYAxisOnly) {
  QKEntityAssetCc* post = spawn("post", body("kStatic"), engine::Vec3(0, 0, 0));
  QKEntityAssetCc* door = spawn("door", body("kDynamic"), engine::Vec3(3, 0, 0));
  // The pivot lies halfway between the centres at 0 and 3, so the door's centre is 1.5 away from
  // it and has to stay at that distance.
  QKEntityLinkerCc* hinge = link("kHinge", "kY", engine::Vec3(1.5f, 0, 0), post, door);
  ASSERT_NE(hinge->constraint(), nullptr);
  EXPECT_EQ(hinge->linkedA(), post);
  EXPECT_EQ(hinge->linkedB(), door);
  component<QKComponentPhysics3D>(door)->setBodyGravity(btVector3(0, 0, 0));
  // The spin is given about all three axes on purpose: the hinge has to take away the x and z
  // parts and leave the one about y.
  component<QKComponentPhysics3D>(door)->setAngularVelocity(btVector3(2, 2, 2));
  for (int i = 0; i < 30; ++i) frame();
  const btTransform t = rigid(door)->getCenterOfMassTransform();
  const btQuaternion turn = t.getRotation();
  // The y part of the quaternion is the sine of half the angle, so 0.1 stands for a turn of more
  // than 11 degrees.
  EXPECT_GT(std::fabs(turn.y()), 0.1f) << "it turned";
  EXPECT_NEAR(turn.x(), 0.0f, 1e-2f);
  EXPECT_NEAR(turn.z(), 0.0f, 1e-2f);
  // Round the pivot at its distance, in the plane of the pivot.
  EXPECT_NEAR(t.getOrigin().y(), 0.0f, 1e-2f);
  EXPECT_NEAR((t.getOrigin() - btVector3(1.5f, 0, 0)).length(), 1.5f, 1e-2f);
  // The node follows its body.
  EXPECT_NEAR(door->getPosition3D().z, t.getOrigin().z() * QKEntityCc::kSceneUnitsPerModelUnit, 1e-2f);
}

TEST_F(PhysicsEntities, FixedJointKeepsTheRelativePose) {
  QKEntityAssetCc* a = spawn("a", body("kDynamic"), engine::Vec3(0, 10, 0));
  QKEntityAssetCc* b = spawn("b", body("kDynamic"), engine::Vec3(3, 10, 1));
  // The pose of b is taken in the frame of a. World positions would not do, since the pair falls
  // and turns as a whole.
  const btTransform before = rigid(a)->getCenterOfMassTransform().inverse() * rigid(b)->getCenterOfMassTransform();
  link("kFixed", "", engine::Vec3(), a, b);
  // Spinning one body alone loads the joint, which has to drag the other one along.
  component<QKComponentPhysics3D>(a)->setAngularVelocity(btVector3(0, 0, 1));
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_LT(rigid(a)->getCenterOfMassPosition().y(), 9.5f) << "they fell together";
  const btTransform after = rigid(a)->getCenterOfMassTransform().inverse() * rigid(b)->getCenterOfMassTransform();
  // The solver holds a joint approximately, so small drifts in distance and angle are allowed.
  EXPECT_NEAR((after.getOrigin() - before.getOrigin()).length(), 0.0f, 0.05f);
  EXPECT_NEAR(after.getRotation().angleShortestPath(before.getRotation()), 0.0f, 0.02f);
}

TEST_F(PhysicsEntities, MotorFollowsTheTypeNameAtOnce) {
  QKEntityAssetCc* a = spawn("a", body("kStatic"), engine::Vec3(0, 0, 0));
  QKEntityAssetCc* b = spawn("b", body("kDynamic"), engine::Vec3(3, 0, 0));
  QKEntityLinkerCc* linker = link("kHinge", "kZ", engine::Vec3(1.5f, 0, 0), a, b);
  linker->setMotorVelocity(3);
  linker->setMaxMotorImpulse(5);
  // The body is put to sleep by hand, so that the check below can tell whether the motor switch
  // woke it.
  rigid(b)->setActivationState(ISLAND_SLEEPING);
  linker->setMotorEnabled(true);
  EXPECT_TRUE(linker->isMotorEnabled());
  EXPECT_EQ(rigid(b)->getActivationState(), ACTIVE_TAG) << "switching the motor wakes the bodies";
  EXPECT_FLOAT_EQ(linker->motorVelocity(), 3);
  EXPECT_FLOAT_EQ(linker->maxMotorImpulse(), 5);

  btTypedConstraint* joint = linker->constraint();
  // The motor's values follow the type name at once and read as off and zero for a point joint,
  // although the Bullet constraint is still the old hinge.
  linker->setTypeName("kPoint");
  EXPECT_FALSE(linker->isMotorEnabled());
  EXPECT_EQ(linker->motorVelocity(), 0.0f);
  EXPECT_EQ(linker->maxMotorImpulse(), 0.0f);
  EXPECT_EQ(linker->constraint(), joint) << "the hinge stays until the joint is built again";
  rigid(b)->setActivationState(ISLAND_SLEEPING);
  // For a point joint the switch does nothing, and so the body is left asleep.
  linker->setMotorEnabled(true);
  EXPECT_EQ(rigid(b)->getActivationState(), ISLAND_SLEEPING);
  // The new type reaches Bullet here, when the joint is built again.
  linker->createConstraint();
  EXPECT_EQ(linker->constraint()->getConstraintType(), POINT2POINT_CONSTRAINT_TYPE);
}

TEST_F(PhysicsEntities, LinkerWithoutBodiesLinksNothing) {
  // The first entity has no body because its physics is off, and one missing body is enough to
  // leave the joint unbuilt.
  QKEntityAssetCc* a = spawn("a", body("kDynamic", false), engine::Vec3(0, 0, 0));
  QKEntityAssetCc* b = spawn("b", body("kDynamic"), engine::Vec3(3, 0, 0));
  QKEntityLinkerCc* linker = link("kPoint", "kX", engine::Vec3(), a, b);
  EXPECT_EQ(linker->constraint(), nullptr);
  EXPECT_EQ(linker->linkedA(), nullptr);
  // Removing is allowed without a joint, and it lets go of the two entities too.
  linker->removeConstraint();
  EXPECT_EQ(linker->entityA(), nullptr);
  EXPECT_EQ(linker->entityB(), nullptr);
  // An unknown type builds nothing either.
  QKEntityAssetCc* c = spawn("c", body("kDynamic"), engine::Vec3(6, 0, 0));
  EXPECT_EQ(link("kRope", "kX", engine::Vec3(), b, c)->constraint(), nullptr);
}

// A level-path section reports the entity its shape node stands under; only sensors for
// everything and for the path pair with it.
TEST_F(PhysicsEntities, SensorSeesTheLevelPathEntity) {
  QKEntityAssetCc* all = spawn("all", sensor("0"), engine::Vec3());
  QKEntityAssetCc* path = spawn("path", sensor("-5"), engine::Vec3());
  std::shared_ptr<QKModelAssetActor> still = QKModelAssetActor::create();
  still->addChild(body("kStatic"), true);
  QKModelController::getInstance()->addModel(still, QKModel::kAppend);
  // An asset's id as the code limits the sensor to entities of that asset. This one is switched on
  // and stands in the same place, yet must not notice the path.
  QKEntityAssetCc* forStatic = spawn("static", sensor(std::to_string(still->id())), engine::Vec3());
  ASSERT_TRUE(component<QKComponentCollision>(forStatic)->isEnabled());

  engine::RefPtr<QKEntityAssetCc> track(QKEntityAssetCc::create(QKModelEntityAsset::create(), nullptr));
  engine::RefPtr<engine::Node> section(engine::Node::create());
  track->addChild(section.get());
  // The record names just the node. The entity is found by going up from the section to the track,
  // which is its parent.
  QKCollisionOwner record{nullptr, nullptr, section.get()};
  // The box reaches 0.5 up from y = -1, so its top at -0.5 lies inside the sensors, which reach
  // down to -1.
  btBoxShape box(btVector3(3, 0.5f, 3));
  // The shape, the object and the record live on the stack, so the object has to leave the world
  // before the test returns.
  btCollisionObject floor;
  floor.setCollisionShape(&box);
  floor.setUserPointer(&record);
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
  physics_->dynamicsWorld().addCollisionObject(&floor, kPhysicsLevelPathGroup, kPhysicsLevelPathMask);
  takeJournal();
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"all.all true", "path.path true"}));
  EXPECT_EQ(component<QKComponentCollision>(all)->lastEntered(), track.get());
  EXPECT_EQ(component<QKComponentCollision>(path)->lastEntered(), track.get());
  EXPECT_TRUE(component<QKComponentCollision>(forStatic)->inside().empty());
  // Taken out of the world without any word to the sensors, the object has to be missed by them in
  // the frames that follow.
  physics_->dynamicsWorld().removeCollisionObject(&floor);
  frame();
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"all.all false", "path.path false"}));
}

TEST_F(PhysicsEntities, SensorFollowsItsNodeWithOrWithoutItsTurn) {
  std::shared_ptr<QKModelComponentCollision> fixedModel = sensor("0");
  set<QKAttributeBool>(*fixedModel, "Fixed Rotation", true);
  QKEntityAssetCc* fixed = spawn("fixed", fixedModel, engine::Vec3());
  QKEntityAssetCc* turning = spawn("turning", sensor("0"), engine::Vec3(10, 0, 0));
  // One quarter turn about y and one step of 50 scene units up, which is 1 model unit, are given
  // to both nodes.
  const engine::Quaternion quarter = quaternionFromEulerDegrees(0, 90, 0);
  for (QKEntityAssetCc* entity : {fixed, turning}) {
    entity->setRotationQuat(quarter);
    entity->setPosition3D(entity->getPosition3D() + engine::Vec3(0, 50, 0));
  }
  frame();
  const btTransform& still = component<QKComponentCollision>(fixed)->ghost()->getWorldTransform();
  const btTransform& turned = component<QKComponentCollision>(turning)->ghost()->getWorldTransform();
  EXPECT_NEAR(still.getOrigin().y(), 1.0f, 1e-4f);
  // The sensor with fixed rotation takes the new place but not the turn: w = 1 is the quaternion
  // of no rotation.
  EXPECT_NEAR(still.getRotation().w(), 1.0f, 1e-4f);
  EXPECT_NEAR(turned.getOrigin().x(), 10.0f, 1e-4f);
  // A quaternion and its negative are the same rotation, so the sign is left out of the
  // comparison.
  EXPECT_NEAR(std::fabs(turned.getRotation().y()), std::fabs(quarter.y), 1e-4f);
}

TEST_F(PhysicsEntities, SensorIgnoresItsOwnEntityAndOtherSensors) {
  std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
  std::shared_ptr<QKModelComponentCollision> own = sensor("0");
  // The sensor is added before the body, so it is the component at the front. Both sit on one
  // entity in the same place and overlap from the start.
  asset->addChild(own, true);
  asset->addChild(body("kKinematic"), true);
  QKModelController::getInstance()->addModel(asset, QKModel::kAppend);
  std::shared_ptr<QKModelEntityAsset> model = QKModelEntityAsset::create();
  model->setAsset(asset);
  engine::RefPtr<QKEntityAssetCc> both(QKEntityAssetCc::create(model, nullptr));
  both->setPhysicsWorld(physics_.get());
  both->onSpawn();
  // This entity is built without spawn(), as it has two components, and has to be put in the list
  // by hand for frame() to update it.
  entities_.push_back(both);
  QKEntityAssetCc* other = spawn("other", sensor("0"), engine::Vec3(0.5f, 0, 0));
  frame();
  frame();
  EXPECT_TRUE(component<QKComponentCollision>(both.get())->inside().empty());
  // The other sensor overlaps both the body and the sensor of that entity and must report the
  // entity once, for its body.
  EXPECT_TRUE(component<QKComponentCollision>(other)->inside().size() == 1u);
  EXPECT_EQ(*component<QKComponentCollision>(other)->inside().begin(), both.get());
}

TEST_F(PhysicsEntities, SetMeshKeepsTheMeshForAnUnknownName) {
  std::shared_ptr<QKModelMesh> rock = QKModelMesh::create();
  rock->setName("Rock");
  QKModelController::getInstance()->addModel(rock, QKModel::kAppend);
  auto* trigger = component<QKComponentCollision>(spawn("zone", sensor("0"), engine::Vec3()));
  trigger->setMesh("Rock");
  EXPECT_EQ(trigger->mesh, rock);
  // No mesh has this name, so the lookup fails and the earlier mesh has to stay rather than be
  // cleared.
  trigger->setMesh("Pebble");
  EXPECT_EQ(trigger->mesh, rock);
}

// A dynamic body moves its node from under another entity to the scene, where it stays put.
TEST_F(PhysicsEntities, NestedDynamicEntityKeepsItsWorldTransform) {
  std::shared_ptr<QKModelScene> sceneModel = QKModelScene::create();
  QKModelController::getInstance()->addModel(sceneModel, QKModel::kAppend);
  engine::RefPtr<QKScreenScene3D> scene(QKScreenScene3D::create(sceneModel));
  // The holder is moved, turned and scaled, so that the place, the turn and the size of the nested
  // node in the world all differ from its own values.
  std::shared_ptr<QKModelEntityAsset> holder = QKModelEntityAsset::create();
  holder->setPosition(engine::Vec3(1, 2, 3));
  holder->setRotation(engine::Vec3(0, 90, 0));
  set<QKAttributeVector3D>(*holder, "Scale", engine::Vec3(2, 2, 2));
  std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
  asset->addChild(body("kDynamic"), true);
  QKModelController::getInstance()->addModel(asset, QKModel::kAppend);
  std::shared_ptr<QKModelEntityAsset> nested = QKModelEntityAsset::create();
  nested->setAsset(asset);
  nested->setPosition(engine::Vec3(1, 0, 0));

  QKEntityAssetCc* parent = QKEntityAssetCc::create(holder, scene.get());
  scene->addChild(parent);
  QKEntityAssetCc* child = QKEntityAssetCc::create(nested, scene.get());
  parent->addChild(child);
  // This has to be read before onSpawn(), which takes the node from its parent and hangs it
  // directly under the scene.
  const engine::Mat4 before = child->getNodeToWorldTransform();
  child->setPhysicsWorld(physics_.get());
  child->onSpawn();
  EXPECT_EQ(child->getParent(), scene.get());
  const engine::Mat4 after = child->getNodeToWorldTransform();
  // All 16 numbers have to agree, so the turn and the doubled scale of the old parent must have
  // gone into the node itself.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(after.m[i], before.m[i], 1e-3f) << i;
  // The body starts where the node stands.
  const btVector3 origin = rigid(child)->getCenterOfMassPosition();
  // Elements 12 and 14 of the matrix are the x and z of the translation, in scene units; the body
  // counts in model units.
  EXPECT_NEAR(origin.x() * QKEntityCc::kSceneUnitsPerModelUnit, before.m[12], 1e-2f);
  EXPECT_NEAR(origin.z() * QKEntityCc::kSceneUnitsPerModelUnit, before.m[14], 1e-2f);

  // The entity goes while its scene stands, as the scene's own removal does it.
  child->removeFromParent();
  // These nodes are not in entities_, so TearDown would not end them in order. The child goes
  // first with its body, then the scene, and the world outlives both.
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  scene = nullptr;
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  engine::Director::destroyInstance();
}

// What scripts set reaches the body and reads back; without a body every setter does nothing
// and every getter reads zero.
TEST_F(PhysicsEntities, SettersReachTheBodyAndGettersReadItBack) {
  auto* moving = component<QKComponentPhysics3D>(spawn("moving", body("kDynamic"), engine::Vec3(0, 0, 0)));
  auto* off = component<QKComponentPhysics3D>(spawn("off", body("kDynamic", false), engine::Vec3(10, 0, 0)));
  // The same calls go to a component with a body and to one without, which has to take them
  // without effect.
  for (QKComponentPhysics3D* physics : {moving, off}) {
    physics->setBodyGravity(btVector3(0, 0, 0));
    physics->setLinearVelocity(btVector3(2, 0, -4));
    physics->setAngularVelocity(btVector3(0, 1, 0));
    physics->setFriction(0.25f);
    physics->setRestitution(0.75f);
    physics->setLinearFactor(btVector3(1, 0, 1));
    physics->setAngularFactor(btVector3(0, 1, 0));
  }
  EXPECT_EQ(moving->linearVelocity(), btVector3(2, 0, -4));
  EXPECT_EQ(moving->angularVelocity(), btVector3(0, 1, 0));
  EXPECT_EQ(moving->bodyGravity(), btVector3(0, 0, 0));
  EXPECT_EQ(moving->linearFactor(), btVector3(1, 0, 1));
  EXPECT_EQ(moving->rigidBody()->getAngularFactor(), btVector3(0, 1, 0));
  EXPECT_FLOAT_EQ(moving->friction(), 0.25f);
  EXPECT_FLOAT_EQ(moving->restitution(), 0.75f);
  // Half a second at (2, 0, -4) from the origin, gravity off.
  const btVector3 ahead = moving->predictedPosition(0.5f);
  // The place is start plus velocity times time: 0 + 2 * 0.5 = 1 along x and 0 - 4 * 0.5 = -2
  // along z.
  EXPECT_NEAR(ahead.x(), 1.0f, 1e-4f);
  EXPECT_NEAR(ahead.y(), 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.z(), -2.0f, 1e-4f);
  frame();
  // One step of 1/60 s at speed 2 moves the body by 2 / 60, about 0.033; the linear factor leaves
  // x free.
  EXPECT_NEAR(moving->rigidBody()->getCenterOfMassPosition().x(), 2.0f / 60.0f, 1e-4f);
  moving->clearVelocities();
  EXPECT_EQ(moving->linearVelocity(), btVector3(0, 0, 0));
  EXPECT_EQ(moving->angularVelocity(), btVector3(0, 0, 0));

  ASSERT_EQ(off->rigidBody(), nullptr);
  EXPECT_EQ(off->linearVelocity(), btVector3(0, 0, 0));
  EXPECT_EQ(off->bodyGravity(), btVector3(0, 0, 0));
  EXPECT_EQ(off->linearFactor(), btVector3(0, 0, 0));
  EXPECT_EQ(off->friction(), 0.0f);
  EXPECT_EQ(off->predictedPosition(1.0f), btVector3(0, 0, 0));
  off->clearVelocities();
  off->syncBodyFromNode();
  // Neither the sync nor the rebuild may make a body for a component whose physics is off.
  off->rebuildShape();
  EXPECT_EQ(off->rigidBody(), nullptr);
}

// A script that moves the node of a dynamic entity hands the place to the body; without the
// sync the next step would put the node back where the body is.
TEST_F(PhysicsEntities, SyncBodyFromNodeMovesTheBodyToTheNode) {
  QKEntityAssetCc* entity = spawn("box", body("kDynamic"), engine::Vec3(0, 0, 0));
  auto* physics = component<QKComponentPhysics3D>(entity);
  physics->setBodyGravity(btVector3(0, 0, 0));
  entity->setRotationQuat(quaternionFromEulerDegrees(0, 90, 0));
  moveTo(entity, engine::Vec3(5, 1, 0));
  // The place and the turn of the node go to the body, scaled from scene units to physics units: 5
  // * 50 = 250 becomes 5 again.
  physics->syncBodyFromNode();
  const btTransform& placed = physics->rigidBody()->getWorldTransform();
  EXPECT_NEAR(placed.getOrigin().x(), 5.0f, 1e-4f);
  EXPECT_NEAR(placed.getOrigin().y(), 1.0f, 1e-4f);
  // For a quarter turn the y part is the sine of 45 degrees, the square root of 0.5.
  EXPECT_NEAR(std::fabs(placed.getRotation().y()), std::sqrt(0.5f), 1e-4f);
  frame();
  EXPECT_NEAR(entity->getPosition3D().x, 5.0f * QKEntityCc::kSceneUnitsPerModelUnit, 1e-2f);
  EXPECT_NEAR(entity->getPosition3D().y, 1.0f * QKEntityCc::kSceneUnitsPerModelUnit, 1e-2f);

  moveTo(entity, engine::Vec3(-5, 0, 0));
  // The node was moved without a sync, so the step writes the body's place over it and the -5 is
  // lost.
  frame();
  EXPECT_NEAR(entity->getPosition3D().x, 5.0f * QKEntityCc::kSceneUnitsPerModelUnit, 1e-2f)
      << "unsynced, the body brings the node back";
}

// A new shape replaces the body's while it rests on another body and keeps stepping; a kind
// that builds nothing takes the body out of the world until a shape comes back.
TEST_F(PhysicsEntities, RebuildShapeSwapsTheBodysShape) {
  spawn("floor", body("kStatic"), engine::Vec3(0, 0, 0));
  QKEntityAssetCc* entity = spawn("box", body("kDynamic"), engine::Vec3(0, 2, 0));
  auto* physics = component<QKComponentPhysics3D>(entity);
  btRigidBody* rigid = physics->rigidBody();
  for (int i = 0; i < 10; ++i) frame();
  // Bullet keeps the inverse of the inertia, so a larger shape shows as a smaller number.
  const btScalar boxInertia = rigid->getInvInertiaDiagLocal().x();

  // A Bullet shape is centred on its body, so an offset needs a compound around it. The height
  // does not change: the floor's top at 1 plus the half edge of 1 gives 2.
  physics->shapePosition = engine::Vec3(0.5f, 0, 0);
  physics->rebuildShape();
  EXPECT_TRUE(rigid->getCollisionShape()->isCompound());
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_NEAR(rigid->getCenterOfMassPosition().y(), 2.0f, 0.05f) << "the compound rests on the floor";

  physics->shapeKind = "kSphereShape";
  physics->shapePosition = engine::Vec3();
  // The scale of 2 makes a sphere of radius 2. With the offset back at zero it is used directly
  // and not inside a compound.
  physics->shapeScale = engine::Vec3(2, 2, 2);
  physics->rebuildShape();
  ASSERT_EQ(rigid->getCollisionShape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
  EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(rigid->getCollisionShape())->getRadius(), 2.0f);
  EXPECT_LT(rigid->getInvInertiaDiagLocal().x(), boxInertia) << "the inertia follows the larger shape";
  for (int i = 0; i < 30; ++i) frame();
  // The body was at 2 when the sphere replaced the cube, so it started 1 deep in the floor and had
  // to be pushed out to 1 + 2 = 3.
  EXPECT_NEAR(rigid->getCenterOfMassPosition().y(), 3.0f, 0.1f) << "the sphere rests on the floor";

  physics->shapeKind = "kBox";
  physics->rebuildShape();
  // The body object stays, but without a shape and out of the world, so the frame below has to run
  // without touching it.
  EXPECT_EQ(rigid->getCollisionShape(), nullptr);
  EXPECT_EQ(rigid->getBroadphaseHandle(), nullptr);
  EXPECT_EQ(physics->type(), "kDisabled");
  // Without a shape the body cannot come back, and a mass only is stored.
  physics->setPhysics(true);
  EXPECT_EQ(physics->type(), "kDisabled");
  physics->setMass(3);
  EXPECT_EQ(physics->mass(), 3.0f);
  frame();

  physics->shapeKind = "kCubeShape";
  physics->rebuildShape();
  physics->setPhysics(true);
  EXPECT_EQ(physics->type(), "kDynamic");
  ASSERT_NE(rigid->getBroadphaseHandle(), nullptr);
  // The mass of 3 stored while the body had no shape takes effect now that it has one again.
  EXPECT_FLOAT_EQ(rigid->getInvMass(), 1.0f / 3.0f);
  frame();
}

// A sensor whose kind built nothing stays out of the world with its switch on; a rebuild with a
// shape puts it in, and a rebuild while in keeps it there with the new shape.
TEST_F(PhysicsEntities, SensorRebuildShapeBringsItIn) {
  std::shared_ptr<QKModelComponentCollision> model = sensor("0");
  set<QKAttributeStringList>(*model, "Collision Shape", std::string("kBox"));
  auto* trigger = component<QKComponentCollision>(spawn("zone", model, engine::Vec3()));
  // The switch and the presence in the world are separate: the sensor counts as enabled although
  // it has no shape to be there with.
  EXPECT_TRUE(trigger->isEnabled());
  EXPECT_EQ(trigger->ghost()->getBroadphaseHandle(), nullptr);
  trigger->shapeKind = "kCubeShape";
  // Because the switch is on, the rebuild alone brings the sensor in, with the filter that its
  // code calls for.
  trigger->rebuildShape();
  ASSERT_NE(trigger->ghost()->getBroadphaseHandle(), nullptr);
  EXPECT_EQ(trigger->ghost()->getBroadphaseHandle()->m_collisionFilterMask, 3);
  trigger->shapeKind = "kSphereShape";
  trigger->rebuildShape();
  ASSERT_NE(trigger->ghost()->getBroadphaseHandle(), nullptr);
  EXPECT_EQ(trigger->ghost()->getCollisionShape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
  // The sphere reaches to x = 1 and the visitor begins at 0.5, so they overlap at once. This shows
  // that the sensor still works with the replaced shape.
  spawn("visitor", body("kKinematic"), engine::Vec3(1.5f, 0, 0));
  takeJournal();
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"zone.zone true"}));
}

// A model whose place, size or mass lies beyond what Bullet holds gets no body, its entity
// stays where the model put it, and one line names the model; the bodies beside it step on.
TEST_F(PhysicsEntities, AnEntityBeyondWhatTheWorldHoldsGetsNoBodyAndItsModelIsNamed) {
  // One row puts one thing out of range, and "what" is the word the log line has to use for it.
  struct FarCase {
    const char* name;
    engine::Vec3 at;
    engine::Vec3 scale;
    float mass;
    const char* what;
  };
  const FarCase cases[] = {
      {"far place", engine::Vec3(1e20f, 0, 0), engine::Vec3(1, 1, 1), 1.0f, "position"},
      {"far down", engine::Vec3(0, -3e38f, 0), engine::Vec3(1, 1, 1), 1.0f, "position"},
      {"far and near", engine::Vec3(5, 2e7f, -2e7f), engine::Vec3(1, 1, 1), 1.0f, "position"},
      {"huge box", engine::Vec3(0, 0, 0), engine::Vec3(1e20f, 1, 1), 1.0f, "size"},
      {"flat box", engine::Vec3(0, 0, 0), engine::Vec3(1, -3e38f, 1), 1.0f, "size"},
      {"heavy box", engine::Vec3(0, 0, 0), engine::Vec3(1, 1, 1), 3e38f, "mass"},
  };
  // This body stays through all the rows, to show that a refused neighbour does not spoil the
  // steps of the world they share.
  QKEntityAssetCc* near = spawn("near", body("kDynamic"), engine::Vec3(0, 0, 0));
  for (const FarCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<QKModelComponentPhysics3D> model = body("kDynamic");
    set<QKAttributeVector3D>(*model, "Scale", c.scale);
    set<QKAttributeFloat>(*model, "Mass", c.mass);
    // The capture has to begin before the spawn, which is when the line is written.
    LogCapture log;
    QKEntityAssetCc* far = spawn(c.name, model, c.at);
    EXPECT_EQ(rigid(far), nullptr);
    const std::vector<std::string> lines = log.lines();
    // More than one line fails the test too, and the assertion guards the access to the first one.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("(id " + std::to_string(far->model()->id()) + ")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::string("its ") + c.what + " lies beyond"), std::string::npos) << lines[0];
    // The refused entity is still in the list and is updated with the others, so being without a
    // body has to hold up in the frames as well.
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_NE(rigid(near), nullptr);
    EXPECT_TRUE(std::isfinite(rigid(near)->getWorldTransform().getOrigin().y()));
    drop(far);
  }
  // Just within: a body at the bound.
  QKEntityAssetCc* edge = spawn("edge", body("kDynamic"), engine::Vec3(QKWorldBounds::kFarthest, 0, 0));
  // The bound itself still belongs to the allowed range.
  ASSERT_NE(rigid(edge), nullptr);
}

// A node moved beyond what Bullet holds (by a script, or under a parent so moved), or a shape
// made too large or placed too far, leaves the body as it was: a kinematic body does not follow
// its node there, a dynamic one does not take the node's place, a rebuild keeps the old shape.
// One line names the model; the body stays finite through 100 steps.
TEST_F(PhysicsEntities, ANodeOrShapeBeyondWhatTheWorldHoldsLeavesTheBodyAsItWas) {
  const float nan = std::nanf("");
  struct FarCase {
    const char* name;
    const char* type;
    engine::Vec3 moveTo;  // model units; (0, 0, 0) keeps the node
    engine::Vec3 shapeScale;
    engine::Vec3 shapePosition;
    const char* what;
  };
  const FarCase cases[] = {
      {"kinematic moved far", "kKinematic", engine::Vec3(0, 1e30f, 0), engine::Vec3(1, 1, 1), engine::Vec3(),
       "position"},
      {"kinematic moved to NaN", "kKinematic", engine::Vec3(nan, 0, 0), engine::Vec3(1, 1, 1), engine::Vec3(),
       "position"},
      {"dynamic synced far", "kDynamic", engine::Vec3(-3e8f, 0, 0), engine::Vec3(1, 1, 1), engine::Vec3(), "position"},
      {"huge shape", "kDynamic", engine::Vec3(), engine::Vec3(1, 1e30f, 1), engine::Vec3(), "size"},
      {"NaN shape", "kKinematic", engine::Vec3(), engine::Vec3(nan, 1, 1), engine::Vec3(), "size"},
      {"far shape offset", "kDynamic", engine::Vec3(), engine::Vec3(1, 1, 1), engine::Vec3(0, 0, 1e30f), "position"},
  };
  for (const FarCase& c : cases) {
    SCOPED_TRACE(c.name);
    QKEntityAssetCc* entity = spawn(c.name, body(c.type), engine::Vec3(0, 5, 0));
    // Named apart from the models of other tests, which may have had the same ids.
    entity->model()->setName(c.name);
    auto* physics = component<QKComponentPhysics3D>(entity);
    btRigidBody* rigidBody = rigid(entity);
    ASSERT_NE(rigidBody, nullptr);
    // The place is copied, not referenced, so the comparison after the change is against the old
    // value. The shape is compared by its address, as a rebuild would bring another object.
    const btVector3 place = rigidBody->getWorldTransform().getOrigin();
    const btCollisionShape* shape = rigidBody->getCollisionShape();
    LogCapture log;
    // A NaN compares unequal to everything, so the row that moves to NaN takes this branch too.
    if (c.moveTo != engine::Vec3()) {
      moveTo(entity, c.moveTo);
      physics->syncBodyFromNode();
    } else {
      physics->shapeScale = c.shapeScale;
      physics->shapePosition = c.shapePosition;
      physics->rebuildShape();
      EXPECT_EQ(rigidBody->getCollisionShape(), shape);
    }
    EXPECT_EQ(rigidBody->getWorldTransform().getOrigin(), place);
    // The kinematic rows are refused again in frame after frame, since their nodes stay far away,
    // and still one line in all is allowed.
    for (int i = 0; i < 100; ++i) frame();
    const btVector3 after = rigidBody->getWorldTransform().getOrigin();
    EXPECT_TRUE(std::isfinite(after.x()) && std::isfinite(after.y()) && std::isfinite(after.z()));
    // The dynamic bodies go on falling during these steps, so the limit is loose and just rules
    // out a jump towards the refused place.
    EXPECT_LT(after.length(), 1000.0f);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(lines.size(), 1u);
    // An empty log must not stop the row here: the checks below then fail on an empty text, and
    // the entity is still dropped.
    const std::string line = lines.empty() ? std::string() : lines[0];
    EXPECT_NE(line.find("(id " + std::to_string(entity->model()->id()) + ")"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("its ") + c.what + " lies beyond"), std::string::npos) << line;
    drop(entity);
  }
}

// What a script sets of a body beyond what Bullet holds (a velocity, the body's own gravity)
// leaves the body's own, and one line names the entity's model; the body steps on.
TEST_F(PhysicsEntities, AVelocityOrGravityBeyondWhatTheWorldHoldsLeavesTheBodysOwn) {
  // The setter and its getter are held as member pointers, so one loop can put the three
  // properties through the same values.
  struct SetterCase {
    const char* name;
    void (QKComponentPhysics3D::*set)(const btVector3&);
    btVector3 (QKComponentPhysics3D::*get)() const;
    const char* what;
  };
  const SetterCase setters[] = {
      {"linear", &QKComponentPhysics3D::setLinearVelocity, &QKComponentPhysics3D::linearVelocity, "velocity"},
      {"angular", &QKComponentPhysics3D::setAngularVelocity, &QKComponentPhysics3D::angularVelocity, "velocity"},
      {"gravity", &QKComponentPhysics3D::setBodyGravity, &QKComponentPhysics3D::bodyGravity, "gravity"},
  };
  // The values exceed the range on a different axis each, and one is NaN, so a check of a single
  // axis or a plain greater-than would not catch them all.
  const btVector3 far[] = {btVector3(1e20f, 0, 0), btVector3(0, -3e38f, 0), btVector3(0, 0, 2e7f),
                           btVector3(std::nanf(""), 0, 0)};
  const btVector3 own(2, 0, -4);
  for (const SetterCase& c : setters) {
    SCOPED_TRACE(c.name);
    QKEntityAssetCc* entity = spawn(c.name, body("kDynamic"), engine::Vec3(0, 0, 0));
    QKComponentPhysics3D* physics = component<QKComponentPhysics3D>(entity);
    // A model is named once in the process: by a name of its own.
    const std::string name = std::string("Far ") + c.name + " setter";
    entity->model()->setName(name);
    LogCapture log;
    // The body's own value is set again before each refused one, so the getter has to return
    // exactly (2, 0, -4) and neither zero nor a clamped number.
    for (const btVector3& value : far) {
      (physics->*c.set)(own);
      (physics->*c.set)(value);
      const btVector3 kept = (physics->*c.get)();
      EXPECT_TRUE(kept == own) << kept.x() << ", " << kept.y() << ", " << kept.z();
    }
    frame();
    EXPECT_TRUE(std::isfinite(rigid(entity)->getWorldTransform().getOrigin().length()));
    const std::vector<std::string> lines = log.lines();
    // Four refusals in a row give one line, since a model is named just once.
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("the model \"" + name + "\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::string("its ") + c.what + " lies beyond"), std::string::npos) << lines[0];
    drop(entity);
  }
}

}  // namespace
