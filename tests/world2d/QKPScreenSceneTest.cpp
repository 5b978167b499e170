// The game field: one fixed step per frame whatever the frame's length, the creation queue's
// batches, level-section eligibility, characters only in the start section and the distance
// score that counts only new ground.
#include <gtest/gtest.h>

#include <vector>

#include "engine/2d/Sprite.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "model/QKAttributePoint.h"
#include "models/QKModelObjectButtons.h"
#include "support/StandInCharacter.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

class GameField : public world2dtest::World2dTest {
 protected:
  // A registered world screen with that key, made current for the 2D screen manager.
  std::shared_ptr<QKModelScreenScene> worldModel(const std::string& key = "world") {
    std::shared_ptr<QKModelScreenScene> model = QKModelScreenScene::create();
    set<QKAttributeString>(*model, "Key", key);
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    QKPScreenManager::getInstance()->resetForScene(key);
    return model;
  }
  QKPScreenScene* open() {
    screen_ = QKPScreenScene::create();
    EXPECT_NE(screen_.get(), nullptr);
    return screen_.get();
  }
  // A section of `count` units placed 10 apart.
  std::shared_ptr<QKModelLevelSection> section(int count, float width = 500.0f) {
    std::shared_ptr<QKModelLevelSection> model = QKModelLevelSection::create();
    set<QKAttributeFloat>(*model, "Width", width);
    std::shared_ptr<QKModelAssetObstacle> asset = obstacle();
    for (int i = 0; i < count; ++i) model->addChild(unit(asset, Vec2(10.0f * i, 100)), true);
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    return model;
  }
  // How many of the camera's children come from the section.
  int objectsOf(const std::shared_ptr<QKModelLevelSection>& model) const {
    int count = 0;
    for (engine::Node* child : screen_->camera()->getChildren()) {
      auto* asset = dynamic_cast<QKPObjectAsset*>(child);
      if (asset != nullptr && asset->sectionOf() == static_cast<int>(model->id())) ++count;
    }
    return count;
  }
  void TearDown() override {
    screen_ = nullptr;
    World2dTest::TearDown();
  }

  engine::RefPtr<QKPScreenScene> screen_;
};

TEST_F(GameField, OneStepPerFrameWhateverTheFrameLength) {
  std::shared_ptr<QKModelScreenScene> model = worldModel();
  set<QKAttributeFloat>(*model, "Time Warp", 0.5f);
  for (float dt : {0.1f, 1.0f / 60.0f}) {
    QKPScreenScene* screen = open();
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    b2Body* body = screen->box2dWorld()->CreateBody(&definition);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1.0f);
    for (int frame = 0; frame < 60; ++frame) screen->update(dt);
    EXPECT_NEAR(body->GetLinearVelocity().y, -25.0f, 1e-4f) << dt;
    if (dt > 0.05f) {
      EXPECT_FLOAT_EQ(screen->stepAccumulator(), 0.071428575f);
    } else {
      EXPECT_FLOAT_EQ(screen->stepAccumulator(), 0.0f);
    }
  }
}

TEST_F(GameField, SectionsAreFilledTwentyChildrenAtATimeInTurn) {
  worldModel();
  QKPScreenScene* screen = open();
  std::shared_ptr<QKModelLevelSection> first = section(45);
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
  const std::vector<std::pair<int, int>> expected = {{20, 0}, {20, 20}, {40, 20}, {40, 40}, {45, 40}, {45, 45}};
  for (const auto& [countA, countB] : expected) {
    screen->processCreationQueue();
    EXPECT_EQ(objectsOf(a), countA);
    EXPECT_EQ(objectsOf(b), countB);
  }
  // Laid along the game direction: the second section starts 1000 further on.
  for (engine::Node* child : screen->camera()->getChildren()) {
    auto* asset = dynamic_cast<QKPObjectAsset*>(child);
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
  const Row rows[] = {{false, false, false, 0, -1},       // open ended
                      {false, false, false, 100, 200},    // a window
                      {true, false, false, 0, -1},        // the start section
                      {false, true, false, 0, -1},        // muted
                      {false, false, true, 5000, 6000}};  // solo: anywhere
  for (const Row& row : rows) {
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
  EXPECT_EQ(screen->eligibleSectionIndices(100.0f, false), std::vector<int>({0, 1, 4}));
  EXPECT_EQ(screen->eligibleSectionIndices(200.0f, false), std::vector<int>({0, 4}));
  EXPECT_EQ(screen->eligibleSectionIndices(99999.0f, false), std::vector<int>({0, 4}));

  // A pick with "Play Cooldown" 2 comes back after two rounds of decrements.
  const std::shared_ptr<QKModelLevelSection>& windowed = screen->levelSections()[1];
  set<QKAttributeFloat>(*windowed, "Play Cooldown", 2.0f);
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
  QKPScreenManager::getInstance()->setCurrentSection(start->id());
  auto characters = [&] {
    int count = 0;
    for (engine::Node* child : screen->camera()->getChildren()) {
      auto* object = dynamic_cast<QKPObject*>(child);
      if (object != nullptr && (object->objectKind() & QKPObject::kKindCharacter) != 0) ++count;
    }
    return count;
  };
  screen->addLevelSection(later, 0.0f);
  EXPECT_TRUE(screen->processCreationQueue());
  EXPECT_EQ(characters(), 0);
  EXPECT_EQ(screen->inputController()->characters().size(), 0u);
  screen->addLevelSection(start, 500.0f);
  EXPECT_TRUE(screen->processCreationQueue());
  EXPECT_EQ(characters(), 1);
  EXPECT_EQ(screen->inputController()->characters().size(), 1u);
}

TEST_F(GameField, DistanceScoresOnlyNewGroundAndTwiceInTheGlobalRecord) {
  worldModel();
  QKPScreenScene* screen = open();
  StandInCharacter* character = StandInCharacter::create();
  screen->inputController()->addCharacter(character);
  const float path[] = {100, 150, 120, 140, 200};
  for (float x : path) {
    character->setPosition(Vec2(x, 300));
    screen->update(1.0f / 60.0f);
  }
  // The mark starts at 100; 120 and 140 are ground already covered.
  const QKScoreRecord& record = scoresForWorld("");
  EXPECT_FLOAT_EQ(record.distance.current, 2.0f * (200.0f - 100.0f));
  EXPECT_FLOAT_EQ(record.distance.best, 200.0f);
  EXPECT_FLOAT_EQ(screen->lastDistanceMark(), 200.0f);
}

TEST_F(GameField, FlashFadesAndAZeroFlashHidesAtOnce) {
  worldModel();
  QKPScreenScene* screen = open();
  screen->flash(1.0f);
  screen->update(0.5f);
  EXPECT_EQ(screen->flashOverlay()->getOpacity(), 255);
  screen->update(0.5f);
  EXPECT_EQ(screen->flashOverlay()->getOpacity(), 127);
  screen->flash(0.0f);
  EXPECT_EQ(screen->flashOverlay()->getOpacity(), 0);
}

TEST_F(GameField, WithoutCharactersTheGameEndsAfterTheCountdown) {
  worldModel();
  QKPScreenScene* screen = open();
  StandInCharacter* character = StandInCharacter::create();
  screen->inputController()->addCharacter(character);
  character->currentState = 4;
  EXPECT_FLOAT_EQ(screen->endCountdown(), 1.0f);  // no selected character: 1 second
  for (int i = 0; i < 9; ++i) screen->update(0.1f);
  EXPECT_FALSE(screen->isFrozen());
  screen->update(0.11f);
  screen->update(0.1f);
  EXPECT_TRUE(screen->isFrozen());
}

// A window taller than the design (1600 × 1200 at a fixed width: 1136 × 852 points). The world
// stays in window coordinates, from the bottom edge; the world's own buttons (and labels) stand in
// the design frame centred in the window, as the interface screens show theirs, so that one kept
// at an edge keeps its distance to it and one in the middle stays in the middle.
TEST_F(GameField, ItsOwnObjectsStandInTheDesignFrameCentredInATallerWindow) {
  engine::GLView* view = director()->getOpenGLView();
  view->setFrameSize(1600, 1200);
  view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::FIXED_WIDTH);
  ASSERT_NEAR(director()->getWinSize().height, 852.0f, 1.0f);
  std::shared_ptr<QKModelScreenScene> model = worldModel();
  struct Case {
    const char* name;
    bool stuck;
    Vec2 place;
    Vec2 seen;
  };
  const Case cases[] = {
      {"top right, kept at the edges", true, Vec2(1040, 515), Vec2(1040, 727)},
      {"bottom left, kept at the edges", true, Vec2(200, 100), Vec2(200, 100)},
      {"in the middle", true, Vec2(568, 320), Vec2(568, 426)},
      {"top, placed as designed", false, Vec2(568, 540), Vec2(568, 646)},
  };
  std::vector<std::shared_ptr<QKModelObjectButton>> buttons;
  for (const Case& one : cases) {
    std::shared_ptr<QKModelObjectButton> button = QKModelObjectButton::create();
    set<QKAttributeString>(*button, "Name", std::string(one.name));
    set<QKAttributePoint>(*button, "Position", one.place);
    set<QKAttributeBool>(*button, "Stick To Edge", one.stuck);
    model->addChild(button, true);
    QKModelController::getInstance()->addModel(button, QKModel::kAppend);
    buttons.push_back(button);
  }
  QKPScreenScene* screen = open();
  ASSERT_NE(screen, nullptr);
  screen->update(0.0f);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    engine::Node* node = screen->objectFor(buttons[i]);
    ASSERT_NE(node, nullptr);
    const Vec2 seen = node->getParent()->convertToWorldSpace(node->getPosition());
    EXPECT_NEAR(seen.x, cases[i].seen.x, 0.5f);
    EXPECT_NEAR(seen.y, cases[i].seen.y, 0.5f);
  }
  // The level's origin is the window's bottom-left corner.
  EXPECT_EQ(screen->camera()->convertToWorldSpace(Vec2::ZERO), Vec2::ZERO);
}

TEST_F(GameField, LeavingTheWorldLeavesACurrentInputController) {
  worldModel();
  QKPInputController::getInstance();  // the screens' controller, with the keyboard listener
  QKPScreenScene* screen = open();
  QKPInputController* own = screen->inputController();
  EXPECT_EQ(QKPInputController::currentInstance(), own);
  screen_ = nullptr;
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  ASSERT_NE(QKPInputController::currentInstance(), nullptr);
  EXPECT_TRUE(QKPInputController::currentInstance()->characters().empty());
}

}  // namespace
