// 2D movement components: the jump's defaults, the placeholder collision shape of the jump and
// the move and what a connections pass does with it, the move's presence tests and the asset
// ids of the motor and the move.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/QKModelShapes.h"
#include "models/components/QKModelMovementComponents.h"
#include "support/AttributeText.h"
#include "support/ProjectPacks.h"
#include "support/TestModels.h"

namespace {

using MovementComponents = DataLayerTest;

TEST_F(MovementComponents, NewJumpHasItsDefaults) {
  auto jump = QKModelComponentIsoJump::create();
  EXPECT_EQ(jump->name(), "Ghost Jump");
  EXPECT_EQ(jump->jumpVelocity(), engine::Vec2(0.0f, 50.0f));
  EXPECT_EQ(jump->jumpGravity(), engine::Vec2(0.0f, 100.0f));
  EXPECT_EQ(jump->jumpSpeed(), 1.0f);
  EXPECT_EQ(jump->jumpDuration(), 0.75f);
  EXPECT_EQ(jump->jumpTimeout(), 0.25f);
  EXPECT_EQ(jump->jumpCount(), 1.0f);
  EXPECT_EQ(jump->animation(), nullptr);
  auto motor = QKModelComponentMotor::create();
  EXPECT_EQ(motor->linearMultiplier(), engine::Vec2(1.0f, 1.0f));
  EXPECT_EQ(motor->angularMultiplier(), 1.0f);
  EXPECT_EQ(QKModelComponentSlide::create()->collisionShape(), nullptr);
}

// The two component classes are handled through their common base here, so each case brings its
// own way to make a component and to read its shape by the typed accessor.
struct PlaceholderCase {
  const char* label;
  std::function<std::shared_ptr<QKModel>()> create;
  std::function<std::shared_ptr<QKModelPolygon>(const QKModel&)> shape;
};

class PlaceholderShape : public MovementComponents, public ::testing::WithParamInterface<PlaceholderCase> {
 protected:
  std::shared_ptr<QKModelPolygon> shapeOf(const std::shared_ptr<QKModel>& model) { return GetParam().shape(*model); }
  // Gives a mutable attribute even for a const model, which lets the tests put another polygon in
  // the place of the placeholder.
  static QKAttributeShape& shapeAttribute(const QKModel& model) {
    return attributeExactly<QKAttributeShape>(model, "Collision Shape");
  }
};

// Two components must not share one placeholder. If they did, a change to one shape, or its
// removal from the controller, would reach the other component too.
TEST_P(PlaceholderShape, IsANewEmptyPolygonOfEachModel) {
  std::shared_ptr<QKModel> first = GetParam().create();
  std::shared_ptr<QKModel> second = GetParam().create();
  ASSERT_NE(shapeOf(first), nullptr);
  EXPECT_EQ(shapeOf(first)->name(), "");
  EXPECT_NE(shapeOf(first), shapeOf(second));
  // A copy refers to a clone of it.
  std::shared_ptr<QKModel> copy = first->clone(false, false);
  ASSERT_NE(shapeOf(copy), nullptr);
  // A copy that kept the pointer of the original would tie both components to one polygon, so
  // identity is compared here, not content.
  EXPECT_NE(shapeOf(copy), shapeOf(first));
}

TEST_P(PlaceholderShape, DictionaryConnectionsUnregisterItOnlyWhenTheyReplaceIt) {
  std::shared_ptr<QKModel> component = GetParam().create();
  controller()->addModel(component, QKModel::kAppend);
  std::shared_ptr<QKModelPolygon> placeholder = shapeOf(component);
  ASSERT_EQ(controller()->getModel(placeholder->id()), placeholder);  // registered with the component

  // The dictionary names the placeholder itself. Reading it back replaces nothing, so the
  // placeholder must stay both referenced and registered.
  component->initConnectionsWithDictionary(component->connectionsDictionary());
  EXPECT_EQ(shapeOf(component), placeholder);
  EXPECT_EQ(controller()->getModel(placeholder->id()), placeholder);

  auto stored = controller()->createModel<QKModelPolygon>();
  shapeAttribute(*component).setReferencedModel(stored, true);
  // The dictionary is taken while the attribute refers to `stored`, and the placeholder is put
  // back straight after. The component is then in its first state but holds connections that name
  // another polygon, so reading them is a real replacement.
  engine::__Dictionary* naming = component->connectionsDictionary();
  shapeAttribute(*component).setReferencedModel(placeholder, true);
  component->initConnectionsWithDictionary(naming);
  EXPECT_EQ(shapeOf(component), stored);
  // The replaced placeholder must leave the controller, or each component read this way would
  // leave an unused polygon registered behind it.
  EXPECT_EQ(controller()->getModel(placeholder->id()), nullptr);
  EXPECT_EQ(controller()->getModel(stored->id()), stored);
}

// The load makes the component anew, and with it a new placeholder, before the connections pass
// points it at the stored polygon. That placeholder must be gone once the load has ended.
TEST_P(PlaceholderShape, LoadedComponentDropsThePlaceholderItWasMadeWith) {
  std::shared_ptr<QKModel> component = GetParam().create();
  auto stored = controller()->createModel<QKModelPolygon>();
  // Done before the component is added, so that its reference already names the stored polygon
  // when it is registered and written.
  shapeAttribute(*component).setReferencedModel(stored, true);
  controller()->addModel(component, QKModel::kAppend);
  ProjectPacks packs;
  packs.write();
  ASSERT_TRUE(packs.load());

  std::shared_ptr<QKModel> loaded = controller()->getModel(component->id());
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(shapeOf(loaded), nullptr);
  // Compared by id, because the id is what ties a loaded model to the one that was written.
  EXPECT_EQ(shapeOf(loaded)->id(), stored->id());
  std::vector<std::shared_ptr<QKModelPolygon>> polygons = controller()->getModels<QKModelPolygon>();
  // Exactly one polygon may remain. A second one would be a placeholder that the connections pass
  // left registered.
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0]->id(), stored->id());
}

INSTANTIATE_TEST_SUITE_P(
    MovementComponents, PlaceholderShape,
    ::testing::Values(PlaceholderCase{"IsoJump", [] { return QKModelComponentIsoJump::create(); },
                                      [](const QKModel& m) {
                                        // The downcast holds because `shape` is given models that
                                        // came from `create` of the same case, or clones of them.
                                        return static_cast<const QKModelComponentIsoJump&>(m).collisionShape();
                                      }},
                      PlaceholderCase{"Move", [] { return QKModelComponentMove::create(); },
                                      [](const QKModel& m) {
                                        return static_cast<const QKModelComponentMove&>(m).collisionShape();
                                      }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MovementComponents, MoveVelocitiesArePresentOnlyOnceNotEmpty) {
  auto move = QKModelComponentMove::create();
  EXPECT_FALSE(move->hasLinearVelocityX());
  EXPECT_FALSE(move->hasLinearVelocityY());
  EXPECT_FALSE(move->hasAngularVelocity());

  // X is given as 4 and marked not empty, Y as 0 and marked empty. The two flags are read apart,
  // so one axis can be present without the other.
  engine::RefPtr<engine::__Dictionary> form = dictionaryWithValue("{4,0}");
  form->setObject(engine::__String::create("0"), "isXEmpty");
  form->setObject(engine::__String::create("1"), "isYEmpty");
  attribute(*move, "Linear Velocity").initWithDictionary(*form);
  EXPECT_TRUE(move->hasLinearVelocityX());
  EXPECT_FALSE(move->hasLinearVelocityY());
  // No value is set here. Clearing the empty mark is enough to make the velocity present, so
  // presence does not depend on the number stored.
  attributeExactly<QKAttributeFloat>(*move, "Angular Velocity").setEmpty(false);
  EXPECT_TRUE(move->hasAngularVelocity());
}

// Reading stops at the first character that is no digit, after any leading space: " 7abc" gives 7.
// A text without a leading number gives 0, just as an empty one does, so 0 cannot be told apart
// from "no asset".
TEST_F(MovementComponents, AffectedAssetIdReadsTheLeadingNumber) {
  auto motor = QKModelComponentMotor::create();
  auto move = QKModelComponentMove::create();
  // The same two components go through all rows, so "abc" directly after " 7abc" also shows that
  // the 7 is not kept from the row before.
  for (const auto& [text, id] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"42", 42}, {" 7abc", 7}, {"abc", 0}, {"", 0}}) {
    attributeExactly<QKAttributeStringList>(*motor, "Affected asset").setValue(text, true);
    attributeExactly<QKAttributeStringList>(*move, "Affected asset").setValue(text, true);
    EXPECT_EQ(motor->affectedAssetId(), id) << text;
    EXPECT_EQ(move->affectedAssetId(), id) << text;
  }
}

}  // namespace
