// Values of a game's package beyond what Box2D holds: the object they belong to gets no body,
// one line names its model, and the world runs on. A ray of no length finds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "model/QKFarValues.h"
#include "support/LogCapture.h"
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
  std::shared_ptr<QKModelObjectAssetCharacter> placed = placedCharacter();
  ASSERT_NE(placed, nullptr);
  placed->setName("Fast hero");
  LogCapture log;
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPObjectAssetCharacter* hero = firstCharacter(field);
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
