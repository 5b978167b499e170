// Interface objects: the event observer's defaults and its port named after it, the group's
// character count and its clone, the instance that answers for its reference, and the lock
// button's attribute order and scene id.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelResources.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelMovementComponents.h"
#include "support/AttributeText.h"
#include "support/LogCapture.h"
#include "support/ProjectPacks.h"
#include "support/TestModels.h"

namespace {

using InterfaceObjects = DataLayerTest;

// Writes every registered model in its two passes and loads them back; the loaded model of
// the given id.
std::shared_ptr<QKModel> reloaded(std::uint32_t id) {
  // Both passes have to run before the lookup, since the model is fetched from the controller by
  // id once the load is done. A failed load is recorded without stopping here, so the result may
  // be null and callers check it before using it.
  ProjectPacks packs;
  packs.write();
  EXPECT_TRUE(packs.load());
  return QKModelController::getInstance()->getModel(id);
}

// --- event observer -----------------------------------------------------------------------------

TEST_F(InterfaceObjects, EventObserverStartsWithItsDefaultsAndAPortNamedAfterIt) {
  auto observer = QKModelObjectEventObserver::create();
  EXPECT_EQ(observer->limitNumber(), 1000.0f);
  EXPECT_EQ(observer->playsBeforeRedirect(), 1.0f);
  EXPECT_EQ(observer->time(), 1000u);
  EXPECT_TRUE(observer->pauseCurrentWorld());
  EXPECT_EQ(observer->eventType(), "");
  EXPECT_EQ(observer->function(), "");
  EXPECT_EQ(observer->contentSize(3.0f), engine::Size(60.0f, 60.0f));
  QKAttribute* port = observer->connectionAttribute();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->name(), "Event Observer");
  EXPECT_EQ(port->connectionKind(), kConnectionOutput);
  EXPECT_FALSE(port->multiConnection());
  // The port comes last in the attribute order, behind the observer's own settings.
  EXPECT_EQ(attributeNames(*observer).back(), "Event Observer");
}

TEST_F(InterfaceObjects, EventObserverPortTakesTheLoadedNameWithItsConnection) {
  // The editor stores the connection under the observer's name.
  auto observer = makeModel<QKModelObjectEventObserver>("Game Over Jump");
  // `reloaded` writes registered models and looks the result up by id, so an observer built with
  // `makeModel` is added to the controller first. The other tests get this from `createModel`.
  controller()->addModel(observer, QKModel::kAppend);
  auto target = controller()->createModel<QKModelScreen>();
  // Connected before the reload, so that the connection is part of what is written and has to find
  // the renamed port again on load.
  observer->connectionAttribute()->connect(target->findAttribute("Load"), true);

  auto loaded = modelCastExact<QKModelObjectEventObserver>(reloaded(observer->id()));
  ASSERT_NE(loaded, nullptr);
  QKAttribute* port = loaded->connectionAttribute();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->name(), "Game Over Jump");
  ASSERT_EQ(port->connections().size(), 1u);
  // The far end is compared by id and attribute name rather than by pointer, because after a load
  // the connection may lead to another object than the one `target` holds.
  EXPECT_EQ(port->connections()[0]->model()->id(), target->id());
  EXPECT_EQ(port->connections()[0]->name(), "Load");

  auto copy = modelCastExact<QKModelObjectEventObserver>(loaded->clone(false, false));
  ASSERT_NE(copy->connectionAttribute(), nullptr);
  EXPECT_EQ(copy->connectionAttribute()->name(), "Game Over Jump");
  // The clone needs a port of its own. If it kept the pointer to the source's port, connecting the
  // copy would change the loaded observer.
  EXPECT_NE(copy->connectionAttribute(), port);
}

TEST_F(InterfaceObjects, EventObserverNamedAfterAnotherAttributeKeepsItsPortAndLogs) {
  // These names are already taken by attributes of the observer. Renaming the port to one of them
  // would leave two attributes under one name, and a lookup by name could then return the wrong
  // one.
  for (const char* clash : {"Time", "Function", "Name"}) {
    // Each name starts from an empty controller, so the observer of the previous round is not
    // written and loaded again with this one.
    controller()->clear();
    auto observer = controller()->createModel<QKModelObjectEventObserver>();
    // 25 differs from the default of 1000, so the check after the reload shows that the clash did
    // not cost the observer its other loaded values.
    setByText(attribute(*observer, "Limit Number"), "25");
    observer->setName(clash);
    // The capture has to exist before the reload, because the message looked for below is logged
    // while that runs.
    LogCapture log;
    std::shared_ptr<QKModelObjectEventObserver> loaded;
    // `loaded` is declared outside the macro because the assignment runs in a scope of its own
    // inside it.
    ASSERT_NO_THROW(loaded = modelCastExact<QKModelObjectEventObserver>(reloaded(observer->id()))) << clash;
    ASSERT_NE(loaded, nullptr);
    // The clash affects the port alone: the model still takes the loaded name.
    EXPECT_EQ(loaded->name(), clash);
    EXPECT_EQ(loaded->limitNumber(), 25.0f) << clash;
    EXPECT_EQ(loaded->connectionAttribute()->name(), "Event Observer") << clash;
    EXPECT_TRUE(log.containsFragment("keeps the name \"Event Observer\"")) << clash;
    auto copy = modelCastExact<QKModelObjectEventObserver>(loaded->clone(false, false));
    ASSERT_NE(copy->connectionAttribute(), nullptr) << clash;
    // The kind is checked because a name can mislead here. For an observer called "Time", a clone
    // that looked for its port under the observer's name would find the time setting, which is not
    // null but is no output port.
    EXPECT_EQ(copy->connectionAttribute()->connectionKind(), kConnectionOutput) << clash;
  }
}

// --- group --------------------------------------------------------------------------------------

TEST_F(InterfaceObjects, GroupCountsItsCharacterObjectsByExactClass) {
  auto group = QKModelObjectGroup::create();
  auto first = QKModelObjectAssetCharacter::create();
  auto second = QKModelObjectAssetCharacter::create();
  group->addChild(first, true);
  // The unit sits between the two characters, so a count of all children would give 3 instead of
  // 2.
  group->addChild(QKModelObjectAssetUnit::create(), true);
  group->addChild(second, true);
  EXPECT_EQ(group->characterCount(), 2u);
  // `first` is still held by the test after its removal, so the count has to follow the group's
  // list of children and not the lifetime of the character.
  group->removeChild(first, true);
  EXPECT_EQ(group->characterCount(), 1u);
  group->removeAllChildren(true);
  EXPECT_EQ(group->characterCount(), 0u);
}

// One way of cloning the group. `label` becomes the suffix of the test's name, so it must be
// unique and made of characters that googletest accepts there; `deep` is passed on as the first
// argument of `clone`.
struct GroupCloneCase {
  const char* label;
  bool deep;
};

class GroupClone : public InterfaceObjects, public ::testing::WithParamInterface<GroupCloneCase> {};

// A group's clone brings its children like any compound's: cloned when deep, shared otherwise.
TEST_P(GroupClone, BringsTheChildrenAndCountsTheirCharacters) {
  auto group = QKModelObjectGroup::create();
  auto character = QKModelObjectAssetCharacter::create();
  auto unit = QKModelObjectAssetUnit::create();
  group->addChild(character, true);
  group->addChild(unit, true);
  setByText(attribute(*group, "Sort Order"), "gSortAsc");

  auto copy = modelCastExact<QKModelObjectGroup>(group->clone(GetParam().deep, false));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->sortOrder(), "gSortAsc");
  ASSERT_EQ(copy->children().size(), 2u);
  // One of the two children is a character. A clone that copied the count and then raised it again
  // while adding the children would report 2.
  EXPECT_EQ(copy->characterCount(), 1u);
  // Both sides are booleans: for the deep clone the pointers must differ (false == false), for the
  // shallow one they must be the same (true == true).
  EXPECT_EQ(copy->children()[0] == character, !GetParam().deep);
  EXPECT_EQ(copy->children()[1] == unit, !GetParam().deep);
  // The original keeps its children and its count in both cases, so a shallow clone shares the
  // children rather than taking them over.
  EXPECT_EQ(group->children().size(), 2u);
  EXPECT_EQ(group->characterCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(InterfaceObjects, GroupClone,
                         ::testing::Values(GroupCloneCase{"Deep", true}, GroupCloneCase{"Shallow", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- instance -----------------------------------------------------------------------------------

TEST_F(InterfaceObjects, InstanceAnswersForTheUnitItRefersTo) {
  auto instance = controller()->createModel<QKModelObjectInstance>();
  // With no reference set, the instance answers with false, 0 and null instead of failing, so
  // callers need not check the reference first.
  EXPECT_FALSE(instance->hasSpawner());
  EXPECT_EQ(instance->spawnRate(), 0.0f);
  EXPECT_EQ(instance->displaySprite(), nullptr);

  auto unit = controller()->createModel<QKModelObjectAssetUnit>();
  auto spawner = QKModelComponentSpawner::create();
  setByText(attribute(*spawner, "Spawn Rate"), "4");
  // The spawner goes to the unit and the instance gets no child, so the rate of 4 read below can
  // come through the reference alone.
  unit->addChild(spawner, true);
  attributeExactly<QKAttributeObjectAsset>(*instance, "Reference").setReferencedModel(unit, false);
  EXPECT_EQ(instance->reference(), unit);
  EXPECT_TRUE(instance->hasSpawner());
  EXPECT_EQ(instance->spawnRate(), 4.0f);

  attributeExactly<QKAttributeObjectAsset>(*instance, "Reference").setReferencedModel(nullptr, false);
  // Dropping the reference brings back the answers of an empty instance. A rate remembered from
  // the unit would still read 4 here.
  EXPECT_FALSE(instance->hasSpawner());
  EXPECT_EQ(instance->spawnRate(), 0.0f);
}

TEST_F(InterfaceObjects, InstanceReferenceLoadsOnlyAnObjectAsset) {
  auto instance = controller()->createModel<QKModelObjectInstance>();
  auto unit = controller()->createModel<QKModelObjectAssetUnit>();
  auto& reference = attributeExactly<QKAttributeObjectAsset>(*instance, "Reference");
  reference.setReferencedModel(unit, true);
  auto loaded = modelCastExact<QKModelObjectInstance>(reloaded(instance->id()));
  ASSERT_NE(loaded, nullptr);
  // Asserted rather than expected, because the next line reads through the reference.
  ASSERT_NE(loaded->reference(), nullptr);
  EXPECT_EQ(loaded->reference()->id(), unit->id());

  // A "value" naming a sound (no object asset) clears the reference.
  auto sound = controller()->createModel<QKModelSound>();
  // The sound is registered and its id is a real one, so the reference is refused for the class of
  // the model and not for an unknown id. It was not null before this call, as checked above, so
  // the null below shows that the old unit is dropped too.
  attributeExactly<QKAttributeObjectAsset>(*loaded, "Reference")
      .initConnectionsWithDictionary(*dictionaryWithValue(std::to_string(sound->id())));
  EXPECT_EQ(loaded->reference(), nullptr);
}

// --- lock button --------------------------------------------------------------------------------

TEST_F(InterfaceObjects, LockButtonPlacesItsAttributesAmongTheButtons) {
  auto lockButton = QKModelObjectLockButton::create();
  // The comparison covers order as well as content, so an attribute that is added, removed,
  // renamed or moved fails here and this list has to change with it.
  EXPECT_EQ(attributeNames(*lockButton), (std::vector<std::string>{"Name",
                                                                   "Position",
                                                                   "Rotation",
                                                                   "Scale",
                                                                   "Opacity",
                                                                   "Z Depth",
                                                                   "Hidden",
                                                                   "Image",
                                                                   "Locked Image Selected",
                                                                   "Locked Image",
                                                                   "Image Selected",
                                                                   "Autohide",
                                                                   "Stick To Edge",
                                                                   "Additive Blending",
                                                                   "Auto Lock",
                                                                   "Auto Follow",
                                                                   "Scene",
                                                                   "World",
                                                                   "Destination",
                                                                   "Store Identifier",
                                                                   "Price",
                                                                   "Unlock",
                                                                   "Action",
                                                                   "Interval",
                                                                   "Hide For Interval",
                                                                   "Back To",
                                                                   "Back To World",
                                                                   "Click Sound",
                                                                   "Release Sound",
                                                                   "Block Touch",
                                                                   "Keyboard Key",
                                                                   "Touch Emulation",
                                                                   "Lock Button"}));
  auto copy = modelCastExact<QKModelObjectLockButton>(lockButton->clone(false, false));
  EXPECT_EQ(attributeNames(*copy), attributeNames(*lockButton));
  // The equal name lists do not show this: the port is reached through an accessor of its own,
  // which has to work on the copy as well.
  EXPECT_NE(copy->outputPort(), nullptr);
}

// A text for the "Scene" attribute and the id expected from it. An id of 0 is the answer when the
// text does not start with a number.
struct SceneIdCase {
  const char* label;
  const char* text;
  std::uint32_t id;
};

class LockButtonSceneId : public InterfaceObjects, public ::testing::WithParamInterface<SceneIdCase> {};

TEST_P(LockButtonSceneId, ReadsTheLeadingNumber) {
  auto lockButton = QKModelObjectLockButton::create();
  // The value is set as plain text, which need not be a number, so `sceneId` has to cope with
  // whatever it holds.
  attributeExactly<QKAttributeStringList>(*lockButton, "Scene").setValue(GetParam().text, true);
  EXPECT_EQ(lockButton->sceneId(), GetParam().id);
}

// A leading blank is skipped and reading stops at the first character that is no digit, so " 42"
// and "42abc" both give 42. The empty text and "kNext" offer no digit to start with and give 0
// without an error.
INSTANTIATE_TEST_SUITE_P(InterfaceObjects, LockButtonSceneId,
                         ::testing::Values(SceneIdCase{"Digits", "42", 42}, SceneIdCase{"LeadingBlank", " 42", 42},
                                           SceneIdCase{"TrailingLetters", "42abc", 42}, SceneIdCase{"Empty", "", 0},
                                           SceneIdCase{"Letters", "kNext", 0}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
