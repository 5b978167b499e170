// The general settings: their attributes and defaults, the one instance, the platform-specific
// values, both pack passes' extras ("Last ID", the design size), the legacy dictionary form,
// and the "User ID" that unscrambles "Keys.pack".
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKPackedMap.h"
#include "models/QKModelGeneralSettings.h"
#include "support/AttributeText.h"
#include "support/KeysPackScrambler.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

using Settings = QKBaseModelGeneralSettings;

// The value of any attribute of the general settings as one text, for the table of defaults.
std::string valueText(const QKBaseAttribute& attribute) {
  // Shared by the branches that format floats. The rectangle is the longest: a float under "%g"
  // takes at most 12 characters, as in -3.40282e+38, so four of them with 8 characters of
  // punctuation need 56 plus the terminator. Returning the array makes a std::string, so the text
  // outlives the buffer.
  char text[96];
  // The added quotes keep an empty text visible as a pair of quotes, which is why the strings in
  // the table of defaults carry quotes of their own.
  if (auto* string = dynamic_cast<const QKAttributeString*>(&attribute)) return "\"" + string->value() + "\"";
  // The cast goes to the template base, so it matches any attribute built on a signed 32-bit value
  // and not just one class.
  if (auto* key = dynamic_cast<const QKBaseAttributeFundamental<std::int32_t>*>(&attribute)) {
    return std::to_string(key->value());
  }
  if (auto* number = dynamic_cast<const QKAttributeUInt*>(&attribute)) return std::to_string(number->value());
  if (auto* number = dynamic_cast<const QKAttributeFloat*>(&attribute)) {
    // "%g" drops trailing zeros and keeps six significant digits, so 12.5 reads "12.5" and 0 reads
    // "0".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(number->value()));
    return text;
  }
  if (auto* flag = dynamic_cast<const QKAttributeBool*>(&attribute)) return flag->value() ? "true" : "false";
  // Attributes that hold a choice are shown by their number, which is also the form setByText is
  // given for them, such as "1" for the orientation.
  if (auto* orientation = dynamic_cast<const Settings::QKAttributeOrientation*>(&attribute)) {
    return std::to_string(orientation->intValue());
  }
  if (auto* adjustment = dynamic_cast<const Settings::QKAttributeScreenAdjustment*>(&attribute)) {
    return std::to_string(adjustment->intValue());
  }
  if (auto* edge = dynamic_cast<const QKAttributeFrameEdgeState*>(&attribute)) return std::to_string(edge->intValue());
  if (auto* rect = dynamic_cast<const QKAttributeRect*>(&attribute)) {
    const engine::Rect& r = rect->value();
    std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", static_cast<double>(r.origin.x),
                  static_cast<double>(r.origin.y), static_cast<double>(r.size.width),
                  static_cast<double>(r.size.height));
    return text;
  }
  if (auto* size = dynamic_cast<const QKAttributeSize*>(&attribute)) {
    std::snprintf(text, sizeof text, "%g x %g", static_cast<double>(size->value().width),
                  static_cast<double>(size->value().height));
    return text;
  }
  // A sprite has no plain value to print, so its text tells whether a model is referenced and
  // whether the sprite is kept out of the atlas.
  if (auto* sprite = dynamic_cast<const QKAttributeSprite*>(&attribute)) {
    return std::string(sprite->sprite<QKModel>() ? "a sprite" : "no sprite") +
           (sprite->excludedFromAtlas() ? ", excluded from atlas" : "");
  }
  // A class with no branch above ends here. No row of the table expects "?", so such an attribute
  // fails the defaults test until a branch is added.
  return "?";
}

// Lets nested legacy dictionaries be written as one expression. The objects are stored themselves
// and not as copies, which the legacy test relies on when it compares pointers.
engine::__Dictionary* dictionaryOf(std::initializer_list<std::pair<const char*, engine::Ref*>> entries) {
  engine::__Dictionary* dictionary = engine::__Dictionary::create();
  for (const auto& [key, object] : entries) dictionary->setObject(object, key);
  return dictionary;
}

// The legacy form of a single attribute: a dictionary whose "value" key holds the text. An
// orientation of 1 is thus stored as valueEntry("1") under "Orientation".
engine::__Dictionary* valueEntry(const char* text) { return dictionaryOf({{"value", engine::__String::create(text)}}); }

// googletest allows only letters, digits and underscores in test names, so "KW Version" becomes
// "KW_Version".
std::string label(std::string text) {
  for (char& c : text) {
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // have.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

// Tools shared by the tests below. The helpers fetch the instance anew on each call, because
// loaded() replaces it and a pointer kept from before would mean the old settings.
class GeneralSettings : public DataLayerTest {
 protected:
  // Gives the current instance and makes one if there is none, so even a harmless-looking call to
  // this or to attribute() can bring an instance into being.
  static std::shared_ptr<QKModelGeneralSettings> settings() { return QKModelGeneralSettings::getInstance(); }
  static QKBaseAttribute& attribute(const std::string& name) {
    QKBaseAttribute* found = settings()->findAttribute(name);
    // Throwing turns a misspelt name into a test failure that tells the name, instead of a null
    // dereference.
    if (!found) throw std::logic_error("no attribute " + name);
    return *found;
  }
  // Adds one text under a platform, creating the platform's dictionary on first use. Later calls
  // for the same platform add to it, so "adNetworkOrder" and "bannerId" can both stand under
  // "iOS".
  static void setPlatformValue(const char* platform, const char* key, const char* text) {
    engine::__Dictionary* platforms = settings()->platformSpecificValues();
    auto* values = dynamic_cast<engine::__Dictionary*>(platforms->objectForKey(platform));
    // The cast gives null both for a missing platform and for an entry that is no dictionary. In
    // the second case the entry is replaced.
    if (!values) {
      values = engine::__Dictionary::create();
      platforms->setObject(values, platform);
    }
    values->setObject(engine::__String::create(text), key);
  }

  // The settings' attributes pass with every name they use as a key, after a trip through bytes.
  QKPackedMap packed() {
    // The set is emptied first so that it holds only what the settings register now. The key
    // dictionary has to be built from it before packing, since names travel as key ids.
    keyNameSet().clear();
    settings()->registerKeys();
    useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
    QKPackedMap map(zone);
    settings()->packAttributes(map);
    // Kept so that a test can look at the raw msgpack objects as they were written, besides the
    // map that has been through bytes.
    written = std::make_unique<QKPackedMap>(map);
    return wire.received(map);
  }

  // The pack loaded the way a load does it: a new instance from the registry, then unpacked.
  std::shared_ptr<QKModelGeneralSettings> loaded(const QKPackedMap& map, QKModelConsumer* consumer = nullptr) {
    // The old instance has to go before the registry is asked for the next one, so that no value
    // of the old settings can pass for a loaded one. Anything a test needs from it must be read
    // beforehand.
    QKModelGeneralSettings::releaseInstance();
    std::shared_ptr<QKModel> model = controller()->registry().find("QKModelGeneralSettings")->second();
    // Attached before unpacking so that it hears what happens during the read, and removed right
    // after because the consumer belongs to the caller.
    if (consumer) model->addConsumer(consumer);
    model->unpackAttributes(map);
    if (consumer) model->removeConsumer(consumer);
    return modelCastExact<QKModelGeneralSettings>(model);
  }

  // Declared before the other members and therefore destroyed last, after the packed map that was
  // made on it.
  msgpack::zone zone;
  PackWire wire;
  // Null until packed() has run, so a test must call packed() before it dereferences this.
  std::unique_ptr<QKPackedMap> written;
};

// --- attributes -------------------------------------------------------------------------------

struct DefaultCase {
  const char* name;
  const char* className;
  // Written in the form valueText gives, so texts include their quotes and sizes read like "640 x
  // 1136".
  const char* value;
};

// The order of the rows is part of the expectation: a row's index plus one is the attribute's
// place in the model. An attribute inserted into the model needs its row at the same position, or
// every later row fails too.
const DefaultCase kDefaults[] = {
    {"KW Version", "QKAttributeString", "\"\""},
    {"Last ID", "QKAttributeUInt", "0"},
    {"Orientation", "QKAttributeOrientation", "0"},
    {"Edge 0", "QKAttributeFrameEdgeState", "0"},
    {"Edge 1", "QKAttributeFrameEdgeState", "0"},
    {"Edge 2", "QKAttributeFrameEdgeState", "0"},
    {"Edge 3", "QKAttributeFrameEdgeState", "0"},
    {"Screen Adjustment", "QKAttributeScreenAdjustment", "0"},
    {"Game Angle Direction", "QKAttributeFloat", "0"},
    {"Use Encryption", "QKAttributeBool", "false"},
    {"Scenes Randomized", "QKAttributeBool", "true"},
    {"Object Frame", "QKAttributeRect", "(0, 0, 0, 0)"},
    {"Design Size", "QKAttributeSize", "640 x 1136"},
    {"Score Type", "QKAttributeString", "\"\""},
    {"Share Screen", "QKAttributeString", "\"Game Field Screen\""},
    {"Version Number", "QKAttributeString", "\"1.0\""},
    {"Application Name", "QKAttributeString", "\"Untitled\""},
    {"Comments", "QKAttributeString", "\"add comments here\""},
    {"Reset text", "QKAttributeString",
     "\"PLEASE NOTE:  You are about to reset all your game progress and start completely over.  Are you sure you "
     "want to do that?\""},
    {"Not Enough Currency Text", "QKAttributeString", "\"Sorry, you don't have enough currency!\""},
    {"Build Date", "QKAttributeString", "\"\""},
    {"User ID", "QKAttributeString", "\"\""},
    {"Icon", "QKAttributeSprite", "no sprite, excluded from atlas"},
    {"Move Up Key", "QKAttributeKey", "16777235"},
    {"Move Down Key", "QKAttributeKey", "16777237"},
    {"Move Left Key", "QKAttributeKey", "16777234"},
    {"Move Right Key", "QKAttributeKey", "16777236"},
    {"Motor CW Key", "QKAttributeKey", "88"},
    {"Motor CCW Key", "QKAttributeKey", "90"},
    {"Rotate Left Key", "QKAttributeKey", "44"},
    {"Rotate Right Key", "QKAttributeKey", "46"},
    {"Shoot Key", "QKAttributeKey", "32"},
    {"Jump Key", "QKAttributeKey", "74"},
    {"Network Order", "QKAttributeString", "\"\""},
};

class GeneralSettingsDefault : public GeneralSettings, public ::testing::WithParamInterface<DefaultCase> {};

// Finds the row's own index in the table, turns it into a place in the attribute list and checks
// what stands there. Attributes that swapped places therefore fail even if their values are right.
TEST_P(GeneralSettingsDefault, StandsInItsPlaceWithItsClassAndValue) {
  const DefaultCase& row = GetParam();
  const std::vector<QKBaseAttribute*> list = settings()->attributes();
  // "Name" comes first; the table's order follows it.
  const auto rowInTable = std::find_if(std::begin(kDefaults), std::end(kDefaults),
                                       [&row](const DefaultCase& each) { return each.name == std::string(row.name); });
  // "Orientation" is at index 2 of the table, for example, and so must be at place 3 of the list.
  const auto place = static_cast<std::size_t>(rowInTable - std::begin(kDefaults)) + 1;
  // Stops before the list is indexed past its end when the model has fewer attributes than the
  // table.
  ASSERT_LT(place, list.size());
  const QKBaseAttribute& attribute = *list[place];
  EXPECT_EQ(attribute.name(), row.name);
  EXPECT_STREQ(attribute.className(), row.className);
  EXPECT_EQ(valueText(attribute), row.value);
  // These three checks are the same for every row: no flags, no connection and no override.
  EXPECT_EQ(attribute.flags(), 0);
  EXPECT_EQ(attribute.connectionKind(), kConnectionNone);
  EXPECT_FALSE(attribute.overrideAllowed());
}

// The names must stay different after label() has replaced their spaces, because googletest
// refuses duplicate test names.
INSTANTIATE_TEST_SUITE_P(GeneralSettings, GeneralSettingsDefault, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) { return label(info.param.name); });

// Does nothing when the attribute holds another type, so the caller can try each number type on
// every attribute. The lower bound is lowest() and not min(), since min() of a float is its
// smallest positive value.
template <class T>
void expectFullRangeNoVarianceNeverEmpty(const QKBaseAttribute* attribute) {
  auto* number = dynamic_cast<const QKBaseAttributeFundamental<T>*>(attribute);
  if (!number) return;
  EXPECT_EQ(number->minimum(), std::numeric_limits<T>::lowest()) << attribute->name();
  EXPECT_EQ(number->maximum(), std::numeric_limits<T>::max()) << attribute->name();
  EXPECT_EQ(number->variableValue(), T{}) << attribute->name();
  EXPECT_FALSE(number->canBeEmpty()) << attribute->name();
}

TEST_F(GeneralSettings, HaveNameAndTheTableAttributesOnlyNumbersOverTheirTypesWholeRange) {
  // The extra one is "Name", which the table leaves out. With the test of each row this also rules
  // out attributes the table does not know.
  EXPECT_EQ(settings()->attributesCount(), std::size(kDefaults) + 1);
  EXPECT_EQ(settings()->name(), "");
  for (const QKBaseAttribute* attribute : settings()->attributes()) {
    expectFullRangeNoVarianceNeverEmpty<std::int32_t>(attribute);
    expectFullRangeNoVarianceNeverEmpty<std::uint32_t>(attribute);
    expectFullRangeNoVarianceNeverEmpty<float>(attribute);
    expectFullRangeNoVarianceNeverEmpty<bool>(attribute);
  }
  // Spells the lower bound out for one float, independently of the template. The cast to a
  // reference throws if the attribute has another class.
  auto& angle = dynamic_cast<QKAttributeFloat&>(attribute("Game Angle Direction"));
  EXPECT_EQ(angle.minimum(), -FLT_MAX);
}

// Every text written here differs from the attribute's default, so an accessor that read the wrong
// attribute or returned a fixed default would be noticed.
TEST_F(GeneralSettings, AccessorsReadTheirAttributes) {
  setByText(attribute("KW Version"), "2.7");
  setByText(attribute("Last ID"), "4000");
  setByText(attribute("Orientation"), "1");
  setByText(attribute("Screen Adjustment"), "3");
  setByText(attribute("Game Angle Direction"), "-90");
  setByText(attribute("Scenes Randomized"), "0");
  setByText(attribute("Design Size"), "{1136,640}");
  setByText(attribute("Score Type"), "Distance");
  setByText(attribute("Share Screen"), "Game Over Screen");
  setByText(attribute("Application Name"), "Skyward");
  setByText(attribute("Reset text"), "Sure?");
  setByText(attribute("Not Enough Currency Text"), "Poor!");
  setByText(attribute("User ID"), "4711");

  // Reading through a const reference also makes the compiler check that the accessors are const.
  const QKModelGeneralSettings& read = *settings();
  EXPECT_EQ(read.editorVersion(), "2.7");
  EXPECT_EQ(read.lastId(), 4000u);
  // Ties the stored numbers to the named constants: the text "1" is landscape and "3" is the
  // automatic adjustment.
  EXPECT_EQ(read.orientation(), Settings::kOrientationLandscape);
  EXPECT_EQ(read.screenAdjustment(), Settings::kScreenAdjustmentAutomatic);
  EXPECT_EQ(read.gameAngleDirection(), -90.0f);
  EXPECT_FALSE(read.scenesRandomized());
  EXPECT_EQ(read.designSize(), engine::Size(1136, 640));
  EXPECT_EQ(read.scoreType(), "Distance");
  EXPECT_EQ(read.shareScreen(), "Game Over Screen");
  EXPECT_EQ(read.applicationName(), "Skyward");
  EXPECT_EQ(read.resetText(), "Sure?");
  EXPECT_EQ(read.notEnoughCurrencyText(), "Poor!");
  EXPECT_EQ(read.userId(), "4711");
}

// Both settings of the two flags are tried, and each has to give back the same pointer. The number
// of registered models is taken beforehand, so a copy registered on the side would show as well.
TEST_F(GeneralSettings, CloneIsTheInstanceItselfNeverACopy) {
  std::shared_ptr<QKModelGeneralSettings> instance = settings();
  std::size_t registered = controller()->getModels<QKModelGeneralSettings>().size();
  EXPECT_EQ(instance->clone(true, true), instance);
  EXPECT_EQ(instance->clone(false, false), instance);
  EXPECT_EQ(controller()->getModels<QKModelGeneralSettings>().size(), registered);
}

// --- platform-specific values -----------------------------------------------------------------

struct PlatformCase {
  const char* label;
  const char* platform;
  const char* key;
  // Empty whenever the lookup cannot reach a text, whatever the reason.
  const char* expected;
};

class PlatformSpecificValue : public GeneralSettings, public ::testing::WithParamInterface<PlatformCase> {};

// Every row works on the same stored values and differs only in what it asks for. The setup holds
// two proper platforms, one platform that is a text and one setting that is a dictionary.
TEST_P(PlatformSpecificValue, IsTheStoredTextOrEmpty) {
  setPlatformValue("iOS", "adNetworkOrder", "AdMob,Chartboost");
  setPlatformValue("Android", "adNetworkOrder", "Unity");
  // Only a legacy dictionary can put something other than a dictionary or a text here.
  settings()->platformSpecificValues()->setObject(engine::__String::create("not a dictionary"), "Windows");
  engine::__Dictionary* ios =
      dynamic_cast<engine::__Dictionary*>(settings()->platformSpecificValues()->objectForKey("iOS"));
  // The pointer is valid because the first call above created the "iOS" dictionary. The nested
  // dictionary stands beside "adNetworkOrder", so only the type of the value is wrong.
  ios->setObject(engine::__Dictionary::create(), "nested");

  EXPECT_EQ(settings()->platformSpecificValue(GetParam().platform, GetParam().key), GetParam().expected);
}

// Apart from the two hits, each row stops the lookup at a different point: no such platform, no
// such key, a platform of the wrong type, a value of the wrong type, and a platform written in
// other letter case.
INSTANTIATE_TEST_SUITE_P(GeneralSettings, PlatformSpecificValue,
                         ::testing::Values(PlatformCase{"present", "iOS", "adNetworkOrder", "AdMob,Chartboost"},
                                           PlatformCase{"other_platform", "Android", "adNetworkOrder", "Unity"},
                                           PlatformCase{"missing_platform", "Amazon", "adNetworkOrder", ""},
                                           PlatformCase{"missing_key", "iOS", "bannerId", ""},
                                           PlatformCase{"platform_not_a_dictionary", "Windows", "adNetworkOrder", ""},
                                           PlatformCase{"value_not_a_text", "iOS", "nested", ""},
                                           PlatformCase{"case_matters", "ios", "adNetworkOrder", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- pack form --------------------------------------------------------------------------------

TEST_F(GeneralSettings, PackRoundTripKeepsEveryAttributeAndThePlatformValues) {
  // Each text differs from the attribute's default, so a value that was lost would fall back and
  // be noticed. The negative "Jump Key" shows that the sign survives.
  const char* edited[][2] = {
      {"KW Version", "2.7"},
      {"Last ID", "900"},
      {"Orientation", "1"},
      {"Edge 2", "2"},
      {"Screen Adjustment", "2"},
      {"Game Angle Direction", "12.5"},
      {"Use Encryption", "1"},
      {"Scenes Randomized", "0"},
      {"Object Frame", "{{1,2},{3,4}}"},
      {"Design Size", "{768,1024}"},
      {"Score Type", "Distance"},
      {"User ID", "4711"},
      {"Move Up Key", "87"},
      {"Jump Key", "-3"},
      {"Network Order", "AdMob"},
  };
  for (const auto& [name, text] : edited) setByText(attribute(name), text);
  // Two platforms, one of them with two settings, so that both levels of the nested map carry more
  // than one entry.
  setPlatformValue("iOS", "adNetworkOrder", "AdMob,Chartboost");
  setPlatformValue("iOS", "bannerId", "b-1");
  setPlatformValue("Android", "adNetworkOrder", "Unity");
  // The values are kept as texts, and the id as a number, because the instance they come from is
  // released during the load.
  std::vector<std::string> before;
  for (const QKBaseAttribute* each : settings()->attributes()) before.push_back(valueText(*each));
  std::uint32_t id = settings()->id();

  // The argument is evaluated first, so the old settings are packed before loaded() releases them.
  std::shared_ptr<QKModelGeneralSettings> back = loaded(packed());

  ASSERT_NE(back, nullptr);
  // The model made by the registry is now the one getInstance() returns.
  EXPECT_EQ(back, settings());
  EXPECT_EQ(back->id(), id);
  std::vector<std::string> after;
  for (const QKBaseAttribute* each : back->attributes()) after.push_back(valueText(*each));
  // Compares all attributes, including those that were not edited, so nothing may change that was
  // left at its default.
  EXPECT_EQ(after, before);
  EXPECT_EQ(back->platformSpecificValue("iOS", "adNetworkOrder"), "AdMob,Chartboost");
  EXPECT_EQ(back->platformSpecificValue("iOS", "bannerId"), "b-1");
  EXPECT_EQ(back->platformSpecificValue("Android", "adNetworkOrder"), "Unity");
  EXPECT_EQ(back->platformSpecificValues()->count(), 2u);
  EXPECT_EQ(controller()->runtimeIdCounter(), 900u);  // "Last ID"
}

// Platform names and setting keys travel as key ids at both levels; the texts as strings.
TEST_F(GeneralSettings, PlatformValuesArePackedAsMapsOfKeyIds) {
  setPlatformValue("iOS", "adNetworkOrder", "AdMob");
  // Called for its effects: it builds the key dictionary that keyIdFor uses below and fills the
  // written map.
  packed();
  const msgpack::object& platforms = wire.raw(*written, "platformSpecificValues");
  // The type and size are asserted before the first entry is taken, since reading the union as a
  // map is only valid for a map with entries.
  ASSERT_EQ(platforms.type, msgpack::type::MAP);
  ASSERT_EQ(platforms.via.map.size, 1u);
  const msgpack::object_kv& platform = platforms.via.map.ptr[0];
  EXPECT_EQ(platform.key.as<std::uint32_t>(), static_cast<std::uint32_t>(keyIdFor("iOS")));
  ASSERT_EQ(platform.val.type, msgpack::type::MAP);
  ASSERT_EQ(platform.val.via.map.size, 1u);
  EXPECT_EQ(platform.val.via.map.ptr[0].key.as<std::uint32_t>(),
            static_cast<std::uint32_t>(keyIdFor("adNetworkOrder")));
  // The type is checked as well as the text, because msgpack's conversion to std::string would
  // accept binary data too.
  EXPECT_EQ(platform.val.via.map.ptr[0].val.type, msgpack::type::STR);
  EXPECT_EQ(platform.val.via.map.ptr[0].val.as<std::string>(), "AdMob");
}

// The entry is present even when there is nothing to tell, as a map of size zero and not as nil or
// a missing key.
TEST_F(GeneralSettings, WithoutPlatformValuesAnEmptyMapIsPacked) {
  packed();
  const msgpack::object& platforms = wire.raw(*written, "platformSpecificValues");
  EXPECT_EQ(platforms.type, msgpack::type::MAP);
  EXPECT_EQ(platforms.via.map.size, 0u);
}

// A pack whose "platformSpecificValues" is absent, empty or unreadable keeps the values there.
struct KeptPlatformValuesCase {
  const char* label;
  // Writes the whole pack by hand. The generic lambdas below capture nothing, which is what lets
  // them convert to this plain function pointer.
  void (*write)(msgpack::packer<msgpack::sbuffer>& packer);
  bool throws;
};

class PlatformValuesKept : public GeneralSettings, public ::testing::WithParamInterface<KeptPlatformValuesCase> {};

TEST_P(PlatformValuesKept, WhenThePackGivesNoneOrFailsOnThem) {
  // The ids follow the order of this list: 0 for "platformSpecificValues", 1 for "iOS" and 2 for
  // "adNetworkOrder". The hand-written packs below use these numbers, so the order must not
  // change.
  useKeys({"platformSpecificValues", "iOS", "adNetworkOrder"});
  setPlatformValue("iOS", "adNetworkOrder", "AdMob");
  msgpack::sbuffer bytes;
  msgpack::packer<msgpack::sbuffer> packer(bytes);
  GetParam().write(packer);
  // The handle owns the unpacked objects and has to live as long as the map that was made from
  // them.
  msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
  QKPackedMap map = QKPackedMap::fromObject(handle.get());

  if (GetParam().throws) {
    EXPECT_ANY_THROW(settings()->unpackAttributes(map));
  } else {
    settings()->unpackAttributes(map);
  }
  // Checked after a failed read too: an error halfway must leave the earlier values as they were.
  EXPECT_EQ(settings()->platformSpecificValue("iOS", "adNetworkOrder"), "AdMob");
}

// The packs are built on the key ids 0, 1 and 2 that the test sets up. Only a pack that names a
// platform can fail; a missing or empty map is a normal pack without platform values.
INSTANTIATE_TEST_SUITE_P(GeneralSettings, PlatformValuesKept,
                         ::testing::Values(KeptPlatformValuesCase{"absent", [](auto& p) { p.pack_map(0); }, false},
                                           KeptPlatformValuesCase{"empty_map",
                                                                  [](auto& p) {
                                                                    // Gives {0: {}}, an entry that is there but holds no
                                                                    // platform.
                                                                    p.pack_map(1);
                                                                    p.pack(0u);
                                                                    p.pack_map(0);
                                                                  },
                                                                  false},
                                           KeptPlatformValuesCase{"unknown_setting_key_id",
                                                                  [](auto& p) {
                                                                    // Gives {0: {1: {999: "Unity"}}}. The platform is
                                                                    // known but no name has the id 999, so the read
                                                                    // throws while it is inside "iOS".
                                                                    p.pack_map(1);
                                                                    p.pack(0u);
                                                                    p.pack_map(1);
                                                                    p.pack(1u);
                                                                    p.pack_map(1);
                                                                    p.pack(999u);
                                                                    p.pack("Unity");
                                                                  },
                                                                  true},
                                           KeptPlatformValuesCase{"value_not_a_text",
                                                                  [](auto& p) {
                                                                    // Gives {0: {1: {2: 5}}}. All the ids have names,
                                                                    // but the setting is a number where a text is
                                                                    // needed.
                                                                    p.pack_map(1);
                                                                    p.pack(0u);
                                                                    p.pack_map(1);
                                                                    p.pack(1u);
                                                                    p.pack_map(1);
                                                                    p.pack(2u);
                                                                    p.pack(5);
                                                                  },
                                                                  true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A platform id that no name has: within the key list (a line whose name is listed again
// earlier) it is out of range; beyond its last line the list itself is blamed.
TEST_F(GeneralSettings, UnknownKeyIdInThePlatformValuesStopsTheRead) {
  // Both rounds read the same bytes, {0: {77: {1: "AdMob"}}}, and differ only in how far the key
  // list reaches. The kind of exception therefore depends on the list alone.
  for (const bool beyondTheList : {false, true}) {
    SCOPED_TRACE(beyondTheList ? "beyond the list" : "within the list");
    QKKeyNameMap keys = {{"platformSpecificValues", 0}, {"adNetworkOrder", 1}};
    // A key with id 100 stretches the list past 77, which then falls on a line without a name of
    // its own. Without it the list ends after id 1, and 77 lies beyond it.
    if (!beyondTheList) keys.emplace("far", 100);
    rebuildKeyDictionary(keys);
    msgpack::sbuffer bytes;
    msgpack::packer<msgpack::sbuffer> packer(bytes);
    packer.pack_map(1);
    packer.pack(0u);
    packer.pack_map(1);
    packer.pack(77u);  // a platform id no name has
    packer.pack_map(1);
    packer.pack(1u);
    packer.pack("AdMob");
    msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
    if (beyondTheList) {
      EXPECT_THROW(settings()->unpackAttributes(QKPackedMap::fromObject(handle.get())), QKKeyIdBeyondListError);
    } else {
      EXPECT_THROW(settings()->unpackAttributes(QKPackedMap::fromObject(handle.get())), std::out_of_range);
    }
  }
}

// "Last ID" becomes the controller's counter, also when the pack does not hold it.
TEST_F(GeneralSettings, UnpackingSetsTheRuntimeIdCounterToLastId) {
  // The counter holds the last id given out, so with 5000 stored the next runtime id is 5001. A
  // counter left lower could hand out ids that the project already uses.
  setByText(attribute("Last ID"), "5000");
  loaded(packed());
  EXPECT_EQ(controller()->runtimeIdCounter(), 5000u);
  EXPECT_EQ(QKModelController::getInstance()->nextRuntimeId(), 5001u);

  // A counter other than zero is set first so that the reset can be seen. The pack then holds only
  // an id, the new instance keeps "Last ID" at its default 0, and the counter follows it.
  controller()->setRuntimeIdCounter(77);
  loaded(wire.receivedEntry("id", msgpack::object(12u)));
  EXPECT_EQ(controller()->runtimeIdCounter(), 0u);
}

struct DesignSizeCase {
  const char* label;
  const char* packedText;
  engine::Size expected;
  // Whether replacing the size is announced to consumers.
  bool notifies;
};

class UnpackedDesignSize : public GeneralSettings, public ::testing::WithParamInterface<DesignSizeCase> {};

// Packs the given size and loads it into a new instance with a consumer attached. The full event
// list is compared, so a size that is kept must cause no event, and a replaced one causes a single
// event.
TEST_P(UnpackedDesignSize, OfZeroByZeroBecomesTheDefault) {
  setByText(attribute("Design Size"), GetParam().packedText);
  QKPackedMap map = packed();
  RecordingConsumer consumer;
  std::shared_ptr<QKModelGeneralSettings> back = loaded(map, &consumer);
  EXPECT_EQ(back->designSize(), GetParam().expected);
  std::vector<std::string> expectedEvents;
  if (GetParam().notifies) expectedEvents.push_back("attributeChanged Design Size 0");
  EXPECT_EQ(consumer.events, expectedEvents);
}

// Only a size with both sides zero is replaced: {0,100} and {100,0} stay as they are. The text
// "{-0,0}" counts as zero because negative zero compares equal to zero.
INSTANTIATE_TEST_SUITE_P(GeneralSettings, UnpackedDesignSize,
                         ::testing::Values(DesignSizeCase{"zero_by_zero", "{0,0}", {640, 1136}, true},
                                           DesignSizeCase{"negative_zero", "{-0,0}", {640, 1136}, true},
                                           DesignSizeCase{"zero_width_only", "{0,100}", {0, 100}, false},
                                           DesignSizeCase{"zero_height_only", "{100,0}", {100, 0}, false},
                                           DesignSizeCase{"landscape", "{1136,640}", {1136, 640}, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- legacy dictionary form -------------------------------------------------------------------

TEST_F(GeneralSettings, LegacyDictionaryGivesIdAttributesPlatformValuesAndLastId) {
  engine::__Dictionary* platforms =
      dictionaryOf({{"iOS", dictionaryOf({{"adNetworkOrder", engine::__String::create("AdMob,Chartboost")}})}});
  // In this form every value is a text, the id included, and attributes are wrapped in entry
  // dictionaries. The id and the platform values stand directly under their keys.
  engine::__Dictionary* legacy = dictionaryOf({{"id", engine::__String::create("77")},
                                               {"Application Name", valueEntry("Legacy Game")},
                                               {"Orientation", valueEntry("1")},
                                               {"Last ID", valueEntry("900")},
                                               {"platformSpecificValues", platforms}});
  settings()->initWithDictionary(legacy);

  // The id has to change in two places, in the model and in the controller's lookup, or the
  // settings could not be found under 77.
  EXPECT_EQ(settings()->id(), 77u);
  EXPECT_EQ(controller()->getModel(77), settings());
  EXPECT_EQ(settings()->applicationName(), "Legacy Game");
  EXPECT_EQ(settings()->orientation(), 1);
  // The legacy form sets the counter from "Last ID" just as the pack form does.
  EXPECT_EQ(controller()->runtimeIdCounter(), 900u);
  EXPECT_EQ(settings()->platformSpecificValues(), platforms);  // held, not copied
  EXPECT_EQ(settings()->platformSpecificValue("iOS", "adNetworkOrder"), "AdMob,Chartboost");
  EXPECT_EQ(settings()->legacyGameplay(), QKLegacyGameplay());  // no legacy key given

  // The dictionary form gives the platform dictionary itself back.
  engine::__Dictionary* form = settings()->dictionary();
  EXPECT_EQ(form->objectForKey("platformSpecificValues"), platforms);
  EXPECT_EQ(form->valueForKey("className")->getString(), "QKModelGeneralSettings");
}

TEST_F(GeneralSettings, LegacyPlatformValuesThatAreNoDictionaryAreIgnored) {
  setPlatformValue("iOS", "adNetworkOrder", "AdMob");
  // The pointer is remembered as well as the content, so replacing the dictionary with an equal
  // one would also be noticed.
  engine::__Dictionary* before = settings()->platformSpecificValues();
  settings()->initWithDictionary(dictionaryOf({{"platformSpecificValues", engine::__String::create("iOS")}}));
  EXPECT_EQ(settings()->platformSpecificValues(), before);
  EXPECT_EQ(settings()->platformSpecificValue("iOS", "adNetworkOrder"), "AdMob");
}

struct LegacyKeyCase {
  const char* key;
  const char* text;
  // Applies to a default-made QKLegacyGameplay the one change the key should cause, which gives
  // the expected result.
  void (*expect)(QKLegacyGameplay& values);
};

// The fractions are all exact in binary, such as 0.125 or -9.5, so the parsed values can be
// compared without a tolerance. The rows also vary the spelling: "{2, 8}" has a space, and a flag
// may be "1" or "true".
const LegacyKeyCase kLegacyKeys[] = {
    {"Gravity", "{1.5,-9.5}",
     [](QKLegacyGameplay& v) {
       v.gravity = {1.5f, -9.5f};
     }},
    {"Move Speed", "{27,0}",
     [](QKLegacyGameplay& v) {
       v.moveSpeed = {27, 0};
     }},
    {"Bounce Force", "{0,50}",
     [](QKLegacyGameplay& v) {
       v.bounceForce = {0, 50};
     }},
    {"Jump", "{2, 8}",
     [](QKLegacyGameplay& v) {
       v.jump = {2, 8};
     }},
    {"Character Friction", "{0.5,0.25}",
     [](QKLegacyGameplay& v) {
       v.characterFriction = {0.5f, 0.25f};
     }},
    {"Jump Timeout", "0.5", [](QKLegacyGameplay& v) { v.jumpTimeout = 0.5f; }},
    {"Jump Counter", "2", [](QKLegacyGameplay& v) { v.jumpCounter = 2; }},
    {"Jump Ground Threshold", "0.125", [](QKLegacyGameplay& v) { v.jumpGroundThreshold = 0.125f; }},
    {"Left Lean Force", "-3", [](QKLegacyGameplay& v) { v.leftLeanForce = -3; }},
    {"Right Lean Force", "3", [](QKLegacyGameplay& v) { v.rightLeanForce = 3; }},
    {"Simulation Time Scale", "0.5", [](QKLegacyGameplay& v) { v.simulationTimeScale = 0.5f; }},
    {"Friction", "0.75", [](QKLegacyGameplay& v) { v.friction = 0.75f; }},
    {"Velocity Scale", "2", [](QKLegacyGameplay& v) { v.velocityScale = 2; }},
    {"Rotation Scale", "4", [](QKLegacyGameplay& v) { v.rotationScale = 4; }},
    {"Restitution", "0.25", [](QKLegacyGameplay& v) { v.restitution = 0.25f; }},
    {"Platform Friction", "0", [](QKLegacyGameplay& v) { v.platformFriction = 0; }},
    {"Score Multiplier", "10", [](QKLegacyGameplay& v) { v.scoreMultiplier = 10; }},
    {"Back Deletion Threshold", "100", [](QKLegacyGameplay& v) { v.backDeletionThreshold = 100; }},
    {"Sides Deletion Threshold", "200", [](QKLegacyGameplay& v) { v.sidesDeletionThreshold = 200; }},
    {"Game Speed Min", "1", [](QKLegacyGameplay& v) { v.gameSpeedMin = 1; }},
    {"Game Speed Max", "20", [](QKLegacyGameplay& v) { v.gameSpeedMax = 20; }},
    {"Game Speed Increase", "0.5", [](QKLegacyGameplay& v) { v.gameSpeedIncrease = 0.5f; }},
    {"Game Speed Current", "6", [](QKLegacyGameplay& v) { v.gameSpeedCurrent = 6; }},
    {"Jump From Ground", "1", [](QKLegacyGameplay& v) { v.jumpFromGround = true; }},
    {"Fixed Rotation", "true", [](QKLegacyGameplay& v) { v.fixedRotation = true; }},
    {"Fixed Position", "1", [](QKLegacyGameplay& v) { v.fixedPosition = true; }},
    {"Forced Movement", "0", [](QKLegacyGameplay& v) { v.forcedMovement = false; }},
    {"Auto Image Direction", "1", [](QKLegacyGameplay& v) { v.autoImageDirection = true; }},
};

class LegacyGameplayKey : public GeneralSettings, public ::testing::WithParamInterface<LegacyKeyCase> {};

// Each legacy key changes its own value and no other.
TEST_P(LegacyGameplayKey, SetsItsValueFromTheEntrysValueText) {
  // Starts from the defaults and changes the row's one field. Comparing the whole struct then
  // catches a key that writes into a neighbour's field as well as one that has no effect.
  QKLegacyGameplay expected;
  GetParam().expect(expected);
  settings()->initWithDictionary(dictionaryOf({{GetParam().key, valueEntry(GetParam().text)}}));
  EXPECT_EQ(settings()->legacyGameplay(), expected);
}

INSTANTIATE_TEST_SUITE_P(GeneralSettings, LegacyGameplayKey, ::testing::ValuesIn(kLegacyKeys),
                         [](const auto& info) { return label(info.param.key); });

// Each entry breaks off at a different step on the way to a value text. None of them may throw or
// write a zero in place of the default, so the whole struct still equals a new one.
TEST_F(GeneralSettings, LegacyEntriesWithoutAValueTextLeaveTheDefaults) {
  settings()->initWithDictionary(dictionaryOf({
      {"Gravity", dictionaryOf({})},                                     // no "value"
      {"Jump Timeout", valueEntry("")},                                  // empty value
      {"Friction", engine::__String::create("0.5")},                     // not an entry dictionary
      {"Forced Movement", dictionaryOf({{"value", dictionaryOf({})}})},  // value not a text
  }));
  EXPECT_EQ(settings()->legacyGameplay(), QKLegacyGameplay());
}

TEST_F(GeneralSettings, LegacyGameplayIsNeverPacked) {
  // Gravity is set to something other than what a new instance holds, so it would be seen in the
  // loaded settings if it travelled with the pack.
  settings()->initWithDictionary(dictionaryOf({{"Gravity", valueEntry("{0,-10}")}}));
  std::shared_ptr<QKModelGeneralSettings> back = loaded(packed());
  EXPECT_EQ(back->legacyGameplay(), QKLegacyGameplay());
  // This says something only because packed() cleared the set and had the settings fill it again.
  EXPECT_EQ(keyNameSet().count("Gravity"), 0u);  // not even a key of the pack
}

// --- "User ID" and "Keys.pack" ----------------------------------------------------------------

// The general-settings pack as the tool writes it, read the way the start-up reads it first:
// with the empty key dictionary, so only the fallback ids of "id" (42), "Class Name" (33),
// "User ID" (50) and "value" (10) mean anything.
QKPackedMap bootstrapPack(const std::string& userId, msgpack::object_handle& keepAlive) {
  msgpack::sbuffer bytes;
  msgpack::packer<msgpack::sbuffer> packer(bytes);
  // The count must match the number of key and value pairs written below, or the bytes would not
  // unpack as one complete map.
  packer.pack_map(4);
  packer.pack(42u);
  packer.pack(9u);
  packer.pack(33u);
  packer.pack("QKModelGeneralSettings");
  packer.pack(50u);
  // The "User ID" is an attribute, so its text sits in a map of its own under "value", while the
  // id and class name are plain entries.
  packer.pack_map(1);
  packer.pack(10u);
  packer.pack(userId);
  packer.pack(7u);  // an attribute under an id the empty dictionary cannot name: ignored
  packer.pack("ignored");
  // Without a reference function msgpack copies the texts into the handle's zone, so the result
  // outlives the local buffer. The caller has to keep the handle as long as it uses the map.
  keepAlive = msgpack::unpack(bytes.data(), bytes.size());
  return QKPackedMap::fromObject(keepAlive.get());
}

// The newline at the end leaves an empty piece after it, so the three names are read as four lines
// and the empty name gets id 3.
const char kKeysText[] = "Name\nOrientation\nDesign Size\n";

struct UserIdCase {
  const char* label;
  std::string userId;
  // The number the text is scrambled with, which the reader must derive from the "User ID" by
  // itself. A numeric id such as "2024" is that number, and "studio-7" goes through crcOf.
  std::uint32_t seed;
};

class KeysPackUserId : public GeneralSettings, public ::testing::WithParamInterface<UserIdCase> {};

// Follows the order of a start-up: the settings are read first, with no key list at hand, and
// their "User ID" then opens the key list. Reading the keys before the settings would use the
// wrong seed.
TEST_P(KeysPackUserId, ComesFromTheGeneralSettingsReadWithTheEmptyDictionary) {
  msgpack::object_handle keepAlive;
  QKPackedMap pack = bootstrapPack(GetParam().userId, keepAlive);
  // The model the registry makes is also the current instance, so settings() sees what is unpacked
  // into it.
  std::shared_ptr<QKModel> model = controller()->registry().find("QKModelGeneralSettings")->second();
  model->unpackAttributes(pack);
  ASSERT_EQ(settings()->userId(), GetParam().userId);
  EXPECT_EQ(settings()->id(), 9u);
  // The entry under id 7 was skipped and no other entry touches this attribute, so it still has
  // its default.
  EXPECT_EQ(settings()->applicationName(), "Untitled");

  // Only bytes and a length are passed, so the seed can come only from the current settings. The
  // length is that of the plain text without its terminator, and the temporary buffer lives until
  // the call returns.
  QKKeyNameMap names = readKeysDictionary(scrambleKeysText(kKeysText, GetParam().seed).data(), sizeof kKeysText - 1);
  // A name's id is its line number, counted from 0.
  EXPECT_EQ(names, (QKKeyNameMap{{"Name", 0}, {"Orientation", 1}, {"Design Size", 2}, {"", 3}}));
}

INSTANTIATE_TEST_SUITE_P(GeneralSettings, KeysPackUserId,
                         ::testing::Values(UserIdCase{"number", "2024", 2024u},
                                           UserIdCase{"text", "studio-7", crcOf("studio-7")},
                                           UserIdCase{"empty", "", 0u}),
                         [](const auto& info) { return std::string(info.param.label); });

// The source reads whichever instance is current, and never makes one.
TEST_F(GeneralSettings, KeysPackFollowsTheCurrentInstance) {
  setByText(attribute("User ID"), "11");
  // Scrambles the text with the given seed and reads it back with the current "User ID". The
  // result is 1 if the two agree and "Orientation" comes out readable, and 0 otherwise.
  auto read = [](std::uint32_t seed) {
    return readKeysDictionary(scrambleKeysText(kKeysText, seed).data(), sizeof kKeysText - 1).count("Orientation");
  };
  EXPECT_EQ(read(11), 1u);

  QKModelGeneralSettings::releaseInstance();
  EXPECT_EQ(read(0), 1u);  // no instance: the empty "User ID"
  // Has to stand before the next use of settings() or attribute(), since either would create an
  // instance.
  EXPECT_TRUE(controller()->getModels<QKModelGeneralSettings>().empty());

  setByText(attribute("User ID"), "12");  // a new instance
  EXPECT_EQ(read(12), 1u);
  // Text scrambled for the released instance can no longer be read, so no seed is kept from an
  // earlier read.
  EXPECT_EQ(read(11), 0u);
}

}  // namespace
