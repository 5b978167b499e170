// Screen models: defaults, the banner count, the navigation table in both directions, the
// object list, copies, the music reference, the lookups by key and by child, and the start
// screen's way to the first screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "model/QKPackedMap.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelResources.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelCharacterComponents.h"
#include "support/LogCapture.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// The tests make screens, feed them hand-built navigation entries or set their attributes, and
// check the ports, counts, events and lookups that follow. For the navigation tests the names must
// be in use before an entry is made or a screen is packed. The zone holds the memory of the
// msgpack objects built in it and lives as long as the fixture.
class Screens : public DataLayerTest {
 protected:
  // The settings controller is one instance shared by the tests, and a banner case switches the
  // ads off in it. Resetting it here works even when an assertion ended the test early, so the
  // next test does not inherit the setting.
  void TearDown() override {
    QKPSettingsController::getInstance()->setAdsRemoved(false);
    DataLayerTest::TearDown();
  }

  // Every key the model registers, and "navAttrs".
  static void useKeysOf(const QKModel& model) {
    // This takes the names the model has at the moment. A test that has since given the model a
    // new port must call it again before packing.
    model.registerKeys();
    useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  }
  // A model whose runtime id is the given one, standing for an event component.
  static std::shared_ptr<QKModel> modelWithId(std::uint32_t id) {
    auto model = makeModel();
    model->setId(id);
    return model;
  }
  // Wraps a value as if it had been stored under "navAttrs". The value may be of the wrong type,
  // which the malformed cases rely on.
  QKPackedMap navEntry(const msgpack::object& value) { return wire.receivedEntry("navAttrs", value); }

  PackWire wire;
  msgpack::zone zone;
};

TEST_F(Screens, ANewScreenHasItsDefaults) {
  auto screen = QKModelScreen::create();
  EXPECT_EQ(screen->bannerAdFrequency(), 1);
  EXPECT_EQ(screen->interstitialAdFrequency(), 1);
  EXPECT_TRUE(screen->loopMusic());
  EXPECT_EQ(screen->openAnimationFrames(), 40);
  EXPECT_EQ(screen->idleAnimationFrames(), 40);
  EXPECT_EQ(screen->closeAnimationFrames(), 0);
  EXPECT_FALSE(screen->enableBannerAd() || screen->enableInterstitialAd() || screen->stopBgmOnDeath() ||
               screen->idleAnimationLoop() || screen->muted());
  EXPECT_EQ(screen->key(), "");
  EXPECT_EQ(screen->music(), nullptr);
  EXPECT_EQ(screen->bannerShowCount, 0);
  EXPECT_EQ(screen->interstitialShowCount, 0);
  EXPECT_TRUE(screen->navAttributes().isEmpty());
  // The start screen counts as a screen by kind, yet the lookup by key further down does not
  // accept it, as that one goes by the exact class.
  EXPECT_TRUE(QKModelScreenStart::create()->isKindOf(QKModelScreen::staticTypeId()));
}

// --- banner count -------------------------------------------------------------------------------

struct BannerCase {
  const char* label;
  // A float, because the attribute is one. The count is compared with its whole part.
  float frequency;
  bool enabled;
  bool adsRemoved;
  std::vector<bool> answers;  // of successive calls
  // The value of bannerShowCount once the calls are over.
  int countAfter;
};

class BannerDue : public Screens, public ::testing::WithParamInterface<BannerCase> {};

// A call first adds to the count and then compares it with the frequency. With 3 the counts 1, 2,
// 3 and 4 answer false, false, true, true. The count is not set back when a banner is due, so the
// answer stays true from then on.
TEST_P(BannerDue, CountsEachShowAndAnswersOnceTheFrequencyIsReached) {
  const BannerCase& check = GetParam();
  auto screen = QKModelScreen::create();
  attribute<QKAttributeString>(*screen, "Key").setValue("Menu", true);
  attribute<QKAttributeFloat>(*screen, "Banner Ad Freq.").setValue(check.frequency, true);
  attribute<QKAttributeBool>(*screen, "Enable Banner Ad").setValue(check.enabled, true);
  QKPSettingsController::getInstance()->setAdsRemoved(check.adsRemoved);
  // Capturing starts after the attributes and the setting are in place, so the lines compared
  // below come from the calls alone.
  LogCapture log;
  std::vector<bool> answers;
  // The number of expected answers also sets the number of calls.
  for (std::size_t i = 0; i < check.answers.size(); ++i) answers.push_back(screen->bannerAdDueNow());
  EXPECT_EQ(answers, check.answers);
  EXPECT_EQ(screen->bannerShowCount, check.countAfter);
  // One line is expected for a true answer and none for a false one. With no true answers the
  // expected list is empty, so any line logged fails the test.
  std::size_t trueAnswers = static_cast<std::size_t>(std::count(answers.begin(), answers.end(), true));
  EXPECT_EQ(log.lines(), std::vector<std::string>(trueAnswers, "[QKBaseModelScreen] banner will show for: Menu"));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BannerDue,
    ::testing::Values(BannerCase{"DueFromTheThirdShowOn", 3.0f, true, false, {false, false, true, true}, 4},
                      BannerCase{"FractionalFrequencyIsTruncated", 2.9f, true, false, {false, true}, 2},
                      BannerCase{"DisabledNeverDueButCounts", 1.0f, false, false, {false, false, false}, 3},
                      BannerCase{"AdsRemovedNeverCounts", 1.0f, true, true, {false, false}, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// --- navigation table ---------------------------------------------------------------------------

TEST_F(Screens, ReadingANavigationEntryMakesASingleOutputPortAndMapsTheId) {
  auto screen = QKModelScreen::create();
  useKeysOf(*screen);
  screen->unpackAttributes(navEntry(msgpack::object(std::map<std::uint32_t, std::string>{{7, "qk-nav_Shop"}}, zone)));
  QKBaseAttribute& port = attribute(*screen, "qk-nav_Shop");
  EXPECT_STREQ(port.className(), "QKAttribute");
  EXPECT_EQ(port.connectionKind(), kConnectionOutput);
  EXPECT_FALSE(port.multiConnection());
  // A new port goes to the end of the attributes.
  EXPECT_EQ(screen->attributes().back(), &port);
  EXPECT_EQ(screen->navAttributeFor(modelWithId(7).get()), &port);
  EXPECT_EQ(screen->navAttributeFor(modelWithId(8).get()), nullptr);
}

// The text names the screen's own "Load", so id 7 is mapped to that attribute and no port is
// added. A screen uses the text as it stands, whereas a scene would put its tag in front of it.
TEST_F(Screens, ANavigationEntryNamingAnAttributeOfTheScreenMakesNothing) {
  auto screen = QKModelScreen::create();
  useKeysOf(*screen);
  std::size_t count = screen->attributesCount();
  screen->unpackAttributes(navEntry(msgpack::object(std::map<std::uint32_t, std::string>{{7, "Load"}}, zone)));
  EXPECT_EQ(screen->attributesCount(), count);
  EXPECT_EQ(screen->navAttributeFor(modelWithId(7).get()), screen->findAttribute("Load"));
}

TEST_F(Screens, AnIdAlreadyInTheTableKeepsItsPortAndAKeyStoredTwiceKeepsItsLaterText) {
  auto screen = QKModelScreen::create();
  useKeysOf(*screen);
  screen->unpackAttributes(navEntry(msgpack::object(std::map<std::uint32_t, std::string>{{7, "qk-nav_A"}}, zone)));
  // Id 7 is already mapped, so the second reading does not move it to another port.
  screen->unpackAttributes(navEntry(msgpack::object(std::map<std::uint32_t, std::string>{{7, "qk-nav_B"}}, zone)));
  EXPECT_EQ(screen->navAttributeFor(modelWithId(7).get()), screen->findAttribute("qk-nav_A"));

  // Two pairs under one key, as msgpack can carry them.
  msgpack::object twice;
  twice.type = msgpack::type::MAP;
  twice.via.map.size = 2;
  twice.via.map.ptr = static_cast<msgpack::object_kv*>(zone.allocate_align(2 * sizeof(msgpack::object_kv)));
  twice.via.map.ptr[0] = {msgpack::object(9), msgpack::object(std::string("qk-nav_Early"), zone)};
  twice.via.map.ptr[1] = {msgpack::object(9), msgpack::object(std::string("qk-nav_Late"), zone)};
  screen->unpackAttributes(navEntry(twice));
  // Within one reading the later pair wins, the reverse of the rule between two readings. The
  // repeated key is settled before ports are made, since the earlier text leaves no port behind.
  EXPECT_EQ(screen->navAttributeFor(modelWithId(9).get()), screen->findAttribute("qk-nav_Late"));
  EXPECT_EQ(screen->findAttribute("qk-nav_Early"), nullptr);
}

struct MalformedNavCase {
  const char* label;
  // The cases are built before any fixture exists, so they hold a function that makes the value
  // later, in the zone of the running test.
  std::function<msgpack::object(msgpack::zone&)> make;
};

class MalformedNavigation : public Screens, public ::testing::WithParamInterface<MalformedNavCase> {};

TEST_P(MalformedNavigation, ThrowsTheTypeError) {
  auto screen = QKModelScreen::create();
  useKeysOf(*screen);
  EXPECT_THROW(screen->unpackAttributes(navEntry(GetParam().make(zone))), msgpack::type_error);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MalformedNavigation,
    ::testing::Values(
        MalformedNavCase{"NotAMap",
                         [](msgpack::zone& zone) { return msgpack::object(std::vector<std::string>{"x"}, zone); }},
        MalformedNavCase{"NegativeKey",
                         [](msgpack::zone& zone) {
                           // The key is signed here so that -1 really is stored as a negative
                           // number, which an unsigned id cannot take.
                           return msgpack::object(std::map<int, std::string>{{-1, "qk-nav_A"}}, zone);
                         }},
        MalformedNavCase{"KeyBeyond32Bits",
                         [](msgpack::zone& zone) {
                           // 1ull << 32 is 4294967296, one more than the largest 32-bit id. It
                           // must be refused and not cut down to 0.
                           return msgpack::object(std::map<std::uint64_t, std::string>{{1ull << 32, "qk-nav_A"}}, zone);
                         }},
        MalformedNavCase{"NumberForAName",
                         [](msgpack::zone& zone) {
                           // The id is valid here, and the number 3 in place of the name is what
                           // fails.
                           return msgpack::object(std::map<std::uint32_t, int>{{7, 3}}, zone);
                         }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Screens, PackingWritesTheTableAsAMapOfIdsToNamesAndAnEmptyTableAsAnEmptyMap) {
  auto screen = QKModelScreen::create();
  useKeysOf(*screen);
  QKPackedMap empty(zone);
  screen->packAttributes(empty);
  const msgpack::object& none = wire.raw(empty, "navAttrs");
  // The size below may be read only if the object is a map, so the test stops here if it is not.
  // An empty table is still written, as a map without pairs.
  ASSERT_EQ(none.type, msgpack::type::MAP);
  EXPECT_EQ(none.via.map.size, 0u);

  screen->unpackAttributes(navEntry(msgpack::object(std::map<std::uint32_t, std::string>{{7, "qk-nav_Shop"}}, zone)));
  useKeysOf(*screen);  // the port is packed under its name as well
  QKPackedMap written(zone);
  screen->packAttributes(written);
  using Table = std::map<std::uint32_t, std::string>;
  EXPECT_EQ(wire.raw(written, "navAttrs").as<Table>(), (Table{{7, "qk-nav_Shop"}}));
}

// Every registered name except "navAttrs" is put in use, so packing fails on the table's key. That
// key is still absent in the second part, yet the error is a logic_error and not a runtime_error,
// so the lack of a zone is reported first.
TEST_F(Screens, PackingWithoutTheKeyOrWithoutAZoneFails) {
  auto screen = QKModelScreen::create();
  screen->registerKeys();
  std::vector<std::string> names;
  for (const std::string& name : keyNameSet()) {
    if (name != "navAttrs") names.push_back(name);
  }
  useKeys(names);
  QKPackedMap written(zone);
  EXPECT_THROW(screen->packAttributes(written), std::runtime_error);
  QKPackedMap withoutZone = QKPackedMap::initWithoutZone();
  EXPECT_THROW(screen->packAttributes(withoutZone), std::logic_error);
}

// --- children, copies, references ---------------------------------------------------------------

TEST_F(Screens, TheObjectListHoldsTheObjectChildrenInTheOrderTheyCame) {
  auto screen = QKModelScreen::create();
  auto image = QKModelObjectImage::create();
  // The health component is a child like the images and is found by containsModel, but it is not
  // an object and so stays out of the list.
  auto health = QKModelComponentHealth::create();
  auto second = QKModelObjectImage::create();
  screen->addChild(image, true);
  screen->addChild(health, true);
  screen->addChild(second, true);
  EXPECT_EQ(screen->modelListCopy(), (std::vector<std::shared_ptr<QKModel>>{image, second}));
  screen->removeChild(image, true);
  EXPECT_EQ(screen->modelListCopy(), (std::vector<std::shared_ptr<QKModel>>{second}));
  EXPECT_TRUE(screen->containsModel(health.get()));
  auto grandchild = QKModelObjectImage::create();
  // The grandchild hangs on an image that is still a child of the screen, which shows that the
  // search does not go below the direct children.
  second->addChild(grandchild, true);
  EXPECT_FALSE(screen->containsModel(grandchild.get()));
}

TEST_F(Screens, ACopyKeepsTheCountsAndMutedButStartsWithAnEmptyTable) {
  auto screen = QKModelScreen::create();
  useKeysOf(*screen);
  screen->unpackAttributes(navEntry(msgpack::object(std::map<std::uint32_t, std::string>{{7, "qk-nav_Shop"}}, zone)));
  screen->setMuted(true);
  screen->bannerShowCount = 2;
  screen->interstitialShowCount = 5;
  auto copy = modelCastExact<QKModelScreen>(screen->clone(false, false));
  EXPECT_TRUE(copy->muted());
  EXPECT_EQ(copy->bannerShowCount, 2);
  EXPECT_EQ(copy->interstitialShowCount, 5);
  // The copied port keeps its name but is no longer tied to id 7, because the table is not copied
  // with the attributes.
  EXPECT_TRUE(copy->navAttributes().isEmpty());
  EXPECT_NE(copy->findAttribute("qk-nav_Shop"), nullptr);
}

// Three calls give two events, as setting the same sound again changes nothing. Moving to the
// second sound also takes the attribute off the first one's list of references, so a sound knows
// which attributes still point at it.
TEST_F(Screens, SetMusicMovesTheReferenceAndNotifiesOnlyOnAChange) {
  auto screen = QKModelScreen::create();
  RecordingConsumer consumer;
  screen->addConsumer(&consumer);
  auto first = QKModelSound::create();
  auto second = QKModelSound::create();
  screen->setMusic(first);
  screen->setMusic(first);
  screen->setMusic(second);
  EXPECT_EQ(screen->music(), second);
  EXPECT_TRUE(first->referencingAttributes().empty());
  EXPECT_EQ(second->referencingAttributes(), std::vector<QKBaseAttribute*>{screen->findAttribute("Music")});
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Music 0", "attributeChanged Music 0"}));
  // A new screen is not muted, so this call changes nothing. The next one adds the third event.
  screen->setMuted(false);
  screen->setMuted(true);
  EXPECT_EQ(consumer.events.back(), "attributeChanged Muted 0");
  EXPECT_EQ(consumer.events.size(), 3u);
  // The consumer is destroyed before the screen, which was declared earlier, so it has to be taken
  // off first.
  screen->removeConsumer(&consumer);
}

// --- lookups ------------------------------------------------------------------------------------

TEST_F(Screens, FindOrCreateForKeyAddsOneScreenAndThenFindsIt) {
  // A registered start screen already has the key "Shop", so a lookup that went by key alone would
  // return it.
  auto start = QKModelScreenStart::create();
  attribute<QKAttributeString>(*start, "Key").setValue("Shop", true);
  controller()->addModel(start, QKModel::kAppend);
  std::shared_ptr<QKBaseModelScreen> made = QKBaseModelScreen::findOrCreateForKey("Shop");
  EXPECT_NE(made, start);  // only screens of exactly the screen class count
  EXPECT_EQ(made->key(), "Shop");
  EXPECT_EQ(controller()->getModels<QKModelScreen>().size(), 1u);
  EXPECT_EQ(QKBaseModelScreen::findOrCreateForKey("Shop"), made);
  EXPECT_EQ(controller()->getModels<QKModelScreen>().size(), 1u);
  // The whole key has to match. "Sho" is just the beginning of "Shop", so it gets a screen of its
  // own.
  EXPECT_NE(QKBaseModelScreen::findOrCreateForKey("Sho"), made);
}

TEST_F(Screens, FindScreenContainingLooksAtTheDirectChildrenOfRegisteredScreens) {
  auto first = controller()->createModel<QKModelScreen>();
  auto second = controller()->createModel<QKModelScreen>();
  auto image = QKModelObjectImage::create();
  auto nested = QKModelObjectImage::create();
  second->addChild(image, true);
  image->addChild(nested, true);
  EXPECT_EQ(QKBaseModelScreen::findScreenContaining(image.get()), second);
  EXPECT_EQ(QKBaseModelScreen::findScreenContaining(nested.get()), nullptr);
  // The first screen is registered but is nobody's child, and a screen does not count as
  // containing itself.
  EXPECT_EQ(QKBaseModelScreen::findScreenContaining(first.get()), nullptr);
}

// The target is the model that owns the attribute at the other end of "Load", and it is null while
// nothing is connected. The test goes from no target to the menu and then to the shop.
TEST_F(Screens, TheStartScreensLoadLeadsToTheModelOfItsOneConnection) {
  auto start = QKModelScreenStart::create();
  auto menu = QKModelScreen::create();
  auto shop = QKModelScreen::create();
  EXPECT_EQ(start->loadTarget(), nullptr);
  QKBaseAttribute& load = attribute(*start, "Load");
  load.connect(menu->findAttribute("Load"), true);
  EXPECT_EQ(start->loadTarget(), menu);
  load.connect(shop->findAttribute("Load"), true);  // single: replaces the first
  EXPECT_EQ(load.connections().size(), 1u);
  EXPECT_EQ(start->loadTarget(), shop);
  auto copy = modelCastExact<QKModelScreenStart>(start->clone(false, false));
  // A copy of the start screen must keep "Load" as a single output, or a later connection would be
  // added beside the old one instead of replacing it.
  EXPECT_EQ(attribute(*copy, "Load").connectionKind(), kConnectionOutput);
  EXPECT_FALSE(attribute(*copy, "Load").multiConnection());
}

}  // namespace
