// The game field's level sections: the creation queue's batches, eligibility by distance, flags
// and cooldown, and characters only in the start section.
#include <gtest/gtest.h>

#include <vector>

#include "world2d/GameFieldTestSupport.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPScreenScene.h"

namespace {

using engine::Vec2;
using world2dtest::set;
using GameField = world2dtest::GameField;

// The queue creates at most 20 children per call, and its result tells whether nothing is left to
// create. A section of 45 therefore takes three calls, for 20, 20 and 5 children, and only the
// third returns true.
TEST_F(GameField, SectionsAreFilledTwentyChildrenAtATimeInTurn) {
  worldModel();
  QKPScreenScene* screen = open();
  std::shared_ptr<QKModelLevelSection> first = section(45);
  // The result is the position where the section ends: laid at 0 it gives 500, which is where the
  // next section is laid below.
  EXPECT_FLOAT_EQ(screen->addLevelSection(first, 0.0f), 500.0f);
  EXPECT_FALSE(screen->processCreationQueue());
  EXPECT_EQ(objectsOf(first), 20);
  EXPECT_FALSE(screen->processCreationQueue());
  EXPECT_EQ(objectsOf(first), 40);
  // Inactive until the whole section exists.
  auto* sample = dynamic_cast<QKPObject*>(screen->camera()->getChildren().front());
  ASSERT_NE(sample, nullptr);
  EXPECT_FALSE(sample->isActive());
  EXPECT_TRUE(screen->processCreationQueue());
  EXPECT_EQ(objectsOf(first), 45);
  EXPECT_TRUE(sample->isActive());
  EXPECT_TRUE(screen->processCreationQueue());  // empty queue

  std::shared_ptr<QKModelLevelSection> a = section(45);
  std::shared_ptr<QKModelLevelSection> b = section(45);
  screen->addLevelSection(a, 500.0f);
  screen->addLevelSection(b, 1000.0f);
  // With two sections queued, each call serves one of them and the next call the other. The counts
  // go 20 for a, 20 for b, 40 for a and so on, and the sixth call creates the last 5 children of
  // b.
  const std::vector<std::pair<int, int>> expected = {{20, 0}, {20, 20}, {40, 20}, {40, 40}, {45, 40}, {45, 45}};
  for (const auto& [countA, countB] : expected) {
    screen->processCreationQueue();
    EXPECT_EQ(objectsOf(a), countA);
    EXPECT_EQ(objectsOf(b), countB);
  }
  // Laid along the game direction: the second section starts 1000 further on.
  for (engine::Node* child : screen->camera()->getChildren()) {
    auto* asset = dynamic_cast<QKPObjectAsset*>(child);
    // An object's tag holds the id of its model, so the two conditions together pick the object
    // made from the first child of b. Its x equals the 1000 at which b was laid.
    if (asset != nullptr && asset->sectionOf() == static_cast<int>(b->id()) &&
        asset->getTag() == static_cast<int>(b->children()[0]->id())) {
      EXPECT_FLOAT_EQ(asset->getPositionX(), 1000.0f);
    }
  }
}

TEST_F(GameField, SectionsAreEligibleByDistanceFlagsAndCooldown) {
  std::shared_ptr<QKModelScreenScene> model = worldModel();
  struct Row {
    bool init, muted, solo;
    float start, end;
  };
  // The order of the rows matters, because the expected results below are indices into the
  // sections in this order. An end of -1 sets no upper limit, so row 0 is still eligible at 99999.
  const Row rows[] = {{false, false, false, 0, -1},       // open ended
                      {false, false, false, 100, 200},    // a window
                      {true, false, false, 0, -1},        // the start section
                      {false, true, false, 0, -1},        // muted
                      {false, false, true, 5000, 6000}};  // solo: anywhere
  for (const Row& row : rows) {
    // The sections have no children, since eligibility depends on the attributes set here and not
    // on content.
    std::shared_ptr<QKModelLevelSection> made = section(0);
    set<QKAttributeBool>(*made, "Init Section", row.init);
    set<QKAttributeBool>(*made, "Muted", row.muted);
    set<QKAttributeBool>(*made, "Solo", row.solo);
    set<QKAttributeFloat>(*made, "Start Distance", row.start);
    set<QKAttributeFloat>(*made, "End Distance", row.end);
    model->addChild(made, true);
  }
  QKPScreenScene* screen = open();
  EXPECT_EQ(screen->eligibleSectionIndices(50.0f, false), std::vector<int>({0, 4}));
  // The start distance is inclusive and the end distance exclusive: the window from 100 to 200 is
  // open at 100 but closed again at 200. The start section and the muted one, indices 2 and 3,
  // appear in none of the results, while the solo one appears even at 50, far before its own start
  // of 5000.
  EXPECT_EQ(screen->eligibleSectionIndices(100.0f, false), std::vector<int>({0, 1, 4}));
  EXPECT_EQ(screen->eligibleSectionIndices(200.0f, false), std::vector<int>({0, 4}));
  EXPECT_EQ(screen->eligibleSectionIndices(99999.0f, false), std::vector<int>({0, 4}));

  // A pick with "Play Cooldown" 2 comes back after two rounds of decrements.
  const std::shared_ptr<QKModelLevelSection>& windowed = screen->levelSections()[1];
  set<QKAttributeFloat>(*windowed, "Play Cooldown", 2.0f);
  // The counter is set by hand, as if the section had just been picked. At 150 the distance lies
  // inside its window, so only the cooldown can keep index 1 out: it stays out at 2 and at 1, and
  // returns at 0.
  windowed->cooldownCounter = 2;
  EXPECT_EQ(screen->eligibleSectionIndices(150.0f, true), std::vector<int>({0, 4}));
  screen->decrementCooldowns();
  EXPECT_EQ(screen->eligibleSectionIndices(150.0f, true), std::vector<int>({0, 4}));
  screen->decrementCooldowns();
  EXPECT_EQ(screen->eligibleSectionIndices(150.0f, true), std::vector<int>({0, 1, 4}));
}

TEST_F(GameField, CharactersAppearOnlyInTheStartSection) {
  worldModel();
  QKPScreenScene* screen = open();
  std::shared_ptr<QKModelAssetCharacter> asset = QKModelAssetCharacter::create();
  asset->setCollisionBox(engine::Size(20, 20), Vec2::ZERO);
  auto withCharacter = [&]() {
    std::shared_ptr<QKModelLevelSection> made = section(1);
    std::shared_ptr<QKModelObjectAssetCharacter> character = QKModelObjectAssetCharacter::create();
    character->setAsset(asset);
    made->addChild(character, true);
    return made;
  };
  std::shared_ptr<QKModelLevelSection> start = withCharacter();
  std::shared_ptr<QKModelLevelSection> later = withCharacter();
  // The start section is recognised by this id in the shared screen manager, so it has to be set
  // before the queue is processed.
  QKPScreenManager::getInstance()->setCurrentSection(start->id());
  auto characters = [&] {
    int count = 0;
    for (engine::Node* child : screen->camera()->getChildren()) {
      auto* object = dynamic_cast<QKPObject*>(child);
      // The kind is a set of bits, so the character bit is masked out instead of comparing the
      // whole value.
      if (object != nullptr && (object->objectKind() & QKPObject::kKindCharacter) != 0) ++count;
    }
    return count;
  };
  screen->addLevelSection(later, 0.0f);
  // The section fits into one batch, so a single call finishes it. The skipped character does not
  // keep the queue from reporting that it is done.
  EXPECT_TRUE(screen->processCreationQueue());
  EXPECT_EQ(characters(), 0);
  EXPECT_EQ(screen->inputController()->characters().size(), 0u);
  // The start section is laid second and further along, which shows that its id decides and not
  // the order or the position. Its character must also reach the input controller, whose list was
  // still empty after the other section.
  screen->addLevelSection(start, 500.0f);
  EXPECT_TRUE(screen->processCreationQueue());
  EXPECT_EQ(characters(), 1);
  EXPECT_EQ(screen->inputController()->characters().size(), 1u);
}

}  // namespace
