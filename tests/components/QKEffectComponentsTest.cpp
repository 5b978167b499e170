// The post-effects component, which switches the post-effect pass of the 3D scene shown now,
// and the particles component, which shows one 3D particle effect under its entity, in a
// running headless scene.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "components/ComponentsTestSupport.h"
#include "components/QKComponentParticles.h"
#include "components/QKComponentPostEffects.h"
#include "components/QKCompound.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelEffectComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "screens/ScreensTestSupport.h"
#include "script/host/QKScriptController.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKPostEffectPass.h"
#include "world3d/QKScreenScene3D.h"

namespace {

namespace fs = std::filesystem;
using screenstest::set;

// A small effect: one technique that emits from the system's place.
constexpr char kEffectComponentsScript[] = R"(system Glow
{
    technique
    {
        default_particle_width 1
        default_particle_height 1
        emitter Point
        {
            emission_rate 600
            time_to_live 1
        }
    }
}
)";

// Runs real scenes with the 3D world and the components installed, reading resources from a
// temporary folder made for each test. A test writes its effect file first, wraps the component
// model with entityWith, shows it with openScene, and then finds the live objects through
// firstAssetEntity and particlesOf. The file has to come first because the particle system is
// already loaded when the scene has opened.
class RunningEffectComponents : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    installComponents();
    std::string pattern = (fs::temp_directory_path() / "qk-effects-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards it
    // holds the folder's real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Lets the relative path from effectFilePath() resolve inside the temporary folder, where
    // writeFile puts the same path.
    engine::FileUtils::getInstance()->setResourceRoot(folder_.string());
  }
  void TearDown() override {
    // The base class goes first, so its teardown still finds the component and 3D services
    // installed. The folder is deleted last.
    screenstest::ScreensTest::TearDown();
    installComponentContainerMaker(nullptr);
    QKScreen3DServices::install(nullptr);
    QKScriptController::destroyInstance();
    fs::remove_all(folder_);
  }

  void writeFile(const std::string& name, const std::string& text) {
    // An output stream creates no folders, and the name may contain some.
    fs::create_directories((folder_ / name).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before a scene reads it.
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }

  // Opens a registered scene with a camera (and the entity, when given) and runs two frames.
  QKScreenScene3D* openScene(const std::shared_ptr<QKModelEntityAsset>& entity = nullptr) {
    std::shared_ptr<QKModelScene> scene = QKModelScene::create();
    set<QKAttributeString>(*scene, "Name", "Effects");
    controller()->addModel(scene, QKModel::kAppend);
    scene->addChild(QKModelCamera::create(), true);
    if (entity) scene->addChild(entity, true);
    transitions()->navigate(scene);
    frames(2);
    // Null when the scene shown is not a 3D one; callers assert on it.
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }
  static QKFboPostEffectsPass* addPostEffectsPass(QKScreenScene3D& scene) {
    auto pass = std::make_unique<QKFboPostEffectsPass>();
    // The pointer is taken before the move, which empties the unique_ptr. The scene owns the pass
    // from then on, and the pointer is good only while the pass stays in its list.
    QKFboPostEffectsPass* added = pass.get();
    scene.renderPasses().push_back(std::move(pass));
    return added;
  }
  // Writes the effects in list order as a letter and a sign: G for the Gaussian blur, S for any
  // other kind, + for enabled and - for disabled. "G+S-" is a blur that is on followed by another
  // effect that is off.
  static std::string enabledKinds(const QKFboPostEffectsPass& pass) {
    std::string text;
    for (const auto& effect : pass.effects()) {
      text += effect->typeHash() == QKGaussianBlurFboEffect::kindHash() ? "G" : "S";
      text += effect->isEnabled() ? "+" : "-";
    }
    return text;
  }

  // An entity whose asset carries the particles model.
  static std::shared_ptr<QKModelEntityAsset> entityWith(const std::shared_ptr<QKModel>& component) {
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    // The component model belongs to the asset, not to the entity; the entity gets its component
    // through the asset it shows.
    asset->addChild(component, true);
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    return entity;
  }
  static QKEntityAssetCc* firstAssetEntity(QKScreenScene3D& scene) {
    for (QKEntityCc* entity : scene.entities()) {
      if (auto* asset = dynamic_cast<QKEntityAssetCc*>(entity)) return asset;
    }
    return nullptr;
  }
  static QKComponentParticles* particlesOf(QKEntityAssetCc& entity) {
    // The cast is unchecked and relies on the container being the kind that installComponents()
    // provides in SetUp.
    for (QKComponent* component : static_cast<QKCompound&>(entity.components()).components()) {
      if (auto* particles = dynamic_cast<QKComponentParticles*>(component)) return particles;
    }
    return nullptr;
  }

  fs::path folder_;
};

TEST_F(RunningEffectComponents, PostEffectsConfigureTheShownScenesPassAtStartUnlessEnabledIsConnected) {
  QKScreenScene3D* scene = openScene();
  ASSERT_NE(scene, nullptr);
  QKFboPostEffectsPass* pass = addPostEffectsPass(*scene);

  std::shared_ptr<QKModelComponentPostEffects> connected = QKModelComponentPostEffects::create();
  connected->addChild(QKModelComponentGaussianBlurEffect::create(), true);
  std::shared_ptr<QKModelComponentPostEffects> source = QKModelComponentPostEffects::create();
  QKBaseAttribute* output = componentstest::addPort(*source, "Out", kConnectionOutput);
  // The connection alone matters here: no component is ever made from the source model, so no
  // signal arrives until the test sends one by hand.
  output->connect(connected->findAttribute("Enabled"), true);
  engine::RefPtr<QKComponent> waiting(createComponent(connected));
  // createComponent() returns a reference that the caller owns and the RefPtr has added another;
  // this gives back the first, leaving the RefPtr as the sole owner.
  waiting->release();
  waiting->start();
  EXPECT_TRUE(pass->effects().empty()) << "a connected Enabled waits for its signal";
  waiting->onBool(connected->findAttribute("Enabled"), true);
  // The model has only a blur child, yet the pass receives both kinds, with the one the model
  // lacks switched off.
  EXPECT_EQ(enabledKinds(*pass), "G+S-");
  // Switches off what the first component enabled, so that the next "G+S-" can only come from the
  // second one's start().
  pass->disableEffects();

  // This component belongs to no scene: it acts on the pass of the scene shown now.
  std::shared_ptr<QKModelComponentPostEffects> model = QKModelComponentPostEffects::create();
  model->addChild(QKModelComponentGaussianBlurEffect::create(), true);
  engine::RefPtr<QKComponent> component(createComponent(model));
  component->release();
  ASSERT_NE(dynamic_cast<QKComponentPostEffects*>(component.get()), nullptr);
  component->start();
  EXPECT_EQ(enabledKinds(*pass), "G+S-");

  QKBaseAttribute* enabled = model->findAttribute("Enabled");
  component->onBool(model->findAttribute("Name"), false);
  EXPECT_EQ(enabledKinds(*pass), "G+S-") << "only \"Enabled\" switches";
  component->onBool(enabled, false);
  // Switching off keeps the effects in the pass and only disables them, so the next true finds
  // them there.
  EXPECT_EQ(enabledKinds(*pass), "G-S-");
  component->onBool(enabled, true);
  EXPECT_EQ(enabledKinds(*pass), "G+S-");

  // A scene without the pass: nothing to switch.
  scene->renderPasses().pop_back();
  // Removing the pass from the list destroyed it, so the pass pointer must not be used from here
  // on. Switching and starting both have to cope with finding no pass.
  component->onBool(enabled, false);
  component->start();
  EXPECT_EQ(QKComponentPostEffects::shownScenePass(), nullptr);
}

TEST_F(RunningEffectComponents, ParticlesRunUnderTheirEntityFromAttachAndFollowTheirEnabledInput) {
  std::shared_ptr<QKModelComponentParticles> model = QKModelComponentParticles::create();
  set<QKAttributeBool>(*model, "Enabled", false);
  set<QKAttributeVector3D>(*model, "Position", engine::Vec3(1, 2, 3));
  set<QKAttributeFloat>(*model, "Scale", 0.5f);
  // Written before the scene opens, since the system is expected to exist as soon as the entity is
  // shown.
  writeFile(model->effectFilePath(), kEffectComponentsScript);
  QKScreenScene3D* scene = openScene(entityWith(model));
  ASSERT_NE(scene, nullptr);
  QKEntityAssetCc* entity = firstAssetEntity(*scene);
  ASSERT_NE(entity, nullptr);
  QKComponentParticles* particles = particlesOf(*entity);
  ASSERT_NE(particles, nullptr);
  engine::PUParticleSystem3D* system = particles->particleSystem();
  ASSERT_NE(system, nullptr);

  EXPECT_EQ(system->getState(), engine::PUParticleSystem3D::State::RUNNING) << "running although Enabled is off";
  EXPECT_EQ(system->getParent(), entity);
  // The model's units are scaled by 50: (1, 2, 3) becomes (50, 100, 150), and the scale of 0.5
  // becomes 25 below.
  EXPECT_EQ(system->getPosition3D(), engine::Vec3(50, 100, 150));
  EXPECT_FLOAT_EQ(system->getScaleZ(), 25.0f);
  EXPECT_EQ(system->getCameraMask(), 2) << "drawn by the scene's camera";
  frames(1);
  // The script emits 600 particles a second, so even a frame of a sixtieth of a second yields
  // about ten.
  EXPECT_GT(system->getAliveParticleCount(), 0u) << "emitting from the next frame";

  QKBaseAttribute* enabled = model->findAttribute("Enabled");
  // A false sent to another attribute must not stop the system; only "Enabled" is followed.
  particles->onBool(model->findAttribute("Name"), false);
  EXPECT_EQ(system->getState(), engine::PUParticleSystem3D::State::RUNNING);
  particles->onBool(enabled, false);
  EXPECT_EQ(system->getState(), engine::PUParticleSystem3D::State::STOPPED);
  // The same system is started again: the pointer taken at the beginning is still the one checked.
  particles->onBool(enabled, true);
  EXPECT_EQ(system->getState(), engine::PUParticleSystem3D::State::RUNNING);
}

TEST_F(RunningEffectComponents, ParticlesWhoseEffectFileCannotBeLoadedAreInert) {
  std::shared_ptr<QKModelComponentParticles> missing = QKModelComponentParticles::create();
  std::shared_ptr<QKModelComponentParticles> broken = QKModelComponentParticles::create();
  // Two ways to fail: nothing is written for the first model, while the second one's script opens
  // two blocks and never closes them.
  writeFile(broken->effectFilePath(), "system Broken {\n technique {\n");
  for (const auto& model : {missing, broken}) {
    QKScreenScene3D* scene = openScene(entityWith(model));
    ASSERT_NE(scene, nullptr);
    QKEntityAssetCc* entity = firstAssetEntity(*scene);
    ASSERT_NE(entity, nullptr);
    // Counted before the inputs are sent, so that a node added by a late attempt to load would
    // show in the last check.
    const std::size_t children = entity->getChildrenCount();
    QKComponentParticles* particles = particlesOf(*entity);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->particleSystem(), nullptr) << model->effectFilePath();
    // Without a system, both values must pass without effect: on creates none, and off has none to
    // stop.
    particles->onBool(model->findAttribute("Enabled"), true);
    particles->onBool(model->findAttribute("Enabled"), false);
    EXPECT_EQ(particles->particleSystem(), nullptr);
    EXPECT_EQ(entity->getChildrenCount(), children);
  }
}

}  // namespace
