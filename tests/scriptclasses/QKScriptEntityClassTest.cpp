// The "Entity" class on a real script host: script text run against asset entities outside any
// scene, read back as the script sees it and as the node holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/ComponentsTestSupport.h"
#include "components/QKCompound.h"
#include "engine/base/AutoreleasePool.h"
#include "package/QKModelController.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

std::string entityLogText(const LogCapture& capture) {
  std::string text;
  for (const std::string& line : capture.lines()) text += line + "\n";
  return text;
}

class EntityScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    QKScriptController::destroyInstance();
    installComponents();
    installComponentScriptClass();
    installEntityClass();
    scripttest::startHost(scripttest::playerResources());
    QKModelController::getInstance()->clear();
  }
  void TearDown() override {
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    QKModelController::getInstance()->clear();
    QKScriptController::destroyInstance();
  }

  // A new asset entity of the asset `name`, known to scripts as the global `variable`.
  static engine::RefPtr<QKEntityAssetCc> entity(const std::string& name, const char* variable) {
    engine::RefPtr<QKEntityAssetCc> made = componentstest::assetEntity(name, nullptr);
    EXPECT_TRUE(scripttest::setGlobal(variable, jsEntityObject(made.get())));
    return made;
  }

  LogCapture log;
};

struct EntityScriptCase {
  const char* script;
  bool ok;
  const char* value;    // the result as a string, when ok
  const char* logLine;  // a fragment the log must hold, or empty
};

TEST_F(EntityScripts, NativesReadAndWriteTheNodeInScriptUnits) {
  const EntityScriptCase cases[] = {
      {"e.setPosition(1, 2, 3); var p = e.position(); [p.x, p.y, p.z].join()", true, "1,2,3", ""},
      {"e.setPosition(1, 2, 3); var p = e.worldPosition(); [p.x, p.y, p.z].join()", true, "1,2,3", ""},
      {"e.setRotation(370, -370, 90); var r = e.rotation(); [r.x, r.y, r.z].join()", true, "-350,350,90", ""},
      {"e.setRotation(360, -360, 720.5); var r = e.rotation(); [r.x, r.y, r.z].join()", true, "360,-360,-359.5", ""},
      {"e.setScale(2, 3, 4); var s = e.scale(); [s.x, s.y, s.z].join()", true, "2,3,4", ""},
      // No body or sensor follows this entity into the physics world: a far place or size is its own.
      {"e.setPosition(0, -1073741824, 0); e.setScale(1e8, 1, 1); [e.position().y, e.scale().x].join()", true,
       "-1073741824,100000000", ""},
      {"e.setVisible(0); e.isVisible()", true, "false", ""},
      {"e.setVisible('yes'); e.isVisible()", true, "true", ""},
      {"e.name()", true, "Hero", ""},
      {"e.parent()", true, "null", ""},
      {"e.globalDepth()", true, "0", ""},
      {"e.components().length", true, "0", ""},
      {"e.physics()", true, "null", ""},
      {"e.createComponent('Sound', 'x')", true, "null", ""},
      {"e.transform().length", true, "16", ""},
      // Without a 3D model: white, and texture, colour and opacity change nothing.
      {"e.setColor(255, 0, 0); e.setOpacity(0.5); var c = e.color(); [c.r, c.g, c.b].join()", true, "255,255,255", ""},
      {"e.setTexture(null)", true, "undefined", ""},
      {"e.setTexture('a', 'b')", false, "", "expecting 3 arguments - name of the texture"},
      {"e.setColor(1, 2)", false, "", "expecting 3 (4) arguments - r,g,b (alpha optional)"},
      // Marked only: the handle keeps working until the scene destroys the entity.
      {"e.remove(); e.isRemoved()", true, "false", ""},
      {"e.addRemoveCallback(function () {})", true, "undefined", ""},
      {"e.addRemoveCallback(null)", false, "", ""},
      {"e.setPosition(1, 2)", false, "", "expecting 3 arguments - x,y,z position"},
      {"e.setRotation()", false, "", "expecting 3 arguments - x,y,z rotation"},
      {"e.component()", false, "", "expecting 1 arguments. name of a componnet"},
      {"e.createComponent('Sound')", false, "", "expecting 2 arguments - type, name"},
      {"e.physics(1)", false, "", "expecting 0 arguments. "},
      {"e.isRemoved(1)", false, "", "expecting 0 arguments"},
      {"e.setRotationQuat({x: 0, y: 0, z: 0, w: NaN})", false, "", "parsing arguments error"},
      {"e.removeComponent(null)", false, "", "null reference"},
      {"e.addChild({})", false, "", "null reference"},
      // A malformed matrix is reported, and the call goes on.
      {"e.setAdditionalTransform([1, 2]); 'after'", true, "after", "array length error: 2, was expecting 16"},
      // An object made by the script itself reaches no entity.
      {"new Entity().position()", false, "", "null reference"},
      {"new Entity().isRemoved()", true, "true", ""},
  };
  for (const EntityScriptCase& row : cases) {
    SCOPED_TRACE(row.script);
    log.clear();
    engine::RefPtr<QKEntityAssetCc> hero = entity("Hero", "e");
    const scripttest::ScriptRun run = scripttest::run(row.script);
    EXPECT_EQ(run.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(run.value, row.value);
    }
    if (*row.logLine != '\0') {
      EXPECT_TRUE(log.containsFragment(row.logLine)) << entityLogText(log);
    }
  }
}

TEST_F(EntityScripts, SetPositionPutsTheNodeInSceneUnits) {
  engine::RefPtr<QKEntityAssetCc> hero = entity("Hero", "e");
  ASSERT_TRUE(scripttest::run("e.setPosition(1, 2, 3)").ok);
  const engine::Vec3 node = hero->getPosition3D();
  EXPECT_FLOAT_EQ(node.x, 50.0f);
  EXPECT_FLOAT_EQ(node.y, 100.0f);
  EXPECT_FLOAT_EQ(node.z, 150.0f);
  // The same entity is always the same script object.
  EXPECT_EQ(jsEntityObject(hero.get()), scripttest::globalObjectNamed("e"));
}

TEST_F(EntityScripts, ChildrenLeaveHolesForNodesThatAreNoEntities) {
  engine::RefPtr<QKEntityAssetCc> hero = entity("Hero", "e");
  engine::RefPtr<QKEntityAssetCc> coin = entity("Coin", "coin");
  hero->addChild(coin.get());
  hero->addChild(engine::Node::create());
  EXPECT_EQ(scripttest::run("var c = e.children(); [c.length, c[0] === coin, 1 in c].join()").value, "2,true,false");
  EXPECT_EQ(scripttest::run("coin.parent() === e").value, "true");
}

TEST_F(EntityScripts, AddChildKeepsTheWorldPlaceAndRefusesLoops) {
  engine::RefPtr<QKEntityAssetCc> hero = entity("Hero", "e");
  engine::RefPtr<QKEntityAssetCc> coin = entity("Coin", "coin");
  engine::RefPtr<QKEntityAssetCc> gem = entity("Gem", "gem");
  ASSERT_TRUE(scripttest::run("e.setPosition(1, 0, 0); coin.setPosition(3, 0, 0); e.addChild(coin)").ok);
  ASSERT_EQ(coin->getParent(), hero.get());
  EXPECT_EQ(scripttest::run("var p = coin.position(); [p.x, p.y, p.z].join()").value, "2,0,0");
  EXPECT_EQ(scripttest::run("var w = coin.worldPosition(); [w.x, w.y, w.z].join()").value, "3,0,0");
  ASSERT_TRUE(scripttest::run("coin.addChild(gem)").ok);

  // Under itself, under its child, under its grandchild: refused without a message.
  log.clear();
  for (const char* loop : {"e.addChild(e)", "coin.addChild(e)", "gem.addChild(e)", "e.addChild(null)"}) {
    SCOPED_TRACE(loop);
    EXPECT_FALSE(scripttest::run(loop).ok);
  }
  EXPECT_EQ(hero->getParent(), nullptr);
  EXPECT_EQ(coin->getParent(), hero.get());
  EXPECT_EQ(gem->getParent(), coin.get());
  EXPECT_FALSE(log.containsFragment("Error")) << entityLogText(log);
}

// The scene graph nests at most so deep: an entity is not hung below that bottom, nor is one whose
// own levels would reach past it; the call does nothing and the script goes on.
TEST_F(EntityScripts, AddChildDoesNothingWhereEntitiesWouldNestTooDeep) {
  engine::RefPtr<QKEntityAssetCc> hero = entity("Hero", "e");
  engine::RefPtr<QKEntityAssetCc> coin = entity("Coin", "coin");
  engine::RefPtr<QKEntityAssetCc> gem = entity("Gem", "gem");
  // coin at the bottom of the deepest tree allowed, hero its root.
  engine::Node* bottom = hero.get();
  for (std::size_t level = 2; level < QKScreenScene3D::kMaxEntityNesting; ++level) {
    engine::Node* node = engine::Node::create();
    bottom->addChild(node);
    bottom = node;
  }
  bottom->addChild(coin.get());
  ASSERT_TRUE(scripttest::run("coin.addChild(gem); gem.parent() === null").ok);
  EXPECT_EQ(scripttest::run("gem.parent() === null").value, "true");
  // The same tree hung under gem: one level too many.
  coin->removeFromParentAndCleanup(false);
  bottom->addChild(engine::Node::create());
  ASSERT_TRUE(scripttest::run("gem.addChild(e)").ok);
  EXPECT_EQ(hero->getParent(), nullptr);
  // One level less fits.
  bottom->removeAllChildren();
  ASSERT_TRUE(scripttest::run("gem.addChild(e)").ok);
  EXPECT_EQ(hero->getParent(), gem.get());
}

TEST_F(EntityScripts, AHandleKeptAfterItsEntityIsDestroyedReportsNullReference) {
  engine::RefPtr<QKEntityAssetCc> hero = entity("Hero", "e");
  ASSERT_TRUE(scripttest::run("var kept = e; kept.remove()").ok);
  hero.reset();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(scripttest::run("kept.isRemoved()").value, "true");
  for (const char* call : {"kept.position()", "kept.setPosition(1, 2, 3)", "kept.children()", "kept.name()"}) {
    SCOPED_TRACE(call);
    log.clear();
    EXPECT_FALSE(scripttest::run(call).ok);
    EXPECT_TRUE(log.containsFragment("null reference")) << entityLogText(log);
  }
}

}  // namespace
