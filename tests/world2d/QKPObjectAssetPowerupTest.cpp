// Power-ups: who collects them, effects of one type ending one another, the strike's throw by
// orientation, a gameplay change undone exactly with the world's gravity, the coin's reward
// label on its arch, the game field's search for the next checkpoint, and the coins a lost life
// lays again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

#include "engine/2d/LabelBMFont.h"
#include "engine/platform/FileUtils.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelResources.h"
#include "support/AttributeText.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;
using world2dtest::set;

// The asset (a new one without it) made a power-up of the type, with an idle animation without
// frames and a 30 × 30 box.
std::shared_ptr<QKModelAssetPowerup> powerupAssetOf(const std::string& type, float duration,
                                                    std::shared_ptr<QKModelAssetPowerup> asset = nullptr) {
  if (!asset) asset = QKModelAssetPowerup::create();
  asset->setCollisionBox(engine::Size(30, 30), Vec2::ZERO);
  asset->findAttributeOfType<QKAttributeAnimation>("Idle Animation")
      ->setReferencedModel(QKModelAnimation::create(), true);
  set<QKAttributeStringList>(*asset, "Powerup Type", type);
  set<QKAttributeFloat>(*asset, "Duration", duration);
  set<QKAttributeFloat>(*asset, "Appearance Chance", 100.0f);
  return asset;
}
// A power-up model placing the asset at the position.
std::shared_ptr<QKModelObjectAssetPowerup> placedPowerup(const std::shared_ptr<QKModelAssetPowerup>& asset,
                                                         Vec2 position) {
  std::shared_ptr<QKModelObjectAssetPowerup> model = QKModelObjectAssetPowerup::create();
  model->setAsset(asset);
  model->setPosition(position);
  return model;
}
// A power-up of a new asset of the type (or of the asset made that type) at the position.
QKPObjectAssetPowerup* powerupOf(const std::string& type, float duration, Vec2 position = Vec2(300, 40),
                                 std::shared_ptr<QKModelAssetPowerup> asset = nullptr) {
  return QKPObjectAssetPowerup::create(placedPowerup(powerupAssetOf(type, duration, std::move(asset)), position));
}

// A plain asset object of the kind, standing in for what touches a power-up.
class PowerupToucher final : public QKPObjectAsset {
 public:
  PowerupToucher(int kind, int state) : QKPObjectAsset(QKModelObjectAssetUnit::create()) {
    setObjectKind(kind);
    QKPObject::setState(state);
  }
};

class Powerups : public world2dtest::World2dRunTest {
 protected:
  // Puts the power-up into the running world where it stands.
  static QKPObjectAssetPowerup* placed(QKPScreenScene* field, QKPObjectAssetPowerup* powerup) {
    field->adoptIntoWorld(powerup, nullptr);
    return powerup;
  }
};

TEST_F(Powerups, OnlyALivingCharacterCollects) {
  struct PowerupTouchCase {
    const char* what;
    int kind;
    int state;
    bool collects;
  };
  const PowerupTouchCase cases[] = {
      {"a character", QKPObject::kKindCharacter, 0, true},
      {"a jumping character", QKPObject::kKindCharacter, 3, true},
      {"a unit", QKPObject::kKindUnit, 0, false},
      {"a character's vehicle part", QKPObject::kKindCharacter | QKPObject::kKindUnit, 0, false},
      {"a spawned copy", QKPObject::kKindCharacter | QKPObject::kKindSpawned, 0, false},
      {"a dead character", QKPObject::kKindCharacter, QKPObject::kStateDestroyed, false},
  };
  for (const PowerupTouchCase& c : cases) {
    SCOPED_TRACE(c.what);
    engine::RefPtr<QKPObjectAssetPowerup> powerup(powerupOf("kPowerupCoin", 0.0f));
    auto* toucher = new PowerupToucher(c.kind, c.state);
    toucher->autorelease();
    powerup->onBeginContact(toucher, nullptr, 1);
    EXPECT_EQ(powerup->pendingState(), c.collects ? QKPObject::kStateActive : QKPObject::kNoPendingState);
    EXPECT_EQ(powerup->target(), c.collects ? toucher : nullptr);
    // The target going away is forgotten.
    toucher->setState(QKPObject::kStateRemoved);
    EXPECT_EQ(powerup->target(), nullptr);
  }
}

TEST_F(Powerups, ASecondInvincibilityEndsTheFirstAndProtectsForItsOwnTime) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPObjectAssetCharacter* hero = firstCharacter(field);
  ASSERT_NE(hero, nullptr);
  engine::RefPtr<QKPObjectAssetPowerup> first(placed(field, powerupOf("kPowerupInvincibility", 10.0f)));
  engine::RefPtr<QKPObjectAssetPowerup> second(placed(field, powerupOf("kPowerupInvincibility", 0.5f)));
  first->onBeginContact(hero, nullptr, 1);
  frames(1);
  EXPECT_EQ(first->state(), QKPObject::kStateActive);
  EXPECT_EQ(hero->activePowerupCount(), 1);
  second->onBeginContact(hero, nullptr, 1);
  frames(1);
  // The first ended (and, with no label showing, went); the second protects alone.
  EXPECT_FALSE(first->isEffectActive());
  EXPECT_EQ(first->state(), QKPObject::kStateRemoved);
  EXPECT_EQ(second->state(), QKPObject::kStateActive);
  EXPECT_EQ(hero->activePowerupCount(), 1);
  hero->setState(QKPObject::kStateDestroyed);
  EXPECT_NE(hero->state(), QKPObject::kStateDestroyed);  // protected
  frames(27);  // half a second from its collection, give or take the frame of the rounding
  EXPECT_EQ(hero->activePowerupCount(), 1);
  frames(4);
  EXPECT_EQ(hero->activePowerupCount(), 0);
  EXPECT_FALSE(second->isEffectActive());
}

TEST_F(Powerups, AStrikeThrowsTheCharactersAlongTheOrientation) {
  struct PowerupStrikeCase {
    int orientation;
    Vec2 velocity;
  };
  for (const PowerupStrikeCase& c : {PowerupStrikeCase{1, Vec2(30, 0)}, PowerupStrikeCase{0, Vec2(0, 30)}}) {
    SCOPED_TRACE(c.orientation);
    setByText(*QKModelGeneralSettings::getInstance()->findAttribute("Orientation"), std::to_string(c.orientation));
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    QKPObjectAssetCharacter* hero = firstCharacter(field);
    ASSERT_NE(hero, nullptr);
    engine::RefPtr<QKPObjectAssetPowerup> strike(placed(field, powerupOf("kPowerupStrike", 1.0f)));
    strike->onBeginContact(hero, nullptr, 1);
    strike->setState(QKPObject::kStateActive);
    EXPECT_NEAR(hero->body()->GetLinearVelocity().x, c.velocity.x, 1e-4f);
    EXPECT_NEAR(hero->body()->GetLinearVelocity().y, c.velocity.y, 1e-4f);
    EXPECT_EQ(hero->activePowerupCount(), 1);
    strike->setState(QKPObject::kStateDestroyed);
    EXPECT_EQ(hero->activePowerupCount(), 0);
  }
}

TEST_F(Powerups, AGameplayPowerupIsUndoneExactlyWithTheWorldsGravity) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPGameplaySettings* settings = QKPGameplaySettings::getInstance();
  const Vec2 gravityBefore = settings->gravity();
  const Vec2 speedBefore = settings->moveSpeed();
  const b2Vec2 worldBefore = field->box2dWorld()->GetGravity();
  std::shared_ptr<QKModelAssetPowerup> asset = QKModelAssetPowerup::create();
  set<QKAttributePoint>(*asset, "Gravity", Vec2(0, -3));
  set<QKAttributePoint>(*asset, "Max Speed", Vec2(4, 5));
  engine::RefPtr<QKPObjectAssetPowerup> change(
      placed(field, powerupOf("kPowerupGameplay", 0.25f, Vec2(300, 40), asset)));
  change->onBeginContact(firstCharacter(field), nullptr, 1);
  frames(1);
  ASSERT_TRUE(change->isEffectActive());
  EXPECT_NE(settings->gravity(), gravityBefore);
  EXPECT_EQ(field->box2dWorld()->GetGravity().x, settings->gravity().x);
  EXPECT_EQ(field->box2dWorld()->GetGravity().y, settings->gravity().y);
  EXPECT_NE(settings->moveSpeed(), speedBefore);
  frames(20);
  EXPECT_FALSE(change->isEffectActive());
  EXPECT_EQ(settings->gravity(), gravityBefore);
  EXPECT_EQ(settings->moveSpeed(), speedBefore);
  EXPECT_EQ(field->box2dWorld()->GetGravity().x, settings->gravity().x);
  EXPECT_EQ(field->box2dWorld()->GetGravity().y, settings->gravity().y);
  (void)worldBefore;
}

TEST_F(Powerups, TheNextCheckpointIsTheNearestAheadThatHasNotRun) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  const float focus = field->inputController()->trackedPosition().x;
  engine::RefPtr<QKPObjectAssetPowerup> behind(
      placed(field, powerupOf("kPowerupCheckpoint", 0.0f, Vec2(focus - 50, 40))));
  engine::RefPtr<QKPObjectAssetPowerup> far(
      placed(field, powerupOf("kPowerupCheckpoint", 0.0f, Vec2(focus + 500, 40))));
  engine::RefPtr<QKPObjectAssetPowerup> near(
      placed(field, powerupOf("kPowerupCheckpoint", 0.0f, Vec2(focus + 200, 40))));
  engine::RefPtr<QKPObjectAssetPowerup> coin(placed(field, powerupOf("kPowerupCoin", 0.0f, Vec2(focus + 100, 40))));
  EXPECT_EQ(field->findNearestCheckpointPowerup(nullptr), near.get());
  const float laid = field->laidDistance();
  field->activateNextCheckpoint();
  // Only the one in the world runs: it keeps the checkpoint, and nothing more is laid.
  EXPECT_EQ(near->state(), QKPObject::kStateActive);
  EXPECT_EQ(field->laidDistance(), laid);
  ASSERT_NE(currentCheckpoint(), nullptr);
  EXPECT_EQ(currentCheckpoint()->position, Vec2(focus + 200, 40));
  EXPECT_EQ(field->findNearestCheckpointPowerup(nullptr), far.get());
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
  using Laid = std::shared_ptr<QKModelObjectAssetPowerup>;
  const auto lay = [this](const std::shared_ptr<QKModelAssetPowerup>& asset, float x) {
    Laid model = placedPowerup(asset, Vec2(x, 40));
    start_->addChild(model, true);
    return model;
  };
  const Laid before = lay(coinAsset, 200.0f);
  const Laid checkpoint = lay(powerupAssetOf("kPowerupCheckpoint", 0.0f), 300.0f);
  const Laid after = lay(coinAsset, 400.0f);
  const Laid untaken = lay(coinAsset, 500.0f);

  // The power-up of the model that the world draws: its idle look shows as its child.
  const auto drawnOf = [](QKPScreenScene* field, const Laid& model) {
    QKPObjectAssetPowerup* drawn = nullptr;
    for (engine::Node* child : field->camera()->getChildren()) {
      auto* powerup = dynamic_cast<QKPObjectAssetPowerup*>(child);
      if (powerup == nullptr || powerup->getTag() != static_cast<int>(model->id())) continue;
      QKPAnimationObject* look = powerup->idleAnimation();
      if (powerup->isVisible() && look != nullptr && look->getParent() == powerup && look->isVisible()) {
        EXPECT_EQ(drawn, nullptr) << "drawn twice";
        drawn = powerup;
      }
    }
    return drawn;
  };
  // The character runs into the place of the model (through the bodies' contact, as a run does).
  const auto touch = [](QKPScreenScene* field, const Laid& model) {
    ASSERT_NE(firstCharacter(field), nullptr);
    field->inputController()->placeCharacters(model->position(0.0f, 0));
    frames(3);
  };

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
      // What the store keeps of the checkpoint is all a new start has of it; the world is made anew.
      const std::string kept = checkpointStoreFormat();
      checkpointRecords.clear();
      checkpointStoreParse(kept);
      field = run();
      ASSERT_NE(field, nullptr);
    } else {
      // The life is lost: the world is rebuilt at the checkpoint, or at the start without one.
      firstCharacter(field)->setState(QKPObject::kStateDestroyed);
      field->endGame(true);
    }
    frames(1);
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

// A world whose resource root holds the engine tests' font as the first font model's file.
class PowerupLabels : public world2dtest::World2dTest {
 protected:
  void SetUp() override {
    World2dTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "qk-powerup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    previousRoot_ = engine::FileUtils::getInstance()->getResourceRoot();
    engine::FileUtils::getInstance()->setResourceRoot(root_.string());
    std::shared_ptr<QKModelFont> font = QKModelFont::create();
    QKModelController::getInstance()->addModel(font, QKModel::kAppend);
    const fs::path fonts = std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures/fonts";
    const fs::path file = root_ / font->filePath();
    fs::create_directories(file.parent_path());
    fs::copy_file(fonts / "font.fnt", file);
    fs::copy_file(fonts / "font_page.png", file.parent_path() / "font_page.png");
  }
  void TearDown() override {
    World2dTest::TearDown();
    engine::FileUtils::getInstance()->setResourceRoot(previousRoot_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  std::string previousRoot_;
};

TEST_F(PowerupLabels, ACoinsRewardRisesAlongItsArchAndGoesWithThePowerup) {
  std::shared_ptr<QKModelAssetPowerup> asset = QKModelAssetPowerup::create();
  set<QKAttributeFloat>(*asset, "Reward Coins", 1.0f);
  set<QKAttributeBool>(*asset, "Show coin reward", true);
  engine::RefPtr<QKPObjectAssetPowerup> coin(powerupOf("kPowerupCoin", 0.0f, Vec2(300, 40), asset));
  engine::LabelBMFont* label = coin->coinLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(coin->pointsLabel(), nullptr);  // no points to show
  EXPECT_FALSE(label->isVisible());
  coin->setState(QKPObject::kStateActive);
  EXPECT_EQ(label->getString(), "1");
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(scoresForWorld("").coins.current, 1);
  float highest = 0.0f;
  for (int frame = 1; frame <= 60; ++frame) {
    coin->update(1.0f / 60.0f);
    highest = std::max(highest, label->getPositionY());
    if (frame == 30) {
      EXPECT_NEAR(label->getPositionX(), 30.0f, 0.01f);
      EXPECT_NEAR(label->getOpacity(), 127, 1);
    }
    // A duration of 0 ends the effect at once; the label keeps the power-up until it ends.
    EXPECT_EQ(coin->state(), QKPObject::kStateDestroyed) << frame;
  }
  EXPECT_NEAR(label->getPositionX(), 60.0f, 0.01f);
  EXPECT_NEAR(highest, 50.0f, 1.0f);
  coin->update(1.0f / 60.0f);
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(coin->state(), QKPObject::kStateRemoved);
}

}  // namespace
