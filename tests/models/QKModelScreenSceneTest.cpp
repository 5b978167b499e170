// The 2D world screen model: the effective game speeds and deletion thresholds its components
// give, the level sections it follows, what it contains and lists, its frame states, its
// lookup by key and its deep copy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelScreenScene.h"
#include "models/components/QKModelCharacterComponents.h"
#include "support/AttributeText.h"
#include "support/ProjectPacks.h"
#include "support/TestModels.h"

namespace {

// The tests build small trees of screens, sections, objects and components, mostly registered with
// the controller, then change the children and check what the screen derives from them. Attribute
// values are set as text through setByText. The helpers return shared pointers, so a test can keep
// comparing a model after it was removed from its screen.
class ScreenScenes : public DataLayerTest {
 protected:
  static std::shared_ptr<QKModelScreenScene> world() { return controller()->createModel<QKModelScreenScene>(); }
  // The flag is written in both cases, so a plain section does not depend on the attribute's
  // default.
  static std::shared_ptr<QKModelLevelSection> section(bool init = false) {
    auto made = controller()->createModel<QKModelLevelSection>();
    setByText(*made->findAttribute("Init Section"), init ? "1" : "0");
    return made;
  }
  // With an empty attribute name the model keeps its defaults. Any other name must be one that T
  // has, because the pointer found is dereferenced without a check.
  template <class T>
  static std::shared_ptr<T> registered(const std::string& attribute = "", const std::string& text = "") {
    auto made = controller()->createModel<T>();
    if (!attribute.empty()) setByText(*made->findAttribute(attribute), text);
    return made;
  }
  static std::vector<std::uint32_t> idsOf(const std::vector<std::shared_ptr<QKModel>>& models) {
    std::vector<std::uint32_t> ids;
    for (const std::shared_ptr<QKModel>& model : models) ids.push_back(model->id());
    return ids;
  }
};

// --- effective getters -----------------------------------------------------------------------------

struct EffectiveCase {
  const char* label;
  const char* screenAttribute;
  const char* componentClass;
  const char* componentAttribute;
  // Holds a pointer to a member function, which std::function lets the test call with the screen
  // as its argument.
  std::function<float(const QKBaseModelScreenScene&)> effective;
};

class EffectiveValue : public ScreenScenes, public ::testing::WithParamInterface<EffectiveCase> {};

// The screen's own value is 7 and the component's is 2, so the number returned tells which of them
// was used. The 7 has to come back after the removal, which shows that the component never
// overwrote the screen's attribute.
TEST_P(EffectiveValue, IsTheComponentsWhileItIsAChildAndTheScreensOtherwise) {
  const EffectiveCase& c = GetParam();
  auto screen = world();
  setByText(*screen->findAttribute(c.screenAttribute), "7");
  EXPECT_EQ(c.effective(*screen), 7.0f);

  // The registry entry's second member is called to make the component, so the case can name its
  // class as text. The name must be registered, since the result of find is used unchecked.
  std::shared_ptr<QKModel> component = controller()->registry().find(c.componentClass)->second();
  setByText(*component->findAttribute(c.componentAttribute), "2");
  screen->addChild(component, false);
  EXPECT_EQ(c.effective(*screen), 2.0f);

  screen->removeChild(component, false);
  EXPECT_EQ(c.effective(*screen), 7.0f);
}

// Attributes are looked up by exact text, "Froce Min" included, so these strings must match the
// names the models give them. The two threshold rows use one name for both the screen and the
// component.
INSTANTIATE_TEST_SUITE_P(
    ScreenScenes, EffectiveValue,
    ::testing::Values(EffectiveCase{"game_speed_min", "Game Speed Min", "QKModelComponentForcedMovement", "Froce Min",
                                    &QKBaseModelScreenScene::effectiveGameSpeedMin},
                      EffectiveCase{"game_speed_max", "Game Speed Max", "QKModelComponentForcedMovement", "Force Max",
                                    &QKBaseModelScreenScene::effectiveGameSpeedMax},
                      EffectiveCase{"speed_increase", "Speed Increase", "QKModelComponentForcedMovement",
                                    "Force Increase", &QKBaseModelScreenScene::effectiveSpeedIncrease},
                      EffectiveCase{"back_threshold", "Back Deletion Threshold", "QKModelComponentDeletionThreshold",
                                    "Back Deletion Threshold", &QKBaseModelScreenScene::effectiveBackDeletionThreshold},
                      EffectiveCase{"sides_threshold", "Sides Deletion Threshold", "QKModelComponentDeletionThreshold",
                                    "Sides Deletion Threshold",
                                    &QKBaseModelScreenScene::effectiveSidesDeletionThreshold}),
    [](const auto& info) { return std::string(info.param.label); });

// While children are added, the newest component wins: 1, then 2. Removing the second does not
// fall back to the first, so the getter gives the screen's own 0. After a save and a load the
// choice is made anew from the children, and the first one wins with 1.
TEST_F(ScreenScenes, TheLastAddedComponentIsEffectiveUntilRemovedAndTheConnectionsPassPicksTheFirst) {
  auto screen = world();
  auto first = registered<QKModelComponentForcedMovement>("Froce Min", "1");
  auto second = registered<QKModelComponentForcedMovement>("Froce Min", "2");
  screen->addChild(first, true);
  screen->addChild(second, true);
  EXPECT_EQ(screen->effectiveGameSpeedMin(), 2.0f);
  screen->removeChild(second, true);
  EXPECT_EQ(screen->effectiveGameSpeedMin(), 0.0f);  // the first is still a child, but not effective
  screen->addChild(second, true);
  // The id is kept because the pointer is dropped before loading, and the loaded screen is then
  // looked up by it.
  const std::uint32_t screenId = screen->id();
  screen.reset();

  ProjectPacks packs;
  packs.write();
  ASSERT_TRUE(packs.load());
  auto loaded = controller()->getModel<QKModelScreenScene>(screenId);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->effectiveGameSpeedMin(), 1.0f);
}

TEST_F(ScreenScenes, RemovingAllChildrenLeavesNoComponentOrSection) {
  auto screen = world();
  screen->addChild(registered<QKModelComponentDeletionThreshold>("Back Deletion Threshold", "1"), true);
  screen->addChild(registered<QKModelComponentForcedMovement>("Force Max", "1"), true);
  screen->addChild(section(true), true);
  screen->removeAllChildren(true);
  // The screen's own default of 300 is back. The component had 1, so a component still in effect
  // would show here.
  EXPECT_EQ(screen->effectiveBackDeletionThreshold(), 300.0f);
  EXPECT_EQ(screen->effectiveGameSpeedMax(), 0.0f);
  EXPECT_TRUE(screen->levelSections().empty());
  EXPECT_EQ(screen->initSection(), nullptr);
}

// --- level sections, contents and lists ------------------------------------------------------------

TEST_F(ScreenScenes, LevelSectionsFollowTheChildrenAndTheFirstInitSectionIsTheInitSection) {
  auto screen = world();
  auto plain = section();
  auto firstInit = section(true);
  auto secondInit = section(true);
  screen->addChild(plain, true);
  // A child that is no section stands between the sections, and it must neither be listed nor
  // disturb their order.
  screen->addChild(registered<QKModelObject>(), true);
  screen->addChild(firstInit, true);
  screen->addChild(secondInit, true);
  EXPECT_EQ(screen->levelSections(), (std::vector<std::shared_ptr<QKModelLevelSection>>{plain, firstInit, secondInit}));
  EXPECT_EQ(screen->initSection(), firstInit);
  // With the first flagged section gone, the next flagged one takes over. The plain section still
  // comes first among the children but is passed over.
  screen->removeChild(firstInit, true);
  EXPECT_EQ(screen->levelSections(), (std::vector<std::shared_ptr<QKModelLevelSection>>{plain, secondInit}));
  EXPECT_EQ(screen->initSection(), secondInit);
}

TEST_F(ScreenScenes, ContainsItsOwnAndItsSectionsDirectChildrenOnly) {
  auto screen = world();
  auto direct = registered<QKModelObject>();
  auto inSection = registered<QKModelObject>();
  auto inGroup = registered<QKModelObject>();
  auto group = registered<QKModelObjectGroup>();
  auto held = section();
  screen->addChild(direct, true);
  screen->addChild(held, true);
  // The section is filled after it was added to the screen, so the answers below must take in
  // children that came later.
  held->addChild(inSection, true);
  held->addChild(group, true);
  group->addChild(inGroup, true);
  EXPECT_TRUE(screen->containsModel(direct.get()));
  EXPECT_TRUE(screen->containsModel(inSection.get()));
  EXPECT_TRUE(screen->containsModel(group.get()));
  // The object in the group is two levels below the section. The search goes one level into a
  // section and does not enter groups, though the group itself is found.
  EXPECT_FALSE(screen->containsModel(inGroup.get()));
  EXPECT_FALSE(screen->containsModel(registered<QKModelObject>().get()));
}

// Objects and sections are added in turns: a, first, b, second. The list still gives a and b
// before c and d, so the screen's own objects come ahead of those in a section that was added
// between them. The sections themselves are not listed.
TEST_F(ScreenScenes, ListsItsObjectsThenEachSectionsObjects) {
  auto screen = world();
  auto a = registered<QKModelObject>();
  auto b = registered<QKModelObject>();
  auto c = registered<QKModelObject>();
  auto d = registered<QKModelObject>();
  auto first = section();
  auto second = section();
  screen->addChild(a, true);
  screen->addChild(first, true);
  screen->addChild(b, true);
  screen->addChild(second, true);
  first->addChild(c, true);
  second->addChild(d, true);
  EXPECT_EQ(idsOf(screen->modelListCopy()), (std::vector<std::uint32_t>{a->id(), b->id(), c->id(), d->id()}));
}

// --- frame states and lookup -----------------------------------------------------------------------

TEST_F(ScreenScenes, FrameStatesAreReadByEdgeIndexAndOtherIndexesAreZero) {
  auto screen = world();
  // Four different values make a mix-up between edges visible, and the -4 shows that a negative
  // state comes through unchanged.
  const char* states[] = {"1", "2", "3", "-4"};
  for (int edge = 0; edge < 4; ++edge) {
    // The attribute names count from 1 and the edge index from 0, so edge 0 is "Object Frame State
    // 1" and edge 3 is "Object Frame State 4".
    setByText(*screen->findAttribute("Object Frame State " + std::to_string(edge + 1)), states[edge]);
  }
  // None of the four states is 0, so a 0 here and at index 4 cannot have come from one of the
  // attributes.
  EXPECT_EQ(screen->objectFrameState(-1), 0);
  EXPECT_EQ(screen->objectFrameState(0), 1);
  EXPECT_EQ(screen->objectFrameState(1), 2);
  EXPECT_EQ(screen->objectFrameState(2), 3);
  EXPECT_EQ(screen->objectFrameState(3), -4);
  EXPECT_EQ(screen->objectFrameState(4), 0);
}

TEST_F(ScreenScenes, FindOrCreateForKeyAddsOneWorldScreenAndThenFindsIt) {
  auto plainScreen = QKModelScreen::findOrCreateForKey("level");  // another exact class
  auto made = QKBaseModelScreenScene::findOrCreateForKey("level");
  ASSERT_NE(made, nullptr);
  // Both are cast to QKModel so that pointers of two different types can be compared.
  EXPECT_NE(std::static_pointer_cast<QKModel>(made), std::static_pointer_cast<QKModel>(plainScreen));
  EXPECT_EQ(made->key(), "level");
  // The new screen gets the key, but its name stays empty.
  EXPECT_EQ(made->name(), "");
  EXPECT_EQ(controller()->getModel(made->id()), made);
  EXPECT_EQ(QKBaseModelScreenScene::findOrCreateForKey("level"), made);
  EXPECT_EQ(controller()->getModels<QKModelScreenScene>().size(), 1u);
}

// --- deep copies -------------------------------------------------------------------------------------

TEST_F(ScreenScenes, ADeepCopyFollowsItsOwnSectionsAndComponents) {
  auto screen = world();
  auto init = section(true);
  auto other = section();
  auto character = registered<QKModelObjectAssetCharacter>("Z Depth", "5");
  screen->addChild(init, true);
  screen->addChild(other, true);
  screen->addChild(registered<QKModelComponentForcedMovement>("Froce Min", "4"), true);
  init->addChild(character, true);

  // The first argument asks for a deep copy, where sections and their children are cloned. With
  // false, as further down, the copy takes the same children as the source.
  auto copy = modelCastExact<QKModelScreenScene>(screen->clone(true, false));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->levelSections().size(), 2u);
  EXPECT_NE(copy->levelSections()[0], init);
  // The copy must find its init section among its own clones. A pointer carried over from the
  // source would still lead to the source's section.
  EXPECT_EQ(copy->initSection(), copy->levelSections()[0]);
  // The 4 comes from the component, as the screen's own value was left at its default.
  EXPECT_EQ(copy->effectiveGameSpeedMin(), 4.0f);
  ASSERT_EQ(copy->initSection()->children().size(), 1u);
  EXPECT_NE(copy->initSection()->children()[0], character);

  auto shallow = modelCastExact<QKModelScreenScene>(screen->clone(false, false));
  EXPECT_EQ(shallow->levelSections(), screen->levelSections());  // the same sections, shared
}

// The groups of the other sections are cloned with their children; a character there whose
// depth matches one of the init section's is replaced, at its place, by the clone's init-section
// character; one that matches none stays.
TEST_F(ScreenScenes, ADeepCopySharesTheInitSectionsCharactersWithTheOtherSectionsGroups) {
  auto screen = world();
  auto init = section(true);
  auto other = section();
  screen->addChild(init, true);
  screen->addChild(other, true);
  init->addChild(registered<QKModelObjectAssetCharacter>("Z Depth", "5"), true);
  auto group = registered<QKModelObjectGroup>();
  other->addChild(group, true);
  // Two plain objects come first, so the matching character sits at index 2 and a replacement put
  // at the front or the end would be noticed.
  group->addChild(registered<QKModelObject>(), true);
  group->addChild(registered<QKModelObject>(), true);
  group->addChild(registered<QKModelObjectAssetCharacter>("Z Depth", "5"), true);
  group->addChild(registered<QKModelObjectAssetCharacter>("Z Depth", "9"), true);

  auto copy = modelCastExact<QKModelScreenScene>(screen->clone(true, false));
  ASSERT_NE(copy, nullptr);
  std::shared_ptr<QKModel> initCharacter = copy->initSection()->children()[0];
  // The init section was added first, so index 1 is the clone of the other section.
  auto copiedGroup = firstChildCastExact<QKModelObjectGroup>(*copy->levelSections()[1]);
  ASSERT_NE(copiedGroup, nullptr);
  EXPECT_NE(copiedGroup, group);
  ASSERT_EQ(copiedGroup->children().size(), 4u);
  // Depth 5 matches the init section's character, so the group holds that very clone and not one
  // of its own.
  EXPECT_EQ(copiedGroup->children()[2], initCharacter);
  // Its two parents are the cloned init section and the cloned group.
  EXPECT_EQ(initCharacter->parents().size(), 2u);
  auto unmatched = modelCastExact<QKModelObjectAssetCharacter>(copiedGroup->children()[3]);
  ASSERT_NE(unmatched, nullptr);
  EXPECT_EQ(unmatched->zDepth(), 9);
  // Depth 9 has no match in the init section. The character keeps its place, but as a clone, since
  // the source's group must not share it.
  EXPECT_NE(std::static_pointer_cast<QKModel>(unmatched), group->children()[3]);
  // Two of the four children are characters: the shared one of depth 5 and the cloned one of depth
  // 9.
  EXPECT_EQ(copiedGroup->characterCount(), 2u);
  EXPECT_EQ(group->children().size(), 4u);  // the source keeps its own
}

}  // namespace
