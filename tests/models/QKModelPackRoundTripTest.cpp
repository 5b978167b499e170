// A small project written in its two passes and loaded back the way the load sequence does:
// every model made by class name, its attributes read, then its connections and children.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/QKPackedMap.h"
#include "models/QKModelAdNetwork.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelCharacterComponents.h"
#include "support/TestModels.h"

namespace {

// What a loaded model must show again.
struct ModelSnapshot {
  std::string className;
  std::string name;
  // Ids instead of pointers, since loading makes new objects. The order counts too, because the
  // vectors are compared element by element.
  std::vector<std::uint32_t> children;
};

// Used on both sides of the comparison: on the originals while packing and on the loaded models
// once their connections are read.
ModelSnapshot snapshotOf(const QKModel& model) {
  ModelSnapshot snapshot{model.className(), model.name(), {}};
  for (const std::shared_ptr<QKModel>& child : model.children()) snapshot.children.push_back(child->id());
  return snapshot;
}

class PackRoundTrip : public DataLayerTest {
 protected:
  // The attribute must exist on the model and be a QKAttributeString, as the cast result is used
  // directly. The same holds for text() below.
  void setText(QKModel& model, const std::string& attribute, const std::string& text) {
    dynamic_cast<QKAttributeString*>(model.findAttribute(attribute))->setValue(text, true);
  }
  std::string text(const QKModel& model, const std::string& attribute) {
    return dynamic_cast<QKAttributeString*>(model.findAttribute(attribute))->value();
  }

  // Both passes of every registered model, as pack files carry them.
  void packProject() {
    std::vector<std::shared_ptr<QKModel>> models;
    for (const auto& [typeId, sameType] : listByType()) models.insert(models.end(), sameType.begin(), sameType.end());
    // Every model registers its keys before the first one is packed, because a single key list,
    // handed to useKeys once, serves the whole project.
    for (const std::shared_ptr<QKModel>& model : models) model->registerKeys();
    useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
    for (const std::shared_ptr<QKModel>& model : models) {
      // Taken at the moment of packing, so it describes exactly the state that goes into the two
      // packs. The model id is the key that finds the loaded counterpart later.
      expected[model->id()] = snapshotOf(*model);
      QKPackedMap attributes(zone);
      model->packAttributes(attributes);
      attributePacks.push_back(toBytes(attributes));
      QKPackedMap connections(zone);
      model->packConnections(connections);
      connectionPacks.push_back(toBytes(connections));
    }
  }

  void loadProject() {
    // Clearing first means that a later lookup by id can only find a model made from the packs,
    // not an original.
    controller()->clear();
    for (const msgpack::sbuffer& pack : attributePacks) {
      QKPackedMap map = received(pack);
      std::string className;
      // A failed ASSERT leaves only loadProject, not the test that called it. The test then
      // notices the gap through its own null check for each id.
      ASSERT_TRUE(map.getString("Class Name", className));
      auto factory = controller()->registry().find(className);
      ASSERT_NE(factory, controller()->registry().end()) << className;
      std::shared_ptr<QKModel> model = factory->second();
      // The attributes are read before the model is added because they bring its packed id, and
      // the second loop looks models up by that id.
      model->unpackAttributes(map);
      controller()->addModel(model, QKModel::kAppend);
    }
    // Connections wait until every model exists, since a child may sit in a later pack than its
    // parent. The packs are matched by id, not by their position in the list.
    for (const msgpack::sbuffer& pack : connectionPacks) {
      QKPackedMap map = received(pack);
      std::uint32_t id = 0;
      ASSERT_TRUE(map.read("id", id));
      std::shared_ptr<QKModel> model = controller()->getModel(id);
      ASSERT_NE(model, nullptr) << id;
      model->unpackConnections(map);
    }
  }

  // Only the types named here are packed, so a test that uses another class has to add it. The
  // result is a std::map, so packing runs in order of type id and not from parent to child.
  std::map<std::uint32_t, std::vector<std::shared_ptr<QKModel>>> listByType() {
    std::map<std::uint32_t, std::vector<std::shared_ptr<QKModel>>> byType;
    for (std::uint32_t typeId :
         {QKModelGeneralSettings::staticTypeId(), QKModelAdNetwork::staticTypeId(), QKModelScreen::staticTypeId(),
          QKModelObjectButton::staticTypeId(), QKModelObjectGroup::staticTypeId(), QKModelObject::staticTypeId(),
          QKModelComponentHealth::staticTypeId(), QKModelScene::staticTypeId(), QKModelLevelSection::staticTypeId()}) {
      byType[typeId] = controller()->getModels(typeId);
    }
    return byType;
  }

  static msgpack::sbuffer toBytes(const QKPackedMap& map) {
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, map.toObject());
    return buffer;
  }
  QKPackedMap received(const msgpack::sbuffer& bytes) {
    // The handle owns the memory of the unpacked data, so it is kept in the fixture for as long as
    // maps made from it may be read.
    handles.push_back(msgpack::unpack(bytes.data(), bytes.size()));
    return QKPackedMap::fromObject(handles.back().get());
  }

  msgpack::zone zone;
  std::vector<msgpack::object_handle> handles;
  std::vector<msgpack::sbuffer> attributePacks;
  std::vector<msgpack::sbuffer> connectionPacks;
  std::map<std::uint32_t, ModelSnapshot> expected;
};

TEST_F(PackRoundTrip, ProjectLoadsBackWithItsClassesNamesValuesAndChildren) {
  std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
  setText(*settings, "Application Name", "Skyward");
  setText(*settings, "User ID", "4711");
  // The two networks differ only in their platform, so finding the Android one at the end needs
  // the platform as well as the network id.
  for (const char* platform : {"iOS", "Android"}) {
    auto network = QKModelAdNetwork::create();
    setText(*network, "AdNetworkId", "AdMob");
    setText(*network, "Platform", platform);
    setText(*network, "SupportedFormats", "Banner,Interstitial");
    settings->addChild(network, true);
    controller()->addModel(network, QKModel::kAppend);  // the settings were registered before it
  }
  auto screen = QKModelScreen::create();
  screen->setName("Menu");
  auto group = QKModelObjectGroup::create();
  group->addChild(QKModelObject::create(), true);
  group->addChild(QKModelComponentHealth::create(), true);
  screen->addChild(QKModelObjectButton::create(), true);
  screen->addChild(group, true);
  auto scene = QKModelScene::create();
  auto section = QKModelLevelSection::create();
  scene->addChild(section, true);
  auto shared = QKModelObject::create();
  shared->setName("Shared");
  section->addChild(shared, true);
  // The group already hangs under the screen, and the shared object already under the section.
  // Both links are in place before the two roots are added below, which brings their descendants
  // into the controller with them.
  group->addChild(shared, true);  // one object, two parents
  controller()->addModel(screen, QKModel::kAppend);
  controller()->addModel(scene, QKModel::kAppend);
  std::uint32_t settingsId = settings->id();

  packProject();
  // Settings, two networks, screen, button, group, plain object, health component, scene, section
  // and shared object: 11. The shared object counts once although two parents list it.
  ASSERT_EQ(expected.size(), 11u);
  loadProject();

  for (const auto& [id, snapshot] : expected) {
    std::shared_ptr<QKModel> loaded = controller()->getModel(id);
    ASSERT_NE(loaded, nullptr) << id;
    ModelSnapshot actual = snapshotOf(*loaded);
    EXPECT_EQ(actual.className, snapshot.className) << id;
    EXPECT_EQ(actual.name, snapshot.name) << id;
    EXPECT_EQ(actual.children, snapshot.children) << id;
  }
  std::shared_ptr<QKModelGeneralSettings> loadedSettings = QKModelGeneralSettings::getInstance();
  // After loading, getInstance hands out the loaded settings: the id is the packed one, but the
  // object is a different one from before.
  EXPECT_EQ(loadedSettings->id(), settingsId);
  EXPECT_NE(loadedSettings, settings);
  EXPECT_EQ(loadedSettings->applicationName(), "Skyward");
  EXPECT_EQ(loadedSettings->userId(), "4711");
  EXPECT_EQ(loadedSettings->shareScreen(), "Game Field Screen");  // packed default
  std::shared_ptr<QKModelAdNetwork> android = findAdNetwork(*loadedSettings, "Android", "AdMob");
  ASSERT_NE(android, nullptr);
  EXPECT_EQ(text(*android, "SupportedFormats"), "Banner,Interstitial");
  std::shared_ptr<QKModel> loadedShared = controller()->getModel(shared->id());
  // Each parent's connections pack names the shared object, and both resolve to the same loaded
  // model, so it ends up with two parents and not as two copies.
  EXPECT_EQ(loadedShared->parents().size(), 2u);
}

}  // namespace
