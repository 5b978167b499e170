// The "ComponentLabel" and "ComponentTrail" classes on a real script host: the label and trail
// components of entities outside any scene, driven by script text and read back on their nodes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/ComponentsTestSupport.h"
#include "components/QKPresentationComponents.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/3d/BillBoard.h"
#include "engine/3d/MotionStreak3D.h"
#include "engine/EngineTestSupport.h"
#include "engine/base/AutoreleasePool.h"
#include "models/QKModelSpriteContainers.h"
#include "package/QKModelController.h"
#include "screens/ScreensTestSupport.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptLabelClasses.h"
#include "scriptclasses/QKScriptUiClasses.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"
#include "world2d/QKPAnimationObject.h"

namespace {

// Joins the captured lines, one per row, for failure messages. The assertions stream it, so it is
// built only when one of them fails.
std::string labelClassLogText(const LogCapture& capture) {
  std::string text;
  for (const std::string& line : capture.lines()) text += line + "\n";
  return text;
}

// Each test gets a new host, one entity with a label and one with a trail, and the script globals
// `label` and `trail` bound to the wrappers of those components. Tests drive them by script text
// and then look at the native nodes, so both sides of a call are checked.
class LabelComponentScripts : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    // A host left from earlier goes first, then the classes are installed, and only then is the
    // new host started.
    QKScriptController::destroyInstance();
    installComponents();
    installComponentScriptClass();
    installLabelClasses();
    installUiClasses();
    scripttest::startHost(scripttest::playerResources());
    QKModelController::getInstance()->clear();
    // The label model below names its font by model id, so the font has to exist before it. It is
    // made after the model controller is cleared.
    font_ = std::make_unique<screenstest::TestFont>();

    std::shared_ptr<QKModelComponentLabel> labelModel = QKModelComponentLabel::create();
    modeltest::set<QKAttributeStringList>(*labelModel, "Font", std::to_string(font_->model()->id()));
    modeltest::set<QKAttributeString>(*labelModel, "Text", std::string("Start"));
    labelHolder_ = componentstest::assetEntity("Sign", labelModel);
    label = componentstest::firstComponentOf<QKComponentLabel>(labelHolder_.get());
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs. It
    // therefore has to work with holders that were never filled.
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->label(), nullptr);

    std::shared_ptr<QKModelComponentTrail> trailModel = QKModelComponentTrail::create();
    trailHolder_ = componentstest::assetEntity("Comet", trailModel);
    // The trail's entity is hung under a parent before init(), and the streak is looked for only
    // after that call. The label needs neither step here: its node is already there once the
    // entity is made.
    parent_->addChild(trailHolder_.get());
    trail = componentstest::firstComponentOf<QKComponentTrail>(trailHolder_.get());
    ASSERT_NE(trail, nullptr);
    trail->init();
    ASSERT_NE(trail->streak(), nullptr);

    ASSERT_TRUE(scripttest::setGlobal("label", label->jsObject()));
    ASSERT_TRUE(scripttest::setGlobal("trail", trail->jsObject()));
  }
  // Entities go before the things they were built with. `parent_` also holds the trail's entity,
  // so it lets go first, then the two holders, then the autorelease pool with any references still
  // pending. The script host, the font and the engine follow.
  void TearDown() override {
    parent_->removeAllChildren();
    labelHolder_.reset();
    trailHolder_.reset();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    QKScriptController::destroyInstance();
    font_.reset();
    enginetest::HeadlessEngineTest::TearDown();
    QKModelController::getInstance()->clear();
  }

  // Borrowed pointers: the components belong to the entities in the holders below. Once a test
  // resets `labelHolder_` and clears the pool, `label` dangles and only the script's wrapper may
  // be used.
  QKComponentLabel* label = nullptr;
  QKComponentTrail* trail = nullptr;
  engine::RefPtr<QKEntityAssetCc> labelHolder_;
  engine::RefPtr<QKEntityAssetCc> trailHolder_;
  engine::RefPtr<engine::Node> parent_{engine::Node::create()};
  std::unique_ptr<screenstest::TestFont> font_;
  LogCapture log;
};

struct LabelComponentCase {
  const char* script;
  bool ok;
  const char* value;    // the result as a string, when ok
  const char* logLine;  // a fragment the log must hold, or empty
};

TEST_F(LabelComponentScripts, NativesCheckTheirArgumentsAndAnswer) {
  const LabelComponentCase cases[] = {
      {"label instanceof ComponentLabel && trail instanceof ComponentTrail", true, "true", ""},
      {"label.isRemoved()", true, "false", ""},
      // Outside a scene in the essential 2D mode the depth stays.
      {"label.setGlobalDepth(5); label.globalDepth()", true, "0", ""},
      {"trail.setColor(0, 255, 0, 128); trail.globalDepth()", true, "0", ""},
      {"label.setText()", false, "", "expecting 1 argument - text"},
      {"label.setOpacity(1, 2)", false, "", "expecting 1 argument - alpha"},
      {"label.setGlobalDepth()", false, "", "expecting 1 arguments - z"},
      {"label.globalDepth(1)", false, "", "expecting 0 arguments"},
      {"trail.isRemoved(1)", false, "", "expecting 0 arguments"},
      {"trail.setColor(1, 2)", false, "", "expecting 3 or 4 arguments, RGB[A]"},
      {"new ComponentLabel().setText('x')", false, "", "null reference"},
      {"new ComponentTrail().isRemoved()", true, "true", ""},
  };
  // The rows share one label and one trail, so what a row changes stays for the next. The log is
  // cleared for each row, so a fragment cannot be found in the output of an earlier one.
  for (const LabelComponentCase& row : cases) {
    SCOPED_TRACE(row.script);
    log.clear();
    const scripttest::ScriptRun run = scripttest::run(row.script);
    EXPECT_EQ(run.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(run.value, row.value);
    }
    if (*row.logLine != '\0') {
      EXPECT_TRUE(log.containsFragment(row.logLine)) << labelClassLogText(log);
    }
  }
}

TEST_F(LabelComponentScripts, TheLabelNodeTakesTextOpacityAndPositionInSceneUnits) {
  // What the node must hold after the call. A refused call is checked too: its row expects the
  // values the loop set beforehand.
  struct LabelNodeCase {
    const char* script;
    bool ok;
    engine::Vec3 position;
    int opacity;
    const char* text;
  };
  // One script unit is 50 node units, so (1, 2, 3) lands at (50, 100, 150); with two numbers z
  // stays at the 0 set before the row. A fraction is cut before the low bits are taken: 256.9
  // becomes 256, then 0. Null and undefined leave the text alone, while the number 42 is turned
  // into text.
  const LabelNodeCase cases[] = {
      {"label.setPosition(1, 2)", true, {50, 100, 0}, 255, "Start"},
      {"label.setPosition(1, 2, 3)", true, {50, 100, 150}, 255, "Start"},
      // One number is no position: the call fails without a message.
      {"label.setPosition(1)", false, {0, 0, 0}, 255, "Start"},
      {"label.setOpacity(128)", true, {0, 0, 0}, 128, "Start"},
      // The low eight bits of the integer: 300 is 44, 256 is 0.
      {"label.setOpacity(300)", true, {0, 0, 0}, 44, "Start"},
      {"label.setOpacity(256.9)", true, {0, 0, 0}, 0, "Start"},
      {"label.setText('Hey')", true, {0, 0, 0}, 255, "Hey"},
      {"label.setText(null); label.setText(undefined)", true, {0, 0, 0}, 255, "Start"},
      {"label.setText(42)", true, {0, 0, 0}, 255, "42"},
  };
  for (const LabelNodeCase& row : cases) {
    SCOPED_TRACE(row.script);
    engine::LabelBMFont* node = label->label();
    // Every row starts from the same place, opacity and text, so the expected values do not depend
    // on the order of rows. The log is cleared after these resets and holds only what the script
    // call wrote.
    node->setPosition3D(engine::Vec3(0, 0, 0));
    node->setOpacity(255);
    label->setText("Start");
    log.clear();
    EXPECT_EQ(scripttest::run(row.script).ok, row.ok);
    EXPECT_EQ(node->getPosition3D(), row.position);
    EXPECT_EQ(node->getOpacity(), row.opacity);
    EXPECT_EQ(node->getString(), row.text);
    if (!row.ok) {
      EXPECT_TRUE(log.lines().empty()) << labelClassLogText(log);
    }
  }
}

// Three arguments, without the optional alpha. The numbers reach the streak unchanged: 255 stays
// 255.
TEST_F(LabelComponentScripts, TheTrailTakesItsColourOnTheByteScale) {
  ASSERT_TRUE(scripttest::run("trail.setColor(0, 255, 0)").ok);
  const engine::Color3B color = trail->streak()->getColor();
  EXPECT_EQ(color.r, 0);
  EXPECT_EQ(color.g, 255);
  EXPECT_EQ(color.b, 0);
}

TEST_F(LabelComponentScripts, AWrapperKeptAfterItsComponentIsDestroyedIsRemovedAndReportsNullReference) {
  ASSERT_TRUE(scripttest::run("var kept = label").ok);
  // This entity was never given a parent, so the holder and the pool have the last references to
  // it. The script variable keeps just the wrapper alive, which answers isRemoved() but fails
  // every other call tried below.
  labelHolder_.reset();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(scripttest::run("kept.isRemoved()").value, "true");
  for (const char* call : {"kept.setText('x')", "kept.setOpacity(1)", "kept.setPosition(1, 2)", "kept.globalDepth()",
                           "kept.setGlobalDepth(1)"}) {
    SCOPED_TRACE(call);
    log.clear();
    EXPECT_FALSE(scripttest::run(call).ok);
    EXPECT_TRUE(log.containsFragment("null reference")) << labelClassLogText(log);
  }
}

// An Animation made with an AnimationModel and a component of an entity shows on a billboard on
// that entity; positions are scene units on the node.
TEST_F(LabelComponentScripts, AnAnimationShowsOnABillboardOnTheComponentsEntity) {
  const std::shared_ptr<QKModelAnimation> sparkle = QKModelAnimation::create();  // handles hold it weakly
  {
    QKScriptController* host = QKScriptController::getInstance();
    JSContext* cx = host->context();
    // Making the handle creates a script object, which needs the global's realm entered. The inner
    // block leaves the realm again before any script text is run.
    JSAutoRealm realm(cx, host->globalObject());
    ASSERT_TRUE(scripttest::setGlobal("sparkle", jsNewModelHandle(cx, QKScriptClassId::kAnimationModel, sparkle)));
  }
  ASSERT_TRUE(scripttest::run("var a = new Animation(sparkle, label); a.setPosition(1, 2); a.setScale(2, 3);"
                              "a.setOpacity(0.5); a.setRotation(30); a.play(); a.setFrame(1)")
                  .ok);
  ASSERT_EQ(labelHolder_->getCameraMask(), 2);
  QKPAnimationObject* animation = nullptr;
  // The animation is the first child of a billboard among the entity's children. Billboards
  // without children are passed over, because front() on an empty list is undefined. If nothing
  // fits, the pointer stays null and the assertion after the loop stops the test.
  for (engine::Node* child : labelHolder_->getChildren()) {
    if (dynamic_cast<engine::BillBoard*>(child) != nullptr && !child->getChildren().empty()) {
      animation = dynamic_cast<QKPAnimationObject*>(child->getChildren().front());
    }
  }
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->getPosition(), engine::Vec2(50.0f, 100.0f));
  EXPECT_FLOAT_EQ(animation->opacityValue(), 0.5f);
  EXPECT_TRUE(animation->isVisible());
  // The getters undo the scene scale: the node's (50, 100) reads as 1,2 again. Scale and rotation
  // come back as they were given.
  EXPECT_EQ(scripttest::run("var p = a.position(), s = a.scale(); [p.x, p.y, s.x, s.y, a.rotation()].join()").value,
            "1,2,2,3,30");
  // A surplus argument makes the call fail.
  EXPECT_FALSE(scripttest::run("a.play(1)").ok);
  EXPECT_FALSE(scripttest::run("a.setRotation(1, 2)").ok);
  // Gone with its entity: the operations then answer nothing.
  labelHolder_.reset();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(scripttest::run("a.setVisible(false); a.position() === undefined && a.rotation() === undefined").value,
            "true");
}

}  // namespace
