// Buttons: the interval rule, the emulated touch, the port named after the button (and the
// names it cannot take), the kinds that rename inherited attributes, and the economy buttons
// and character selector with their id readings.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/QKAnimationCurve.h"
#include "model/QKPackedMap.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "support/AttributeText.h"
#include "support/LogCapture.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// Checks button models by setting attributes from text, reading them back through the typed
// accessors, and repeating that on clones and on models reloaded from packed data. The reload
// helper packs attributes and connections separately, empties the controller and rebuilds the
// models in two passes, so a reference can point to a model that comes later in the list. The
// interval tests step a button through simulated builds, and the copy tests change the original
// after cloning to show that the two share no settings.
class Buttons : public DataLayerTest {
 protected:
  // The models written in both passes and read back into new models made by class name, the
  // way the load sequence reads a package. The test port model is made by hand: it has no
  // registry entry.
  std::vector<std::shared_ptr<QKModel>> reload(const std::vector<std::shared_ptr<QKModel>>& models) {
    // Every model has to register its key names before the first one is packed, because the key
    // table is fixed by the next statement.
    for (const std::shared_ptr<QKModel>& model : models) model->registerKeys();
    useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
    // Both lists run parallel to the models: entry i belongs to model i, and the loops below
    // depend on that.
    std::vector<QKPackedMap> attributes;
    std::vector<QKPackedMap> connections;
    for (const std::shared_ptr<QKModel>& model : models) {
      attributes.emplace_back(zone_);
      model->packAttributes(attributes.back());
      connections.emplace_back(zone_);
      model->packConnections(connections.back());
    }
    // Emptied only after everything is packed, so that the controller holds nothing but the
    // rebuilt models when the connections are read.
    controller()->clear();
    std::vector<std::shared_ptr<QKModel>> loaded;
    for (std::size_t i = 0; i < models.size(); ++i) {
      std::string className = models[i]->className();
      std::shared_ptr<QKModel> model = className == QKTestPortModel::kClassName
                                           ? makeModel<QKTestPortModel>()
                                           : controller()->registry().find(className)->second();
      // The attributes are read before the model is added, so the controller receives it with its
      // stored values already in place.
      model->unpackAttributes(wire_.received(attributes[i]));
      controller()->addModel(model, QKModel::kAppend);
      loaded.push_back(model);
    }
    // A separate pass, because connections may lead forward. In the port test the button is entry
    // 0 and its target entry 1, so reading the button's connections in the loop above would come
    // before the target exists.
    for (std::size_t i = 0; i < models.size(); ++i) loaded[i]->unpackConnections(wire_.received(connections[i]));
    return loaded;
  }

 private:
  // Holds the memory of the packed maps. As a member of the fixture it outlives the maps that
  // reload creates.
  msgpack::zone zone_;
  PackWire wire_;
};

// --- the interval rule --------------------------------------------------------------------------

struct IntervalCase {
  const char* name;
  // Given as text and set through the attribute, so fractions can be tested as they would be
  // stored.
  const char* interval;
  bool hideForInterval;
  // One entry for each simulated build. The length of the list also decides how many builds the
  // test runs.
  std::vector<bool> shownInBuilds;
};

// An interval of "2" covers the first two builds, and the flag decides whether the button shows or
// hides in them. Fractions are cut off: "1.9" counts as 1 and covers one build, while "0.9" counts
// as 0, which means no interval at all. In the last row the hide flag has no effect for that
// reason.
const IntervalCase kIntervalCases[] = {
    {"ShowsInTheFirstBuildsOnly", "2", false, {true, true, false, false}},
    {"HidesInTheFirstBuildsOnly", "2", true, {false, false, true, true}},
    {"FractionBelowOneTruncatesToNoInterval", "0.9", false, {true, true, true}},
    {"FractionAboveOneTruncates", "1.9", false, {true, false, false}},
    {"NoIntervalAlwaysShows", "0", true, {true, true, true}},
};

class IntervalRule : public Buttons, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalRule, ShowsByTheBuildsSinceTheReset) {
  auto button = QKModelObjectButton::create();
  setByText(attribute(*button, "Interval"), GetParam().interval);
  setByText(attribute(*button, "Hide For Interval"), GetParam().hideForInterval ? "1" : "0");
  // Starts the counter from the interval, so the attribute has to be set beforehand.
  button->resetIntervalCounter();
  std::vector<bool> shown;
  for (std::size_t build = 0; build < GetParam().shownInBuilds.size(); ++build) {
    // A build counts itself before the button is asked. With the interval "2", the first two
    // passes are inside it and the third is the first outside.
    button->decrementIntervalCounter();
    shown.push_back(button->intervalAllowsShow());
  }
  EXPECT_EQ(shown, GetParam().shownInBuilds);
}

INSTANTIATE_TEST_SUITE_P(Buttons, IntervalRule, ::testing::ValuesIn(kIntervalCases),
                         [](const ::testing::TestParamInfo<IntervalCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Buttons, DoneFlagHidesUntilTheNextBuildOrReset) {
  auto button = QKModelObjectButton::create();
  // An interval of 5 keeps the button shown through the few builds of this test, so only the done
  // flag can hide it.
  setByText(attribute(*button, "Interval"), "5");
  button->resetIntervalCounter();
  button->setIntervalDone();
  EXPECT_FALSE(button->intervalAllowsShow());
  // Counting a build also clears the done flag, so the button comes back while its interval is
  // still running.
  button->decrementIntervalCounter();
  EXPECT_TRUE(button->intervalAllowsShow());
  button->setIntervalDone();
  // The reset is the second way to clear the flag. It was set again just before, so this result
  // does not depend on the build counted earlier.
  button->resetIntervalCounter();
  EXPECT_TRUE(button->intervalAllowsShow());
  // Even without an interval the flag hides the button.
  auto plain = QKModelObjectButton::create();
  plain->setIntervalDone();
  EXPECT_FALSE(plain->intervalAllowsShow());
}

TEST_F(Buttons, CounterHeldAtTheLowestIntAfterAnInfiniteInterval) {
  auto button = QKModelObjectButton::create();
  setByText(attribute(*button, "Hide For Interval"), "1");
  // A pack stores values as they come, below the minimum of 0 included.
  attribute<QKAttributeFloat>(*button, "Interval").setMinimum(-1e30f);
  // The value is far below the lowest int, -2147483648, so it cannot be converted to a counter as
  // it stands.
  setByText(attribute(*button, "Interval"), "-1e30");
  button->resetIntervalCounter();
  // A counter already at the lowest int has no room below it, so counting one more build must not
  // subtract from it.
  button->decrementIntervalCounter();
  EXPECT_TRUE(button->intervalAllowsShow());  // an interval below 1 is none
}

TEST_F(Buttons, TouchEmulationCountsFromOneHalfWithItsCurve) {
  auto button = QKModelObjectButton::create();
  setByText(attribute(*button, "Touch Emulation"), "0.4");
  std::unique_ptr<QKAnimationCurve> curve = QKAnimationCurve::newDefaultCurve();
  // The points are given as value and time: 0 at time 0 and 0.2 at time 1. Linear interpolation
  // gives 0.1 at time 0.5.
  curve->addPoint(0.0f, 0.0f, false);
  curve->addPoint(0.2f, 1.0f, false);
  curve->setInterpolation(QKAnimationCurve::kInterpolationLinear);
  // release hands over the raw pointer, so the local unique_ptr no longer deletes the curve. The 2
  // is the index under which the curve is filed and later asked for.
  attribute(*button, "Touch Emulation").addAnimationCurve({curve.release()}, 2);
  EXPECT_FALSE(button->touchEmulationAt(0.0f, 2));
  // The sum is exactly one half, so the limit itself counts as a touch. At time 0 the sum is only
  // 0.4, and index 1 has no curve to add to the 0.4.
  EXPECT_TRUE(button->touchEmulationAt(0.5f, 2));  // 0.4 + 0.1
  EXPECT_FALSE(button->touchEmulationAt(0.5f, 1));
}

// --- the port -----------------------------------------------------------------------------------

TEST_F(Buttons, PortTakesTheLoadedNameAndItsConnection) {
  // The name differs from the port's default, "Navigation Button", so the check after loading
  // shows that the port took it over.
  auto button = makeModel<QKModelObjectButton>("Play");
  auto target = makeModel<QKTestPortModel>();
  button->outputPort()->connect(target->input(), true);
  controller()->addModel(button, QKModel::kAppend);
  controller()->addModel(target, QKModel::kAppend);
  EXPECT_EQ(QKModelObjectButton::create()->outputPort()->name(), "Navigation Button");

  std::vector<std::shared_ptr<QKModel>> loaded = reload({button, target});
  auto loadedButton = modelCastExact<QKModelObjectButton>(loaded[0]);
  auto loadedTarget = modelCastExact<QKTestPortModel>(loaded[1]);
  ASSERT_NE(loadedButton->outputPort(), nullptr);
  EXPECT_EQ(loadedButton->outputPort()->name(), "Play");
  // The port must lead to the input of the rebuilt target. The old target's input would be a
  // different pointer.
  EXPECT_EQ(loadedButton->outputPort()->connections(), (std::vector<QKBaseAttribute*>{loadedTarget->input()}));
}

TEST_F(Buttons, NameOfAnotherAttributeLeavesThePortAsItWas) {
  // Each of these is the name of an attribute that the button already has. A port renamed to it
  // would leave two attributes under one name.
  for (const char* clash : {"Action", "Name", "Image"}) {
    auto button = QKModelObjectButton::create();
    // A value other than the default, so that an \"Action\" overwritten or hidden by the port
    // would show after loading.
    setByText(attribute(*button, "Action"), "kBackButton");
    button->setName(clash);
    LogCapture log;
    std::vector<std::shared_ptr<QKModel>> loaded;
    // The assignment sits inside the macro, so an exception on a clashing name is reported as a
    // failure with that name, and the checks below have loaded models to work on.
    ASSERT_NO_THROW(loaded = reload({button})) << clash;
    auto loadedButton = modelCastExact<QKModelObjectButton>(loaded[0]);
    EXPECT_EQ(loadedButton->name(), clash);
    EXPECT_EQ(loadedButton->outputPort()->name(), "Navigation Button") << clash;
    EXPECT_EQ(loadedButton->action(), "kBackButton") << clash;
    EXPECT_TRUE(log.containsFragment("keeps the name \"Navigation Button\"")) << clash;

    // A copy still finds the port, and not the attribute whose name the button bears.
    auto copy = modelCastExact<QKModelObjectButton>(loadedButton->clone(false, false));
    ASSERT_NE(copy->outputPort(), nullptr);
    EXPECT_EQ(copy->outputPort()->name(), "Navigation Button");
    EXPECT_EQ(copy->outputPort()->connectionKind(), kConnectionOutput);
  }
}

TEST_F(Buttons, CopyFindsThePortAlsoAfterARename) {
  auto button = QKModelObjectButton::create();
  // Renaming in memory leaves the port's name alone, as the check below shows; it is the load that
  // gives the port the button's name. The copy must therefore not look for its port under the name
  // \"Continue\".
  button->setName("Continue");
  auto copy = modelCastExact<QKModelObjectButton>(button->clone(false, false));
  ASSERT_NE(copy->outputPort(), nullptr);
  EXPECT_EQ(copy->outputPort()->name(), "Navigation Button");
  // The copy has a port of its own. Sharing the original's would tie the navigation of the two
  // buttons together.
  EXPECT_NE(copy->outputPort(), button->outputPort());
}

TEST_F(Buttons, CopyKeepsItsSettingsAndStartsItsCounterAfresh) {
  auto button = QKModelObjectButton::create();
  setByText(attribute(*button, "Interval"), "1");
  setByText(attribute(*button, "Hide For Interval"), "1");
  setByText(attribute(*button, "Block Touch"), "0");
  setByText(attribute(*button, "Keyboard Key"), "32");
  setByText(attribute(*button, "Back To"), "Menu");
  button->resetIntervalCounter();
  // Leaves the original with a running counter and the done flag set, two pieces of state that the
  // copy must not take over.
  button->setIntervalDone();
  auto copy = modelCastExact<QKModelObjectButton>(button->clone(false, false));
  // Changed after cloning: a copy that still read the original's attributes would now answer false
  // and 13.
  setByText(attribute(*button, "Hide For Interval"), "0");
  setByText(attribute(*button, "Keyboard Key"), "13");

  EXPECT_TRUE(copy->hideForInterval());
  EXPECT_EQ(copy->interval(), 1.0f);
  EXPECT_FALSE(copy->blockTouch());
  EXPECT_EQ(copy->keyboardKey(), 32);
  EXPECT_EQ(copy->backTo(), "Menu");
  // Counter 0, not done: with "Hide For Interval" the button waits for its first build.
  EXPECT_FALSE(copy->intervalAllowsShow());
  // The copy's counter falls from 0 to below 0, which is outside the interval, so a button that
  // hides during it now shows.
  copy->decrementIntervalCounter();
  EXPECT_TRUE(copy->intervalAllowsShow());
}

TEST_F(Buttons, SoundsAndImagesComeBackThroughTheConnectionsPass) {
  auto button = QKModelObjectButtonSoundControl::create();
  auto on = QKModelSpriteContainer::create();
  auto off = QKModelSpriteContainer::create();
  auto click = QKModelSound::create();
  auto release = QKModelSound::create();
  // Set through the inherited setter, although this kind no longer has an attribute called
  // "Image". The setter has to reach the renamed one.
  button->setImage(on);
  attribute<QKAttributeSprite>(*button, "Sound is OFF").setSprite(off, true);
  attribute<QKAttributeSound>(*button, "Click Sound").setReferencedModel(click, true);
  attribute<QKAttributeSound>(*button, "Release Sound").setReferencedModel(release, true);
  // The models were made without the controller, so they are added here, the referenced ones
  // included, as the loaded counterparts will be.
  for (const std::shared_ptr<QKModel>& model : std::vector<std::shared_ptr<QKModel>>{button, on, off, click, release}) {
    controller()->addModel(model, QKModel::kAppend);
  }

  // The order of this list fixes the indexes used below: entry 1 is the image, 2 the one for sound
  // off, 3 the click and 4 the release sound.
  std::vector<std::shared_ptr<QKModel>> loaded = reload({button, on, off, click, release});
  auto loadedButton = modelCastExact<QKModelObjectButtonSoundControl>(loaded[0]);
  EXPECT_EQ(loadedButton->displaySprite(), loaded[1]);
  EXPECT_EQ(loadedButton->imageSelected(), loaded[2]);
  EXPECT_EQ(loadedButton->clickSound(), loaded[3]);
  EXPECT_EQ(loadedButton->releaseSound(), loaded[4]);
}

// --- kinds that rename inherited attributes -----------------------------------------------------

TEST_F(Buttons, RenamedAttributesServeTheirAccessorsOnCopiesToo) {
  auto facebook = QKModelObjectButtonFacebook::create();
  setByText(attribute(*facebook, "Facebook URL"), "https://example.org/page");
  setByText(attribute(*facebook, "Facebook ID"), "1234");
  auto sound = QKModelObjectButtonSoundControl::create();
  auto on = QKModelSpriteContainer::create();
  auto off = QKModelSpriteContainer::create();
  sound->setImage(on);
  attribute<QKAttributeSprite>(*sound, "Sound is OFF").setSprite(off, true);

  // Runs the same checks on the original and on a copy. A clone has to find the attributes under
  // their new names, which an accessor bound only to the old name would miss.
  for (const auto& model : {facebook, modelCastExact<QKModelObjectButtonFacebook>(facebook->clone(false, false))}) {
    EXPECT_EQ(model->url(), "https://example.org/page");
    EXPECT_EQ(model->facebookId(), "1234");
    // The attribute was renamed and not duplicated, so looking it up by the inherited name finds
    // nothing.
    EXPECT_FALSE(model->hasAttribute("URL"));
  }
  for (const auto& model : {sound, modelCastExact<QKModelObjectButtonSoundControl>(sound->clone(false, false))}) {
    EXPECT_EQ(model->displaySprite(), on);
    EXPECT_EQ(model->imageSelected(), off);
    EXPECT_FALSE(model->hasAttribute("Image"));
    EXPECT_FALSE(model->hasAttribute("Image Selected"));
  }
  // This kind comes with its action already set and needs no input from the user for it.
  EXPECT_EQ(QKModelObjectButtonSwitch::create()->action(), "kInputControllerActionButton");
}

// --- power-up and purchase buttons ----------------------------------------------------------------

struct IdTextCase {
  const char* name;
  const char* text;
  std::uint32_t id;
};

// Blanks in front are skipped and reading stops at the first character that is not a digit, so
// "42abc" gives 42 and "4 2" gives 4. A text without a leading number gives 0, which cannot be
// told apart from a stored "0".
const IdTextCase kIdTextCases[] = {
    {"Digits", "42", 42},        {"LeadingBlanks", "   42", 42}, {"TrailingLetters", "42abc", 42},
    {"StopsAtABlank", "4 2", 4}, {"LettersOnly", "abc", 0},      {"Empty", "", 0},
};

class DecimalIdText : public Buttons, public ::testing::WithParamInterface<IdTextCase> {};

TEST_P(DecimalIdText, ReadsAsAStreamReadsAnUnsignedNumber) {
  auto powerup = QKModelObjectButtonPowerup::create();
  auto purchase = QKModelObjectButtonPurchase::create();
  auto selector = QKModelObjectCharacterSelector::create();
  // Three classes read an id from text, two of them from an attribute of the same name. The same
  // table runs against each, so they must agree on every odd input.
  setByText(attribute(*powerup, "Powerup Selection"), GetParam().text);
  setByText(attribute(*purchase, "Powerup Selection"), GetParam().text);
  setByText(attribute(*selector, "Label Name"), GetParam().text);
  EXPECT_EQ(powerup->powerupSelectionId(), GetParam().id);
  EXPECT_EQ(purchase->powerupSelectionId(), GetParam().id);
  EXPECT_EQ(selector->labelNameFontId(), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DecimalIdText, ::testing::ValuesIn(kIdTextCases),
                         [](const ::testing::TestParamInfo<IdTextCase>& info) { return std::string(info.param.name); });

TEST_F(Buttons, LayeringIsAboveOnlyForTheExactWord) {
  auto powerup = QKModelObjectButtonPowerup::create();
  EXPECT_FALSE(powerup->layeringAboveCharacter());
  setByText(attribute(*powerup, "Layering"), "kAboveCharacter");
  EXPECT_TRUE(powerup->layeringAboveCharacter());
  // A single blank at the end is enough to fail the match: the text is compared as a whole and is
  // not trimmed. Any other text counts as not above.
  setByText(attribute(*powerup, "Layering"), "kAboveCharacter ");
  EXPECT_FALSE(powerup->layeringAboveCharacter());
}

TEST_F(Buttons, PowerupButtonReadsItsSettingsAndCopiesKeepThem) {
  auto powerup = QKModelObjectButtonPowerup::create();
  // This kind has no "Action" attribute, yet action() still answers: it returns the text of the
  // power-up selection, "17" for the copy below.
  EXPECT_FALSE(powerup->hasAttribute("Action"));
  setByText(attribute(*powerup, "Powerup Selection"), "17");
  setByText(attribute(*powerup, "Force Action on Press"), "1");
  setByText(attribute(*powerup, "Visibility Threshold"), "2");
  setByText(attribute(*powerup, "Label Offset"), "{10,-20}");
  setByText(attribute(*powerup, "Label Scale"), "0.75");
  setByText(attribute(*powerup, "Label Vertical Spacing"), "40");
  setByText(attribute(*powerup, "Unlimited Use"), "1");
  setByText(attribute(*powerup, "Max Refill"), "5");
  setByText(attribute(*powerup, "Refill Timeout"), "30");
  setByText(attribute(*powerup, "Refill At Start"), "1");
  auto copy = modelCastExact<QKModelObjectButtonPowerup>(powerup->clone(false, false));
  // Both changes come after the clone. The copy must keep 17 and 5 while the original answers 18
  // and 6.
  setByText(attribute(*powerup, "Powerup Selection"), "18");
  setByText(attribute(*powerup, "Max Refill"), "6");

  EXPECT_EQ(copy->powerupSelectionId(), 17u);
  EXPECT_EQ(copy->action(), "17");
  EXPECT_TRUE(copy->forceActionOnPress());
  EXPECT_EQ(copy->visibilityThreshold(), 2.0f);
  EXPECT_EQ(copy->labelOffset(), engine::Vec2(10.0f, -20.0f));
  EXPECT_EQ(copy->labelScale(), 0.75f);
  EXPECT_EQ(copy->labelVerticalSpacing(), 40.0f);
  EXPECT_TRUE(copy->unlimitedUse());
  EXPECT_EQ(copy->maxRefill(), 5.0f);
  EXPECT_EQ(copy->refillTimeout(), 30.0f);
  EXPECT_TRUE(copy->refillAtStart());
  EXPECT_EQ(powerup->powerupSelectionId(), 18u);
  EXPECT_EQ(powerup->maxRefill(), 6.0f);
}

TEST_F(Buttons, PurchaseButtonReadsItsSettingsAndCopiesKeepThem) {
  auto purchase = QKModelObjectButtonPurchase::create();
  auto done = QKModelSound::create();
  EXPECT_FALSE(purchase->hasAttribute("Action"));
  setByText(attribute(*purchase, "Powerup Selection"), "9");
  setByText(attribute(*purchase, "Type"), "kPurchasePowerup");
  setByText(attribute(*purchase, "Visibility Threshold"), "1.5");
  setByText(attribute(*purchase, "Buy And Use"), "1");
  setByText(attribute(*purchase, "Quantity"), "3");
  setByText(attribute(*purchase, "Purchase Method"), "kInGameCurrency");
  setByText(attribute(*purchase, "Price"), "250");
  setByText(attribute(*purchase, "One Time Purchase"), "kPerGamePurchase");
  setByText(attribute(*purchase, "Store Identifier"), "com.example.coins");
  attribute<QKAttributeSound>(*purchase, "Purchase Complete").setReferencedModel(done, true);
  // Kept as a string of its own, so the later change to \"Type\" on the original cannot alter it
  // before it is compared.
  std::string type = purchase->purchaseTypeString();
  auto copy = modelCastExact<QKModelObjectButtonPurchase>(purchase->clone(false, false));
  setByText(attribute(*purchase, "Type"), "kPurchaseRemoveAds");
  setByText(attribute(*purchase, "Powerup Selection"), "10");

  EXPECT_EQ(type, "kPurchasePowerup");
  EXPECT_EQ(copy->powerupSelectionId(), 9u);
  EXPECT_EQ(copy->purchaseTypeString(), "kPurchasePowerup");
  EXPECT_EQ(copy->visibilityThreshold(), 1.5f);
  EXPECT_TRUE(copy->buyAndUse());
  EXPECT_EQ(copy->quantity(), 3.0f);
  EXPECT_EQ(copy->purchaseMethod(), "kInGameCurrency");
  EXPECT_EQ(copy->price(), 250.0f);
  EXPECT_EQ(copy->oneTimePurchase(), "kPerGamePurchase");
  EXPECT_EQ(copy->storeIdentifier(), "com.example.coins");
  // The copy refers to the same sound model as the original. Cloning duplicates the reference, not
  // the sound behind it.
  EXPECT_EQ(copy->purchaseCompleteModel(), done);
  EXPECT_EQ(purchase->purchaseTypeString(), "kPurchaseRemoveAds");
  EXPECT_EQ(purchase->powerupSelectionId(), 10u);
}

TEST_F(Buttons, UnlockButtonAndSelectorReadTheirSettingsAndReferences) {
  auto unlock = QKModelObjectButtonCharacterUnlock::create();
  setByText(attribute(*unlock, "Character"), "1207");
  setByText(attribute(*unlock, "Show When Selected"), "1");
  auto unlockCopy = modelCastExact<QKModelObjectButtonCharacterUnlock>(unlock->clone(false, false));
  setByText(attribute(*unlock, "Character"), "1208");
  // The unlock button hands its character out as text, unlike the power-up id readings above,
  // which turn theirs into a number.
  EXPECT_EQ(unlockCopy->character(), "1207");
  EXPECT_TRUE(unlockCopy->showWhenSelected());

  auto selector = QKModelObjectCharacterSelector::create();
  auto yes = QKModelSound::create();
  auto no = QKModelSound::create();
  // An animation despite the variable's name: it is what the selector's "Unlock Button" attribute
  // refers to.
  auto button = QKModelAnimation::create();
  auto suggestion = QKModelAnimation::create();
  setByText(attribute(*selector, "Label Visibility"), "0");
  setByText(attribute(*selector, "Label Vertical Spacing"), "24");
  setByText(attribute(*selector, "Spread"), "300");
  attribute<QKAttributeSound>(*selector, "Unlock Yes").setReferencedModel(yes, true);
  attribute<QKAttributeSound>(*selector, "Unlock No").setReferencedModel(no, true);
  attribute<QKAttributeAnimation>(*selector, "Unlock Button").setReferencedModel(button, true);
  attribute<QKAttributeAnimation>(*selector, "Unlock Suggestion").setReferencedModel(suggestion, true);
  for (const std::shared_ptr<QKModel>& model :
       std::vector<std::shared_ptr<QKModel>>{selector, yes, no, button, suggestion}) {
    // The four referenced models are added along with the selector, and the reload below packs
    // them too, so its references have something to lead to.
    controller()->addModel(model, QKModel::kAppend);
  }

  std::vector<std::shared_ptr<QKModel>> loaded = reload({selector, yes, no, button, suggestion});
  auto loadedSelector = modelCastExact<QKModelObjectCharacterSelector>(loaded[0]);
  EXPECT_FALSE(loadedSelector->labelVisibility());
  EXPECT_EQ(loadedSelector->labelVerticalSpacing(), 24.0f);
  EXPECT_EQ(loadedSelector->spread(), 300.0f);
  // Two sounds and two animations are told apart by position, so a pair of swapped references
  // would fail here even though the types agree.
  EXPECT_EQ(loadedSelector->unlockYes(), loaded[1]);
  EXPECT_EQ(loadedSelector->unlockNo(), loaded[2]);
  EXPECT_EQ(loadedSelector->unlockButton(), loaded[3]);
  EXPECT_EQ(loadedSelector->unlockSuggestion(), loaded[4]);
}

}  // namespace
