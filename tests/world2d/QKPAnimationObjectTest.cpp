// The animation object: its clock and loop callback, the pause after the first wrap of a
// non-looping animation, invisibility that stops the clock, the items it builds and where it
// places them, and its depth under the game-field camera.
#include <gtest/gtest.h>

#include "engine/2d/Action.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Sprite.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelSpriteContainers.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

// Drives animation objects by hand, without a running world: a test builds a model, creates the
// object from it, calls update() with chosen time steps and reads back the clock, the items or the
// depth. The object goes on using its model after creation, so a later change to the model shows
// in the next update. Objects are held in RefPtr because some tests detach them from their parent
// or never give them one.
class AnimationObjects : public world2dtest::World2dTest {
 protected:
  // A duration of 0 makes the first update that advances the clock wrap at once, which the tests
  // use to reach the wrap in a single frame.
  static std::shared_ptr<QKModelAnimation> animation(float speed, float duration, bool loop) {
    std::shared_ptr<QKModelAnimation> model = QKModelAnimation::create();
    set<QKAttributeFloat>(*model, "Speed", speed);
    set<QKAttributeFloat>(*model, "Duration", duration);
    set<QKAttributeBool>(*model, "Loop", loop);
    return model;
  }
};

TEST_F(AnimationObjects, TheClockWrapsPastTheDurationAndCallsTheLoopCallback) {
  struct AnimationClockCase {
    const char* name;
    float speed;
    float duration;
    bool visible;
    int frames;
    int expectedWraps;
  };
  // The wrap needs a time strictly greater than the duration. At speed 0 the clock stays at 0, and
  // 0 is not past 0, so nothing wraps even with duration 0; the invisible case stays at 0 for the
  // same reason.
  const AnimationClockCase cases[] = {
      {"duration 0 wraps every frame", 1.0f, 0.0f, true, 5, 5},
      {"speed 0 never moves", 0.0f, 0.0f, true, 5, 0},
      {"one second at double speed", 2.0f, 1.0f, true, 45, 1},
      {"invisible: the clock stands", 1.0f, 0.0f, false, 5, 0},
  };
  for (const AnimationClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::RefPtr<QKPAnimationObject> made(QKPAnimationObject::create(animation(c.speed, c.duration, true)));
    int wraps = 0;
    made->setLoopCallback([&wraps] { ++wraps; });
    made->setVisible(c.visible);
    // The extra 1e-4 keeps rounding from deciding the frame of the wrap. At double speed a frame
    // adds about 0.03353, so frame 30 reaches about 1.006 and wraps; the 15 frames left add only
    // about 0.503, hence one wrap in 45.
    for (int i = 0; i < c.frames; ++i) made->update(1.0f / 60.0f + 1e-4f);
    EXPECT_EQ(wraps, c.expectedWraps);
  }
}

TEST_F(AnimationObjects, AnInvisibleAnimationStillWrapsATimeAlreadyPastTheDuration) {
  std::shared_ptr<QKModelAnimation> model = animation(1.0f, 0.5f, true);
  engine::RefPtr<QKPAnimationObject> made(QKPAnimationObject::create(model));
  made->update(0.4f);
  // The clock stands at 0.4, short of the old 0.5. Shortening the duration puts it past the end
  // without moving it.
  model->setDuration(0.1f);
  int wraps = 0;
  made->setLoopCallback([&wraps] { ++wraps; });
  made->setVisible(false);
  // Being invisible adds nothing to the clock, but the comparison still runs: 0.4 is past 0.1, so
  // it wraps. The time restarts at 0 and does not keep the 0.3 left over.
  made->update(0.1f);
  EXPECT_EQ(wraps, 1);
  EXPECT_FLOAT_EQ(made->time(), 0.0f);
}

TEST_F(AnimationObjects, ItemsAreBuiltPlacedAndPausedAfterTheFirstWrapWithoutLoop) {
  std::shared_ptr<QKModelAnimation> model = animation(1.0f, 0.0f, false);
  std::shared_ptr<QKModelObjectImage> image = QKModelObjectImage::create();
  image->setPosition(Vec2(10, 20));
  set<QKAttributeInt>(*image, "Z Depth", 3);
  model->addChild(image, true);
  model->addChild(QKModelObjectEntityProxy::create(), true);  // no node
  std::shared_ptr<QKModelObjectAssetUnit> bullet = unit(obstacle(), Vec2(-5, 0));
  model->addChild(bullet, true);
  engine::RefPtr<QKPAnimationObject> made(QKPAnimationObject::create(model));
  // The proxy keeps its slot although it has no node, so item indices match the order of the
  // model's children. A null from nodeAt() can therefore mean an item without a node or, as with
  // index 3, one past the end.
  EXPECT_EQ(made->itemCount(), 3);
  ASSERT_NE(made->nodeAt(0), nullptr);
  EXPECT_EQ(made->nodeAt(1), nullptr);
  ASSERT_NE(made->nodeAt(2), nullptr);
  EXPECT_EQ(made->nodeAt(3), nullptr);
  EXPECT_EQ(made->nodeAt(0)->getParent(), made.get());
  EXPECT_EQ(made->nodeAt(0)->getPosition(), Vec2(10, 20));
  EXPECT_EQ(made->nodeAt(0)->getLocalZOrder(), 3);
  EXPECT_FALSE(image->stickToEdge());
  EXPECT_EQ(made->nodeAt(2)->getPosition(), Vec2(-5, 0));

  // The image pauses and resumes the actions of its sprites: a fading sprite under it shows
  // whether they run.
  engine::Node* imageNode = made->nodeAt(0);
  engine::Sprite* probe = engine::Sprite::create();
  imageNode->addChild(probe);
  probe->runAction(engine::FadeTo::create(1.0f, 0));
  // With duration 0 and no loop, this one frame wraps and pauses the image, so the fade must not
  // move while the action manager steps.
  made->update(1.0f / 60.0f);
  director()->getActionManager()->update(0.5f);
  EXPECT_EQ(probe->getOpacity(), 255);
  // The reset lifts the pause, and the same fade then goes on under the action manager.
  made->reset();
  director()->getActionManager()->update(0.5f);
  director()->getActionManager()->update(0.25f);
  EXPECT_LT(probe->getOpacity(), 255);

  // Visibility, opacity and the parent's tag reach every item.
  made->setVisible(false);
  EXPECT_FALSE(made->nodeAt(0)->isVisible());
  EXPECT_FALSE(made->nodeAt(2)->isVisible());
  made->setOpacityValue(0.25f);
  EXPECT_FLOAT_EQ(dynamic_cast<QKPObject*>(made->nodeAt(2))->opacityValue(), 0.25f);
  engine::RefPtr<engine::Node> holder(engine::Node::create());
  holder->setTag(77);
  // The tag is set on the holder beforehand, because it is handed down when the animation gets its
  // parent.
  holder->addChild(made.get());
  EXPECT_EQ(made->getTag(), 77);
  EXPECT_EQ(made->nodeAt(0)->getTag(), 77);
}

TEST_F(AnimationObjects, OnlyProxiesLeaveEmptyBoundsAndNoChildren) {
  std::shared_ptr<QKModelAnimation> model = animation(1.0f, 1.0f, true);
  model->addChild(QKModelObjectEntityProxy::create(), true);
  engine::RefPtr<QKPAnimationObject> made(QKPAnimationObject::create(model));
  EXPECT_TRUE(made->getChildren().empty());
  // With no node to measure, the bounds are a zero rectangle at the origin.
  EXPECT_EQ(made->bounds(), engine::Rect(0, 0, 0, 0));
  // One second counts as 30 frames here, not the 60 per second that the updates step by.
  EXPECT_EQ(made->durationInFrames(), 30);
}

TEST_F(AnimationObjects, TheDepthIsTheNearestObjectsAndZeroOutsideTheWorld) {
  engine::RefPtr<QKPGameFieldCamera> camera(QKPGameFieldCamera::create());
  engine::RefPtr<QKPObjectAssetUnit> holder(QKPObjectAssetUnit::create(unit(obstacle())));
  engine::RefPtr<QKPAnimationObject> outer(QKPAnimationObject::create(animation(1.0f, 1.0f, true)));
  engine::RefPtr<QKPAnimationObject> inner(QKPAnimationObject::create(animation(1.0f, 1.0f, true)));
  camera->addChild(holder.get(), 7);
  holder->addChild(outer.get(), 2);
  outer->addChild(inner.get(), 3);
  // The depth comes from the holder, the ancestor directly under the camera: 7, not the local
  // orders 2 and 3 below it.
  EXPECT_EQ(inner->worldDepth(), 7);
  // The RefPtr keeps the outer animation alive between its two parents, and the inner one stays
  // attached to it.
  outer->removeFromParent();
  engine::RefPtr<engine::Node> loose(engine::Node::create());
  loose->addChild(outer.get(), 5);
  // No camera is above it now, so the local orders 5 and 3 count for nothing.
  EXPECT_EQ(inner->worldDepth(), 0);
}

}  // namespace
