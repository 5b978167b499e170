// The physics script classes ("Physics World", "Linker", "ComponentPhysics3D",
// "ComponentCollision") on a real script host, in a running 3D scene: a floor with a crate
// falling onto it inside a sensor, and two static boxes stacked away from them.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <string>

#include "components/QKComponentCollision.h"
#include "components/QKComponentPhysics3D.h"
#include "components/QKCompound.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "screens/ScreensTestSupport.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptModelHandles.h"
#include "scriptclasses/QKScriptClasses.h"
#include "scriptclasses/QKScriptComponentCollisionClass.h"
#include "scriptclasses/QKScriptComponentPhysics3DClass.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptLinkerClass.h"
#include "scriptclasses/QKScriptPhysicsWorldClass.h"
#include "scriptclasses/QKScriptSceneClass.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityLinkerCc.h"
#include "world3d/QKScenePhysics.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using screenstest::set;

// Kept at file level because Bullet takes a plain function pointer as its tick callback, which can
// carry no captured state. A test sets it to zero before the frame it counts.
int physicsScriptTicks = 0;
// Bullet calls this once for each internal step, so the count is the number of substeps and not
// the number of frames.
void countPhysicsScriptTick(btDynamicsWorld*, btScalar) { ++physicsScriptTicks; }

// Gives the failure messages the whole captured log, one line to a row.
std::string physicsScriptLog(const LogCapture& capture) {
  std::string text;
  for (const std::string& line : capture.lines()) text += line + "\n";
  return text;
}

// SetUp only builds the models; nothing runs until a test calls open(), so a test can add models
// of its own first. The bodies stand in three groups along x: floor, crate and sensor at 0, two
// static boxes at 10, and two dynamic boxes at -10 and -7.
class PhysicsScripts : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, as the code below already uses its controller().
    screenstest::ScreensTest::SetUp();
    // The old host is dropped, the world, component and script classes are installed, and only
    // then is a new host started. The calls keep this order.
    QKScriptController::destroyInstance();
    installWorld3d();
    installComponents();
    installScriptClasses();
    scripttest::startHost(scripttest::playerResources());
    model = QKModelScene::create();
    set<QKAttributeString>(*model, "Name", "Yard");
    controller()->addModel(model, QKModel::kAppend);
    // Only the floor's asset is kept, because tests hand it to scripts as a query filter and as a
    // sensor's affected asset. The other results are not needed.
    floorAsset = bodyEntity("Floor", "kStatic", engine::Vec3(0, 0, 0));
    // The crate starts at y 4 with the floor at 0 and the sensor at 2.5 between them, so its fall
    // takes it into the sensor and onto the floor.
    bodyEntity("Crate", "kDynamic", engine::Vec3(0, 4, 0));
    sensorEntity("Gate", engine::Vec3(0, 2.5f, 0));
    // Base and Top share x 10, so one vertical ray there meets both, while a small sphere at the
    // origin reaches neither.
    bodyEntity("Base", "kStatic", engine::Vec3(10, 0, 0));
    bodyEntity("Top", "kStatic", engine::Vec3(10, 3, 0));
    // Loose and Hanger lie 3 units apart and are the pair the linker tests join, with the joint at
    // their midpoint, x -8.5.
    bodyEntity("Loose", "kDynamic", engine::Vec3(-10, 0, 0));
    bodyEntity("Hanger", "kDynamic", engine::Vec3(-7, 0, 0));
  }
  void TearDown() override {
    // The scene is taken down while the services and makers are still installed. They are
    // process-wide, so they are then reset for other tests, and the script host goes last.
    screenstest::ScreensTest::TearDown();
    QKScreen3DServices::install(nullptr);
    installComponentContainerMaker(nullptr);
    installScenePhysicsWorldMaker(nullptr);
    QKScriptController::destroyInstance();
  }

  // The name and the component go on the asset, while the position goes on an entity that refers
  // to it. Scripts still find the entity by the asset's name. The asset is returned, not the
  // entity.
  std::shared_ptr<QKModelAssetActor> entityOfAsset(const std::string& name, const engine::Vec3& at,
                                                   const std::shared_ptr<QKModelComponent>& component) {
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    asset->setName(name);
    asset->addChild(component, true);
    // The asset is registered with the controller as well as referred to by the entity, which is
    // itself added only to the scene model.
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    entity->setPosition(at);
    model->addChild(entity, true);
    return asset;
  }
  // An entity at `at` (model units) of a new asset with a cube body of that type.
  std::shared_ptr<QKModelAssetActor> bodyEntity(const std::string& name, const std::string& type,
                                                const engine::Vec3& at) {
    std::shared_ptr<QKModelComponentPhysics3D> body = QKModelComponentPhysics3D::create();
    set<QKAttributeBool>(*body, "Physics", true);
    set<QKAttributeStringList>(*body, "Object Type", type);
    set<QKAttributeStringList>(*body, "Collision Shape", std::string("kCubeShape"));
    // The entry "0" is what scripts read back as 'kAll'; the shared shape test checks this for
    // both body and sensor.
    set<QKAttributeStringList>(*body, "Affected Asset", std::string("0"));
    return entityOfAsset(name, at, body);
  }
  // An entity with a cube sensor that takes every asset.
  void sensorEntity(const std::string& name, const engine::Vec3& at) {
    // This entity has a collision component and no physics component, so world queries list it
    // under sensors and not under bodies.
    std::shared_ptr<QKModelComponentCollision> sensor = QKModelComponentCollision::create();
    set<QKAttributeBool>(*sensor, "Enabled", true);
    set<QKAttributeStringList>(*sensor, "Affected Asset", std::string("0"));
    set<QKAttributeStringList>(*sensor, "Collision Shape", std::string("kCubeShape"));
    entityOfAsset(name, at, sensor);
  }

  // Opens the scene and names its objects for the scripts: s the scene, w its world, and for
  // each entity its "Entity" object under its name in lower case.
  QKScreenScene3D* open() {
    // Navigation needs frames to take effect, so two are run before the current scene is asked
    // for. These frames also step the world.
    transitions()->navigate(model);
    frames(2);
    auto* scene = dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
    // Null means that no 3D scene became current. Callers must check for it, as the script names
    // below are then not set.
    if (scene == nullptr) return nullptr;
    EXPECT_TRUE(scripttest::setGlobal("s", scene->jsObject()));
    // The short names are used throughout: b is the crate's physics component and g is the sensor,
    // the gate's first component. They are script globals and keep pointing at the same components
    // after those are removed.
    EXPECT_TRUE(scripttest::run("var w = s.physicsWorld(); var floor = s.find('Floor')[0], crate = "
                                "s.find('Crate')[0], gate = s.find('Gate')[0], base = s.find('Base')[0], top = "
                                "s.find('Top')[0], loose = s.find('Loose')[0], hanger = s.find('Hanger')[0]; "
                                "var b = crate.physics(), g = gate.components()[0];")
                    .ok);
    return scene;
  }
  // The floor's asset as an "Asset Model" object, the global floorAsset.
  void nameFloorAsset() {
    QKScriptController* host = QKScriptController::getInstance();
    // SpiderMonkey creates objects in the current realm, so the host's realm is entered before the
    // asset object is made. The realm is left again when the function returns.
    JSAutoRealm realm(host->context(), host->globalObject());
    EXPECT_TRUE(scripttest::setGlobal("floorAsset", jsNewAssetModel(host->context(), floorAsset)));
  }
  // Borrows the Bullet world of an open scene; scene must not be null. The result is null when the
  // scene's physics is absent or not a QKScenePhysics.
  static QKDiscreteDynamicsWorld* worldOf(QKScreenScene3D* scene) {
    auto* physics = dynamic_cast<QKScenePhysics*>(scene->physicsWorld());
    return physics != nullptr ? &physics->dynamicsWorld() : nullptr;
  }

  // As value is read only when ok is true, a failing row leaves it empty and names the expected
  // error in logLine. A succeeding row may ask for a log line too.
  struct PhysicsScriptCase {
    const char* script;
    bool ok;
    const char* value;    // the result as a string, when ok
    const char* logLine;  // a fragment the log must hold, or empty
  };
  // Runs the rows in order against the same world without stepping a frame between them. A row
  // therefore sees what earlier rows set, and values just written are not changed by gravity or
  // contacts. Failures do not stop the run.
  void runCases(const PhysicsScriptCase* begin, const PhysicsScriptCase* end) {
    for (const PhysicsScriptCase* row = begin; row != end; ++row) {
      SCOPED_TRACE(row->script);
      jsFlushRepeatedErrors();  // each row's lines written, not counted as another row's repeats
      // Cleared after the flush and not before it, so that lines the flush writes for earlier rows
      // are not searched for this one.
      log.clear();
      const scripttest::ScriptRun run = scripttest::run(row->script);
      EXPECT_EQ(run.ok, row->ok) << physicsScriptLog(log);
      if (row->ok) {
        EXPECT_EQ(run.value, row->value);
      }
      if (*row->logLine != '\0') {
        EXPECT_TRUE(log.containsFragment(row->logLine)) << physicsScriptLog(log);
      }
    }
  }

  std::shared_ptr<QKModelScene> model;
  std::shared_ptr<QKModelAssetActor> floorAsset;
  LogCapture log;
};

// A filter may be left out or be a mask name, an asset object or an entity. A number, null and a
// plain object are refused as invalid, so null does not stand for no filter.
TEST_F(PhysicsScripts, WorldQueriesReadTheirFiltersAndFindComponents) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  // Must come before the table, as several rows use the global floorAsset.
  nameFloorAsset();
  // The ray from y 10 to -10 at x 10 meets Top at 3 and Base at 0; the names are sorted because
  // the row does not rely on the order of hits. Substeps are compared with a tolerance because 2.7
  // has no exact float, while 0.5 and 0.25 do.
  const PhysicsScriptCase cases[] = {
      {"w.checkSphereCollision({x: 0, y: 40, z: 0}, 0.5)", true, "false", ""},
      {"w.checkSphereCollision({x: 0, y: 0, z: 0}, 0.5)", true, "true", ""},
      // A floor is no coin; the asset and entity filters take only their own objects.
      {"w.checkSphereCollision({x: 0, y: 0, z: 0}, 0.5, 'kCoin')", true, "false", ""},
      {"w.checkSphereCollision({x: 0, y: 0, z: 0}, 0.5, floorAsset)", true, "true", ""},
      {"w.checkSphereCollision({x: 10, y: 0, z: 0}, 0.5, floorAsset)", true, "false", ""},
      {"w.checkSphereCollision({x: 0, y: 0, z: 0}, 0.5, floor)", true, "true", ""},
      {"w.checkSphereCollision({x: 0, y: 0, z: 0}, 0.5, base)", true, "false", ""},
      // "kAll" names no mask: the default one, the same as no filter.
      {"var a = w.getSphereCollisions({x: 0, y: 0, z: 0}, 0.5), k = w.getSphereCollisions({x: 0, y: 0, z: 0}, 0.5, "
       "'kAll'); [a.bodies.length > 0, a.bodies.length == k.bodies.length, a.bodies.every(function (o, i) { return o "
       "=== k.bodies[i]; }), a.sensors.length == k.sensors.length].join()",
       true, "true,true,true,true", ""},
      {"w.getSphereCollisions({x: 0, y: 0, z: 0}, 0.5).bodies[0] === floor.physics()", true, "true", ""},
      {"w.getSphereCollisions({x: 0, y: 2.5, z: 0}, 0.5).sensors[0] === g", true, "true", ""},
      // A position that is no object is the origin.
      {"w.checkSphereCollision(5, 0.5)", true, "true", ""},
      {"var r = w.rayTest({x: 10, y: 10, z: 0}, {x: 10, y: -10, z: 0}); r.bodies.map(function (h) { return "
       "h.object.parentEntity().name(); }).sort().join()",
       true, "Base,Top", ""},
      {"var r = w.rayTest({x: 10, y: 10, z: 0}, {x: 10, y: -10, z: 0}); r.bodies[0].hitPoint.y != "
       "r.bodies[1].hitPoint.y",
       true, "true", ""},
      {"w.checkSphereCollision({x: 0, y: 0, z: 0}, 0.5, 3)", false, "", "invalid filter"},
      {"w.getSphereCollisions({x: 0, y: 0, z: 0}, 0.5, null)", false, "", "invalid filter"},
      {"w.rayTest({x: 0, y: 0, z: 0}, {x: 0, y: 1, z: 0}, {})", false, "", "invalid filter"},
      {"w.rayTest({x: 0, y: 10, z: 0})", false, "", "expecting 3 arguments. from, to, filter:optional"},
      {"w.checkSphereCollision({x: 0, y: 0, z: 0})", false, "",
       "expecting 2 arguments. position, radius, filter:optional"},
      {"w.setTimeWarp(0.5); w.setTimeStep(0.25); [w.timeWarp(), w.timeStep()].join()", true, "0.5,0.25", ""},
      {"w.setSubSteps(2.7); Math.abs(w.subSteps() - 2.7) < 1e-6", true, "true", ""},
      {"w.timeWarp(1)", false, "", "expecting 0 arguments"},
      {"w.setSubSteps()", false, "", "expecting 1 argument - steps"},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST_F(PhysicsScripts, SubStepsAreTruncatedWhenTheWorldSteps) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  QKDiscreteDynamicsWorld* world = worldOf(scene);
  ASSERT_NE(world, nullptr);
  // The warp of 10 stretches the frame's time so that the substep limit, and not the time due,
  // decides how many steps are taken.
  ASSERT_TRUE(scripttest::run("w.setTimeWarp(10); w.setSubSteps(2.7)").ok);
  // The world keeps the fraction. It is dropped only when the world steps, so the frame below
  // takes 2 steps, neither 3 nor a rounded 2.7.
  EXPECT_FLOAT_EQ(world->maxSubSteps, 2.7f);
  // Set only now, so that the frames run by open() are not counted.
  world->setInternalTickCallback(countPhysicsScriptTick);
  physicsScriptTicks = 0;
  frames(1);
  EXPECT_EQ(physicsScriptTicks, 2);
  // The world lives on until TearDown, so the callback is taken off once the count is checked.
  world->setInternalTickCallback(nullptr);
}

// Follows one linker through its life: settings stored without a joint, a weld built by init(), a
// change to a hinge that takes effect at the next init(), and removal.
TEST_F(PhysicsScripts, LinkerStoresItsSettingsUntilInitBuildsTheJoint) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scripttest::run("var l = s.createLinker()").ok);
  // A borrowed pointer to the native linker, used to look at the Bullet joint behind the script
  // object. It is valid only until the linker is removed near the end of the test.
  auto* linker = jsNativeOf<QKEntityLinkerCc>(scripttest::globalObjectNamed("l"), QKScriptClassId::kLinker);
  ASSERT_NE(linker, nullptr);
  frames(1);
  // The wrong call to createLinker returns undefined, which join() turns into an empty string,
  // hence ",after". A hinge axis given as a number becomes 0,0,0, so the next row sets the z axis,
  // which the hinge built later uses. The joint appears only with init() in the row that names
  // both entities.
  const PhysicsScriptCase unbound[] = {
      {"l.entityA()", true, "null", ""},
      // A wrong count is logged and the script goes on, without a linker.
      {"var none = s.createLinker(1); [none, 'after'].join()", true, ",after", "expecting 0 arguments"},
      {"Linker.entityLinkers(loose).length", true, "0", ""},
      {"l.setEntities(loose, {})", false, "", "null reference"},
      {"l.setEntities(loose)", false, "", "expecting 2 argument - entityA, entityB"},
      {"Linker.entityLinkers({})", false, "", "null reference"},
      {"l.setPosition({x: -8.5, y: 0, z: 0}); var p = l.position(); [p.x, p.y, p.z].join()", true, "-8.5,0,0", ""},
      {"l.setHingeAxis(7); var a = l.hingeAxis(); [a.x, a.y, a.z].join()", true, "0,0,0", ""},
      {"l.setHingeAxis({x: 0, y: 0, z: 1}); l.setType('kFixed'); l.type()", true, "kFixed", ""},
      {"l.setEntities(loose, hanger); l.init(); [l.entityA() === loose, l.entityB() === hanger].join()", true,
       "true,true", ""},
      {"Linker.entityLinkers(hanger)[0] === l", true, "true", ""},
  };
  runCases(std::begin(unbound), std::end(unbound));
  ASSERT_NE(linker->constraint(), nullptr);
  // The fixed type is built as Bullet's six degrees of freedom joint, so that is the type to
  // expect for a weld.
  EXPECT_EQ(linker->constraint()->getConstraintType(), D6_CONSTRAINT_TYPE);

  // The type is only stored: the joint stays until init builds a new one, and the weld has no
  // motor to drive meanwhile.
  ASSERT_TRUE(scripttest::run("l.setType('kHinge'); l.setPosition({x: -9, y: 0, z: 0})").ok);
  // The script now reads kHinge while Bullet still has the weld. Stored type and live joint may
  // differ until init() is called again.
  EXPECT_EQ(linker->constraint()->getConstraintType(), D6_CONSTRAINT_TYPE);
  // On a weld the motor calls succeed without effect: the script goes on, and the motor reads back
  // as off with velocity 0.
  const scripttest::ScriptRun weld =
      scripttest::run("l.enableMotor(1); l.setMotorVelocity(2); [l.isMotorEnabled(), l.motorVelocity()].join()");
  ASSERT_TRUE(weld.ok);
  EXPECT_EQ(weld.value, "false,0");
  // init() builds the hinge from the stored type, position and axis. The motor values are set
  // after it, as they belong to the joint and the weld kept none of those given earlier.
  const PhysicsScriptCase hinge[] = {
      {"l.type()", true, "kHinge", ""},
      {"l.init(); l.enableMotor(1); l.setMotorVelocity(2); l.setMaxMotorImpulse(3); [l.isMotorEnabled(), "
       "l.motorVelocity(), l.maxMotorImpulse()].join()",
       true, "true,2,3", ""},
      {"l.enableMotor(0); l.isMotorEnabled()", true, "false", ""},
      {"l.enableMotor()", false, "", "expecting 1 arguments - bool"},
      {"l.type(1)", false, "", "expecting 0 arguments"},
  };
  runCases(std::begin(hinge), std::end(hinge));
  ASSERT_NE(linker->constraint(), nullptr);
  EXPECT_EQ(linker->constraint()->getConstraintType(), HINGE_CONSTRAINT_TYPE);

  // Once the linker is gone, its handle only answers isRemoved.
  ASSERT_TRUE(scripttest::run("l.remove(); l.isRemoved()").ok);
  frames(2);
  // The native pointer taken above must not be used from here on. The hanger no longer lists the
  // linker, and a Linker made by script with new never had a native one, so it fails in the same
  // way.
  const PhysicsScriptCase gone[] = {
      {"l.isRemoved()", true, "true", ""},
      {"l.type()", false, "", "null reference"},
      {"Linker.entityLinkers(hanger).length", true, "0", ""},
      {"new Linker().type()", false, "", "null reference"},
  };
  runCases(std::begin(gone), std::end(gone));
}

// The body and the sensor take the same rows, so a change to a shape method has to hold for both
// components.
TEST_F(PhysicsScripts, SharedShapeNativesStoreUnscaledForBothComponents) {
  // The mesh is in the controller before the scene opens, so scripts can find it by name. A second
  // way in, the global rock below, passes it as an object.
  std::shared_ptr<QKModelMesh> rock = QKModelMesh::create();
  rock->setName("Rock");
  controller()->addModel(rock, QKModel::kAppend);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  {
    // The braces end the realm before the scripts run; it is needed only while the mesh object is
    // created.
    QKScriptController* host = QKScriptController::getInstance();
    JSAutoRealm realm(host->context(), host->globalObject());
    ASSERT_TRUE(scripttest::setGlobal("rock", jsNewMeshModel(host->context(), rock)));
  }
  for (const char* name : {"b", "g"}) {
    SCOPED_TRACE(name);
    // The alias x lets one table serve both components. It is a global var, so the second pass
    // simply assigns it again.
    ASSERT_TRUE(scripttest::run(std::string("var x = ") + name).ok);
    // The order matters for the mesh rows: an unknown name leaves null at first, but after 'Rock'
    // was set it leaves Rock in place. Rotations are rounded because they come back with a small
    // float error. The last successful setShapePosition is 1,2,3, which is read natively below.
    const PhysicsScriptCase cases[] = {
        {"x.setShapeRotation(10, 20, 30); var r = x.shapeRotation(); [r.x, r.y, r.z].map(Math.round).join()", true,
         "10,20,30", ""},
        {"x.setShapeRotation({x: 10, y: 20, z: 30}); Math.round(x.shapeRotation().z)", true, "30", ""},
        {"x.setShapePosition({x: 1, y: 2, z: 3}); var a = x.shapePosition(); x.setShapePosition(1, 2, 3); var c = "
         "x.shapePosition(); [a.x, a.y, a.z, c.x, c.y, c.z].join()",
         true, "1,2,3,1,2,3", ""},
        {"x.setShapeScale(2, 3, 4); var c = x.shapeScale(); [c.x, c.y, c.z].join()", true, "2,3,4", ""},
        {"x.shapeType()", true, "kCubeShape", ""},
        {"x.setShapeType('kSphereShape'); x.shapeType()", true, "kSphereShape", ""},
        {"x.setMesh('No Such Mesh'); x.mesh()", true, "null", ""},
        // By name and as a "Mesh Model" object; an unknown name keeps the mesh.
        {"x.setMesh('Rock'); x.setMesh('No Such Mesh'); x.mesh() !== null", true, "true", ""},
        // Anything but a "Mesh Model" object is a name: null is the name "null".
        {"x.setMesh(null); x.mesh() !== null", true, "true", ""},
        {"x.setMesh(rock); x.mesh() !== null", true, "true", ""},
        {"x.affectedAsset()", true, "kAll", ""},
        {"x.setAffectedAsset('kEnemy'); x.affectedAsset()", true, "kEnemy", ""},
        {"x.parentEntity() === (x === b ? crate : gate)", true, "true", ""},
        {"x.setAffectedAsset(null)", false, "", "asset cannot be null"},
        {"x.setShapePosition(1, 2)", false, "", "expecting 1 or 3 arguments - Vec3 or x,y,z"},
        {"x.setShapeRotation()", false, "", "expecting 1 or 3 arguments - Vec3 or x,y,z"},
        {"x.setActive()", false, "", "expecting 1 argument - boolean"},
        {"x.mesh(1)", false, "", "expecting 0 arguments"},
    };
    runCases(std::begin(cases), std::end(cases));
  }
  // The native is fetched as QKComponent, the type used for both classes here, and dynamic_cast
  // then checks which component it really is.
  auto* body = dynamic_cast<QKComponentPhysics3D*>(
      jsNativeOf<QKComponent>(scripttest::globalObjectNamed("b"), QKScriptClassId::kComponentPhysics3D));
  auto* sensor = dynamic_cast<QKComponentCollision*>(
      jsNativeOf<QKComponent>(scripttest::globalObjectNamed("g"), QKScriptClassId::kComponentCollision));
  ASSERT_NE(body, nullptr);
  ASSERT_NE(sensor, nullptr);
  // The last mesh set was the object rock, so both components must hold that very model and not a
  // copy of it.
  EXPECT_EQ(body->mesh, rock);
  EXPECT_EQ(sensor->mesh, rock);
  // The field holds the 3 the script gave, although the shape scale on z is 4 at this point.
  // Scaling must not be applied on the way into the field.
  EXPECT_FLOAT_EQ(body->shapePosition.z, 3.0f) << "unscaled";
}

TEST_F(PhysicsScripts, BodyNativesDriveTheRigidBody) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  // An unknown type is refused and leaves kDynamic in place. Collision group and gravity are put
  // back once read. Switching the floor's physics off reads as kDisabled, yet switching it on
  // again gives kStatic, so the former type is remembered.
  const PhysicsScriptCase cases[] = {
      {"b.type()", true, "kDynamic", ""},
      {"b.setType('kFoo')", false, "", "uknown type"},
      {"b.type()", true, "kDynamic", ""},
      // The angular factor reads as the linear one.
      {"b.setAngularFactor(0, 1, 0); var f = b.angularFactor(); [f.x, f.y, f.z].join()", true, "1,1,1", ""},
      {"b.setLinearFactor(1, 0, 1); var f = b.linearFactor(); [f.x, f.y, f.z].join()", true, "1,0,1", ""},
      {"b.setLinearFactor(1, 1, 1); b.setLinearVelocity(1, 2, 3); var v = b.linearVelocity(); [v.x, v.y, "
       "v.z].join()",
       true, "1,2,3", ""},
      {"b.setAngularVelocity(0, 2, 0); b.angularVelocity().y", true, "2", ""},
      {"b.clearVelocities(); var v = b.linearVelocity(); [v.x, v.y, v.z].join()", true, "0,0,0", ""},
      {"b.setFriction(0.25); b.setRestitution(0.5); [b.friction(), b.restitution()].join()", true, "0.25,0.5", ""},
      {"b.setGravity(0, -2, 0); b.gravity().y", true, "-2", ""},
      {"b.setMass(2); b.mass()", true, "2", ""},
      {"b.collisionGroup()", true, "kNone", ""},
      {"b.setCollisionGroup('kCoin'); b.collisionGroup()", true, "kCoin", ""},
      {"b.setCollisionGroup('kNone'); b.setGravity(0, -10, 0); b.isPhysics()", true, "true", ""},
      {"Math.abs(b.predictedPosition(0).y - crate.worldPosition().y) < 0.01", true, "true", ""},
      {"floor.physics().setPhysics(false); floor.physics().type()", true, "kDisabled", ""},
      {"floor.physics().setPhysics(true); floor.physics().type()", true, "kStatic", ""},
      {"b.setLinearVelocity(1, 2)", false, "", "expecting 3 arguments - x,y,z velocity"},
      {"b.setAngularFactor(1)", false, "", "expecting 3 argument - x,y,z"},
      {"b.setType()", false, "", "expecting 1 argument - string"},
      {"b.collisionData(1, 2)", false, "", "expecting 0 or 1 arguments - entity[optional]"},
      {"b.hasCollision({})", false, "", "null reference"},
      {"new ComponentPhysics3D().type()", false, "", "null reference"},
  };
  runCases(std::begin(cases), std::end(cases));
}

// A number a script hands to Bullet outside what it holds (base/QKWorldBounds.h) is a script
// error naming the call, and the call changes nothing: the crate keeps its place, velocity and
// settings, and every body stays finite through 100 steps. Values within hold as before.
TEST_F(PhysicsScripts, NumbersOutsideWhatBulletHoldsAreRefusedNamingTheCall) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  // The calls refused below need live objects to act on. The motor rows use a hinge with its motor
  // on, because a weld ignores motor calls anyway, and Top is made kinematic before scripts try to
  // move it.
  ASSERT_TRUE(scripttest::run("var l = s.createLinker(); l.setEntities(loose, hanger); l.setType('kHinge'); "
                              "l.setPosition({x: -8.5, y: 0, z: 0}); l.setHingeAxis({x: 0, y: 0, z: 1}); l.init(); "
                              "l.enableMotor(1); top.physics().setType('kKinematic')")
                  .ok);
  frames(30);
  auto* crate = dynamic_cast<QKComponentPhysics3D*>(
      jsNativeOf<QKComponent>(scripttest::globalObjectNamed("b"), QKScriptClassId::kComponentPhysics3D));
  ASSERT_NE(crate, nullptr);
  // The loop reads the crate through this one pointer, so it also depends on a refused call not
  // replacing the rigid body.
  btRigidBody* body = crate->rigidBody();
  ASSERT_NE(body, nullptr);
  // call is the method name the error must begin with, so a refusal raised under another method's
  // name fails the row.
  struct Refused {
    const char* script;
    const char* call;
  };
  // Besides huge values, NaN and infinity, some finite ones are out of range by meaning: a
  // restitution of -1, and a mass of 1e-30, whose inverse would be 1e30. Vec3 and x,y,z forms are
  // both tried on the shape setters, as are both ends of a ray.
  const Refused refused[] = {
      {"crate.setPosition(1e30, 0, 0)", "setPosition"},
      {"crate.setPosition(0, NaN, 0)", "setPosition"},
      {"top.setPosition(0, -1e30, 0)", "setPosition"},
      {"top.setPosition(Infinity, 0, 0)", "setPosition"},
      {"crate.setScale(1e30, 1, 1)", "setScale"},
      {"crate.setScale(1, NaN, 1)", "setScale"},
      {"b.setLinearFactor(1e30, 1, 1)", "setLinearFactor"},
      {"b.setAngularFactor(1, NaN, 1)", "setAngularFactor"},
      {"b.setLinearVelocity(0, 1e30, 0)", "setLinearVelocity"},
      {"b.setAngularVelocity(NaN, 0, 0)", "setAngularVelocity"},
      {"b.setGravity(0, -1e30, 0)", "setGravity"},
      {"s.setGravity(0, NaN, 0)", "setGravity"},
      {"b.setRestitution(1e30)", "setRestitution"},
      {"b.setRestitution(-1)", "setRestitution"},
      {"b.setFriction(NaN)", "setFriction"},
      {"b.setMass(NaN)", "setMass"},
      {"b.setMass(1e-30)", "setMass"},
      {"b.setMass(Infinity)", "setMass"},
      {"b.setShapeScale(1e30, 1, 1)", "setShapeScale"},
      {"b.setShapeScale({x: 1, y: NaN, z: 1})", "setShapeScale"},
      {"b.setShapePosition(0, 1e30, 0)", "setShapePosition"},
      {"b.setShapePosition({x: NaN, y: 0, z: 0})", "setShapePosition"},
      {"b.setShapeRotation(NaN, 0, 0)", "setShapeRotation"},
      {"l.setMotorVelocity(1e30)", "setMotorVelocity"},
      {"l.setMotorVelocity(NaN)", "setMotorVelocity"},
      {"l.setMaxMotorImpulse(1e30)", "setMaxMotorImpulse"},
      {"l.setMaxMotorImpulse(NaN)", "setMaxMotorImpulse"},
      {"l.setPosition({x: NaN, y: 0, z: 0})", "setPosition"},
      {"l.setHingeAxis({x: 0, y: 0, z: 1e30})", "setHingeAxis"},
      {"w.rayTest({x: 0, y: 1e30, z: 0}, {x: 0, y: -10, z: 0})", "rayTest"},
      {"w.rayTest({x: 0, y: 10, z: 0}, {x: NaN, y: -10, z: 0})", "rayTest"},
      {"w.checkSphereCollision({x: 1e30, y: 0, z: 0}, 0.5)", "checkSphereCollision"},
      {"w.checkSphereCollision({x: 0, y: 0, z: 0}, NaN)", "checkSphereCollision"},
      {"w.getSphereCollisions({x: 0, y: NaN, z: 0}, 0.5)", "getSphereCollisions"},
      {"w.getSphereCollisions({x: 0, y: 0, z: 0}, 1e30)", "getSphereCollisions"},
  };
  for (const Refused& row : refused) {
    SCOPED_TRACE(row.script);
    jsFlushRepeatedErrors();
    log.clear();
    // Bullet's getters return references into the live body, so the values are copied here; a
    // reference would compare the body with itself after the call.
    const btVector3 place = body->getWorldTransform().getOrigin();
    const btVector3 velocity = body->getLinearVelocity();
    const btVector3 factor = body->getLinearFactor();
    const float restitution = body->getRestitution();
    const float inverseMass = body->getInvMass();
    const engine::Vec3 shapeScale = crate->shapeScale;
    const scripttest::ScriptRun run = scripttest::run(row.script);
    // A refusal has to stop the script with an error, not just log one and go on.
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(log.containsFragment(std::string(row.call) + ": a value outside what the physics world holds"))
        << physicsScriptLog(log);
    // Exact comparison works because no frame runs between the copies and the checks, so only the
    // call itself could change anything. A NaN that got through would fail too, as it equals
    // nothing, not even itself.
    EXPECT_EQ(body->getWorldTransform().getOrigin(), place);
    EXPECT_EQ(body->getLinearVelocity(), velocity);
    EXPECT_EQ(body->getLinearFactor(), factor);
    EXPECT_EQ(body->getRestitution(), restitution);
    EXPECT_EQ(body->getInvMass(), inverseMass);
    EXPECT_EQ(crate->shapeScale, shapeScale);
  }
  // Shape and joint are built again from their stored settings. A bad number that had been stored
  // without reaching Bullet would be picked up here and show in the frames that follow.
  ASSERT_TRUE(scripttest::run("b.rebuildShape(); l.init()").ok);
  frames(100);
  for (const char* name : {"crate", "top", "loose", "hanger"}) {
    SCOPED_TRACE(name);
    // The test is written as less than 1000 so that NaN fails as well: any comparison with it is
    // false. predictedPosition(0) looks no time ahead, which gives the body's present place.
    const scripttest::ScriptRun place = scripttest::run(
        std::string("var p = ") + name + ".physics().predictedPosition(0), v = " + name +
        ".physics().linearVelocity(); [p.x, p.y, p.z, v.x, v.y, v.z].every(function (n) { return Math.abs(n) < "
        "1000; })");
    ASSERT_TRUE(place.ok);
    EXPECT_EQ(place.value, "true");
  }

  // Values within, up to the bound, still hold.
  const PhysicsScriptCase held[] = {
      {"top.setPosition(10, 1e7, 0); top.position().y", true, "10000000", ""},
      {"crate.setPosition(0, 4, 0); crate.setScale(1, 1, 1); crate.position().y", true, "4", ""},
      {"b.setLinearFactor(1, 1e7, 1); b.linearFactor().y", true, "10000000", ""},
      {"b.setLinearFactor(1, 1, 1); b.setRestitution(0); b.setFriction(1e7); [b.restitution(), "
       "b.friction()].join()",
       true, "0,10000000", ""},
      {"b.setMass(1e-6); Math.abs(b.mass() - 1e-6) < 1e-12", true, "true", ""},
      {"b.setMass(-2); b.mass()", true, "0", ""},
      {"b.setMass(3); b.mass()", true, "3", ""},
      {"b.setShapeScale(0, 0, 0); b.setShapePosition(0, -1e7, 0); b.setShapeRotation(1e7, 0, 0); b.setShapeScale(1, "
       "1, 1); b.setShapePosition(0, 0, 0); b.shapeScale().x",
       true, "1", ""},
      {"l.setMotorVelocity(-1e7); l.setMaxMotorImpulse(0); l.setHingeAxis({x: 0, y: 0, z: 1}); l.motorVelocity()", true,
       "-10000000", ""},
      {"w.rayTest({x: 10, y: 1e7, z: 0}, {x: 10, y: -1e7, z: 0}).bodies.length > 0", true, "true", ""},
      {"w.checkSphereCollision({x: 0, y: 0, z: 0}, 1e7)", true, "true", ""},
      {"s.setGravity(0, -1e7, 0); s.setGravity(0, -10, 0); s.gravity().y", true, "-10", ""},
  };
  runCases(std::begin(held), std::end(held));
}

// Looks at the crate before it lands, at rest on the floor, and after its removal.
TEST_F(PhysicsScripts, CollisionDataListsTheTouchingEntitiesWithImpulses) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  // Without contact the two forms differ: collisionData() gives an empty list, while
  // collisionData(entity) gives null. Scripts have to test for null before reading the points.
  const PhysicsScriptCase before[] = {
      {"JSON.stringify(b.collisionData())", true, "[]", ""},
      {"b.collisionData(floor)", true, "null", ""},
      {"b.hasCollision(floor)", true, "false", ""},
  };
  runCases(std::begin(before), std::end(before));
  // Long enough for the crate to fall from y 4 and settle on the floor inside the sensor.
  frames(90);
  // The entry's keys and their order are fixed by the row that joins them, and totalImpulse is the
  // sum over the points. The normal's y is tested as 1 or -1, so the row does not depend on which
  // of the two bodies it points away from.
  const PhysicsScriptCase resting[] = {
      {"var d = b.collisionData(); [d.length, d[0].entity === floor, d[0].collisionPoints.length > 0].join()", true,
       "1,true,true", ""},
      {"var r = b.collisionData(floor); var sum = 0; r.collisionPoints.forEach(function (p) { sum += p.impulse; }); "
       "[Object.keys(r).join(), Object.keys(r.collisionPoints[0]).join(), r.totalImpulse > 0, Math.abs(sum - "
       "r.totalImpulse) < 1e-9].join()",
       true, "entity,collisionPoints,totalImpulse,impulse,position,normal,true,true", ""},
      {"Math.abs(Math.abs(b.collisionData(floor).collisionPoints[0].normal.y) - 1) < 1e-3", true, "true", ""},
      {"b.collisionData(base)", true, "null", ""},
      {"b.hasCollision(floor)", true, "true", ""},
      {"JSON.stringify(top.physics().collisionData())", true, "[]", ""},
      {"b.collisionData({})", false, "", "null reference"},
      // The crate came to rest inside the sensor.
      {"[g.collisionObject() === crate, g.collisionEntity() === crate].join()", true, "true,true", ""},
  };
  runCases(std::begin(resting), std::end(resting));
  // Once the crate is gone the sensor names nothing.
  ASSERT_TRUE(scripttest::run("crate.remove()").ok);
  // The removal is not complete until frames have run, and the sensor is asked only after that.
  frames(2);
  const scripttest::ScriptRun afterCrate = scripttest::run("g.collisionObject()");
  ASSERT_TRUE(afterCrate.ok);
  // The sensor must not go on returning the removed crate: the script gets null, here as the text
  // "null".
  EXPECT_EQ(afterCrate.value, "null");
}

TEST_F(PhysicsScripts, SensorFollowsTheAffectedAssetScriptsGiveIt) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  // The global floorAsset has to exist before the rows that give it to the sensor.
  nameFloorAsset();
  // affectedAsset() returns what was set: an object for an asset, a name for a mask. The object
  // works directly as a query filter, matching the floor at 0 and not Base at 10. Since no frame
  // runs between rows, 'kNone' takes the sensor out of the queries at once.
  const PhysicsScriptCase cases[] = {
      {"w.getSphereCollisions({x: 0, y: 2.5, z: 0}, 0.5).sensors.length", true, "1", ""},
      {"g.setAffectedAsset(floorAsset); var a = g.affectedAsset(); [typeof a, w.checkSphereCollision({x: 0, y: 0, "
       "z: 0}, 0.5, a), w.checkSphereCollision({x: 10, y: 0, z: 0}, 0.5, a)].join()",
       true, "object,true,false", ""},
      // "kNone" takes the sensor out of the world.
      {"g.setAffectedAsset('kNone'); [g.affectedAsset(), w.getSphereCollisions({x: 0, y: 2.5, z: 0}, "
       "0.5).sensors.length].join()",
       true, "kNone,0", ""},
      {"g.setAffectedAsset(5)", false, "", "asset cannot be null"},
      {"g.setAffectedAsset({})", false, "", "asset cannot be null"},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST_F(PhysicsScripts, DestroyedComponentsAnswerOnlyIsRemoved) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  // Removal is deferred. Later in the same script the sensor still reports false and the crate's
  // body still gives its type, so a script may finish its work with both.
  const PhysicsScriptCase cases[] = {
      {"g.isRemoved()", true, "false", ""},
      {"gate.removeComponent(g); crate.remove(); [g.isRemoved(), b.type()].join()", true, "false,kDynamic", ""},
  };
  runCases(std::begin(cases), std::end(cases));
  frames(2);
  // allFail calls each method on the prototype without arguments and wants "null reference" from
  // it. Methods that need arguments must therefore check for the lost component before they count
  // arguments. The empty name given for b exempts nothing. The counts 18 and 45 change whenever an
  // enumerable method is added or removed, and must be updated with it.
  const PhysicsScriptCase gone[] = {
      {"g.isRemoved()", true, "true", ""},
      {"function allFail(o, except) { return Object.keys(Object.getPrototypeOf(o)).filter(function (n) { return n "
       "!= except; }).every(function (n) { try { o[n](); return false; } catch (e) { return String(e).indexOf('null "
       "reference') >= 0; } }); } [allFail(g, 'isRemoved'), allFail(b, '')].join()",
       true, "true,true", ""},
      {"Object.keys(ComponentCollision.prototype).length + ',' + Object.keys(ComponentPhysics3D.prototype).length",
       true, "18,45", ""},
  };
  runCases(std::begin(gone), std::end(gone));
}

}  // namespace
