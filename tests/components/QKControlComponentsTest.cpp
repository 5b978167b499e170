// The control components that need no physics world: touches, the touch stick, attraction,
// the linker and the 3D move of an entity without a body.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "components/ComponentsTestSupport.h"
#include "components/QKCompound.h"
#include "components/QKControlComponents.h"
#include "engine/EngineTestSupport.h"
#include "engine/base/Random.h"
#include "engine/events/Touch.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "support/LogCapture.h"
#include "support/SetAttribute.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityCameraCc.h"

namespace {

using componentstest::addPort;
using componentstest::portModel;
using modeltest::set;

// Fixture for components driven directly by the tests. The inherited make, listen and heard serve
// components that stand alone, while onEntity builds an entity under root_ for those that move or
// reparent one. The model controller is a singleton, so it is cleared both before and after each
// test and no model carries over.
class ControlComponents : public enginetest::HeadlessEngineTest, public componentstest::SignalBench {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    QKModelController::getInstance()->clear();
    installComponents();
  }
  void TearDown() override {
    entities_.clear();
    clear();
    // Emptied by hand, so that what the test autoreleased goes now and not at some later drain.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    installComponentContainerMaker(nullptr);
    // Takes back the constant random source that the attraction test installs; it is global and
    // would otherwise reach the tests that follow.
    engine::setRand15SourceForTesting(nullptr);
    QKScriptController::destroyInstance();
    enginetest::HeadlessEngineTest::TearDown();
    QKModelController::getInstance()->clear();
  }
  // An asset entity at the scene position, under `parent` (the root when null), showing an
  // asset of that name with the component model; the component of the entity.
  template <class Component>
  Component* onEntity(const std::string& asset, const std::shared_ptr<QKModel>& component, const engine::Vec3& at,
                      QKEntityAssetCc** made = nullptr) {
    QKEntityAssetCc* entity = entityNamed(asset, component);
    entity->setPosition3D(at);
    if (made != nullptr) *made = entity;
    // The component is looked up by type and the result can be null, so callers assert on it
    // before use.
    return componentstest::firstComponentOf<Component>(entity);
  }
  // A null component gives an entity that only serves as a target. The raw pointer stays valid
  // because entities_ and root_ both hold the entity. New entities go to the back of entities_,
  // and the attraction test counts on that when it drops its goal with pop_back().
  QKEntityAssetCc* entityNamed(const std::string& name, const std::shared_ptr<QKModel>& component) {
    entities_.push_back(componentstest::assetEntity(name, component));
    root_->addChild(entities_.back().get());
    return entities_.back().get();
  }

  // Never moved, turned or scaled, so a position directly under it is also the position in the
  // world.
  engine::RefPtr<engine::Node> root_{engine::Node::create()};
  std::vector<engine::RefPtr<QKEntityAssetCc>> entities_;
};

TEST_F(ControlComponents, ATouchSendsOnlyWhileArmedAndArmingUnderAFingerPressesAtOnce) {
  std::shared_ptr<QKModelComponentTouch> model = QKModelComponentTouch::create();
  QKComponentTouch* touch = make<QKComponentTouch>(model);
  listen(*model, {"Pressed", "Released"});
  EXPECT_TRUE(touch->hasTouchListener());
  QKBaseAttribute* enabled = model->findAttribute("Enabled");
  EXPECT_TRUE(touch->onTouchBegan(nullptr, nullptr));  // claimed, armed or not
  touch->onTouchEnded(nullptr, nullptr);
  EXPECT_TRUE(heard().empty());
  touch->onTouchBegan(nullptr, nullptr);
  touch->onBool(enabled, true);
  touch->onBool(enabled, true);  // the same value: nothing
  // Reading heard() also empties it, so each expectation covers just the signals sent since the
  // previous one.
  EXPECT_EQ(heard(), (std::vector<std::string>{"Pressed true"}));
  touch->onTouchEnded(nullptr, nullptr);
  EXPECT_EQ(heard(), (std::vector<std::string>{"Released true", "Pressed false"}));
  touch->onTouchBegan(nullptr, nullptr);
  // Disarming under a finger ends the press with "Pressed false" alone. "Released" is missing
  // because the finger has not been lifted.
  touch->onBool(enabled, false);
  EXPECT_EQ(heard(), (std::vector<std::string>{"Pressed true", "Pressed false"}));
}

TEST_F(ControlComponents, ATouchStickSendsTheDragOrTheFingersPlace) {
  struct StickCase {
    const char* style;
    std::vector<std::string> onBegin;
    std::vector<std::string> onMove;
    std::vector<std::string> onEnd;
  };
  // Relative sends the way from where the touch began: (130, 210) less (100, 200) is (30, 10), and
  // lifting the finger sends both axes back to 0. Absolute sends the finger's place itself and
  // nothing at the end, so a receiver keeps the last place.
  const StickCase cases[] = {
      {"kControlStyleRelative", {"X float 0", "Y float 0"}, {"X float 30", "Y float 10"}, {"X float 0", "Y float 0"}},
      {"kControlStyleAbsolute", {"X float 100", "Y float 200"}, {"X float 130", "Y float 210"}, {}},
  };
  for (const StickCase& row : cases) {
    SCOPED_TRACE(row.style);
    std::shared_ptr<QKModelComponentJoystick> model = QKModelComponentJoystick::create();
    set<QKAttributeStringList>(*model, "Control Style", std::string(row.style));
    QKComponentJoystick* stick = make<QKComponentJoystick>(model);
    listen(*model, {"X", "Y"});
    engine::Touch finger;
    // Both points are the same place, with y counted from opposite edges of a height of 640: 200 +
    // 440 here and 210 + 430 after the move. The expected values follow the first point.
    finger.begin(1, {100, 200}, {100, 440});
    EXPECT_TRUE(stick->onTouchBegan(&finger, nullptr));
    EXPECT_EQ(heard(), row.onBegin);
    finger.moveTo({130, 210}, {130, 430});  // 30 right, 10 down
    stick->onTouchMoved(&finger, nullptr);
    EXPECT_EQ(heard(), row.onMove);
    stick->onTouchEnded(&finger, nullptr);
    EXPECT_EQ(heard(), row.onEnd);
    // Removed so that the next row's stick is not joined by this one in the container.
    container().removeComponent(stick);
  }
  // "Offest" is added before "Scale" multiplies.
  std::shared_ptr<QKModelComponentJoystick> model = QKModelComponentJoystick::create();
  set<QKAttributePoint>(*model, "Offest", engine::Vec2(1, -1));
  set<QKAttributePoint>(*model, "Scale", engine::Vec2(2, 3));
  QKComponentJoystick* stick = make<QKComponentJoystick>(model);
  listen(*model, {"X", "Y"});
  engine::Touch finger;
  // Beginning at (0, 0) makes the drag equal to the finger's place, so the result does not depend
  // on the control style.
  finger.begin(1, {0, 0}, {0, 640});
  stick->onTouchBegan(&finger, nullptr);
  finger.moveTo({4, 5}, {4, 635});
  // Discards the signals of the touch's beginning; the expectation below is for the move alone.
  heard();
  stick->onTouchMoved(&finger, nullptr);
  // (4 + 1) × 2 = 10 and (5 - 1) × 3 = 12. Multiplying first would give 9 and 14.
  EXPECT_EQ(heard(), (std::vector<std::string>{"X float 10", "Y float 12"}));
}

TEST_F(ControlComponents, AttractionSteersTowardsItsTargetAndNamesItsAsset) {
  engine::setRand15SourceForTesting([] { return engine::kRand15Max; });  // the uniform number is 1
  std::shared_ptr<QKModelComponentAttraction> model = QKModelComponentAttraction::create();
  set<QKAttributeFloat>(*model, "Speed", 10.0f);
  set<QKAttributeFloat>(*model, "Magnitude", 0.5f);
  QKEntityAssetCc* follower = nullptr;
  auto* attraction = onEntity<QKComponentAttraction>("Follower", model, {0, 0, 0}, &follower);
  ASSERT_NE(attraction, nullptr);
  QKEntityAssetCc* goal = entityNamed("Goal", nullptr);
  goal->setPosition3D({0, 100, 0});

  attraction->update(1.0f / 60.0f);  // no target yet: still
  EXPECT_EQ(follower->getPosition3D(), engine::Vec3(0, 0, 0));
  LogCapture log;
  attraction->onEntity(model->findAttribute("Target"), goal);
  EXPECT_TRUE(log.contains("Attrction object recived: start following: Goal")) << log.lines().size();
  EXPECT_EQ(attraction->velocity(), engine::Vec3(1, 0.5f, 0));
  attraction->update(1.0f / 60.0f);
  // The step is the velocity times "Speed", (1, 0.5, 0) × 10, without a factor for the 1/60 s
  // passed in. It uses the velocity from before this update's steering.
  EXPECT_EQ(follower->getPosition3D(), engine::Vec3(10, 5, 0));
  // The direction is taken from where the follower stood before the step: from (0, 0, 0) to (0,
  // 100, 0) it is exactly (0, 1, 0), while from (10, 5, 0) it would lean to the left. "Magnitude"
  // 0.5 is the share by which the velocity turns to it.
  EXPECT_EQ(attraction->velocity(), engine::Vec3(0.5f, 0.75f, 0));  // halfway to (0, 1, 0)
  // Switched off, it stays; the target going away leaves it still.
  attraction->onBool(model->findAttribute("Enabled"), false);
  attraction->update(1.0f / 60.0f);
  EXPECT_EQ(follower->getPosition3D(), engine::Vec3(10, 5, 0));
  attraction->onBool(model->findAttribute("Enabled"), true);
  // The goal is held by its parent, by entities_ and possibly by the autorelease pool; all three
  // must let go before it is destroyed. The attraction holds no reference of its own, so target()
  // then reads null.
  goal->removeFromParent();
  entities_.pop_back();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(attraction->target(), nullptr);
  attraction->update(1.0f / 60.0f);
  EXPECT_EQ(follower->getPosition3D(), engine::Vec3(10, 5, 0));

  // A target that is not an asset entity: an empty name.
  engine::RefPtr<QKEntityCameraCc> camera(QKEntityCameraCc::create(QKModelCamera::create(), nullptr));
  // Needed because the earlier line, ending in "Goal", also contains the text looked for below and
  // would satisfy the check by itself.
  log.clear();
  attraction->onEntity(model->findAttribute("Target"), camera.get());
  EXPECT_TRUE(log.contains("Attrction object recived: start following: ")) << log.lines().size();
  // The target is taken back while the camera still exists; its reference ends with this scope.
  attraction->onEntity(model->findAttribute("Target"), nullptr);
}

TEST_F(ControlComponents, ALinkedEntityKeepsItsPlaceInTheWorld) {
  QKEntityAssetCc* holder = nullptr;
  auto* linker = onEntity<QKComponentLinker>("Holder", QKModelComponentLinker::create(), {40, 0, 0}, &holder);
  ASSERT_NE(linker, nullptr);
  QKEntityAssetCc* other = entityNamed("Other", nullptr);
  other->setPosition3D({100, 0, 0});
  other->setScaleX(2);
  linker->onEntity(nullptr, other);
  EXPECT_EQ(other->getParent(), holder);
  EXPECT_EQ(holder->getChildren().size(), 1u);
  // The new parent stands at 40, so the world's 100 becomes 100 - 40 = 60 in its frame. The holder
  // has no scale of its own, which is why the scale of 2 stays as it was.
  EXPECT_EQ(other->getPosition3D(), engine::Vec3(60, 0, 0));
  EXPECT_FLOAT_EQ(other->getScaleX(), 2.0f);
  EXPECT_EQ(other->getNodeToWorldTransform().getTranslation(), engine::Vec3(100, 0, 0));
  // Reparenting must also take the entity out of its old parent's list, or it would be a child of
  // two nodes.
  EXPECT_EQ(std::count(root_->getChildren().begin(), root_->getChildren().end(), other), 0);
}

TEST_F(ControlComponents, AMoveWithoutABodyPlacesItsEntityAtTheStartPlusTheOffsets) {
  struct MoveCase {
    const char* name;
    bool affected;  // the offset in the start's own frame
    engine::Vec3 expected;
  };
  // Both rows start at (10, 0, 0) with an offset of (5, 0, 0). Added as it is, that gives 15 on x;
  // turned with the start by 90 degrees about z, the offset becomes (0, 5, 0) and the result is
  // (10, 5, 0).
  const MoveCase cases[] = {
      {"in the parent's frame", false, {15, 0, 0}},
      {"in the start's frame", true, {10, 5, 0}},  // the start turned 90 degrees about z
  };
  for (const MoveCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<QKModelComponentMove3D> model = QKModelComponentMove3D::create();
    set<QKAttributeBool>(*model, "Affected Direction", row.affected);
    QKEntityAssetCc* entity = nullptr;
    auto* move = onEntity<QKComponentMove3D>("Mover", model, {10, 0, 0}, &entity);
    ASSERT_NE(move, nullptr);
    // The turn has to be in place before init(), since the offsets are measured from the start
    // pose.
    entity->setRotationQuat(engine::Quaternion(engine::Vec3(0, 0, 1), 1.5707964f));
    move->init();
    move->onVec3(model->findAttribute("Position"), {5, 0, 0});
    move->update(1.0f / 60.0f);
    const engine::Vec3 at = entity->getPosition3D();
    EXPECT_NEAR(at.x, row.expected.x, 1e-4f);
    EXPECT_NEAR(at.y, row.expected.y, 1e-4f);
    EXPECT_NEAR(at.z, row.expected.z, 1e-4f);
    // A turn about x of 90 degrees on top of the start's.
    move->onVec3(model->findAttribute("Rotation"), {90, 0, 0});
    move->update(1.0f / 60.0f);
    // The order of the product matters: with the start on the left, the added turn is about the
    // entity's own x axis, in both rows.
    const engine::Quaternion expected =
        engine::Quaternion(engine::Vec3(0, 0, 1), 1.5707964f) * engine::Quaternion(engine::Vec3(1, 0, 0), 1.5707964f);
    const engine::Quaternion turned = entity->getRotationQuat();
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1 and not the components one by one.
    EXPECT_NEAR(std::abs(turned.x * expected.x + turned.y * expected.y + turned.z * expected.z + turned.w * expected.w),
                1.0f, 1e-4f);
  }
}

}  // namespace
