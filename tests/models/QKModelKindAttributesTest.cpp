// The attributes and readers of the spawner, wake-up and health components, the label object,
// and the object list of screen models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScreens.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/ScriptedDraws.h"
#include "support/TestModels.h"

namespace {

// Checks freshly made models kind by kind: which attributes they hold, and what their typed
// readers make of the attribute values. Models come from the controller's registry by class name,
// or from a kind's static create(). A test then looks attributes up by name, writes them by text,
// by typed setter or from a packed entry, and reads the result through the model's own methods.
// The parameterized suites derive from this fixture and run one new model per case row, while the
// plain tests cover behaviour that takes several steps, such as notification, copying and the
// upkeep of a screen's object list.
class KindAttributes : public DataLayerTest {
 protected:
  // Precondition: className is a key of the registry, because the result of find is dereferenced
  // at once. The mapped value is a factory, so second() is a call that makes the model.
  static std::shared_ptr<QKModel> make(const std::string& className) {
    return controller()->registry().find(className)->second();
  }
};

// --- attribute lists ----------------------------------------------------------------------------

struct AttributeListCase {
  // Serves as registry key and as the test's name suffix, so it has to be unique among the cases
  // and made of letters, digits and underscores, as GoogleTest demands of test names.
  const char* className;
  const char* lastInheritedName;                                // what the kind's bases make last
  std::vector<std::pair<std::string, std::string>> attributes;  // name, attribute class, in order
};

// Gives the name and class of the last count attributes, in list order. Asking for more than there
// are yields the whole list.
std::vector<std::pair<std::string, std::string>> lastAttributes(const QKModel& model, std::size_t count) {
  std::vector<QKBaseAttribute*> list = model.attributes();
  std::vector<std::pair<std::string, std::string>> names;
  // The indices are unsigned, so the min keeps the start from wrapping below zero. With 10
  // attributes and a count of 6 the loop starts at 4; with 3 attributes and a count of 6 it starts
  // at 0.
  for (std::size_t i = list.size() - std::min(count, list.size()); i < list.size(); ++i) {
    names.emplace_back(list[i]->name(), list[i]->className());
  }
  return names;
}

class KindAttributeList : public KindAttributes, public ::testing::WithParamInterface<AttributeListCase> {};

// The kind's own attributes close its list (what its bases make comes before them), and a
// copy has the same list.
TEST_P(KindAttributeList, ClosesTheListInOrderAndIsCopied) {
  const AttributeListCase& kind = GetParam();
  std::shared_ptr<QKModel> model = make(kind.className);
  // Asking for one more than the kind's own attributes puts the last inherited one in front. The
  // spawner lists 5 of its own, so the sixth from the end must be "Name". An unlisted attribute
  // slipped in before "Enabled" would fail here, though the comparison below would still pass.
  EXPECT_EQ(lastAttributes(*model, kind.attributes.size() + 1).front().first, kind.lastInheritedName);
  EXPECT_EQ(lastAttributes(*model, kind.attributes.size()), kind.attributes);
  std::shared_ptr<QKModel> copy = model->clone(false, false);
  EXPECT_EQ(lastAttributes(*copy, kind.attributes.size()), kind.attributes);
}

// The lists are compared whole and in order, so an attribute added to one of these kinds needs its
// row at the matching position. The components inherit up to "Name"; the label's inherited part
// ends with "Hidden".
INSTANTIATE_TEST_SUITE_P(KindAttributes, KindAttributeList,
                         ::testing::Values(AttributeListCase{"QKModelComponentSpawner",
                                                             "Name",
                                                             {{"Enabled", "QKAttributeBool"},
                                                              {"Object", "QKAttribute"},
                                                              {"Spawn Rate", "QKAttributeFloat"},
                                                              {"Spawn Action", "QKAttributeStringList"},
                                                              {"Spawn Asset", "QKAttributeStringList"}}},
                                           AttributeListCase{"QKModelComponentWakeup",
                                                             "Name",
                                                             {{"Wake Up", "QKAttributeStringList"},
                                                              {"Wakeup Distance", "QKAttributeFloat"},
                                                              {"Sleep", "QKAttributeStringList"},
                                                              {"Sleep Distance", "QKAttributeFloat"}}},
                                           AttributeListCase{"QKModelComponentHealth",
                                                             "Name",
                                                             {{"Taking Damage Anim.", "QKAttributeAnimation"},
                                                              {"Taking Damage Sound", "QKAttributeSound"},
                                                              {"Death Delay", "QKAttributeFloat"},
                                                              {"Health", "QKAttributeFloat"},
                                                              {"Lives", "QKAttributeFloat"}}},
                                           AttributeListCase{"QKModelObjectLabel",
                                                             "Hidden",
                                                             {{"Action", "QKAttributeStringList"},
                                                              {"World", "QKAttributeStringList"},
                                                              {"Score Type", "QKAttributeStringList"},
                                                              {"Amount", "QKAttributeStringList"},
                                                              {"Alignment", "QKAttributeStringList"},
                                                              {"Text", "QKAttributeString"},
                                                              {"Font", "QKAttributeStringList"},
                                                              {"Tracking", "QKAttributeFloat"},
                                                              {"Stick To Edge", "QKAttributeBool"},
                                                              {"Autohide", "QKAttributeFloat"},
                                                              {"Calculated Size", "QKAttributeSize"}}}),
                         [](const auto& info) { return std::string(info.param.className); });

// --- spawner ------------------------------------------------------------------------------------

TEST_F(KindAttributes, SpawnerHasAnEnabledInputAnObjectOutputAndARateWithVariance) {
  auto spawner = QKModelComponentSpawner::create();
  auto& enabled = attribute<QKAttributeBool>(*spawner, "Enabled");
  auto& object = attribute(*spawner, "Object");
  auto& rate = attribute<QKAttributeFloat>(*spawner, "Spawn Rate");
  EXPECT_EQ(spawner->name(), "Spawner");
  EXPECT_FALSE(enabled.value());
  EXPECT_EQ(enabled.connectionKind(), kConnectionInput);
  EXPECT_EQ(object.connectionKind(), kConnectionOutput);
  EXPECT_TRUE(enabled.multiConnection());
  EXPECT_TRUE(object.multiConnection());
  EXPECT_EQ(rate.value(), 1.0f);
  // The rate alone carries the flag for a variable part. Comparing addresses singles it out, and
  // the streamed name tells which attribute broke the rule.
  for (const QKBaseAttribute* each : spawner->attributes()) {
    EXPECT_EQ(each->flags(), each == &rate ? 1 : 0) << each->name();
  }
  EXPECT_EQ(spawner->spawnAction(), "");
  EXPECT_EQ(spawner->spawnAsset(), "");

  auto ports = makeModel<QKTestPortModel>();
  // This connection is made from the other model's output but queried below from the spawner's
  // input, so the link has to be known at both ends. The object output is tested the other way
  // round, connecting itself to a foreign input.
  ports->output()->connect(&enabled, true);
  object.connect(ports->input(), true);
  EXPECT_TRUE(enabled.isConnectedTo(ports->output()));
  EXPECT_TRUE(object.isConnectedTo(ports->input()));
}

struct SpawnRateCase {
  const char* label;
  float value;
  float variable;
  // The raw draw r of the formula below. 0 and 32767 are the two ends of its range: 0 / 32767 × 2
  // − 1 is −1, and 32767 / 32767 × 2 − 1 is +1.
  int draw;
  float expected;
};

class SpawnRateSample : public KindAttributes, public ::testing::WithParamInterface<SpawnRateCase> {};

// value + variable × (r / 32767 × 2 − 1), not held to the rate's limits.
TEST_P(SpawnRateSample, AddsTheVariablePartTimesOneDraw) {
  auto spawner = QKModelComponentSpawner::create();
  auto& rate = attribute<QKAttributeFloat>(*spawner, "Spawn Rate");
  rate.setValue(GetParam().value, true);
  rate.setVariableValue(GetParam().variable, true);
  // The limit lies above the base value of 1.0, so it leaves that value alone and could affect the
  // sum at most. With the highest draw, 1.0 + 0.5 × 1 gives 1.5, which must come back although it
  // exceeds 1.2.
  rate.setMaximum(1.2f);
  // The script has to be in place before the sample is taken, since it supplies the number that
  // randomSpawnRate draws.
  ScriptedDraws draws({GetParam().draw});
  EXPECT_FLOAT_EQ(spawner->randomSpawnRate(), GetParam().expected);
  // One draw is used up even when the variable part is 0. A shortcut that skipped the draw in that
  // case would return the same rate but shift the numbers seen by later draws.
  EXPECT_EQ(draws.used(), 1u);
}

// Both ends of the range are tried with and without variance. With a variable part of 0 the
// factor's sign cannot matter, so both give 1.0; with 0.5 the lowest draw gives 1.0 + 0.5 × (−1) =
// 0.5.
INSTANTIATE_TEST_SUITE_P(KindAttributes, SpawnRateSample,
                         ::testing::Values(SpawnRateCase{"no_variance_lowest_draw", 1.0f, 0.0f, 0, 1.0f},
                                           SpawnRateCase{"no_variance_highest_draw", 1.0f, 0.0f, 32767, 1.0f},
                                           SpawnRateCase{"lowest_draw", 1.0f, 0.5f, 0, 0.5f},
                                           SpawnRateCase{"highest_draw_beyond_the_maximum", 1.0f, 0.5f, 32767, 1.5f}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(KindAttributes, SpawnerSettersHoldTheRateToItsLimitsAndNotifyOnlyChanges) {
  auto spawner = QKModelComponentSpawner::create();
  attribute<QKAttributeFloat>(*spawner, "Spawn Rate").setMaximum(5.0f);
  RecordingConsumer consumer;
  // Registered after the maximum is set, so that nothing from this preparation can land among the
  // recorded events.
  spawner->addConsumer(&consumer);

  // 9 is held to the maximum of 5. That still differs from the initial 1.0, so this call does
  // notify.
  spawner->setSpawnRate(9.0f);
  spawner->setSpawnRate(5.0f);  // the same after clamping: nothing to tell
  spawner->setSpawnAction("kSpawnOnce");
  spawner->setSpawnAction("kSpawnOnce");

  EXPECT_EQ(attribute<QKAttributeFloat>(*spawner, "Spawn Rate").value(), 5.0f);
  EXPECT_EQ(spawner->spawnAction(), "kSpawnOnce");
  // Four setter calls leave two events. The repeated action text is dropped just as the repeated
  // rate is.
  EXPECT_EQ(consumer.events,
            (std::vector<std::string>{"attributeChanged Spawn Rate 0", "attributeChanged Spawn Action 0"}));
  // The consumer is declared after the spawner and so is destroyed first. Taking it out here keeps
  // the spawner from holding the address of a dead object.
  spawner->removeConsumer(&consumer);
}

TEST_F(KindAttributes, SpawnAssetIsACopyOfItsText) {
  auto spawner = QKModelComponentSpawner::create();
  setByText(attribute(*spawner, "Spawn Asset"), "42");
  // Stored in a std::string, so it keeps the text of this moment. The write that follows shows up
  // in the next reading but not in this variable.
  std::string asset = spawner->spawnAsset();
  setByText(attribute(*spawner, "Spawn Asset"), "43");
  EXPECT_EQ(asset, "42");
  EXPECT_EQ(spawner->spawnAsset(), "43");
}

// --- wake-up ------------------------------------------------------------------------------------

TEST_F(KindAttributes, WakeupReadsItsKeywordsAndDistances) {
  auto wakeup = QKModelComponentWakeup::create();
  EXPECT_EQ(wakeup->name(), "Wake Up");
  EXPECT_EQ(wakeup->wakeUp(), "");  // empty, not "kNoWakeup": that is a unit's word for none
  EXPECT_EQ(wakeup->sleep(), "");
  EXPECT_EQ(wakeup->wakeupDistance(), 0.0f);
  EXPECT_EQ(wakeup->sleepDistance(), 0.0f);

  setByText(attribute(*wakeup, "Wake Up"), "kWakeupOnDistance");
  setByText(attribute(*wakeup, "Wakeup Distance"), "300");
  setByText(attribute(*wakeup, "Sleep"), "kSleepOnDistance");
  // The distances go in as text and come back as floats. Both 300 and 450.5 have an exact binary
  // form, so the comparisons below need no tolerance.
  setByText(attribute(*wakeup, "Sleep Distance"), "450.5");
  EXPECT_EQ(wakeup->wakeUp(), "kWakeupOnDistance");
  EXPECT_EQ(wakeup->wakeupDistance(), 300.0f);
  EXPECT_EQ(wakeup->sleep(), "kSleepOnDistance");
  EXPECT_EQ(wakeup->sleepDistance(), 450.5f);
}

// --- health -------------------------------------------------------------------------------------

TEST_F(KindAttributes, NewHealthHasOneHealthOneLifeAndNoDeathDelay) {
  auto health = QKModelComponentHealth::create();
  EXPECT_EQ(health->name(), "Health");
  EXPECT_EQ(health->health(), 1);
  EXPECT_EQ(health->lives(), 1);
  EXPECT_EQ(health->deathDelay(), 0.0f);
  // A counter apart from the "Lives" attribute: the two agree here because both begin at 1, but
  // the copy test further down sets them to different numbers.
  EXPECT_EQ(health->livesLeft(), 1);
}

struct WholeNumberCase {
  const char* label;
  float value;
  std::int32_t expected;
};

class HealthWholeNumbers : public KindAttributes, public ::testing::WithParamInterface<WholeNumberCase> {};

// The values as a pack stores them: unclamped, whatever they are.
TEST_P(HealthWholeNumbers, AreTruncatedTowardZero) {
  auto health = QKModelComponentHealth::create();
  useKeys({"value"});
  PackWire wire;
  // One packed entry feeds both attributes, so a single expected number per case covers both
  // readers.
  QKPackedMap packed = wire.receivedEntry("value", msgpack::object(GetParam().value));
  attribute(*health, "Health").unpack(packed);
  attribute(*health, "Lives").unpack(packed);
  EXPECT_EQ(health->health(), GetParam().expected);
  EXPECT_EQ(health->lives(), GetParam().expected);
}

// The negative fractions tell truncation from rounding down, which would turn −0.5 into −1 and
// −2.9 into −3. The last three rows exist because converting a float outside the int range, or a
// NaN, with a plain cast is undefined in C++. The readers therefore have to settle these first:
// 1e10 becomes 2147483647, −1e10 becomes −2147483648 and NaN becomes 0.
INSTANTIATE_TEST_SUITE_P(
    KindAttributes, HealthWholeNumbers,
    ::testing::Values(WholeNumberCase{"fraction", 2.9f, 2}, WholeNumberCase{"negative_fraction", -0.5f, 0},
                      WholeNumberCase{"negative", -2.9f, -2}, WholeNumberCase{"whole", 3.0f, 3},
                      // Packs can hold any float; beyond the int range the reading holds to it.
                      WholeNumberCase{"too_large", 1e10f, std::numeric_limits<std::int32_t>::max()},
                      WholeNumberCase{"too_small", -1e10f, std::numeric_limits<std::int32_t>::min()},
                      WholeNumberCase{"not_a_number", std::nanf(""), 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(KindAttributes, CopiedHealthHasItsOwnAttributesAndOneLifeLeft) {
  auto source = QKModelComponentHealth::create();
  attribute<QKAttributeFloat>(*source, "Lives").setValue(3.0f, true);
  // With 3 lives and 0 left, the three possible outcomes in a copy can be told apart: 0 would mean
  // the counter was copied, 3 that it was refilled from "Lives", and 1 that it starts afresh. The
  // test expects 1.
  source->setLivesLeft(0);

  auto copy = modelCastExact<QKModelComponentHealth>(source->clone(false, false));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->lives(), 3);
  EXPECT_EQ(copy->livesLeft(), 1);
  // Changing the copy after the clone and then reading the source shows that the two do not share
  // an attribute object.
  attribute<QKAttributeFloat>(*copy, "Lives").setValue(5.0f, true);
  EXPECT_EQ(copy->lives(), 5);
  EXPECT_EQ(source->lives(), 3);
  EXPECT_EQ(source->livesLeft(), 0);
}

// --- label --------------------------------------------------------------------------------------

TEST_F(KindAttributes, NewLabelIsOneHundredSquareAndNotStuckToAnEdge) {
  auto label = QKModelObjectLabel::create();
  EXPECT_EQ(label->name(), "Untitled");
  EXPECT_EQ(attribute<QKAttributeSize>(*label, "Calculated Size").value(), engine::Size(100, 100));
  EXPECT_FALSE(label->stickToEdge());
  EXPECT_EQ(label->autohide(), 0.0f);
  EXPECT_EQ(label->action(), "");

  // The text "1" stands for true in a bool attribute. The three keyword attributes below get
  // different texts, so a reader tied to the wrong attribute would return a neighbour's word and
  // fail.
  setByText(attribute(*label, "Stick To Edge"), "1");
  setByText(attribute(*label, "Autohide"), "2.5");
  setByText(attribute(*label, "World"), "kGlobal");
  setByText(attribute(*label, "Score Type"), "kScorePoints");
  setByText(attribute(*label, "Amount"), "kScoreBest");
  EXPECT_TRUE(label->stickToEdge());
  EXPECT_EQ(label->autohide(), 2.5f);
  EXPECT_EQ(label->world(), "kGlobal");
  EXPECT_EQ(label->scoreType(), "kScorePoints");
  EXPECT_EQ(label->amount(), "kScoreBest");
}

struct AlignmentCase {
  const char* label;
  const char* action;
  const char* alignment;
  const char* effective;
  // Position matching the effective alignment: 0 for left, 1 for centre, 2 for right. A text that
  // is none of the three keywords also gives 1.
  int index;
};

class LabelAlignment : public KindAttributes, public ::testing::WithParamInterface<AlignmentCase> {};

TEST_P(LabelAlignment, CentresCustomTextsAndOtherwiseFollowsAlignment) {
  auto label = QKModelObjectLabel::create();
  setByText(attribute(*label, "Action"), GetParam().action);
  setByText(attribute(*label, "Alignment"), GetParam().alignment);
  EXPECT_EQ(label->effectiveAlignment(), GetParam().effective);
  EXPECT_EQ(label->alignmentIndex(), GetParam().index);
}

// The first row sets right alignment but expects centre, because the kCustomVector action
// overrides the attribute; the same alignment under kScoreVector keeps its word and gives 2. In
// the last two rows the text and the index part ways: "right" and the empty text come back
// unchanged as effective alignment, while the index falls back to 1. Code that needs a usable
// alignment should therefore go by the index.
INSTANTIATE_TEST_SUITE_P(
    KindAttributes, LabelAlignment,
    ::testing::Values(
        AlignmentCase{"custom_text_right", "kCustomVector", "kCCTextAlignmentRight", "kCCTextAlignmentCenter", 1},
        AlignmentCase{"score_left", "kScoreVector", "kCCTextAlignmentLeft", "kCCTextAlignmentLeft", 0},
        AlignmentCase{"score_right", "kScoreVector", "kCCTextAlignmentRight", "kCCTextAlignmentRight", 2},
        AlignmentCase{"score_centre", "kScoreVector", "kCCTextAlignmentCenter", "kCCTextAlignmentCenter", 1},
        AlignmentCase{"unknown_alignment", "kScoreVector", "right", "right", 1},
        AlignmentCase{"no_alignment", "kLoadingCounter", "", "", 1}),
    [](const auto& info) { return std::string(info.param.label); });

struct FontIdCase {
  const char* label;
  const char* font;
  std::uint32_t expected;
};

class LabelFontId : public KindAttributes, public ::testing::WithParamInterface<FontIdCase> {};

TEST_P(LabelFontId, IsTheNumberTheFontTextBeginsWith) {
  auto label = QKModelObjectLabel::create();
  setByText(attribute(*label, "Font"), GetParam().font);
  EXPECT_EQ(label->fontId(), GetParam().expected);
}

// " 7ab" gives 7: the leading blank is skipped and reading stops at the first letter. A text that
// does not begin with a number gives 0, so a result of 0 does not prove that the text holds one.
INSTANTIATE_TEST_SUITE_P(KindAttributes, LabelFontId,
                         ::testing::Values(FontIdCase{"digits", "42", 42u},
                                           FontIdCase{"blank_digit_letters", " 7ab", 7u},
                                           FontIdCase{"letters", "font", 0u}, FontIdCase{"empty", "", 0u}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- screen object list -------------------------------------------------------------------------

std::vector<std::uint32_t> idsOf(const std::vector<std::shared_ptr<QKModel>>& models) {
  // Ids make a failed comparison print plain numbers where pointers would print addresses. The
  // entries must not be null, as each is dereferenced.
  std::vector<std::uint32_t> ids;
  for (const std::shared_ptr<QKModel>& model : models) ids.push_back(model->id());
  return ids;
}

TEST_F(KindAttributes, ScreenListsItsObjectChildrenInTheOrderAdded) {
  auto screen = QKModelScreen::create();
  auto image = QKModelObject::create();
  auto health = QKModelComponentHealth::create();
  auto button = QKModelObjectButton::create();
  auto label = QKModelObjectLabel::create();
  screen->addChild(image, true);
  screen->addChild(health, true);  // a component, not an object
  screen->addChild(button, true);
  // Inserted at the front of the children, yet expected last in the list below: the list follows
  // the order in which objects arrive, not their position among the children.
  screen->insertChild(label, 0, true);
  EXPECT_EQ(idsOf(screen->modelListCopy()), (std::vector<std::uint32_t>{image->id(), button->id(), label->id()}));

  screen->removeChild(button, true);
  // The health component was never in the object list, so removing it must leave the entries there
  // as they are.
  screen->removeChild(health, true);
  EXPECT_EQ(idsOf(screen->modelListCopy()), (std::vector<std::uint32_t>{image->id(), label->id()}));

  // The list handed out is the caller's own.
  std::vector<std::shared_ptr<QKModel>> list = screen->modelListCopy();
  list.clear();
  // Still image and label, although the vector returned before has been cleared.
  EXPECT_EQ(screen->modelListCopy().size(), 2u);

  screen->removeAllChildren(true);
  EXPECT_TRUE(screen->modelListCopy().empty());
}

TEST_F(KindAttributes, CopiedScreenListsTheChildrenItIsGiven) {
  auto start = QKModelScreenStart::create();
  auto object = QKModelObject::create();
  start->addChild(object, true);
  EXPECT_EQ(idsOf(start->modelListCopy()), (std::vector<std::uint32_t>{object->id()}));

  // The clone of a start screen is cast to its base kind, QKModelScreen. With the first argument
  // false the child is not duplicated, so the copy lists the very object its source holds, under
  // the same id.
  auto shallow = modelCast<QKModelScreen>(start->clone(false, false));
  ASSERT_NE(shallow, nullptr);
  EXPECT_EQ(idsOf(shallow->modelListCopy()), (std::vector<std::uint32_t>{object->id()}));
  // With true the child is cloned along, and the copy's list has to name its own child and not the
  // source's.
  auto deep = modelCast<QKModelScreen>(start->clone(true, false));
  // An assertion that ends the test on failure, since front() on an empty vector is undefined.
  ASSERT_EQ(deep->modelListCopy().size(), 1u);
  EXPECT_NE(deep->modelListCopy().front(), object);
}

}  // namespace
