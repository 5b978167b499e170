// Values of a game's package beyond what Box2D holds: the object they belong to gets no body,
// one line names its model, and the world runs on; a gravity or a place beyond keeps the one
// there is. A ray of no length finds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "model/QKFarValues.h"
#include "models/QKModelAssets.h"
#include "support/LogCapture.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;

class FarValues : public world2dtest::World2dRunTest {
 protected:
  // The placed character of the start section.
  std::shared_ptr<QKModelObjectAssetCharacter> placedCharacter() const {
    for (const std::shared_ptr<QKModel>& child : start_->children()) {
      if (auto placed = modelCastExact<QKModelObjectAssetCharacter>(child)) return placed;
    }
    return nullptr;
  }

  // The world run with its placed character named NAME; its hero, or none.
  QKPObjectAssetCharacter* runWithHeroNamed(const std::string& name) {
    std::shared_ptr<QKModelObjectAssetCharacter> placed = placedCharacter();
    if (placed == nullptr) return nullptr;
    placed->setName(name);
    QKPScreenScene* field = run();
    return field != nullptr ? firstCharacter(field) : nullptr;
  }
};

// The asset's collision shape made a box of the size alone.
void boxOf(QKModelAsset& asset, engine::Size size) {
  if (std::shared_ptr<QKModelPolygon> shape = asset.collisionShape()) shape->clearPoints(true);
  asset.setCollisionBox(size, Vec2::ZERO);
}

struct FarCase {
  const char* name;
  std::function<void(QKModelObjectAssetCharacter&, QKModelAssetCharacter&)> spoil;
  const char* what;
  bool made;  // whether the hero is made (without a body)
};

TEST_F(FarValues, AHeroBeyondWhatTheWorldHoldsIsRefusedAndItsModelIsNamedOnce) {
  const FarCase cases[] = {
      {"Hero far right", [](auto& placed, auto&) { placed.setPosition(Vec2(1e20f, 40.0f)); }, "position", true},
      {"Hero far up", [](auto& placed, auto&) { placed.setPosition(Vec2(100.0f, 3e38f)); }, "position", true},
      {"Hero far left", [](auto& placed, auto&) { placed.setPosition(Vec2(-1e9f, -1e9f)); }, "position", true},
      {"Hero of a huge box", [](auto&, auto& asset) { boxOf(asset, engine::Size(1e20f, 20.0f)); }, "collision shape",
       false},
  };
  for (const FarCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<QKModelObjectAssetCharacter> placed = placedCharacter();
    ASSERT_NE(placed, nullptr);
    placed->setName(c.name);
    character_->setName(c.name);
    placed->setPosition(Vec2(100, 40));
    boxOf(*character_, engine::Size(20, 20));
    c.spoil(*placed, *character_);
    LogCapture log;
    const long before = farModelRefusals();
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    frames(30);
    QKPObjectAssetCharacter* hero = firstCharacter(field);
    if (c.made) {
      ASSERT_NE(hero, nullptr);
      EXPECT_EQ(hero->body(), nullptr);
    } else {
      EXPECT_EQ(hero, nullptr);
    }
    EXPECT_GT(farModelRefusals(), before);
    int said = 0;
    for (const std::string& line : log.lines()) {
      if (line.find(std::string("the model \"") + c.name + "\"") != std::string::npos) {
        ++said;
        EXPECT_NE(line.find(std::string("its ") + c.what + " lies beyond"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(said, 1);
  }
}

// A velocity beyond what the world holds, however it is come to (a model's value, a factor
// applied frame after frame), leaves the body with its own; the model is named once.
TEST_F(FarValues, AVelocityBeyondWhatTheWorldHoldsLeavesTheBodysOwn) {
  LogCapture log;
  QKPObjectAssetCharacter* hero = runWithHeroNamed("Fast hero");
  ASSERT_NE(hero, nullptr);
  b2Body* body = hero->body();
  ASSERT_NE(body, nullptr);
  const struct {
    b2Vec2 linear;
    float angular;
  } far[] = {
      {b2Vec2(1e20f, 0.0f), 0.0f},
      {b2Vec2(0.0f, -3e38f), 0.0f},
      {b2Vec2(std::nanf(""), 0.0f), 0.0f},
      {b2Vec2(0.0f, 0.0f), 1e20f},
  };
  for (const auto& v : far) {
    QKPWorldChanges::setVelocity(body, b2Vec2(3.0f, 4.0f));
    QKPWorldChanges::setAngularVelocity(body, 0.5f);
    QKPWorldChanges::setVelocity(body, v.linear);
    QKPWorldChanges::setAngularVelocity(body, v.angular);
    const bool linearFar = v.linear.x != 0.0f || v.linear.y != 0.0f;
    EXPECT_EQ(body->GetLinearVelocity().x, linearFar ? 3.0f : 0.0f);
    EXPECT_EQ(body->GetAngularVelocity(), linearFar ? 0.0f : 0.5f);
    frames(2);
    EXPECT_TRUE(std::isfinite(hero->getPosition().x) && std::isfinite(hero->getPosition().y));
  }
  int said = 0;
  for (const std::string& line : log.lines()) {
    if (line.find("the model \"Fast hero\"") != std::string::npos) ++said;
  }
  EXPECT_EQ(said, 1);
}

// A vector as a failure shows it.
template <class Vector>
std::string shown(const Vector& vector) {
  return "(" + std::to_string(vector.x) + ", " + std::to_string(vector.y) + ")";
}

// The lines that name the model.
int linesNaming(const LogCapture& log, const std::string& name, const char* what) {
  int said = 0;
  for (const std::string& line : log.lines()) {
    if (line.find("the model \"" + name + "\"") == std::string::npos) continue;
    ++said;
    EXPECT_NE(line.find(std::string("its ") + what + " lies beyond"), std::string::npos) << line;
  }
  return said;
}

const struct FarGravity {
  const char* name;
  Vec2 gravity;
} kFarGravities[] = {
    {"far sideways", Vec2(1e20f, -50.0f)},
    {"far down", Vec2(0.0f, -3e38f)},
    {"just past", Vec2(0.0f, -2e7f)},
    {"not a number", Vec2(0.0f, std::nanf(""))},
};

// A screen whose gravity lies beyond what Box2D holds: its world runs with the gravity there
// was, and the screen's model is named once.
TEST_F(FarValues, AScreensGravityBeyondWhatTheWorldHoldsKeepsTheGravityThereIs) {
  const Vec2 usual = QKPGameplaySettings::getInstance()->gravity();
  for (const FarGravity& c : kFarGravities) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("Screen of gravity ") + c.name;
    world_->setName(name);
    world2dtest::set<QKAttributePoint>(*world_, "Gravity", c.gravity);
    LogCapture log;
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(QKPGameplaySettings::getInstance()->gravity() == usual)
        << shown(QKPGameplaySettings::getInstance()->gravity());
    EXPECT_TRUE(field->box2dWorld()->GetGravity() == b2Vec2(usual.x, usual.y))
        << shown(field->box2dWorld()->GetGravity());
    frames(2);
    EXPECT_EQ(linesNaming(log, name, "gravity"), 1);
  }
}

// A gameplay power-up whose gravity lies beyond: the rest of its gameplay is put in force, the
// gravity stays, and the power-up's model is named once.
TEST_F(FarValues, APowerupsGravityBeyondWhatTheWorldHoldsKeepsTheGravityThereIs) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPGameplaySettings* settings = QKPGameplaySettings::getInstance();
  for (const FarGravity& c : kFarGravities) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("Power-up of gravity ") + c.name;
    std::shared_ptr<QKModelAssetPowerup> asset = QKModelAssetPowerup::create();
    asset->setName(name);
    world2dtest::set<QKAttributePoint>(*asset, "Gravity", c.gravity);
    world2dtest::set<QKAttributePoint>(*asset, "Max Speed", Vec2(30, 60));
    const Vec2 before = settings->gravity();
    LogCapture log;
    asset->applyGameplaySettings();
    EXPECT_TRUE(settings->gravity() == before) << shown(settings->gravity());
    EXPECT_TRUE(settings->moveSpeed() == Vec2(10, 20)) << shown(settings->moveSpeed());
    frames(2);
    EXPECT_TRUE(field->box2dWorld()->GetGravity() == b2Vec2(before.x, before.y))
        << shown(field->box2dWorld()->GetGravity());
    settings->popSnapshot();
    EXPECT_EQ(linesNaming(log, name, "gravity"), 1);
  }
}

// A body moved after it was made, to a place or an angle beyond what the world holds, stays where
// it is; its object's model is named once.
TEST_F(FarValues, ABodyMovedBeyondWhatTheWorldHoldsStaysWhereItIs) {
  LogCapture log;
  QKPObjectAssetCharacter* hero = runWithHeroNamed("Moved hero");
  ASSERT_NE(hero, nullptr);
  b2Body* body = hero->body();
  ASSERT_NE(body, nullptr);
  const struct {
    b2Vec2 place;
    float angle;
  } far[] = {
      {b2Vec2(1e20f, 2.0f), 0.0f},
      {b2Vec2(5.0f, -3e38f), 0.0f},
      // Box2D's units are a twentieth of the points the bound is in.
      {b2Vec2(QKWorldBounds::kFarthest * QKPObjectAsset::kWorldScale * 2.0f, 2.0f), 0.0f},
      {b2Vec2(std::nanf(""), 2.0f), 0.0f},
      {b2Vec2(5.0f, 2.0f), 1e20f},
  };
  for (const auto& move : far) {
    QKPWorldChanges::setTransform(body, b2Vec2(5.0f, 2.0f), 0.5f);
    QKPWorldChanges::setTransform(body, move.place, move.angle);
    EXPECT_TRUE(body->GetPosition() == b2Vec2(5.0f, 2.0f)) << shown(body->GetPosition());
    EXPECT_EQ(body->GetAngle(), 0.5f);
  }
  frames(2);
  EXPECT_TRUE(std::isfinite(hero->getPosition().x) && std::isfinite(hero->getPosition().y));
  EXPECT_EQ(linesNaming(log, "Moved hero", "position"), 1);
}

// Objects within the bound keep their bodies, at the place they were given.
TEST_F(FarValues, AHeroJustWithinTheBoundKeepsItsBody) {
  std::shared_ptr<QKModelObjectAssetCharacter> placed = placedCharacter();
  ASSERT_NE(placed, nullptr);
  placed->setPosition(Vec2(QKWorldBounds::kFarthest, 40.0f));
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  frames(5);
  QKPObjectAssetCharacter* hero = firstCharacter(field);
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->body(), nullptr);
  EXPECT_NEAR(hero->body()->GetPosition().x, QKWorldBounds::kFarthest * QKPObjectAsset::kWorldScale, 1.0f);
}

TEST(FarRays, ARayWhoseEndsAreOneOrNotNumbersFindsNothing) {
  b2World world(b2Vec2(0.0f, -10.0f));
  struct Counting : b2RayCastCallback {
    int hits = 0;
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override {
      ++hits;
      return 1.0f;
    }
  };
  // A box at the far place the rays below run through.
  b2BodyDef definition;
  definition.position.Set(5e18f, 0.0f);
  b2Body* body = world.CreateBody(&definition);
  b2PolygonShape box;
  box.SetAsBox(1.0f, 1.0f);
  body->CreateFixture(&box, 1.0f);
  const struct {
    b2Vec2 from;
    b2Vec2 to;
  } rays[] = {
      {b2Vec2(5e18f, 1.0f), b2Vec2(5e18f + 2.0f, -1.0f)},
      {b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f)},
      {b2Vec2(std::nanf(""), 0.0f), b2Vec2(1.0f, 0.0f)},
      {b2Vec2(-3e38f, 0.0f), b2Vec2(3e38f, 0.0f)},
  };
  for (const auto& ray : rays) {
    Counting counting;
    QKPWorldChanges::rayCast(&world, &counting, ray.from, ray.to);
    EXPECT_EQ(counting.hits, 0);
  }
  // A ray with a length still finds the box.
  Counting found;
  QKPWorldChanges::rayCast(&world, &found, b2Vec2(5e18f, 0.0f) + b2Vec2(0.0f, 4e12f), b2Vec2(5e18f, -4e12f));
  EXPECT_EQ(found.hits, 1);
}

}  // namespace
