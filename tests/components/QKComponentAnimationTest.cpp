// The sprite animation component on entities of the headless engine: no node without frames,
// the holder of each display mode, the "End" of every run while shown, the "Enabled" signal,
// swapping the animation and the boxes the entity gets from it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/ComponentsTestSupport.h"
#include "components/QKComponentAnimation.h"
#include "components/QKCompound.h"
#include "engine/3d/BillBoard.h"
#include "engine/EngineTestSupport.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "package/QKModelController.h"
#include "support/SetAttribute.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKSprite3D.h"

namespace {

using modeltest::set;

// One frame at 60 per second, so a 2 s animation takes about 120 updates. Adding this step up in
// float can land just short of or just past the duration, which is why the tests allow one update
// either way.
constexpr float kSpriteAnimationStep = 1.0f / 60.0f;

class SpriteAnimationComponent : public enginetest::HeadlessEngineTest {
 protected:
  // The registry is emptied after the base class has the engine up, so a test finds only the
  // models it adds itself. The components are installed last, before the first entity is made.
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    QKModelController::getInstance()->clear();
    installComponents();
  }
  // The fixture drops its references to the entities before those to the scenes they were created
  // with. The pool is emptied while the engine is still up, so objects held only by the pool do
  // not outlive it.
  void TearDown() override {
    entities_.clear();
    for (engine::RefPtr<QKScreenScene3D>& scene : scenes_) scene.reset();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    installComponentContainerMaker(nullptr);
    enginetest::HeadlessEngineTest::TearDown();
    QKModelController::getInstance()->clear();
  }

  // An animation of `duration` seconds with one image frame at each position.
  static std::shared_ptr<QKModelAnimation> animation(float duration, bool loop,
                                                     const std::vector<engine::Vec2>& frames) {
    std::shared_ptr<QKModelAnimation> made = QKModelAnimation::create();
    set<QKAttributeFloat>(*made, "Duration", duration);
    set<QKAttributeBool>(*made, "Loop", loop);
    // An empty `frames` leaves an animation with a duration but no image, the case in which the
    // component makes no node.
    for (const engine::Vec2& at : frames) {
      std::shared_ptr<QKModelObjectImage> image = QKModelObjectImage::create();
      image->setPosition(at);
      made->addChild(image, true);
    }
    return made;
  }
  static std::shared_ptr<QKModelComponentAnimation> model(const std::shared_ptr<QKModelAnimation>& shown) {
    std::shared_ptr<QKModelComponentAnimation> made = QKModelComponentAnimation::create();
    // With a null `shown` the reference stays unset, which gives the tests a component without an
    // animation.
    if (shown) made->attr<"Animation">()->setReferencedModel(shown, true);
    return made;
  }
  // Where an entity stands: on an interface screen (no scene), in a 3D scene, or in an essential
  // 2D scene.
  enum class Where { kInterface, kScene, kEssential2D };

  // The component of an entity (at model position `at`, where said) whose asset holds the model;
  // its container built, nothing started.
  QKComponentAnimation* componentOn(const std::shared_ptr<QKModelComponentAnimation>& component,
                                    const engine::Vec3& at = engine::Vec3(), Where where = Where::kInterface) {
    // The model tree is put together before the entity is created, because creating the entity
    // builds the container from it. Tests therefore set their starting attribute values before
    // calling this, and later changes go through the component's setters or its signal handlers.
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    asset->addChild(component, true);
    QKModelController::getInstance()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> placed = QKModelEntityAsset::create();
    placed->setAsset(asset);
    placed->setPosition(at);
    QKScreenScene3D* scene = sceneFor(where);
    // The fixture keeps a reference to the entity, and tests reach the entity of the latest
    // component as `entities_.back()`.
    entities_.emplace_back(QKEntityAssetCc::create(placed, scene));
    // `parent_` is left without a transform, so the entity's place in the world is just its model
    // position, as the test of the boxes needs.
    parent_->addChild(entities_.back().get());
    // The result is a borrowed pointer that the container owns. Callers assert that it is not null
    // before they use it.
    return componentstest::firstComponentOf<QKComponentAnimation>(entities_.back().get());
  }
  // Makes a scene of the wanted kind at the first request and hands out the same one afterwards,
  // so the rows of a table share it.
  QKScreenScene3D* sceneFor(Where where) {
    if (where == Where::kInterface) return nullptr;
    const bool essential2D = where == Where::kEssential2D;
    // A reference to the slot, not a copy: the assignment further down fills the array, which is
    // what the next call finds and what TearDown resets.
    engine::RefPtr<QKScreenScene3D>& scene = scenes_[essential2D ? 1 : 0];
    if (scene) return scene.get();
    std::shared_ptr<QKModelScene> sceneModel = QKModelScene::create();
    // Both switches go together: on for the essential 2D scene, off for the 3D one.
    set<QKAttributeBool>(*sceneModel, "Essential Mode", essential2D);
    set<QKAttributeBool>(*sceneModel, "2D Mode", essential2D);
    QKModelController::getInstance()->addModel(sceneModel, QKModel::kAppend);
    scene = QKScreenScene3D::create(sceneModel);
    return scene.get();
  }
  // The updates (counted from 1) on which "End" reached a listener in the component's container.
  static std::vector<int> endsOver(QKComponentAnimation* component, int updates, std::vector<std::string>* journal) {
    // Whatever the journal holds after an update counts as an "End", so it has to be empty on
    // entry. Two entries from one update would count as one, as only the update's number is kept.
    std::vector<int> ends;
    for (int i = 1; i <= updates; ++i) {
      // The component is updated directly and not through its container, so the recorder beside it
      // gets no update of its own that would show up in the journal as a false "End".
      component->update(kSpriteAnimationStep);
      if (!journal->empty()) ends.push_back(i);
      journal->clear();
    }
    return ends;
  }
  // A recorder in the component's container that hears its "End".
  static void listenToEnd(QKComponentAnimation* component, QKModelComponentAnimation& model,
                          std::vector<std::string>* journal) {
    // The port is added and connected before the recorder joins the container, so the input is
    // already there when the recorder is adopted.
    std::shared_ptr<QKModelComponentScript> ears = componentstest::portModel("ears");
    model.attr<"End">()->connect(componentstest::addPort(*ears, "End", kConnectionInput), true);
    auto* recorder = new componentstest::Recorder(journal, "heard");
    recorder->setModel(ears);
    // The container takes the recorder over, so nothing here releases it.
    component->owner()->adoptComponent(recorder);
    // Drops whatever adoption may have written, as `endsOver` needs an empty journal.
    journal->clear();
  }

  engine::RefPtr<engine::Node> parent_{engine::Node::create()};
  engine::RefPtr<QKScreenScene3D> scenes_[2];  // a 3D scene, an essential 2D scene
  std::vector<engine::RefPtr<QKEntityAssetCc>> entities_;
};

TEST_F(SpriteAnimationComponent, WithoutFramesThereIsNoNodeAndOnlyTheFlagChanges) {
  // Two ways to have nothing to show: no animation at all, and an animation that exists but holds
  // no image.
  const std::shared_ptr<QKModelAnimation> cases[] = {nullptr, animation(2.0f, true, {})};
  for (const std::shared_ptr<QKModelAnimation>& shown : cases) {
    SCOPED_TRACE(shown ? "no frames" : "no animation");
    std::shared_ptr<QKModelComponentAnimation> animationModel = model(shown);
    QKComponentAnimation* component = componentOn(animationModel);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->animationNode(), nullptr);
    EXPECT_TRUE(component->isEnabled());
    EXPECT_TRUE(entities_.back()->getChildren().empty());
    EXPECT_TRUE(component->localAABB().isEmpty());
    EXPECT_TRUE(component->transformedAABB().isEmpty());
    EXPECT_TRUE(component->worldAABB().isEmpty());
    // A component with nothing to show must not widen its entity's box either.
    EXPECT_TRUE(entities_.back()->localAABB().isEmpty());

    // The handlers and the update have to work with no node behind them. The flag still follows
    // the signal, while the rotation and the update must not bring a node into being.
    component->onBool(animationModel->attr<"Enabled">(), false);
    EXPECT_FALSE(component->isEnabled());
    component->onBool(animationModel->attr<"Enabled">(), true);
    component->onVec3(animationModel->attr<"Rotation 3D">(), engine::Vec3(0, 90, 0));
    component->update(kSpriteAnimationStep);
    EXPECT_TRUE(component->isEnabled());
    EXPECT_EQ(component->animationNode(), nullptr);
  }
}

TEST_F(SpriteAnimationComponent, TheNodeHangsInTheHolderOfItsDisplayMode) {
  enum class Holder { kFlat, kBillboard, kOneSided, kTwoSided };
  struct SpriteHangCase {
    const char* name;
    bool mode3D;
    bool billboard;
    bool twoSided;
    Where where;
    Holder holder;
  };
  // The flat row has "Billboard" and "2 Sided" on to show that both are ignored outside 3D mode.
  // The essential 2D row asks for a one-sided billboard and still gets a two-sided quad, so there
  // the scene overrules the model.
  const SpriteHangCase cases[] = {
      {"flat", false, true, true, Where::kScene, Holder::kFlat},
      {"billboard", true, true, false, Where::kScene, Holder::kBillboard},
      {"one-sided quad", true, false, false, Where::kScene, Holder::kOneSided},
      {"two-sided quad", true, false, true, Where::kScene, Holder::kTwoSided},
      {"essential 2D scene", true, true, false, Where::kEssential2D, Holder::kTwoSided},
      // Drawn with the interface's images, at its entity's depth among them.
      {"quad on an interface screen", true, false, false, Where::kInterface, Holder::kOneSided},
  };
  for (const SpriteHangCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<QKModelComponentAnimation> animationModel = model(animation(2.0f, true, {{0, 0}}));
    set<QKAttributeBool>(*animationModel, "3D Mode", row.mode3D);
    set<QKAttributeBool>(*animationModel, "Billboard", row.billboard);
    set<QKAttributeBool>(*animationModel, "2 Sided", row.twoSided);
    // Only the flat node takes its z order from this value. The quads take theirs from the z of
    // "Position 3D".
    set<QKAttributeInt>(*animationModel, "Depth Order", 4);
    set<QKAttributeVector3D>(*animationModel, "Position 3D", engine::Vec3(1, 2, 0.3f));
    set<QKAttributePoint>(*animationModel, "Scale 3D", engine::Vec2(2, 3));
    QKComponentAnimation* component = componentOn(animationModel, engine::Vec3(), row.where);
    ASSERT_NE(component, nullptr);
    QKEntityAssetCc* entity = entities_.back().get();
    QKPAnimationObject* node = component->animationNode();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getPosition3D(), engine::Vec3(1, 2, 0.3f));  // entity space, not scaled
    EXPECT_EQ(node->getScaleX(), 2.0f);
    EXPECT_EQ(node->getScaleY(), 3.0f);
    // The node has to carry its entity's mask, or a camera that draws the entity would pass it
    // over.
    EXPECT_EQ(node->getCameraMask(), entity->getCameraMask());
    // The single child is the node itself in flat mode and its holder otherwise.
    ASSERT_EQ(entity->getChildren().size(), 1u);
    engine::Node* holder = node->getParent();
    ASSERT_NE(holder, nullptr);
    switch (row.holder) {
      case Holder::kFlat:
        EXPECT_EQ(holder, entity);
        EXPECT_EQ(node->getLocalZOrder(), 4);
        break;
      case Holder::kBillboard:
        EXPECT_NE(dynamic_cast<engine::BillBoard*>(holder), nullptr);
        EXPECT_EQ(holder->getParent(), entity);
        break;
      case Holder::kOneSided:
      case Holder::kTwoSided: {
        auto* quad = dynamic_cast<QKSprite3D*>(holder);
        ASSERT_NE(quad, nullptr);
        // A one-sided quad keeps culling, so its back is not drawn; a two-sided one gives culling
        // up.
        EXPECT_EQ(quad->keepsCulling(), row.holder == Holder::kOneSided);
        EXPECT_EQ(quad->isOverlay(), row.where == Where::kInterface);
        EXPECT_EQ(quad->getParent(), entity);
        // 0.3 * 50 = 15, with the same 50 node units to one model unit that the boxes are divided
        // by.
        EXPECT_EQ(quad->getLocalZOrder(), 15);  // "Position 3D" z 0.3 in scene units
        break;
      }
    }
  }
}

TEST_F(SpriteAnimationComponent, SwitchingModesRehangsTheNodeAndLeavesNoHolderBehind) {
  std::shared_ptr<QKModelComponentAnimation> animationModel = model(animation(2.0f, true, {{0, 0}}));
  set<QKAttributeBool>(*animationModel, "3D Mode", false);
  QKComponentAnimation* component = componentOn(animationModel);
  ASSERT_NE(component, nullptr);
  QKEntityAssetCc* entity = entities_.back().get();
  QKPAnimationObject* node = component->animationNode();
  ASSERT_NE(node, nullptr);

  // Billboard mode waits for 3D mode.
  component->setBillboardMode(true);
  EXPECT_EQ(node->getParent(), entity);
  // The billboard flag set earlier was remembered, so turning 3D mode on goes straight to the
  // billboard without passing it again.
  component->set3DMode(true);
  EXPECT_NE(dynamic_cast<engine::BillBoard*>(node->getParent()), nullptr);
  // 3D mode is still on, so the node moves to a quad and not back to the entity.
  component->setBillboardMode(false);
  EXPECT_NE(dynamic_cast<QKSprite3D*>(node->getParent()), nullptr);
  EXPECT_EQ(entity->getChildren().size(), 1u);
  component->set3DMode(false);
  EXPECT_EQ(node->getParent(), entity);
  EXPECT_EQ(entity->getChildren().size(), 1u);
  EXPECT_EQ(component->animationNode(), node);  // the same node all along

  // Removing the component takes the node (or its holder) off the entity.
  component->set3DMode(true);
  // The container is fetched while the component is still alive, because the update below deletes
  // the component and `owner()` could not be asked then.
  QKCompound& container = *component->owner();
  container.removeComponent(component);
  // Removal only marks the component; the node leaves the entity when this update sweeps it out.
  container.updateComponents(kSpriteAnimationStep);
  EXPECT_TRUE(entity->getChildren().empty());
}

TEST_F(SpriteAnimationComponent, EndComesAfterEveryRunWhileShownAndNeverWhileHidden) {
  // "Loop" makes no difference to the signal: an animation that does not loop also reports an
  // "End" every 2 s.
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "looped" : "once");
    std::shared_ptr<QKModelComponentAnimation> animationModel = model(animation(2.0f, loop, {{0, 0}}));
    QKComponentAnimation* component = componentOn(animationModel);
    ASSERT_NE(component, nullptr);
    std::vector<std::string> journal;
    listenToEnd(component, *animationModel, &journal);

    // 630 updates hold five runs of 120 and 30 more. The spare updates keep the fifth "End" inside
    // the window if the steps drift, and are too few for a sixth.
    const std::vector<int> ends = endsOver(component, 5 * 120 + 30, &journal);
    ASSERT_EQ(ends.size(), 5u);
    int last = 0;
    for (int end : ends) {
      EXPECT_NEAR(end - last, 120, 1);  // 2 s of 1/60 s steps
      last = end;
    }

    component->setEnabled(false);
    EXPECT_FALSE(component->animationNode()->isVisible());
    // 600 updates would be five more runs if the hidden clock went on.
    EXPECT_TRUE(endsOver(component, 600, &journal).empty());
    // Shown again, it starts from the beginning.
    component->setEnabled(true);
    // The component was hidden about 30 updates into its sixth run. Had it resumed there, "End"
    // would come after about 90 updates; coming after about 120 shows that the clock went back to
    // 0.
    const std::vector<int> again = endsOver(component, 125, &journal);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NEAR(again.front(), 120, 1);
  }
}

TEST_F(SpriteAnimationComponent, AConnectedEnabledWaitsForItsSignalWhichRestartsTheAnimation) {
  std::shared_ptr<QKModelComponentAnimation> animationModel = model(animation(2.0f, true, {{0, 0}}));
  std::shared_ptr<QKModelComponentScript> source = componentstest::portModel("source");
  // The connection has to exist before the component is built, because it decides the starting
  // state: with "Enabled" unconnected the component starts shown, with it connected it starts
  // hidden.
  componentstest::addPort(*source, "Out", kConnectionOutput)->connect(animationModel->attr<"Enabled">(), true);
  QKComponentAnimation* component = componentOn(animationModel);
  ASSERT_NE(component, nullptr);
  QKPAnimationObject* node = component->animationNode();
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(component->isEnabled());
  EXPECT_FALSE(node->isVisible());
  for (int i = 0; i < 30; ++i) component->update(kSpriteAnimationStep);
  EXPECT_EQ(node->time(), 0.0f);  // a hidden node's clock stands

  component->onBool(animationModel->attr<"Enabled">(), true);
  EXPECT_TRUE(node->isVisible());
  for (int i = 0; i < 30; ++i) component->update(kSpriteAnimationStep);
  // 30 steps of 1/60 s make 0.5 s; the tolerance covers the float sum.
  EXPECT_NEAR(node->time(), 0.5f, 1e-4f);
  // A repeated true is not dropped as "no change": it sets the clock back to 0.
  component->onBool(animationModel->attr<"Enabled">(), true);  // again while it runs
  EXPECT_EQ(node->time(), 0.0f);
  component->onBool(animationModel->attr<"Enabled">(), false);
  EXPECT_FALSE(node->isVisible());
  EXPECT_FALSE(component->isEnabled());
}

TEST_F(SpriteAnimationComponent, ANewAnimationKeepsTheShownStateOfTheOldNode) {
  std::shared_ptr<QKModelComponentAnimation> animationModel = model(animation(2.0f, true, {{0, 0}}));
  QKComponentAnimation* component = componentOn(animationModel);
  ASSERT_NE(component, nullptr);
  QKEntityAssetCc* entity = entities_.back().get();
  // Hiding the node directly leaves the component's flag on, so the two states differ and the test
  // can tell which of them the new node follows.
  component->animationNode()->setVisible(false);  // hidden by someone else, still enabled

  std::shared_ptr<QKModelAnimation> other = animation(1.0f, true, {{0, 0}, {10, 10}});
  component->setAnimation(other);
  ASSERT_NE(component->animationNode(), nullptr);
  EXPECT_EQ(component->animationModel(), other);
  EXPECT_EQ(component->animationNode()->itemCount(), 2);
  // The new node copies the old one's visibility, although the component is enabled.
  EXPECT_FALSE(component->animationNode()->isVisible());
  EXPECT_EQ(entity->getChildren().size(), 1u);  // the old holder went

  // An animation without frames takes away the node and its holder, and with them the hidden state
  // that was being carried over.
  component->setAnimation(animation(1.0f, true, {}));
  EXPECT_EQ(component->animationNode(), nullptr);
  EXPECT_TRUE(entity->getChildren().empty());
  component->setAnimation(other);  // shown, as there was no node
  ASSERT_NE(component->animationNode(), nullptr);
  EXPECT_TRUE(component->animationNode()->isVisible());
}

TEST_F(SpriteAnimationComponent, TheFramesRectangleGivesTheBoxesInModelUnits) {
  std::shared_ptr<QKModelComponentAnimation> animationModel = model(animation(2.0f, true, {{-50, 0}, {100, 50}}));
  // The scale differs from 1 on x only, so a box that misses it or applies it to the wrong axis
  // shows up.
  set<QKAttributePoint>(*animationModel, "Scale 3D", engine::Vec2(2, 1));
  QKComponentAnimation* component = componentOn(animationModel, engine::Vec3(1, 0, 0));
  ASSERT_NE(component, nullptr);
  QKEntityAssetCc* entity = entities_.back().get();

  // The rectangle of the frames in node units: from the first frame's corner at (-50, 0) to
  // the far corner of the second frame.
  const engine::Rect frames = component->animationNode()->getBoundingBox();
  ASSERT_EQ(frames.getMinX(), -50.0f);
  ASSERT_EQ(frames.getMinY(), 0.0f);
  // The size of an image is not set by the test, so the far corner is read from the node and the
  // expected boxes are worked out from it.
  const float right = frames.getMaxX();
  const float top = frames.getMaxY();
  // The second frame begins at x 100, so a larger right edge proves that its image has a width.
  ASSERT_GT(right, 100.0f);

  // The local box leaves the scale out and only turns node units into model units: -50 / 50 = -1.
  const engine::AABB local = component->localAABB();
  EXPECT_EQ(local._min, engine::Vec3(-1, 0, 0));
  EXPECT_EQ(local._max, engine::Vec3(right / 50, top / 50, 0));
  // Here the scale is in: -1 * 2 = -2 on x, while y keeps its values.
  const engine::AABB scaled = component->transformedAABB();
  EXPECT_EQ(scaled._min, engine::Vec3(-2, 0, 0));
  EXPECT_EQ(scaled._max, engine::Vec3(2 * right / 50, top / 50, 0));
  // With one component on the entity, the merged box is that component's scaled box.
  const engine::AABB merged = entity->localAABB();
  EXPECT_EQ(merged._min, scaled._min);
  EXPECT_EQ(merged._max, scaled._max);
  const engine::AABB world = component->worldAABB();
  EXPECT_EQ(world._min, engine::Vec3(-1, 0, 0));  // the entity stands at x 1
  EXPECT_FLOAT_EQ(world._max.x, 1 + 2 * right / 50);
  const engine::OBB oriented = component->transformedOBB();
  // The middle of the frames is (right - 50) / 2 in node units; times the scale 2 and divided by
  // 50 this gives (right - 50) / 50.
  EXPECT_FLOAT_EQ(oriented._center.x, (right - 50) / 50);
  // The box's axes carry the scale into its extents, which stay in node units.
  EXPECT_EQ(oriented._extents, engine::Vec3(right + 50, top / 2, 0));
  // Axis times extent is the half width in model units: (right + 50) / 50, half the distance from
  // -2 to 2 * right / 50.
  EXPECT_EQ(oriented._xAxis, engine::Vec3(1.0f / 50, 0, 0));
}

TEST_F(SpriteAnimationComponent, AColourOnTheScaleOf255TintsTheNode) {
  std::shared_ptr<QKModelComponentAnimation> animationModel = model(animation(2.0f, true, {{0, 0}}));
  // The alpha is divided by 255 on its way to the node: 51 / 255 = 0.2, and below 127.5 / 255 =
  // 0.5.
  set<QKAttributeColor>(*animationModel, "Color", engine::Color4F(255, 255, 255, 51));
  QKComponentAnimation* component = componentOn(animationModel);
  ASSERT_NE(component, nullptr);
  EXPECT_FLOAT_EQ(component->animationNode()->opacityValue(), 0.2f);
  component->setColor(engine::Color4F(255, 0, 0, 127.5f));
  EXPECT_FLOAT_EQ(component->animationNode()->opacityValue(), 0.5f);
  // The getter returns the colour as it was set, still on the scale of 255.
  EXPECT_EQ(component->color(), engine::Color4F(255, 0, 0, 127.5f));
}

}  // namespace
