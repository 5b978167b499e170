// Power-ups: who collects them, effects of one type ending one another, the strike's throw by
// orientation, a gameplay change undone exactly with the world's gravity, the coin's reward
// label on its arch, the game field's search for the next checkpoint, and the coins a lost life
// lays again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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
  using Laid = std::shared_ptr<QKModelObjectAssetPowerup>;

  // Puts the power-up into the running world where it stands.
  static QKPObjectAssetPowerup* placed(QKPScreenScene* field, QKPObjectAssetPowerup* powerup) {
    field->adoptIntoWorld(powerup, nullptr);
    return powerup;
  }
  // A coin (a coin and two points) of its own asset, laid in the section at the place.
  static Laid layCoin(const std::shared_ptr<QKModelLevelSection>& section, float x) {
    std::shared_ptr<QKModelAssetPowerup> asset = powerupAssetOf("kPowerupCoin", 0.0f);
    set<QKAttributeFloat>(*asset, "Reward Coins", 1.0f);
    set<QKAttributeFloat>(*asset, "Reward Points", 2.0f);
    return layPowerup(section, asset, x);
  }
  static Laid layCheckpoint(const std::shared_ptr<QKModelLevelSection>& section, float x) {
    return layPowerup(section, powerupAssetOf("kPowerupCheckpoint", 0.0f), x);
  }
  static Laid layPowerup(const std::shared_ptr<QKModelLevelSection>& section,
                         const std::shared_ptr<QKModelAssetPowerup>& asset, float x) {
    Laid model = placedPowerup(asset, Vec2(x, 40));
    section->addChild(model, true);
    return model;
  }
  // The power-up of the model that the world draws: its idle look shows as its child.
  static QKPObjectAssetPowerup* drawnOf(QKPScreenScene* field, const Laid& model) {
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
  }
  // The character runs into the place (through the bodies' contact, as a run does).
  static void touchAt(QKPScreenScene* field, const Vec2& place) {
    ASSERT_NE(firstCharacter(field), nullptr);
    field->inputController()->placeCharacters(place);
    frames(3);
  }
  // Whether the world holds a power-up of the model, shown or not (one out of the view is not).
  static bool laid(QKPScreenScene* field, const Laid& model) {
    for (engine::Node* child : field->camera()->getChildren()) {
      auto* powerup = dynamic_cast<QKPObjectAssetPowerup*>(child);
      if (powerup != nullptr && powerup->getTag() == static_cast<int>(model->id()) &&
          powerup->state() != QKPObject::kStateRemoved && powerup->state() != QKPObject::kStateDestroyed) {
        return true;
      }
    }
    return false;
  }
  static void touch(QKPScreenScene* field, const Laid& model) { touchAt(field, model->position(0.0f, 0)); }
  // The life is lost: the world is rebuilt at the checkpoint, or at the start without one.
  static void loseLife(QKPScreenScene* field) {
    firstCharacter(field)->setState(QKPObject::kStateDestroyed);
    field->endGame(true);
    frames(1);
  }
  // A new start: what the store keeps of the checkpoint is all it has of it; the world is made anew.
  QKPScreenScene* startAgainFromTheStore() {
    const std::string kept = checkpointStoreFormat();
    checkpointRecords.clear();
    checkpointStoreParse(kept);
    return run();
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
