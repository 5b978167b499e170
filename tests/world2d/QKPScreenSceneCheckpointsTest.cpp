// The game field's checkpoints and restarts: lives that rebuild the world from the checkpoint and
// then freeze it, the scores going back to their snapshots, a new game clearing the checkpoint, a
// character without a defeated look still bringing the game to its end, the world's own new game
// after the game over, and the power-ups paid before a checkpoint that a rebuild at it does not lay
// again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/components/QKModelCharacterComponents.h"
#include "screens/QKPObjectButton.h"
#include "world2d/GameFieldTestSupport.h"
#include "world2d/PowerupTestSupport.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

using RunControl = world2dtest::World2dRunTest;
using GameFieldFlow = world2dtest::GameFieldFlow;
using Powerups = world2dtest::Powerups;
using world2dtest::placedPowerup;
using world2dtest::powerupAssetOf;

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

TEST_F(GameFieldFlow, TheWorldsOwnNewGameAfterTheGameOverGivesAWorldWhoseHudAndKeysAnswer) {
  set<QKAttributeFloat>(*health_, "Lives", 2.0f);
  std::shared_ptr<QKModelObjectButton> again = QKModelObjectButton::create();
  set<QKAttributeString>(*again, "Name", std::string("Again"));
  set<QKAttributeStringList>(*again, "Action", std::string("kRestartButton"));
  world_->addChild(again, true);
  QKModelController::getInstance()->addModel(again, QKModel::kAppend);
  std::shared_ptr<QKModelObjectButton> jump = QKModelObjectButton::create();
  set<QKAttributeString>(*jump, "Name", std::string("Jump"));
  hudNode_->screenModel()->addChild(jump, true);
  QKModelController::getInstance()->addModel(jump, QKModel::kAppend);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPScreenUi* hud = field->hudScreen();
  ASSERT_NE(hud, nullptr);

  // The last life ends: the world freezes, the HUD and the keyboard no longer answer.
  health_->setLivesLeft(1);
  firstCharacter(field)->setState(QKPObject::kStateDestroyed);
  field->endGame(true);
  ASSERT_TRUE(field->isFrozen());
  auto* hudButton = dynamic_cast<QKPObjectButton*>(hud->objectFor(jump));
  ASSERT_NE(hudButton, nullptr);
  EXPECT_FALSE(hudButton->isEnabled());
  EXPECT_FALSE(field->inputController()->isInputEnabled());

  auto* newGame = dynamic_cast<QKPObjectButton*>(field->objectFor(again));
  ASSERT_NE(newGame, nullptr);
  newGame->activate();
  frames(1);
  EXPECT_FALSE(field->isFrozen());
  ASSERT_NE(firstCharacter(field), nullptr);
  EXPECT_NE(firstCharacter(field)->state(), QKPObject::kStateDestroyed);
  EXPECT_EQ(field->hudScreen(), hud);
  EXPECT_TRUE(hudButton->isEnabled());
  EXPECT_TRUE(field->inputController()->isInputEnabled());
  EXPECT_EQ(health_->livesLeft(), 2);
}

// A life lost rebuilds the world, and with it the coins laid in its sections: each coin is drawn
// after it exactly when it can be taken, and the counters agree. One the checkpoint's scores hold
// (taken before the checkpoint) is not laid again; one they do not hold (taken after it, or with
// no checkpoint at all, or never taken) is laid again, drawn, and pays again when touched.
TEST_F(Powerups, APowerupTakenBeforeALostLifeIsDrawnAfterItExactlyWhileItCanBeTaken) {
  set<QKAttributeFloat>(*health_, "Lives", 3.0f);
  // Coins of one asset along the ground (each pays a coin and two points), and a checkpoint
  // between the first and the second.
  std::shared_ptr<QKModelAssetPowerup> coinAsset = powerupAssetOf("kPowerupCoin", 0.0f);
  set<QKAttributeFloat>(*coinAsset, "Reward Coins", 1.0f);
  set<QKAttributeFloat>(*coinAsset, "Reward Points", 2.0f);
  const auto lay = [this](const std::shared_ptr<QKModelAssetPowerup>& asset, float x) {
    Laid model = placedPowerup(asset, Vec2(x, 40));
    start_->addChild(model, true);
    return model;
  };
  const Laid before = lay(coinAsset, 200.0f);
  const Laid checkpoint = lay(powerupAssetOf("kPowerupCheckpoint", 0.0f), 300.0f);
  const Laid after = lay(coinAsset, 400.0f);
  const Laid untaken = lay(coinAsset, 500.0f);

  struct LostLifeCase {
    const char* what;
    bool checkpointTaken;  // the first coin's rewards are the checkpoint's then
    // The world left and entered again at a new start instead of a life lost, its checkpoint read
    // back from the store's text: the world's coins start at none, its points where it stored them.
    bool newStart;
    int coinsKept;  // the coins counted after the rebuild
  };
  for (const LostLifeCase& c :
       {LostLifeCase{"with the checkpoint between", true, false, 1},
        LostLifeCase{"without a checkpoint", false, false, 0},
        LostLifeCase{"with the checkpoint between, entered again at a new start", true, true, 0}}) {
    SCOPED_TRACE(c.what);
    scoreRecords.clear();
    checkpointRecords.clear();
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    QKScoreRecord& scores = scoresForWorld("");
    touch(field, before);
    ASSERT_EQ(drawnOf(field, before), nullptr);
    ASSERT_EQ(scores.coins.current, 1);
    if (c.checkpointTaken) {
      touch(field, checkpoint);
      ASSERT_NE(currentCheckpoint(), nullptr);
      ASSERT_EQ(currentCheckpoint()->position, Vec2(300, 40));
    }
    touch(field, after);
    ASSERT_EQ(scores.coins.current, 2);

    if (c.newStart) {
      field = startAgainFromTheStore();
      ASSERT_NE(field, nullptr);
      frames(1);
    } else {
      loseLife(field);
    }
    ASSERT_FALSE(field->isFrozen());
    ASSERT_NE(firstCharacter(field), nullptr);
    EXPECT_NEAR(firstCharacter(field)->getPositionX(), c.checkpointTaken ? 300.0f : 100.0f, 1.0f);
    int coins = c.coinsKept;
    int points = c.checkpointTaken ? 2 : 0;
    EXPECT_EQ(scores.coins.current, coins);
    EXPECT_EQ(scores.points.current, points);

    // Each coin: drawn exactly when the scores do not hold it, and then it pays when touched; one
    // not drawn pays nothing.
    for (const auto& [name, model, held] :
         {std::tuple{"the coin taken first", before, c.checkpointTaken},
          std::tuple{"the coin taken next", after, false}, std::tuple{"the coin never taken", untaken, false}}) {
      SCOPED_TRACE(name);
      QKPObjectAssetPowerup* drawn = drawnOf(field, model);
      EXPECT_EQ(drawn != nullptr, !held);
      if (drawn != nullptr) {
        EXPECT_EQ(drawn->state(), QKPObject::kStateIdle);
        ASSERT_NE(drawn->body(), nullptr);
        EXPECT_TRUE(drawn->body()->GetFixtureList()->IsSensor());
      }
      touch(field, model);
      if (drawn != nullptr) {
        coins += 1;
        points += 2;
      }
      EXPECT_EQ(scores.coins.current, coins);
      EXPECT_EQ(scores.points.current, points);
      EXPECT_EQ(drawnOf(field, model), nullptr);
    }
  }
}

// A second checkpoint after the world was rebuilt at the first keeps what the first kept as paid
// with what was paid since: rebuilt at it, neither is laid again, and what was paid after it is.
// The rebuild between them is a life lost, or a new start that has only the store's text.
TEST_F(Powerups, ASecondCheckpointAfterARestartKeepsWhatWasPaidBeforeEither) {
  set<QKAttributeFloat>(*health_, "Lives", 5.0f);
  const Laid first = layCoin(start_, 200.0f);
  const Laid checkpointA = layCheckpoint(start_, 300.0f);
  const Laid second = layCoin(start_, 400.0f);
  const Laid checkpointB = layCheckpoint(start_, 500.0f);
  const Laid third = layCoin(start_, 600.0f);
  for (const bool newStart : {false, true}) {
    SCOPED_TRACE(newStart ? "entered again at a new start" : "a life lost");
    scoreRecords.clear();
    checkpointRecords.clear();
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    touch(field, first);
    touch(field, checkpointA);
    ASSERT_EQ(currentCheckpoint()->position, Vec2(300, 40));
    touch(field, second);
    if (newStart) {
      field = startAgainFromTheStore();
      ASSERT_NE(field, nullptr);
    } else {
      loseLife(field);
    }
    ASSERT_NE(firstCharacter(field), nullptr);
    EXPECT_NEAR(firstCharacter(field)->getPositionX(), 300.0f, 1.0f);
    EXPECT_EQ(drawnOf(field, first), nullptr);
    ASSERT_NE(drawnOf(field, second), nullptr) << "paid after the checkpoint: laid again";
    touch(field, second);
    touch(field, checkpointB);
    ASSERT_EQ(currentCheckpoint()->position, Vec2(500, 40));
    touch(field, third);

    loseLife(field);
    ASSERT_NE(firstCharacter(field), nullptr);
    EXPECT_NEAR(firstCharacter(field)->getPositionX(), 500.0f, 1.0f);
    EXPECT_EQ(drawnOf(field, first), nullptr) << "paid before the first checkpoint";
    EXPECT_EQ(drawnOf(field, second), nullptr) << "paid again before the second";
    EXPECT_NE(drawnOf(field, third), nullptr) << "paid after the second";
  }
}

// Far from the start, a rebuild at the checkpoint lays the start section and the sections from one
// section's width before the checkpoint's: the power-ups paid in those are kept with it and not
// laid again, and those paid in sections it never lays again are not kept.
TEST_F(Powerups, AFarCheckpointKeepsThePowerupsPaidInTheSectionsItLaysAgain) {
  set<QKAttributeFloat>(*health_, "Lives", 3.0f);
  const Laid startCoin = layCoin(start_, 200.0f);
  // Five sections after the start, each laid only at its own distance, with a coin taken and one
  // never taken.
  std::vector<Laid> coins;
  std::vector<Laid> untaken;
  std::shared_ptr<QKModelLevelSection> last;
  for (int n = 0; n < 5; ++n) {
    const float origin = 2000.0f + 1000.0f * static_cast<float>(n);
    last = QKModelLevelSection::create();
    set<QKAttributeFloat>(*last, "Width", 1000.0f);
    set<QKAttributeFloat>(*last, "Start Distance", origin);
    set<QKAttributeFloat>(*last, "End Distance", origin + 1000.0f);
    std::shared_ptr<QKModelObjectAssetUnit> ground = unit(obstacle(engine::Size(1000, 40)), Vec2(500, 0));
    ground->setCollisionType("kCharacterCollision");
    last->addChild(ground, true);
    coins.push_back(layCoin(last, 300.0f));
    untaken.push_back(layCoin(last, 500.0f));
    QKModelController::getInstance()->addModel(last, QKModel::kAppend);
    world_->addChild(last, true);
  }
  const Laid checkpoint = layCheckpoint(last, 700.0f);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  touch(field, startCoin);
  // The character goes along above the ground (touching nothing) until the next section is laid,
  // and takes its coin.
  float x = 300.0f;
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    const float origin = 2000.0f + 1000.0f * static_cast<float>(n);
    for (; field->laidDistance() < origin + 1000.0f && x < 20000.0f; x += 50.0f) {
      field->inputController()->placeCharacters(Vec2(x, 300));
      frames(1);
    }
    frames(2);
    ASSERT_TRUE(laid(field, coins[n]));
    const int coinsBefore = scoresForWorld("").coins.current;
    touchAt(field, Vec2(origin + 300.0f, 40));
    EXPECT_EQ(scoresForWorld("").coins.current, coinsBefore + 1);
    EXPECT_FALSE(laid(field, coins[n]));
    x = origin + 300.0f;
  }
  touchAt(field, Vec2(6700, 40));
  ASSERT_NE(currentCheckpoint(), nullptr);
  ASSERT_EQ(currentCheckpoint()->position, Vec2(6700, 40));
  EXPECT_EQ(currentCheckpoint()->distance, 6000.0f);
  // The start's coin, and those of the sections from 4000 (one start width before the
  // checkpoint's) on.
  EXPECT_EQ(currentCheckpoint()->paidPowerups.size(), 4u);

  loseLife(field);
  ASSERT_NE(firstCharacter(field), nullptr);
  EXPECT_NEAR(firstCharacter(field)->getPositionX(), 6700.0f, 1.0f);
  EXPECT_FALSE(laid(field, startCoin));
  EXPECT_FALSE(laid(field, coins[3])) << "paid in the section before the checkpoint's";
  EXPECT_FALSE(laid(field, coins[4])) << "paid in the checkpoint's section";
  // What the rebuild lays is there: the checkpoint's section and the one before it.
  // What the rebuild lays, it lays: the coins never taken in those two sections are there.
  EXPECT_TRUE(laid(field, untaken[3]));
  EXPECT_TRUE(laid(field, untaken[4]));
}

// A power-up the world carries elsewhere (as a teleport carries what enters it) is still the one
// its section laid: paid there before a checkpoint, a rebuild at the checkpoint does not lay it.
TEST_F(Powerups, APowerupCarriedElsewhereAndPaidThereIsNotLaidAgainAtTheCheckpoint) {
  set<QKAttributeFloat>(*health_, "Lives", 3.0f);
  const Laid coin = layCoin(start_, 200.0f);
  const Laid checkpoint = layCheckpoint(start_, 300.0f);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPObjectAssetPowerup* laid = drawnOf(field, coin);
  ASSERT_NE(laid, nullptr);
  field->queueTransfer(laid, nullptr, Vec2(600, 40), 0.0f);
  laid->setState(QKPObject::kStateRemoved);
  frames(2);
  QKPObjectAssetPowerup* carried = drawnOf(field, coin);
  ASSERT_NE(carried, nullptr);
  ASSERT_NEAR(carried->getPositionX(), 600.0f, 1.0f);
  touchAt(field, Vec2(600, 40));
  EXPECT_EQ(scoresForWorld("").coins.current, 1);
  touch(field, checkpoint);
  ASSERT_EQ(currentCheckpoint()->position, Vec2(300, 40));

  loseLife(field);
  ASSERT_NE(firstCharacter(field), nullptr);
  EXPECT_EQ(drawnOf(field, coin), nullptr);
  EXPECT_EQ(scoresForWorld("").coins.current, 1);
}

}  // namespace
