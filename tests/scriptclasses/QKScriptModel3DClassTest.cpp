// The "Model3D" class and the Entity methods that need a running scene (camera, level name,
// cast shadows, drawing depth), on asset entities whose 3D models show a cube.
#include <gtest/gtest.h>

#include "components/QKComponentAnimation3D.h"
#include "models/QKModelObjectImages.h"
#include "scriptclasses/ScriptSceneTestSupport.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKSprite3D.h"

namespace {

using scriptscenetest::ScriptCase;

// Scripts work on the handles while the tests look at the components behind them. Hero has a mesh
// and so a sprite node; Plain has none, which gives the cases for a model without a node.
class Model3DScripts : public scriptscenetest::ScriptSceneTest {
 protected:
  // Opens the scene with "Hero" (its model "Body" showing the cube) and "Plain" (its model
  // "Skin" without a mesh), known to scripts as e, m, o and k.
  QKScreenScene3D* openWithModels() {
    // Both entities must be in the scene model before open(), because the script below looks them
    // up in the running scene.
    entityWith("Hero", {modelOf(cubeMesh())});
    entityWith("Plain", {modelOf(nullptr, "Skin")}, engine::Vec3(5, 0, 0));
    QKScreenScene3D* world = open();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(scripttest::run("var e = s.find('Hero')[0], m = e.component('Body'), o = s.find('Plain')[0], "
                                "k = o.component('Skin')")
                    .ok);
    return world;
  }
  // Returns the first model part of the first asset entity of that name that has one. It is null
  // when no entity qualifies or when that part is of another class, so callers check before use.
  static QKComponentAnimation3D* model3DOf(QKScreenScene3D& world, const std::string& name) {
    for (QKEntityCc* entity : world.findEntity(name)) {
      auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
      if (asset == nullptr || asset->components().modelParts().empty()) continue;
      return dynamic_cast<QKComponentAnimation3D*>(asset->components().modelParts().front());
    }
    return nullptr;
  }
};

// The rows share one model and run in order. Alpha 100, for instance, keeps castsShadow() false
// until the next row sets alpha back to 255.
TEST_F(Model3DScripts, OperationsReadAndWriteTheModelNodeInScriptUnits) {
  QKScreenScene3D* world = openWithModels();
  ASSERT_NE(world, nullptr);
  QKComponentAnimation3D* body = model3DOf(*world, "Hero");
  ASSERT_NE(body, nullptr);
  // The checks after the table read this node directly, so the cube must have produced one.
  ASSERT_NE(body->sprite(), nullptr);
  // Colour channels run to 255, lose their fraction (12.7 reads as 12), and alpha reads 255 when
  // left out. The getters of k answer with defaults, yet k.setMesh(5) is an error. Each mesh()
  // call returns a new object, so two results are never identical.
  const ScriptCase cases[] = {
      // A unit model's node has scale 50: the script sees 1.
      {"var k3 = m.scale(); [k3.x, k3.y, k3.z].join()", true, "1,1,1", ""},
      {"m.setScale(2, 1, 0.5); var k3 = m.scale(); [k3.x, k3.y, k3.z].join()", true, "2,1,0.5", ""},
      {"m.setPosition(1, 2, 3); var p = m.position(); [p.x, p.y, p.z].join()", true, "1,2,3", ""},
      {"m.setRotation(10, 20, 30); var r = m.rotation(); [r.x, r.y, r.z].join()", true, "10,20,30", ""},
      {"m.setPosition(1)", false, "", "expecting 3 arguments - x,y,z position"},
      {"m.setColor(255, 0, 0); var c = m.color(); [c.r, c.g, c.b, c.a].join()", true, "255,0,0,255", ""},
      {"m.setColor(12.7, 0, 0, 255); m.color().r", true, "12", ""},
      {"m.setColor(1, 2)", false, "", "expecting 3 or 4 arguments, RGB[A]"},
      // A blended model casts no shadow, whatever its flag.
      {"m.setColor(255, 255, 255, 100); m.setCastShadow(true); m.castsShadow()", true, "false", ""},
      {"m.setColor(255, 255, 255, 255); m.setCastShadow(true); m.castsShadow()", true, "true", ""},
      {"m.setCastShadow(false); m.castsShadow()", true, "false", ""},
      {"m.setReceiveShadows(false); m.receivesShadows()", true, "false", ""},
      {"m.setTextureScale(2, 3); var t = m.textureScale(); [t.x, t.y].join()", true, "2,3", ""},
      {"m.setTextureOffset(0.5, 1); var t = m.textureOffset(); [t.x, t.y].join()", true, "0.5,1", ""},
      {"m.setVisible(false); var a = m.isVisible(); m.setVisible(true); [a, m.isVisible()].join()", true, "false,true",
       ""},
      {"var b = m.localAABB(); [b.min.x, b.max.x].join()", true, "-1,1", ""},
      // Without a node: defaults.
      {"var p = k.position(); [p.x, p.y, p.z, k.isVisible()].join()", true, "0,0,0,false", ""},
      {"k.mesh()", true, "null", ""},
      {"m.mesh() !== m.mesh()", true, "true", ""},
      {"k.setMesh(5)", false, "", "null reference"},
      {"[m.isRemoved(), m.globalDepth()].join()", true, "false,0", ""},
      // Outside an essential 2D scene the depth stays.
      {"m.setGlobalDepth(5); e.setGlobalDepth(5); [m.globalDepth(), e.globalDepth()].join()", true, "0,0", ""},
      {"m.setGlobalDepth()", false, "", "expecting 1 arguments - z"},
      {"new Model3D().position()", false, "", "null reference"},
      {"new Model3D().isRemoved()", true, "true", ""},
  };
  runCases(cases);
  // The table leaves the scale at 2, 1, 0.5, so it is put back to 1 before the node is read.
  ASSERT_TRUE(scripttest::run("m.setPosition(1, 2, 3); m.setScale(1, 1, 1)").ok);
  // Positions and scales both carry the factor 50: position 1,2,3 is 50,100,150 on the node, and
  // scale 1 is 50.
  EXPECT_EQ(body->sprite()->getPosition3D(), engine::Vec3(50, 100, 150));
  EXPECT_EQ(body->sprite()->getScaleX(), 50.0f);
  EXPECT_EQ(body->sprite()->getScaleZ(), 50.0f);
}

TEST_F(Model3DScripts, AMeshHandleSharesItsMeshAndANameLoadsIt) {
  QKScreenScene3D* world = openWithModels();
  ASSERT_NE(world, nullptr);
  QKComponentAnimation3D* body = model3DOf(*world, "Hero");
  QKComponentAnimation3D* skin = model3DOf(*world, "Plain");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(skin, nullptr);
  // Plain's model starts without a mesh or a sprite, so this call must also make its node, which
  // is checked two lines on.
  ASSERT_TRUE(scripttest::run("k.setMesh(m.mesh())").ok);
  // Both components now refer to the same mesh model, not to two equal ones.
  EXPECT_EQ(skin->meshModel(), body->meshModel());
  EXPECT_NE(skin->sprite(), nullptr);
  // The mesh is made only after the scene has opened, so setMesh has to find the name among the
  // models present at the time of the call.
  cubeMesh("Ball");
  ASSERT_TRUE(scripttest::run("m.setMesh('Ball')").ok);
  ASSERT_NE(body->meshModel(), nullptr);
  EXPECT_EQ(body->meshModel()->name(), "Ball");
}

// Covers entity methods that reach beyond the entity itself: to the scene's camera, to the level
// name, which is empty here, and to the shadow flag of its models.
TEST_F(Model3DScripts, EntityCameraLevelNameAndCastShadows) {
  QKScreenScene3D* world = openWithModels();
  ASSERT_NE(world, nullptr);
  // Equal fields of view alone could come from two cameras with the same settings. The near plane
  // written after the table settles that it is one camera.
  const ScriptCase cases[] = {
      {"e.camera().fieldOfView() === s.camera().fieldOfView()", true, "true", ""},
      {"e.camera(1)", false, "", "expecting 0 arguments"},
      {"e.levelName()", true, "", ""},
      {"e.setCastShadows(false); m.castsShadow()", true, "false", ""},
      {"e.setCastShadows(true); m.castsShadow()", true, "true", ""},
      {"e.setCastShadows()", false, "", "expecting 1 arguments - bool"},
  };
  runCases(cases);
  // The entity's camera is the scene's.
  ASSERT_TRUE(scripttest::run("e.camera().setNearPlane(3)").ok);
  // The value written through the entity's camera handle arrives at the scene's own camera.
  EXPECT_EQ(world->cameraEntity()->nearPlane(), 3.0f);
}

// The entity of an interface object is seen through the camera of the interface screen shown
// over the scene, not through the scene's.
TEST_F(Model3DScripts, TheEntityOfAnInterfaceObjectHasTheInterfaceScreensCamera) {
  std::shared_ptr<QKModelScreen> hud = screen("arenahud");
  // The connection is made before open(), so that the interface screen is up together with the
  // scene; the test then takes its camera from currentScreen().
  connect(*scene, "UI", *hud);
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  ASSERT_NE(transitions()->currentScreen(), nullptr);
  auto* hudCamera = dynamic_cast<QKEntityCameraCc*>(transitions()->currentScreen()->cameraNode());
  ASSERT_NE(hudCamera, nullptr);
  std::shared_ptr<QKModelObjectEntityProxy> proxy = QKModelObjectEntityProxy::create("Proxy");
  proxy->addChild(QKModelEntityAsset::create(), true);
  // This entity is built from the proxy and never put into the scene, so the local reference is
  // what keeps it alive while the script uses it.
  engine::RefPtr<QKEntityAssetCc> shown(QKEntityAssetCc::createForProxy(proxy));
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(scripttest::setGlobal("shown", jsEntityObject(shown.get())));
  // The two values differ on purpose of order: if both handles led to one camera, the later 2
  // would overwrite the 7 and the first check below would fail.
  ASSERT_TRUE(scripttest::run("shown.camera().setNearPlane(7); s.camera().setNearPlane(2)").ok);
  EXPECT_EQ(hudCamera->nearPlane(), 7.0f);
  EXPECT_EQ(world->cameraEntity()->nearPlane(), 2.0f);
}

TEST_F(Model3DScripts, DepthChangesOnlyInAnEssential2DScene) {
  // Both modes are set on the scene model before it opens. With neither set, the operations test
  // above sees setGlobalDepth leave the depth at 0.
  screenstest::set<QKAttributeBool>(*scene, "Essential Mode", true);
  screenstest::set<QKAttributeBool>(*scene, "2D Mode", true);
  ASSERT_NE(openWithModels(), nullptr);
  // The entity passes its depth on to its components.
  EXPECT_EQ(scripttest::run("m.setGlobalDepth(5); var a = m.globalDepth(); e.setGlobalDepth(7); "
                            "[a, m.globalDepth(), e.globalDepth()].join()")
                .value,
            "5,7,7");
}

TEST_F(Model3DScripts, HandlesOfADestroyedEntityReportNullReference) {
  ASSERT_NE(openWithModels(), nullptr);
  // The removal is carried through by the two frames and the pool clear that follow. The handles
  // are looked at only then, when the entity and its model are destroyed and not merely marked.
  ASSERT_TRUE(scripttest::run("e.remove()").ok);
  frames(2);
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  // The model's handle m goes dead along with its entity. isRemoved() still answers on both, while
  // the other calls tried here raise an error.
  const ScriptCase cases[] = {
      {"[e.isRemoved(), m.isRemoved()].join()", true, "true,true", ""},
      {"m.position()", false, "", "null reference"},
      {"m.globalDepth()", false, "", "null reference"},
      {"e.camera()", false, "", "null reference"},
      {"e.levelName()", false, "", "null reference"},
  };
  runCases(cases);
}

}  // namespace
