// Unlocker, light and label objects, and the entity label that shows a label object: the
// unlocks an unlocker applies, the light's defaults, the label's size and the label found.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/QKModelAssets.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelScene.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/entities/QKModelEntityLabel.h"
#include "support/AttributeText.h"
#include "support/TestModels.h"

namespace {

// Records what the unlocker writes to the save data.
class RecordingSaveData final : public QKSaveDataWriter {
 public:
  // Entries are kept in call order, as "unlock N" with the index in decimal or as "save", so
  // comparing one vector checks what was written and also which save follows which unlock.
  std::vector<std::string> calls;
  void unlockCharacter(int index) override { calls.push_back("unlock " + std::to_string(index)); }
  void save() override { calls.push_back("save"); }
};

// Plays in a level section of our choosing.
class FixedSection final : public QKNavigationHost {
 public:
  // Tests set this to the id of a section before they apply an unlocker. It is read again on each
  // currentSection() call, so a change counts from the next unlock on.
  std::uint32_t section = 0;
  std::shared_ptr<QKModel> navigate(const std::shared_ptr<QKModel>& target) override { return target; }
  std::uint32_t currentSection() const override { return section; }
};

// Puts both recorders in place for one test. The lock states live outside the fixture, in the map
// that lockStates() returns, so they are cleared before and after each test to keep names from
// leaking between tests.
class Unlockers : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    lockStates().clear();
    QKSaveDataWriter::install(&saveData);
    QKNavigationHost::install(&navigation);
  }
  void TearDown() override {
    // The installed pointers refer to fields of this fixture, which is destroyed after TearDown,
    // so both hooks are reset to null here. The order mirrors SetUp, with the base class torn down
    // last.
    QKNavigationHost::install(nullptr);
    QKSaveDataWriter::install(nullptr);
    lockStates().clear();
    DataLayerTest::TearDown();
  }

  // Both attributes are looked up by name and exact class. The unlocker does nothing by itself: a
  // test must call applyButtonUnlock or applyCharacterUnlock, and the type text decides which of
  // the two has an effect.
  static std::shared_ptr<QKModelObjectUnlocker> unlocker(const std::string& type, const std::string& object) {
    auto made = QKModelObjectUnlocker::create();
    attributeExactly<QKAttributeStringList>(*made, "Unlock Type").setValue(type, true);
    attributeExactly<QKAttributeStringList>(*made, "Object").setValue(object, true);
    return made;
  }
  // The scene is the decimal text of a section id. Callers drop the returned pointer, so the
  // button stays alive and can be found only because the controller that made it keeps it.
  static std::shared_ptr<QKModelObjectLockButton> lockButton(const std::string& name, const std::string& destination,
                                                             const std::string& scene) {
    auto made = controller()->createModel<QKModelObjectLockButton>();
    made->setName(name);
    attributeExactly<QKAttributeStringList>(*made, "Destination").setValue(destination, true);
    attributeExactly<QKAttributeStringList>(*made, "Scene").setValue(scene, true);
    return made;
  }
  // A name without an entry counts as locked. Using find() rather than operator[] matters, because
  // operator[] would insert an entry and so change the map being checked.
  static bool locked(const std::string& name) {
    auto found = lockStates().find(name);
    return found == lockStates().end() || found->second;
  }

  RecordingSaveData saveData;
  FixedSection navigation;
};

TEST_F(Unlockers, ButtonUnlockOfANamedLockClearsItAndEntersItFirst) {
  // Castle starts with a locked entry and Forest with none, so the two calls cover overwriting a
  // state and adding one.
  lockStates()["Castle"] = true;
  unlocker("kButtonUnlock", "Castle")->applyButtonUnlock();
  unlocker("kButtonUnlock", "Forest")->applyButtonUnlock();
  EXPECT_FALSE(lockStates().at("Castle"));
  EXPECT_FALSE(lockStates().at("Forest"));
  EXPECT_TRUE(saveData.calls.empty());  // the save data keeps the states when it next saves
}

TEST_F(Unlockers, NothingHappensWithoutTheMatchingTypeOrATarget) {
  // Each of the three calls misses one condition: no target, a character type given to the button
  // call, and a button type given to the character call.
  unlocker("kButtonUnlock", "")->applyButtonUnlock();
  unlocker("kCharacterUnlock", "Castle")->applyButtonUnlock();
  unlocker("kButtonUnlock", "Castle")->applyCharacterUnlock();
  // An empty map shows that the calls did not even enter a name as locked, which unlockStateFor
  // would do for a new name.
  EXPECT_TRUE(lockStates().empty());
  EXPECT_TRUE(saveData.calls.empty());
}

TEST_F(Unlockers, UnlockStateForEntersANewNameAsLocked) {
  // The result is a reference to the stored state, not a copy. Writing false through it is what
  // the second call reads back, and that call finds the entry instead of entering the name as
  // locked again.
  bool& state = QKBaseModelObjectUnlocker::unlockStateFor("Bridge");
  EXPECT_TRUE(state);
  state = false;
  EXPECT_FALSE(QKBaseModelObjectUnlocker::unlockStateFor("Bridge"));
}

// A scene with sections 1 and 2 (in that order) and a section of another scene between them.
TEST_F(Unlockers, CurrentAndNextSectionUnlockTheLockButtonsWhoseSceneTheyAre) {
  auto scene = controller()->createModel<QKModelScene>();
  auto otherScene = controller()->createModel<QKModelScene>();
  auto first = controller()->createModel<QKModelLevelSection>();
  auto elsewhere = controller()->createModel<QKModelLevelSection>();
  auto second = controller()->createModel<QKModelLevelSection>();
  // The creation order is first, elsewhere, second. If the next section were taken by creation
  // order instead of from the scene's own children, it would be elsewhere, and button C would stay
  // locked.
  scene->addChild(first, true);
  otherScene->addChild(elsewhere, true);
  scene->addChild(second, true);
  const std::string firstId = std::to_string(first->id());
  const std::string secondId = std::to_string(second->id());
  // A and B name the same section and differ only in their destination, so B staying locked shows
  // that the destination type must match as well as the id.
  lockButton("A", "kSceneDestination", firstId);
  lockButton("B", "kNextSceneDestination", firstId);
  lockButton("C", "kSceneDestination", secondId);
  lockButton("D", "kSceneDestination", " " + firstId);  // the text must match exactly

  navigation.section = first->id();
  unlocker("kButtonUnlock", "kUnlockCurrent")->applyButtonUnlock();
  EXPECT_FALSE(locked("A"));
  EXPECT_TRUE(locked("B"));
  EXPECT_TRUE(locked("C"));
  EXPECT_TRUE(locked("D"));

  // The current section is still the first one, so the next is the second, whose id is the scene
  // text of C.
  unlocker("kButtonUnlock", "kUnlockNext")->applyButtonUnlock();
  EXPECT_FALSE(locked("C"));
}

// With no section after the current one the next id is 0, which is compared as the text "0" like
// any other id. The button Only guards against falling back to the current section.
TEST_F(Unlockers, NextSectionOfTheLastIsZero) {
  auto scene = controller()->createModel<QKModelScene>();
  auto only = controller()->createModel<QKModelLevelSection>();
  scene->addChild(only, true);
  lockButton("Zero", "kSceneDestination", "0");
  lockButton("Only", "kSceneDestination", std::to_string(only->id()));
  navigation.section = only->id();
  unlocker("kButtonUnlock", "kUnlockNext")->applyButtonUnlock();
  EXPECT_FALSE(locked("Zero"));
  EXPECT_TRUE(locked("Only"));
}

// The index counts characters of every name in creation order: Hero 0, Villain 1, Hero 2. The two
// heroes therefore give 0 and 2, with a save after each unlock rather than one at the end.
TEST_F(Unlockers, CharacterUnlockUnlocksEachCharacterOfThatNameByIndexAndSaves) {
  for (const char* name : {"Hero", "Villain", "Hero"})
    controller()->createModel<QKModelAssetCharacter>()->setName(name);
  unlocker("kCharacterUnlock", "Hero")->applyCharacterUnlock();
  EXPECT_EQ(saveData.calls, (std::vector<std::string>{"unlock 0", "save", "unlock 2", "save"}));

  saveData.calls.clear();
  unlocker("kCharacterUnlock", "Nobody")->applyCharacterUnlock();
  EXPECT_TRUE(saveData.calls.empty());
}

// --- light and label ----------------------------------------------------------------------------

using LightAndLabel = DataLayerTest;

TEST_F(LightAndLabel, LightStartsWhiteWithRadius25AndNoShadow) {
  // Creating a light takes two ids, one for the light and one for the collision square it owns.
  std::uint32_t before = controller()->runtimeIdCounter();
  auto light = QKModelObjectLight::create();
  EXPECT_EQ(controller()->runtimeIdCounter(), before + 2);
  // The colour components are floats on a scale up to 255, not up to 1.
  EXPECT_EQ(light->color(), engine::Color4F(255.0f, 255.0f, 255.0f, 255.0f));
  EXPECT_EQ(light->radius(), 25.0f);
  EXPECT_FALSE(light->castShadow());
  before = controller()->runtimeIdCounter();
  // A copy uses two ids again because it gets a collision square of its own instead of sharing the
  // one of its source.
  light->clone(false, false);
  EXPECT_EQ(controller()->runtimeIdCounter(), before + 2);
}

TEST_F(LightAndLabel, LabelSizeIsItsCalculatedSize) {
  auto label = QKModelObjectLabel::create();
  EXPECT_EQ(label->contentSize(0.0f), engine::Size(100.0f, 100.0f));
  setByText(attribute(*label, "Calculated Size"), "{200,50}");
  EXPECT_EQ(label->contentSize(0.0f), engine::Size(200.0f, 50.0f));
  // The argument has no effect on the size: 0 and 4 both give 200 by 50.
  EXPECT_EQ(label->contentSize(4.0f), engine::Size(200.0f, 50.0f));
}

TEST_F(LightAndLabel, EntityLabelShowsItsFirstLabelObjectChild) {
  auto entity = QKModelEntityLabel::create();
  EXPECT_EQ(entity->label(), nullptr);
  auto first = QKModelObjectLabel::create();
  // The image goes in before the labels, so taking child 0 blindly would fail, and the second
  // label after it shows that the earlier of two labels wins.
  entity->addChild(QKModelObjectImage::create(), true);
  entity->addChild(first, true);
  entity->addChild(QKModelObjectLabel::create(), true);
  EXPECT_EQ(entity->label(), first);
}

}  // namespace
