// The lights of the 3D scene and how a model node picks and uploads them when it draws.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/3d/Mesh.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLights.h"
#include "screens/ScreensTestSupport.h"
#include "world3d/QKEntityLightCc.h"
#include "world3d/QKEntityPointLightCc.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKSprite3D.h"

namespace {

// Fixture for driving one model node by hand, outside a running scene. Each test starts from a
// root holding a model with a single triangle mesh; lights and child sprites are hung under these,
// and results are read back from the uniforms stored in the mesh's program state or from the
// model's own lists.
class SceneLighting : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    root = engine::Node::create();
    model = QKSprite3D::create();
    root->addChild(model);
    model->addMesh(triangleWithItsOwnState());
  }
  void TearDown() override {
    // Drops the tree while the base fixture is still up. The model pointer goes stale with it and
    // must not be used past this point.
    root.reset();
    screenstest::ScreensTest::TearDown();
  }

  // A one-triangle mesh drawing with a program state of its own.
  static engine::Mesh* triangleWithItsOwnState() {
    // The corners are (0,0,0), (1,0,0) and (0,1,0), so the triangle is flat in z and spans 0 to 1
    // in x and y. The box test computes its expected numbers from these.
    engine::Mesh* mesh = engine::Mesh::create({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2});
    engine::GLProgram* program =
        engine::GLProgramCache::getInstance()->getGLProgram(engine::GLProgram::SHADER_3D_POSITION);
    // A fresh state per mesh keeps uploads apart: a value found on a child's mesh must have been
    // written there, not seen through a state shared with the model.
    mesh->setGLProgramState(engine::GLProgramState::create(program));
    return mesh;
  }
  // A light of range 10 at x on the axis, under the root.
  QKEntityLightCc* lightAt(float x, QKLightType type = kQKLightPoint) {
    QKEntityLightCc* light = QKEntityLightCc::create(type);
    light->setPosition3D(engine::Vec3(x, 0.0f, 0.0f));
    // The range is in model units while the position above is in scene units, so lights tens of
    // units away are still well within reach.
    light->setRange(10.0f);
    root->addChild(light);
    return light;
  }
  // Reads the float uniform back from the state of the sprite's mesh, which is where the upload
  // leaves it.
  static std::vector<float> uploaded(const engine::Sprite3D& sprite, const char* name) {
    return sprite.getMesh()->getGLProgramState()->getUniformFloats(name);
  }
  static int lightCount(const engine::Sprite3D& sprite) {
    // Starts at a value no real count can have, so a missing uniform cannot pass for zero lights.
    int count = -1;
    EXPECT_TRUE(sprite.getMesh()->getGLProgramState()->getUniformInt("lightCount", &count));
    return count;
  }
  // The lighting half of a draw without the renderer. Selection comes first because the upload
  // sends whatever the last selection left in the model's lists.
  void drawModel() {
    model->selectLights();
    model->uploadLightUniformsToTree();
  }

  // Holds the whole tree; the model below is a bare pointer kept alive by being its child.
  engine::RefPtr<engine::Node> root;
  QKSprite3D* model = nullptr;
};

// Eight lights at x = 10 to 80 are all in range of the model at the origin, so the one at 80 is
// dropped by the limit of seven and not by its distance.
TEST_F(SceneLighting, TheSevenNearestLightsInRangeAreUploadedAndNoneLeavesOnlyTheCount) {
  drawModel();
  EXPECT_EQ(lightCount(*model), 0);
  // With nothing selected the count alone is written, so the shader must rely on it before reading
  // the light arrays.
  EXPECT_FALSE(model->getMesh()->getGLProgramState()->hasUniform("lightPosition"));

  // Made farthest first, so list order is not distance order.
  for (int i = 8; i >= 1; --i) lightAt(static_cast<float>(i) * 10.0f);
  drawModel();
  EXPECT_EQ(lightCount(*model), 7);
  std::vector<float> positions = uploaded(*model, "lightPosition");
  // Seven lights of three floats each. It asserts because the loop below reads up to index 18, the
  // x of the seventh light.
  ASSERT_EQ(positions.size(), 21u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(positions[static_cast<std::size_t>(i) * 3], (i + 1) * 10.0f) << i;
  // Types are uploaded as floats, and the point type is 0.
  EXPECT_EQ(uploaded(*model, "lightType"), std::vector<float>(7, 0.0f));
  // A range of 10 model units reaches 500 scene units.
  ASSERT_EQ(uploaded(*model, "lightInvertedRange").size(), 7u);
  // The inverse is uploaded rather than the range: 1 / 500 = 0.002.
  EXPECT_FLOAT_EQ(uploaded(*model, "lightInvertedRange")[0], 0.002f);
  for (const char* name : {"lightColor", "lightDirection"}) EXPECT_EQ(uploaded(*model, name).size(), 21u) << name;
  for (const char* name : {"lightIntensity", "lightCutOffAngle"}) EXPECT_EQ(uploaded(*model, name).size(), 7u) << name;
}

// Both rejected lights stand nearer than the accepted one, at 1 and 2 against 30, so a filter that
// failed would put one of them first in the list.
TEST_F(SceneLighting, HiddenLightsAndLightsOfAnotherMaskAreNeverSelected) {
  QKEntityLightCc* hidden = lightAt(1.0f);
  hidden->setVisible(false);
  QKEntityLightCc* otherMask = lightAt(2.0f);
  otherMask->setLightMask(2);
  QKEntityLightCc* kept = lightAt(30.0f, kQKLightSpot);
  // Mask 1 shares no bit with the other light's mask 2, while the kept light still has the mask it
  // was created with, which the model accepts.
  model->setLightMask(1);
  drawModel();
  // Asserts before the lists are indexed at 0, which needs at least one selected light.
  ASSERT_EQ(model->selectedLightCount(), 1u);
  EXPECT_EQ(model->lightTypes()[0], static_cast<float>(kQKLightSpot));
  EXPECT_EQ(model->lightPositions()[0].x, 30.0f);
  // A light that is gone is no longer offered.
  kept->removeFromParent();
  // The pool can still hold a reference from the light's creation. Draining it lets the light
  // really go before the next selection, while the nodes still in the tree are held by their
  // parents.
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  drawModel();
  EXPECT_EQ(model->selectedLightCount(), 0u);
}

// The child is a plain engine sprite and selectLights is called on the model alone, so the child's
// values can come only from the model's upload walking down the tree.
TEST_F(SceneLighting, APlainChildSpriteTakesItsParentsLights) {
  engine::Sprite3D* child = engine::Sprite3D::create();
  child->addMesh(triangleWithItsOwnState());
  model->addChild(child);
  lightAt(5.0f);
  drawModel();
  EXPECT_EQ(lightCount(*child), 1);
  EXPECT_EQ(uploaded(*child, "lightPosition"), uploaded(*model, "lightPosition"));
}

struct LightDirectionCase {
  QKLightType type;
  // True when the parent's rotation carries into the light's direction, false when just the
  // light's own rotation counts.
  bool turnsWithParent;
};

TEST_F(SceneLighting, PointAndSpotLightsTurnWithTheirParentsAndTheSunOnlyWithItself) {
  const LightDirectionCase cases[] = {
      {kQKLightPoint, true},
      {kQKLightSpot, true},
      {kQKLightDirectional, false},
  };
  for (const LightDirectionCase& entry : cases) {
    SCOPED_TRACE(entry.type);
    engine::Node* holder = engine::Node::create();
    holder->setRotation3D(engine::Vec3(0.0f, 90.0f, 0.0f));
    root->addChild(holder);
    QKEntityLightCc* light = QKEntityLightCc::create(entry.type);
    light->setLocalDirection(engine::Vec3(0.0f, 0.0f, -1.0f));
    holder->addChild(light);
    // Called by hand because no frame runs here; the direction is read after it so that the
    // holder's rotation has been taken in.
    light->update(0.0f);
    // A quarter turn about y moves forward (0, 0, -1) onto the x axis.
    EXPECT_NEAR(std::fabs(light->direction().x), entry.turnsWithParent ? 1.0f : 0.0f, 1e-5f);
    // The sun keeps z = -1 under the same turned holder. The x check above accepts either sign, so
    // it does not depend on the sense of the rotation.
    EXPECT_NEAR(light->direction().z, entry.turnsWithParent ? 0.0f : -1.0f, 1e-5f);
    EXPECT_NEAR(light->direction().length(), 1.0f, 1e-5f);
  }
}

// --- overlay mode and the setters that reach the child sprites ---

bool drawsWithoutDepth(const engine::Mesh& mesh) {
  // Both flags must be off. A mesh with either depth test or depth write still on counts as
  // drawing with depth.
  const engine::RenderState::StateBlock* block = mesh.getMaterial()->getStateBlock();
  return !block->isDepthTest() && !block->isDepthWrite();
}

TEST_F(SceneLighting, AnOverlayKeepsDepthOffOnEveryMeshWhateverIsSetAfterwards) {
  engine::Sprite3D* child = engine::Sprite3D::create();
  child->addMesh(triangleWithItsOwnState());
  child->addMesh(triangleWithItsOwnState());
  model->addChild(child);
  model->addChild(engine::Node::create());  // not a sprite: skipped
  // Just the child's two meshes are gathered: the model's own mesh is not among them, and the
  // plain node adds nothing.
  EXPECT_EQ(model->collectMeshes().size(), 2u);

  model->setOverlayMode();
  EXPECT_TRUE(model->isForce2DQueue());
  engine::GLProgram* program =
      engine::GLProgramCache::getInstance()->getGLProgram(engine::GLProgram::SHADER_3D_POSITION_TEXTURE);
  // The setters run in this order on the same model, each on top of what the earlier ones left.
  // The checks after the loop therefore see the blend from the third entry and the shared state
  // from the last. The empty first entry checks setOverlayMode alone.
  const std::vector<std::pair<const char*, std::function<void()>>> setters = {
      {"overlay mode itself", [] {}},
      {"texture", [this] { model->setTexture(static_cast<engine::Texture2D*>(nullptr)); }},
      {"blend function", [this] { model->setBlendFunc(engine::BlendFunc::ALPHA_NON_PREMULTIPLIED); }},
      {"program state", [this, program] { model->setGLProgramState(engine::GLProgramState::create(program)); }},
      {"material", [this, program] { model->setProgramStateAsMaterial(engine::GLProgramState::create(program)); }},
  };
  for (const auto& [what, setter] : setters) {
    SCOPED_TRACE(what);
    setter();
    EXPECT_TRUE(drawsWithoutDepth(*model->getMesh()));
    for (const engine::RefPtr<engine::Mesh>& mesh : child->getMeshes()) EXPECT_TRUE(drawsWithoutDepth(*mesh));
  }
  // The child got the parent's blend, and a material of its own on the shared state.
  EXPECT_EQ(child->getBlendFunc(), engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
  // Separate materials let each mesh keep its own render state block even though both draw with
  // the same program state.
  EXPECT_NE(child->getMesh()->getMaterial(), model->getMesh()->getMaterial());
  EXPECT_EQ(child->getMesh()->getGLProgramState(), model->getMesh()->getGLProgramState());
}

TEST_F(SceneLighting, WithoutOverlayTheSettersLeaveDepthOnAndAMissingModelFileGivesNothing) {
  model->setBlendFunc(engine::BlendFunc::ADDITIVE);
  EXPECT_FALSE(drawsWithoutDepth(*model->getMesh()));
  EXPECT_FALSE(model->isForce2DQueue());
  // A file that cannot be loaded yields null rather than an empty sprite, so callers have to check
  // the result.
  EXPECT_EQ(QKSprite3D::createWithFile("data/meshes/none.obj"), nullptr);
}

TEST_F(SceneLighting, CullingSwitchedOffAroundTheDrawComesBackOnlyWhereItWasOn) {
  engine::RenderState::StateBlock* defaults = engine::RenderState::StateBlock::getDefaultState();
  // The middle round shows that culling is switched back on; the last shows that the remembered
  // "on" does not leak into a later draw that began with culling off.
  for (bool culledBefore : {false, true, false}) {
    SCOPED_TRACE(culledBefore);
    defaults->setCullFace(culledBefore);
    model->onBeforeDraw();
    EXPECT_FALSE(defaults->isCullFace());
    model->onAfterDraw();
    EXPECT_EQ(defaults->isCullFace(), culledBefore);
  }
  // The default block is shared beyond this test, so it is put back before the draws below and
  // before other tests use it.
  engine::RenderState::StateBlock::resetDefaultState();

  // The two commands join the queue only when culling is not kept.
  auto customCommandsOfOneDraw = [this] {
    // Clearing first makes the count cover a single draw; visit queues the commands and render
    // runs them into the log.
    renderer()->clearCommandLog();
    model->visit(renderer(), engine::Mat4::IDENTITY, 0);
    renderer()->render();
    const std::vector<const engine::RenderCommand*>& log = renderer()->getCommandLog();
    return std::count_if(log.begin(), log.end(), [](const engine::RenderCommand* command) {
      return command->getType() == engine::RenderCommand::Type::CUSTOM;
    });
  };
  EXPECT_EQ(customCommandsOfOneDraw(), 0);
  model->setKeepsCulling(false);
  EXPECT_EQ(customCommandsOfOneDraw(), 2);
}

TEST_F(SceneLighting, ATransparentModelsCullingCommandsEncloseItsFarthestFirstDraws) {
  // A transparent model whose child lies deeper in the view than the model, and a transparent
  // neighbour between them that keeps culling; the camera looks down -z from the origin.
  engine::Camera* camera = engine::Camera::createPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
  root->addChild(camera);
  model->setPosition3D(engine::Vec3(0.0f, 0.0f, -10.0f));
  engine::Sprite3D* child = engine::Sprite3D::create();
  child->addMesh(triangleWithItsOwnState());
  child->setPosition3D(engine::Vec3(0.0f, 0.0f, -20.0f));
  model->addChild(child);
  QKSprite3D* neighbour = QKSprite3D::create();
  neighbour->addMesh(triangleWithItsOwnState());
  neighbour->setPosition3D(engine::Vec3(0.0f, 0.0f, -40.0f));
  root->addChild(neighbour);
  for (engine::Sprite3D* sprite :
       {static_cast<engine::Sprite3D*>(model), child, static_cast<engine::Sprite3D*>(neighbour)}) {
    // Transparent meshes are ordered by depth instead of by their place in the tree, where the
    // model and its child come before the neighbour.
    sprite->getMesh()->setTransparent(true);
  }
  model->setKeepsCulling(false);

  // Makes this camera the visiting one, giving the visit a view to measure depth in. It is cleared
  // after the render so that no pointer to it outlives the tree.
  camera->applyWithoutClear();
  renderer()->clearCommandLog();
  root->visit(renderer(), engine::Mat4::IDENTITY, 0);
  renderer()->render();
  engine::Camera::clearVisitingCamera();
  std::vector<engine::RenderCommand::Type> order;
  for (const engine::RenderCommand* command : renderer()->getCommandLog()) order.push_back(command->getType());
  using Type = engine::RenderCommand::Type;
  // The neighbour (depth 40) first, then the model's child (30) and the model (10), culling off
  // around exactly those two.
  EXPECT_EQ(order, (std::vector<Type>{Type::MESH, Type::CUSTOM, Type::MESH, Type::MESH, Type::CUSTOM}));
}

TEST_F(SceneLighting, TheMeshBoxHoldsTheFirstMeshAndEveryChildSpriteWhereItIsPlaced) {
  // The own triangle spans (0..1, 0..1, 0); a child sprite moved by (0, 0, 5) and scaled by 2
  // holds a grandchild sprite moved by (10, 0, 0); other children play no part.
  engine::Sprite3D* child = engine::Sprite3D::create();
  child->addMesh(triangleWithItsOwnState());
  child->setPosition3D(engine::Vec3(0.0f, 0.0f, 5.0f));
  child->setScale(2.0f);
  engine::Sprite3D* grandchild = engine::Sprite3D::create();
  grandchild->addMesh(triangleWithItsOwnState());
  grandchild->setPosition3D(engine::Vec3(10.0f, 0.0f, 0.0f));
  child->addChild(grandchild);
  model->addChild(child);
  engine::Node* plain = engine::Node::create();
  plain->setPosition3D(engine::Vec3(-100.0f, 0.0f, 0.0f));
  model->addChild(plain);
  // The child covers 0 to 2 in x and y at z = 5. The grandchild's x of 10 to 11 is doubled by the
  // child's scale to 20 to 22, which gives the maximum (22, 2, 5). The plain node at x = -100
  // would have shown in the minimum had it counted.
  const engine::AABB box = model->meshAABB();
  EXPECT_EQ(box._min, engine::Vec3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(box._max, engine::Vec3(22.0f, 2.0f, 5.0f));
  // Without meshes the box is empty rather than a point at the origin.
  EXPECT_TRUE(QKSprite3D::create()->meshAABB().isEmpty());
}

// --- point and spot light entities ---

class LightEntities : public SceneLighting {
 protected:
  void SetUp() override {
    SceneLighting::SetUp();
    installWorld3d();
  }
  void TearDown() override {
    // The base teardown goes first, so the services stay installed while it takes things down;
    // afterwards none are left for the next test.
    SceneLighting::TearDown();
    QKScreen3DServices::install(nullptr);
  }
  // Opens a scene holding the model (under an asset entity of its own when asked) and runs
  // its first frames.
  QKScreenScene3D* openWith(const std::shared_ptr<QKModel>& light, const std::shared_ptr<QKModel>& holder = nullptr) {
    std::shared_ptr<QKModelScene> scene = QKModelScene::create();
    screenstest::set<QKAttributeString>(*scene, "Name", "Lights");
    controller()->addModel(scene, QKModel::kAppend);
    scene->addChild(QKModelCamera::create(), true);
    if (holder) {
      // The holder joins the scene first and the light goes under it, so the light's entity ends
      // up with the holder's node above it.
      scene->addChild(holder, true);
      holder->addChild(light, true);
    } else {
      scene->addChild(light, true);
    }
    transitions()->navigate(scene);
    frames(2);
    // Null when the current scene is not of this type, which is why each caller asserts on the
    // result.
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }
  // Sets the attribute and tells the model's observers, as the editor's changes and scripts do.
  template <class A, class V>
  static void change(QKModel& model, const std::string& name, const V& value) {
    screenstest::set<A>(model, name, value);
    // Setting the value is kept apart from telling the observers, and the entity reacts to the
    // notification. The name must belong to an attribute the model has, as the result is used
    // directly.
    model.findAttribute(name)->notifyChanged(kAttributeChangeValue);
  }
  template <class Entity>
  static Entity* firstOf(QKScreenScene3D& scene) {
    // Takes the first match in the scene's entity order, or null when there is none; the tests add
    // one light each, so the order does not matter.
    for (QKEntityCc* entity : scene.entities()) {
      if (auto* typed = dynamic_cast<Entity*>(entity)) return typed;
    }
    return nullptr;
  }
};

TEST_F(LightEntities, APointLightTakesTheModelsSettingsAndNeverAConeOrDirection) {
  std::shared_ptr<QKModelEntityPointLight> model = QKModelEntityPointLight::create();
  QKScreenScene3D* scene = openWith(model);
  ASSERT_NE(scene, nullptr);
  QKEntityPointLightCc* entity = firstOf<QKEntityPointLightCc>(*scene);
  ASSERT_NE(entity, nullptr);
  QKEntityLightCc* light = entity->light();
  EXPECT_EQ(light->type(), kQKLightPoint);
  EXPECT_EQ(light->lightColor(), engine::Vec3(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(light->intensity(), 1.0f);
  EXPECT_EQ(light->range(), 10.0f);

  change<QKAttributeColor>(*model, "Color", engine::Color4F(255, 128, 0, 255));
  change<QKAttributeFloat>(*model, "Intensity", 3.0f);
  change<QKAttributeFloat>(*model, "Range", 20.0f);
  // Colour bytes become fractions of 255, so 128 gives about 0.502, and the alpha is not carried
  // into the light's three components.
  EXPECT_EQ(light->lightColor(), engine::Vec3(1.0f, 128.0f / 255.0f, 0.0f));
  EXPECT_EQ(light->intensity(), 3.0f);
  EXPECT_EQ(light->range(), 20.0f);
  // Cone and direction hold these fixed values even after the model's changes; compare the spot
  // light, whose direction points down -z.
  EXPECT_EQ(light->cutOffAngle(), 45.0f);
  EXPECT_EQ(light->localDirection(), engine::Vec3(0.0f, 0.0f, 1.0f));
}

TEST_F(LightEntities, ASpotLightsConeFollowsTheModelAtOnceAndThePositionMovesIt) {
  std::shared_ptr<QKModelEntitySpotLight> model = QKModelEntitySpotLight::create();
  QKScreenScene3D* scene = openWith(model);
  ASSERT_NE(scene, nullptr);
  QKEntitySpotLightCc* entity = firstOf<QKEntitySpotLightCc>(*scene);
  ASSERT_NE(entity, nullptr);
  QKEntityLightCc* light = entity->light();
  EXPECT_EQ(light->type(), kQKLightSpot);
  EXPECT_EQ(light->range(), 50.0f);
  EXPECT_EQ(light->localDirection(), engine::Vec3(0.0f, 0.0f, -1.0f));
  change<QKAttributeFloat>(*model, "Cut Off Angle", 90.0f);
  // No frame runs between the change and this read, so the value must arrive through the
  // notification itself.
  EXPECT_EQ(light->cutOffAngle(), 90.0f);
  change<QKAttributeVector3D>(*model, "Position", engine::Vec3(1.0f, 2.0f, 3.0f));
  // Model units are scaled by 50 into scene units, so (1, 2, 3) lands at (50, 100, 150). This is
  // the same factor that turns a range of 10 into 500.
  EXPECT_EQ(light->getNodeToWorldTransform().getTranslation(), engine::Vec3(50.0f, 100.0f, 150.0f));
}

TEST_F(LightEntities, HidingAParentSwitchesTheLightOffAtTheNextFrame) {
  std::shared_ptr<QKModelEntityAsset> holder = QKModelEntityAsset::create();
  QKScreenScene3D* scene = openWith(QKModelEntityPointLight::create(), holder);
  ASSERT_NE(scene, nullptr);
  QKEntityPointLightCc* entity = firstOf<QKEntityPointLightCc>(*scene);
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(entity->getParent(), nullptr);
  EXPECT_TRUE(entity->light()->isVisible());
  // Hides the parent node directly, with no attribute change, so no notification reaches the
  // light.
  entity->getParent()->setVisible(false);
  // Still on: the light's own flag is brought in line with its parents once per frame, so it lags
  // until the next one runs.
  EXPECT_TRUE(entity->light()->isVisible());
  frames(1);
  EXPECT_FALSE(entity->light()->isVisible());
  entity->getParent()->setVisible(true);
  frames(1);
  EXPECT_TRUE(entity->light()->isVisible());
}

}  // namespace
