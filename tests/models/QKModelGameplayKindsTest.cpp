// The 2D world screen and the character gameplay components as the registry makes them: every
// attribute in its place with its class, default, limits, port and variance flag, the same
// list on a copy, every value back after the attributes pass, and what the components answer.
#include <gtest/gtest.h>

#include <memory>
#include <msgpack.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeReferences.h"
#include "model/QKPackedMap.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelCharacterComponents.h"
#include "support/AttributeLines.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/ProjectPacks.h"
#include "support/TestModels.h"

namespace {

using attributelines::describeAll;
using attributelines::expectAttributesPassBringsEveryValueBack;
using attributelines::Lines;
using attributelines::operator+;

// The part of the expected list that comes ahead of the world attributes in the screen scene row,
// joined to them with operator+. A line gives an attribute's name, its class and its default.
// "Load" shows "-" because it holds no value, and its "in" is the port.
Lines screenLines() {
  return {"Name QKAttributeString \"\"",
          "Load QKAttribute - in",
          "Key QKAttributeString \"\"",
          "Banner Ad QKAttributeStringList \"\"",
          "Enable Banner Ad QKAttributeBool false",
          "Interstitial Ad QKAttributeStringList \"\"",
          "Enable Interstitial Ad QKAttributeBool false",
          "Banner Ad Freq. QKAttributeFloat 1",
          "Interstitial Ad Freq. QKAttributeFloat 1",
          "Music QKAttributeSound -",
          "Loop Music QKAttributeBool true",
          "Stop BGM on Death QKAttributeBool false",
          "Background Scene QKAttributeStringList \"\"",
          "Idle Animation Loop QKAttributeBool false",
          "Open Animation Frames QKAttributeInt 40",
          "Idle Animation Frames QKAttributeInt 40",
          "Close Animation Frames QKAttributeInt 0",
          "Muted QKAttributeBool false"};
}

// One row per model kind. All three GameplayKind tests read the same row, so a new kind needs only
// a class name and its full attribute list.
struct GameplayKindCase {
  const char* className;
  Lines attributes;
};

// googletest finds this overload through the argument's namespace, so it must stay beside the
// struct. Failure messages then show the class name instead of the raw bytes of the row.
void PrintTo(const GameplayKindCase& kind, std::ostream* out) { *out << kind.className; }

// The lines are compared as exact text and in order. A changed name, default or position in a
// model must be repeated here letter for letter, including unusual spellings, because packs find
// attributes by these names.
std::vector<GameplayKindCase> gameplayKinds() {
  return {
      {"QKModelScreenScene", screenLines() +
                                 Lines{
                                     "Gravity QKAttributePoint (0,-50)",
                                     "Time Warp QKAttributeFloat 1",
                                     "Game Speed Min QKAttributeFloat 0",
                                     "Game Speed Max QKAttributeFloat 0",
                                     "Speed Increase QKAttributeFloat 0",
                                     "Friction QKAttributeFloat 0",
                                     "Velocity Drag QKAttributeFloat 1",
                                     "Bounce QKAttributeFloat 0",
                                     "Score Multiplier QKAttributeFloat 1",
                                     "Game Direction QKAttributeFloat 0",
                                     "Camera Smooth QKAttributeFloat 0.2",
                                     "Align Camera Borders QKAttributeBool false",
                                     "Back Deletion Threshold QKAttributeFloat 300",
                                     "Sides Deletion Threshold QKAttributeFloat 550",
                                     "Object Frame Rect QKAttributeRect (0,0,1,1)",
                                     "Object Frame State 1 QKAttributeFrameEdgeState 0",
                                     "Object Frame State 2 QKAttributeFrameEdgeState 0",
                                     "Object Frame State 3 QKAttributeFrameEdgeState 0",
                                     "Object Frame State 4 QKAttributeFrameEdgeState 0",
                                 }},
      {"QKModelComponentHealth",
       {"Name QKAttributeString \"Health\"", "Taking Damage Anim. QKAttributeAnimation -",
        "Taking Damage Sound QKAttributeSound -", "Death Delay QKAttributeFloat 0", "Health QKAttributeFloat 1",
        "Lives QKAttributeFloat 1"}},
      {"QKModelComponentCharacterGameplaySettings",
       {
           "Name QKAttributeString \"Character Gameplay Settings\"",
           "Max Speed QKAttributePoint (27,0)",
           "Bounce Force QKAttributePoint (0,50)",
           "Jump Force QKAttributePoint (0,0)",
           "Jump Timeout QKAttributeFloat 0.25",
           "Jump Counter QKAttributeFloat 0",
           "Ground Threshold QKAttributeFloat 0.01",
           "Jump From Ground QKAttributeBool false",
           "Left Lean Force QKAttributeFloat 0",
           "Right Lean Force QKAttributeFloat 0",
           "Platform Friction QKAttributeFloat 0",
           "Rotation Drag QKAttributeFloat 1",
           "Air Drag QKAttributePoint (1,1)",
           "Direct Movement QKAttributeBool false",
           "Forced Movement QKAttributeBool true",
           "Fixed Rotation QKAttributeBool false",
           "Image Direction QKAttributeBool false",
       }},
      {"QKModelComponentCharacterIcon",
       {"Name QKAttributeString \"Character Icon\"", "Regular Icon QKAttributeAnimation -",
        "Locked Icon QKAttributeAnimation -", "Selected Icon QKAttributeAnimation -"}},
      {"QKModelComponentDamage",
       {"Name QKAttributeString \"Damage\"", "Damage QKAttributeFloat 1", "Damage delay QKAttributeFloat 0"}},
      {"QKModelComponentDeletionThreshold",
       {"Name QKAttributeString \"Object Deletion Threshold\"", "Back Deletion Threshold QKAttributeFloat 300",
        "Sides Deletion Threshold QKAttributeFloat 550"}},
      {"QKModelComponentForcedMovement",
       {"Name QKAttributeString \"Forced Movement\"", "Froce Min QKAttributeFloat 3", "Force Max QKAttributeFloat 10",
        "Force Increase QKAttributeFloat 0.1"}},
      {"QKModelComponentWakeup",
       {"Name QKAttributeString \"Wake Up\"", "Wake Up QKAttributeStringList \"\"",
        "Wakeup Distance QKAttributeFloat 0", "Sleep QKAttributeStringList \"\"", "Sleep Distance QKAttributeFloat 0"}},
      {"QKModelComponentScore",
       {"Name QKAttributeString \"Score\"", "Reset Coins QKAttributeBool false", "Reset Points QKAttributeBool false",
        "Reset Distance QKAttributeBool false"}},
  };
}

class GameplayKind : public DataLayerTest, public ::testing::WithParamInterface<GameplayKindCase> {
 protected:
  // Looks up the factory registered under the class name and calls it. The name must be
  // registered, because the result of find is used without comparing it to the end.
  static std::shared_ptr<QKModel> make(const std::string& className) {
    return controller()->registry().find(className)->second();
  }
};

// One comparison of the whole list covers the number, order and content of the attributes. The
// override flag is checked separately for each attribute, with its name in the message so a
// failure can be traced.
TEST_P(GameplayKind, NewModelListsItsAttributesInOrderWithTheirDefaults) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  EXPECT_EQ(describeAll(*model), GetParam().attributes);
  for (const QKBaseAttribute* attribute : model->attributes()) {
    EXPECT_FALSE(attribute->overrideAllowed()) << attribute->name();
  }
}

// The class name is compared as well as the list, since a clone made as some other kind with
// similar attributes should not pass.
TEST_P(GameplayKind, CopyListsTheSameAttributes) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  std::shared_ptr<QKModel> copy = model->clone(false, false);
  EXPECT_STREQ(copy->className(), GetParam().className);
  EXPECT_EQ(describeAll(*copy), GetParam().attributes);
}

// Two models come from the same factory, one as the source and one as the receiver. What is found
// in the receiver therefore cannot be something left over in the source.
TEST_P(GameplayKind, AttributesPassBringsEveryValueBack) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  std::shared_ptr<QKModel> loaded = make(GetParam().className);
  expectAttributesPassBringsEveryValueBack(*model, *loaded, GetParam().attributes);
}

// The class name becomes the last part of the test name. That works because these names are unique
// and hold only letters, which googletest accepts.
INSTANTIATE_TEST_SUITE_P(GameplayKinds, GameplayKind, ::testing::ValuesIn(gameplayKinds()),
                         [](const auto& info) { return std::string(info.param.className); });

// --- what the components answer ---------------------------------------------------------------------

class GameplayComponents : public DataLayerTest {};

// The table above lists this attribute as "Froce Min", so an entry called "Force Min" matches
// nothing. The minimum stays at its default 3 although the pack offers 7.5.
TEST_F(GameplayComponents, AForcedMovementEntryUnderAnyOtherNameIsIgnored) {
  auto forced = QKModelComponentForcedMovement::create();
  // "Force Min" is given a key like the others, so the entry really is part of the pack and it is
  // the attribute's name that decides the outcome.
  useKeys({"id", "Force Min", "Force Increase", "value"});
  msgpack::zone zone;
  QKPackedMap value(zone);
  value.addFloat("value", 7.5f);
  QKPackedMap pack(zone);
  // The pack repeats the component's own id, because unpacking takes over the id it finds.
  pack.addUInt("id", forced->id());
  pack.addMap("Force Min", value);  // the spelling the kind does not use
  pack.addMap("Force Increase", value);
  PackWire wire;
  forced->unpackAttributes(wire.received(pack));
  EXPECT_EQ(forced->forceMin(), 3.0f);
  EXPECT_EQ(forced->forceMax(), 10.0f);
  // This is the control: the same value map under a matching name does arrive, so the pack was
  // read and the unchanged minimum is not the result of a skipped read.
  EXPECT_EQ(forced->forceIncrease(), 7.5f);
}

// The first two calls pass the defaults, 1 and 0, and must stay silent. The next two pass 4 and
// 0.5, and each must give exactly one event, in the order of the calls.
TEST_F(GameplayComponents, SetDamageNotifiesOnlyANewValue) {
  auto damage = QKModelComponentDamage::create();
  RecordingConsumer consumer;
  damage->addConsumer(&consumer);
  damage->setDamage(1);
  damage->setDamageDelay(0.0f);
  EXPECT_TRUE(consumer.events.empty());
  damage->setDamage(4);
  damage->setDamageDelay(0.5f);
  EXPECT_EQ(consumer.events,
            (std::vector<std::string>{"attributeChanged Damage 0", "attributeChanged Damage delay 0"}));
  EXPECT_EQ(damage->damage(), 4);
  EXPECT_EQ(damage->damageDelay(), 0.5f);
  // The consumer is declared after the component and so is destroyed before it. Removing it here
  // keeps the component from holding a pointer to a dead object.
  damage->removeConsumer(&consumer);
}

// The attribute holds a float while the accessor gives a whole number. A negative value tells the
// ways of converting apart: -2.9 cut toward zero is -2, while rounding or flooring would give -3.
TEST_F(GameplayComponents, DamageIsReadAsAWholeNumberTowardZero) {
  auto damage = QKModelComponentDamage::create();
  setByText(*damage->findAttribute("Damage"), "-2.9");
  EXPECT_EQ(damage->damage(), -2);
}

// The attribute to switch on and what each of the three accessors must then answer.
struct ScoreFlagsCase {
  const char* label;
  const char* flagName;
  bool coins, points, distance;
};

class ScoreFlags : public DataLayerTest, public ::testing::WithParamInterface<ScoreFlagsCase> {};

// All three flags are false in a new component, and only the named one is set. An accessor that
// read a neighbour's attribute would give a wrong answer in at least one row.
TEST_P(ScoreFlags, EachFlagIsReadFromItsOwnAttribute) {
  auto score = QKModelComponentScore::create();
  setByText(*score->findAttribute(GetParam().flagName), "1");
  EXPECT_EQ(score->resetCoins(), GetParam().coins);
  EXPECT_EQ(score->resetPoints(), GetParam().points);
  EXPECT_EQ(score->resetDistance(), GetParam().distance);
}

// Exactly one expected answer is true per row, on the diagonal, so each accessor is seen giving
// both true and false.
INSTANTIATE_TEST_SUITE_P(GameplayComponents, ScoreFlags,
                         ::testing::Values(ScoreFlagsCase{"coins", "Reset Coins", true, false, false},
                                           ScoreFlagsCase{"points", "Reset Points", false, true, false},
                                           ScoreFlagsCase{"distance", "Reset Distance", false, false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The references travel in the connections pass and are resolved against the loaded project.
TEST_F(GameplayComponents, IconsAndTheDamageAnimationAndSoundComeBackFromTheProjectPacks) {
  // Four separate animations are used, one for each animation reference, so that two references
  // swapped on the way would show up as wrong ids.
  auto animations = std::vector<std::shared_ptr<QKModelAnimation>>{
      controller()->createModel<QKModelAnimation>(), controller()->createModel<QKModelAnimation>(),
      controller()->createModel<QKModelAnimation>(), controller()->createModel<QKModelAnimation>()};
  auto sound = controller()->createModel<QKModelSound>();
  auto icon = controller()->createModel<QKModelComponentCharacterIcon>();
  auto health = controller()->createModel<QKModelComponentHealth>();
  icon->findAttributeOfType<QKAttributeAnimation>("Regular Icon")->setReferencedModel(animations[0], true);
  icon->findAttributeOfType<QKAttributeAnimation>("Locked Icon")->setReferencedModel(animations[1], true);
  icon->findAttributeOfType<QKAttributeAnimation>("Selected Icon")->setReferencedModel(animations[2], true);
  health->findAttributeOfType<QKAttributeAnimation>("Taking Damage Anim.")->setReferencedModel(animations[3], true);
  health->findAttributeOfType<QKAttributeSound>("Taking Damage Sound")->setReferencedModel(sound, true);
  // The ids are noted while the models are still held, since the pointers are dropped before
  // loading and the ids are the only link to the loaded models.
  const std::uint32_t ids[] = {animations[0]->id(), animations[1]->id(), animations[2]->id(), animations[3]->id(),
                               sound->id()};
  const std::uint32_t iconId = icon->id();
  const std::uint32_t healthId = health->id();
  // Dropping every local pointer leaves the test holding none of the models it built, so the
  // checks below work only on what the controller returns after the load.
  animations.clear();
  sound.reset();
  icon.reset();
  health.reset();

  ProjectPacks packs;
  packs.write();
  // A failed load ends the test here, as the lookups that follow would have nothing meaningful to
  // find.
  ASSERT_TRUE(packs.load());
  auto loadedIcon = controller()->getModel<QKModelComponentCharacterIcon>(iconId);
  auto loadedHealth = controller()->getModel<QKModelComponentHealth>(healthId);
  ASSERT_TRUE(loadedIcon && loadedHealth);
  // The references are checked for null before their ids are read. An unresolved one then fails
  // the test instead of crashing it.
  ASSERT_TRUE(loadedIcon->regularIcon() && loadedIcon->lockedIcon() && loadedIcon->selectedIcon());
  // The ids were stored in the order regular, locked, selected, damage animation, sound, and the
  // checks follow that order.
  EXPECT_EQ(loadedIcon->regularIcon()->id(), ids[0]);
  EXPECT_EQ(loadedIcon->lockedIcon()->id(), ids[1]);
  EXPECT_EQ(loadedIcon->selectedIcon()->id(), ids[2]);
  ASSERT_TRUE(loadedHealth->takingDamageAnimation() && loadedHealth->takingDamageSound());
  EXPECT_EQ(loadedHealth->takingDamageAnimation()->id(), ids[3]);
  EXPECT_EQ(loadedHealth->takingDamageSound()->id(), ids[4]);
}

}  // namespace
