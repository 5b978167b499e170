// The "Sun", "Spot Light" and "Point Light" classes on a real script host: light entities made
// outside any scene, driven by script text and read back as the script and the nodes see them.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/math/Quaternion.h"
#include "model/QKAttributeVector3D.h"
#include "models/entities/QKModelLights.h"
#include "package/QKModelController.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptLightClasses.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"
#include "support/SetAttribute.h"
#include "world3d/QKEntityLightCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKEntityPointLightCc.h"

namespace {

// Joins the captured lines, one to a row, so that a failed fragment check prints the whole log it
// searched.
std::string lightLogText(const LogCapture& capture) {
  std::string text;
  for (const std::string& line : capture.lines()) text += line + "\n";
  return text;
}

// Each test gets a fresh script host and three lights that belong to no scene. Scripts reach them
// as the globals sun, spot and point, while the C++ side reads the same entities through the
// members below.
class LightScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // A controller left over from another test goes first. The class installs come before
    // startHost, and the setGlobal calls at the end need the host running.
    QKScriptController::destroyInstance();
    installComponentScriptClass();
    installEntityClass();
    installLightClasses();
    scripttest::startHost(scripttest::playerResources());
    QKModelController::getInstance()->clear();
    std::shared_ptr<QKModelLightSun> sunModel = QKModelLightSun::create();
    // The tilt is set on the model before the sun is created from it. Tests use -62 to tell the
    // light node's rotation from that of the sun node, which stays at zero.
    modeltest::set<QKAttributeVector3D>(*sunModel, "Rotation", engine::Vec3(-62.0f, 0.0f, 0.0f));
    sun.reset(QKEntityLightSunCc::create(sunModel, nullptr));
    spot.reset(QKEntitySpotLightCc::create(QKModelEntitySpotLight::create(), nullptr));
    point.reset(QKEntityPointLightCc::create(QKModelEntityPointLight::create(), nullptr));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with one of these
    // globals missing.
    ASSERT_TRUE(scripttest::setGlobal("sun", jsEntityObject(sun.get())));
    ASSERT_TRUE(scripttest::setGlobal("spot", jsEntityObject(spot.get())));
    ASSERT_TRUE(scripttest::setGlobal("point", jsEntityObject(point.get())));
  }
  void TearDown() override {
    // The lights go before the host their script objects belong to: first the fixture's
    // references, then what the autorelease pool still holds, and the controller last.
    sun.reset();
    spot.reset();
    point.reset();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    QKModelController::getInstance()->clear();
    QKScriptController::destroyInstance();
  }

  // These references keep the lights alive, as no parent node does. Resetting one and clearing the
  // pool destroys its light even if a script still holds the handle.
  engine::RefPtr<QKEntityLightSunCc> sun;
  engine::RefPtr<QKEntitySpotLightCc> spot;
  engine::RefPtr<QKEntityPointLightCc> point;
  LogCapture log;
};

// value is compared only when ok is true, but logLine is checked either way, so a row can demand a
// logged error from a script that goes on, as sun.setRotationQuat(5) does.
struct LightScriptCase {
  const char* script;
  bool ok;
  const char* value;    // the result as a string, when ok
  const char* logLine;  // a fragment the log must hold, or empty
};

// The rows share one set of lights and run in order, so state carries over: point is first moved
// to 1,2,3, and the later setPosition(7) must bring it back to 0,0,0, since a number reads as the
// zero vector.
TEST_F(LightScripts, EachLightClassReadsAndWritesItsNodeAndLight) {
  // Class names with a space are no identifiers, so the scripts look them up as properties of the
  // global object, as in this['Spot Light'].
  const LightScriptCase cases[] = {
      {"[sun instanceof Sun, spot instanceof this['Spot Light'], point instanceof this['Point Light']].join()", true,
       "true,true,true", ""},
      {"point.setPosition({x: 1, y: 2, z: 3}); var p = point.position(); [p.x, p.y, p.z].join()", true, "1,2,3", ""},
      {"spot.setWorldPosition({x: 4, y: 5, z: 6}); var p = spot.worldPosition(); [p.x, p.y, p.z].join()", true, "4,5,6",
       ""},
      {"point.setPosition(7); var p = point.position(); [p.x, p.y, p.z].join()", true, "0,0,0", ""},
      // The model colour (255, 255, 255) is the light's (1, 1, 1); a number is black.
      {"var c = point.color(); [c.x, c.y, c.z].join()", true, "1,1,1", ""},
      {"spot.setColor(5); var c = spot.color(); [c.x, c.y, c.z].join()", true, "0,0,0", ""},
      {"sun.setColor({x: 0.5, y: 0.25, z: 1}); var c = sun.color(); [c.x, c.y, c.z].join()", true, "0.5,0.25,1", ""},
      {"sun.setIntensity(3); sun.intensity()", true, "3", ""},
      {"point.setRange(7); point.range()", true, "7", ""},
      {"spot.setCutOffAngle(30); spot.cutOffAngle()", true, "30", ""},
      // The sun node stays unturned: the model's rotation belongs to its light node.
      {"var r = sun.rotation(); [r.x, r.y, r.z].join()", true, "0,0,0", ""},
      {"spot.setRotation({x: 10, y: -20, z: 30}); var r = spot.rotation(); [r.x, r.y, r.z].join()", true, "10,-20,30",
       ""},
      {"point.setRotation(null); var r = point.rotation(); [r.x, r.y, r.z].join()", true, "0,0,0", ""},
      {"sun.setRotationQuat(sun.rotationQuat()); 'after'", true, "after", ""},
      {"sun.setRotationQuat(5); 'after'", true, "after", "[Quaternion] Error parsing arguments"},
      {"point.setVisible(0); point.isVisible()", true, "false", ""},
      {"spot.remove(); spot.isRemoved()", true, "false", ""},
      {"typeof sun.range + typeof point.cutOffAngle + typeof sun.position", true, "undefinedundefinedundefined", ""},
      {"sun.range()", false, "", "sun.range is not a function"},
      {"point.position(1)", false, "", "expecting 0 arguments"},
      {"point.setPosition()", false, "", "expecting 1 arguments - position"},
      {"spot.setRotation(1, 2, 3)", false, "", "expecting 1 arguments - rotation"},
      {"spot.setVisible()", false, "", "expecting 1 arguments - visibility"},
      {"spot.setRange()", false, "", "expecting 1 arguments - range"},
      {"spot.setCutOffAngle()", false, "", "expecting 1 arguments - angle"},
      {"sun.setColor()", false, "", "expecting 1 arguments - color"},
      {"sun.setIntensity(1, 2)", false, "", "expecting 1 arguments - intensity"},
      {"point.isRemoved(1)", false, "", "expecting 0 arguments"},
      // Objects the script made itself reach no light.
      {"new Sun().color()", false, "", "null reference"},
      {"new this['Point Light']().isRemoved()", true, "true", ""},
  };
  for (const LightScriptCase& row : cases) {
    SCOPED_TRACE(row.script);
    // Without this a fragment logged by an earlier row could satisfy a later one.
    log.clear();
    const scripttest::ScriptRun run = scripttest::run(row.script);
    EXPECT_EQ(run.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(run.value, row.value);
    }
    // An empty logLine means the row makes no demand on the log; it does not demand an empty log.
    if (*row.logLine != '\0') {
      EXPECT_TRUE(log.containsFragment(row.logLine)) << lightLogText(log);
    }
  }
}

TEST_F(LightScripts, PositionsAreSceneUnitsOnTheNodeAndWorldPositionIsTheLocalOne) {
  engine::RefPtr<engine::Node> holder(engine::Node::create());
  // The parent's offset of 500 is 10 script units. If worldPosition counted the parent, x would
  // read 11 below instead of 1.
  holder->setPosition3D(engine::Vec3(500.0f, 0.0f, 0.0f));
  holder->addChild(point.get());
  ASSERT_TRUE(scripttest::run("point.setPosition({x: 1, y: 2, z: 3})").ok);
  // One script unit is 50 scene units, so 1,2,3 becomes 50,100,150 on the node.
  EXPECT_EQ(point->getPosition3D(), engine::Vec3(50.0f, 100.0f, 150.0f));
  EXPECT_EQ(scripttest::run("var w = point.worldPosition(); [w.x, w.y, w.z].join()").value, "1,2,3");
  // The light outlives the holder, which is local to this test, so it is detached before the
  // holder goes.
  holder->removeAllChildren();
}

TEST_F(LightScripts, LightValuesChangeTheLightNodeAndNotTheModel) {
  // The values are written by script and read from the C++ light under the spot entity, so a
  // setter and getter that merely agreed with each other would not pass.
  ASSERT_TRUE(scripttest::run("spot.setColor({x: 0, y: 1, z: 0}); spot.setIntensity(2); spot.setCutOffAngle(20)").ok);
  EXPECT_EQ(spot->light()->lightColor(), engine::Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(spot->light()->intensity(), 2.0f);
  EXPECT_EQ(spot->light()->cutOffAngle(), 20.0f);
  ASSERT_TRUE(scripttest::run("sun.setRotation({x: 0, y: 90, z: 0})").ok);
  // The sun node turns; its light keeps the model's rotation under it.
  EXPECT_EQ(sun->getRotation3D(), engine::Vec3(0.0f, 90.0f, 0.0f));
  // This is the -62 that SetUp gave the model; turning the sun node by 90 about y leaves it alone.
  EXPECT_FLOAT_EQ(sun->light()->getRotation3D().x, -62.0f);
}

// Angles beyond a full turn lose one turn each: (370, -370, 720) is stored as (-350, 350, -360),
// which turns the light exactly as the angles given.
TEST_F(LightScripts, SetRotationWrapsEachAngleAndKeepsTheOrientation) {
  ASSERT_TRUE(scripttest::run("point.setRotation({x: 370, y: -370, z: 720})").ok);
  // The stored angles differ from the given ones by whole turns: 370 - 720 = -350, -370 + 720 =
  // 350 and 720 - 1080 = -360.
  const engine::Vec3 stored = point->getRotation3D();
  EXPECT_FLOAT_EQ(stored.x, -350.0f);
  EXPECT_FLOAT_EQ(stored.y, 350.0f);
  EXPECT_FLOAT_EQ(stored.z, -360.0f);
  // The reference node gets the unwrapped angles directly, without the script setter, and so
  // supplies the orientation to compare with.
  engine::RefPtr<engine::Node> reference(engine::Node::create());
  reference->setRotation3D(engine::Vec3(370.0f, -370.0f, 720.0f));
  const engine::Quaternion expected = reference->getRotationQuat();
  const engine::Quaternion actual = point->getRotationQuat();
  const float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
  // A quaternion and its negative are the same orientation, and shifting one angle by 360 degrees
  // flips the sign. A dot product of -1 is therefore as good a match as 1.
  EXPECT_NEAR(std::abs(dot), 1.0f, 1e-5f);
}

TEST_F(LightScripts, AHandleKeptAfterItsLightIsDestroyedIsRemovedAndReportsNullReference) {
  // remove() only marks the light: the fixture's reference still holds it, so the next line can
  // read the mark from C++.
  ASSERT_TRUE(scripttest::run("var kept = point; kept.remove()").ok);
  EXPECT_TRUE(point->isMarkedRemoved());
  // Dropping this reference and clearing the pool destroys the light. The script variable kept
  // does not hold it alive.
  point.reset();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(scripttest::run("kept.isRemoved()").value, "true");
  // Each call has the right number of arguments, so it can fail only for want of the light and not
  // on the argument check.
  for (const char* call : {"kept.position()", "kept.color()", "kept.setRange(1)"}) {
    SCOPED_TRACE(call);
    log.clear();
    EXPECT_FALSE(scripttest::run(call).ok);
    EXPECT_TRUE(log.containsFragment("null reference")) << lightLogText(log);
  }
}

}  // namespace
