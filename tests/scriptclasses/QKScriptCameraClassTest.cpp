// The "Camera" and "ScenePath" classes, and the Scene methods that hand them out or go through
// them (camera, path, levels, screen and world points, ray tests), on a running scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Camera.h"
#include "scriptclasses/ScriptSceneTestSupport.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKScenePath.h"
#include "world3d/ScenePathTestSupport.h"

namespace {

using scriptscenetest::ScriptCase;

class CameraScripts : public scriptscenetest::ScriptSceneTest {
 protected:
  std::shared_ptr<QKModelLevelSection> section(const std::string& name, float length) {
    return scenepathtest::straightSection(*scene, name, length);
  }
  static std::vector<std::string> placedSections(const QKScenePath& path) {
    std::vector<std::string> names;
    for (const QKScenePathSection& record : path.sections()) names.push_back(record.model->name());
    return names;
  }
};

TEST_F(CameraScripts, OperationsMoveAndConfigureTheScenesCamera) {
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKEntityCameraCc* camera = world->cameraEntity();
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(scripttest::run("var c = s.camera()").ok);
  const ScriptCase cases[] = {
      {"c.setPosition(1, 2, 3); var p = c.position(); [p.x, p.y, p.z].join()", true, "1,2,3", ""},
      {"c.setRotation(10, 20, 30); var r = c.rotation(); [r.x, r.y, r.z].join()", true, "10,20,30", ""},
      // One or four numbers: a silent failure.
      {"c.setPosition(1)", false, "", ""},
      {"c.setPosition(1, 2, 3, 4)", false, "", ""},
      {"c.setFollowThreshold(1, 2, 3)", false, "", "expecting 3 arguments - x, y, z or Vec3 obj"},
      {"c.setFieldOfView(45); c.fieldOfView()", true, "45", ""},
      {"c.setNearPlane(2); c.setFarPlane(900); [c.nearPlane(), c.farPlane()].join()", true, "2,900", ""},
      {"c.setOrthoScale(3); c.orthoScale()", true, "3", ""},
      {"c.setProjection('kOrthogonal'); var a = c.projection(); c.setProjection('x'); [a, c.projection()].join()", true,
       "kOrthogonal,kPerspective", ""},
      {"c.setRotationFollowSmooth(0.5); c.rotationFollowSmooth()", true, "0.5", ""},
      {"c.setRotationQuat(5)", false, "", "parsing arguments error"},
      {"c.nearPlane(1)", false, "", "expecting 0 arguments"},
      {"c.setProjectionMatrix([1, 2, 3])", false, "", "array length error: 3, was expecting 16"},
      {"c.setProjectionMatrix([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]); c.projection()", true, "kCustom", ""},
      {"c.setWorldPosition(1, 2)", false, "", "expecting 3 arguments - x,y,z"},
      {"var q = c.worldRotation(); typeof q.w", true, "number", ""},
      // A wrong count is reported and the call goes on.
      {"var w = c.screenToWorld(1); String(w)", true, "undefined", "expecting 2 or 3 arguments - x, y, z[optional]"},
      {"c.worldToScreen(1, 2)", false, "", "expecting 3 arguments - x,y,z"},
      // The centre ray is the ray through the middle of the 1136 x 640 window.
      {"var a = c.screenCenterRay(), b = c.screenRay({x: 568, y: 320}); "
       "[a.origin.x == b.origin.x, a.origin.z == b.origin.z, a.direction.y == b.direction.y].join()",
       true, "true,true,true", ""},
      {"var a = s.worldToScreen(0, 0, -10), b = c.worldToScreen(0, 0, -10); a.x == b.x && a.y == b.y", true, "true",
       ""},
      // Objects without a camera: the plain operations answer their default, the others fail.
      {"var n = new Camera(); [String(n.fieldOfView()), n.rotationFollowSmooth(), n.position().x].join()", true,
       "undefined,0,0", ""},
      {"new Camera().nearPlane()", false, "", "null reference"},
      {"new Camera().screenCenterRay()", false, "", "null reference"},
  };
  runCases(cases);
  // Three numbers move the offset in script units; two move the node itself, unscaled.
  ASSERT_TRUE(scripttest::run("c.setPosition(1, 2, 3); c.setPosition(4, 5)").ok);
  EXPECT_EQ(camera->getPosition3D(), engine::Vec3(50, 100, 150));
  EXPECT_EQ(camera->worldPosition().x, 4.0f);
  EXPECT_EQ(camera->worldPosition().y, 5.0f);
  // Window points are counted from the top.
  frames(1);
  const engine::Vec2 projected = camera->camera()->project(engine::Vec3(0, 0, -500));
  EXPECT_NEAR(std::stod(scripttest::run("s.worldToScreen(0, 0, -10).x").value), projected.x, 1e-3);
  EXPECT_NEAR(std::stod(scripttest::run("s.worldToScreen(0, 0, -10).y").value), 640.0 - projected.y, 1e-3);
}

TEST_F(CameraScripts, ScreenPointsOfTheGroundComeBackAsTheSamePoints) {
  ASSERT_NE(open(), nullptr);
  // The camera looks down on the ground from above.
  ASSERT_TRUE(scripttest::run("var c = s.camera(); c.setPosition(0, 10, 0); c.setRotation(-40, 0, 0)").ok);
  frames(1);
  EXPECT_EQ(scripttest::run("var p = s.worldToScreen(2, 0, -12); var w = s.screenToWorld(p.x, p.y); "
                            "[Math.round(w.x * 10), Math.round(w.y * 10), Math.round(w.z * 10)].join()")
                .value,
            "20,0,-120");
  log.clear();
  EXPECT_EQ(scripttest::run("String(s.screenToWorld(1))").value, "undefined");
  EXPECT_TRUE(log.containsFragment("expecting 2 arguments - x, y"));
}

TEST_F(CameraScripts, SceneMethodsOfCameraPathAndLevels) {
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  const ScriptCase cases[] = {
      {"s.camera() !== s.camera()", true, "true", ""},
      {"String(s.camera(1))", true, "undefined", ""},
      {"s.path(1)", false, "", ""},
      {"s.worldToScreen(1)", false, "", "expecting 3 arguments - x,y,z"},
      {"s.addLevel(); 'after'", true, "after", "expecting 1 argument - Name of Level Section"},
      {"s.addLevel('Nowhere'); s.addLevel('Nowhere', false); s.purgeLevel(); s.purgeLevel(1); 'after'", true, "after",
       ""},
  };
  runCases(cases);
}

TEST_F(CameraScripts, ScenePathOperationsAndTheirDefaults) {
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->scenePath(), nullptr);
  ASSERT_TRUE(scripttest::run("var p = s.path()").ok);
  const ScriptCase cases[] = {
      {"p.setPathPosition()", false, "", "expecting 1 argument"},
      {"p.setPathPosition(12.5); p.pathPosition()", true, "12.5", ""},
      // Beyond every placed section: the origin, unturned.
      {"var a = p.anchorAtPosition(100000); [a.position.x, a.position.y, a.position.z, a.rotation.w].join()", true,
       "0,0,0,1", ""},
      {"p.anchorAtPosition()", false, "", "expecting 1 arguments, float position"},
      {"p.positionOnPath(null)", false, "", ""},
      {"p.positionOnPath(5)", true, "0", ""},
      {"p.positionOnPath({x: 1, y: 2, z: 3})", true, "0", ""},
      {"var t = p.pathTangent(); typeof t.x", true, "number", ""},
      {"var a = p.anchorPosition(); [a.x, a.y, a.z].join()", true, "0,0,0", ""},
      {"p.setAutoPositionUpdate(false); 'after'", true, "after", ""},
      // Without a path: defaults.
      {"var n = new ScenePath(); [n.pathPosition(), n.positionOnPath(null), n.anchorPosition().x].join()", true,
       "0,0,0", ""},
  };
  runCases(cases);
  EXPECT_FALSE(world->scenePath()->followsCharacter());
}

TEST_F(CameraScripts, LevelsAndPathDistancesAlongPlacedSections) {
  std::shared_ptr<QKModelLevelSection> first = section("A", 1000);
  section("B", 1000);
  // An entity of the first section, 4 model units (200 node units) down the path (not a
  // character: those belong to no section).
  std::shared_ptr<QKModelAssetUnitActor> asset = QKModelAssetUnitActor::create();
  asset->setName("Marker");
  controller()->addModel(asset, QKModel::kAppend);
  std::shared_ptr<QKModelEntityAsset> marker = QKModelEntityAsset::create();
  marker->setAsset(asset);
  screenstest::set<QKAttributeVector3D>(*marker, "Position", engine::Vec3(0, 0, -4));
  first->addChild(marker, true);
  screenstest::set<QKAttributeInt>(*scene, "Adding Threshold", 0);
  screenstest::set<QKAttributeInt>(*scene, "Deletion Threshold", 100000);
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKScenePath* path = world->scenePath();
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(placedSections(*path), (std::vector<std::string>{"A"}));
  ASSERT_TRUE(scripttest::run("s.setSpeed(0); var p = s.path(); var e = s.find('Marker')[0]").ok);
  const ScriptCase cases[] = {
      {"e.levelName()", true, "A", ""},
      // Distances and points in node units: the entity and its node position agree, its script
      // position (divided by 50) does not.
      {"[p.positionOnPath(e), p.positionOnPath({x: 0, y: 0, z: -200}), p.positionOnPath(e.position())].join()", true,
       "200,200,4", ""},
      {"var a = p.anchorAtPosition(500); [a.position.x, a.position.y, a.position.z].join()", true, "0,0,-10", ""},
  };
  runCases(cases);
  // Without the schedule flag a section is placed at once; purging drops the oldest.
  ASSERT_TRUE(scripttest::run("s.addLevel('B', false)").ok);
  EXPECT_EQ(placedSections(*path), (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(scripttest::run("s.purgeLevel()").ok);
  EXPECT_EQ(placedSections(*path), (std::vector<std::string>{"B"}));
  // With it (or the name alone) the section waits for the next frame.
  ASSERT_TRUE(scripttest::run("s.addLevel('A')").ok);
  EXPECT_EQ(placedSections(*path), (std::vector<std::string>{"B"}));
  frames(1);
  EXPECT_EQ(placedSections(*path), (std::vector<std::string>{"B", "A"}));
}

// Handles do not keep their natives: after the scene is replaced they answer as handles without
// one, and never reach the freed camera or path.
TEST_F(CameraScripts, HandlesKeptAfterTheSceneIsReplacedFindNoNative) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(scripttest::run("var keptCamera = s.camera(); var keptPath = s.path(); keptPath.setPathPosition(3)").ok);
  std::shared_ptr<QKModelScene> next = sceneModel("Next");
  ASSERT_NE(open(next), nullptr);
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  const ScriptCase cases[] = {
      {"keptCamera.nearPlane()", false, "", "null reference"},
      {"keptCamera.projection()", false, "", "null reference"},
      {"var p = keptCamera.position(); [p.x, p.y, p.z].join()", true, "0,0,0", ""},
      {"keptCamera.setPosition(1, 2, 3); keptCamera.setFieldOfView(10); 'after'", true, "after", ""},
      {"keptPath.pathPosition()", true, "0", ""},
      {"s.path().pathPosition()", true, "0", ""},
  };
  runCases(cases);
}

TEST_F(CameraScripts, ARayThroughTwoEntitiesGivesBothInSceneOrder) {
  std::shared_ptr<QKModelMesh> cube = cubeMesh();
  entityWith("Far", {modelOf(cube)}, engine::Vec3(0, 0, -10));
  entityWith("Near", {modelOf(cube, "Skin")}, engine::Vec3(0, 0, -5));
  entityWith("Aside", {modelOf(cube, "Side")}, engine::Vec3(20, 0, -5));
  ASSERT_NE(open(), nullptr);
  const ScriptCase cases[] = {
      {"var h = s.rayTest({x: 0, y: 0, z: 0}, {x: 0, y: 0, z: -1000}); [h.length, h[0].entity.name(), "
       "h[1].entity.name(), Math.round(h[0].hitPoint.z), Math.round(h[1].hitPoint.z)].join()",
       true, "2,Far,Near,-9,-4", ""},
      // A segment that ends before the far entity meets only the near one.
      {"var h = s.rayTest({x: 0, y: 0, z: 0}, {x: 0, y: 0, z: -6}); [h.length, h[0].entity.name()].join()", true,
       "1,Near", ""},
      {"Object.keys(s.rayTest({x: 0, y: 0, z: 0}, {x: 0, y: 0, z: -6})[0]).join()", true, "entity,hitPoint", ""},
  };
  runCases(cases);
}

}  // namespace
