// A small game carried through its packs and loaded back in the two passes: the start screen's
// "Load" leads to the first screen; screens, a random node, a 3D scene with a level section,
// entity assets with overrides, a linker, script, state and event components come back with
// their settings, ports, references and connections, and write the same project again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKPackedMap.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelResources.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelComponentEvent.h"
#include "models/components/QKModelComponentScript.h"
#include "models/components/QKModelComponentState.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLinker.h"
#include "support/PackedRecords.h"
#include "support/ProjectPacks.h"
#include "support/TestModels.h"

namespace {

// What must come back of every model: class, name, children, and per attribute its class,
// port, variance flag, referenced model and connections (as "model id/attribute").
std::string fingerprintOf(const QKModel& model) {
  // Children are listed by id in the order the model holds them, so a load that reorders them
  // changes the print. Attribute values are not in it; the tests below compare those one by one.
  std::string print = std::string(model.className()) + " '" + model.name() + "' children";
  for (const std::shared_ptr<QKModel>& child : model.children()) print += " " + std::to_string(child->id());
  for (const QKBaseAttribute* attribute : model.attributes()) {
    print += "\n  " + attribute->name() + " " + attribute->className() + " kind " +
             std::to_string(attribute->connectionKind()) + " flags " + std::to_string(attribute->flags());
    // A reference that is not set adds nothing, so one lost in loading shows as a print without
    // its arrow.
    if (std::shared_ptr<QKModel> target = attribute->targetModel()) print += " -> " + std::to_string(target->id());
    std::vector<std::string> links;
    for (const QKBaseAttribute* other : attribute->connections()) {
      links.push_back(std::to_string(other->model()->id()) + "/" + other->name());
    }
    // Sorted by their text, so that two projects differing only in the order of an attribute's
    // connections give the same print.
    std::sort(links.begin(), links.end());
    for (const std::string& link : links) print += " = " + link;
  }
  return print;
}

// Prints are keyed by model id, so two of these maps are equal only if the loaded models bear the
// ids they were built with. The models come from the controller; one that is not registered there
// leaves no print.
std::map<std::uint32_t, std::string> fingerprintOfProject() {
  std::map<std::uint32_t, std::string> prints;
  for (const std::shared_ptr<QKModel>& model : QKModelController::getInstance()->modelsOfKind<QKModel>()) {
    prints.emplace(model->id(), fingerprintOf(*model));
  }
  return prints;
}

// Both ports are looked up by name and used without a null test, so they must exist before the
// call. Ports made from data, such as the navigation ports, therefore have to be read in first.
void connect(const QKModel& from, const std::string& output, const QKModel& to, const std::string& input) {
  from.findAttribute(output)->connect(to.findAttribute(input), true);
}

// Builds the project anew for each test, which then writes the packs, loads them and looks the
// models up again. What is carried over the load is ids and names, not pointers to the built
// models.
class ProjectLoad : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    buildProject();
  }

  // Reads one pack entry into a model, as its attributes pass would, with a dictionary of the
  // names given: how the data-made attributes (overrides, declared attributes, navigation
  // ports) come into being.
  void readInto(QKModel& model, const std::vector<std::string>& keys, const std::function<void(QKPackedMap&)>& fill) {
    // The dictionary is set before fill adds entries by name. Callers list the entry names of the
    // map and of maps nested in it; the field names inside the override records, such as
    // className, are not listed.
    useKeys(keys);
    // Uses the fixture's zone, so the packed objects stay valid until the end of the test.
    QKPackedMap map(zone);
    fill(map);
    model.unpackAttributes(map);
  }

  void buildProject() {
    auto sound = QKModelSound::create();
    auto start = QKModelScreenStart::create();
    auto menu = QKModelScreen::create();
    auto shop = QKModelScreen::create();
    auto random = QKModelRandomNode::create();
    auto scene = QKModelScene::create();
    auto section = QKModelLevelSection::create();
    auto asset = QKModelAssetActor::create();
    auto mover = QKModelComponentScript::create();
    auto first = QKModelEntityAsset::create();
    auto second = QKModelEntityAsset::create();
    auto linker = QKModelEntityLinker::create();
    auto machine = QKModelComponentState::create();
    auto event = QKModelComponentEvent::create();
    menu->setName("Menu");
    shop->setName("Shop");
    event->setName("Jump Out");
    attribute<QKAttributeString>(*menu, "Key").setValue("menu", true);
    attribute<QKAttributeStringList>(*menu, "Banner Ad").setValue("kTopBanner", true);
    attribute<QKAttributeBool>(*menu, "Enable Banner Ad").setValue(true, true);
    attribute<QKAttributeFloat>(*menu, "Banner Ad Freq.").setValue(3.5f, true);
    attribute<QKAttributeBool>(*menu, "Loop Music").setValue(false, true);
    attribute<QKAttributeInt>(*menu, "Open Animation Frames").setValue(12, true);
    // The idle frames are left unset here, so that the default is what has to come back for them.
    attribute<QKAttributeInt>(*menu, "Close Animation Frames").setValue(6, true);
    menu->setMusic(sound);
    menu->addChild(QKModelObjectImage::create(), true);
    attribute<QKAttributeString>(*shop, "Key").setValue("shop", true);

    attribute<QKAttributeVector3D>(*scene, "Gravity").setValue(engine::Vec3(0, -20, 0), true);
    attribute<QKAttributeFloat>(*scene, "Time Warp").setValue(2, true);
    attribute<QKAttributeColor>(*scene, "Background Color").setValue(engine::Color4F(10, 20, 30, 255), true);

    // An asset's collision group is read as a number whenever it is loaded.
    attribute<QKAttributeStringList>(*asset, "Collision Group").setValue("-1", true);
    // The actor's script declares an input with variance and an output.
    auto* speed = new QKAttributeFloat("Speed", mover.get(), 1);
    speed->setConnectionKind(kConnectionInput, true);
    speed->setOverrideAllowed(true);
    speed->setValue(3, true);
    auto* hit = new QKAttributeBool("Hit", mover.get());
    hit->setConnectionKind(kConnectionOutput, true);
    hit->setOverrideAllowed(true);
    asset->addChild(mover, true);
    // Both entities use the same asset, but just the first gets an override below. The second then
    // shows that an override belongs to one entity and is not written into the asset or its
    // script.
    first->setAsset(asset);
    second->setAsset(asset);
    // The name is made from the script model and the attribute's name, which ties the override to
    // the "Speed" of that script. It serves twice below: as the name in the override record and as
    // the key of the value map.
    overrideName = QKBaseAttribute::makeLinkedAttributeName(mover.get(), "Speed");
    // The record in "overrides" declares the attribute with its class and flags, and the map under
    // the override's name gives it the value 7.5 and the variance 0.5. The script's own "Speed"
    // stays at 3.
    readInto(*first, {"id", "overrides", "value", "variableValue", overrideName}, [&](QKPackedMap& map) {
      map.addUInt("id", first->id());
      map.addArray("overrides", {recordObject(zone, {{"name", text(zone, overrideName)},
                                                     {"className", text(zone, "QKAttributeFloat")},
                                                     {"hasVariance", msgpack::object(true)},
                                                     {"hasEmpty", msgpack::object(false)}})});
      QKPackedMap value(zone);
      value.addFloat("value", 7.5f);
      value.addFloat("variableValue", 0.5f);
      map.addMap(overrideName, value);
    });
    linker->setEntities(first, second);
    attribute<QKAttributeStringList>(*linker, "Type").setValue("kHinge", true);
    section->addChild(first, true);
    section->addChild(second, true);
    section->addChild(linker, true);

    // The states are added before the connections are made, because the input "Run" looked up
    // below bears the name of the second state.
    machine->addState("Idle");
    machine->addState("Run");
    attribute<QKAttributeBool>(*event, "Pause Current World").setValue(false, true);
    // The chain runs from the actor's script through the state component to the event component,
    // so it crosses from an asset's child to components of the scene.
    connect(*mover, "Hit", *machine, "Run");
    connect(*machine, "O2", *event, "Menu Jump");
    scene->addChild(section, true);
    scene->addChild(machine, true);
    scene->addChild(event, true);

    // The event component's jump leaves the scene for the menu, and the menu for the random
    // node, which can only go to the shop.
    readInto(*scene, {"id", "navAttrs"}, [&](QKPackedMap& map) {
      map.addUInt("id", scene->id());
      map.addUIntStringMap("navAttrs", {{event->id(), "Jump Out"}});
    });
    // The navigation port is keyed by the event component's id, although that component is a child
    // of the scene and not of the menu. The name is given with its prefix here and without it for
    // the scene; both ports end up as "qk-nav_Jump Out", so the prefix is added once and not
    // doubled.
    readInto(*menu, {"id", "navAttrs"}, [&](QKPackedMap& map) {
      map.addUInt("id", menu->id());
      map.addUIntStringMap("navAttrs", {{event->id(), "qk-nav_Jump Out"}});
    });
    attribute<QKAttributeFloat>(*scene, "Speed").setValue(5, true);  // the scene path starts still all the same
    connect(*start, "Load", *menu, "Load");
    connect(*scene, "qk-nav_Jump Out", *menu, "Load");
    connect(*menu, "qk-nav_Jump Out", *random, "Load");
    connect(*random, "Out 2", *shop, "Load");

    // Seven models are added by hand. The other eight, which are the menu's image, the section
    // with its two entities and linker, the script, the state and the event, are registered
    // through their parents.
    for (const std::shared_ptr<QKModel>& model :
         std::vector<std::shared_ptr<QKModel>>{sound, start, menu, shop, random, scene, asset}) {
      controller()->addModel(model, QKModel::kAppend);
    }
    // The start screen and the random node have no label: the tests reach the first by its class
    // and the second through the menu's connection.
    ids = {{"menu", menu->id()},       {"shop", shop->id()},       {"sound", sound->id()},   {"scene", scene->id()},
           {"section", section->id()}, {"first", first->id()},     {"second", second->id()}, {"linker", linker->id()},
           {"mover", mover->id()},     {"machine", machine->id()}, {"event", event->id()},   {"asset", asset->id()}};
  }

  // A label that is not in ids throws from at(), so a mistyped one fails the test at once.
  template <class T>
  std::shared_ptr<T> loaded(const std::string& label) {
    return modelCastExact<T>(controller()->getModel(ids.at(label)));
  }

  // Holds the packed objects made by readInto(), and so must live as long as any map built on it.
  msgpack::zone zone;
  // Kept from the build because the name depends on the script model, and the loaded override is
  // compared with it.
  std::string overrideName;
  std::map<std::string, std::uint32_t> ids;
  ProjectPacks packs;
};

TEST_F(ProjectLoad, TheStartScreensLoadLeadsToTheFirstScreenOfTheLoadedProject) {
  packs.write();
  ASSERT_TRUE(packs.load());
  std::shared_ptr<QKModelScreenStart> start = controller()->firstModel<QKModelScreenStart>();
  ASSERT_NE(start, nullptr);
  // Follows the start screen's "Load" connection. The target's key is compared besides its id,
  // because "menu" is the value of the "Key" attribute and differs from the model's name "Menu".
  std::shared_ptr<QKModel> first = start->loadTarget();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id(), ids.at("menu"));
  EXPECT_EQ(modelCastExact<QKModelScreen>(first)->key(), "menu");
}

TEST_F(ProjectLoad, ScreensComeBackWithAdsMusicAnimationsAndNavigation) {
  packs.write();
  ASSERT_TRUE(packs.load());
  auto menu = loaded<QKModelScreen>("menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->bannerAd(), "kTopBanner");
  EXPECT_TRUE(menu->enableBannerAd());
  // The frequency was stored as 3.5 and is read as a whole number, which drops the half.
  EXPECT_EQ(menu->bannerAdFrequency(), 3);
  EXPECT_FALSE(menu->loopMusic());
  EXPECT_EQ(menu->openAnimationFrames(), 12);
  // Never set in the build, so 40 is the default.
  EXPECT_EQ(menu->idleAnimationFrames(), 40);
  EXPECT_EQ(menu->closeAnimationFrames(), 6);
  // Compares pointers: the menu must refer to the one registered sound and not to a copy of it.
  EXPECT_EQ(menu->music(), controller()->getModel(ids.at("sound")));
  EXPECT_EQ(menu->modelListCopy().size(), 1u);
  auto event = loaded<QKModelComponentEvent>("event");
  QKBaseAttribute* jump = menu->navAttributeFor(event.get());
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->name(), "qk-nav_Jump Out");
  ASSERT_EQ(jump->connections().size(), 1u);
  auto random = modelCastExact<QKModelRandomNode>(jump->connections().front()->model()->sharedFromThis());
  ASSERT_NE(random, nullptr);
  // One output of the random node is connected, so navigate() has a single outcome and the test
  // does not depend on the draw.
  EXPECT_EQ(random->navigate(), loaded<QKModelScreen>("shop"));
}

TEST_F(ProjectLoad, TheSceneComesBackWithItsSettingsSectionEntitiesAndComponents) {
  packs.write();
  ASSERT_TRUE(packs.load());
  auto scene = loaded<QKModelScene>("scene");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->gravity(), engine::Vec3(0, -20, 0));
  // The build stored 5; the loaded scene still starts at 0.
  EXPECT_EQ(scene->speed(), 0.0f);
  EXPECT_EQ(scene->timeWarp(), 2.0f);
  EXPECT_EQ(scene->backgroundColor(), engine::Color4F(10, 20, 30, 255));
  // The state and the event are counted; the level section, also a child of the scene, is not.
  EXPECT_EQ(scene->componentList().size(), 2u);
  auto event = loaded<QKModelComponentEvent>("event");
  EXPECT_FALSE(event->pauseCurrentWorld());
  QKBaseAttribute* leave = scene->navAttributeFor(event.get());
  ASSERT_NE(leave, nullptr);
  EXPECT_EQ(leave->connections().front()->model(), loaded<QKModelScreen>("menu").get());

  auto section = loaded<QKModelLevelSection>("section");
  EXPECT_EQ(scene->levelSections(), std::vector<std::shared_ptr<QKModelLevelSection>>{section});
  auto linker = loaded<QKModelEntityLinker>("linker");
  auto first = loaded<QKModelEntityAsset>("first");
  EXPECT_EQ(linker->entityA(), first);
  EXPECT_EQ(linker->entityB(), loaded<QKModelEntityAsset>("second"));
  EXPECT_EQ(linker->type(), "kHinge");
  EXPECT_EQ(first->asset(), loaded<QKModelAssetActor>("asset"));
  ASSERT_EQ(first->overrideAttributes().size(), 1u);
  // A cast to a reference throws if the loaded attribute has another class, so the class is
  // checked along with the values.
  auto& speed = dynamic_cast<QKAttributeFloat&>(*first->overrideAttributes().front());
  EXPECT_EQ(speed.name(), overrideName);
  EXPECT_EQ(speed.linkedModel(), controller()->getModel(ids.at("mover")));
  EXPECT_EQ(speed.value(), 7.5f);
  EXPECT_EQ(speed.variableValue(), 0.5f);
  // The record had hasVariance set and hasEmpty clear, which gives flags of 1.
  EXPECT_EQ(speed.flags(), 1);
  EXPECT_TRUE(loaded<QKModelEntityAsset>("second")->overrideAttributes().empty());

  auto mover = loaded<QKModelComponentScript>("mover");
  auto& declared = dynamic_cast<QKAttributeFloat&>(*mover->findAttribute("Speed"));
  // The script keeps its own 3; the 7.5 of the first entity's override has not reached it.
  EXPECT_EQ(declared.value(), 3.0f);
  EXPECT_EQ(declared.connectionKind(), kConnectionInput);
  EXPECT_TRUE(declared.overrideAllowed());
  auto machine = loaded<QKModelComponentState>("machine");
  ASSERT_EQ(machine->states().size(), 2u);
  EXPECT_TRUE(mover->findAttribute("Hit")->isConnectedTo(machine->findAttribute("Run")));
  EXPECT_TRUE(machine->findAttribute("O2")->isConnectedTo(event->findAttribute("Menu Jump")));
}

// Two round trips: the first compares the loaded project with the built one, the second writes
// from the loaded models and so shows that they hold what the writer needs.
TEST_F(ProjectLoad, TheLoadedProjectWritesTheSameProjectAgain) {
  std::map<std::uint32_t, std::string> built = fingerprintOfProject();
  // Seven models added by hand and eight that came with their parents. The count guards against
  // two empty maps being found equal.
  ASSERT_EQ(built.size(), 15u);
  packs.write();
  ASSERT_TRUE(packs.load());
  EXPECT_EQ(fingerprintOfProject(), built);
  ProjectPacks again;
  again.write();
  ASSERT_TRUE(again.load());
  EXPECT_EQ(fingerprintOfProject(), built);
}

// The linker's references have to move with the copy: they must point to the cloned entities and
// not to those of the source section. The override comes along with the first entity.
TEST_F(ProjectLoad, AClonedLoadedSectionBringsItsOwnJoinedEntities) {
  packs.write();
  ASSERT_TRUE(packs.load());
  auto section = loaded<QKModelLevelSection>("section");
  auto clone = modelCastExact<QKModelLevelSection>(section->clone(true, true));
  auto linker = childrenCastExact<QKModelEntityLinker>(*clone);
  auto entities = childrenCastExact<QKModelEntityAsset>(*clone);
  ASSERT_EQ(linker.size(), 1u);
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(linker.front()->entityA(), entities[0]);
  EXPECT_EQ(linker.front()->entityB(), entities[1]);
  EXPECT_EQ(entities[0]->overrideAttributes().size(), 1u);
  // The source section is registered in the controller, and its clone's entities are found there
  // too.
  EXPECT_EQ(controller()->getModel(entities[0]->id()), entities[0]);
}

}  // namespace
