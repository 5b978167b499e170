// A whole run of a small world, headless: the player runs right, jumps for a coin that only a
// jump reaches, runs into an enemy and dies, and the world freezes for game over after the
// character's game-over delay; then nothing moves and the scores are in the save data.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

constexpr int kWholeRunRight = 3;
constexpr int kWholeRunJump = 5;
constexpr float kWholeRunGameOverDelay = 0.5f;

class WholeRun : public world2dtest::World2dRunTest {
 protected:
  void SetUp() override {
    World2dRunTest::SetUp();
    set<QKAttributeFloat>(*character_, "Game Over Delay", kWholeRunGameOverDelay);
    std::shared_ptr<QKModelComponentCharacterGameplaySettings> gameplay =
        QKModelComponentCharacterGameplaySettings::create();
    set<QKAttributeBool>(*gameplay, "Forced Movement", false);
    set<QKAttributePoint>(*gameplay, "Max Speed", Vec2(10, 0));
    set<QKAttributePoint>(*gameplay, "Jump Force", Vec2(0, 10));
    set<QKAttributePoint>(*gameplay, "Bounce Force", Vec2::ZERO);
    character_->addChild(gameplay, true);
    // The coin floats higher than the character stands: only a jump reaches it.
    std::shared_ptr<QKModelAssetPowerup> coinAsset = QKModelAssetPowerup::create();
    coinAsset->setCollisionBox(engine::Size(30, 30), Vec2::ZERO);
    coinAsset->findAttributeOfType<QKAttributeAnimation>("Idle Animation")
        ->setReferencedModel(QKModelAnimation::create(), true);
    set<QKAttributeStringList>(*coinAsset, "Powerup Type", std::string("kPowerupCoin"));
    set<QKAttributeFloat>(*coinAsset, "Reward Coins", 1.0f);
    set<QKAttributeFloat>(*coinAsset, "Appearance Chance", 100.0f);
    std::shared_ptr<QKModelObjectAssetPowerup> coin = QKModelObjectAssetPowerup::create();
    coin->setAsset(coinAsset);
    coin->setPosition(Vec2(kCoinX, kCoinY));
    start_->addChild(coin, true);
    // An enemy standing on the ground further on.
    std::shared_ptr<QKModelObjectAssetUnit> enemy = unit(obstacle(), Vec2(kEnemyX, 40));
    enemy->setMovementType("kNoMovement");
    enemy->setCollisionType("kCharacterCollision");
    enemy->setDestroyType("kDestroyCollision");
    start_->addChild(enemy, true);
  }

  static constexpr float kCoinX = 500.0f;
  static constexpr float kCoinY = 90.0f;
  static constexpr float kEnemyX = 900.0f;
};

TEST_F(WholeRun, RightJumpCoinEnemyThenGameOverAfterTheDelay) {
  // With a defeated look the character stays dead (4) while it plays; without one it goes (7)
  // at once: both end the game.
  for (bool defeatedLook : {true, false}) {
    SCOPED_TRACE(defeatedLook ? "with a defeated look" : "without a defeated look");
    if (defeatedLook) {
      std::shared_ptr<QKModelAnimation> defeated = QKModelAnimation::create();
      set<QKAttributeFloat>(*defeated, "Duration", 2.0f);
      defeated->addChild(QKModelObjectLabel::create(), true);
      character_->findAttributeOfType<QKAttributeAnimation>("Defeated Animation")->setReferencedModel(defeated, true);
    } else {
      character_->findAttributeOfType<QKAttributeAnimation>("Defeated Animation")->setReferencedModel(nullptr, true);
    }
    scoreRecords.clear();
    dataLoadedFlag = true;
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    QKPObjectAssetCharacter* hero = firstCharacter(field);
    ASSERT_NE(hero, nullptr);
    QKPInputController* input = field->inputController();
    input->pressAction(kWholeRunRight, nullptr);
    bool jumped = false;
    int deathFrame = -1;
    int frame = 0;
    for (; frame < 600 && deathFrame < 0; ++frame) {
      frames(1);
      if (!jumped && hero->getPositionX() >= 450.0f) {
        input->pressAction(kWholeRunJump, nullptr);
        jumped = true;
      }
      if (!input->hasLivingCharacter()) deathFrame = frame;
    }
    ASSERT_TRUE(jumped);
    ASSERT_GE(deathFrame, 0);
    EXPECT_EQ(hero->state(), defeatedLook ? QKPObject::kStateDestroyed : QKPObject::kStateRemoved);
    // The coin was taken on the way, and the enemy is where the run ended.
    EXPECT_EQ(scoresForWorld("").coins.current, 1);
    EXPECT_NEAR(hero->getPositionX(), kEnemyX - 30.0f, 5.0f);

    int freezeFrame = -1;
    for (; frame < deathFrame + 200 && freezeFrame < 0; ++frame) {
      frames(1);
      if (field->isFrozen()) freezeFrame = frame;
    }
    ASSERT_GE(freezeFrame, 0);
    EXPECT_NEAR(freezeFrame - deathFrame, kWholeRunGameOverDelay * 60.0f, 1.0f);

    // Frozen: no body moves any more, even one given a push.
    std::vector<std::pair<b2Body*, b2Vec2>> bodies;
    for (b2Body* body = field->box2dWorld()->GetBodyList(); body != nullptr; body = body->GetNext()) {
      body->SetLinearVelocity(b2Vec2(3.0f, 3.0f));
      bodies.emplace_back(body, body->GetPosition());
    }
    frames(10);
    for (const auto& [body, position] : bodies) EXPECT_EQ(body->GetPosition(), position);
    // The save data holds the scores as they stand.
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("QKP_Scores"), scoreStoreFormat());
    EXPECT_EQ(scoresForWorld("").coins.current, 1);
  }
}

}  // namespace
