// The asset entity an interface screen shows for an entity-proxy object: placed where the object
// is, and moved only by the object's animation curves, on top of what was done to it since.
#include <memory>

#include "engine/base/RefPtr.h"
#include "model/QKAnimationCurve.h"
#include "models/QKModelObjectImages.h"
#include "models/entities/QKModelEntityAsset.h"
#include "screens/ScreensTestSupport.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScene3DSeams.h"

namespace {

using screenstest::set;

class EntityProxy : public screenstest::ScreensTest {};

TEST_F(EntityProxy, TheEntityStandsWhereTheObjectIsAndKeepsChangesMadeToIt) {
  std::shared_ptr<QKModelObjectEntityProxy> proxy = QKModelObjectEntityProxy::create("Proxy");
  EXPECT_EQ(QKEntityAssetCc::createForProxy(proxy), nullptr);  // no entity asset to show
  EXPECT_EQ(QKEntityAssetCc::createForProxy(nullptr), nullptr);

  proxy->addChild(QKModelEntityAsset::create(), true);
  set<QKAttributePoint>(*proxy, "Position", engine::Vec2(100, 200));
  set<QKAttributeFloat>(*proxy, "Rotation", 30.0f);
  set<QKAttributePoint>(*proxy, "Scale", engine::Vec2(2, 3));
  set<QKAttributeInt>(*proxy, "Z Depth", 5);
  engine::RefPtr<QKEntityAssetCc> entity(QKEntityAssetCc::createForProxy(proxy));
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->getPosition(), engine::Vec2(100, 200));
  EXPECT_EQ(entity->getRotation(), 30.0f);
  EXPECT_EQ(engine::Vec2(entity->getScaleX(), entity->getScaleY()), engine::Vec2(2, 3));
  EXPECT_EQ(entity->getLocalZOrder(), 5);
  EXPECT_EQ(entity->components().componentCount(), 0u);
  EXPECT_TRUE(entity->localAABB().isEmpty());

  // Without curves nothing is ever written: a move made from outside stays, through frames and
  // a switch of animation.
  entity->setPosition(engine::Vec2(10, 20));
  for (int i = 0; i < 5; ++i) entity->updateAnimatedTransform(1.0f / 60.0f);
  entity->applyModelTransform(2);
  entity->updateAnimatedTransform(1.0f / 60.0f);
  EXPECT_EQ(entity->animationId(), 2);
  EXPECT_EQ(entity->getPosition(), engine::Vec2(10, 20));
  EXPECT_EQ(entity->getRotation(), 30.0f);
  EXPECT_EQ(engine::Vec2(entity->getScaleX(), entity->getScaleY()), engine::Vec2(2, 3));
}

// The scene's frames move the entity through its update: the object's curves play there, from
// where the entity stands, and a move made between frames is kept under them.
TEST_F(EntityProxy, EachUpdatePlaysTheObjectsCurves) {
  std::shared_ptr<QKModelObjectEntityProxy> proxy = QKModelObjectEntityProxy::create("Proxy");
  proxy->addChild(QKModelEntityAsset::create(), true);
  set<QKAttributePoint>(*proxy, "Position", engine::Vec2(100, 200));
  // x goes from +0 at 0 s to +60 at 1 s; y and the rest have no curve.
  std::unique_ptr<QKAnimationCurve> curve = QKAnimationCurve::newDefaultCurve();
  curve->setInterpolation(QKAnimationCurve::kInterpolationLinear);
  curve->addPoint(0, 0, false);
  curve->addPoint(60, 1, true);
  proxy->findAttributeOfType<QKAttributePoint>("Position")->addAnimationCurve({curve.release(), nullptr}, 0);
  engine::RefPtr<QKEntityAssetCc> entity(QKEntityAssetCc::createForProxy(proxy));
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->getPosition(), engine::Vec2(100, 200));

  entity->update(0.25f);
  EXPECT_EQ(entity->getPosition(), engine::Vec2(115, 200));
  entity->setPosition(engine::Vec2(15, 20));  // moved between frames: the curve goes on from there
  entity->update(0.25f);
  EXPECT_EQ(entity->getPosition(), engine::Vec2(30, 20));
  EXPECT_EQ(entity->getRotation(), 0.0f);
}

}  // namespace
