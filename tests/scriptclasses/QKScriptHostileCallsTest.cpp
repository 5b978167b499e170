// Scripts that go wrong against the native classes of a running scene: every method of every
// class called with wrong arguments, values read through getters that throw, and removal hooks
// that touch the entity that goes.
#include <gtest/gtest.h>

#include <string>

#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelLights.h"
#include "script/host/QKScriptFrame.h"
#include "scriptclasses/ScriptSceneTestSupport.h"
#include "support/HostileNatives.h"
#include "support/SetAttribute.h"

namespace {

using scriptscenetest::ScriptCase;

class HostileScripts : public scriptscenetest::ScriptSceneTest {
 protected:
  // "Walker": a cube "Body", a sprite animation "Walk" without frames, a sensor, a dynamic body, a
  // trail and the script; a sun, a point light "Lamp" and a spot light "Beam" beside it.
  void addWalker(const std::string& script) {
    std::shared_ptr<QKModelComponentAnimation> walk = QKModelComponentAnimation::create();
    walk->setName("Walk");
    std::shared_ptr<QKModelComponentPhysics3D> body = QKModelComponentPhysics3D::create();
    modeltest::set<QKAttributeBool>(*body, "Physics", true);
    modeltest::set<QKAttributeStringList>(*body, "Object Type", std::string("kDynamic"));
    entityWith("Walker", {modelOf(cubeMesh()), walk, QKModelComponentCollision::create(), body,
                          QKModelComponentTrail::create(), scriptModel("Brain", script)});
    scene->addChild(QKModelLightSun::create(), true);
    std::shared_ptr<QKModelEntityPointLight> lamp = QKModelEntityPointLight::create();
    lamp->setName("Lamp");
    scene->addChild(lamp, true);
    std::shared_ptr<QKModelEntitySpotLight> beam = QKModelEntitySpotLight::create();
    beam->setName("Beam");
    scene->addChild(beam, true);
  }
  // "Cloner": a cube, and a script that clones the entity every frame (so every clone does too)
  // and counts the refusals in `refused`.
  void addCloner() {
    entityWith("Cloner",
               {modelOf(cubeMesh()),
                scriptModel("Brain",
                            "globalThis.refused = 0;\nfunction update(dt) {\n"
                            "  if (component.scene().clone(component.entity()) === null) globalThis.refused++;\n}")});
  }
  // The number of log lines that begin with the text.
  std::size_t linesStartingWith(const std::string& text) const {
    std::size_t count = 0;
    for (const std::string& line : log.lines()) count += line.rfind(text, 0) == 0 ? 1 : 0;
    return count;
  }
};

TEST_F(HostileScripts, EveryMethodOfEveryClassTakesWrongArgumentsReceiversAndDeadObjects) {
  addWalker("function update(dt) {}");
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(scripttest::run(hostiletest::kHostileNativesScript).ok);
  // The script found every class that has methods by itself.
  // Appended: a literal plus a temporary string is a false overflow warning of GCC 12 at -O3.
  std::string found = "|";
  found += scripttest::run("hostileNatives.classNames().join('|')").value + "|";
  for (std::size_t i = 0; i < kScriptClassCount; ++i) {
    const auto id = static_cast<QKScriptClassId>(i);
    const QKScriptClassDefinition& definition = scriptClassDefinition(id);
    const bool hasMethods =
        (definition.methods != nullptr && static_cast<bool>(definition.methods[0].name)) ||
        (definition.staticMethods != nullptr && static_cast<bool>(definition.staticMethods[0].name));
    if (hasMethods) {
      EXPECT_NE(found.find(std::string("|") + scriptClassName(id) + "|"), std::string::npos) << found;
    }
  }
  ASSERT_TRUE(scripttest::run("var w = s.find('Walker')[0];"
                              "hostileNatives.seed([s, s.camera(), s.path(), s.physicsWorld(), s.createLinker(), w]"
                              ".concat(w.components(), s.find('Lamp'), s.find('Beam'), s.characters()));")
                  .ok);
  // A frame after every whole batch: removals, restarts and new entities the calls asked for
  // happen, and the later calls meet the objects that went. A call that fails without an exception
  // ends its batch; the next one goes on after it.
  for (int batches = 0; batches < 200000; ++batches) {
    const scripttest::ScriptRun batch = scripttest::run("hostileNatives.run(400)");
    if (batch.value == "true") break;
    if (batch.ok) frames(1);
  }
  EXPECT_EQ(scripttest::run("hostileNatives.done()").value, "true")
      << scripttest::run(
             "JSON.stringify([hostileNatives.state.calls, hostileNatives.state.c, hostileNatives.state.m, "
             "hostileNatives.state.k])")
             .value
      << ::testing::PrintToString(log.lines());
  EXPECT_GT(std::stoi(scripttest::run("hostileNatives.state.calls").value), 20000);
  // The scene closes with whatever the calls left.
  transitions()->navigate(sceneModel("Elsewhere"));
  frames(3);
}

// A getter that throws while a native reads a value: the script gets its own exception back.
TEST_F(HostileScripts, AGetterThatThrowsInsideANativeReachesTheScript) {
  addWalker("function update(dt) {}");
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(scripttest::run("var o = {get x() { throw new Error('hostile'); }, y: 0, z: 0, w: 1};"
                              "var m = []; for (var i = 0; i < 16; ++i)"
                              "  Object.defineProperty(m, i, {get: function () { throw new Error('hostile'); }});"
                              "function caught(f) { try { f(); return 'none'; } catch (e) { return e.message; } }"
                              "var w = s.find('Walker')[0], link = s.createLinker();")
                  .ok);
  const ScriptCase cases[] = {
      {"caught(function () { s.rayTest(o, o); })", true, "hostile", ""},
      {"caught(function () { s.rayTest({x: 1}, {y: 2}); })", true, "none", ""},
      {"caught(function () { s.physicsWorld().rayTest(o, o); })", true, "hostile", ""},
      {"caught(function () { s.physicsWorld().checkSphereCollision(o, 1); })", true, "hostile", ""},
      {"caught(function () { link.setPosition(o); })", true, "hostile", ""},
      {"caught(function () { link.setHingeAxis(o); })", true, "hostile", ""},
      {"caught(function () { s.find('Lamp')[0].setPosition(o); })", true, "hostile", ""},
      {"caught(function () { s.path().positionOnPath(o); })", true, "hostile", ""},
      {"caught(function () { s.camera().screenRay(o); })", true, "hostile", ""},
      {"caught(function () { w.setRotationQuat(o); })", true, "hostile", ""},
      {"caught(function () { w.setRotationQuat(5); })", true, "parsing arguments error", ""},
      {"caught(function () { w.setAdditionalTransform(m); })", true, "hostile", ""},
      {"caught(function () { Mat4.transformPoint(Mat4.createIdentity(), o); })", true, "hostile", ""},
      {"caught(function () { Mat4.multiply(m, m); })", true, "hostile", ""},
      {"caught(function () { Quaternion.lookAt(o, o); })", true, "hostile", ""},
      {"caught(function () { bezierPoint(0, o, o, o, o); })", true, "hostile", ""},
  };
  runCases(cases);
}

// A script that clones its own entity every frame (so every clone does too) stops at the scene's
// bound: clone answers null past it, one line in the scene's run names the script, the frames go
// on, and entities removed make room for new ones.
TEST_F(HostileScripts, CloningEveryFrameStopsAtTheScenesBoundWithOneLine) {
  struct Bound {
    std::size_t kept = QKScreenScene3D::maxEntities();
    ~Bound() { QKScreenScene3D::setMaxEntities(kept); }
  } restore;
  QKScreenScene3D::setMaxEntities(40);
  addCloner();
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  for (int frame = 0; frame < 10; ++frame) {
    frames(1);
    ASSERT_LE(world->heldEntityCount(), 40u);
  }
  EXPECT_EQ(world->heldEntityCount(), 40u);  // the camera and 39 cloners
  EXPECT_GT(std::stoi(scripttest::run("refused").value), 0);
  const std::string reached =
      "JS Error [asset: Cloner, component: Brain, line: 3] - scene \"Arena\" holds 40 entities, the most a scene may "
      "hold: no entity is made until some are removed";
  EXPECT_EQ(linesStartingWith(reached), 1u) << ::testing::PrintToString(log.lines());
  ASSERT_TRUE(scripttest::run("s.find('Cloner').slice(0, 10).forEach(function (e) { e.remove(); })").ok);
  frames(1);
  EXPECT_EQ(world->heldEntityCount(), 30u);  // they leave after the frame's updates
  frames(1);
  EXPECT_EQ(world->heldEntityCount(), 40u);  // and ten clones came
  frames(3);
  EXPECT_EQ(linesStartingWith(reached), 1u) << ::testing::PrintToString(log.lines());
}

// The same, stopped by what the clones hold (a cube and the script each) reaching the bound on
// what scripts hold, long before the scene's bound of entities: clone answers null past it, one
// line names the script, the frames go on, and clones removed make room for as many.
TEST_F(HostileScripts, CloningEveryFrameStopsAtTheScriptsMemoryBoundWithOneLine) {
  struct Bound {
    ~Bound() { QKScreenScene3D::setScriptEntityBound(0); }
  } restore;
  QKScreenScene3D::setScriptEntityBound(std::uint64_t{2} << 20);
  addCloner();
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  std::size_t held = 0;
  for (int frame = 0; frame < 30 && held != world->heldEntityCount(); ++frame) {
    held = world->heldEntityCount();
    frames(1);
  }
  ASSERT_EQ(held, world->heldEntityCount());  // no more come
  EXPECT_GT(world->scriptEntityCount(), 20u);
  EXPECT_LT(held, QKScreenScene3D::maxEntities());
  EXPECT_LE(world->scriptEntityBytes(), std::uint64_t{2} << 20);
  EXPECT_GT(std::stoi(scripttest::run("refused").value), 0);
  const std::string reached = "JS Error [asset: Cloner, component: Brain, line: 3] - scene \"Arena\": the " +
                              std::to_string(world->scriptEntityCount()) + " entities scripts made hold ";
  EXPECT_EQ(linesStartingWith(reached), 1u) << ::testing::PrintToString(log.lines());
  ASSERT_TRUE(scripttest::run("s.find('Cloner').slice(1, 11).forEach(function (e) { e.remove(); })").ok);
  frames(2);
  EXPECT_EQ(world->heldEntityCount(), held);  // ten went, and ten clones came
  frames(3);
  EXPECT_EQ(world->heldEntityCount(), held);
  EXPECT_EQ(linesStartingWith("JS Error [asset: Cloner, component: Brain, line: 3] - scene \"Arena\": the "), 1u);
}

// Components a script makes every frame stop at the scene's bound of them: createComponent answers
// null past it, one line in the scene's run names the script, and components removed make room.
TEST_F(HostileScripts, MakingComponentsEveryFrameStopsAtTheScenesBoundWithOneLine) {
  struct Bound {
    std::size_t kept = QKScreenScene3D::maxScriptComponents();
    ~Bound() { QKScreenScene3D::setMaxScriptComponents(kept); }
  } restore;
  QKScreenScene3D::setMaxScriptComponents(25);
  entityWith("Maker", {modelOf(cubeMesh()),
                       scriptModel("Brain",
                                   "globalThis.refused = 0;\nfunction update(dt) {\n  for (var i = 0; i < 10; i++)\n"
                                   "    if (component.entity().createComponent('If Collide', 'c') === null) "
                                   "globalThis.refused++;\n}")});
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  frames(5);
  EXPECT_EQ(*world->scriptComponentCount(), 25u);
  EXPECT_EQ(scripttest::run("s.find('Maker')[0].components().length").value, "27");  // the cube, the script, 25
  EXPECT_GT(std::stoi(scripttest::run("refused").value), 0);
  const std::string reached =
      "JS Error [asset: Maker, component: Brain, line: 4] - scene \"Arena\" holds 25 components made by scripts, the "
      "most a scene may hold: no component is made until some are removed";
  EXPECT_EQ(linesStartingWith(reached), 1u) << ::testing::PrintToString(log.lines());
  ASSERT_TRUE(scripttest::run("var e = s.find('Maker')[0], made = e.components();"
                              "made.slice(made.length - 5).forEach(function (c) { e.removeComponent(c); })")
                  .ok);
  frames(1);  // the five leave, five new ones come
  EXPECT_EQ(*world->scriptComponentCount(), 25u);
  EXPECT_EQ(scripttest::run("s.find('Maker')[0].components().length").value, "27");
  EXPECT_EQ(linesStartingWith(reached), 1u) << ::testing::PrintToString(log.lines());
  // The scene's close lets them all go.
  transitions()->navigate(sceneModel("Elsewhere"));
  frames(3);
}

// A script that hands Bullet numbers it does not hold at every frame: each call is refused with one
// line naming the script's asset, component, line and call (its repeats counted), the entity keeps
// a finite place, and the frames go on.
TEST_F(HostileScripts, NumbersOutsideWhatBulletHoldsAreRefusedWithOneLineEach) {
  addWalker(
      "var n = 0;\n"
      "function update(dt) {\n"
      "  var e = component.entity(), b = e.physics(); n++;\n"
      "  if (n % 4 == 0) b.setLinearFactor(1e30, 1, 1);\n"
      "  if (n % 4 == 1) e.setPosition(NaN, 0, 0);\n"
      "  if (n % 4 == 2) b.setMass(1e-30);\n"
      "  if (n % 4 == 3) component.scene().physicsWorld().rayTest({x: 0, y: 1e30, z: 0}, {x: 0, y: 0, z: 0});\n"
      "}\n");
  ASSERT_NE(open(), nullptr);
  frames(100);
  for (const char* line : {"line: 4] - Error: setLinearFactor", "line: 5] - Error: setPosition",
                           "line: 6] - Error: setMass", "line: 7] - Error: rayTest"}) {
    EXPECT_EQ(linesStartingWith(std::string("JS Error [asset: Walker, component: Brain, ") + line +
                                ": a value outside what the physics world holds"),
              1u)
        << ::testing::PrintToString(log.lines());
  }
  EXPECT_EQ(scripttest::run("var p = s.find('Walker')[0].position(); [p.x, p.y, p.z].every(isFinite)").value, "true");
}

// The removal hook reads its entity's components and boxes and sets its depth, however the entity
// goes: by the script's remove(), by the scene's restart, or by the scene's close. It runs once.
struct RemovalCase {
  const char* name;
  const char* script;  // what makes the entity go ("" for the scene's close)
};

class RemovalHooks : public HostileScripts, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalHooks, TouchTheirWholeEntityOnce) {
  addWalker(
      "function onRemove() {\n"
      "  var e = component.entity();\n"
      "  var boxes = [e.localAABB(), e.worldAABB(), e.transformedAABB()];\n"
      "  var oriented = [e.worldOBB(), e.transformedOBB()];\n"
      "  e.setGlobalDepth(2);\n"
      "  log('gone ' + e.components().length + ' ' + (e.component('Body') !== null) + ' ' +\n"
      "      boxes.every(function (b) { return b.max.x > b.min.x; }) + ' ' +\n"
      "      oriented.every(function (b) { return b.extents.x > 0; }) + ' ' + (component.scene() !== null));\n"
      "}\n");
  ASSERT_NE(open(), nullptr);
  if (*GetParam().script != '\0') {
    ASSERT_TRUE(scripttest::run(GetParam().script).ok);
  } else {
    transitions()->navigate(sceneModel("Elsewhere"));
  }
  frames(3);
  EXPECT_EQ(linesStartingWith("JS Log: gone 6 true true true true"), 1u) << ::testing::PrintToString(log.lines());
}

const RemovalCase kRemovalCases[] = {
    {"Removed", "s.find('Walker')[0].remove()"},
    {"SceneRestarted", "s.restart()"},
    {"SceneClosed", ""},
};

INSTANTIATE_TEST_SUITE_P(Ways, RemovalHooks, ::testing::ValuesIn(kRemovalCases),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

}  // namespace
