// The "AnimationComponent" class on asset entities of a running scene: one shows an animation
// with two frames, the other has no animation (so no node).
#include <gtest/gtest.h>

#include "components/QKComponentAnimation.h"
#include "models/QKModelObjectImages.h"
#include "scriptclasses/ScriptSceneTestSupport.h"

namespace {

using scriptscenetest::ScriptCase;

// Builds small scenes whose asset entities carry sprite animation components, runs script snippets
// against them, and compares the results, and in places the native component and its node, with
// expected values. Models are put together first, open() turns them into a running scene, and
// variables that a snippet declares stay available to later snippets of the same test. The order
// of snippets therefore matters. spriteComponentOf() supplies the native side of a component that
// a script drives, so a test can check that a script call arrived there.
class AnimationComponentScripts : public scriptscenetest::ScriptSceneTest {
 protected:
  // An animation of two image frames, at (-50, 0) and (100, 50).
  static std::shared_ptr<QKModelAnimation> twoFrames() {
    std::shared_ptr<QKModelAnimation> made = QKModelAnimation::create();
    screenstest::set<QKAttributeFloat>(*made, "Duration", 2.0f);
    // The left frame's x of -50 matters to the box test: divided by 50 node units per script unit,
    // it gives the expected minimum of -1.
    for (const engine::Vec2& at : {engine::Vec2(-50, 0), engine::Vec2(100, 50)}) {
      std::shared_ptr<QKModelObjectImage> image = QKModelObjectImage::create();
      image->setPosition(at);
      made->addChild(image, true);
    }
    return made;
  }
  static std::shared_ptr<QKModelComponentAnimation> spriteOf(const std::shared_ptr<QKModelAnimation>& shown,
                                                             const std::string& name) {
    std::shared_ptr<QKModelComponentAnimation> made = QKModelComponentAnimation::create();
    made->setName(name);
    // With a null model the "Animation" reference stays unset, and the component built from this
    // model ends up without a node.
    if (shown) made->attr<"Animation">()->setReferencedModel(shown, true);
    return made;
  }
  // Opens the scene with "Walker" (its component "Walk" showing two frames) and "Statue" (its
  // component "Still" without an animation), known to scripts as e, a and k.
  QKScreenScene3D* openWithSprites() {
    // Both entities must be in the scene model before open(), because the script below looks them
    // up by name in the running scene.
    entityWith("Walker", {spriteOf(twoFrames(), "Walk")});
    entityWith("Statue", {spriteOf(nullptr, "Still")}, engine::Vec3(5, 0, 0));
    QKScreenScene3D* world = open();
    // A failed binding is recorded without stopping the helper, so callers still get the world
    // pointer and check it for null themselves.
    EXPECT_TRUE(scripttest::run("var e = s.find('Walker')[0], a = e.component('Walk'), "
                                "k = s.find('Statue')[0].component('Still')")
                    .ok);
    return world;
  }
  // Returns the first sprite component found on an asset entity of that name, or null if there is
  // none. On an entity with several sprites the order of its components decides, so "Walk" has to
  // come before "Still".
  static QKComponentAnimation* spriteComponentOf(QKScreenScene3D& world, const std::string& name) {
    for (QKEntityCc* entity : world.findEntity(name)) {
      auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
      if (asset == nullptr) continue;
      for (QKComponent* component : static_cast<QKCompound&>(asset->components()).components()) {
        if (auto* sprite = dynamic_cast<QKComponentAnimation*>(component)) return sprite;
      }
    }
    return nullptr;
  }
};

// Position, rotation and scale set by a script reach the component and its node as the same
// numbers: (1, 2, 3) stays (1, 2, 3) and is not multiplied by 50.
TEST_F(AnimationComponentScripts, OperationsKeepTheStoredPlacementUnscaled) {
  QKScreenScene3D* world = openWithSprites();
  ASSERT_NE(world, nullptr);
  QKComponentAnimation* walk = spriteComponentOf(*world, "Walker");
  ASSERT_NE(walk, nullptr);
  ASSERT_NE(walk->animationNode(), nullptr);
  // Each row holds a script, whether it should succeed, its value as text and the expected
  // message. Rows share a and k, so state carries over: the billboard flag set in 2D mode reads
  // false, then true once 3D mode is back. In joined results null becomes empty text, hence
  // ",false" for a missing animation followed by a hidden state.
  const ScriptCase cases[] = {
      {"a instanceof AnimationComponent", true, "true", ""},
      {"a.setPosition(1, 2, 3); var p = a.position(); [p.x, p.y, p.z].join()", true, "1,2,3", ""},
      {"a.setPosition({x: 4, y: 5, z: 6}); var p = a.position(); [p.x, p.y, p.z].join()", true, "4,5,6", ""},
      // A value that is no object places the node at the origin, without a message.
      {"a.setPosition('far'); var p = a.position(); [p.x, p.y, p.z].join()", true, "0,0,0", ""},
      {"a.setPosition(1, 2)", false, "", "expecting 1 or 3 arguments - Vec3 or x,y,z"},
      {"a.setRotation(370, -10, 90); var r = a.rotation(); [r.x, r.y, r.z].join()", true, "370,-10,90", ""},
      {"a.setRotation({x: 0, y: 45, z: 0}); var r = a.rotation(); [r.x, r.y, r.z].join()", true, "0,45,0", ""},
      {"a.setRotation()", false, "", "expecting 1 or 3 arguments - Vec3 or x,y,z"},
      // The component keeps x and y only.
      {"a.setScale(2, 3, 9); var c = a.scale(); [c.x, c.y, c.z].join()", true, "2,3,1", ""},
      {"a.setScale(4, 5); var c = a.scale(); [c.x, c.y, c.z].join()", true, "4,5,1", ""},
      {"a.setScale({x: 6, y: 7, z: 8}); var c = a.scale(); [c.x, c.y, c.z].join()", true, "6,7,1", ""},
      {"a.setScale(7); var c = a.scale(); [c.x, c.y].join()", true, "0,0", ""},
      {"a.setScale()", false, "", "expecting 1, 2, or 3 arguments - Vec2/Vec3, x,y, or x,y,z"},
      {"a.setScale(1, 2, 3, 4)", false, "", "expecting 1, 2, or 3 arguments - Vec2/Vec3, x,y, or x,y,z"},
      {"a.position(1)", false, "", "expecting 0 arguments"},
      {"a.setVisible(false); var v = a.isVisible(); a.setVisible(true); [v, a.isVisible()].join()", true, "false,true",
       ""},
      {"a.setVisible()", false, "", "expecting 1 arguments - bool"},
      // A billboard counts only in 3D mode.
      {"a.set3DMode(false); a.setBillboardMode(true); [a.is3DMode(), a.isBillboardMode()].join()", true, "false,false",
       ""},
      {"a.set3DMode(true); [a.is3DMode(), a.isBillboardMode()].join()", true, "true,true", ""},
      {"a.setBillboardMode(false); a.isBillboardMode()", true, "false", ""},
      {"a.set3DMode()", false, "", "expecting 1 arguments - bool"},
      {"a.animation() instanceof AnimationModel", true, "true", ""},
      {"a.animation() !== a.animation()", true, "true", ""},
      {"a.setAnimation(5)", false, "", "null reference"},
      {"a.setAnimation()", false, "", "expecting 1 arguments - animmation"},
      // Without a node: no animation, hidden, empty boxes.
      {"[k.animation(), k.isVisible()].join()", true, ",false", ""},
      {"var b = k.localAABB(); b.min.x > b.max.x", true, "true", ""},
      {"[a.isRemoved(), a.globalDepth()].join()", true, "false,0", ""},
      // Outside an essential 2D scene the depth stays.
      {"a.setGlobalDepth(5); a.globalDepth()", true, "0", ""},
      {"new AnimationComponent().scale()", false, "", "null reference"},
      {"new AnimationComponent().isRemoved()", true, "true", ""},
  };
  runCases(cases);
  // The table leaves position (0, 0, 0), rotation (0, 45, 0) and scale (0, 0) behind, so known
  // values are set again before the native side is read.
  ASSERT_TRUE(scripttest::run("a.setPosition(1, 2, 3); a.setRotation(10, 20, 30); a.setScale(2, 3, 9)").ok);
  EXPECT_EQ(walk->position(), engine::Vec3(1, 2, 3));
  EXPECT_EQ(walk->animationNode()->getPosition3D(), engine::Vec3(1, 2, 3));
  EXPECT_EQ(walk->animationNode()->getRotation3D(), engine::Vec3(10, 20, 30));
  EXPECT_EQ(walk->animationNode()->getScaleX(), 2.0f);
  EXPECT_EQ(walk->animationNode()->getScaleY(), 3.0f);
}

TEST_F(AnimationComponentScripts, BoxesComeInScriptUnits) {
  ASSERT_NE(openWithSprites(), nullptr);
  // The scale set in the second row stays for the rows after it. It doubles the left edge from -1
  // to -2. An axis of length 1 in node units reads as 0.02 in script units, so multiplying by 50
  // gives 1 again.
  const ScriptCase cases[] = {
      // The frames' rectangle starts at (-50, 0) in node units.
      {"var b = a.localAABB(); [b.min.x, b.min.y, b.min.z, b.max.z].join()", true, "-1,0,0,0", ""},
      {"a.setScale(2, 1); var b = a.transformedAABB(); [b.min.x, b.min.y].join()", true, "-2,0", ""},
      {"a.worldAABB().min.x < a.worldAABB().max.x", true, "true", ""},
      // The axes come in script units; the extents, which carry the scale, in node units.
      {"var o = a.transformedOBB(); [Math.round(o.xAxis.x * 50), o.extents.x > 50].join()", true, "1,true", ""},
      {"a.worldOBB() !== null", true, "true", ""},
      {"a.worldAABB(1)", false, "", "expecting 0 arguments"},
  };
  runCases(cases);
}

TEST_F(AnimationComponentScripts, AnAnimationHandleGivesAnotherComponentThatAnimation) {
  QKScreenScene3D* world = openWithSprites();
  ASSERT_NE(world, nullptr);
  QKComponentAnimation* walk = spriteComponentOf(*world, "Walker");
  QKComponentAnimation* still = spriteComponentOf(*world, "Statue");
  ASSERT_NE(walk, nullptr);
  ASSERT_NE(still, nullptr);
  // Having no node at the start shows that the node found later comes from the script call.
  ASSERT_EQ(still->animationNode(), nullptr);
  ASSERT_TRUE(scripttest::run("k.setAnimation(a.animation())").ok);
  // The two components share one animation model, yet each has its own node, so placing or hiding
  // one sprite leaves the other's node alone.
  EXPECT_EQ(still->animationModel(), walk->animationModel());
  ASSERT_NE(still->animationNode(), nullptr);
  EXPECT_NE(still->animationNode(), walk->animationNode());
  EXPECT_EQ(scripttest::run("k.isVisible()").value, "true");
}

TEST_F(AnimationComponentScripts, DepthChangesInAnEssential2DScene) {
  // Both flags go into the scene model before it opens. With them the depth of 5 reads back,
  // whereas the same call in the default scene leaves 0.
  screenstest::set<QKAttributeBool>(*scene, "Essential Mode", true);
  screenstest::set<QKAttributeBool>(*scene, "2D Mode", true);
  ASSERT_NE(openWithSprites(), nullptr);
  EXPECT_EQ(scripttest::run("a.setGlobalDepth(5); a.globalDepth()").value, "5");
}

// Every operation but isRemoved on the wrapper of a destroyed component.
TEST_F(AnimationComponentScripts, TheWrapperOfADestroyedComponentReportsNullReference) {
  ASSERT_NE(openWithSprites(), nullptr);
  ASSERT_TRUE(scripttest::run("e.remove()").ok);
  // Removal gets two frames to take effect, then clearing the current pool drops the references it
  // holds. If either step were left out, the component could still be alive and the calls below
  // could succeed.
  frames(2);
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(scripttest::run("a.isRemoved()").value, "true");
  // The argument counts are ones the operations accept, so a failure here comes from the missing
  // component and not from the argument check.
  const char* const calls[] = {
      "a.setPosition(1, 2, 3)", "a.position()",       "a.setRotation(1, 2, 3)",
      "a.rotation()",           "a.setScale(1, 2)",   "a.scale()",
      "a.setAnimation(null)",   "a.animation()",      "a.localAABB()",
      "a.transformedAABB()",    "a.worldAABB()",      "a.transformedOBB()",
      "a.worldOBB()",           "a.setVisible(true)", "a.isVisible()",
      "a.set3DMode(true)",      "a.is3DMode()",       "a.setBillboardMode(true)",
      "a.isBillboardMode()",    "a.globalDepth()",    "a.setGlobalDepth(1)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    // Without clearing, a "null reference" left by the previous call would satisfy the check for
    // this one.
    log.clear();
    EXPECT_FALSE(scripttest::run(call).ok);
    EXPECT_TRUE(log.containsFragment("null reference"));
  }
}

}  // namespace

// A script reaches the sprite animations of its entity by name as "Animation" objects, and the
// entity's colour and opacity reach them as they reach its 3D models.
TEST_F(AnimationComponentScripts, AScriptReachesItsEntitysSpriteAnimationsByNameAndTintsThem) {
  // The script component publishes itself as the global "brain", which is how snippets run from
  // outside reach the entity's own component. Two sprites, one with frames and one without, plus a
  // 3D model cover the different answers of a lookup by name.
  entityWith("Walker", {spriteOf(twoFrames(), "Walk"), spriteOf(nullptr, "Still"), modelOf(cubeMesh()),
                        scriptModel("Brain", "globalThis.brain = component;")});
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  QKComponentAnimation* walk = spriteComponentOf(*world, "Walker");
  ASSERT_NE(walk, nullptr);
  // This also confirms that the helper returned "Walk", since "Still" has no node.
  ASSERT_NE(walk->animationNode(), nullptr);
  // The rows that hide "Walk" and tint the entity leave their effects in place for the native
  // checks after the table. Four operations on "Still" that return nothing join to three bare
  // commas.
  const ScriptCase cases[] = {
      {"brain.animation('Walk') instanceof Animation", true, "true", ""},
      {"brain.animation('Walk') !== brain.animation('Walk')", true, "true", ""},
      {"brain.animation('Walk').setVisible(false)", true, "undefined", ""},
      // A sprite animation without frames has no node: its Animation's operations do nothing. A 3D
      // model and an unknown name give null.
      {"var still = brain.animation('Still'); still instanceof Animation", true, "true", ""},
      {"[still.setVisible(true), still.play(), still.position(), still.rotation()].join()", true, ",,,", ""},
      {"[brain.animation('Body'), brain.animation('Nobody')].join()", true, ",", ""},
      {"brain.animation()", true, "undefined", ""},
      {"var e = s.find('Walker')[0]; e.setColor(255, 0, 0, 128); e.setOpacity(0.25)", true, "undefined", ""},
  };
  runCases(cases);
  EXPECT_FALSE(walk->animationNode()->isVisible());
  // Colour channels keep the script's 0 to 255 range. The alpha of 128 stays in the component's
  // colour, while the separate opacity of 0.25 arrives on the node, so neither overwrites the
  // other.
  EXPECT_EQ(walk->color().r, 255.0f);
  EXPECT_EQ(walk->color().g, 0.0f);
  EXPECT_EQ(walk->color().a, 128.0f);
  EXPECT_EQ(walk->animationNode()->opacityValue(), 0.25f);
}
