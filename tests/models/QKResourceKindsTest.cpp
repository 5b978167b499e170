// The attribute lists, defaults and pack round trips of the resource, shape, asset, linker
// and ad network kinds: the attribute names are the pack keys, so every name, class, default
// and position is checked, and every value must come back from a pack unchanged.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKPackedMap.h"
#include "models/QKModelAdNetwork.h"
#include "models/QKModelAssets.h"
#include "models/QKModelLinker.h"
#include "models/QKModelResources.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// The texts of an attribute's dictionary form, "key=text" joined by ";" in key order; nested
// entries (curves) are left out.
std::string describeForm(const QKBaseAttribute& attribute) {
  // The form is held in a RefPtr because the strings read below belong to it and must stay alive
  // until the text has been built.
  engine::RefPtr<engine::__Dictionary> form = attribute.dictionary();
  std::string text;
  for (const std::string& key : form->allKeys()) {
    // Entries that are not strings are skipped before valueForKey is asked for their text.
    if (!dynamic_cast<const engine::__String*>(form->objectForKey(key))) continue;
    if (!text.empty()) text += ";";
    text += key + "=" + form->valueForKey(key)->getString();
  }
  return text;
}

// Reads the one "value" entry, where describeForm joins all the text entries. The defaults test
// uses this one and checks connection kind, overrides and flags by separate calls.
std::string resourceValueText(const QKBaseAttribute& attribute) {
  return attribute.dictionary()->valueForKey("value")->getString();
}

// The tables below name their classes by text, so the fixture makes models through the
// controller's registry of factories instead of calling each class's create().
class ResourceKinds : public DataLayerTest {
 protected:
  static std::shared_ptr<QKModel> make(const std::string& className) {
    auto factory = controller()->registry().find(className);
    // A misspelt or unregistered class ends the test with its name in the message, instead of
    // calling through the end iterator.
    if (factory == controller()->registry().end()) throw std::logic_error("no class " + className);
    return factory->second();
  }
};

// --- attribute lists and defaults -------------------------------------------------------------

struct AttributeDefault {
  const char* name;
  // Compared with the attribute's own className() text, so a related attribute class in the same
  // position does not pass.
  const char* className;
  const char* value;  // the "value" text of the dictionary form; empty for references and maps
};

struct KindDefaults {
  const char* className;
  // The name() a newly made model must have, such as "Default Font".
  const char* displayName;
  std::vector<AttributeDefault> attributes;  // after "Name", in order
};

// Defaults are compared as text, so the number of decimals counts: floats print six, points three,
// sizes and rects two.
constexpr char kZeroFloat[] = "0.000000";
constexpr char kZeroPoint[] = "{0.000,0.000}";

// The attributes that the asset kinds have in common, listed ahead of their own. It must stay
// above kKindDefaults, whose rows copy it while the file's constants are initialised from top to
// bottom.
const std::vector<AttributeDefault> kAssetAttributes = {{"Collision Shape", "QKAttributeShape", ""},
                                                        {"Collision Group", "QKAttributeStringList", ""}};

// Puts a kind's own attributes after the shared ones. With "Name" at position 0 and the two shared
// ones at 1 and 2, the first own attribute is expected at position 3.
std::vector<AttributeDefault> assetWith(std::vector<AttributeDefault> own) {
  std::vector<AttributeDefault> all = kAssetAttributes;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// One row for each kind, which becomes one test named after the class, so a class may appear only
// once. The order inside a row is checked: an attribute added in the middle of a kind must be
// added at the same place here. An empty list means that the kind has "Name" and nothing else.
const KindDefaults kKindDefaults[] = {
    {"QKModelSprite",
     "",
     {{"Size", "QKAttributeSize", "{0.00,0.00}"},
      {"Source Rect", "QKAttributeRect", "{{0.00,0.00},{0.00,0.00}}"},
      {"SourceSize", "QKAttributeSize", "{0.00,0.00}"},
      {"Format", "QKAttributeString", "png"},
      {"Offset", "QKAttributePoint", kZeroPoint},
      {"Has Alpha", "QKAttributeBool", "0"}}},
    {"QKModelSound", "", {}},
    {"QKModelAtlas",
     "",
     {{"width", "QKAttributeFloat", "2048.000000"},
      {"height", "QKAttributeFloat", "2048.000000"},
      {"padding", "QKAttributeFloat", "4.000000"}}},
    {"QKModelFont", "Default Font", {}},
    {"QKModelSpriteContainer",
     "",
     {{"Animation Speed", "QKAttributeFloat", "1.000000"},
      {"Duration", "QKAttributeFloat", kZeroFloat},
      {"Excluded From Atlas", "QKAttributeBool", "0"}}},
    {"QKModelAnimation",
     "",
     {{"Speed", "QKAttributeFloat", "1.000000"},
      {"Duration", "QKAttributeFloat", kZeroFloat},
      {"Loop", "QKAttributeBool", "1"},
      {"Additive Blending", "QKAttributeBool", "0"}}},
    {"QKModelMesh", "", {}},
    {"QKModelPolygon", "", {}},
    {"QKModelCircle", "", {}},
    {"QKModelAsset", "", kAssetAttributes},
    {"QKModelAssetCharacter", "",
     assetWith({{"Default Animation", "QKAttributeAnimation", ""},
                {"Shooting Animation", "QKAttributeAnimation", ""},
                {"Bullet Animation", "QKAttributeAnimation", ""},
                {"Jump Animation", "QKAttributeAnimation", ""},
                {"Move Animation", "QKAttributeAnimation", ""},
                {"Defeated Animation", "QKAttributeAnimation", ""},
                {"Jump Sound", "QKAttributeSound", ""},
                {"Shoot Sound", "QKAttributeSound", ""},
                {"Defeated Sound", "QKAttributeSound", ""},
                {"Ground Collision", "QKAttributeSound", ""},
                {"Cast Shadow", "QKAttributeBool", "1"},
                {"Auto Tilt", "QKAttributeBool", "0"},
                {"Game Over Delay", "QKAttributeFloat", kZeroFloat},
                {"Camera Shake", "QKAttributeFloat", kZeroFloat},
                {"Camera Flash", "QKAttributeFloat", kZeroFloat},
                {"Fall Attribute", "QKAttributeFloat", kZeroFloat},
                {"Purchase Method", "QKAttributeStringList", ""},
                {"Ad Network", "QKAttributeStringList", ""},
                {"Store Identifier", "QKAttributeString", ""},
                {"Web Link", "QKAttributeString", ""},
                {"Price", "QKAttributeFloat", kZeroFloat}})},
    {"QKModelAssetObstacle", "Obstacle",
     assetWith({{"Idle Animation", "QKAttributeAnimation", ""},
                {"Defeated Animation", "QKAttributeAnimation", ""},
                {"Idle Sound", "QKAttributeSound", ""},
                {"Death Sound", "QKAttributeSound", ""},
                {"WakeUp Sound", "QKAttributeSound", ""}})},
    {"QKModelAssetPowerup", "Powerup",
     assetWith({{"Idle Animation", "QKAttributeAnimation", ""},
                {"Powerup Type", "QKAttributeStringList", ""},
                {"Start Animation", "QKAttributeAnimation", ""},
                {"Animation Placement", "QKAttributeStringList", ""},
                {"Animation Behaviour", "QKAttributeStringList", ""},
                {"Idle Sound", "QKAttributeSound", ""},
                {"Start Sound", "QKAttributeSound", ""},
                {"End Sound", "QKAttributeSound", ""},
                {"Reward Coins", "QKAttributeFloat", kZeroFloat},
                {"Show coin reward", "QKAttributeBool", "0"},
                {"Reward Points", "QKAttributeFloat", kZeroFloat},
                {"Show points reward", "QKAttributeBool", "0"},
                {"Duration", "QKAttributeFloat", kZeroFloat},
                {"Appearance Chance", "QKAttributeFloat", kZeroFloat},
                {"Camera Shake", "QKAttributeFloat", kZeroFloat},
                {"Camera Flash", "QKAttributeFloat", kZeroFloat},
                {"Max Speed", "QKAttributePoint", kZeroPoint},
                {"Gravity", "QKAttributePoint", kZeroPoint},
                {"Jump Force", "QKAttributePoint", kZeroPoint},
                {"Jump Counter", "QKAttributeFloat", kZeroFloat},
                {"Jump Timeout", "QKAttributeFloat", kZeroFloat},
                {"Ground Threshold", "QKAttributeFloat", kZeroFloat},
                {"Jump From Ground", "QKAttributeBool", "0"},
                {"Right Lean Force", "QKAttributeFloat", kZeroFloat},
                {"Left Lean Force", "QKAttributeFloat", kZeroFloat},
                {"Game Speed Min", "QKAttributeFloat", kZeroFloat},
                {"Game Speed Max", "QKAttributeFloat", kZeroFloat},
                {"Speed Increase", "QKAttributeFloat", kZeroFloat},
                {"Friction", "QKAttributeFloat", kZeroFloat},
                {"Time Warp", "QKAttributeFloat", kZeroFloat},
                {"Velocity Drag", "QKAttributeFloat", kZeroFloat},
                {"Rotation Drag", "QKAttributeFloat", kZeroFloat},
                {"Bounce Force", "QKAttributePoint", kZeroPoint},
                {"Bounce", "QKAttributeFloat", kZeroFloat},
                {"Score Multiplier", "QKAttributeFloat", kZeroFloat},
                {"Air Drag", "QKAttributePoint", kZeroPoint},
                {"Platform Friction", "QKAttributeFloat", kZeroFloat},
                {"Game Direction", "QKAttributeFloat", kZeroFloat},
                {"Fixed Rotation", "QKAttributeBool", "0"}})},
    {"QKModelLinker",
     "",
     {{"Object A", "QKAttributeObject", ""},
      {"Object B", "QKAttributeObject", ""},
      {"Speed", "QKAttributeFloat", kZeroFloat},
      {"Torque", "QKAttributeFloat", "200.000000"},
      {"Button Activated", "QKAttributeBool", "0"}}},
    {"QKModelAdNetwork",
     "",
     {{"AdNetworkId", "QKAttributeString", ""},
      {"Platform", "QKAttributeString", ""},
      {"SupportedFormats", "QKAttributeString", ""},
      {"ResourceStrings", "QKAttributeString", ""},
      {"PrivacyPolicyUrl", "QKAttributeString", ""},
      {"FieldMap", "QKAttributeStringMap", ""},
      {"IntegratorArgMap", "QKAttributeStringMap", ""}}},
};

class KindDefaultsTest : public ResourceKinds, public ::testing::WithParamInterface<KindDefaults> {};

// "Name" first, then the kind's attributes in creation order with their classes and default
// values; none is a port, none allows overrides, none has variance flags; a copy lists the same.
TEST_P(KindDefaultsTest, ListsItsAttributesInOrderWithTheirDefaults) {
  // The reference stays valid for the whole test, because the parameter is held by the test
  // framework.
  const KindDefaults& kind = GetParam();
  std::shared_ptr<QKModel> model = make(kind.className);
  EXPECT_EQ(model->name(), kind.displayName);
  // The same checks run on the new model and on its clone. The list holds shared pointers, which
  // keep the clone alive while its attributes are examined.
  for (const std::shared_ptr<QKModel>& subject : {model, model->clone(false, false)}) {
    // These are plain pointers to attributes that belong to the model, so they must not be used
    // after it is gone.
    std::vector<QKBaseAttribute*> list = subject->attributes();
    // The extra one is "Name": the atlas lists three attributes and must have four. The test stops
    // here on a mismatch, because the loop below would read past the end of a shorter list.
    ASSERT_EQ(list.size(), kind.attributes.size() + 1);
    EXPECT_EQ(list[0]->name(), "Name");
    for (std::size_t i = 0; i < kind.attributes.size(); ++i) {
      const AttributeDefault& expected = kind.attributes[i];
      // Shifted by one to step over "Name", so row entry 0 is compared with list position 1.
      const QKBaseAttribute& attribute = *list[i + 1];
      EXPECT_EQ(attribute.name(), expected.name) << i;
      // The class names are C strings, so their text is compared. A plain equality check would
      // compare addresses.
      EXPECT_STREQ(attribute.className(), expected.className) << expected.name;
      EXPECT_EQ(resourceValueText(attribute), expected.value) << expected.name;
      EXPECT_EQ(attribute.connectionKind(), kConnectionNone) << expected.name;
      EXPECT_FALSE(attribute.overrideAllowed()) << expected.name;
      EXPECT_EQ(attribute.flags(), 0) << expected.name;
    }
  }
}

// The class name serves as the test's name, which works because it has no spaces and appears once
// in the table.
INSTANTIATE_TEST_SUITE_P(ResourceKinds, KindDefaultsTest, ::testing::ValuesIn(kKindDefaults),
                         [](const auto& info) { return std::string(info.param.className); });

// Numeric limits and variable parts that differ from the class defaults.
struct FloatLimits {
  const char* className;
  const char* attribute;
  // The expected variableValue(), which the attribute holds beside its main value.
  float variable;
  // An attribute without a lower limit of its own has -FLT_MAX here, and FLT_MAX as its maximum.
  float minimum;
  float maximum;
  // Being allowed to be empty and being empty are separate states, so each has its own column.
  bool canBeEmpty;
  bool empty;
};

// The atlas width starts at 2048 with a variable part of 0, and its minimum of 128 lifts that part
// to 128. Padding has no limits set and keeps 0. Ground Threshold and Jump Counter belong to the
// same kind, but only the first may be empty, and it starts out so.
const FloatLimits kFloatLimits[] = {
    // The minimum set after the value raises the variable part from 0.
    {"QKModelAtlas", "width", 128.0f, 128.0f, 4096.0f, false, false},
    {"QKModelAtlas", "height", 128.0f, 128.0f, 4096.0f, false, false},
    {"QKModelAtlas", "padding", 0.0f, -FLT_MAX, FLT_MAX, false, false},
    {"QKModelAssetPowerup", "Ground Threshold", 0.0f, -FLT_MAX, FLT_MAX, true, true},
    {"QKModelAssetPowerup", "Jump Counter", 0.0f, -FLT_MAX, FLT_MAX, false, false},
    {"QKModelLinker", "Torque", 0.0f, -FLT_MAX, FLT_MAX, false, false},
    {"QKModelSpriteContainer", "Animation Speed", 0.0f, -FLT_MAX, FLT_MAX, false, false},
};

class FloatLimitsTest : public ResourceKinds, public ::testing::WithParamInterface<FloatLimits> {};

TEST_P(FloatLimitsTest, HoldsItsVariablePartLimitsAndEmptyState) {
  const FloatLimits& expected = GetParam();
  std::shared_ptr<QKModel> model = make(expected.className);
  // Gives null when the name is missing or the attribute is not a float, so the check on the next
  // line has to stop the test before the pointer is used.
  auto* attribute = model->findAttributeOfType<QKAttributeFloat>(expected.attribute);
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->variableValue(), expected.variable);
  EXPECT_EQ(attribute->minimum(), expected.minimum);
  EXPECT_EQ(attribute->maximum(), expected.maximum);
  EXPECT_EQ(attribute->canBeEmpty(), expected.canBeEmpty);
  EXPECT_EQ(attribute->isEmpty(), expected.empty);
}

// The atlas has three rows, so the class name alone would give duplicate test names and the
// attribute name is added to it.
INSTANTIATE_TEST_SUITE_P(ResourceKinds, FloatLimitsTest, ::testing::ValuesIn(kFloatLimits), [](const auto& info) {
  std::string name = std::string(info.param.className) + "_" + info.param.attribute;
  for (char& c : name) {
    // Test names may not contain spaces: "Ground Threshold" ends up as "Ground_Threshold".
    if (c == ' ') c = '_';
  }
  return name;
});

// A value outside the limits is moved to the nearest limit, not refused: 100 becomes 128 and 5000
// becomes 4096. The result is read through the atlas's own width(), so the test also shows that
// this getter follows the attribute.
TEST_F(ResourceKinds, AtlasLimitsHoldTheSizeSetters) {
  auto atlas = QKModelAtlas::create();
  auto* width = atlas->findAttributeOfType<QKAttributeFloat>("width");
  width->setValue(100.0f, true);
  EXPECT_EQ(atlas->width(), 128.0f);
  width->setValue(5000.0f, true);
  EXPECT_EQ(atlas->width(), 4096.0f);
}

// --- pack round trips ---------------------------------------------------------------------------

struct RoundTrip {
  const char* className;
  // Attributes left out here, such as the animation and sound references, keep their defaults in
  // the source and are still compared after the trip.
  std::vector<std::pair<const char*, const char*>> values;  // attribute name, dictionary "value" text
};

const RoundTrip kRoundTrips[] = {
    {"QKModelSprite",
     {{"Size", "{48.50,32.25}"},
      {"Source Rect", "{{2.00,4.00},{44.50,30.25}}"},
      {"SourceSize", "{50.00,36.00}"},
      {"Format", "jpg"},
      {"Offset", "{-1.250,3.500}"},
      {"Has Alpha", "1"}}},
    {"QKModelAtlas", {{"width", "1024.5"}, {"height", "512"}, {"padding", "-2.5"}}},
    {"QKModelSpriteContainer", {{"Animation Speed", "2.5"}, {"Duration", "1.75"}, {"Excluded From Atlas", "1"}}},
    {"QKModelAnimation", {{"Speed", "0.5"}, {"Duration", "3.25"}, {"Loop", "0"}, {"Additive Blending", "1"}}},
    {"QKModelAsset", {{"Collision Group", "-3"}}},
    {"QKModelAssetCharacter",
     {{"Collision Group", "-4"},
      {"Cast Shadow", "0"},
      {"Auto Tilt", "1"},
      {"Game Over Delay", "2.5"},
      {"Camera Shake", "0.25"},
      {"Camera Flash", "1.5"},
      {"Fall Attribute", "-7.5"},
      {"Purchase Method", "kInGameCurrency"},
      {"Ad Network", "AdMob"},
      {"Store Identifier", "com.example.hero"},
      {"Web Link", "https://example.com/hero"},
      {"Price", "250.5"}}},
    {"QKModelAssetObstacle", {{"Collision Group", "-1"}}},
    {"QKModelAssetPowerup",
     {{"Collision Group", "-2"},
      {"Powerup Type", "kPowerupGameplay"},
      {"Animation Placement", "kPowerupCharacterConstraint"},
      {"Animation Behaviour", "kOverlayBehaviour"},
      {"Reward Coins", "2.9"},
      {"Show coin reward", "1"},
      {"Reward Points", "-2.9"},
      {"Show points reward", "1"},
      {"Duration", "5.5"},
      {"Appearance Chance", "75.5"},
      {"Camera Shake", "0.5"},
      {"Camera Flash", "0.75"},
      {"Max Speed", "{30.500,60.000}"},
      {"Gravity", "{0.000,-9.500}"},
      {"Jump Force", "{4.000,20.500}"},
      {"Jump Counter", "2"},
      {"Jump Timeout", "0.35"},
      {"Ground Threshold", "0.125"},
      {"Jump From Ground", "1"},
      {"Right Lean Force", "12.5"},
      {"Left Lean Force", "-12.5"},
      {"Game Speed Min", "75"},
      {"Game Speed Max", "250"},
      {"Speed Increase", "2.5"},
      {"Friction", "35"},
      {"Time Warp", "25"},
      {"Velocity Drag", "0.5"},
      {"Rotation Drag", "0.75"},
      {"Bounce Force", "{10.000,-20.500}"},
      {"Bounce", "50"},
      {"Score Multiplier", "2"},
      {"Air Drag", "{10.000,0.500}"},
      {"Platform Friction", "20"},
      {"Game Direction", "45.5"},
      {"Fixed Rotation", "1"}}},
    {"QKModelLinker", {{"Speed", "-3.5"}, {"Torque", "125.5"}, {"Button Activated", "1"}}},
    {"QKModelAdNetwork",
     {{"AdNetworkId", "AdMob"},
      {"Platform", "Android"},
      {"SupportedFormats", "Banner,Rewarded Video"},
      {"ResourceStrings", "app-id=1"},
      {"PrivacyPolicyUrl", "https://example.com/privacy"}}},
};

class RoundTripTest : public ResourceKinds, public ::testing::WithParamInterface<RoundTrip> {};

// Every attribute of a model filled with values of its own reads back the same from the bytes
// of its attributes pass, into a new model of the class the pack names.
TEST_P(RoundTripTest, AttributesPassKeepsEveryValue) {
  const RoundTrip& trip = GetParam();
  std::shared_ptr<QKModel> source = make(trip.className);
  // This second model stays untouched and supplies the default forms for the comparison in the
  // loop.
  std::shared_ptr<QKModel> fresh = make(trip.className);
  for (const auto& [name, text] : trip.values) {
    QKBaseAttribute* attribute = source->findAttribute(name);
    // A misspelt attribute name in the table stops the test here, before the null pointer is used.
    ASSERT_NE(attribute, nullptr) << name;
    setByText(*attribute, text);
    // If the value equalled the default, or if setting it had no effect, a pack that dropped it
    // would go unnoticed, because the loaded model starts out with that same default.
    ASSERT_NE(describeForm(*attribute), describeForm(*fresh->findAttribute(name))) << name << " keeps its default";
  }
  // The order matters: the model first adds its key names to the shared set, then that set is put
  // to use, and only then is anything packed or read with those keys.
  source->registerKeys();
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  // Owns the memory of the packed values, so it is declared before the map that uses it.
  msgpack::zone zone;
  QKPackedMap written(zone);
  source->packAttributes(written);
  PackWire wire;
  QKPackedMap received = wire.received(written);
  std::string className;
  // The class is taken from the pack and not from the table, so the test also covers the stored
  // class name. Without one there would be no model to make, hence the hard stop.
  ASSERT_TRUE(received.getString("Class Name", className));
  std::shared_ptr<QKModel> loaded = make(className);
  loaded->unpackAttributes(received);

  // The id travels in the attributes pass too: the source and the loaded model are made
  // separately, so the two can only agree if unpacking has set the id.
  EXPECT_EQ(loaded->id(), source->id());
  std::vector<QKBaseAttribute*> sourceList = source->attributes();
  std::vector<QKBaseAttribute*> loadedList = loaded->attributes();
  // Both lists are read with the same index below, so their lengths have to agree first.
  ASSERT_EQ(loadedList.size(), sourceList.size());
  // All attributes are compared, including "Name" and those the table does not set. The comparison
  // covers every text entry of the form and not just the value, so a lost flag or limit that the
  // form lists as text fails here as well.
  for (std::size_t i = 0; i < sourceList.size(); ++i) {
    EXPECT_EQ(describeForm(*loadedList[i]), describeForm(*sourceList[i])) << sourceList[i]->name();
  }
}

// Each row becomes a test named after its class, so a kind's values all belong in one row and a
// second row for the same class would clash.
INSTANTIATE_TEST_SUITE_P(ResourceKinds, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.className); });

}  // namespace
