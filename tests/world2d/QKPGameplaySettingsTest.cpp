// The 2D gameplay settings: their start from the general settings' gameplay defaults and the
// nested snapshots around power-up effects.
#include <gtest/gtest.h>

#include <cmath>

#include "model/QKAttributeFundamental.h"
#include "models/QKModelGeneralSettings.h"
#include "support/TestModels.h"
#include "world2d/QKPGameplaySettings.h"

namespace {

using engine::Vec2;

// Every test begins with no settings instance, so its first settings() call brings up a new one
// and no value or snapshot depth leaks over from another test. Tests of the defaults read that new
// instance straight away; the others change values around pushSnapshot() and popSnapshot() and
// compare what comes back. fill() and expectFilled() walk the same sequence of numbers from a
// base, so the two must name the values in the same order.
class GameplaySettings : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    QKPGameplaySettings::destroyInstance();
  }
  void TearDown() override {
    // The instance goes before the base class takes its own state down, the reverse of the order
    // in SetUp.
    QKPGameplaySettings::destroyInstance();
    DataLayerTest::TearDown();
  }
  static QKPGameplaySettings& settings() { return *QKPGameplaySettings::getInstance(); }

  // Gives every snapshot value its own number derived from `base` (exact in floats and in the
  // snapshot's three and six decimals), or reads them all back; vectors take two numbers.
  static void fill(QKPGameplaySettings& s, float base) {
    float next = base;
    // The counter moves on before it is returned: with a base of 10 the first number is 10.25, the
    // next 10.5. Quarters have an exact binary form, so the checks can compare with plain
    // equality.
    auto number = [&next] { return next += 0.25f; };
    auto vector = [&number] {
      // The first number is drawn in its own statement because C++ leaves the order in which
      // arguments are evaluated open. With a base of 10 the first vector is (10.25, -10.5) and the
      // second (10.75, -11).
      float x = number();
      return Vec2(x, -number());
    };
    const Vec2 move = vector();
    s.setMoveSpeed(move.x, move.y);
    s.setGravity(vector());
    s.setUpForce(vector());
    s.setUpForceCounter(number());
    s.setUpForceDuration(number());
    // Flags draw no number and follow the sign of the base, so a positive and a negative base give
    // opposite flags.
    s.setUpForceFromGround(base > 0);
    s.setRightLeanForce(number());
    s.setLeftLeanForce(number());
    s.setGameSpeedMin(number());
    s.setGameSpeedMax(number());
    s.setGameSpeedIncrease(number());
    s.setFriction(number());
    s.setSimulationTimeScale(number());
    s.setVelocityScale(number());
    s.setRotationScale(number());
    s.setBounceForce(vector());
    s.setRestitution(number());
    s.setScoreMultiplier(number());
    s.setCharacterFriction(vector());
    s.setPlatformFriction(number());
    s.setGameplayAngleDirection(number());
    s.setFixedRotation(base > 0);
  }
  static void expectFilled(const QKPGameplaySettings& s, float base) {
    float next = base;
    auto number = [&next] { return next += 0.25f; };
    auto vector = [&number] {
      float x = number();
      return Vec2(x, -number());
    };
    // Each check draws the next number, so moving, adding or dropping one here without the same
    // change in fill() shifts all that follow.
    EXPECT_EQ(s.moveSpeed(), vector());
    EXPECT_EQ(s.gravity(), vector());
    EXPECT_EQ(s.upForce(), vector());
    EXPECT_EQ(s.upForceCounter(), number());
    EXPECT_EQ(s.upForceDuration(), number());
    EXPECT_EQ(s.upForceFromGround(), base > 0);
    EXPECT_EQ(s.rightLeanForce(), number());
    EXPECT_EQ(s.leftLeanForce(), number());
    EXPECT_EQ(s.gameSpeedMin(), number());
    EXPECT_EQ(s.gameSpeedMax(), number());
    EXPECT_EQ(s.gameSpeedIncrease(), number());
    EXPECT_EQ(s.friction(), number());
    EXPECT_EQ(s.simulationTimeScale(), number());
    EXPECT_EQ(s.velocityScale(), number());
    EXPECT_EQ(s.rotationScale(), number());
    EXPECT_EQ(s.bounceForce(), vector());
    EXPECT_EQ(s.restitution(), number());
    EXPECT_EQ(s.scoreMultiplier(), number());
    EXPECT_EQ(s.characterFriction(), vector());
    EXPECT_EQ(s.platformFriction(), number());
    EXPECT_EQ(s.gameplayAngleDirection(), number());
    EXPECT_EQ(s.fixedRotation(), base > 0);
  }
};

TEST_F(GameplaySettings, StartFromTheGeneralSettingsGameplayDefaults) {
  // Changed while no instance exists, so the 30 expected below can only have come from the general
  // settings.
  QKModelGeneralSettings::getInstance()
      ->findAttributeOfType<QKAttributeFloat>("Game Angle Direction")
      ->setValue(30.0f, true);
  const QKPGameplaySettings& s = settings();
  EXPECT_EQ(s.gravity(), Vec2(0, -50));
  EXPECT_EQ(s.moveSpeed(), Vec2(0, 0));
  EXPECT_EQ(s.bounceForce(), Vec2(0, 0));
  EXPECT_EQ(s.upForce(), Vec2(0, 5));
  EXPECT_EQ(s.upForceDuration(), 0.25f);
  EXPECT_EQ(s.upForceCounter(), 0.0f);
  EXPECT_EQ(s.groundThreshold(), 0.01f);
  EXPECT_EQ(s.leftLeanForce(), 0.0f);
  EXPECT_EQ(s.rightLeanForce(), 0.0f);
  EXPECT_EQ(s.simulationTimeScale(), 1.0f);
  EXPECT_EQ(s.friction(), 0.0f);
  EXPECT_EQ(s.characterFriction(), Vec2(0.8f, 1.0f));
  EXPECT_EQ(s.velocityScale(), 0.0f);  // 1 minus the velocity drag of 1
  EXPECT_EQ(s.rotationScale(), 1.0f);
  EXPECT_EQ(s.restitution(), 0.0f);
  EXPECT_EQ(s.platformFriction(), 1.0f);
  EXPECT_EQ(s.scoreMultiplier(), 0.0f);
  EXPECT_FALSE(s.upForceFromGround());
  EXPECT_FALSE(s.directMovement());
  EXPECT_TRUE(s.forcedMovement());
  EXPECT_FALSE(s.fixedRotation());
  EXPECT_FALSE(s.imageDirection());
  EXPECT_EQ(s.gameSpeedMin(), 3.0f);
  EXPECT_EQ(s.gameSpeedMax(), 10.0f);
  // The current speed starts at the minimum speed, not at zero.
  EXPECT_EQ(s.currentSpeed(), 3.0f);
  EXPECT_EQ(s.gameSpeedIncrease(), 0.1f);
  EXPECT_EQ(s.gameplayAngleDirection(), 30.0f);
  EXPECT_EQ(s.sidesMargin(), 550.0f);
  EXPECT_EQ(s.backMargin(), 300.0f);
  EXPECT_EQ(s.snapshotDepth(), 0);
}

TEST_F(GameplaySettings, TheLastOfNestedPopsPutsTheFirstPushBack) {
  QKPGameplaySettings& s = settings();
  s.pushSnapshot();
  s.setGravity(Vec2(0, -10));
  s.pushSnapshot();  // nested: saves nothing
  s.setGravity(Vec2(0, -1));
  s.popSnapshot();
  // The inner pop only lowers the depth from 2 to 1. The value of -1 set inside stays until the
  // outer pop brings back the -50 from before the first push.
  EXPECT_EQ(s.gravity(), Vec2(0, -1));
  EXPECT_EQ(s.snapshotDepth(), 1);
  s.popSnapshot();
  EXPECT_EQ(s.gravity(), Vec2(0, -50));
  EXPECT_EQ(s.snapshotDepth(), 0);
}

TEST_F(GameplaySettings, ASnapshotRestoresEveryValueItKeeps) {
  QKPGameplaySettings& s = settings();
  // The 25 numbers run from 10.25 to 16.25 here and from -99.75 to -93.75 in the second fill. The
  // two sets share no value, even with the signs turned in the vectors, so a value left out of the
  // snapshot shows up.
  fill(s, 10.0f);
  s.pushSnapshot();
  fill(s, -100.0f);
  expectFilled(s, -100.0f);
  s.popSnapshot();
  expectFilled(s, 10.0f);
}

TEST_F(GameplaySettings, ValuesOutsideTheSnapshotKeepTheirValuesOnAPop) {
  QKPGameplaySettings& s = settings();
  s.pushSnapshot();
  s.setGroundThreshold(0.5f);
  s.setCurrentSpeed(7.5f);
  s.popSnapshot();
  EXPECT_EQ(s.groundThreshold(), 0.5f);
  EXPECT_EQ(s.currentSpeed(), 7.5f);
}

TEST_F(GameplaySettings, APopWithoutAPushChangesNothing) {
  QKPGameplaySettings& s = settings();
  s.setGravity(Vec2(0, -3));
  // At depth 0 a pop neither restores anything nor takes the depth below zero.
  s.popSnapshot();
  EXPECT_EQ(s.gravity(), Vec2(0, -3));
  EXPECT_EQ(s.snapshotDepth(), 0);
}

TEST_F(GameplaySettings, AfterAResetAPopDoesNothingEvenWithASavedSnapshot) {
  QKPGameplaySettings& s = settings();
  s.pushSnapshot();
  s.setGravity(Vec2(0, -3));
  // The reset forgets the open push, so the pop finds depth 0 and leaves the changed gravity in
  // place.
  s.resetSnapshotDepth();
  s.popSnapshot();
  EXPECT_EQ(s.gravity(), Vec2(0, -3));
}

TEST_F(GameplaySettings, VectorsGoThroughTheSnapshotWithThreeDecimals) {
  QKPGameplaySettings& s = settings();
  s.setGravity(Vec2(1.23456f, -2));
  s.setFriction(0.1234567f);
  s.pushSnapshot();
  s.popSnapshot();
  EXPECT_EQ(s.gravity(), Vec2(1.235f, -2));
  EXPECT_EQ(s.friction(), 0.123457f);  // "%f": six decimals
}

TEST_F(GameplaySettings, TheDirectionVectorPointsAtMinusTheAngle) {
  QKPGameplaySettings& s = settings();
  // The angle is in degrees and turns clockwise: 0 gives (1, 0) and 90 gives (0, -1). The small
  // tolerance is for the sine and cosine in floats.
  s.setGameplayAngleDirection(0);
  EXPECT_NEAR(s.directionVector().x, 1.0f, 1e-6f);
  EXPECT_NEAR(s.directionVector().y, 0.0f, 1e-6f);
  s.setGameplayAngleDirection(90);
  EXPECT_NEAR(s.directionVector().x, 0.0f, 1e-6f);
  EXPECT_NEAR(s.directionVector().y, -1.0f, 1e-6f);
}

}  // namespace
