// The camera entity (projection, following the characters, the script's offset) and the sun
// (its light, and the shadow camera fitted around the camera's view).
#include <cmath>

#include "app/util/QKMathHelpers.h"
#include "engine/2d/Camera.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLights.h"
#include "screens/ScreensTestSupport.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLightCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using screenstest::set;

// Checks how the camera entity turns its model's projection and follow attributes into matrices
// and positions, and how the sun entity turns its model into a directional light and a fitted
// shadow camera. The fixture registers a scene model that holds one camera model. Some tests
// create entities directly, with no scene; the others set attributes and add characters first,
// then call open(), and read the result after a known number of world updates. Models count in
// their own units and entities in scene units, 50 to one.
constexpr float kCameraSunPi = 3.14159265f;

class CameraSun : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    model = QKModelScene::create();
    set<QKAttributeString>(*model, "Name", "Views");
    controller()->addModel(model, QKModel::kAppend);
    camera = QKModelCamera::create();
    model->addChild(camera, true);
  }
  void TearDown() override {
    screenstest::ScreensTest::TearDown();
    QKScreen3DServices::install(nullptr);
  }

  // A character (an actor's entity) at the position, in model units.
  std::shared_ptr<QKModelEntityAsset> characterAt(const engine::Vec3& position) {
    // An actor asset is what makes the entity count as a character for the camera to follow. Call
    // this before open(), which builds the entities from the model's children.
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    asset->setName("Runner");
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    entity->setPosition(position);
    model->addChild(entity, true);
    return entity;
  }
  // Opens the scene and runs the frame that shows it and the world's first frame.
  QKScreenScene3D* open() {
    transitions()->navigate(model);
    // Exactly one world update has run when this returns, and the follow tests depend on it: one
    // more would turn the camera a second time.
    frames(2);
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }
  // Sets the attribute and tells the model's observers, as the editor's changes and scripts do.
  template <class A, class V>
  static void notify(QKModel& model, const std::string& name, const V& value) {
    // Storing the value is silent by itself; the notification on the next line is what makes a
    // live entity take it up. The name must belong to an attribute of the model, as the result of
    // the lookup is used unchecked.
    set<A>(model, name, value);
    model.findAttribute(name)->notifyChanged(kAttributeChangeValue);
  }
  // Whether the engine camera projects orthographically (no division by depth).
  static bool isOrthographic(const QKEntityCameraCc& entity) {
    // The last matrix element is 1 in an orthographic projection and 0 in a perspective one, where
    // w comes from the depth.
    return entity.camera()->getProjectionMatrix().m[15] == 1.0f;
  }

  std::shared_ptr<QKModelScene> model;
  std::shared_ptr<QKModelCamera> camera;
};

struct CameraProjectionCase {
  const char* projection;
  bool orthographic;
  const char* name;
};

TEST_F(CameraSun, OnlyThePerspectiveProjectionIsPerspective) {
  const CameraProjectionCase cases[] = {
      {"kPerspective", false, "kPerspective"},
      {"kOrthogonal", true, "kOrthogonal"},
      {"", true, "kOrthogonal"},
  };
  for (const CameraProjectionCase& entry : cases) {
    SCOPED_TRACE(entry.projection);
    // Set before the entity is created, which reads the projection from its model. An empty name
    // falls back to orthographic, and the entity then reports "kOrthogonal".
    set<QKAttributeStringList>(*camera, "Projection", std::string(entry.projection));
    engine::RefPtr<QKEntityCameraCc> entity(QKEntityCameraCc::create(camera, nullptr));
    EXPECT_EQ(isOrthographic(*entity), entry.orthographic);
    EXPECT_EQ(entity->projection(), entry.name);
  }
}

TEST_F(CameraSun, AScriptsProjectionMatrixStaysUntilANamedProjectionIsSet) {
  engine::RefPtr<QKEntityCameraCc> entity(QKEntityCameraCc::create(camera, nullptr));
  // Asking for "kCustom" by name changes nothing, because there is no matrix to go with it; only
  // setProjectionMatrix() leads to that state.
  entity->setProjection("kCustom");
  EXPECT_EQ(entity->projection(), "kPerspective");
  EXPECT_FALSE(isOrthographic(*entity));
  entity->setProjection("kOrthogonal");
  EXPECT_EQ(entity->projection(), "kOrthogonal");
  EXPECT_TRUE(isOrthographic(*entity));

  const engine::Mat4 custom = engine::Mat4::createScale(2.0f, 3.0f, 4.0f);
  entity->setProjectionMatrix(custom);
  EXPECT_EQ(entity->projection(), "kCustom");
  // While a custom matrix is in force these four setters only store their values. Rebuilding the
  // projection here would throw the script's matrix away.
  entity->setFieldOfView(90.0f);
  entity->setOrthoScale(3.0f);
  entity->setNearPlane(5.0f);
  entity->setFarPlane(50.0f);
  EXPECT_EQ(entity->camera()->getProjectionMatrix(), custom);
  // The stored values come back with a named projection.
  entity->setProjection("kPerspective");
  // The field of view and both planes are the ones stored above, and the aspect is the window's
  // 1136 / 640 = 1.775. The orthographic scale has no part in a perspective matrix.
  EXPECT_EQ(entity->camera()->getProjectionMatrix(),
            engine::Mat4::createPerspective(90.0f, 1136.0f / 640.0f, 5.0f, 50.0f));
}

struct CameraFollowCase {
  const char* what;
  engine::Vec3 force;
  engine::Vec3 threshold;  // model units
  std::vector<engine::Vec3> characters;
  engine::Vec3 expected;  // scene units, after one frame
};

TEST_F(CameraSun, ThePositionFollowHasADeadZoneAndAForcePerAxis) {
  // Each axis moves by its force times the distance beyond the dead zone. In the second row z goes
  // 3 * 50 * 0.5 = 75. In the third the zone is 50 scene units: x at 25 lies inside it and stays
  // 0, while y at -200 stops at -150. In the fourth the midpoint (1, 2, 1) gives (50, 100, 50).
  const CameraFollowCase cases[] = {
      {"force 1 jumps onto the character", {1, 1, 1}, {0, 0, 0}, {{1, 2, 3}}, {50, 100, 150}},
      {"force 0 on an axis never moves on it", {1, 0, 0.5f}, {0, 0, 0}, {{1, 2, 3}}, {50, 0, 75}},
      {"inside the dead zone the camera stays, outside it stops short by the zone",
       {1, 1, 1},
       {1, 1, 1},
       {{0.5f, -4, 0}},
       {0, -150, 0}},
      {"two characters are followed at their midpoint", {1, 1, 1}, {0, 0, 0}, {{2, 0, 0}, {0, 4, 2}}, {50, 100, 50}},
  };
  for (const CameraFollowCase& entry : cases) {
    SCOPED_TRACE(entry.what);
    // The address comparison picks out the first row, for which the test framework has already run
    // SetUp. Later rows rebuild the fixture by hand, and the framework's own TearDown closes the
    // last one.
    if (&entry != cases) {  // a scene of its own
      TearDown();
      SetUp();
    }
    set<QKAttributeStringList>(*camera, "Position Follow", std::string("-2"));
    set<QKAttributeVector3D>(*camera, "Follow Force", entry.force);
    set<QKAttributeVector3D>(*camera, "Follow Threshold", entry.threshold);
    for (const engine::Vec3& position : entry.characters) characterAt(position);
    QKScreenScene3D* scene = open();
    ASSERT_NE(scene, nullptr);
    // Makes sure every character joined the scene, so that a wrong position points to the follow
    // and not to a missing target.
    ASSERT_EQ(scene->charactersCopy().size(), entry.characters.size());
    // This is the followed position alone, without the offset a script may add.
    const engine::Vec3 position = scene->cameraEntity()->worldPosition();
    EXPECT_NEAR(position.x, entry.expected.x, 1e-3f);
    EXPECT_NEAR(position.y, entry.expected.y, 1e-3f);
    EXPECT_NEAR(position.z, entry.expected.z, 1e-3f);
  }
}

TEST_F(CameraSun, TheRotationFollowTurnsThreePercentOfTheRestEachFrame) {
  set<QKAttributeStringList>(*camera, "Rotation Follow", std::string("-3"));
  std::shared_ptr<QKModelEntityAsset> character = characterAt({0, 0, 0});
  character->setRotation(engine::Vec3(0.0f, 90.0f, 0.0f));
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  QKEntityCameraCc* entity = scene->cameraEntity();
  const engine::Quaternion target = quaternionFromEulerVec3(engine::Vec3(0.0f, 90.0f, 0.0f));
  // The camera starts unturned, a quarter turn or 1.5708 radians from the target. After the first
  // update 97% of that is left, about 1.5237, and after the second 97% of the rest, about 1.4780.
  // The turn slows down as it gets nearer.
  const float quarter = kCameraSunPi / 2.0f;
  EXPECT_NEAR(engine::quaternionAngle(entity->getRotationQuat(), target), quarter * 0.97f, 1e-4f);
  frames(1);
  EXPECT_NEAR(engine::quaternionAngle(entity->getRotationQuat(), target), quarter * 0.97f * 0.97f, 1e-4f);
}

TEST_F(CameraSun, AScriptsPositionIsAnOffsetOnTopOfTheFollow) {
  set<QKAttributeStringList>(*camera, "Position Follow", std::string("-2"));
  characterAt({1, 0, 0});
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  QKEntityCameraCc* entity = scene->cameraEntity();
  entity->setPosition3D(engine::Vec3(0.0f, 10.0f, 0.0f));
  // A script reads back just the offset it set, not the sum with the followed position.
  EXPECT_EQ(entity->getPosition3D(), engine::Vec3(0.0f, 10.0f, 0.0f));
  frames(1);
  // The follow ran once more and neither absorbed the offset nor corrected for it. Only the node's
  // transform adds the two: (50, 0, 0) + (0, 10, 0).
  EXPECT_EQ(entity->worldPosition(), engine::Vec3(50.0f, 0.0f, 0.0f));
  EXPECT_EQ(entity->getNodeToParentTransform().getTranslation(), engine::Vec3(50.0f, 10.0f, 0.0f));
}

TEST_F(CameraSun, TheSunsLightFollowsRotationColourAndIntensityButNotPositionOrScale) {
  std::shared_ptr<QKModelLightSun> sunModel = QKModelLightSun::create();
  // The model keeps colour channels from 0 to 255 and the light wants 0 to 1, so 128 becomes 128 /
  // 255 = 0.502.
  set<QKAttributeColor>(*sunModel, "Light Color", engine::Color4F(255.0f, 128.0f, 0.0f, 255.0f));
  engine::RefPtr<QKEntityLightSunCc> sun(QKEntityLightSunCc::create(sunModel, nullptr));
  QKEntityLightCc* light = sun->light();
  EXPECT_EQ(light->type(), kQKLightDirectional);
  EXPECT_NEAR(light->lightColor().x, 1.0f, 1e-6f);
  EXPECT_NEAR(light->lightColor().y, 0.502f, 1e-3f);
  EXPECT_NEAR(light->lightColor().z, 0.0f, 1e-6f);

  // Position and scale are notified like the rest, so the unchanged node below shows that the sun
  // ignores them and not that it never heard. A followed position would read (50, 100, 150).
  notify<QKAttributeVector3D>(*sunModel, "Position", engine::Vec3(1, 2, 3));
  notify<QKAttributeVector3D>(*sunModel, "Scale", engine::Vec3(2, 2, 2));
  notify<QKAttributeFloat>(*sunModel, "Intensity", 3.0f);
  notify<QKAttributeVector3D>(*sunModel, "Rotation", engine::Vec3(0.0f, 90.0f, 0.0f));
  notify<QKAttributeColor>(*sunModel, "Light Color", engine::Color4F(0.0f, 255.0f, 0.0f, 255.0f));
  EXPECT_EQ(light->lightColor(), engine::Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(sun->getPosition3D(), engine::Vec3::ZERO);
  EXPECT_EQ(sun->getScaleX(), 1.0f);
  EXPECT_EQ(light->intensity(), 3.0f);
  // Local −z turned a quarter about y points along −x.
  const engine::Vec3 direction = light->worldDirection();
  EXPECT_NEAR(direction.x, -1.0f, 1e-5f);
  EXPECT_NEAR(direction.z, 0.0f, 1e-5f);
}

TEST_F(CameraSun, TheShadowBoxOfAnOrthographicCameraSpansDepthsOneTo5000WhateverItsScale) {
  // The sun looks down −z like the camera, so the box is the window-sized volume itself.
  set<QKAttributeStringList>(*camera, "Projection", std::string("kOrthogonal"));
  // A scale other than 1 shows that the box leaves it out: the half sizes expected below stay 1136
  // / 2 = 568 and 640 / 2 = 320.
  set<QKAttributeFloat>(*camera, "Orthographic Scale", 3.0f);
  engine::RefPtr<QKEntityCameraCc> view(QKEntityCameraCc::create(camera, nullptr));
  engine::RefPtr<QKEntityLightSunCc> sun(QKEntityLightSunCc::create(QKModelLightSun::create(), nullptr));
  // Neither entity belongs to a scene, so no frame fits the shadow camera and the test has to ask
  // for it.
  sun->updateShadowCamera(view.get());
  const engine::Mat4 expected =
      engine::Mat4::createOrthographicOffCenter(-568.0f, 568.0f, -320.0f, 320.0f, 1.0f, 5000.0f);
  const engine::Mat4& fitted = sun->shadowCamera()->getProjectionMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(fitted.m[i], expected.m[i], 1e-5f) << i;
  // Neither the sun nor the camera is turned or moved, so the box needs no view transform of its
  // own.
  EXPECT_EQ(sun->shadowCamera()->getViewMatrix(), engine::Mat4::IDENTITY);

  // A perspective view reaches as far as the sun's shadow distance.
  set<QKAttributeStringList>(*camera, "Projection", std::string("kPerspective"));
  // The projection was changed in the model without a notification, and this fit must still take
  // it up.
  sun->updateShadowCamera(view.get());
  const engine::Mat4& perspective = sun->shadowCamera()->getProjectionMatrix();
  // The depth that the box's projection maps to 1.
  EXPECT_NEAR((perspective.m[14] - 1.0f) / perspective.m[10], 2500.0f, 1.0f);
  // A scene may have no camera entity, so a null view must be accepted.
  sun->updateShadowCamera(nullptr);  // nothing to fit
}

TEST_F(CameraSun, WithShadowsOffTheShadowCameraIsNotFittedAgain) {
  set<QKAttributeStringList>(*camera, "Projection", std::string("kPerspective"));
  model->addChild(QKModelLightSun::create(), true);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->sunEntity(), nullptr);
  engine::Camera* shadowCamera = scene->sunEntity()->shadowCamera();
  // Copied by value: a reference would follow later fits, and the comparisons below would then
  // compare the matrix with itself.
  const engine::Mat4 fitted = shadowCamera->getProjectionMatrix();
  scene->setShadowsEnabled(false);
  // Moves the view so that a new fit would give a different matrix; without the move, an unchanged
  // matrix would prove nothing. No follow is set, so the frame does not pull the camera back.
  scene->cameraEntity()->setWorldPosition(engine::Vec3(300.0f, 0.0f, 0.0f));
  frames(1);
  EXPECT_EQ(shadowCamera->getProjectionMatrix(), fitted);
  // The camera has not moved since, so the new matrix shows that the fit resumes with the next
  // frame and catches up with the move made while shadows were off.
  scene->setShadowsEnabled(true);
  frames(1);
  EXPECT_NE(shadowCamera->getProjectionMatrix(), fitted);
}

}  // namespace
