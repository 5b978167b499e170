// The logic components that act on a shown 3D world: the spawner's entities, the removal of
// the owning entity, and the event component's game over and menu jump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/ComponentsTestSupport.h"
#include "components/QKCompound.h"
#include "components/QKLogicComponents.h"
#include "model/QKPackedMap.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKKeyDictionary.h"
#include "screens/ScreensTestSupport.h"
#include "script/host/QKScriptController.h"
#include "support/PackWire.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using componentstest::addPort;
using componentstest::portModel;

// Writes down the entities handed to it.
class SceneLogicEntityRecorder : public QKComponent {
 public:
  // Keeps the pointers in the order they arrive, repeats included, and doesn't own them. The input
  // is ignored, so whatever reaches the recorder is counted.
  void onEntity(QKBaseAttribute* /*input*/, QKEntityCc* value) override { received.push_back(value); }
  std::vector<QKEntityCc*> received;
};

// Tests describe the scene through models first, then open it and look up the live entities and
// components that belong to those models. Signals are given by calling onBool directly on a
// component.
class SceneLogic : public screenstest::ScreensTest {
 protected:
  // The world and component services are installed before a test can open the scene, since its
  // entities get their component containers from them. The scene model is registered here but
  // stays empty until a test adds to it.
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    installComponents();
    sceneModel = QKModelScene::create();
    sceneModel->setName("World");
    controller()->addModel(sceneModel, QKModel::kAppend);
  }
  // The base ends its screens first. After that the container maker and the 3D services are set
  // back to null, because both are global and would otherwise be seen by the next fixture.
  void TearDown() override {
    screenstest::ScreensTest::TearDown();
    installComponentContainerMaker(nullptr);
    QKScreen3DServices::install(nullptr);
    QKScriptController::destroyInstance();
  }

  // An entity of the scene showing a new asset of that name with the component models.
  std::shared_ptr<QKModelEntityAsset> entityWith(const std::string& name,
                                                 const std::vector<std::shared_ptr<QKModel>>& components) {
    // Components belong to the asset and not to the entity, so each call makes its own asset.
    // Repeating a name is therefore fine: six holders can share one name and still carry different
    // components. Call it before open(), which is what turns the models into live entities.
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    asset->setName(name);
    for (const std::shared_ptr<QKModel>& component : components) asset->addChild(component, true);
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    sceneModel->addChild(entity, true);
    return entity;
  }
  // Opens the scene and runs its first frames.
  QKScreenScene3D* open() {
    // The result is null when no 3D scene is current or it is of another type, so callers assert
    // it before going on.
    transitions()->navigate(sceneModel);
    frames(2);
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }
  // The live entity of the scene whose model is `model`.
  static QKEntityAssetCc* entityOf(QKScreenScene3D* scene, const std::shared_ptr<QKModelEntityAsset>& model) {
    // Compares model identity and not names, which tells apart entities whose assets are named
    // alike. Null means that the scene no longer lists the entity, and the removal test relies on
    // that.
    for (QKEntityCc* entity : scene->entities()) {
      if (entity->model() == model) return dynamic_cast<QKEntityAssetCc*>(entity);
    }
    return nullptr;
  }
  template <class C>
  static C* componentOf(QKEntityAssetCc* entity) {
    // The static cast is right only while the containers come from the maker installed in SetUp.
    // With several components of the type, the first one wins.
    for (QKComponent* component : static_cast<QKCompound&>(entity->components()).components()) {
      if (auto* typed = dynamic_cast<C*>(component)) return typed;
    }
    return nullptr;
  }
  // Adopts a recorder into the entity's container that hears the component model's output.
  static SceneLogicEntityRecorder* listen(QKEntityAssetCc* entity, QKModel& model, const std::string& output) {
    // The recorder gets a model with an input port, named after the output and connected to it,
    // because signals are delivered through connections between models. Its model is set before it
    // joins the container. Call this before the signal is sent, since earlier ones are not
    // recorded. The container takes the recorder, and the pointer returned is only for reading.
    std::shared_ptr<QKModelComponentScript> ears = portModel("ears");
    model.findAttribute(output)->connect(addPort(*ears, output, kConnectionInput), true);
    auto* recorder = new SceneLogicEntityRecorder();
    recorder->setModel(ears);
    static_cast<QKCompound&>(entity->components()).adoptComponent(recorder);
    return recorder;
  }
  static std::size_t entitiesOfAsset(QKScreenScene3D* scene, const std::string& name) {
    return scene->findEntity(name).size();
  }

  std::shared_ptr<QKModelScene> sceneModel;
};

// The spawned asset is given as text holding an id. A unit actor sends one entity, a section sends
// one for each of its three entities, and an asset of another kind or text that names no model
// sends none.
TEST_F(SceneLogic, ASpawnerMakesAUnitActorOrEachEntityOfASectionAndSendsThem) {
  std::shared_ptr<QKModelAssetUnitActor> rock = QKModelAssetUnitActor::create();
  rock->setName("Rock");
  controller()->addModel(rock, QKModel::kAppend);
  std::shared_ptr<QKModelLevelSection> section = QKModelLevelSection::create();
  controller()->addModel(section, QKModel::kAppend);
  for (const char* name : {"A", "B", "C"}) {
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    asset->setName(name);
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    section->addChild(entity, true);
  }
  std::shared_ptr<QKModelAssetActor> plain = QKModelAssetActor::create();  // neither kind: nothing
  controller()->addModel(plain, QKModel::kAppend);

  struct SpawnCase {
    std::string asset;
    std::size_t sent;
  };
  // The text "12x" starts like a number but isn't one as a whole. The value 4000000000 is all
  // digits but lies above 2147483647, the largest signed 32-bit number, so it has to be turned
  // down without wrapping round to some other id.
  const SpawnCase cases[] = {
      {std::to_string(rock->id()), 1},
      {std::to_string(section->id()), 3},
      {std::to_string(plain->id()), 0},
      {"12x", 0},
      {"", 0},
      {"4000000000", 0},
  };
  // Both lists run parallel to the cases: entry i is the spawner and the holder of row i. All
  // holders are made before the scene opens, so one opening serves every row.
  std::vector<std::shared_ptr<QKModelComponentSpawner>> spawners;
  std::vector<std::shared_ptr<QKModelEntityAsset>> holders;
  for (const SpawnCase& row : cases) {
    spawners.push_back(QKModelComponentSpawner::create());
    spawners.back()->attr<"Spawn Asset">()->setValue(row.asset, true);
    holders.push_back(entityWith("Holder", {spawners.back()}));
  }
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].asset);
    QKEntityAssetCc* holder = entityOf(scene, holders[i]);
    ASSERT_NE(holder, nullptr);
    SceneLogicEntityRecorder* heard = listen(holder, *spawners[i], "Object");
    QKComponentSpawner* spawner = componentOf<QKComponentSpawner>(holder);
    ASSERT_NE(spawner, nullptr);
    // A false must send nothing. The true is answered within the call itself, as the recorder is
    // read with no frame in between.
    spawner->onBool(spawners[i]->findAttribute("Enabled"), false);
    EXPECT_TRUE(heard->received.empty());
    spawner->onBool(spawners[i]->findAttribute("Enabled"), true);
    EXPECT_EQ(heard->received.size(), cases[i].sent);
    for (QKEntityCc* made : heard->received) EXPECT_NE(made, nullptr);
  }
  // Each row was triggered with true just once, so the scene should list exactly one entity for
  // the rock and one for each member of the section.
  frames(1);
  EXPECT_EQ(entitiesOfAsset(scene, "Rock"), 1u);
  for (const char* name : {"A", "B", "C"}) EXPECT_EQ(entitiesOfAsset(scene, name), 1u) << name;
}

// Removal has two stages. The signal only marks the entity, and the next frame takes it out of the
// scene, so other components can finish the current frame with it still there.
TEST_F(SceneLogic, RemoveTakesItsEntityOutAndEventEndsTheGameOnce) {
  std::shared_ptr<QKModelComponentRemove> remove = QKModelComponentRemove::create();
  std::shared_ptr<QKModelComponentEvent> event = QKModelComponentEvent::create();
  std::shared_ptr<QKModelEntityAsset> doomed = entityWith("Doomed", {remove});
  std::shared_ptr<QKModelEntityAsset> referee = entityWith("Referee", {event});
  // The scene's own event component does nothing at "Game Over".
  std::shared_ptr<QKModelComponentEvent> sceneEvent = QKModelComponentEvent::create();
  sceneModel->addChild(sceneEvent, true);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);

  QKEntityAssetCc* victim = entityOf(scene, doomed);
  ASSERT_NE(victim, nullptr);
  componentOf<QKComponentRemove>(victim)->onBool(remove->findAttribute("Enabled"), false);
  EXPECT_FALSE(victim->isMarkedRemoved());
  componentOf<QKComponentRemove>(victim)->onBool(remove->findAttribute("Enabled"), true);
  EXPECT_TRUE(victim->isMarkedRemoved());
  // The victim pointer must not be used after this frame, because the entity may be gone. The
  // check that follows asks the scene by model instead.
  frames(1);
  EXPECT_EQ(entityOf(scene, doomed), nullptr);

  // The event component that belongs to the scene gets the same true as the referee's will get
  // later. Only the one on an entity may end the game.
  for (QKComponent* component : static_cast<QKCompound&>(scene->components()).components()) {
    if (auto* own = dynamic_cast<QKComponentEvent*>(component))
      own->onBool(sceneEvent->findAttribute("Game Over"), true);
  }
  EXPECT_FALSE(scene->isGameOver());
  QKComponentEvent* judge = componentOf<QKComponentEvent>(entityOf(scene, referee));
  ASSERT_NE(judge, nullptr);
  judge->onBool(event->findAttribute("Game Over"), false);
  EXPECT_FALSE(scene->isGameOver());
  judge->onBool(event->findAttribute("Game Over"), true);
  EXPECT_TRUE(scene->isGameOver());
  // A repeated true must leave the game over and not toggle it.
  judge->onBool(event->findAttribute("Game Over"), true);
  EXPECT_TRUE(scene->isGameOver());
}

// The jump goes from the event component to the port that the scene model keeps under the event's
// id, and from there to the connected screen. The port can't be added by hand here, so the test
// unpacks it as if it had come from a package.
TEST_F(SceneLogic, AMenuJumpLeavesThroughThePortTheSceneKeepsForItAndPausesTheWorld) {
  std::shared_ptr<QKModelComponentEvent> event = QKModelComponentEvent::create();
  std::shared_ptr<QKModelEntityAsset> jumper = entityWith("Jumper", {event});
  // The scene keeps the port "qk-nav_Shop" for the event model, connected to a screen.
  sceneModel->registerKeys();
  QKKeyNameMap keys;
  // Numbers the names in order: the size is read before the insertion, so the first name gets 0
  // and the second 1.
  for (const std::string& name : keyNameSet()) keys.emplace(name, static_cast<int>(keys.size()));
  rebuildKeyDictionary(std::move(keys));
  // The zone owns the memory of the packed map, so it has to live until unpackAttributes has read
  // it.
  PackWire wire;
  msgpack::zone zone;
  sceneModel->unpackAttributes(wire.receivedEntry(
      "navAttrs", msgpack::object(std::map<std::uint32_t, std::string>{{event->id(), "Shop"}}, zone)));
  rebuildKeyDictionary({});
  std::shared_ptr<QKModelScreen> shop = screen("shop");
  // Looks the port up by the event model. Without the unpacking above there would be no entry for
  // it, and nothing to connect.
  QKBaseAttribute* port = sceneModel->navAttributeFor(event.get());
  ASSERT_NE(port, nullptr);
  port->connect(shop->findAttribute("Load"), true);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  QKComponentEvent* component = componentOf<QKComponentEvent>(entityOf(scene, jumper));
  ASSERT_NE(component, nullptr);

  // A false must open nothing, even after a frame in which a pending jump could have been carried
  // out.
  component->onBool(event->findAttribute("Menu Jump"), false);
  frames(1);
  EXPECT_EQ(transitions()->currentScreen(), nullptr);
  component->onBool(event->findAttribute("Menu Jump"), true);
  frames(2);
  ASSERT_NE(transitions()->currentScreen(), nullptr);
  EXPECT_EQ(transitions()->currentScreen()->model(), shop);
  // The screen opens over the world and doesn't replace it: the same scene stays current, but
  // paused.
  EXPECT_EQ(transitions()->currentScene3D(), scene);
  EXPECT_TRUE(scene->isPaused());
}

}  // namespace
