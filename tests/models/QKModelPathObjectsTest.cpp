// Paths and motion objects: the path's points in the pack and dictionary forms, its copy and its
// object asset id; the runtime ids the squares take; the teleport's and path's defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <msgpack.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKPackedMap.h"
#include "models/QKModelMotionObjects.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

using Points = std::vector<engine::Vec2>;

class PathObjects : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    path = QKModelObjectPath::create();
    // Registering fills the key name set that useKeys receives, so this order is needed before any
    // test packs the path.
    path->registerKeys();
    useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  }

  // The path's attributes pass as written.
  const QKPackedMap& written() {
    // Each map lives behind its own pointer, so a reference returned earlier stays valid when the
    // vector grows on a later call.
    written_.emplace_back(std::make_unique<QKPackedMap>(zone_));
    path->packAttributes(*written_.back());
    return *written_.back();
  }
  // ... and after a trip through bytes.
  QKPackedMap packed() { return wire.received(written()); }

  std::shared_ptr<QKModelObjectPath> path;
  PackWire wire;

 private:
  // Declared before the maps that use it, so it is destroyed after them. Members are destroyed in
  // reverse order.
  msgpack::zone zone_;
  std::vector<std::unique_ptr<QKPackedMap>> written_;
};

TEST_F(PathObjects, NewPathHasItsDefaultsAndNoPoints) {
  EXPECT_EQ(path->searchRadius(), 50.0f);
  EXPECT_EQ(path->speed(), 50.0f);
  EXPECT_TRUE(path->keepVelocity());
  EXPECT_FALSE(path->imageDirection());
  const auto& force = attributeExactly<QKAttributeFloat>(*path, "Attraction Force");
  EXPECT_EQ(force.value(), 50.0f);
  // The default of 50 sits in the middle of the allowed range from 0 to 100.
  EXPECT_EQ(force.minimum(), 0.0f);
  EXPECT_EQ(force.maximum(), 100.0f);
  EXPECT_TRUE(path->points().empty());

  auto fresh = QKModelObjectPath::create();
  // The point is there to be lost: a pack with an empty "points" array has to clear the list, and
  // a path that was empty already would prove nothing.
  fresh->points() = {{9.0f, 9.0f}};
  fresh->unpackAttributes(packed());  // an empty array
  EXPECT_TRUE(fresh->points().empty());
}

TEST_F(PathObjects, PointsTravelAsFloatPairsAndReadBack) {
  path->points() = {{1.5f, -2.0f}, {0.0f, 300.0f}};
  const QKPackedMap& map = written();
  const msgpack::object& raw = wire.raw(map, "points");
  ASSERT_EQ(raw.type, msgpack::type::ARRAY);
  ASSERT_EQ(raw.via.array.size, 2u);
  // The numbers are stored as 32-bit floats, and each point is a nested array of two, x before y.
  EXPECT_EQ(raw.via.array.ptr[0].via.array.ptr[0].type, msgpack::type::FLOAT32);
  EXPECT_EQ(raw.via.array.ptr[0].via.array.ptr[1].as<float>(), -2.0f);

  auto loaded = QKModelObjectPath::create();
  // Three points before, two after: reading replaces the list and neither appends to it nor
  // overwrites only its first entries.
  loaded->points() = {{7.0f, 7.0f}, {8.0f, 8.0f}, {9.0f, 9.0f}};
  loaded->unpackAttributes(wire.received(map));
  EXPECT_EQ(loaded->points(), (Points{{1.5f, -2.0f}, {0.0f, 300.0f}}));
}

TEST_F(PathObjects, PackWithoutPointsKeepsThemAndWholeNumbersRead) {
  path->points() = {{1.0f, 2.0f}};
  msgpack::zone zone;
  // A pack that lacks the "points" entry leaves the path alone, unlike one with an empty array,
  // which clears it.
  QKPackedMap empty(zone);
  path->unpackAttributes(wire.received(empty));
  EXPECT_EQ(path->points(), (Points{{1.0f, 2.0f}}));

  // Integers in the pack are accepted and converted, so {3, 4} reads as (3.0, 4.0).
  std::vector<std::vector<int>> integers = {{3, 4}};
  path->unpackAttributes(wire.receivedEntry("points", msgpack::object(integers, zone)));
  EXPECT_EQ(path->points(), (Points{{3.0f, 4.0f}}));
}

TEST_F(PathObjects, MalformedPointsFailWithBadCast) {
  msgpack::zone zone;
  // A point must have exactly two numbers, so a third is an error and is not dropped. A map in
  // place of the array fails the same way. msgpack::type_error derives from std::bad_cast, so a
  // handler for that catches both.
  std::vector<std::vector<float>> threeNumbers = {{1.0f, 2.0f, 3.0f}};
  EXPECT_THROW(path->unpackAttributes(wire.receivedEntry("points", msgpack::object(threeNumbers, zone))),
               msgpack::type_error);
  std::map<std::string, int> aMap = {{"x", 1}};
  EXPECT_THROW(path->unpackAttributes(wire.receivedEntry("points", msgpack::object(aMap, zone))), msgpack::type_error);
}

TEST_F(PathObjects, DictionaryFormHoldsPointTextsAndReadingReplacesThePoints) {
  path->points() = {{1.5f, -2.0f}, {0.0f, 300.0f}};
  engine::__Dictionary* form = path->dictionary();
  const auto* texts = dynamic_cast<const engine::__Array*>(form->objectForKey("points"));
  ASSERT_NE(texts, nullptr);
  std::vector<std::string> strings;
  for (engine::Ref* entry : *texts) strings.push_back(dynamic_cast<const engine::__String*>(entry)->getString());
  // Three decimals per number. The values chosen here fit into that, so reading the texts back
  // gives exactly the same points.
  EXPECT_EQ(strings, (std::vector<std::string>{"{1.500,-2.000}", "{0.000,300.000}"}));

  // Read into a path that has points already (a copy of the source): the stored points and
  // no more, however often it is read.
  auto copy = modelCastExact<QKModelObjectPath>(path->clone(false, false));
  copy->initWithDictionary(form);
  // The copy starts with two points, so appending would leave 2 + 2 + 2 = 6 after the second read.
  // Replacing keeps it at two.
  copy->initWithDictionary(form);
  EXPECT_EQ(copy->points(), path->points());

  // A form without "points" keeps them.
  engine::__Dictionary* withoutPoints = engine::__Dictionary::create();
  copy->initWithDictionary(withoutPoints);
  EXPECT_EQ(copy->points().size(), 2u);
}

TEST_F(PathObjects, CopyHasItsOwnPoints) {
  path->points() = {{1.0f, 1.0f}};
  auto copy = modelCastExact<QKModelObjectPath>(path->clone(false, false));
  EXPECT_EQ(copy->points(), path->points());
  // Both sides are changed in different ways: the copy grows to two and the source is emptied.
  // With a shared list the copy would end up empty as well.
  copy->points().push_back({2.0f, 2.0f});
  path->points().clear();
  EXPECT_EQ(copy->points().size(), 2u);
}

TEST_F(PathObjects, ObjectAssetIdReadsASignedLeadingNumber) {
  // The text is read like a C integer: leading blanks are skipped, a sign is accepted, and reading
  // stops at the first character that is not a digit, so "12ab" gives 12. Text without a leading
  // number, such as "kAll", gives 0.
  auto& text = attributeExactly<QKAttributeStringList>(*path, "Object Asset");
  for (const auto& [value, id] : std::vector<std::pair<std::string, std::int32_t>>{
           {"123", 123}, {"  -5", -5}, {"12ab", 12}, {"", 0}, {"kAll", 0}}) {
    text.setValue(value, true);
    EXPECT_EQ(path->objectAssetId(), id) << value;
  }
}

// --- the other motion objects -------------------------------------------------------------------

using MotionObjects = DataLayerTest;

TEST_F(MotionObjects, TeleportDefaultsAndTheIdsItsSquareTakes) {
  // The counter is compared as a difference, because its starting point depends on what was
  // created earlier.
  std::uint32_t before = controller()->runtimeIdCounter();
  auto teleport = QKModelObjectTeleport::create();
  EXPECT_EQ(controller()->runtimeIdCounter(), before + 2);  // the teleport and its square
  EXPECT_TRUE(teleport->deleteInputObject());
  EXPECT_TRUE(teleport->singleUse());
  EXPECT_FALSE(teleport->exitOnly());
  EXPECT_EQ(teleport->searchRadius(), 600.0f);
  EXPECT_EQ(teleport->groupId(), 0.0f);

  before = controller()->runtimeIdCounter();
  // The clone itself is dropped, as only the id it consumed matters: one for the copy and none for
  // a new square.
  teleport->clone(false, false);
  EXPECT_EQ(controller()->runtimeIdCounter(), before + 1);  // the copy shares the square
  before = controller()->runtimeIdCounter();
  QKModelObjectTrail::create()->clone(false, false);
  // Making and cloning a trail takes four ids together, one more than the teleport's 2 + 1.
  EXPECT_EQ(controller()->runtimeIdCounter(), before + 4);
}

TEST_F(MotionObjects, ScreenJumpAndTrailDefaults) {
  auto jump = QKModelObjectScreenJump::create();
  // A new jump comes with a name already, unlike the particle emitter, whose name starts empty.
  EXPECT_EQ(jump->name(), "Menu Jump");
  EXPECT_FALSE(jump->pauseCurrentWorld());
  auto trail = QKModelObjectTrail::create();
  EXPECT_EQ(trail->startWidth(), 15.0f);
  EXPECT_EQ(trail->endWidth(), 5.0f);
  EXPECT_EQ(trail->speed(), 50.0f);
  EXPECT_EQ(trail->length(), 300.0f);
  EXPECT_EQ(trail->waveLength(), 50.0f);
}

}  // namespace
