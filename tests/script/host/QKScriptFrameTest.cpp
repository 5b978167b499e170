/*
 * Checks how C++ natives appear to scripts: as class constructors, as wrappers that stay the same
 * object, and as weak handles made anew for each request. A test makes a native, puts its script
 * object in a global through `setGlobal`, runs script text against that global, then destroys the
 * native and runs the text again. The rule behind most of the tests is that a script object may
 * outlive its native, and a call on it then throws "null reference". The tests share the script
 * host and its globals, so the one that destroys the host has to start another.
 */
#include <gtest/gtest.h>
#include <js/Exception.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ScriptHostTest.h"
#include "models/QKModelAssets.h"
#include "models/QKModelSpriteContainers.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptModelHandles.h"
#include "support/TestModels.h"

namespace {

using Lines = std::vector<std::string>;

// The message a script catches from `call`, or "no error".
std::string caught(const std::string& call) {
  // The call is pasted into the function as source text, so it must parse as a statement there: a
  // syntax error would stop the whole script from compiling and the `catch` would not see it.
  // Since the exception is caught inside the script, an expected failure does not count as an
  // uncaught one.
  return scripttest::run("(function () { try { " + call + "; return 'no error'; } catch (e) { return e.message; } })()")
      .value;
}

class ScriptFrame : public ScriptHostTest {
 protected:
  // Makes a handle of class `kNode` whatever `native` points to, which lets a test pass an address
  // that is no node. The returned pointer is not rooted, so it should go into a global at once,
  // before anything else can set off a collection.
  JSObject* weakHandle(const void* native) {
    JSAutoRealm realm(cx(), host()->globalObject());
    return jsNewWeakHandle(cx(), QKScriptClassId::kNode, native);
  }
};

TEST_F(ScriptFrame, TheThirtyClassesAreGlobalConstructorsInTheirOrder) {
  const char* expected[] = {"Entity",
                            "Scene",
                            "ComponentScript",
                            "Mat4",
                            "Quaternion",
                            "ComponentPhysics3D",
                            "Model3D",
                            "ComponentLabel",
                            "ComponentTrail",
                            "ComponentCollision",
                            "Node",
                            "Camera",
                            "ScenePath",
                            "Animation",
                            "AnimationModel",
                            "System",
                            "Ads",
                            "Button",
                            "Image",
                            "Ui",
                            "Linker",
                            "Physics World",
                            "Mesh Model",
                            "AnimationComponent",
                            "Asset Model",
                            "Label",
                            "Sun",
                            "Point Light",
                            "Spot Light",
                            "Input"};
  // This has to stop the test when it fails, since the loop below indexes `expected` up to
  // `kScriptClassCount`.
  ASSERT_EQ(std::size(expected), kScriptClassCount);
  for (std::size_t i = 0; i < kScriptClassCount; ++i) {
    auto id = static_cast<QKScriptClassId>(i);
    EXPECT_STREQ(scriptClassName(id), expected[i]);
    std::string name = expected[i];
    // Looked up with brackets because names such as "Physics World" hold a space and are no
    // identifiers.
    EXPECT_EQ(scripttest::run("typeof this['" + name + "'] + ' ' + this['" + name + "'].length").value, "function 0")
        << name;
    QKScriptClassId found;
    // A prototype carries its class id too, though it has no native. `found` has no value until
    // the lookup succeeds, hence the assertion before it is read.
    ASSERT_TRUE(scriptClassOf(jsScriptPrototype(id), &found)) << name;
    EXPECT_EQ(found, id);
  }
}

TEST_F(ScriptFrame, NewOnAClassWithoutARealConstructorMakesAnObjectWithoutANative) {
  EXPECT_EQ(caught("new Entity().ping()"), "null reference");
  // `made` is a global so that the later call can use it. Called without `new`, the constructor
  // gives undefined and does not throw.
  EXPECT_EQ(scripttest::run("var made = new this['Asset Model'](); (made instanceof this['Asset Model']) + ' ' + "
                            "String(Entity())")
                .value,
            "true undefined");
  // The message shows that `name` was found through the prototype and failed for want of a native;
  // a missing method would give a TypeError instead.
  EXPECT_EQ(caught("made.name()"), "null reference");
}

TEST_F(ScriptFrame, AWrapperIsTheSameObjectUntilItsNativeGoes) {
  auto entity = std::make_unique<TestEntity>();
  JSObject* wrapper = entity->jsObject();
  ASSERT_NE(wrapper, nullptr);
  ASSERT_TRUE(scripttest::setGlobal("kept", wrapper));
  EXPECT_EQ(entity->jsObject(), wrapper);
  // `ping` returns a running count, so the two calls give 1 + 2 = 3: both reached the same native.
  EXPECT_EQ(scripttest::run("kept.ping() + kept.ping()").value, "3");
  entity.reset();
  EXPECT_EQ(caught("kept.ping()"), "null reference");
  // The global `kept` still refers to the wrapper, so it survives this collection and must go on
  // answering without its native.
  JS_GC(cx());
  EXPECT_EQ(caught("kept.ping()"), "null reference");
}

TEST_F(ScriptFrame, AWeakHandleAnswersNullReferenceOnceItsNativeIsGone) {
  auto node = std::make_unique<TestNode>("first");
  scripttest::setGlobal("node", weakHandle(node.get()));
  scripttest::setGlobal("again", weakHandle(node.get()));
  // Unlike a wrapper, a weak handle is a new object each time, so two handles to one node are not
  // equal in scripts.
  EXPECT_EQ(scripttest::run("node.name() + ' ' + (node === again)").value, "first false");
  node.reset();
  EXPECT_EQ(caught("node.name()"), "null reference");
  EXPECT_EQ(caught("again.name()"), "null reference");
}

TEST_F(ScriptFrame, AWeakHandleStaysDeadWhenANewNativeTakesTheSameAddress) {
  // Storage owned by the test makes the reuse of an address certain, where the heap would leave it
  // to chance. Each node is built in place and needs its destructor called by hand.
  alignas(TestNode) unsigned char storage[sizeof(TestNode)];
  auto* first = new (storage) TestNode("first");
  scripttest::setGlobal("stale", weakHandle(first));
  first->~TestNode();
  auto* second = new (storage) TestNode("second");
  ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(second));
  scripttest::setGlobal("fresh", weakHandle(second));
  // The address holds a living node again, yet the old handle stays dead: a handle is tied to the
  // native it was made for, not just to the address.
  EXPECT_EQ(caught("stale.name()"), "null reference");
  EXPECT_EQ(scripttest::run("fresh.name()").value, "second");
  second->~TestNode();
  EXPECT_EQ(caught("fresh.name()"), "null reference");
}

TEST_F(ScriptFrame, AHandleToANativeOutsideTheLiveTableIsDeadFromTheStart) {
  // An `int` was never entered as a native. Its handle can still be made, but a call through it
  // must fail before the memory is read as a node. A null native, below, gives no handle at all.
  int notEntered = 0;
  scripttest::setGlobal("unknown", weakHandle(&notEntered));
  EXPECT_EQ(caught("unknown.name()"), "null reference");
  JSAutoRealm realm(cx(), host()->globalObject());
  EXPECT_EQ(jsNewWeakHandle(cx(), QKScriptClassId::kNode, nullptr), nullptr);
}

TEST_F(ScriptFrame, NativesCheckTheClassOfThisAndOfObjectArguments) {
  TestEntity entity;
  TestComponent component(nullptr);
  TestNode node("node");
  scripttest::setGlobal("entity", entity.jsObject());
  scripttest::setGlobal("component", component.jsObject());
  scripttest::setGlobal("node", weakHandle(&node));
  // These cover natives of another class, a plain object, a number, and a prototype that has the
  // right class but no native.
  for (const char* call :
       {"Node.prototype.name.call(entity)", "Node.prototype.name.call({})", "Node.prototype.name.call(5)",
        "Entity.prototype.ping.call(node)", "Entity.prototype.ping.call(component)",
        "Entity.prototype.ping.call(Quaternion.fromEuler(1, 2, 3))", "Entity.prototype.ping.call(Entity.prototype)"}) {
    EXPECT_EQ(caught(call), "null reference") << call;
  }
  // Only the first of the seven values is an entity with a native. `new Entity()` has the class
  // but no native, so it counts as false, and wrong arguments give false where a wrong `this`
  // throws.
  EXPECT_EQ(scripttest::run("[entity, node, component, new Entity(), {}, null, 3]"
                            ".map(function (v) { return component.isEntity(v); }).join()")
                .value,
            "true,false,false,false,false,false,false");
  EXPECT_EQ(entity.pings, 0);
}

TEST_F(ScriptFrame, ACppExceptionBecomesAScriptError) {
  TestComponent component(nullptr);
  scripttest::setGlobal("component", component.jsObject());
  EXPECT_EQ(caught("component.explode()"), "boom");
  EXPECT_FALSE(scripttest::run("component.explode()").ok);
  // The single line belongs to the uncaught run; the call caught in the script before it wrote
  // nothing.
  EXPECT_EQ(log.lines(), Lines{"E: Error: boom"});
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
}

TEST_F(ScriptFrame, ClassesAreFixedWhileAHostRuns) {
  EXPECT_FALSE(installScriptClass(QKScriptClassId::kSun, QKScriptClassDefinition()));
  EXPECT_EQ(log.lines(), Lines{"[QKScriptFrame] class \"Sun\" installed while the script host runs: ignored"});
}

TEST_F(ScriptFrame, WrappersAreDetachedWhenTheHostGoes) {
  TestEntity entity;
  ASSERT_NE(entity.jsObject(), nullptr);
  QKScriptController::destroyInstance();
  // The entity outlives the host here, so it must give null and not the wrapper of the host that
  // is gone.
  EXPECT_EQ(entity.jsObject(), nullptr);
  // Later tests need a running host. `entity` is destroyed after this line, while the new host
  // runs.
  scripttest::startHost(scripttest::playerResources());
}

// Model handles.
class ScriptModelHandles : public ScriptHostTest {};

TEST_F(ScriptModelHandles, AnAssetModelHandleGivesItsNameUntilTheModelIsGone) {
  std::shared_ptr<QKModelAsset> hero = makeModel<QKModelAsset>("Hero");
  {
    JSAutoRealm realm(cx(), host()->globalObject());
    scripttest::setGlobal("hero", jsNewAssetModel(cx(), hero));
    // A null model becomes the script value null, not a dead handle.
    scripttest::setGlobal("none", jsNewAssetModel(cx(), nullptr));
  }
  EXPECT_EQ(scripttest::run("hero.name() + ' ' + (hero instanceof this['Asset Model']) + ' ' + none").value,
            "Hero true null");
  // The model is still alive here, so the message can come only from the argument count.
  EXPECT_EQ(caught("hero.name(1)"), "expecting 0 arguments");
  hero.reset();
  EXPECT_EQ(caught("hero.name()"), "null reference");
}

TEST_F(ScriptModelHandles, HandlesGiveTheirModelBackOnlyForTheirOwnClass) {
  auto asset = makeModel<QKModelAsset>("Asset");
  auto mesh = makeModel<QKModelMesh>("Mesh");
  auto animation = makeModel<QKModelAnimation>("Animation");
  JSAutoRealm realm(cx(), host()->globalObject());
  // Rooted because each further handle allocates and may set off a collection. The realm stays
  // entered for the whole test for the same reason: handles are made up to its last lines.
  JS::RootedValue assetHandle(cx(), JS::ObjectValue(*jsNewAssetModel(cx(), asset)));
  JS::RootedValue meshHandle(cx(), JS::ObjectValue(*jsNewMeshModel(cx(), mesh)));
  JS::RootedValue animationHandle(cx(), JS::ObjectValue(*jsNewAnimationModel(cx(), animation)));
  EXPECT_EQ(jsAssetModelOf(assetHandle), asset);
  EXPECT_EQ(jsMeshModelOf(meshHandle), mesh);
  EXPECT_EQ(jsAnimationModelOf(animationHandle), animation);
  EXPECT_EQ(jsAssetModelOf(meshHandle), nullptr);
  EXPECT_EQ(jsMeshModelOf(animationHandle), nullptr);
  EXPECT_EQ(jsAnimationModelOf(assetHandle), nullptr);
  JS::RootedValue number(cx(), JS::Int32Value(4));
  EXPECT_EQ(jsAssetModelOf(number), nullptr);
  // Each hand-out is a new object; the model is not kept alive by its handles.
  EXPECT_NE(jsNewMeshModel(cx(), mesh), &meshHandle.toObject());
  std::weak_ptr<QKModelMesh> watched = mesh;
  mesh.reset();
  EXPECT_TRUE(watched.expired());
  // The handle object is still rooted; only its model is gone.
  EXPECT_EQ(jsMeshModelOf(meshHandle), nullptr);
}

}  // namespace
