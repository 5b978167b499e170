// The camera, light, level path and level border entities: their limits and defaults, the
// older values that reading converts, the sun's light colour, and the children's positions
// along the level path in the pack, in copies and in clones.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vec3.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKPackedMap.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelLevelPaths.h"
#include "models/entities/QKModelLights.h"
#include "support/AttributeLines.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

using attributelines::describe;
using attributelines::readAttributesPass;
using engine::Color4F;
using engine::Vec3;

// Fixture of the unparameterised camera, light and border tests; it adds nothing to DataLayerTest.
// The tests with case tables and the level path tests have fixtures of their own.
class Entities3D : public DataLayerTest {};

// --- camera ------------------------------------------------------------------------------------

TEST_F(Entities3D, ACameraHoldsItsRangesWithTheVariablePartsItsMinimumsLeave) {
  // The expected lines give name, class, value, the variable part after "~" and the limits. In the
  // first three the variable part equals the lower limit, as in 60 ~10 [10,175]; "Near Render
  // Distance" has the lower limit 0 and shows no variable part.
  auto camera = QKModelCamera::create();
  const std::pair<const char*, const char*> cases[] = {
      {"Field Of View", "Field Of View QKAttributeFloat 60 ~10 [10,175]"},
      {"Orthographic Scale", "Orthographic Scale QKAttributeFloat 1 ~0.01 [0.01,100]"},
      {"Render Distance", "Render Distance QKAttributeFloat 4000 ~100 [100,100000]"},
      {"Near Render Distance", "Near Render Distance QKAttributeFloat 1 [0,5000]"},
  };
  for (const auto& [name, line] : cases) EXPECT_EQ(describe(*camera->findAttribute(name)), line);
  EXPECT_EQ(camera->followForce(), Vec3(1, 1, 1));
  EXPECT_EQ(camera->projection(), "");
  // A value above the upper limit is held at the limit and not refused: 500 becomes 175.
  attributeExactly<QKAttributeFloat>(*camera, "Field Of View").setValue(500.0f, true);
  EXPECT_EQ(camera->fieldOfView(), 175.0f);
}

// The two texts written to a camera, and the two texts its reader must return after the attributes
// pass.
struct FollowCase {
  const char* position;
  const char* rotation;
  const char* positionRead;
  const char* rotationRead;
};

class CameraFollow : public DataLayerTest, public ::testing::WithParamInterface<FollowCase> {};

// The old names are put into one camera and read into another through the attributes pass, since
// the conversion belongs to reading.
TEST_P(CameraFollow, OlderFollowNamesAreReadAsTheirNumbers) {
  auto written = QKModelCamera::create();
  attributeExactly<QKAttributeStringList>(*written, "Position Follow").setValue(GetParam().position, true);
  attributeExactly<QKAttributeStringList>(*written, "Rotation Follow").setValue(GetParam().rotation, true);
  auto camera = QKModelCamera::create();
  readAttributesPass(*written, *camera);
  EXPECT_EQ(camera->positionFollow(), GetParam().positionRead);
  EXPECT_EQ(camera->rotationFollow(), GetParam().rotationRead);
  // Reading again changes nothing more.
  readAttributesPass(*camera, *camera);
  // The converted numbers aren't names that reading looks for, so "-1" stays "-1" when the camera
  // reads its own pack. A model can be saved and loaded repeatedly without drifting.
  EXPECT_EQ(camera->positionFollow(), GetParam().positionRead);
  EXPECT_EQ(camera->rotationFollow(), GetParam().rotationRead);
}

// The two attributes convert by different tables. "kPath" gives "-1" for both, but "kCharacter"
// gives "-2" as position and "-3" as rotation, and "kPathHorizontal" is known to the rotation
// alone, as "-2". Names match exactly: other case, a space before or after, or an extra letter
// leaves the text as it was, and so do numbers and the empty text.
INSTANTIATE_TEST_SUITE_P(Entities3D, CameraFollow,
                         ::testing::Values(FollowCase{"kPath", "kCharacter", "-1", "-3"},
                                           FollowCase{"kCharacter", "kPath", "-2", "-1"},
                                           FollowCase{"kPathHorizontal", "kPathHorizontal", "kPathHorizontal", "-2"},
                                           FollowCase{"kNone", "kNone", "0", "0"},
                                           FollowCase{"kpath", " kPath", "kpath", " kPath"},
                                           FollowCase{"kPath ", "kCharacters", "kPath ", "kCharacters"},
                                           FollowCase{"-1", "17", "-1", "17"}, FollowCase{"", "", "", ""}));

TEST_F(Entities3D, ACameraCopyReadsItsOwnChangedValues) {
  auto camera = QKModelCamera::create();
  attributeExactly<QKAttributeFloat>(*camera, "Rotation Advance").setValue(2.5f, true);
  attributeExactly<QKAttributeFloat>(*camera, "Leaning Factor").setValue(0.75f, true);
  attributeExactly<QKAttributeVector3D>(*camera, "Follow Offset").setValue(Vec3(0.5f, 1.0f, -2.0f), true);
  attributeExactly<QKAttributeVector3D>(*camera, "Follow Threshold").setValue(Vec3(1.0f, 0.0f, 0.1f), true);
  auto copy = modelCastExact<QKModelCamera>(camera->clone(false, false));
  ASSERT_NE(copy, nullptr);
  // The source is changed after cloning. A copy whose getters still looked at the source's
  // attribute would now return 0 instead of 2.5.
  attributeExactly<QKAttributeFloat>(*camera, "Rotation Advance").setValue(0.0f, true);
  EXPECT_EQ(copy->rotationAdvance(), 2.5f);
  EXPECT_EQ(copy->leaningFactor(), 0.75f);
  // The scaled getters multiply each component by 50: 0.5, 1 and -2 give 25, 50 and -100, and the
  // threshold's 0.1 gives 5.
  EXPECT_EQ(copy->followOffsetScaled(), Vec3(25.0f, 50.0f, -100.0f));
  EXPECT_EQ(copy->followThresholdScaled(), Vec3(50.0f, 0.0f, 5.0f));
  EXPECT_EQ(copy->fieldOfView(), 60.0f);
  EXPECT_EQ(copy->nearRenderDistance(), 1.0f);
}

// --- lights ------------------------------------------------------------------------------------

TEST_F(Entities3D, TheSunCallsItsLightColourLightColor) {
  auto sun = QKModelLightSun::create();
  std::vector<std::string> names;
  for (const QKBaseAttribute* attribute : sun->attributes()) names.push_back(attribute->name());
  // The whole list is compared, so the order counts as well as the names. "Light Color" appears
  // once, and no second colour attribute under the name "Color" remains beside it.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Hidden", "Locked", "Duration",
                                             "Looped", "Global Z", "Light Color", "Intensity", "Ambient Color",
                                             "Shadow Distance", "Shadow Intensity"}));
  EXPECT_EQ(sun->findAttribute("Color"), nullptr);
  EXPECT_EQ(sun->color(), Color4F(255, 255, 255, 255));
  EXPECT_EQ(sun->ambientColor(), Color4F(0, 0, 0, 255));
  // The shadow intensity is limited to 0 up to 3, while the shadow distance has no limits in its
  // line.
  EXPECT_EQ(describe(*sun->findAttribute("Shadow Intensity")), "Shadow Intensity QKAttributeFloat 0.65 [0,3]");
  EXPECT_EQ(describe(*sun->findAttribute("Shadow Distance")), "Shadow Distance QKAttributeFloat 2500");
}

TEST_F(Entities3D, ASunCopyFindsItsLightColour) {
  auto sun = QKModelLightSun::create();
  attributeExactly<QKAttributeColor>(*sun, "Light Color").setValue(Color4F(10, 20, 30, 40), true);
  auto copy = modelCastExact<QKModelLightSun>(sun->clone(false, false));
  ASSERT_NE(copy, nullptr);
  // Changing the source after the clone shows that the copy's color() reads the copy's own "Light
  // Color". A getter bound to the source's attribute would return 1, 1, 1, 1.
  attributeExactly<QKAttributeColor>(*sun, "Light Color").setValue(Color4F(1, 1, 1, 1), true);
  EXPECT_EQ(copy->color(), Color4F(10, 20, 30, 40));
  EXPECT_EQ(copy->findAttribute("Color"), nullptr);
  EXPECT_EQ(copy->shadowIntensity(), 0.65f);
}

TEST_F(Entities3D, ASunPackWithAColourUnderTheLightBaseNameLeavesTheLightColour) {
  // A point light's "Color" entry, read by a sun.
  auto light = QKModelEntityPointLight::create();
  attributeExactly<QKAttributeColor>(*light, "Color").setValue(Color4F(9, 9, 9, 9), true);
  auto sun = QKModelLightSun::create();
  // The entry "Color" has no attribute to go to in a sun. It is passed over without an error, and
  // the light colour keeps its default white.
  readAttributesPass(*light, *sun);
  EXPECT_EQ(sun->color(), Color4F(255, 255, 255, 255));
}

TEST_F(Entities3D, LightRangesAreHeldToTheirLimits) {
  auto point = QKModelEntityPointLight::create();
  auto spot = QKModelEntitySpotLight::create();
  EXPECT_EQ(point->range(), 10.0f);
  EXPECT_EQ(spot->range(), 50.0f);
  EXPECT_EQ(spot->cutOffAngle(), 45.0f);
  // Values outside the limits are moved to the nearest limit: -1 becomes 0 for both ranges, and
  // the angle's 200 becomes 180 and its -5 becomes 0.
  attributeExactly<QKAttributeFloat>(*point, "Range").setValue(-1.0f, true);
  attributeExactly<QKAttributeFloat>(*spot, "Range").setValue(-1.0f, true);
  attributeExactly<QKAttributeFloat>(*spot, "Cut Off Angle").setValue(200.0f, true);
  EXPECT_EQ(point->range(), 0.0f);
  EXPECT_EQ(spot->range(), 0.0f);
  EXPECT_EQ(spot->cutOffAngle(), 180.0f);
  attributeExactly<QKAttributeFloat>(*spot, "Cut Off Angle").setValue(-5.0f, true);
  EXPECT_EQ(spot->cutOffAngle(), 0.0f);
}

// --- level path --------------------------------------------------------------------------------

class LevelPath : public DataLayerTest {
 protected:
  // The path's attributes pass with a key dictionary of its keys, as written.
  const QKPackedMap& write(const QKModelLevelPath& path) {
    // The path registers its keys first, because the dictionary below is built from the registered
    // names, numbered from 0 in the order of the set. Packing comes last, once each of those names
    // has its number.
    path.registerKeys();
    QKKeyNameMap keys;
    for (const std::string& name : keyNameSet()) keys.emplace(name, static_cast<int>(keys.size()));
    rebuildKeyDictionary(std::move(keys));
    map_ = std::make_unique<QKPackedMap>(zone_);
    path.packAttributes(*map_);
    // The reference is valid until the next call of write(), which replaces the map.
    return *map_;
  }

  // A received map whose "childrenPosMap" is the given object, and nothing else.
  QKPackedMap withPositions(const msgpack::object& positions) {
    // The dictionary is replaced by one of just these two names, so the single entry made below
    // has a known key. Tests that need other keys must set them again afterwards.
    useKeys({"id", QKModelLevelPath::kChildrenPositionsKey});
    return wire_.receivedEntry(QKModelLevelPath::kChildrenPositionsKey, positions);
  }

  msgpack::zone zone_;
  std::unique_ptr<QKPackedMap> map_;
  PackWire wire_;
};

TEST_F(LevelPath, PositionsTravelAsAMapOfIdsToFloatsInIdOrder) {
  auto path = QKModelLevelPath::create();
  // The larger id is stored first, so the order found on the wire must come from the ids and not
  // from the order of the calls.
  path->setChildPosition(12, -3.25f);
  path->setChildPosition(5, 1.5f);
  const QKPackedMap& map = write(*path);
  const msgpack::object& raw = wire_.raw(map, QKModelLevelPath::kChildrenPositionsKey);
  ASSERT_EQ(raw.type, msgpack::type::MAP);
  // The type and the size are asserted, not merely expected, because the lines below reach
  // directly into the map's storage for two entries.
  ASSERT_EQ(raw.via.map.size, 2u);
  EXPECT_EQ(raw.via.map.ptr[0].key.as<std::uint32_t>(), 5u);
  // The type is checked on the raw object, since reading a number as a float would accept whole
  // numbers and doubles too and hide a change of the format.
  EXPECT_EQ(raw.via.map.ptr[0].val.type, msgpack::type::FLOAT32);
  EXPECT_EQ(raw.via.map.ptr[1].key.as<std::uint32_t>(), 12u);
  EXPECT_EQ(raw.via.map.ptr[1].val.type, msgpack::type::FLOAT32);
  auto loaded = QKModelLevelPath::create();
  // This position isn't in the pack and must be gone after reading: the received map replaces the
  // old positions and isn't merged into them.
  loaded->setChildPosition(99, 1.0f);
  loaded->unpackAttributes(wire_.received(map));
  EXPECT_EQ(loaded->childrenPositions(), (std::map<std::uint32_t, float>{{5, 1.5f}, {12, -3.25f}}));
}

TEST_F(LevelPath, AnEmptyMapIsWrittenAndEmptiesTheReader) {
  const QKPackedMap& map = write(*QKModelLevelPath::create());
  // An empty map is written, not left out, because the two mean different things to the reader: an
  // empty map clears its positions, while a missing entry keeps them, as the next test shows.
  EXPECT_EQ(wire_.raw(map, QKModelLevelPath::kChildrenPositionsKey).type, msgpack::type::MAP);
  auto loaded = QKModelLevelPath::create();
  loaded->setChildPosition(5, 1.0f);
  loaded->unpackAttributes(wire_.received(map));
  EXPECT_TRUE(loaded->childrenPositions().empty());
}

TEST_F(LevelPath, APackWithoutPositionsKeepsThem) {
  useKeys({"id", QKModelLevelPath::kChildrenPositionsKey});
  auto path = QKModelLevelPath::create();
  path->setChildPosition(5, 1.0f);
  path->unpackAttributes(wire_.receivedEntry("id", msgpack::object(4u)));
  EXPECT_EQ(path->childrenPositions().size(), 1u);
}

TEST_F(LevelPath, WholeNumbersReadAsFloatsAndALaterDuplicateWins) {
  msgpack::zone zone;
  msgpack::object map;
  map.type = msgpack::type::MAP;
  map.via.map.size = 3;
  // The map is built by hand because a std::map couldn't hold the id 7 twice. The entries live in
  // the local zone, which must last until both reads are done.
  map.via.map.ptr = static_cast<msgpack::object_kv*>(zone.allocate_align(3 * sizeof(msgpack::object_kv)));
  map.via.map.ptr[0] = {msgpack::object(7u), msgpack::object(7u)};
  map.via.map.ptr[1] = {msgpack::object(3u), msgpack::object(-2)};
  // The three values are an unsigned number, a negative number and a double, and all must arrive
  // as floats. The second entry for 7 replaces the first, so 7 ends with 0.5 and not 7.
  map.via.map.ptr[2] = {msgpack::object(7u), msgpack::object(0.5)};
  auto path = QKModelLevelPath::create();
  path->unpackAttributes(withPositions(map));
  EXPECT_EQ(path->childrenPositions(), (std::map<std::uint32_t, float>{{3, -2.0f}, {7, 0.5f}}));
  // Cutting the size to 1 leaves only the first entry, 7 with the whole number 7. The second read
  // drops the id 3 and replaces 0.5 by 7.0.
  map.via.map.size = 1;
  path->unpackAttributes(withPositions(map));
  EXPECT_EQ(path->childrenPositions(), (std::map<std::uint32_t, float>{{7, 7.0f}}));
}

TEST_F(LevelPath, PositionsOfAnotherShapeAreRefusedAndTheOldOnesStay) {
  msgpack::zone zone;
  std::vector<msgpack::object> refused;
  // The ids must fit an unsigned 32-bit number, which -1 does not.
  refused.push_back(msgpack::object(std::map<int, float>{{-1, 1.0f}}, zone));
  refused.push_back(msgpack::object(std::vector<float>{1.0f, 2.0f}, zone));
  refused.push_back(msgpack::object(std::map<std::uint32_t, std::string>{{1, "far"}}, zone));
  // 1 shifted left by 33 is 8589934592, above the 32-bit maximum of 4294967295. It must be refused
  // and not cut down, since cutting would turn it into the id 0.
  refused.push_back(msgpack::object(std::map<std::uint64_t, float>{{1ull << 33, 1.0f}}, zone));
  for (const msgpack::object& positions : refused) {
    auto path = QKModelLevelPath::create();
    path->setChildPosition(5, 1.5f);
    EXPECT_THROW(path->unpackAttributes(withPositions(positions)), msgpack::type_error);
    // The stored position survives the exception, so the received map has to be converted
    // completely before the old positions are replaced.
    EXPECT_EQ(path->childrenPositions(), (std::map<std::uint32_t, float>{{5, 1.5f}}));
  }
}

TEST_F(LevelPath, ClonesKeepEachChildsPositionUnderTheIdOfTheChildTheyHold) {
  auto path = QKModelLevelPath::create();
  auto child = QKModelLevelBorder::create();
  auto unplaced = QKModelLevelBorder::create();
  path->addChild(child, true);
  path->addChild(unplaced, true);
  path->setChildPosition(child->id(), 1.5f);
  // An entry without a child may stay in the map. The deep clone leaves it out, since it has no
  // cloned child to belong to, while the shallow clone takes the map over as it is.
  path->setChildPosition(999999, 4.0f);  // no longer a child

  auto deep = modelCastExact<QKModelLevelPath>(path->clone(true, false));
  ASSERT_EQ(deep->children().size(), 2u);
  // A cloned child gets a new id, so its position must move to that id. Under the old id the clone
  // would not find it: 1.5 goes from child->id() to cloneId, and the unplaced child gets no entry.
  const std::uint32_t cloneId = deep->children()[0]->id();
  EXPECT_NE(cloneId, child->id());
  EXPECT_EQ(deep->childrenPositions(), (std::map<std::uint32_t, float>{{cloneId, 1.5f}}));

  auto shallow = modelCastExact<QKModelLevelPath>(path->clone(false, false));
  EXPECT_EQ(shallow->children()[0], child);
  // The shallow clone holds the same children with the same ids, so the positions fit without any
  // change.
  EXPECT_EQ(shallow->childrenPositions(), path->childrenPositions());

  // createCopy() by itself brings no positions; they are filled in by clone(), which knows which
  // children the copy ends up with.
  EXPECT_TRUE(QKModelLevelPath::createCopy(*path)->childrenPositions().empty());
}

TEST_F(LevelPath, AChildPositionIsReportedOnlyWhenStored) {
  auto path = QKModelLevelPath::create();
  path->setChildPosition(5, 2.25f);
  float position = 0.0f;
  EXPECT_TRUE(path->childPosition(5, position));
  EXPECT_EQ(position, 2.25f);
  // A recognisable value is put in first to show that a miss leaves the caller's variable
  // untouched. Callers must go by the returned bool, since the variable gives no sign of a miss.
  position = -7.0f;
  EXPECT_FALSE(path->childPosition(6, position));
  EXPECT_EQ(position, -7.0f);
}

TEST_F(LevelPath, TheShapeKindIsTheNumberOfItsName) {
  auto path = QKModelLevelPath::create();
  // Four names have a number from 0 to 3. Anything else gives 4: the empty text, "kNone", and also
  // "kstrip", since upper and lower case count.
  const std::pair<const char*, int> cases[] = {{"kStrip", 0}, {"kCylinder", 1}, {"kCubeInside", 2}, {"kCubeOutside", 3},
                                               {"", 4},       {"kNone", 4},     {"kstrip", 4}};
  for (const auto& [shape, kind] : cases) {
    attributeExactly<QKAttributeStringList>(*path, "Shape").setValue(shape, true);
    EXPECT_EQ(path->shapeKind(), kind) << shape;
  }
}

// --- level border ------------------------------------------------------------------------------

struct BorderCase {
  // Comes back unchanged and decides what is read for the index: type 1 gives 255, type 0 gives 0,
  // and type 2 keeps the stored index.
  int type;
  int index;
  // Decides the shape that is read: false turns any shape into "kNone", true leaves the shape
  // alone.
  bool drawPath;
  const char* drawShape;
  int indexRead;
  const char* drawShapeRead;
};

class LevelBorder : public DataLayerTest, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(LevelBorder, OlderBorderValuesAreConvertedWhenRead) {
  const BorderCase& test = GetParam();
  auto written = QKModelLevelBorder::create();
  attributeExactly<QKAttributeInt>(*written, "Border Type").setValue(test.type, true);
  attributeExactly<QKAttributeInt>(*written, "Border Index").setValue(test.index, true);
  attributeExactly<QKAttributeBool>(*written, "Draw Path").setValue(test.drawPath, true);
  attributeExactly<QKAttributeStringList>(*written, "Draw Shape").setValue(test.drawShape, true);
  auto border = QKModelLevelBorder::create();
  readAttributesPass(*written, *border);
  EXPECT_EQ(border->borderType(), test.type);
  EXPECT_EQ(border->borderIndex(), test.indexRead);
  // "Draw Path" reads as true in every case, even where false was written. The false has already
  // been turned into the shape "kNone", so the old switch no longer carries meaning.
  EXPECT_TRUE(attributeExactly<QKAttributeBool>(*border, "Draw Path").value());
  EXPECT_EQ(border->drawShape(), test.drawShapeRead);
}

// The index and the shape are converted independently. In the last case type 1 turns index 0 into
// 255 while the false switch turns "kInherited" into "kNone"; in the fourth, type 2 keeps index 3
// and only the shape changes.
INSTANTIATE_TEST_SUITE_P(Entities3D, LevelBorder,
                         ::testing::Values(BorderCase{1, 3, true, "kStrip", 255, "kStrip"},
                                           BorderCase{0, 3, true, "", 0, ""},
                                           BorderCase{2, 3, true, "kCylinder", 3, "kCylinder"},
                                           BorderCase{2, 3, false, "kStrip", 3, "kNone"},
                                           BorderCase{1, 0, false, "kInherited", 255, "kNone"}));

TEST_F(Entities3D, ANewBorderIsADrawnBorderOfTheThirdType) {
  auto border = QKModelLevelBorder::create();
  EXPECT_TRUE(attributeExactly<QKAttributeBool>(*border, "Draw Path").value());
  // Types count from 0, so the third type is 2. Reading keeps the index of this type, so a new
  // border's index isn't converted by a save and a load.
  EXPECT_EQ(border->borderType(), 2);
  EXPECT_EQ(border->borderIndex(), 0);
  EXPECT_EQ(border->drawShape(), "");
  EXPECT_EQ(border->texture(), nullptr);
}

}  // namespace
