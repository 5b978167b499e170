// The "Ui", "Button", "Image", "Label", "Node" and "Animation" classes on a real script host and
// a headless engine: an interface screen whose objects scripts find by name, move, fade and
// click, and handles that outlive their screen.
#include <gtest/gtest.h>
#include <js/Exception.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/2d/LabelBMFont.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "screens/QKPObjectImage.h"
#include "screens/QKPObjectText.h"
#include "screens/ScreensTestSupport.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptLabelClasses.h"
#include "scriptclasses/QKScriptUiClasses.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

// Joins the captured lines, each ended by a newline, so that a failed log check can print all that
// was logged.
std::string uiClassLogText(const LogCapture& capture) {
  std::string text;
  for (const std::string& line : capture.lines()) text += line + "\n";
  return text;
}

// What `ui.find` gives for "Go", by kind.
constexpr const char* kUiKindsOfGoScript =
    "ui.find('Go').map(o => o instanceof Button ? 'Button' : o instanceof Image ? 'Image' : o instanceof Label ? "
    "'Label' : o instanceof Entity ? 'Entity' : '?').join()";

// The shown screen "hud" holds a button, an image and a text object that all bear the name "Go",
// so a lookup by that name has to tell them apart by kind. Scripts reach the screen as the global
// "ui" and the three objects as "b", "i" and "l"; the tests reach the same objects natively
// through `shown`.
class UiScripts : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    QKScriptController::destroyInstance();
    installComponentScriptClass();
    installEntityClass();
    installLabelClasses();
    installUiClasses();
    scripttest::startHost(scripttest::playerResources());
    // Made before the text model below, which stores the id of this font's model as the text of
    // its "Font" attribute.
    font_ = std::make_unique<screenstest::TestFont>();

    model = screen("hud");
    goButton = button(model, "Go", {568, 320});
    std::shared_ptr<QKModelObjectImage> image = QKModelObjectImage::create();
    modeltest::set<QKAttributeString>(*image, "Name", std::string("Go"));
    model->addChild(image, true);
    controller()->addModel(image, QKModel::kAppend);
    std::shared_ptr<QKModelObjectLabel> text = QKModelObjectLabel::create();
    modeltest::set<QKAttributeString>(*text, "Name", std::string("Go"));
    modeltest::set<QKAttributeStringList>(*text, "Font", std::to_string(font_->model()->id()));
    modeltest::set<QKAttributeString>(*text, "Text", std::string("Ready"));
    modeltest::set<QKAttributePoint>(*text, "Position", engine::Vec2(568, 320));
    model->addChild(text, true);
    controller()->addModel(text, QKModel::kAppend);

    // The screen is read only after a frame has run on the navigation; everything the screen is to
    // show has been added to the model by then.
    transitions()->navigate(model);
    frames(1);
    shown = transitions()->currentScreen();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use `shown` without
    // checking it again.
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(scripttest::setGlobal("ui", jsUiObject(shown)));
    // Top-level `var` makes these names globals, which every later script run on this host can
    // read. They are picked by kind and not by index, since the order of `found` is that of the
    // screen's table.
    ASSERT_TRUE(scripttest::run("var found = ui.find('Go');"
                                "var b = found.filter(o => o instanceof Button)[0];"
                                "var i = found.filter(o => o instanceof Image)[0];"
                                "var l = found.filter(o => o instanceof Label)[0];")
                    .ok);
  }
  void TearDown() override {
    // The screens, and the click handlers their buttons root, go before the host.
    screenstest::ScreensTest::TearDown();
    QKScriptController::destroyInstance();
    // Released last, after the screen whose text object uses it.
    font_.reset();
  }

  // The kinds of the shown screen's objects named "Go", in the screen's order, as a script names them.
  std::string kindsNamedGo() const {
    // Builds the native counterpart of kUiKindsOfGoScript: the first matching cast names the
    // object, in the same order of kinds as the script's `instanceof` chain, and the names are
    // joined by commas without one at the end. Keep the two chains in step, or the comparisons
    // between them lose their meaning.
    std::string kinds;
    for (engine::Node* node : shown->findObjects("Go")) {
      if (!kinds.empty()) kinds += ",";
      kinds += dynamic_cast<QKPObjectButton*>(node) != nullptr   ? "Button"
               : dynamic_cast<QKPObjectImage*>(node) != nullptr  ? "Image"
               : dynamic_cast<QKPObjectText*>(node) != nullptr   ? "Label"
               : dynamic_cast<QKEntityAssetCc*>(node) != nullptr ? "Entity"
                                                                 : "?";
    }
    return kinds;
  }

  // The object of the kind named "Go" on the shown screen.
  template <class T>
  T* objectNamedGo() const {
    // Gives the first match in the order of the table, or null when the screen has no such object.
    // With several entities of the name, which one comes first is not fixed.
    for (engine::Node* node : shown->findObjects("Go")) {
      if (auto* typed = dynamic_cast<T*>(node)) return typed;
    }
    return nullptr;
  }

  std::unique_ptr<screenstest::TestFont> font_;
  std::shared_ptr<QKModelScreen> model;
  std::shared_ptr<QKModelObjectButton> goButton;
  // Not owned. Once a test has navigated away from this screen, the pointer may only be compared,
  // not followed.
  QKPScreenUi* shown = nullptr;
  LogCapture log;
};

// `value` is ignored for a row that is expected to fail. `logLine` must not be null, as its first
// character is read to see whether there is a fragment to look for.
struct UiScriptCase {
  const char* script;
  bool ok;
  const char* value;    // the result as a string, when ok
  const char* logLine;  // a fragment the log must hold, or empty
};

TEST_F(UiScripts, NativesCheckTheirArgumentsAndAnswer) {
  // The rows run in order on one host and one screen, so what a row sets stays set for the next.
  // Some values to note: opacity 300 reads back as 44, since it is kept in 8 bits (300 - 256); a
  // position that is not an object becomes 0,0; `onClick` can be assigned but reads back as
  // undefined. A wrong argument count throws in some natives, while `ui.create()` only logs and
  // lets the script go on to 'after'.
  const UiScriptCase cases[] = {
      {"ui.find('Nobody').length", true, "0", ""},
      {"ui.find() === undefined", true, "true", ""},
      {"ui.create(); 'after'", true, "after",
       "expecting 1 or 2 arguments - Name of asset that can be created and "
       "optional parent"},
      {"ui.create('Nothing') === undefined", true, "true", ""},
      {"ui.playBackgroundMusic(1, 2); ui.stopBackgroundMusic(); 'after'", true, "after", ""},
      {"ui.camera(1) === undefined", true, "true", ""},
      {"new Ui().find('Go') === undefined && new Ui().playBackgroundMusic() === undefined", true, "true", ""},
      {"new Ui().camera()", false, "", "null reference"},
      {"b.setPosition({x: 2, y: 1}); var p = b.position(); [p.x, p.y].join()", true, "2,1", ""},
      {"b.setPosition(3); var p = b.position(); [p.x, p.y].join()", true, "0,0", ""},
      {"b.setRotation(30); b.rotation()", true, "30", ""},
      {"b.setScale({x: 2, y: 3}); var s = b.scale(); [s.x, s.y].join()", true, "2,3", ""},
      {"b.setOpacity(128); b.opacity()", true, "128", ""},
      {"b.setOpacity(300); b.opacity()", true, "44", ""},
      {"b.isVisible()", true, "true", ""},
      {"b.onClick = function () {}; typeof b.onClick", true, "undefined", ""},
      {"b.activate(1, 2)", false, "", "expecting zero or one argumens"},
      {"b.position(1)", false, "", "expecting 0 arguments"},
      {"b.setPosition()", false, "", "expecting 1 argument - pos"},
      {"b.setRotation()", false, "", "expecting 1 argument - rotation"},
      {"b.setScale()", false, "", "expecting 1 argument - scale"},
      {"b.opacity(1)", false, "", "expecting 0 arguments"},
      {"var p = new Button().position(); [p.x, p.y].join()", true, "0,0", ""},
      {"new Button().setOpacity(1) === undefined && new Button().activate() === undefined", true, "true", ""},
      {"new Button().rotation()", false, "", "null reference"},
      {"i.setOpacity(0.5); i.setVisible(false); 'after'", true, "after", ""},
      {"l.setPosition({x: 10, y: 20}); var p = l.position(); [p.x, p.y].join()", true, "10,20", ""},
      {"l.setPosition(null); var p = l.position(); [p.x, p.y].join()", true, "0,0", ""},
      {"l.position(1)", false, "", "expecting 0 argument"},
      {"l.setText()", false, "", "expecting 1 argument - text"},
      {"l.setPosition()", false, "", "expecting 1 argument - position"},
      {"new Label().position()", false, "", "null reference"},
      // No native hands a Node out: its operations answer their defaults.
      {"var n = new Node(); n.setPosition(1, 2); var p = n.position(); [p.x, p.y, p.z].join()", true, "0,0,0", ""},
      {"new Node().position(1)", false, "", "expecting 0 arguments"},
      // An Animation without a model and a component's entity shows nothing and answers nothing.
      {"var a = new Animation(); a.setVisible(true); a.setPosition(1, 2); a.position() === undefined", true, "true",
       ""},
      {"new Animation().play(1)", false, "", ""},
      {"new Animation(null, null)", false, "", ""},
  };
  for (const UiScriptCase& row : cases) {
    SCOPED_TRACE(row.script);
    // Cleared for each row, so that a fragment found below was logged by this row and not by an
    // earlier one.
    log.clear();
    const scripttest::ScriptRun run = scripttest::run(row.script);
    EXPECT_EQ(run.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(run.value, row.value);
    }
    if (*row.logLine != '\0') {
      EXPECT_TRUE(log.containsFragment(row.logLine)) << uiClassLogText(log);
    }
  }
}

TEST_F(UiScripts, FindGivesEachObjectOfTheNameByItsKindInTheScreensOrder) {
  const std::string expected = kindsNamedGo();
  // The length is the same for any order of the three kinds: 6 + 5 + 5 letters and 2 commas make
  // 18. The order itself is checked by the next comparison, against the screen's own.
  EXPECT_EQ(expected.size(), std::string("Button,Image,Label").size());
  EXPECT_EQ(scripttest::run(kUiKindsOfGoScript).value, expected);
}

TEST_F(UiScripts, CreateShowsAnEntityOfTheAssetThatFindThenGivesAmongTheOtherObjects) {
  installWorld3d();
  // The destructor takes the services out again even when an ASSERT leaves the test early.
  struct UiServicesGuard {
    ~UiServicesGuard() { QKScreen3DServices::install(nullptr); }
  } restoreServices;
  // Interface unit actors and unit actors are made; a plain actor is not.
  std::shared_ptr<QKModelAssetUnitActorUi> asset = QKModelAssetUnitActorUi::create();
  // The same name as the three interface objects, so that `find` has to return the new entities
  // together with them.
  asset->setName("Go");
  controller()->addModel(asset, QKModel::kAppend);
  std::shared_ptr<QKModelAssetActor> actor = QKModelAssetActor::create();
  actor->setName("Actor");
  controller()->addModel(actor, QKModel::kAppend);
  // `&&` yields its last operand, so the result is the entity's name only if the first check
  // holds. The global `e` serves as the parent further down.
  EXPECT_EQ(scripttest::run("var e = ui.create('Go'); e instanceof Entity && e.name()").value, "Go");
  // `join` writes undefined and null as empty text, so four calls that create nothing give exactly
  // three commas.
  EXPECT_EQ(scripttest::run("[ui.create('Nobody'), ui.create('Actor'), ui.create(5), ui.create(null)].join() === ',,,'")
                .value,
            "true");
  // Strict equality: `parent()` must hand back the very object that `create` returned, not a
  // second handle to the same entity.
  EXPECT_EQ(scripttest::run("var child = ui.create('Go', e); child.parent() === e").value, "true");
  // The screen's table is ordered by model, so either entity may come first.
  std::vector<QKEntityAssetCc*> entities;
  for (engine::Node* node : shown->findObjects("Go")) {
    if (auto* made = dynamic_cast<QKEntityAssetCc*>(node)) entities.push_back(made);
  }
  ASSERT_EQ(entities.size(), 2u);
  // Puts the entity made without a parent first; the one created under `e` is then at index 1.
  if (entities[0]->getParent() != shown->contentNode()) std::swap(entities[0], entities[1]);
  EXPECT_EQ(entities[0]->getParent(), shown->contentNode());
  EXPECT_EQ(entities[1]->getParent(), entities[0]);
  for (QKEntityAssetCc* entity : entities) {
    EXPECT_EQ(entity->getCameraMask(), shown->getCameraMask());
    // The proxy and its entity asset both name the actor.
    ASSERT_TRUE(entity->entityAssetModel());
    EXPECT_EQ(entity->entityAssetModel()->asset(), asset);
    auto proxy = std::dynamic_pointer_cast<QKModelObjectEntityProxy>(entity->entityAssetModel()->firstParent());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->asset(), asset);
    // Updated with the screen's objects from the next frame on, not at once.
    EXPECT_EQ(std::count(shown->objects().begin(), shown->objects().end(), entity), 0);
  }
  frames(1);
  for (QKEntityAssetCc* entity : entities) {
    // Exactly one entry: the entity was taken over by the frame and was not added twice.
    EXPECT_EQ(std::count(shown->objects().begin(), shown->objects().end(), entity), 1);
  }

  // A button, an image, a text object and the two entities, in the order of the screen's table.
  const std::string expected = kindsNamedGo();
  EXPECT_EQ(expected.size(), std::string("Button,Image,Label,Entity,Entity").size());
  EXPECT_EQ(scripttest::run(kUiKindsOfGoScript).value, expected);
}

TEST_F(UiScripts, ScriptedPlacesAndTextsReachTheInterfaceObjects) {
  // The opacity calls only have to run without error here; the places and the text are checked
  // natively below.
  ASSERT_TRUE(scripttest::run("b.setPosition({x: 2, y: 1}); l.setPosition({x: 10, y: 20}); l.setText('Set');"
                              "l.setOpacity(0.25); i.setOpacity(0.5)")
                  .ok);
  // A button's place is scaled by 50 on its way to the node, so 2,1 arrives as 100,50, whereas the
  // label's 10,20 below arrives unchanged.
  EXPECT_EQ(objectNamedGo<QKPObjectButton>()->getPosition(), engine::Vec2(100.0f, 50.0f));
  QKPObjectText* text = objectNamedGo<QKPObjectText>();
  EXPECT_EQ(text->getPosition(), engine::Vec2(10.0f, 20.0f));
  auto* letters = dynamic_cast<engine::LabelBMFont*>(text->getChildByTag(QKPObjectText::kLabelTag));
  ASSERT_NE(letters, nullptr);
  EXPECT_EQ(letters->getString(), "Set");
  // A null text is accepted without an error and leaves the shown text as it was.
  ASSERT_TRUE(scripttest::run("l.setText(null)").ok);
  EXPECT_EQ(letters->getString(), "Set");
}

TEST_F(UiScripts, AClickCallsTheAssignedHandlerOnceAndAFailingHandlerOnlyLogs) {
  ASSERT_TRUE(scripttest::run("var clicks = 0; b.onClick = function () { clicks++; }").ok);
  QKPObjectButton* go = objectNamedGo<QKPObjectButton>();
  // A native click, which has to reach the script's handler just as the scripted `activate()`
  // does.
  go->activate();
  EXPECT_EQ(scripttest::run("clicks").value, "1");
  // activate() clicks too, with or without an argument; a new handler replaces the old one.
  ASSERT_TRUE(scripttest::run("b.activate(); b.activate(7); b.onClick = function () { clicks += 10; }").ok);
  go->activate();
  // 1 from the first click, 2 from the scripted ones and 10 from the new handler. Had the old
  // handler run as well, the count would be 14.
  EXPECT_EQ(scripttest::run("clicks").value, "13");

  ASSERT_TRUE(scripttest::run("b.onClick = function () { throw new Error('boom'); }").ok);
  log.clear();
  go->activate();
  EXPECT_TRUE(log.containsFragment("boom")) << uiClassLogText(log);
  JSContext* cx = QKScriptController::getInstance()->context();
  // The handler's error must be taken off the context once logged; left pending, it could surface
  // in script code that has nothing to do with the click.
  EXPECT_FALSE(JS_IsExceptionPending(cx));
  EXPECT_EQ(scripttest::run("'still running'").value, "still running");
}

TEST_F(UiScripts, TheHandlerStaysRootedWhileTheButtonLives) {
  // The handler is created inside a function that returns at once, so no script variable refers to
  // it. After the collection below, only the root held for the button can have kept it alive.
  ASSERT_TRUE(scripttest::run("var clicks = 0; (function () { b.onClick = function () { clicks++; }; })()").ok);
  JSContext* cx = QKScriptController::getInstance()->context();
  JS_GC(cx);
  objectNamedGo<QKPObjectButton>()->activate();
  EXPECT_EQ(scripttest::run("clicks").value, "1");
}

TEST_F(UiScripts, HandlesKeptAfterTheirScreenIsReplacedReportNullReference) {
  // A second global for the same screen object, used once the screen is gone; `b` and `l` are
  // already kept by SetUp.
  ASSERT_TRUE(scripttest::run("var keptUi = ui").ok);
  transitions()->navigate(screen("other"));
  frames(2);
  // Drops the references still waiting in the autorelease pool, so that they do not keep the old
  // screen's objects alive during the checks.
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  ASSERT_NE(transitions()->currentScreen(), shown);
  for (const char* call :
       {"b.setPosition({x: 1, y: 1})", "b.rotation()", "l.setText('x')", "l.position()", "keptUi.camera()"}) {
    SCOPED_TRACE(call);
    log.clear();
    EXPECT_FALSE(scripttest::run(call).ok);
    EXPECT_TRUE(log.containsFragment("null reference")) << uiClassLogText(log);
  }
  // Operations whose answer without a native is a default still give it.
  EXPECT_EQ(scripttest::run("var p = b.position(); [p.x, p.y].join()").value, "0,0");
  // `find` on the lost screen gives undefined and not an empty array, the same answer as from a
  // `new Ui()` that never had a screen.
  EXPECT_EQ(scripttest::run("keptUi.find('Go') === undefined").value, "true");
}

}  // namespace
