// Power-ups: who collects them, effects of one type ending one another, the strike's throw by
// orientation, a gameplay change undone exactly with the world's gravity, the coin's reward
// label on its arch, and the game field's search for the next checkpoint.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/2d/LabelBMFont.h"
#include "engine/platform/FileUtils.h"
#include "models/QKModelResources.h"
#include "support/AttributeText.h"
#include "world2d/PowerupTestSupport.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;
using world2dtest::set;
using Powerups = world2dtest::Powerups;
using world2dtest::powerupOf;

// A plain asset object of the kind, standing in for what touches a power-up.
class PowerupToucher final : public QKPObjectAsset {
 public:
  PowerupToucher(int kind, int state) : QKPObjectAsset(QKModelObjectAssetUnit::create()) {
    // Kind and state are set by hand, so a case can combine kind bits that would be awkward to get
    // from a real character.
    setObjectKind(kind);
    // The qualified call runs the base version of setState, so whatever a nearer class adds to a
    // state change does not run for the starting state.
    QKPObject::setState(state);
  }
};

TEST_F(Powerups, OnlyALivingCharacterCollects) {
  struct PowerupTouchCase {
    const char* what;
    int kind;
    int state;
    bool collects;
  };
  // Kinds are bits joined with |, so the two mixed rows show that carrying the character bit is
  // not enough: a second bit, unit or spawned, rules the toucher out.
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
    // The contact is delivered by hand, with no world and no step. The touch leaves a pending
    // state that a later update would apply, which is why pendingState() is checked here and not
    // state().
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
  // The first lasts 10 seconds and the second half a second. The test runs for about 33 frames, so
  // the first can't end through its own time; if it ends, the second ended it.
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
  // While the effect lasts, a direct setState to destroyed is refused, so callers can't assume
  // that the state they set is the state they get.
  hero->setState(QKPObject::kStateDestroyed);
  EXPECT_NE(hero->state(), QKPObject::kStateDestroyed);  // protected
  // With the frame of the collection this makes 28 frames, or 0.467 s at 60 a second, still short
  // of 0.5 s. The 4 frames after the check make 32, or 0.533 s, past the end.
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
    // The orientation has to be in the settings before run() builds the field, so every case
    // starts a field of its own. The cases expect 1 to throw along x and 0 along y, both at 30.
    setByText(*QKModelGeneralSettings::getInstance()->findAttribute("Orientation"), std::to_string(c.orientation));
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    QKPObjectAssetCharacter* hero = firstCharacter(field);
    ASSERT_NE(hero, nullptr);
    engine::RefPtr<QKPObjectAssetPowerup> strike(placed(field, powerupOf("kPowerupStrike", 1.0f)));
    strike->onBeginContact(hero, nullptr, 1);
    // The state is set directly instead of waiting a frame for the pending one. No world step
    // comes in between, so the velocity read next is exactly the one the strike gave, without
    // gravity or contacts mixed in.
    strike->setState(QKPObject::kStateActive);
    EXPECT_NEAR(hero->body()->GetLinearVelocity().x, c.velocity.x, 1e-4f);
    EXPECT_NEAR(hero->body()->GetLinearVelocity().y, c.velocity.y, 1e-4f);
    EXPECT_EQ(hero->activePowerupCount(), 1);
    // Ending the strike by its state, well before its 1 second is over, must also take it off the
    // character's count. Otherwise the character would go on counting an effect that has gone.
    strike->setState(QKPObject::kStateDestroyed);
    EXPECT_EQ(hero->activePowerupCount(), 0);
  }
}

TEST_F(Powerups, AGameplayPowerupIsUndoneExactlyWithTheWorldsGravity) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPGameplaySettings* settings = QKPGameplaySettings::getInstance();
  // These copies are compared later with EXPECT_EQ and no tolerance, so an undo that left even a
  // rounding difference in the settings would fail.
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
  // Gravity is held twice, in the settings and in the Box2D world. Changing one without the other
  // would let them drift apart, so both are compared while the effect runs and again after it.
  EXPECT_EQ(field->box2dWorld()->GetGravity().x, settings->gravity().x);
  EXPECT_EQ(field->box2dWorld()->GetGravity().y, settings->gravity().y);
  EXPECT_NE(settings->moveSpeed(), speedBefore);
  // One frame has passed since the collection, so this makes 21 frames, or 0.35 s, beyond the
  // effect's 0.25 s.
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
  // Every x below is relative to the tracked position, so the test does not depend on where the
  // run happens to start.
  const float focus = field->inputController()->trackedPosition().x;
  // At 50 behind, this is closer than the checkpoint 200 ahead. A search by plain distance would
  // pick it, so it proves that the direction counts.
  engine::RefPtr<QKPObjectAssetPowerup> behind(
      placed(field, powerupOf("kPowerupCheckpoint", 0.0f, Vec2(focus - 50, 40))));
  engine::RefPtr<QKPObjectAssetPowerup> far(
      placed(field, powerupOf("kPowerupCheckpoint", 0.0f, Vec2(focus + 500, 40))));
  engine::RefPtr<QKPObjectAssetPowerup> near(
      placed(field, powerupOf("kPowerupCheckpoint", 0.0f, Vec2(focus + 200, 40))));
  // The coin lies nearer ahead than either checkpoint, at 100, and has to be passed over because
  // it is another type of power-up.
  engine::RefPtr<QKPObjectAssetPowerup> coin(placed(field, powerupOf("kPowerupCoin", 0.0f, Vec2(focus + 100, 40))));
  EXPECT_EQ(field->findNearestCheckpointPowerup(nullptr), near.get());
  const float laid = field->laidDistance();
  field->activateNextCheckpoint();
  // Only the one in the world runs: it keeps the checkpoint, and nothing more is laid.
  EXPECT_EQ(near->state(), QKPObject::kStateActive);
  EXPECT_EQ(field->laidDistance(), laid);
  ASSERT_NE(currentCheckpoint(), nullptr);
  EXPECT_EQ(currentCheckpoint()->position, Vec2(focus + 200, 40));
  // The checkpoint at 200 is active now and drops out of the search, so the next answer is the one
  // at 500.
  EXPECT_EQ(field->findNearestCheckpointPowerup(nullptr), far.get());
}

// A world whose resource root holds the engine tests' font as the first font model's file.
class PowerupLabels : public world2dtest::World2dTest {
 protected:
  void SetUp() override {
    World2dTest::SetUp();
    // mkdtemp writes the real name over the X characters in place, so it needs a writable buffer
    // and not a temporary's c_str(). The string holds the finished path afterwards.
    std::string pattern = (fs::temp_directory_path() / "qk-powerup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    previousRoot_ = engine::FileUtils::getInstance()->getResourceRoot();
    engine::FileUtils::getInstance()->setResourceRoot(root_.string());
    std::shared_ptr<QKModelFont> font = QKModelFont::create();
    QKModelController::getInstance()->addModel(font, QKModel::kAppend);
    const fs::path fonts = std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures/fonts";
    // The test font takes the path the model gives, under the temporary root, so the label finds
    // it through the normal lookup. The page image keeps its own name beside it, because a .fnt
    // file refers to its page by name.
    const fs::path file = root_ / font->filePath();
    fs::create_directories(file.parent_path());
    fs::copy_file(fonts / "font.fnt", file);
    fs::copy_file(fonts / "font_page.png", file.parent_path() / "font_page.png");
  }
  // The world goes first, while its resource root still exists. Then the previous root is put back
  // for later tests, and the directory is deleted last. The error_code overload keeps a failed
  // delete from throwing out of the teardown.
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
  // The power-up is in no field here, so nothing updates it but the loop below, and the RefPtr
  // keeps it alive after it reaches the removed state.
  engine::RefPtr<QKPObjectAssetPowerup> coin(powerupOf("kPowerupCoin", 0.0f, Vec2(300, 40), asset));
  engine::LabelBMFont* label = coin->coinLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(coin->pointsLabel(), nullptr);  // no points to show
  EXPECT_FALSE(label->isVisible());
  coin->setState(QKPObject::kStateActive);
  EXPECT_EQ(label->getString(), "1");
  EXPECT_TRUE(label->isVisible());
  // The coin is counted on activation, before the label has moved at all, so the score does not
  // depend on the animation running to its end.
  EXPECT_EQ(scoresForWorld("").coins.current, 1);
  float highest = 0.0f;
  for (int frame = 1; frame <= 60; ++frame) {
    coin->update(1.0f / 60.0f);
    // The peak lies somewhere along the path and not at its end, so the greatest height of the 60
    // frames is collected and compared after the loop.
    highest = std::max(highest, label->getPositionY());
    if (frame == 30) {
      // Frame 30 of 60 is the middle: x is half of the final 60, and the opacity has fallen from
      // 255 to about 127.
      EXPECT_NEAR(label->getPositionX(), 30.0f, 0.01f);
      EXPECT_NEAR(label->getOpacity(), 127, 1);
    }
    // A duration of 0 ends the effect at once; the label keeps the power-up until it ends.
    EXPECT_EQ(coin->state(), QKPObject::kStateDestroyed) << frame;
  }
  EXPECT_NEAR(label->getPositionX(), 60.0f, 0.01f);
  EXPECT_NEAR(highest, 50.0f, 1.0f);
  // The loop ends with the label at the end of its path and the power-up still destroyed. It takes
  // this 61st update to hide the label and let the power-up go.
  coin->update(1.0f / 60.0f);
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(coin->state(), QKPObject::kStateRemoved);
}

}  // namespace
