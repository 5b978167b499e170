// The 3D scene model: defaults and limits, the speed reset on reading, the navigation table
// with the scene's naming rule, its level sections, and copies.
#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/QKPackedMap.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

using engine::Color4F;
using engine::Vec3;

// The tests build stored entries by hand with msgpack, pass them to a scene through
// unpackAttributes and check the attributes and the navigation table that result. Names have to be
// put in use with useKeysOf before an entry is made or a scene is packed. The zone holds the
// memory of the msgpack objects built in it, so it is a member and lasts as long as the test body
// that uses them.
class Scenes : public DataLayerTest {
 protected:
  // The model first adds its names to the shared set. The whole set then goes to useKeys, not just
  // the names this model added.
  static void useKeysOf(const QKModel& model) {
    model.registerKeys();
    useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  }

  PackWire wire;
  msgpack::zone zone;
};

struct LimitCase {
  const char* name;
  float value;
  float minimum;
  float maximum;
};

TEST_F(Scenes, ANewSceneHasItsDefaultsWithinItsLimits) {
  auto scene = QKModelScene::create();
  EXPECT_FALSE(scene->twoDMode() || scene->essentialMode() || scene->fog() || scene->muted());
  EXPECT_EQ(scene->gravity(), Vec3(0, -9.8f, 0));
  EXPECT_EQ(scene->speed(), 0.0f);
  EXPECT_EQ(scene->subSteps(), 1);
  EXPECT_EQ(scene->addingThreshold(), 3000);
  EXPECT_EQ(scene->deletionThreshold(), 1000);
  EXPECT_EQ(scene->backgroundColor(), Color4F(37, 37, 37, 255));
  EXPECT_EQ(scene->pathRotation(), Vec3(0, 0, 0));
  // The lowest float is -FLT_MAX, since FLT_MIN is the smallest positive one. The fog's end may
  // therefore be negative, while its start stops at 0.
  for (const LimitCase& check :
       {LimitCase{"Time Warp", 1, 0.1f, 10}, LimitCase{"Time Step", 1, 0.1f, 10},
        LimitCase{"Fog Start Distance", 3500, 0, FLT_MAX}, LimitCase{"Fog End Distance", 4000, -FLT_MAX, FLT_MAX}}) {
    auto& number = attribute<QKAttributeFloat>(*scene, check.name);
    EXPECT_EQ(number.value(), check.value) << check.name;
    EXPECT_EQ(number.minimum(), check.minimum) << check.name;
    EXPECT_EQ(number.maximum(), check.maximum) << check.name;
  }
  auto& subSteps = attribute<QKAttributeInt>(*scene, "Sub Steps");
  EXPECT_EQ(subSteps.minimum(), 0);
  EXPECT_EQ(subSteps.maximum(), 20);
  EXPECT_EQ(scene->timeWarp(), 1.0f);
  EXPECT_EQ(scene->timeStep(), 1.0f);
  EXPECT_EQ(scene->fogStartDistance(), 3500.0f);
  EXPECT_EQ(scene->fogEndDistance(), 4000.0f);
}

// Reading 5 changes the speed and the reset to 0 is notified. Reading 0 finds the speed already at
// 0 and adds no event, so two readings leave one event in the list.
TEST_F(Scenes, ReadingAlwaysSetsTheSpeedBackToZeroNotifyingOnlyAChange) {
  auto scene = QKModelScene::create();
  useKeysOf(*scene);
  RecordingConsumer consumer;
  scene->addConsumer(&consumer);
  for (float stored : {5.0f, 0.0f}) {
    QKPackedMap speed(zone);
    speed.addFloat("value", stored);
    scene->unpackAttributes(wire.receivedEntry("Speed", speed.toObject()));
    EXPECT_EQ(scene->speed(), 0.0f);
  }
  EXPECT_EQ(consumer.events, std::vector<std::string>{"attributeChanged Speed 0"});
  // The consumer is declared after the scene and so is destroyed before it. Taking it off here
  // keeps the scene from holding a pointer to a dead object.
  scene->removeConsumer(&consumer);
}

struct ScenePortCase {
  const char* label;
  const char* stored;
  const char* port;
};

class SceneNavigationNames : public Scenes, public ::testing::WithParamInterface<ScenePortCase> {};

// The table is keyed by model id, so a model given the id 9 by hand is enough to look up the port
// that the stored pair made.
TEST_P(SceneNavigationNames, AStoredTextWithoutTheTagIsPrefixed) {
  auto scene = QKModelScene::create();
  useKeysOf(*scene);
  auto event = makeModel();
  event->setId(9);
  scene->unpackAttributes(wire.receivedEntry(
      "navAttrs", msgpack::object(std::map<std::uint32_t, std::string>{{9, GetParam().stored}}, zone)));
  QKBaseAttribute* port = scene->findAttribute(GetParam().port);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->connectionKind(), kConnectionOutput);
  EXPECT_FALSE(port->multiConnection());
  EXPECT_EQ(scene->navAttributeFor(event.get()), port);
  EXPECT_EQ(scene->navAttributes().size(), 1u);
}

// The tag is "qk-nav_" with its underscore. "qk-navigation" lacks the underscore after "qk-nav"
// and is prefixed like plain text, while "qk-nav_a_b" stays as it is, whatever underscores follow.
// An empty text leaves the bare tag as the port's name.
INSTANTIATE_TEST_SUITE_P(Scenes, SceneNavigationNames,
                         ::testing::Values(ScenePortCase{"PlainText", "Shop", "qk-nav_Shop"},
                                           ScenePortCase{"TaggedText", "qk-nav_Shop", "qk-nav_Shop"},
                                           ScenePortCase{"TagWithoutUnderscore", "qk-navigation",
                                                         "qk-nav_qk-navigation"},
                                           ScenePortCase{"TaggedNameWithUnderscores", "qk-nav_a_b", "qk-nav_a_b"},
                                           ScenePortCase{"EmptyText", "", "qk-nav_"}),
                         [](const auto& info) { return std::string(info.param.label); });

// "Shop" is prefixed before the lookup, so it finds the port already there and id 9 is mapped to
// that one. Packing takes the name from the port and not from the text read, which is why "Shop"
// comes back as "qk-nav_Shop".
TEST_F(Scenes, ATaggedTextNamingAnExistingPortMakesNothingAndPackingWritesThePortName) {
  auto scene = QKModelScene::create();
  auto* existing = new QKAttribute("qk-nav_Shop", scene.get());
  existing->setConnectionKind(kConnectionOutput, true);
  useKeysOf(*scene);
  // Counted after the port was added by hand, so a second port made by the reading would show as
  // one more.
  std::size_t count = scene->attributesCount();
  scene->unpackAttributes(
      wire.receivedEntry("navAttrs", msgpack::object(std::map<std::uint32_t, std::string>{{9, "Shop"}}, zone)));
  EXPECT_EQ(scene->attributesCount(), count);
  QKPackedMap written(zone);
  scene->packAttributes(written);
  using Table = std::map<std::uint32_t, std::string>;
  EXPECT_EQ(wire.raw(written, "navAttrs").as<Table>(), (Table{{9, "qk-nav_Shop"}}));
}

TEST_F(Scenes, LevelSectionsAreTheRegisteredSectionsAmongTheDirectChildrenInTheControllersOrder) {
  auto scene = controller()->createModel<QKModelScene>();
  auto elsewhere = controller()->createModel<QKModelScene>();
  auto second = controller()->createModel<QKModelLevelSection>();
  auto first = QKModelLevelSection::create();
  controller()->addModel(first, 0);  // first in the controller's list, added to the scene last
  // This one is registered but belongs to another scene, and the next is a child of the scene but
  // not registered. Each fails one of the two conditions and is left out of the result.
  auto foreign = controller()->createModel<QKModelLevelSection>();
  auto unregistered = QKModelLevelSection::create();
  scene->addChild(second, true);
  scene->addChild(unregistered, true);
  scene->addChild(first, true);
  elsewhere->addChild(foreign, true);
  EXPECT_EQ(scene->levelSections(), (std::vector<std::shared_ptr<QKModelLevelSection>>{first, second}));
}

TEST_F(Scenes, ACopyKeepsValuesAndLimitsAndStartsWithAnEmptyTable) {
  auto scene = QKModelScene::create();
  useKeysOf(*scene);
  scene->unpackAttributes(
      wire.receivedEntry("navAttrs", msgpack::object(std::map<std::uint32_t, std::string>{{9, "Shop"}}, zone)));
  // The limit and the colour are moved off their defaults of 10 and (37, 37, 37, 255), so a copy
  // that was merely built anew would fail the checks below.
  attribute<QKAttributeFloat>(*scene, "Time Warp").setMaximum(2);
  attribute<QKAttributeColor>(*scene, "Background Color").setValue(Color4F(1, 2, 3, 4), true);
  auto copy = modelCastExact<QKModelScene>(scene->clone(false, false));
  EXPECT_EQ(attribute<QKAttributeFloat>(*copy, "Time Warp").maximum(), 2.0f);
  EXPECT_EQ(copy->backgroundColor(), Color4F(1, 2, 3, 4));
  // The port is copied as an attribute, but the pairs of ids and ports are not, so the copy has
  // "qk-nav_Shop" without any id leading to it.
  EXPECT_TRUE(copy->navAttributes().isEmpty());
  EXPECT_NE(copy->findAttribute("qk-nav_Shop"), nullptr);
}

}  // namespace
