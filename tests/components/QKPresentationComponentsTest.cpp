// The presentation components on entities of the headless engine: the label's placement and
// switches, the trail's visibility before and after its set-up, and the sound's plays, pauses
// and frees.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/settings/QKPSettingsController.h"
#include "app/sound/QKSound.h"
#include "components/ComponentsTestSupport.h"
#include "components/QKCompound.h"
#include "components/QKPresentationComponents.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/3d/MotionStreak3D.h"
#include "engine/EngineTestSupport.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/platform/UserDefault.h"
#include "models/QKModelResources.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "support/SetAttribute.h"
#include "support/SoundFiles.h"
#include "world3d/QKEntityAssetCc.h"

namespace {

using componentstest::addPort;
using componentstest::portModel;
using modeltest::set;

// Scene units come from model units times 50 in single precision (0.3 gives 15.000001).
void expectNear(const engine::Vec3& actual, const engine::Vec3& expected) {
  // This macro allows four units in the last place, so 0.3 times 50, which lands one step above
  // 15, still matches 15, while a genuine offset on an axis fails.
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// Holds what a component needs to outlive the helper that built it: the models, the entities,
// their common parent and the sound files. Component pointers returned by the helpers are borrowed
// from these and are valid only within one test.
class PresentationComponents : public enginetest::HeadlessEngineTest {
 protected:
  // The engine comes up first, since the calls after it use the engine's services. The stored
  // defaults file is deleted and the shared instance dropped, so a setting saved by an earlier
  // test, such as muted effects, isn't read back here. The component maker must be installed
  // before any entity builds its container.
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    QKModelController::getInstance()->clear();
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
    engine::UserDefault::purgeSharedUserDefault();
    installComponents();
    files_ = std::make_unique<SoundFiles>();
  }
  // The order matters. The fixture's references to entities and the autoreleased objects go first,
  // then the sounds are stopped and both audio engines ended, and only then are the sound files
  // released, so nothing is still playing from a file that has gone. Destroying the settings
  // controller keeps the muted effects of the last test from reaching the next one.
  void TearDown() override {
    entities_.clear();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    stopAllSounds(0, true);
    engine::AudioEngine::end();
    engine::SimpleAudioEngine::end();
    QKPSettingsController::destroyInstance();
    files_.reset();
    installComponentContainerMaker(nullptr);
    QKScriptController::destroyInstance();
    enginetest::HeadlessEngineTest::TearDown();
    QKModelController::getInstance()->clear();
  }

  // An entity, under a parent node, of an asset holding the component model; its container
  // built (and the components attached), neither initialised nor started.
  QKEntityAssetCc* entityWith(const std::shared_ptr<QKModel>& component) {
    // Both the vector and the parent hold the entity, so the raw pointer returned stays valid when
    // later calls make the vector grow. The parent is needed because a trail puts its streak there
    // and not under the entity.
    entities_.push_back(componentstest::assetEntity("Holder", component));
    parent_->addChild(entities_.back().get());
    return entities_.back().get();
  }
  // A registered font model whose file is a copy of the fixture font.
  static std::shared_ptr<QKModelFont> font() {
    // Plain copy_file throws when the target exists, so the model's path must still be free. The
    // page image keeps its fixed name because the font file refers to it by that name, and a copy
    // already in the folder is therefore skipped instead of being an error.
    std::shared_ptr<QKModelFont> model = QKModelFont::create();
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    const std::filesystem::path fixtures = std::filesystem::path(QK_TEST_SOURCE_DIR) / "engine/fixtures/fonts";
    const std::filesystem::path root = engine::FileUtils::getInstance()->getResourceRoot();
    const std::filesystem::path file = root / model->filePath();
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(fixtures / "font.fnt", file);
    std::filesystem::copy_file(fixtures / "font_page.png", file.parent_path() / "font_page.png",
                               std::filesystem::copy_options::skip_existing);
    return model;
  }
  // The sound component of an entity, playing the short clip, with one flag of its model set.
  QKComponentSound* soundComponent(const std::string& flag, bool value) {
    // The model is kept in the fixture so that tests can look up its inputs and pass them to
    // onBool. A fatal assertion can't be used in a function that returns a value, so each caller
    // asserts the pointer again before using it.
    soundModel = QKModelComponentSound::create();
    soundModel->attr<"Sound">()->setReferencedModel(files_->sound("blip.mp3"), true);
    set<QKAttributeBool>(*soundModel, flag, value);
    auto* component = componentstest::firstComponentOf<QKComponentSound>(entityWith(soundModel));
    EXPECT_NE(component, nullptr);
    return component;
  }
  // Runs component updates with frames between them until `done` holds (or 3 s pass).
  static bool updatesUntil(QKComponent* component, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      frames(1);
      component->update(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Stands in for the scene's node. A trail's streak becomes its child, next to the entity.
  engine::RefPtr<engine::Node> parent_{engine::Node::create()};
  std::shared_ptr<QKModelComponentSound> soundModel;
  std::vector<engine::RefPtr<QKEntityAssetCc>> entities_;
  std::unique_ptr<SoundFiles> files_;
};

// Each row builds a fresh label and follows it from creation through its switches. The model
// position (1, 0, 0.3) becomes (50, 0, 15) in scene units, and the same 15 is the label's z order
// within the entity. Colour fractions are dropped: 255.9 gives 255 and 128.5 gives 128.
TEST_F(PresentationComponents, ALabelSitsOnItsEntityAtItsZOrderAnchoredByItsAlignment) {
  struct LabelCase {
    const char* alignment;
    engine::Vec2 anchor;
  };
  // The last row holds a name that matches no alignment. It must leave the anchor as it was, which
  // happens to equal the left one, (0, 0.5).
  const LabelCase cases[] = {
      {"kCCTextAlignmentRight", {1.0f, 0.5f}},
      {"kCCTextAlignmentCenter", {0.5f, 0.5f}},
      {"kCCTextAlignmentLeft", {0.0f, 0.5f}},
      {"kSomethingElse", {0.0f, 0.5f}},  // the label's own
  };
  std::shared_ptr<QKModelFont> typeface = font();
  for (const LabelCase& row : cases) {
    SCOPED_TRACE(row.alignment);
    std::shared_ptr<QKModelComponentLabel> model = QKModelComponentLabel::create();
    // References to other models are set as text holding the id, so the font must be registered
    // with the controller before the label is attached and looks it up.
    set<QKAttributeStringList>(*model, "Font", std::to_string(typeface->id()));
    set<QKAttributeStringList>(*model, "Alignment", std::string(row.alignment));
    set<QKAttributeString>(*model, "Text", std::string("Hi"));
    set<QKAttributeVector3D>(*model, "Position", engine::Vec3(1, 0, 0.3f));
    set<QKAttributeColor>(*model, "Color", engine::Color4F(255.9f, 128.5f, 0, 255));
    set<QKAttributeBool>(*model, "Enabled", true);
    QKEntityAssetCc* entity = entityWith(model);
    auto* component = componentstest::firstComponentOf<QKComponentLabel>(entity);
    ASSERT_NE(component, nullptr);
    engine::LabelBMFont* label = component->label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getParent(), entity);
    EXPECT_EQ(label->getLocalZOrder(), 15);
    EXPECT_EQ(label->getAnchorPoint(), row.anchor);
    expectNear(label->getPosition3D(), engine::Vec3(50, 0, 15));
    EXPECT_EQ(label->getString(), "Hi");
    EXPECT_EQ(label->getColor(), engine::Color3B(255, 128, 0));
    EXPECT_TRUE(label->isVisible());
    // The switch acts at once: no update runs between the signal and the check. The component
    // recognises its input by the attribute passed in.
    component->onBool(model->findAttribute("Enabled"), false);
    EXPECT_FALSE(label->isVisible());
    // The draw order has to reach the glyph nodes, since these are what the label draws and each
    // has a global order of its own.
    component->setGlobalZOrder(4);
    for (engine::Node* glyph : label->getChildren()) EXPECT_EQ(glyph->getGlobalZOrder(), 4.0f);
    component->setText("Bye");
    EXPECT_EQ(label->getString(), "Bye");
  }
}

// No model has the id 987654, as the controller was cleared in SetUp and nothing was added since.
// The component itself still exists but adds no child to the entity, and the three calls at the
// end must cope with the null label. They have no expectation beyond returning.
TEST_F(PresentationComponents, ALabelWithoutItsFontMakesNothing) {
  std::shared_ptr<QKModelComponentLabel> model = QKModelComponentLabel::create();
  set<QKAttributeStringList>(*model, "Font", std::string("987654"));
  QKEntityAssetCc* entity = entityWith(model);
  auto* component = componentstest::firstComponentOf<QKComponentLabel>(entity);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->label(), nullptr);
  EXPECT_TRUE(entity->getChildren().empty());
  component->setText("nothing");
  component->setEnabled(true);
  component->setGlobalZOrder(2);
}

// The model says enabled in each row, so the differences come from the connection and the early
// signal alone. A connected input starts hidden until a signal arrives, and a signal received
// before init overrides both the model's value and the waiting.
TEST_F(PresentationComponents, ATrailWaitsForItsSignalWhenConnectedAndKeepsOneThatCameEarly) {
  struct TrailCase {
    const char* name;
    bool connected;
    int early;  // 0 none, 1 true, -1 false before init
    bool visible;
  };
  const TrailCase cases[] = {
      {"unconnected and on", false, 0, true},
      {"connected", true, 0, false},
      {"connected, true before init", true, 1, true},
      {"unconnected, false before init", false, -1, false},
  };
  for (const TrailCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<QKModelComponentTrail> model = QKModelComponentTrail::create();
    set<QKAttributeBool>(*model, "Enabled", true);
    set<QKAttributeVector3D>(*model, "Position", engine::Vec3(0, 0, 0.3f));
    std::shared_ptr<QKModelComponentScript> switcher = portModel("switcher");
    // The connection has to exist before init, because the trail's first visibility depends on
    // whether something drives its input.
    if (row.connected) addPort(*switcher, "On", kConnectionOutput)->connect(model->findAttribute("Enabled"), true);
    QKEntityAssetCc* entity = entityWith(model);
    auto* trail = componentstest::firstComponentOf<QKComponentTrail>(entity);
    ASSERT_NE(trail, nullptr);
    // There is no streak to show or hide yet, so the component has to remember this value until
    // init makes one.
    if (row.early != 0) trail->onBool(model->findAttribute("Enabled"), row.early == 1);
    trail->init();
    ASSERT_NE(trail->streak(), nullptr);
    EXPECT_EQ(trail->streak()->getParent(), parent_.get());  // beside the entity
    EXPECT_EQ(trail->streak()->getLocalZOrder(), 15);
    EXPECT_EQ(trail->streak()->isVisible(), row.visible);
    trail->onBool(model->findAttribute("Enabled"), true);
    EXPECT_TRUE(trail->streak()->isVisible());
    // As a sibling, the streak doesn't inherit the entity's movement, and update has to carry it
    // along. The entity at (100, 0, 0) plus the offset of 0.3 times 50 gives (100, 0, 15).
    entity->setPosition3D(engine::Vec3(100, 0, 0));
    trail->update(1.0f / 60.0f);
    expectNear(trail->streak()->getPosition3D(), engine::Vec3(100, 0, 15));
  }
}

// Copies are not held by the component, so sound() stays null while the list of live sounds grows
// by one for each true.
TEST_F(PresentationComponents, AnOverlappingSoundPlaysACopyOnEveryTrueAndIgnoresFalse) {
  QKComponentSound* component = soundComponent("Overlapping", true);
  ASSERT_NE(component, nullptr);
  QKBaseAttribute* enable = soundModel->findAttribute("Enable");
  component->onBool(enable, true);
  component->onBool(enable, true);
  EXPECT_EQ(liveSounds().size(), 2u);
  EXPECT_EQ(component->sound(), nullptr);
  component->onBool(enable, false);
  // Four updates are one more than a looped sound needs before a false pauses it, so a false that
  // counted would have had time to act.
  for (int i = 0; i < 4; ++i) component->update(1.0f / 60.0f);
  EXPECT_EQ(liveSounds().size(), 2u);
  // The copies free themselves when they end.
  EXPECT_TRUE(updatesUntil(component, [] { return liveSounds().empty(); }));
}

// A false is not obeyed at once: the sound is still playing after two updates and pauses at the
// third. A true then makes the next update resume the same playback.
TEST_F(PresentationComponents, ALoopedSoundPausesThreeUpdatesAfterFalseAndResumesOnTrue) {
  QKComponentSound* component = soundComponent("Looped", true);
  ASSERT_NE(component, nullptr);
  QKBaseAttribute* enable = soundModel->findAttribute("Enable");
  component->onBool(enable, true);
  ASSERT_NE(component->sound(), nullptr);
  EXPECT_EQ(component->sound()->state(), QKSound::kStopped);  // it starts at the next update
  component->update(1.0f / 60.0f);
  EXPECT_EQ(component->sound()->state(), QKSound::kPlaying);
  EXPECT_TRUE(component->sound()->isLooping());
  // Kept to tell resuming from restarting, since both end in the playing state and only the id
  // shows which happened.
  const int effect = component->sound()->effectId();
  component->onBool(enable, false);
  component->update(1.0f / 60.0f);
  component->update(1.0f / 60.0f);
  EXPECT_EQ(component->sound()->state(), QKSound::kPlaying);
  component->update(1.0f / 60.0f);
  EXPECT_EQ(component->sound()->state(), QKSound::kPaused);
  EXPECT_TRUE(component->isPaused());
  component->onBool(enable, true);
  component->update(1.0f / 60.0f);
  EXPECT_EQ(component->sound()->state(), QKSound::kPlaying);
  EXPECT_EQ(component->sound()->effectId(), effect);  // resumed, not started again
  // A false at another input does nothing.
  component->onBool(soundModel->findAttribute("Looped"), false);
  // A false that was taken for the enable input would pause at the third of these updates.
  for (int i = 0; i < 4; ++i) component->update(1.0f / 60.0f);
  EXPECT_EQ(component->sound()->state(), QKSound::kPlaying);
}

TEST_F(PresentationComponents, AFinishedSoundIsFreedOnTheNextUpdateAndEveryTriggerReusesOrRemakesOne) {
  QKComponentSound* component = soundComponent("Overlapping", false);
  ASSERT_NE(component, nullptr);
  QKBaseAttribute* enable = soundModel->findAttribute("Enable");
  // Three rounds show that freeing leaves the component ready: each trigger after the first has to
  // make a new sound, and never more than one is live.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    component->onBool(enable, true);
    component->update(1.0f / 60.0f);
    ASSERT_NE(component->sound(), nullptr);
    EXPECT_EQ(liveSounds().size(), 1u);
    // It ends by itself; the update after that frees it.
    EXPECT_TRUE(updatesUntil(component, [&] { return component->sound() == nullptr; }));
    EXPECT_TRUE(liveSounds().empty());
  }
  // Stopping every sound of the owner key frees it elsewhere: the component forgets it.
  component->onBool(enable, true);
  component->update(1.0f / 60.0f);
  // The sound is freed here without the component taking part. Its pointer must be null straight
  // away, before another update, or that update would touch freed memory.
  stopAllSounds(1, true);
  EXPECT_EQ(component->sound(), nullptr);
  component->update(1.0f / 60.0f);
  // Muted effects: nothing plays, and the silent sound goes at the next update.
  QKPSettingsController::getInstance()->setEffectsMuted(true);
  component->onBool(enable, true);
  component->update(1.0f / 60.0f);
  component->update(1.0f / 60.0f);
  EXPECT_EQ(component->sound(), nullptr);
  EXPECT_TRUE(liveSounds().empty());
}

}  // namespace
