// The placed object: its accessors with animation curves and random draws, its clamping
// setters, the screen adaptation against the engine's visible size, the object family's
// operations, and the manipulators.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "model/QKAnimationCurve.h"
#include "model/QKPackedMap.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectManipulators.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/ScriptedDraws.h"
#include "support/TestModels.h"

namespace {

// A curve that stays at `value` whatever the time (owned by whoever receives it).
QKAnimationCurve* constantCurve(float value) {
  // A single point at time 0 is enough: the tests sample the curve at times 1 and 2 and still
  // expect exactly `value`. The final release() gives up ownership, so the result has to go
  // straight to something that takes it over, here addAnimationCurve.
  std::unique_ptr<QKAnimationCurve> curve = QKAnimationCurve::newDefaultCurve();
  curve->addPoint(value, 0.0f, false);
  return curve.release();
}

// Adds nothing to DataLayerTest but a suite name of its own and a base that ScreenAdaptation can
// extend with a view and a director.
class PlacedObject : public DataLayerTest {
 protected:
};

TEST_F(PlacedObject, AccessorsAddTheCurvesOfTheAnimationId) {
  auto object = QKModelObject::create();
  setByText(attribute(*object, "Position"), "{10,20}");
  setByText(attribute(*object, "Rotation"), "30");
  setByText(attribute(*object, "Opacity"), "0.5");
  // The list holds one curve per axis, x first, and a null entry leaves its axis without
  // animation: x becomes 10 + 5 = 15 while y stays 20. The trailing 3 is the animation id that the
  // accessors are asked for below.
  attribute(*object, "Position").addAnimationCurve({constantCurve(5.0f), nullptr}, 3);
  attribute(*object, "Rotation").addAnimationCurve({constantCurve(-45.0f)}, 3);
  attribute(*object, "Scale").addAnimationCurve({constantCurve(1.0f), constantCurve(-0.5f)}, 3);
  attribute(*object, "Opacity").addAnimationCurve({constantCurve(0.25f)}, 3);

  // Each accessor returns stored value plus curve value, and its AnimationOffset partner returns
  // the curve part alone. All the numbers here are exact in binary, which is why plain equality
  // works on floats.
  EXPECT_EQ(object->position(2.0f, 3), engine::Vec2(15.0f, 20.0f));
  EXPECT_EQ(object->positionAnimationOffset(2.0f, 3), engine::Vec2(5.0f, 0.0f));
  // 30 + (-45) = -15: the sum is neither wrapped into 0 to 360 nor held at zero.
  EXPECT_EQ(object->rotation(2.0f, 3), -15.0f);
  EXPECT_EQ(object->rotationAnimationOffset(2.0f, 3), -45.0f);
  // Scale was never set, so the curves add to its default of 1 on both axes: 1 + 1 = 2 and 1 - 0.5
  // = 0.5. The curve value is added, not multiplied.
  EXPECT_EQ(object->scale(2.0f, 3), engine::Vec2(2.0f, 0.5f));
  EXPECT_EQ(object->scaleAnimationOffset(2.0f, 3), engine::Vec2(1.0f, -0.5f));
  EXPECT_EQ(object->opacity(2.0f, 3), 0.75f);
  // Another animation has no curves: the plain values.
  EXPECT_EQ(object->position(2.0f, 4), engine::Vec2(10.0f, 20.0f));
  EXPECT_EQ(object->rotation(2.0f, 4), 30.0f);
  EXPECT_EQ(object->scale(2.0f, 4), engine::Vec2(1.0f, 1.0f));
  EXPECT_EQ(object->opacity(2.0f, 4), 0.5f);
}

TEST_F(PlacedObject, RandomDrawsSpanTheVariablePart) {
  auto object = QKModelObject::create();
  auto& rotation = attribute<QKAttributeFloat>(*object, "Rotation");
  rotation.setValue(90.0f, true);
  // The variable part is a half-width around the value, so 90 with a variable part of 10 spans 80
  // to 100.
  rotation.setVariableValue(10.0f, true);
  auto& position = attribute<QKAttributePoint>(*object, "Position");
  position.setValue(engine::Vec2(100.0f, 200.0f), true);
  position.setVariableValue(engine::Vec2(4.0f, 8.0f), true);
  EXPECT_EQ(object->positionVariable(), engine::Vec2(4.0f, 8.0f));

  // The script feeds the lowest draw as 0 and the highest as 32767. The order matters: the first
  // two go to the two rotation calls, the last two to the two axes of the position.
  ScriptedDraws draws({0, 32767, 32767, 0});
  EXPECT_EQ(object->randomizedRotation(), 80.0f);
  EXPECT_EQ(object->randomizedRotation(), 100.0f);
  // The last axis draws first.
  EXPECT_EQ(object->randomizedPosition(), engine::Vec2(96.0f, 208.0f));
  // One draw per rotation and one per axis makes 1 + 1 + 2 = 4. An extra or missing draw would
  // shift the values of whatever draws next. With x drawn first, the position would have been
  // (104, 192) instead of (96, 208).
  EXPECT_EQ(draws.used(), 4u);
}

TEST_F(PlacedObject, SettersClampAndNotifyOnlyChanges) {
  auto object = QKModelObject::create();
  // The limits are set before the consumer is attached, so the recorded events can only come from
  // the setters under test.
  attribute<QKAttributeInt>(*object, "Z Depth").setMaximum(10);
  attribute<QKAttributePoint>(*object, "Scale").setMinimum(engine::Vec2(0.0f, 0.0f));
  RecordingConsumer consumer;
  object->addConsumer(&consumer);

  // Of these four depth calls two are recorded: 5 is new, the second 5 is not, 50 is clamped to 10
  // and differs from 5, and the last 10 equals what is already stored. The comparison therefore
  // uses the clamped value, not the argument.
  object->setZDepth(5);
  object->setZDepth(5);
  object->setZDepth(50);
  object->setZDepth(10);  // the same after clamping
  object->setPosition(engine::Vec2(3.0f, 4.0f));
  object->setPosition(engine::Vec2(3.0f, 4.0f));
  // The minimum applies per axis: x goes from -2 to 0, while y keeps its 2. The result differs
  // from the default (1, 1), so one event follows.
  object->setScale(engine::Vec2(-2.0f, 2.0f));

  EXPECT_EQ(object->zDepth(), 10);
  EXPECT_EQ(object->position(0.0f, 0), engine::Vec2(3.0f, 4.0f));
  EXPECT_EQ(object->scale(0.0f, 0), engine::Vec2(0.0f, 2.0f));
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Z Depth 0", "attributeChanged Z Depth 0",
                                                       "attributeChanged Position 0", "attributeChanged Scale 0"}));
  // The consumer is declared after the object and so is destroyed before it. Detaching it here
  // keeps the object from holding a pointer to a consumer that is gone.
  object->removeConsumer(&consumer);
}

TEST_F(PlacedObject, OpacityFromAPackIsNotHeldToOne) {
  auto object = QKModelObject::create();
  setByText(attribute(*object, "Opacity"), "1.5");
  setByText(attribute(*object, "Hidden"), "1");
  // Key names are registered first, because useKeys is given the set that registration fills, and
  // packing comes after both.
  object->registerKeys();
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  // The zone is declared before the map built on it, so it is destroyed after the map.
  msgpack::zone zone;
  QKPackedMap written(zone);
  object->packAttributes(written);
  PackWire wire;
  auto loaded = QKModelObject::create();
  loaded->unpackAttributes(wire.received(written));
  // 1.5 comes back as 1.5 and not as 1, so a pack may carry an opacity above full.
  EXPECT_EQ(loaded->opacity(0.0f, 0), 1.5f);
  EXPECT_TRUE(loaded->hidden());
}

TEST_F(PlacedObject, CopyReadsItsOwnAttributes) {
  auto object = QKModelObject::create();
  object->setZDepth(3);
  auto copy = modelCastExact<QKModelObject>(object->clone(false, false));
  // The source changes only after the clone is taken. A copy whose accessors still pointed at the
  // source's attributes would now report depth 4 and position (1, 1) instead of 3 and the default
  // origin.
  object->setZDepth(4);
  object->setPosition(engine::Vec2(1.0f, 1.0f));
  EXPECT_EQ(copy->zDepth(), 3);
  EXPECT_EQ(copy->position(0.0f, 0), engine::Vec2(0.0f, 0.0f));
}

TEST_F(PlacedObject, PlainObjectHasNoSpriteShapeOrSpawner) {
  auto object = QKModelObject::create();
  // An object without a sprite or shape answers null, so callers have to check, yet it still has a
  // size: 100 × 100.
  EXPECT_EQ(object->displaySprite(), nullptr);
  EXPECT_EQ(object->collisionShape(), nullptr);
  EXPECT_EQ(object->contentSize(0.0f), engine::Size(100.0f, 100.0f));
  EXPECT_FALSE(object->hasSpawner());
  EXPECT_EQ(object->spawnRate(), 0.0f);
}

// --- manipulators -------------------------------------------------------------------------------

TEST_F(PlacedObject, ManipulatorsReadTheirSettingsAndCopiesKeepThem) {
  auto accelerometer = QKModelObjectAccelerometer::create();
  setByText(attribute(*accelerometer, "Sensitivity"), "0.75");
  setByText(attribute(*accelerometer, "Control Style"), "kControlStyleAbsolute");
  setByText(attribute(*accelerometer, "Control Type"), "kControlTypeMove");
  setByText(attribute(*accelerometer, "Active Axes"), "kActiveAxeY");
  auto copy = modelCastExact<QKModelObjectAccelerometer>(accelerometer->clone(false, false));
  // Sensitivity and axes are changed on the source after cloning, so the copy's 0.75 and
  // kActiveAxeY must come from attributes of its own, while the source shows the new values.
  setByText(attribute(*accelerometer, "Sensitivity"), "2");
  setByText(attribute(*accelerometer, "Active Axes"), "kActiveAxeX");

  EXPECT_EQ(copy->sensitivity(), 0.75f);
  EXPECT_EQ(copy->controlStyle(), "kControlStyleAbsolute");
  EXPECT_EQ(copy->controlType(), "kControlTypeMove");
  EXPECT_EQ(copy->activeAxes(), "kActiveAxeY");
  EXPECT_EQ(accelerometer->sensitivity(), 2.0f);
  EXPECT_EQ(accelerometer->activeAxes(), "kActiveAxeX");
}

TEST_F(PlacedObject, AccelerometerIsSixtyPointsSquareAndManipulatorTheObjectDefault) {
  auto accelerometer = QKModelObjectAccelerometer::create();
  // Several times are tried because contentSize takes a time: the accelerometer's size must not
  // depend on it.
  for (float time : {0.0f, 1.5f, 100.0f}) EXPECT_EQ(accelerometer->contentSize(time), engine::Size(60.0f, 60.0f));
  EXPECT_EQ(QKModelObjectManipulator::create()->contentSize(0.0f), engine::Size(100.0f, 100.0f));
  // The kind test follows inheritance one way only: an accelerometer is a manipulator, but a plain
  // manipulator is not an accelerometer.
  EXPECT_TRUE(accelerometer->isKindOf(QKModelObjectManipulator::staticTypeId()));
  EXPECT_FALSE(QKModelObjectManipulator::create()->isKindOf(QKModelObjectAccelerometer::staticTypeId()));
}

// --- screen adaptation --------------------------------------------------------------------------

struct AdaptationCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and use only
  // characters that gtest allows there.
  const char* name;
  engine::Size design;
  engine::Size frame;  // the window, 1:1 with design points unless the policy scales
  engine::ResolutionPolicy policy;
  // In design points, as stored on the object. The adapted position below is in the same units.
  engine::Vec2 position;
  engine::Vec2 adapted;
};

// On each axis, a position above 70 % of the design size moves by -(design - visible) / 2, one
// below 30 % by the same amount the other way, and the limits themselves stay put. With 1136
// against 1000 the shift is 68, so 900 becomes 832 and 100 becomes 168. With 1280 visible it is
// -72, so 900 becomes 972. An axis that is fully visible has a shift of 0.
const AdaptationCase kAdaptationCases[] = {
    // Visible 1000 × 640 of 1136 × 640: the visible area starts 68 points in.
    {"RightEdgeKeepsItsDistance",
     {1136, 640},
     {1000, 640},
     engine::ResolutionPolicy::NO_BORDER,
     {900, 320},
     {832, 320}},
    {"LeftEdgeKeepsItsDistance", {1136, 640}, {1000, 640}, engine::ResolutionPolicy::NO_BORDER, {100, 320}, {168, 320}},
    {"MiddleStays", {1136, 640}, {1000, 640}, engine::ResolutionPolicy::NO_BORDER, {500, 600}, {500, 600}},
    // 795.2f lies just above 0.7 × 1136 in double precision.
    {"JustAboveSeventyPercent",
     {1136, 640},
     {1000, 640},
     engine::ResolutionPolicy::NO_BORDER,
     {795.2f, 0},
     {727.2f, 0}},
    {"SeventyPercentStays", {1000, 640}, {900, 640}, engine::ResolutionPolicy::NO_BORDER, {700, 0}, {700, 0}},
    {"ThirtyPercentStays", {1000, 640}, {900, 640}, engine::ResolutionPolicy::NO_BORDER, {300, 0}, {300, 0}},
    {"JustPastSeventyPercent", {1000, 640}, {900, 640}, engine::ResolutionPolicy::NO_BORDER, {701, 0}, {651, 0}},
    {"JustBelowThirtyPercent", {1000, 640}, {900, 640}, engine::ResolutionPolicy::NO_BORDER, {299, 0}, {349, 0}},
    {"FullViewChangesNothing", {1136, 640}, {1136, 640}, engine::ResolutionPolicy::NO_BORDER, {1100, 20}, {1100, 20}},
    // A portrait design cut at top and bottom: the vertical axis adapts alone.
    {"VerticalAxisOnItsOwn", {640, 1136}, {640, 1000}, engine::ResolutionPolicy::NO_BORDER, {600, 900}, {600, 832}},
    // A wider window shows more than the design: edge objects move outward.
    {"WiderWindowMovesEdgesOut",
     {1136, 640},
     {1280, 640},
     engine::ResolutionPolicy::FIXED_HEIGHT,
     {900, 100},
     {972, 100}},
    {"WiderWindowLeftEdge", {1136, 640}, {1280, 640}, engine::ResolutionPolicy::FIXED_HEIGHT, {100, 100}, {28, 100}},
};

class ScreenAdaptation : public PlacedObject, public ::testing::WithParamInterface<AdaptationCase> {
 protected:
  void SetUp() override {
    // The base set-up runs before the settings are fetched, and TearDown goes the other way round,
    // with the base last.
    PlacedObject::SetUp();
    const AdaptationCase& screen = GetParam();
    engine::GLView* view = engine::GLView::createHeadless("test", screen.frame);
    view->setDesignResolutionSize(screen.design.width, screen.design.height, screen.policy);
    engine::Director::getInstance()->setOpenGLView(view);
    // The design size also has to be in the general settings, written as the point text "{w,h}",
    // so that settings and view describe the same screen.
    setByText(*QKModelGeneralSettings::getInstance()->findAttribute("Design Size"),
              "{" + std::to_string(screen.design.width) + "," + std::to_string(screen.design.height) + "}");
  }
  void TearDown() override {
    // The pool is emptied while the director still exists, since objects waiting in it may refer
    // to the director. Destroying the director afterwards lets the next case start with a view of
    // its own.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    engine::Director::destroyInstance();
    PlacedObject::TearDown();
  }
};

TEST_P(ScreenAdaptation, KeepsEdgeObjectsAtTheirDistanceFromTheVisibleEdge) {
  const AdaptationCase& screen = GetParam();
  auto object = QKModelObject::create();
  object->setPosition(screen.position);
  // Animation 0 has no curves, so the stored position is what gets adapted. Exact equality holds
  // even for 795.2f: subtracting 68 stays within the same float spacing and gives 727.2f.
  EXPECT_EQ(object->positionOnVisibleScreen(0.0f, 0), screen.adapted);
}

INSTANTIATE_TEST_SUITE_P(PlacedObject, ScreenAdaptation, ::testing::ValuesIn(kAdaptationCases),
                         [](const ::testing::TestParamInfo<AdaptationCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PlacedObject, ScreenAdaptationStartsFromTheAnimatedPosition) {
  engine::GLView* view = engine::GLView::createHeadless("test", engine::Size(1000, 640));
  view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::NO_BORDER);
  engine::Director::getInstance()->setOpenGLView(view);
  setByText(*QKModelGeneralSettings::getInstance()->findAttribute("Design Size"), "{1136,640}");
  auto object = QKModelObject::create();
  // 500 lies between 30 % (340.8) and 70 % (795.2) of 1136 and would stay. With the curve's 400 it
  // is 900, past the upper limit, and moves by 68 to 832. Testing the stored position and adding
  // the curve later would give 900. Animation 1 has no curve and stays at 500.
  object->setPosition(engine::Vec2(500.0f, 0.0f));
  attribute(*object, "Position").addAnimationCurve({constantCurve(400.0f), nullptr}, 2);
  EXPECT_EQ(object->positionOnVisibleScreen(1.0f, 2), engine::Vec2(832.0f, 0.0f));
  EXPECT_EQ(object->positionOnVisibleScreen(1.0f, 1), engine::Vec2(500.0f, 0.0f));
  // This test runs on the plain fixture, so it does for itself what ScreenAdaptation does in
  // TearDown, in the same order.
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  engine::Director::destroyInstance();
}

}  // namespace
