// The 3D model component on asset entities of a scene: its node, material, uniforms, blending
// and signals; and what the asset entity does with its 3D models (the shadow pass, the shadows
// switch, the boxes and the ray test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "components/QKComponentAnimation3D.h"
#include "components/QKCompound.h"
#include "components/QKPathComponents.h"
#include "engine/3d/Mesh.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Renderer.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLights.h"
#include "screens/ScreensTestSupport.h"
#include "script/host/QKScriptController.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKSprite3D.h"

namespace {

namespace fs = std::filesystem;
using screenstest::set;

// A cube from -1 to 1 on every axis.
constexpr char kModel3DCube[] =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";
// The vertex shader passes the position through untransformed and the fragment shader paints
// white. That is enough here, because the tests read uniforms, node state and the renderer's
// command log, not pixels.
constexpr char kModel3DVertexShader[] = "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";
constexpr char kModel3DFragmentShader[] = "void main() { gl_FragColor = vec4(1.0); }\n";

// Runs the 3D model component inside a real scene. A test first builds models (cubeMesh, then
// modelOf, then entityWith), calls open() to navigate to the scene, and then reaches the runtime
// objects through firstAsset and modelComponent. Mesh and shader files are written to a temporary
// folder that serves as the resource root for the length of one test.
class Model3D : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    installComponents();
    // mkdtemp replaces the six X's in place, so the template has to be a writable string, and
    // folder_ takes it only afterwards. If the call fails, the assertion leaves SetUp with folder_
    // still empty, and the remove_all in TearDown then has nothing to delete.
    std::string pattern = (fs::temp_directory_path() / "qk-model3d-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // From here on the names given to writeFile and the resource names looked up by the engine
    // share one root.
    engine::FileUtils::getInstance()->setResourceRoot(folder_.string());
    for (const char* name : {"QKTextureShadow", "QKTextureUnlitShadow", "QKTextureOverlay"}) {
      writeFile(std::string("shaders/") + name + ".vsh", kModel3DVertexShader);
    }
    // The two lists differ on purpose of content: QKTextureOverlay exists only as a vertex shader,
    // QKTextureSimpleEffects and QKTextureGaussianBlur only as fragment shaders. A test that needs
    // another program file has to add it to the right list.
    for (const char* name :
         {"QKTextureShadow", "QKTextureUnlitShadow", "QKTextureSimpleEffects", "QKTextureGaussianBlur"}) {
      writeFile(std::string("shaders/") + name + ".fsh", kModel3DFragmentShader);
    }
    scene = QKModelScene::create();
    set<QKAttributeString>(*scene, "Name", "Models");
    controller()->addModel(scene, QKModel::kAppend);
    scene->addChild(QKModelCamera::create(), true);
  }
  void TearDown() override {
    // The base fixture is taken down first, while the container maker, the 3D services and the
    // folder are still in place. The folder goes last.
    screenstest::ScreensTest::TearDown();
    installComponentContainerMaker(nullptr);
    QKScreen3DServices::install(nullptr);
    QKScriptController::destroyInstance();
    fs::remove_all(folder_);
  }

  // The name may contain folders, as in "shaders/x.vsh"; missing ones are created. The stream is a
  // temporary that closes at the end of its statement, so the file is complete on return, and an
  // existing file of that name is replaced.
  void writeFile(const std::string& name, const std::string& text) {
    fs::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // A registered mesh model of that name whose file is the cube.
  std::shared_ptr<QKModelMesh> cubeMesh(const std::string& name = "Cube") {
    std::shared_ptr<QKModelMesh> mesh = QKModelMesh::create();
    mesh->setName(name);
    controller()->addModel(mesh, QKModel::kAppend);
    // The model itself says where its file belongs, and it is asked only after being named and
    // registered, so the fixture assumes no path scheme of its own.
    writeFile(mesh->filePath(), kModel3DCube);
    return mesh;
  }
  // A 3D model component model drawn with the material, showing the mesh (none: no mesh).
  static std::shared_ptr<QKModelComponentAnimation3D> modelOf(const std::shared_ptr<QKModelMesh>& mesh,
                                                              const std::string& material = "kDefault") {
    // The "Mesh" attribute is found by type and name and used without a check, so the model must
    // have it. With a null mesh the reference is simply left unset.
    std::shared_ptr<QKModelComponentAnimation3D> component = QKModelComponentAnimation3D::create();
    set<QKAttributeBool>(*component, "Enabled", true);
    set<QKAttributeStringList>(*component, "Material", material);
    if (mesh) component->findAttributeOfType<QKAttributeMesh>("Mesh")->setReferencedModel(mesh, true);
    return component;
  }
  // An entity in the scene whose asset holds the component models.
  std::shared_ptr<QKModelEntityAsset> entityWith(const std::vector<std::shared_ptr<QKModel>>& components) {
    // Each call makes a new asset, even though they are all named "Shape". The components are
    // added in the order given, which is the order the tests count on when they pass an index to
    // modelComponent. An empty list gives an entity without any 3D model, useful as a plain
    // parent.
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    asset->setName("Shape");
    for (const std::shared_ptr<QKModel>& component : components) asset->addChild(component, true);
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    scene->addChild(entity, true);
    return entity;
  }
  // Gives null when the current scene is not a QKScreenScene3D, which is why the tests assert on
  // the result before using it. Models have to be in the scene before this call to be part of the
  // two frames it runs.
  QKScreenScene3D* open() {
    transitions()->navigate(scene);
    frames(2);
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }
  // The world's list can hold other kinds of entity, so the cast skips whatever is not an asset
  // entity. Null when there is none.
  static QKEntityAssetCc* firstAsset(QKScreenScene3D& world) {
    for (QKEntityCc* entity : world.entities()) {
      if (auto* asset = dynamic_cast<QKEntityAssetCc*>(entity)) return asset;
    }
    return nullptr;
  }
  // The index counts the entity's model parts, not its components of every kind. Null when it is
  // past the end or when the part there is of another class.
  static QKComponentAnimation3D* modelComponent(QKEntityAssetCc& entity, std::size_t index = 0) {
    const std::vector<QKEntityModelPart*>& parts = entity.components().modelParts();
    return index < parts.size() ? dynamic_cast<QKComponentAnimation3D*>(parts[index]) : nullptr;
  }
  // The component must have a program state, since it is used unchecked. When the uniform is
  // missing, -1 comes back besides the failed expectation, so a comparison with 0 or 1 fails as
  // well.
  static int intUniform(const QKComponentAnimation3D& component, const char* name) {
    int value = -1;
    EXPECT_TRUE(component.programState()->getUniformInt(name, &value)) << name;
    return value;
  }

  std::shared_ptr<QKModelScene> scene;
  fs::path folder_;
};

TEST_F(Model3D, AModelWithoutAMeshHasNoNodeAndNothingToUpdate) {
  entityWith({modelOf(nullptr)});
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKEntityAssetCc* entity = firstAsset(*world);
  ASSERT_NE(entity, nullptr);
  QKComponentAnimation3D* component = modelComponent(*entity);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->sprite(), nullptr);
  EXPECT_FALSE(component->hasBlending());
  EXPECT_TRUE(component->localAABB().isEmpty());
  EXPECT_TRUE(component->worldAABB().isEmpty());
  EXPECT_TRUE(entity->localAABB().isEmpty());
  // Without a node to paint, the component still has to remember the colour. The enabling and
  // position calls after it check that they can run with no node.
  component->setColor(engine::Color4F(1, 2, 3, 4));
  EXPECT_EQ(component->color(), engine::Color4F(1, 2, 3, 4));
  component->setEnabled(false);
  component->onVec3(component->model()->findAttribute("Position"), engine::Vec3(1, 2, 3));
  // Starts at 0 so that the maximum float found afterwards proves that the miss itself wrote the
  // distance.
  float distance = 0.0f;
  EXPECT_FALSE(entity->rayIntersection(engine::Ray(engine::Vec3(0, 0, 10), engine::Vec3(0, 0, -1)), &distance));
  EXPECT_EQ(distance, std::numeric_limits<float>::max());
}

// programState tells whether a component with this material is expected to have a program state at
// all.
struct Model3DMaterialCase {
  const char* material;
  bool programState;
};

TEST_F(Model3D, TheMaterialChoosesTheProgramAndItsUniformsFollowTheModel) {
  const Model3DMaterialCase cases[] = {{"kDefault", true}, {"kShadeless", true}, {"kMatCap", false}};
  // All three models go on one entity, in the order of the cases, so case i is later found as
  // model part i.
  std::vector<std::shared_ptr<QKModel>> components;
  for (const Model3DMaterialCase& entry : cases) {
    std::shared_ptr<QKModelComponentAnimation3D> model = modelOf(cubeMesh(), entry.material);
    // 0.25 and 8 are exact in binary floating point, so the uniforms can be compared for equality
    // below.
    set<QKAttributeFloat>(*model, "Incandescence", 0.25f);
    set<QKAttributeFloat>(*model, "Specular Hardness", 8.0f);
    components.push_back(model);
  }
  entityWith(components);
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKEntityAssetCc* entity = firstAsset(*world);
  ASSERT_NE(entity, nullptr);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].material);
    QKComponentAnimation3D* component = modelComponent(*entity, i);
    ASSERT_NE(component, nullptr);
    ASSERT_NE(component->sprite(), nullptr);
    EXPECT_EQ(component->programState() != nullptr, cases[i].programState);
    EXPECT_EQ(component->sprite()->getScaleX(), 50.0f);
    EXPECT_EQ(component->sprite()->getLightMask(), 1u);
    EXPECT_FALSE(component->sprite()->isOverlay());
    // The kMatCap component has no program state, and the uniform checks below would dereference
    // null.
    if (!cases[i].programState) continue;
    EXPECT_EQ(component->programState()->getUniformFloats("incandescence"), std::vector<float>{0.25f});
    EXPECT_EQ(component->programState()->getUniformFloats("specularHardness"), std::vector<float>{8.0f});
    EXPECT_EQ(component->programState()->getUniformFloats("diffuseColor"), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(component->programState()->getUniformFloats("textureScale"), (std::vector<float>{1, 1}));
    EXPECT_EQ(intUniform(*component, "hasTexture"), 0);
    EXPECT_EQ(intUniform(*component, "receiveShadows"), 1);
    // Shadows off for the scene: none received, each model's own flag kept for later.
    world->setShadowsEnabled(false);
    EXPECT_EQ(intUniform(*component, "receiveShadows"), 0);
    EXPECT_TRUE(component->storedReceiveShadows());
    // The switch acts on the whole world, so it has to be on again before the next case, which
    // begins by expecting receiveShadows to be 1.
    world->setShadowsEnabled(true);
    EXPECT_EQ(intUniform(*component, "receiveShadows"), 1);
  }
}

TEST_F(Model3D, AlphaBelowOpaqueBlendsAndMarksTheMeshesTransparent) {
  std::shared_ptr<QKModelComponentAnimation3D> model = modelOf(cubeMesh());
  entityWith({model});
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKComponentAnimation3D* component = modelComponent(*firstAsset(*world));
  ASSERT_NE(component, nullptr);
  ASSERT_NE(component->sprite(), nullptr);
  // Colour channels run from 0 to 255, so 254 is one step below opaque and must already blend.
  // Going to 255 afterwards checks that blending is also switched off again, on the same node.
  for (float alpha : {254.0f, 255.0f}) {
    SCOPED_TRACE(alpha);
    set<QKAttributeColor>(*model, "Color", engine::Color4F(255, 255, 255, alpha));
    // The change is announced explicitly after the value is set, so that the component already
    // running takes up the new colour before the checks.
    model->findAttribute("Color")->notifyChanged(kAttributeChangeValue);
    const bool blends = alpha < 255.0f;
    EXPECT_EQ(component->hasBlending(), blends);
    EXPECT_EQ(component->sprite()->getBlendFunc(),
              blends ? engine::BlendFunc::ALPHA_PREMULTIPLIED : engine::BlendFunc::DISABLE);
    EXPECT_EQ(component->sprite()->getMesh()->isTransparent(), blends);
  }
}

TEST_F(Model3D, SignalsPlaceTheNodeAndAZeroScaleGivesTheModelsOwn) {
  std::shared_ptr<QKModelComponentAnimation3D> model = modelOf(cubeMesh());
  set<QKAttributeVector3D>(*model, "Scale", engine::Vec3(2, 1, 1));
  entityWith({model});
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKComponentAnimation3D* component = modelComponent(*firstAsset(*world));
  ASSERT_NE(component, nullptr);
  QKSprite3D* node = component->sprite();
  ASSERT_NE(node, nullptr);
  // A zero vector does not flatten the node: it stands for the model's own scale, here (2, 1, 1),
  // which times 50 scene units per model unit gives (100, 50, 50).
  component->onVec3(model->findAttribute("Scale"), engine::Vec3(0, 0, 0));
  EXPECT_EQ(engine::Vec3(node->getScaleX(), node->getScaleY(), node->getScaleZ()), engine::Vec3(100, 50, 50));
  // The position signal reaches the node as it is, (1, 2, 3), without the factor of 50 seen in the
  // scale.
  component->onVec3(model->findAttribute("Position"), engine::Vec3(1, 2, 3));
  EXPECT_EQ(node->getPosition3D(), engine::Vec3(1, 2, 3));
  component->onBool(model->findAttribute("Enabled"), false);
  EXPECT_FALSE(node->isVisible());
}

TEST_F(Model3D, LoadingAMeshByNameBuildsEveryMatchAndKeepsTheLast) {
  entityWith({modelOf(cubeMesh("First"))});
  // Two registered models share one name, so a lookup by "Twin" has two matches, and the later one
  // must win.
  std::shared_ptr<QKModelMesh> twin = cubeMesh("Twin");
  std::shared_ptr<QKModelMesh> lastTwin = cubeMesh("Twin");
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKEntityAssetCc* entity = firstAsset(*world);
  QKComponentAnimation3D* component = modelComponent(*entity);
  ASSERT_NE(component, nullptr);
  QKSprite3D* first = component->sprite();
  // A name that matches no mesh leaves the current node in place.
  component->loadMesh("Nothing");
  EXPECT_EQ(component->sprite(), first);
  component->loadMesh("Twin");
  EXPECT_EQ(component->meshModel(), lastTwin);
  ASSERT_NE(component->sprite(), first);
  EXPECT_EQ(component->sprite()->getParent(), entity);
  // Counts the entity's children that are 3D sprites. One is left, so neither the node of "First"
  // nor that of the earlier twin stays behind on the entity.
  const std::size_t models = std::count_if(entity->getChildren().begin(), entity->getChildren().end(),
                                           [](engine::Node* child) { return dynamic_cast<QKSprite3D*>(child); });
  EXPECT_EQ(models, 1u);
}

TEST_F(Model3D, BoxesAreInModelUnitsAndTheOrientedBoxKeepsItsExtents) {
  entityWith({modelOf(cubeMesh())});
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKEntityAssetCc* entity = firstAsset(*world);
  QKComponentAnimation3D* component = modelComponent(*entity);
  ASSERT_NE(component, nullptr);
  // The cube (-1 to 1) at scale 50 spans 100 scene units: 2 model units.
  const engine::AABB box = component->transformedAABB();
  EXPECT_EQ(box._min, engine::Vec3(-1, -1, -1));
  EXPECT_EQ(box._max, engine::Vec3(1, 1, 1));
  const engine::OBB oriented = component->transformedOBB();
  // The oriented box splits its size between axes and extents: a half size of 50 scene units times
  // an axis of length 1/50 gives 1, the cube's half size in model units.
  EXPECT_NEAR(oriented._xAxis.length(), 1.0f / 50.0f, 1e-6f);
  EXPECT_NEAR(oriented._extents.x, 50.0f, 1e-4f);
  // The entity moved by (2, 0, 0) model units.
  entity->setPosition3D(engine::Vec3(100, 0, 0));
  // 100 scene units divided by 50 are 2 model units, so the lower x edge goes from -1 to 1 and the
  // cube spans 1 to 3.
  EXPECT_EQ(entity->transformedAABB()._min, engine::Vec3(1, -1, -1));
  float distance = 0.0f;
  EXPECT_TRUE(component->worldAABB().isEmpty() == false);
  // The ray is in model units too. At x = 2 it goes through the middle of the moved cube, and from
  // z = 10 it meets the face at z = 1 after 9 units.
  EXPECT_TRUE(entity->rayIntersection(engine::Ray(engine::Vec3(2, 0, 10), engine::Vec3(0, 0, -1)), &distance));
  EXPECT_NEAR(distance, 9.0f, 1e-4f);
}

// Four models differ from each other in one property: an ordinary caster, one with alpha 128, one
// with "Cast Shadow" off and one disabled. The sun is added because the shadow pass needs a light
// to cast from.
TEST_F(Model3D, OnlyOpaqueShadowCastersAreDrawnIntoTheShadowMap) {
  scene->addChild(QKModelLightSun::create(), true);
  std::shared_ptr<QKModelComponentAnimation3D> caster = modelOf(cubeMesh());
  std::shared_ptr<QKModelComponentAnimation3D> blended = modelOf(cubeMesh());
  set<QKAttributeColor>(*blended, "Color", engine::Color4F(255, 255, 255, 128));
  std::shared_ptr<QKModelComponentAnimation3D> noCast = modelOf(cubeMesh());
  set<QKAttributeBool>(*noCast, "Cast Shadow", false);
  std::shared_ptr<QKModelComponentAnimation3D> hidden = modelOf(cubeMesh());
  set<QKAttributeBool>(*hidden, "Enabled", false);
  entityWith({caster, blended, noCast, hidden});
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKEntityAssetCc* entity = firstAsset(*world);
  // The disabled model counts as a part as well; being hidden does not take it off the list.
  ASSERT_EQ(entity->components().modelParts().size(), 4u);

  // Counts the mesh commands in the log that use this component's material, compared by address.
  // This tells the models apart only as long as their meshes do not share one material object. The
  // type is checked before the static cast, because the log holds other kinds of command.
  auto drawsOf = [](const QKComponentAnimation3D& component) {
    const engine::Material* material = component.sprite()->getMesh()->getMaterial();
    const std::vector<const engine::RenderCommand*>& log = renderer()->getCommandLog();
    return std::count_if(log.begin(), log.end(), [material](const engine::RenderCommand* command) {
      auto* mesh = command->getType() == engine::RenderCommand::Type::MESH
                       ? static_cast<const engine::MeshCommand*>(command)
                       : nullptr;
      return mesh != nullptr && mesh->getMaterial() == material;
    });
  };
  // Opening the scene has already run frames, so the log is emptied to make the counts cover
  // exactly one.
  renderer()->clearCommandLog();
  frames(1);
  // Shadow pass and forward pass; the others in the forward pass only, the hidden one never.
  EXPECT_EQ(drawsOf(*modelComponent(*entity, 0)), 2);
  EXPECT_EQ(drawsOf(*modelComponent(*entity, 1)), 1);
  EXPECT_EQ(drawsOf(*modelComponent(*entity, 2)), 1);
  EXPECT_EQ(drawsOf(*modelComponent(*entity, 3)), 0);
  // Being left out of the shadow pass must not leave the blended model hidden after the frame.
  EXPECT_TRUE(modelComponent(*entity, 1)->sprite()->isVisible());
  EXPECT_FALSE(modelComponent(*entity, 3)->sprite()->isVisible());

  // A removed 3D model leaves the list at once.
  auto* compound = dynamic_cast<QKCompound*>(&entity->components());
  ASSERT_NE(compound, nullptr);
  compound->removeComponent(modelComponent(*entity, 0));
  EXPECT_EQ(entity->components().modelParts().size(), 3u);
}

TEST_F(Model3D, TheWorldBoxIsBoxedAgainAtEveryLevelUnlikeTheOrientedOne) {
  // A cube turned 45° inside a parent turned 45°: the oriented box is the cube turned 90°, the
  // axis-aligned box grows at each turn.
  std::shared_ptr<QKModelEntityAsset> parent = entityWith({});
  parent->setRotation(engine::Vec3(0, 45, 0));
  std::shared_ptr<QKModelEntityAsset> child = entityWith({modelOf(cubeMesh())});
  // entityWith puts every entity directly into the scene, so the child has to be taken out before
  // it goes under the parent. The local shared pointer keeps it alive in between.
  scene->removeChild(child, true);
  parent->addChild(child, true);
  child->setRotation(engine::Vec3(0, 45, 0));
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKEntityAssetCc* inner = nullptr;
  for (QKEntityCc* entity : world->entities()) {
    auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
    // Both entities are asset entities, but the parent was made without components, so having a
    // model part identifies the inner one.
    if (asset != nullptr && !asset->components().modelParts().empty()) inner = asset;
  }
  ASSERT_NE(inner, nullptr);
  const engine::AABB boxed = inner->worldAABB();
  // Boxing a half size of 1 turned by 45° gives cos 45° + sin 45°, about 1.414. Boxing that box
  // after the second turn multiplies by 1.414 again, which gives 2.
  EXPECT_NEAR(boxed._max.x, 2.0f, 1e-3f);
  const engine::OBB oriented = inner->worldOBB();
  engine::Vec3 corners[8];
  oriented.getCorners(corners);
  float reach = 0.0f;
  for (const engine::Vec3& corner : corners) reach = std::max(reach, corner.x);
  // Two turns of 45° make 90°, which maps the cube onto itself, so its furthest corner is still at
  // x = 1.
  EXPECT_NEAR(reach, 1.0f, 1e-3f);
}

// Copies of an entity's 3D model following it along its trail.
class FollowCopies : public Model3D {
 protected:
  // An entity whose 3D model "Body" sits one unit up, followed by `copies` copies 50 apart.
  QKComponentFollow* open(float copies, const std::string& copied = "Body") {
    // The body's name is what "Model To Copy" refers to by default; passing another name in
    // `copied` breaks that link on purpose.
    std::shared_ptr<QKModelComponentAnimation3D> body = modelOf(cubeMesh());
    body->setName("Body");
    set<QKAttributeVector3D>(*body, "Position", engine::Vec3(0, 1, 0));
    follow = QKModelComponentFollow::create();
    follow->setName("Follow");
    set<QKAttributeStringList>(*follow, "Model To Copy", copied);
    set<QKAttributeFloat>(*follow, "Copies", copies);
    set<QKAttributeFloat>(*follow, "Space", 50.0f);
    entityWith({body, follow});
    // The qualified name is needed because this class's own open hides the one of the base.
    world = Model3D::open();
    entity = world != nullptr ? firstAsset(*world) : nullptr;
    if (entity == nullptr) return nullptr;
    return dynamic_cast<QKComponentFollow*>(static_cast<QKCompound&>(entity->components()).componentByName("Follow"));
  }
  // The entity moves `distance` units down -z, 10 a frame, then stands for a frame.
  void walk(float distance) {
    // The walk begins at z = -10 whatever the entity's position, so it suits an entity at the
    // origin, and a second call would jump back. Steps of 10 are exact in float, so a distance of
    // 400 gives 40 moves and ends exactly at -400.
    for (float walked = 10.0f; walked <= distance; walked += 10.0f) {
      entity->setPosition3D(engine::Vec3(0, 0, -walked));
      frames(1);
    }
    frames(1);
  }

  // follow, world and entity are filled by open(), so a test must call it before walk().
  std::shared_ptr<QKModelComponentFollow> follow;
  QKScreenScene3D* world = nullptr;
  QKEntityAssetCc* entity = nullptr;
};

TEST_F(FollowCopies, CopiesSitSpaceApartBehindTheEntityAlongItsTrail) {
  QKComponentFollow* component = open(3.0f);
  ASSERT_NE(component, nullptr);
  ASSERT_TRUE(component->hasTarget());
  ASSERT_EQ(component->copies().size(), 3u);
  // The original is hidden while its copies are shown in its place; the first copy sits where the
  // entity is.
  EXPECT_FALSE(modelComponent(*entity)->sprite()->isVisible());
  // Standing still, every copy sits on the entity plus the model's offset.
  for (const auto& copy : component->copies()) {
    // The copies hang on the world rather than on the entity, so moving the entity does not drag
    // them along. The height of 50 is the body's one unit up in scene units.
    EXPECT_EQ(copy->getParent(), world);
    EXPECT_NEAR(copy->getPosition3D().distance(engine::Vec3(0, 50, 0)), 0.0f, 1e-3f);
  }
  walk(400.0f);
  // Copy i trails by i times "Space", so after 400 units the three stand at z = -400, -350 and
  // -300.
  const float behind[] = {0.0f, 50.0f, 100.0f};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const engine::Vec3 position = component->copies()[i]->getPosition3D();
    EXPECT_NEAR(position.z, -400.0f + behind[i], 1e-2f);
    EXPECT_NEAR(position.y, 50.0f, 1e-3f);
  }
  // A new trail point starts every 200 units.
  EXPECT_EQ(component->trail().size(), 3u);
}

TEST_F(FollowCopies, TheTrailKeepsOnlyWhatTheCopiesReach) {
  QKComponentFollow* component = open(3.0f);
  ASSERT_NE(component, nullptr);
  // 4,000 units: twenty trail points made, the copies reach 100 units back.
  walk(4000.0f);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(component->copies()[i]->getPosition3D().z, -4000.0f + 50.0f * static_cast<float>(i), 1e-2f) << i;
  }
  // As many points as after 400 units in the test before: a longer walk does not make the trail
  // longer.
  EXPECT_EQ(component->trail().size(), 3u);
  // Copies added later start at the end of what was kept, and spread as the entity goes on.
  component->onFloat(follow->findAttribute("Copies"), 6.0f);
  frames(1);
  // The last one wants 250 units back; the kept trail holds 220 of them.
  EXPECT_NEAR(component->copies().back()->getPosition3D().z, -4000.0f + 220.0f, 1e-2f);
  // Stepped by hand instead of with walk(), which would start again near the origin. The 600 units
  // are more than the 250 that the sixth copy needs, so each copy can reach its full distance.
  for (float walked = 4010.0f; walked <= 4600.0f; walked += 10.0f) {
    entity->setPosition3D(engine::Vec3(0, 0, -walked));
    frames(1);
  }
  frames(1);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(component->copies()[i]->getPosition3D().z, -4600.0f + 50.0f * static_cast<float>(i), 1e-2f) << i;
  }
}

TEST_F(FollowCopies, CopiesSignalChangesTheCountByItsWholeDifference) {
  QKComponentFollow* component = open(3.0f);
  ASSERT_NE(component, nullptr);
  // Holds a reference of its own, so the copy can still be asked for its parent after the
  // component has let go of it.
  engine::RefPtr<QKSprite3D> dropped = component->copies().back();
  QKBaseAttribute* copies = follow->findAttribute("Copies");
  // One signal takes the count from 3 to 1, so two copies have to go at once, not one per signal.
  component->onFloat(copies, 1.0f);
  EXPECT_EQ(component->copies().size(), 1u);
  EXPECT_EQ(dropped->getParent(), nullptr);
  // 1.9 is less than one whole copy above 1, so nothing is added.
  component->onFloat(copies, 1.9f);
  EXPECT_EQ(component->copies().size(), 1u);
  component->onFloat(copies, 0.0f);
  EXPECT_TRUE(component->copies().empty());
  // Growing again from none shows that an empty list does not end the following.
  component->onFloat(copies, 2.0f);
  EXPECT_EQ(component->copies().size(), 2u);
}

TEST_F(FollowCopies, NamingNoModelComponentGivesNoTargetAndNoCopies) {
  // "Follow" is the follow component's own name: a component is found under it, but not a 3D
  // model, so there is nothing to copy.
  QKComponentFollow* component = open(3.0f, "Follow");
  ASSERT_NE(component, nullptr);
  EXPECT_FALSE(component->hasTarget());
  EXPECT_TRUE(component->copies().empty());
  // Without a target, asking for copies by signal must not create them either.
  component->onFloat(follow->findAttribute("Copies"), 2.0f);
  EXPECT_TRUE(component->copies().empty());
  walk(20.0f);
  // The original is hidden only in favour of copies, so here it stays visible, even after the
  // entity has moved.
  EXPECT_TRUE(modelComponent(*entity)->sprite()->isVisible());
}

}  // namespace
