// Paths: which objects they capture, how they steer them from point to point, and what happens
// at the end of the points in each play mode, when an object drifts away or when the path ends.
#include <gtest/gtest.h>

#include <string>

#include "models/QKModelMotionObjects.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

class PathObjects : public world2dtest::World2dTest {
 protected:
  void SetUp() override {
    World2dTest::SetUp();
    field_ = engine::Node::create();
    asset_ = obstacle();
  }
  // A path at (500, 300) with the points (offsets) and the play mode.
  QKPObjectAssetPath* path(const std::vector<Vec2>& points, const std::string& mode = "kPlayModeSingle",
                           const std::string& affected = "kAll") {
    std::shared_ptr<QKModelObjectPath> model = QKModelObjectPath::create();
    model->setPosition(Vec2(500, 300));
    model->points() = points;
    set<QKAttributeStringList>(*model, "Play Mode", mode);
    set<QKAttributeStringList>(*model, "Affected Asset", affected);
    set<QKAttributeStringList>(*model, "Object Asset", std::to_string(asset_->id()));
    auto* made = dynamic_cast<QKPObjectAssetPath*>(createObjectFromModel(model));
    EXPECT_NE(made, nullptr);
    made->setPosition(Vec2(500, 300));
    made->createBody(world(), false);
    made->setGameField(field_);
    field_->addChild(made);
    return made;
  }
  QKPObjectAssetUnit* unitAt(Vec2 position, const std::shared_ptr<QKModelAsset>& asset, bool withBody = true) {
    QKPObjectAssetUnit* object = QKPObjectAssetUnit::create(unit(asset, position));
    if (withBody) {
      object->createBody(world(), false);
      // Units stand still until they wake; these are moved at once.
      object->body()->SetType(b2_dynamicBody);
    }
    object->setPosition(position);
    field_->addChild(object);
    return object;
  }
  static bool onPath(const QKPObject& object) { return (object.objectKind() & QKPObject::kKindOnPath) != 0; }

  engine::Node* field_ = nullptr;
  std::shared_ptr<QKModelAssetObstacle> asset_;
};

TEST_F(PathObjects, APathWithoutPointsReleasesOrSnapsBack) {
  QKPObjectAssetPath* single = path({});
  EXPECT_EQ(single->body(), nullptr);
  QKPObjectAssetUnit* object = unitAt(Vec2(510, 300), asset_);
  single->update(1.0f / 60.0f);
  ASSERT_EQ(single->captured().size(), 1u);
  EXPECT_TRUE(onPath(*object));
  EXPECT_FALSE(object->isActive());
  EXPECT_EQ(object->body()->GetGravityScale(), 0.0f);
  // Its first target is its own position, reached at once; reaching it again ends the path.
  EXPECT_EQ(single->captured()[0].target, Vec2(500, 300));
  EXPECT_EQ(single->captured()[0].index, 1);
  single->update(1.0f / 60.0f);
  EXPECT_TRUE(single->captured().empty());
  EXPECT_FALSE(onPath(*object));
  EXPECT_TRUE(object->isActive());
  EXPECT_EQ(object->body()->GetGravityScale(), 1.0f);

  field_->removeChild(object, true);
  QKPObjectAssetPath* loop = path({}, "kPlayModeLoop");
  QKPObjectAssetUnit* looped = unitAt(Vec2(490, 310), asset_);
  for (int i = 0; i < 6; ++i) {
    looped->body()->SetTransform(b2Vec2(24.5f, 15.5f), 0.0f);
    loop->update(1.0f / 60.0f);
  }
  EXPECT_EQ(loop->captured().size(), 1u);
  EXPECT_TRUE(onPath(*looped));
  EXPECT_NEAR(looped->body()->GetPosition().x, 25.0f, 1e-4f);
  EXPECT_NEAR(looped->body()->GetPosition().y, 15.0f, 1e-4f);
}

TEST_F(PathObjects, OnlyFreeObjectsWithBodiesOfTheChosenKindAreCaptured) {
  QKPObjectAssetPath* first = path({Vec2(100, 0)});
  QKPObjectAssetPath* second = path({Vec2(100, 0)});
  QKPObjectAssetUnit* shared = unitAt(Vec2(500, 320), asset_);
  QKPObjectAssetUnit* bodiless = unitAt(Vec2(500, 320), asset_, false);
  QKPObjectAssetUnit* far = unitAt(Vec2(500, 400), asset_);
  first->update(1.0f / 60.0f);
  second->update(1.0f / 60.0f);
  ASSERT_EQ(first->captured().size(), 1u);
  EXPECT_EQ(first->captured()[0].object, shared);
  EXPECT_TRUE(second->captured().empty());
  EXPECT_FALSE(onPath(*bodiless));
  EXPECT_FALSE(onPath(*far));
  // Ending the first path lets the object go; the second takes it then.
  first->setState(QKPObject::kStateDestroyed);
  EXPECT_FALSE(onPath(*shared));
  second->update(1.0f / 60.0f);
  EXPECT_EQ(second->captured().size(), 1u);

  // By kind: characters only, or units of the chosen asset.
  struct PathTargetCase {
    const char* affected;
    bool takesOwnAsset;
    bool takesOtherAsset;
  };
  const PathTargetCase cases[] = {{"kAll", true, true}, {"kCharacter", false, false}, {"kAssets", true, false}};
  first->cleanup();
  second->cleanup();
  for (const PathTargetCase& c : cases) {
    field_->removeAllChildren();
    QKPObjectAssetPath* chooser = path({Vec2(100, 0)}, "kPlayModeSingle", c.affected);
    QKPObjectAssetUnit* own = unitAt(Vec2(500, 300), asset_);
    QKPObjectAssetUnit* other = unitAt(Vec2(500, 300), obstacle());
    chooser->update(1.0f / 60.0f);
    EXPECT_EQ(onPath(*own), c.takesOwnAsset) << c.affected;
    EXPECT_EQ(onPath(*other), c.takesOtherAsset) << c.affected;
    chooser->cleanup();
    EXPECT_FALSE(onPath(*own));
  }
}

TEST_F(PathObjects, CapturedObjectsAreSteeredFromPointToPointAndLetGoAtTheEnd) {
  // Attraction 50 %, speed 50: half the own velocity and 25 towards the target.
  QKPObjectAssetPath* line = path({Vec2(100, 0), Vec2(100, 100)});
  QKPObjectAssetUnit* object = unitAt(Vec2(500, 300), asset_);
  object->body()->SetLinearVelocity(b2Vec2(2, 0));
  line->update(1.0f / 60.0f);
  // At the path's position: on to the first point.
  EXPECT_EQ(line->captured()[0].target, Vec2(600, 300));
  EXPECT_EQ(line->captured()[0].index, 1);
  EXPECT_NEAR(object->body()->GetLinearVelocity().x, 1.0f, 1e-4f);
  line->update(1.0f / 60.0f);
  EXPECT_NEAR(object->body()->GetLinearVelocity().x, 0.5f + 25.0f, 1e-4f);
  object->setPosition(Vec2(595, 300));
  line->update(1.0f / 60.0f);
  EXPECT_EQ(line->captured()[0].target, Vec2(600, 400));
  // Past the last point a single path lets go and keeps the velocity.
  object->setPosition(Vec2(600, 395));
  line->update(1.0f / 60.0f);
  EXPECT_FALSE(onPath(*object));
  EXPECT_NE(object->body()->GetLinearVelocity().y, 0.0f);

  // A ping-pong path turns back at the end.
  QKPObjectAssetPath* back = path({Vec2(100, 0)}, "kPlayModePingPong");
  QKPObjectAssetUnit* bouncing = unitAt(Vec2(500, 300), asset_);
  back->update(1.0f / 60.0f);
  bouncing->setPosition(Vec2(600, 300));
  back->update(1.0f / 60.0f);
  EXPECT_EQ(back->captured()[0].direction, -1);
  back->update(1.0f / 60.0f);
  back->update(1.0f / 60.0f);
  EXPECT_EQ(back->captured()[0].target, Vec2(500, 300));
}

TEST_F(PathObjects, AnObjectThatDriftsAwayBeforeAnyArrivalIsLetGo) {
  QKPObjectAssetPath* line = path({Vec2(100, 0)});
  QKPObjectAssetUnit* object = unitAt(Vec2(530, 300), asset_);
  line->update(1.0f / 60.0f);
  ASSERT_EQ(line->captured().size(), 1u);
  object->setPosition(Vec2(556, 300));
  line->update(1.0f / 60.0f);
  EXPECT_TRUE(line->captured().empty());
  EXPECT_FALSE(onPath(*object));
  // A removed object leaves the path's list through its destroyed listener.
  QKPObjectAssetUnit* removed = unitAt(Vec2(500, 300), asset_);
  line->update(1.0f / 60.0f);
  ASSERT_EQ(line->captured().size(), 1u);
  removed->setState(QKPObject::kStateRemoved);
  EXPECT_TRUE(line->captured().empty());
}

TEST_F(PathObjects, TheActivationRectCoversThePositionAndEveryPoint) {
  QKPObjectAssetPath* line = path({Vec2(100, -50)});
  const engine::Rect rect = line->activationRect();
  EXPECT_FLOAT_EQ(rect.getMinX(), 480.0f);
  EXPECT_FLOAT_EQ(rect.getMaxX(), 615.0f);
  EXPECT_FLOAT_EQ(rect.getMinY(), 255.0f);
  EXPECT_FLOAT_EQ(rect.getMaxY(), 320.0f);
}

}  // namespace
