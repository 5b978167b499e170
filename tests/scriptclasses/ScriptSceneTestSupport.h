// A running 3D scene for the script classes that need one (Scene, Entity, Camera, ScenePath,
// Model3D): the navigation opens a scene model with a camera and asset entities whose 3D models
// show a cube, and scripts reach the scene as the global "s".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "components/QKCompound.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelComponentScript.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKKeyDictionary.h"
#include "screens/ScreensTestSupport.h"
#include "script/host/QKScriptController.h"
#include "scriptclasses/QKScriptAnimationComponentClass.h"
#include "scriptclasses/QKScriptCameraClass.h"
#include "scriptclasses/QKScriptClasses.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptModel3DClass.h"
#include "scriptclasses/QKScriptSceneClass.h"
#include "scriptclasses/QKScriptScenePathClass.h"
#include "support/LogCapture.h"
#include "support/PackWire.h"
#include "support/ScriptTestHost.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScene3DSeams.h"
#include "world3d/QKScreenScene3D.h"

namespace scriptscenetest {

// A cube from -1 to 1 on every axis, and shaders that compile anywhere.
inline constexpr char kCube[] =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";
inline constexpr char kVertexShader[] = "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";
inline constexpr char kFragmentShader[] = "void main() { gl_FragColor = vec4(1.0); }\n";

// One table row: script text, whether it runs without error, its result as a string (when it
// runs) and a fragment the log must hold (or empty).
struct ScriptCase {
  const char* script;
  bool ok;
  const char* value;
  const char* logLine;
};

class ScriptSceneTest : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    QKScriptController::destroyInstance();
    installWorld3d();
    installComponents();
    installScriptClasses();
    scripttest::startHost(scripttest::playerResources());
    std::string pattern = (std::filesystem::temp_directory_path() / "qk-script-scene-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    engine::FileUtils::getInstance()->setResourceRoot(folder_.string());
    for (const char* name : {"QKTextureShadow", "QKTextureUnlitShadow", "QKTextureOverlay"}) {
      writeFile(std::string("shaders/") + name + ".vsh", kVertexShader);
    }
    for (const char* name :
         {"QKTextureShadow", "QKTextureUnlitShadow", "QKTextureSimpleEffects", "QKTextureGaussianBlur"}) {
      writeFile(std::string("shaders/") + name + ".fsh", kFragmentShader);
    }
    scene = sceneModel("Arena");
  }
  void TearDown() override {
    screenstest::ScreensTest::TearDown();
    if (scriptKeys_) rebuildKeyDictionary({});
    installComponentContainerMaker(nullptr);
    QKScreen3DServices::install(nullptr);
    QKScriptController::destroyInstance();
    std::filesystem::remove_all(folder_);
  }

  void writeFile(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // A registered scene model of that name with a perspective camera.
  static std::shared_ptr<QKModelScene> sceneModel(const std::string& name) {
    std::shared_ptr<QKModelScene> made = QKModelScene::create();
    screenstest::set<QKAttributeString>(*made, "Name", name);
    controller()->addModel(made, QKModel::kAppend);
    std::shared_ptr<QKModelCamera> camera = QKModelCamera::create();
    screenstest::set<QKAttributeStringList>(*camera, "Projection", "kPerspective");
    made->addChild(camera, true);
    return made;
  }
  // A registered mesh model of that name whose file is the cube.
  std::shared_ptr<QKModelMesh> cubeMesh(const std::string& name = "Cube") {
    std::shared_ptr<QKModelMesh> mesh = QKModelMesh::create();
    mesh->setName(name);
    controller()->addModel(mesh, QKModel::kAppend);
    writeFile(mesh->filePath(), kCube);
    return mesh;
  }
  // A 3D model component model named `name` showing the mesh (none: no mesh).
  static std::shared_ptr<QKModelComponentAnimation3D> modelOf(const std::shared_ptr<QKModelMesh>& mesh,
                                                              const std::string& name = "Body") {
    std::shared_ptr<QKModelComponentAnimation3D> component = QKModelComponentAnimation3D::create();
    component->setName(name);
    screenstest::set<QKAttributeBool>(*component, "Enabled", true);
    screenstest::set<QKAttributeStringList>(*component, "Material", "kDefault");
    if (mesh) component->findAttributeOfType<QKAttributeMesh>("Mesh")->setReferencedModel(mesh, true);
    return component;
  }
  // An entity of the scene at `position` (model units) whose asset, named `name`, holds the
  // component models.
  std::shared_ptr<QKModelEntityAsset> entityWith(const std::string& name,
                                                 const std::vector<std::shared_ptr<QKModel>>& components,
                                                 const engine::Vec3& position = engine::Vec3::ZERO) {
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    asset->setName(name);
    for (const std::shared_ptr<QKModel>& component : components) asset->addChild(component, true);
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    screenstest::set<QKAttributeVector3D>(*entity, "Position", position);
    scene->addChild(entity, true);
    return entity;
  }
  // A registered script component model of that name running the text (add it to an asset).
  std::shared_ptr<QKModelComponentScript> scriptModel(const std::string& name, const std::string& text) {
    if (!scriptKeys_) rebuildKeyDictionary({{"script", 0}});
    scriptKeys_ = true;
    std::shared_ptr<QKModelComponentScript> model = QKModelComponentScript::create();
    model->setName(name);
    msgpack::zone zone;
    // A map without "id" reads as id 0xFFFFFFFF: the model keeps the id it drew.
    const std::uint32_t id = model->id();
    PackWire wire;
    model->unpackAttributes(wire.receivedEntry("script", msgpack::object(text, zone)));
    model->setId(id);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  // Opens the scene model and names the running scene "s" for scripts.
  QKScreenScene3D* open(const std::shared_ptr<QKModelScene>& model) {
    transitions()->navigate(model);
    frames(2);
    auto* world = dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
    EXPECT_NE(world, nullptr);
    if (world != nullptr) {
      EXPECT_TRUE(scripttest::setGlobal("s", world->jsObject()));
    }
    return world;
  }
  QKScreenScene3D* open() { return open(scene); }
  // Runs every row, each on its own log.
  void runCases(const ScriptCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const ScriptCase& row = cases[i];
      SCOPED_TRACE(row.script);
      log.clear();
      const scripttest::ScriptRun run = scripttest::run(row.script);
      EXPECT_EQ(run.ok, row.ok);
      if (row.ok) {
        EXPECT_EQ(run.value, row.value);
      }
      if (*row.logLine != '\0') {
        EXPECT_TRUE(log.containsFragment(row.logLine));
      }
    }
  }
  template <std::size_t N>
  void runCases(const ScriptCase (&cases)[N]) {
    runCases(cases, N);
  }

  std::shared_ptr<QKModelScene> scene;
  std::filesystem::path folder_;
  LogCapture log;
  bool scriptKeys_ = false;
};

}  // namespace scriptscenetest
