// Logic objects: which objects they touch, and how each operation changes a unit's velocities,
// its pending position and rotation and its scale.
#include <gtest/gtest.h>

#include <string>

#include "models/QKModelWorldObjects.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

// Fixture for tests that call onBeginContact directly instead of stepping the world until shapes
// overlap. A test builds a logic model, turns it into a trigger with logic(), places a unit with
// unitAt() and then reads the unit's state or its body.
class LogicObjects : public world2dtest::World2dTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, because obstacle() and world() come from the fixture it prepares.
    World2dTest::SetUp();
    asset_ = obstacle();
  }
  // A logic for the units of asset_ with the operation.
  std::shared_ptr<QKModelObjectLogic> logicModel(const std::string& operation) const {
    // The affected asset is stored as the text of its id, so a unit matches through its asset and
    // not through its own identity. Modifiers start out unset, and each test fills in just those
    // it needs.
    std::shared_ptr<QKModelObjectLogic> model = QKModelObjectLogic::create();
    set<QKAttributeStringList>(*model, "Affected asset", std::to_string(asset_->id()));
    set<QKAttributeStringList>(*model, "Affect operation", operation);
    return model;
  }
  // The name must belong to a point attribute of the model, since the lookup result is used
  // unchecked. Clearing the empty flag marks the modifier as given.
  static void setPoint(QKModel& model, const char* name, Vec2 value) {
    auto* point = model.findAttributeOfType<QKAttributePoint>(name);
    point->setValue(value, true);
    point->setEmpty(false, true);
  }
  static void setFloat(QKModel& model, const char* name, float value) {
    auto* attribute = model.findAttributeOfType<QKAttributeFloat>(name);
    attribute->setValue(value, true);
    attribute->setEmpty(false);
  }
  // Creates the body right away, so callers can read and set velocities without a further step.
  // The position is in design pixels, while the body reports world units at 0.05 per pixel: x =
  // 100 becomes 5.
  QKPObjectAssetUnit* unitAt(Vec2 position, const std::shared_ptr<QKModelAsset>& asset) {
    QKPObjectAssetUnit* object = QKPObjectAssetUnit::create(unit(asset, position));
    object->createBody(world(), false);
    // Units stand still until they wake; these are moved at once.
    if (object->body() != nullptr) object->body()->SetType(b2_dynamicBody);
    return object;
  }
  QKPObjectAssetLogic* logic(const std::shared_ptr<QKModelObjectLogic>& model) {
    QKPObjectAssetLogic* object = QKPObjectAssetLogic::create(model);
    object->createBody(world(), false);
    return object;
  }

  std::shared_ptr<QKModelAssetObstacle> asset_;
};

TEST_F(LogicObjects, ALogicIsAWeightlessSensorThatTheFactoryBuilds) {
  std::shared_ptr<QKModelObjectLogic> model = logicModel("kAdd");
  QKPObject* made = createObjectFromModel(model);
  auto* object = dynamic_cast<QKPObjectAssetLogic*>(made);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->objectKind(), QKPObject::kKindLogic);
  EXPECT_EQ(object->objectType(), 1);
  EXPECT_FALSE(object->isVelocityDriven());
  object->createBody(world(), false);
  ASSERT_NE(object->body(), nullptr);
  EXPECT_EQ(object->body()->GetType(), b2_dynamicBody);
  EXPECT_TRUE(object->body()->GetFixtureList()->IsSensor());
  EXPECT_EQ(object->body()->GetGravityScale(), 0.0f);
}

TEST_F(LogicObjects, OnlyUnitsOfTheAffectedAssetAreChanged) {
  std::shared_ptr<QKModelObjectLogic> model = logicModel("kReplace");
  setPoint(*model, "Scale Modifier", Vec2(3, 3));
  QKPObjectAssetLogic* trigger = logic(model);
  QKPObjectAssetUnit* affected = unitAt(Vec2(100, 0), asset_);
  // Same place and same kind of unit as the affected one, but with an asset of its own, so just
  // the asset id tells them apart.
  QKPObjectAssetUnit* other = unitAt(Vec2(100, 0), obstacle());
  std::shared_ptr<QKModelAssetCharacter> characterAsset = QKModelAssetCharacter::create();
  characterAsset->setCollisionBox(engine::Size(20, 20), Vec2::ZERO);
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(characterAsset);
  QKPObjectAssetCharacter* character = QKPObjectAssetCharacter::create(placed);
  // The affected unit comes last, which also shows that the foreign unit, the character and the
  // null pointer before it do not stop the trigger from working.
  for (QKPObject* object : std::initializer_list<QKPObject*>{other, character, nullptr, affected}) {
    trigger->onBeginContact(object, nullptr, 1);
  }
  EXPECT_EQ(affected->getScaleX(), 3.0f);
  EXPECT_EQ(other->getScaleX(), 1.0f);
  EXPECT_EQ(character->getScaleX(), 1.0f);
}

TEST_F(LogicObjects, APositionChangeWaitsForTheUnitsNextUpdateAndHappensOnce) {
  std::shared_ptr<QKModelObjectLogic> model = logicModel("kMultiply");
  // Multiplying y by 1 changes nothing.
  setPoint(*model, "Position Modifier", Vec2(2, 1));
  QKPObjectAssetLogic* trigger = logic(model);
  QKPObjectAssetUnit* object = unitAt(Vec2(100, 50), asset_);
  trigger->onBeginContact(object, nullptr, 1);
  // The contact alone leaves the body where it was, at 100 * 0.05 = 5. Box2D locks the world
  // during contact callbacks, and a body cannot be repositioned then.
  EXPECT_NEAR(object->body()->GetPosition().x, 5.0f, 1e-4f);
  object->update(1.0f / 60.0f);
  EXPECT_NEAR(object->body()->GetPosition().x, 10.0f, 1e-4f);
  EXPECT_NEAR(object->body()->GetPosition().y, 2.5f, 1e-4f);
  // A second update must not apply the factor again, or x would go from 10 to 20.
  object->update(1.0f / 60.0f);
  EXPECT_NEAR(object->body()->GetPosition().x, 10.0f, 1e-4f);
}

TEST_F(LogicObjects, EachOperationCombinesTheModifiersWithTheUnitsValues) {
  struct LogicOperationCase {
    const char* operation;
    float angular;  // modifier and the body's resulting angular velocity
    float angularAfter;
    Vec2 velocityAfter;  // body linear velocity after (1, 2) with the modifier (3, 4)
    float scaleAfter;    // node scale x 2 with the modifier 5
  };
  // Body velocities are in world units: 1 world unit/s is 1/0.05 design px/s, 0.625 per 1/32 s.
  const float u = 1.0f / 0.05f * 0.03125f;
  // With u = 20 * 0.03125 = 0.625, kAdd gives 1 + 3 / 0.625 = 5.8 and 2 + 4 / 0.625 = 8.4, and
  // kReplace gives 4.8 and 6.4. An angular modifier of 32 counts as 32 / 32 = 1 in both. kMultiply
  // uses plain factors without conversion: 1 * 3 and 2 * 4.
  const LogicOperationCase cases[] = {
      {"kAdd", 32.0f, 1.0f + 1.0f, Vec2(1.0f + 3.0f / u, 2.0f + 4.0f / u), 7.0f},
      {"kMultiply", 3.0f, 3.0f, Vec2(3.0f, 8.0f), 10.0f},
      {"kReplace", 32.0f, 1.0f, Vec2(3.0f / u, 4.0f / u), 5.0f},
      // Any other text changes nothing, but the velocity is still written back.
      {"kDivide", 32.0f, 1.0f, Vec2(1.0f, 2.0f), 2.0f},
  };
  for (const LogicOperationCase& c : cases) {
    std::shared_ptr<QKModelObjectLogic> model = logicModel(c.operation);
    setPoint(*model, "Linear Velocity Modifier", Vec2(3, 4));
    setFloat(*model, "Angular Velocity Modifier", c.angular);
    setPoint(*model, "Scale Modifier", Vec2(5, 5));
    QKPObjectAssetLogic* trigger = logic(model);
    QKPObjectAssetUnit* object = unitAt(Vec2(100, 50), asset_);
    // When not velocity driven, the unit takes the change on its body's velocities, so the start
    // values are set there and not through setVelocity.
    object->setVelocityDriven(false);
    object->body()->SetLinearVelocity(b2Vec2(1, 2));
    object->body()->SetAngularVelocity(1.0f);
    object->setScaleX(2.0f);
    trigger->onBeginContact(object, nullptr, 1);
    const b2Vec2& v = object->body()->GetLinearVelocity();
    EXPECT_NEAR(v.x, c.velocityAfter.x, 1e-4f) << c.operation;
    EXPECT_NEAR(v.y, c.velocityAfter.y, 1e-4f) << c.operation;
    EXPECT_NEAR(object->body()->GetAngularVelocity(), c.angularAfter, 1e-4f) << c.operation;
    EXPECT_FLOAT_EQ(object->getScaleX(), c.scaleAfter) << c.operation;
  }
}

// For a driven unit the modifiers act on the stored move vector and turning speed without unit
// conversion: (1, 2) + (3, 4) = (4, 6) and 10 + 5 = 15.
TEST_F(LogicObjects, DrivenUnitsChangeTheirMoveVectorAndTurningSpeed) {
  std::shared_ptr<QKModelObjectLogic> add = logicModel("kAdd");
  setPoint(*add, "Linear Velocity Modifier", Vec2(3, 4));
  setFloat(*add, "Angular Velocity Modifier", 5.0f);
  QKPObjectAssetUnit* object = unitAt(Vec2(100, 50), asset_);
  object->setVelocityDriven(true);
  object->setVelocity(Vec2(1, 2));
  object->setAngularSpeed(10.0f);
  logic(add)->onBeginContact(object, nullptr, 1);
  EXPECT_EQ(object->velocity(), Vec2(4, 6));
  EXPECT_FLOAT_EQ(object->angularSpeed(), 15.0f);
  // Adding 0 and multiplying by 1 leave the angular speed, scale and pending changes alone.
  for (const char* operation : {"kAdd", "kMultiply"}) {
    const float neutral = std::string(operation) == "kAdd" ? 0.0f : 1.0f;
    std::shared_ptr<QKModelObjectLogic> model = logicModel(operation);
    setFloat(*model, "Angular Velocity Modifier", neutral);
    setFloat(*model, "Rotation Modifier", neutral);
    setPoint(*model, "Scale Modifier", Vec2(neutral, neutral));
    // Clears the 15 left by the first part, so the update below does not turn the body by itself.
    object->setAngularSpeed(0.0f);
    logic(model)->onBeginContact(object, nullptr, 1);
    EXPECT_FLOAT_EQ(object->angularSpeed(), 0.0f) << operation;
    EXPECT_FLOAT_EQ(object->getScaleX(), 1.0f) << operation;
    // Read after the contact but before the update, so a rotation left pending by the contact
    // would show up as a difference.
    const float angle = object->body()->GetAngle();
    object->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(object->body()->GetAngle(), angle) << operation;
  }
}

}  // namespace
