// The sample model tree of tests/fixtures/model-tree: a whole project (start screen, a menu with
// connected buttons, a 2D world with level sections, characters, units, power-ups, paths and
// groups, a 3D scene with assets, components, entities, camera, lights and a level path),
// built into a package with the package tool and loaded as the player loads it.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/platform/FileUtils.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelLinker.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreenScene.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLinker.h"
#include "package/QKProjectLoad.h"
#include "package/TestGame.h"
#include "qkpack/QKPackCommands.h"
#include "support/TestModels.h"

namespace {

QKJson modelTree() {
  std::ifstream in(std::filesystem::path(QK_TEST_SOURCE_DIR) / "fixtures/model-tree/project.json");
  return QKJson::parse(in);
}

const QKJson* modelIn(const QKJson& project, std::uint32_t id) {
  for (const QKJson& model : project.at("models")) {
    if (model.at("id") == id) return &model;
  }
  return nullptr;
}

class ModelTree : public DataLayerTest {
 protected:
  std::filesystem::path game(const std::string& name) const { return scratch.file(name); }

  // Builds the tree into a package and loads it with the player's loading.
  void buildAndLoad() {
    buildGame(modelTree(), game("tree"), {});
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string previousRoot = files->getResourceRoot();
    files->setResourceRoot(game("tree").string());
    const bool loaded = loadProjectWhole(*controller(), qkStoredPassword());
    files->setResourceRoot(previousRoot);
    ASSERT_TRUE(loaded) << controller()->lastError();
  }

  template <class T = QKModel>
  std::shared_ptr<T> loaded(std::uint32_t id) {
    std::shared_ptr<T> model = std::dynamic_pointer_cast<T>(controller()->getModel(id));
    EXPECT_NE(model, nullptr) << "model " << id;
    return model;
  }

  ScratchFolder scratch;
};

// Unresolved references do not stop a load: a reference to an id that no model has reads as
// none, a connection or a child it names is left out. So every described value, connection and
// child must come back from the loaded models as described.
TEST_F(ModelTree, LoadsWithEveryReferenceResolved) {
  const QKJson described = modelTree();
  buildGame(described, game("tree"), {});
  const QKJson dump = dumpGame(game("tree"));
  EXPECT_EQ(dump.at("models").size(), described.at("models").size());
  for (const QKJson& model : described.at("models")) {
    const std::uint32_t id = model.at("id");
    const QKJson* loaded = modelIn(dump, id);
    ASSERT_NE(loaded, nullptr) << "model " << id << " did not load";
    EXPECT_EQ(loaded->at("class"), model.at("class")) << "model " << id;
    for (const char* part : {"attributes", "connections", "entries", "connectionEntries"}) {
      if (!model.contains(part)) continue;
      for (const auto& [name, value] : model.at(part).items()) {
        const QKJson& back = loaded->contains(part) ? loaded->at(part) : QKJson::object();
        EXPECT_TRUE(back.contains(name) && sameJsonValue(value, back.at(name), true))
            << "model " << id << " " << part << " \"" << name << "\": " << value.dump() << " loads as "
            << (back.contains(name) ? back.at(name).dump() : "nothing");
      }
    }
    if (model.contains("children")) {
      EXPECT_EQ(loaded->value("children", QKJson::array()), model.at("children")) << "model " << id;
    }
  }
}

TEST_F(ModelTree, DumpBuildsAgainIntoTheSameDump) {
  buildGame(modelTree(), game("first"), {QKPackageEncryption::kNone, true});
  const QKJson first = dumpGame(game("first"));
  buildGame(first, game("second"), {QKPackageEncryption::kNone, true});
  EXPECT_EQ(dumpGame(game("second")), first);
}

// Where the ports of the tree lead once the player has loaded it: the start screen to the menu,
// the menu's buttons to the 2D world's node, the 3D scene, the options and the random node, and
// on through the nodes and the screens.
TEST_F(ModelTree, PortsLeadWhereTheTreeSays) {
  buildAndLoad();
  struct Port {
    std::uint32_t model;
    const char* port;
    std::uint32_t target;
  };
  const Port ports[] = {{100, "Load", 110},    {112, "Play", 200},     {113, "Explore", 300},
                        {114, "Options", 120}, {115, "Surprise", 600}, {121, "Back", 110},
                        {200, "UI", 201},      {201, "Quit", 205},     {205, "Again", 200},
                        {203, "Load", 200},    {300, "UI", 310},       {311, "Leave", 110},
                        {600, "Out 1", 120},   {600, "Out 2", 300},    {413, "Object", 515},
                        {515, "O2", 516},      {515, "O1", 516},       {300, "qk-nav_Finish", 110}};
  for (const Port& port : ports) {
    std::shared_ptr<QKModel> model = loaded(port.model);
    ASSERT_NE(model, nullptr);
    const QKBaseAttribute* attribute = model->findAttribute(port.port);
    ASSERT_NE(attribute, nullptr) << port.model << " has no \"" << port.port << "\"";
    ASSERT_EQ(attribute->connections().size(), 1u) << port.model << " \"" << port.port << "\"";
    EXPECT_EQ(attribute->connections().front()->model()->id(), port.target) << port.model << " \"" << port.port << "\"";
  }
}

// What the worlds read of the tree once it is loaded.
TEST_F(ModelTree, WorldsFindTheirParts) {
  buildAndLoad();
  auto ids = [](const auto& models) {
    std::vector<std::uint32_t> ids;
    for (const auto& model : models) ids.push_back(model->id());
    return ids;
  };

  // The 2D world: its level sections and the character, unit and power-up objects on its assets.
  std::shared_ptr<QKModelScreenScene> world = loaded<QKModelScreenScene>(210);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(ids(world->levelSections()), (std::vector<std::uint32_t>{230, 231, 232}));
  ASSERT_NE(world->initSection(), nullptr);
  EXPECT_EQ(world->initSection()->id(), 230u);
  EXPECT_EQ(world->effectiveGameSpeedMin(), 2.0f);  // from the forced-movement component
  std::shared_ptr<QKModelObjectAssetCharacter> hero = loaded<QKModelObjectAssetCharacter>(250);
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->characterAsset(), nullptr);
  EXPECT_EQ(hero->characterAsset()->collisionShape()->id(), 47u);
  std::shared_ptr<QKModelObjectAssetUnit> crate = loaded<QKModelObjectAssetUnit>(251);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->obstacleAsset(), nullptr);
  EXPECT_EQ(crate->obstacleAsset()->id(), 410u);
  EXPECT_EQ(crate->wakeUpType(), "kTimeBasedWakeup");
  EXPECT_TRUE(crate->hasSpawner());
  std::shared_ptr<QKModelObjectAssetPowerup> coin = loaded<QKModelObjectAssetPowerup>(252);
  ASSERT_NE(coin, nullptr);
  ASSERT_NE(coin->powerupAsset(), nullptr);
  EXPECT_EQ(coin->powerupAsset()->id(), 420u);
  EXPECT_EQ(ids(linkersOfObject(loaded(263))), (std::vector<std::uint32_t>{264}));
  EXPECT_EQ(loaded(260)->children().front()->id(), 261u);

  // The 3D scene: its level sections, entity assets on actor assets, and linked entities.
  std::shared_ptr<QKModelScene> scene = loaded<QKModelScene>(300);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(ids(scene->levelSections()), (std::vector<std::uint32_t>{320, 321}));
  std::shared_ptr<QKModelEntityAsset> runner = loaded<QKModelEntityAsset>(340);
  ASSERT_NE(runner, nullptr);
  ASSERT_NE(runner->asset(), nullptr);
  EXPECT_EQ(runner->asset()->id(), 500u);
  EXPECT_EQ(runner->asset()->children().size(), 20u);
  std::shared_ptr<QKModelEntityLinker> hinge = loaded<QKModelEntityLinker>(353);
  ASSERT_NE(hinge, nullptr);
  ASSERT_NE(hinge->entityA(), nullptr);
  ASSERT_NE(hinge->entityB(), nullptr);
  EXPECT_EQ(hinge->entityA()->id(), 348u);
  EXPECT_EQ(hinge->entityB()->id(), 349u);
  // A menu jump of the runner's event component leaves the scene through its navigation output.
  const QKBaseAttribute* jump = scene->navAttributeFor(loaded(516).get());
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->name(), "qk-nav_Finish");
}

}  // namespace
