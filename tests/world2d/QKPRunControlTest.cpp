// A run of a 2D world in a running scene: lives that rebuild the world from the checkpoint
// and then freeze it, the scores going back to their snapshots, a new game clearing the
// checkpoint, and a character without a defeated look still bringing the game to its end.
#include <gtest/gtest.h>

#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/components/QKModelCharacterComponents.h"
#include "screens/QKPObjectButton.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

using RunControl = world2dtest::World2dRunTest;

TEST_F(RunControl, LivesRebuildFromTheCheckpointThenTheWorldFreezes) {
  set<QKAttributeFloat>(*health_, "Lives", 3.0f);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(firstCharacter(field), nullptr);
  EXPECT_EQ(health_->livesLeft(), 3);

  currentWorldScores().points.current = 5;
  field->saveCheckpoint(Vec2(300, 40), static_cast<int>(start_->id()));
  ASSERT_NE(currentCheckpoint(), nullptr);
  EXPECT_EQ(currentCheckpoint()->position, Vec2(300, 40));
  for (int livesAfter : {2, 1}) {
    SCOPED_TRACE(livesAfter);
    currentWorldScores().points.current = 9;
    firstCharacter(field)->setState(QKPObject::kStateDestroyed);
    field->endGame(true);
    EXPECT_FALSE(field->isFrozen());
    EXPECT_EQ(field->pendingRequest(), QKPScreenScene::kRestartToHud);
    EXPECT_EQ(health_->livesLeft(), livesAfter);
    frames(1);  // the rebuild
    EXPECT_EQ(field->pendingRequest(), 0);
    QKPObjectAssetCharacter* rebuilt = firstCharacter(field);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt->state(), QKPObject::kStateDestroyed);
    EXPECT_NEAR(rebuilt->getPositionX(), 300.0f, 1.0f);
    EXPECT_EQ(currentWorldScores().points.current, 5);
  }
  field->endGame(true);
  EXPECT_TRUE(field->isFrozen());
  EXPECT_EQ(health_->livesLeft(), 0);
  EXPECT_EQ(field->pendingRequest(), 0);
  // Frozen: bodies stay where they are, and a further end changes nothing.
  QKPObjectAssetCharacter* frozen = firstCharacter(field);
  ASSERT_NE(frozen, nullptr);
  frozen->body()->SetLinearVelocity(b2Vec2(10.0f, 0.0f));
  const b2Vec2 before = frozen->body()->GetPosition();
  frames(3);
  EXPECT_EQ(frozen->body()->GetPosition(), before);
  field->endGame(true);
  EXPECT_TRUE(field->isFrozen());
  EXPECT_EQ(health_->livesLeft(), 0);
}

TEST_F(RunControl, TheWorldsOwnRestartButtonStartsANewRunAndItsLayerTakesKeysAndTouches) {
  std::shared_ptr<QKModelObjectButton> again = QKModelObjectButton::create();
  set<QKAttributeString>(*again, "Name", std::string("Again"));
  set<QKAttributeStringList>(*again, "Action", std::string("kRestartButton"));
  world_->addChild(again, true);
  QKModelController::getInstance()->addModel(again, QKModel::kAppend);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isKeypadEnabled());
  EXPECT_TRUE(field->isTouchEnabled());
  EXPECT_EQ(field->getTouchMode(), engine::Layer::TouchMode::ALL_AT_ONCE);

  // A checkpoint ahead, points scored since it and the character further on.
  ASSERT_NE(firstCharacter(field), nullptr);
  firstCharacter(field)->body()->SetTransform(b2Vec2(30.0f, 2.0f), 0.0f);
  frames(1);
  EXPECT_GT(firstCharacter(field)->getPositionX(), 500.0f);
  currentWorldScores().points.current = 4;
  field->saveCheckpoint(Vec2(300, 40), static_cast<int>(start_->id()));
  currentWorldScores().points.current = 9;
  auto* button = dynamic_cast<QKPObjectButton*>(field->objectFor(again));
  ASSERT_NE(button, nullptr);
  button->activate();
  // A new run: no checkpoint, no points, the character at its start.
  ASSERT_NE(currentCheckpoint(), nullptr);
  EXPECT_EQ(currentCheckpoint()->position, Vec2::ZERO);
  EXPECT_EQ(currentWorldScores().points.current, 0);
  ASSERT_NE(firstCharacter(field), nullptr);
  EXPECT_NEAR(firstCharacter(field)->getPositionX(), 100.0f, 1.0f);
}

TEST_F(RunControl, ANewGameClearsTheCheckpointRefillsTheLivesAndPutsPerGamePurchasesOnSale) {
  set<QKAttributeFloat>(*health_, "Lives", 2.0f);
  // Two sold purchases: one for the game, one for ever.
  for (const char* once : {"kPerGamePurchase", "kOneTimePurchase"}) {
    std::shared_ptr<QKModelObjectButtonPurchase> purchase = QKModelObjectButtonPurchase::create();
    set<QKAttributeString>(*purchase, "Name", once);
    set<QKAttributeStringList>(*purchase, "One Time Purchase", once);
    QKModelController::getInstance()->addModel(purchase, QKModel::kAppend);
    lockStates()[once] = false;
  }
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  field->saveCheckpoint(Vec2(600, 40), static_cast<int>(start_->id()));
  health_->setLivesLeft(0);
  field->processRestart(QKPScreenScene::kRestartNewGame | QKPScreenScene::kRestartToHud);
  EXPECT_TRUE(lockStates()["kPerGamePurchase"]);
  EXPECT_FALSE(lockStates()["kOneTimePurchase"]);
  ASSERT_NE(currentCheckpoint(), nullptr);
  EXPECT_EQ(currentCheckpoint()->position, Vec2::ZERO);
  EXPECT_EQ(currentCheckpoint()->index, -1);
  EXPECT_EQ(health_->livesLeft(), 2);
  QKPObjectAssetCharacter* character = firstCharacter(field);
  ASSERT_NE(character, nullptr);
  EXPECT_NEAR(character->getPositionX(), 100.0f, 1.0f);
  EXPECT_FALSE(field->isFrozen());
}

TEST_F(RunControl, ACharacterWithoutADefeatedLookStillEndsTheGame) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPObjectAssetCharacter* character = firstCharacter(field);
  ASSERT_NE(character, nullptr);
  character->setState(QKPObject::kStateDestroyed);
  EXPECT_EQ(character->state(), QKPObject::kStateRemoved);
  EXPECT_FALSE(field->inputController()->hasLivingCharacter());
  // One life by default: the countdown (1 s without a game-over delay) ends in a freeze.
  frames(70);
  EXPECT_TRUE(field->isFrozen());
}

}  // namespace
