// Script components on a real script host: the wrapper that binds a model's script to its
// component, the hooks the component calls, signals both ways and the natives of the
// "ComponentScript" class.
#include <gtest/gtest.h>

#include <cmath>
#include <msgpack.hpp>

#include "components/ComponentsTestSupport.h"
#include "components/QKComponentScript.h"
#include "components/QKCompound.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/platform/GLView.h"
#include "model/QKAttributeColor.h"
#include "model/QKPackedMap.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "support/LogCapture.h"
#include "support/PackWire.h"
#include "support/ScriptTestHost.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using componentstest::addPort;
using componentstest::Recorder;

// Each test gets an actor, hero, whose child models are its scripts. A QKCompound built on hero
// makes a component for each script that compiles, and the test drives it through run(), sends
// signals into it and reads back what the script logged.
class ComponentScripts : public ::testing::Test {
 protected:
  // A fresh host per test: compiled scripts are kept by model id, and ids start over with the
  // controller.
  void SetUp() override {
    // A host that components of earlier tests started on their own (their wrappers) goes first.
    QKScriptController::destroyInstance();
    // Both classes are installed before the host starts, as the test classes of the script host
    // are.
    installComponentScriptClass();
    installEntityClass();
    scripttest::startHost(scripttest::playerResources());
    controller()->clear();
    rebuildKeyDictionary({{"script", 0}});
    hero = QKModelAssetActor::create();
    hero->setName("Hero");
    controller()->addModel(hero, QKModel::kAppend);
  }
  void TearDown() override {
    // Components a script made and nobody kept go with the pool.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    // The models go while the host still exists, and the host goes last, after the pool has
    // released the components that may have wrappers in it.
    controller()->clear();
    rebuildKeyDictionary({});
    QKScriptController::destroyInstance();
  }

  static QKModelController* controller() { return QKModelController::getInstance(); }
  // A registered script model of that name and text under the owner.
  std::shared_ptr<QKModelComponentScript> script(const std::string& name, const std::string& text,
                                                 const std::shared_ptr<QKModel>& owner) {
    std::shared_ptr<QKModelComponentScript> model = QKModelComponentScript::create();
    model->setName(name);
    // The zone owns the storage of the packed object, so it has to live until the attributes are
    // unpacked. The key "script" used there is the one SetUp put into the key dictionary.
    msgpack::zone zone;
    // A map without "id" reads as id 0xFFFFFFFF: the model keeps the id it drew.
    const std::uint32_t id = model->id();
    model->unpackAttributes(wire.receivedEntry("script", msgpack::object(text, zone)));
    // The id has to be back before the model is registered, because compiled scripts are looked up
    // by it; otherwise scripts made here would share one id.
    model->setId(id);
    controller()->addModel(model, QKModel::kAppend);
    owner->addChild(model, true);
    return model;
  }
  std::shared_ptr<QKModelComponentScript> script(const std::string& name, const std::string& text) {
    return script(name, text, hero);
  }
  // Runs the container's init and start, then `frames` updates.
  static void run(QKCompound& container, int frames) {
    // With zero frames the scripts are started but never updated, which is enough for tests that
    // only send signals or work in start().
    container.initComponents();
    container.startComponents();
    for (int i = 0; i < frames; ++i) container.updateComponents(1.0f / 60.0f);
  }
  // The captured lines that scripts wrote with log(), without their prefix (and the space log
  // puts after its argument).
  std::vector<std::string> scriptLines() const {
    std::vector<std::string> found;
    for (const std::string& line : log.lines()) {
      // Warnings and errors are passed over, so tests look for those in the log itself. The prefix
      // is 8 characters long: "JS Log: 1 true " gives "1 true".
      if (line.rfind("JS Log: ", 0) != 0) continue;
      std::string text = line.substr(8);
      if (!text.empty() && text.back() == ' ') text.pop_back();
      found.push_back(text);
    }
    return found;
  }

  // The output of a new sender model, connected to a new input of that name of the model.
  QKBaseAttribute* senderTo(QKModel& model, const std::string& input) {
    // The returned pointer belongs to the sender model, which senders_ keeps alive for the test.
    // Call this before building the container: a port added later has to be registered by hand, as
    // the touch test does.
    senders_.push_back(QKModelComponentScript::create());
    QKBaseAttribute* out = addPort(*senders_.back(), "Out", kConnectionOutput);
    out->connect(addPort(model, input, kConnectionInput), true);
    return out;
  }

  PackWire wire;
  LogCapture log;
  std::vector<std::shared_ptr<QKModelComponentScript>> senders_;
  std::shared_ptr<QKModelAssetActor> hero;
  std::vector<std::string> journal;
};

// Both components share one compiled script, yet each has its own globals: the second counts from
// 1 again after the first has reached 2. The step of 1/60 is about 0.01667, inside the bounds the
// script checks.
TEST_F(ComponentScripts, OneCompiledScriptRunsWithItsOwnStatePerComponent) {
  std::shared_ptr<QKModelComponentScript> model = script(
      "Brain", "var count = 0;\nfunction update(dt) { count++; log(count + ' ' + (dt > 0.016 && dt < 0.017)); }");
  QKCompound first(hero, nullptr, nullptr);
  // The container's constructor has already compiled the script, so it can be fetched before
  // anything is run. Building the second container must give the same pointer, not another
  // compilation.
  JSScript* compiled = QKScriptController::getInstance()->compiledScript(model->id());
  ASSERT_NE(compiled, nullptr);
  QKCompound second(hero, nullptr, nullptr);
  EXPECT_EQ(QKScriptController::getInstance()->compiledScript(model->id()), compiled);
  ASSERT_EQ(first.componentCount(), 1u);
  ASSERT_EQ(second.componentCount(), 1u);
  run(first, 2);
  run(second, 1);
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"1 true", "2 true", "1 true"}));
  // The hooks the script lacks (init, start, onRemove) are skipped without a word.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("W: "), std::string::npos) << line;
}

TEST_F(ComponentScripts, ErrorsNameTheAssetOrSceneTheComponentAndTheScriptsOwnLine) {
  // The missing name after var is a syntax error on the script's second line. It shows up while
  // the container is built, so no component is made and nothing has to be run.
  script("Broken", "function update(dt) {\n  var = 3;\n}");
  QKCompound broken(hero, nullptr, nullptr);
  EXPECT_EQ(broken.componentCount(), 0u);
  EXPECT_TRUE(log.containsFragment("JS Error [asset: Hero, component: Broken, line: 2] - "));
  EXPECT_TRUE(log.contains("[JSAPI] ComponentScript compiling error"));

  std::shared_ptr<QKModelScene> space = QKModelScene::create();
  space->setName("Space");
  controller()->addModel(space, QKModel::kAppend);
  script("Gravity", "function start() {}\nfunction update(dt) {\n  null.pull();\n}", space);
  QKCompound scene(space, nullptr, nullptr);
  run(scene, 1);
  EXPECT_TRUE(log.containsFragment("JS Error [scene: Space, component: Gravity, line: 3] - TypeError"))
      << ::testing::PrintToString(log.lines());
}

TEST_F(ComponentScripts, SignalsReachTheScriptWithTheInputNameAndTheValue) {
  // The script logs typeof as well as the JSON text, so that a true sent as a string would not
  // pass for a boolean.
  std::shared_ptr<QKModelComponentScript> model = script(
      "Listener", "function signal(name, value) { log(name + ' ' + typeof value + ' ' + JSON.stringify(value)); }");
  QKBaseAttribute* out = senderTo(*model, "Hit");
  QKCompound container(hero, nullptr, nullptr);
  // The signals are sent only after the script has been started; no update is needed for them to
  // arrive.
  run(container, 0);
  container.sendBool(out, true);
  container.sendFloat(out, 2.0f);
  container.sendFloat(out, 2.5f);
  container.sendVec2(out, engine::Vec2(1, 2));
  container.sendVec3(out, engine::Vec3(1, 2, 3));
  // The name is that of the receiving input, "Hit", not of the sender's "Out". A whole float
  // prints without a fraction, and vectors arrive as objects with x and y, plus z for the larger
  // one.
  EXPECT_EQ(scriptLines(),
            (std::vector<std::string>{"Hit boolean true", "Hit number 2", "Hit number 2.5",
                                      "Hit object {\"x\":1,\"y\":2}", "Hit object {\"x\":1,\"y\":2,\"z\":3}"}));
}

TEST_F(ComponentScripts, AnEntitySignalCarriesTheEntitysScriptObjectOnceItHasOne) {
  // The script compares by identity: a different wrapper for the same entity would be logged as
  // false.
  std::shared_ptr<QKModelComponentScript> model = script(
      "Listener", "function signal(name, value) { log(name + ' ' + (value === null ? 'null' : value === crate)); }");
  QKBaseAttribute* out = senderTo(*model, "Touched");
  QKCompound container(hero, nullptr, nullptr);
  run(container, 0);
  engine::RefPtr<QKEntityAssetCc> crate = componentstest::assetEntity("Crate", nullptr);
  // The name exists from the start, so that an object sent too early would be logged as false
  // instead of failing on an unknown name.
  ASSERT_TRUE(scripttest::setGlobal("crate", nullptr));
  // No script has reached the crate yet: it has no script object to send.
  container.sendEntity(out, crate.get());
  // jsEntityObject() gives the crate its script object, and from then on the signal carries that
  // very object. A null entity sent afterwards still arrives as null.
  ASSERT_TRUE(scripttest::setGlobal("crate", jsEntityObject(crate.get())));
  container.sendEntity(out, crate.get());
  container.sendEntity(out, nullptr);
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"Touched null", "Touched true", "Touched null"}));
}

TEST_F(ComponentScripts, AScriptWithoutSignalIsWarnedAndCarriesOn) {
  std::shared_ptr<QKModelComponentScript> model = script("Deaf", "function update(dt) { log('tick'); }");
  QKBaseAttribute* out = senderTo(*model, "Hit");
  QKCompound container(hero, nullptr, nullptr);
  run(container, 0);
  // The missing signal() is worth a warning, unlike a missing init, start or onRemove, which is
  // skipped silently. The tick after it shows that the component was not stopped.
  container.sendBool(out, true);
  container.updateComponents(1.0f / 60.0f);
  EXPECT_TRUE(log.contains("W: [JSAPI]: method \"signal\" not found"));
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"tick"}));
}

TEST_F(ComponentScripts, EmittedValuesReachComponentsSortedByKind) {
  // The kind follows from the value: an object with a z goes as a three-part vector, one without
  // as a two-part vector, and numbers, strings and booleans as themselves. Null, undefined and an
  // unknown port name deliver nothing, so of eight calls five arrive.
  std::shared_ptr<QKModelComponentScript> model = script("Emitter",
                                                         "function start() {\n"
                                                         "  this.emitSignal('Out', {x: 1, y: 2, z: 3});\n"
                                                         "  this.emitSignal('Out', {x: 4, y: 5});\n"
                                                         "  this.emitSignal('Out', 3);\n"
                                                         "  this.emitSignal('Out', 'text');\n"
                                                         "  this.emitSignal('Out', false);\n"
                                                         "  this.emitSignal('Out', null);\n"
                                                         "  this.emitSignal('Out', undefined);\n"
                                                         "  this.emitSignal('No Such Port', 1);\n"
                                                         "}");
  QKBaseAttribute* out = addPort(*model, "Out", kConnectionOutput);
  std::shared_ptr<QKModelComponentScript> receiver = QKModelComponentScript::create();
  out->connect(addPort(*receiver, "In", kConnectionInput), true);
  QKCompound container(hero, nullptr, nullptr);
  // The recorder plays the component of the receiving model: what reaches that model's "In" is
  // written to the journal under the name R, in order of arrival.
  auto* recorder = new Recorder(&journal, "R");
  recorder->setModel(receiver);
  container.adoptComponent(recorder);
  run(container, 0);
  // The emitter comes first in the list: it starts before the receiver does.
  EXPECT_EQ(journal, (std::vector<std::string>{"R.init", "R.In vec3 1 2 3", "R.In vec2 4 5", "R.In float 3",
                                               "R.In string text", "R.In false", "R.start"}));
}

TEST_F(ComponentScripts, NativesCheckTheirArguments) {
  // Each call runs in its own try block, so a thrown error becomes a line and the next call still
  // runs. Arrow functions keep the this of start(), which the natives need. The expected lines
  // stand in the order of the calls.
  std::shared_ptr<QKModelComponentScript> model =
      script("Checker",
             "function start() {\n"
             "  var calls = [\n"
             "    () => this.emitSignal(0, 1),\n"
             "    () => this.emitSignal('Out'),\n"
             "    () => this.inputSignals(1),\n"
             "    () => this.inputSignals().join(),\n"
             "    () => this.outputSignals().join(),\n"
             "    () => this.attribute('Flag'),\n"
             "    () => this.attribute('Count'),\n"
             "    () => this.attribute('Gap'),\n"
             "    () => this.attribute('Name'),\n"
             "    () => this.attribute('Missing'),\n"
             "  ];\n"
             "  calls.forEach(call => {\n"
             "    try { log(call()); } catch (e) { log('error ' + e.message); }\n"
             "  });\n"
             "}");
  addPort(*model, "In", kConnectionInput);
  addPort(*model, "Out", kConnectionOutput);
  // An attribute without a connection direction is in neither list of signals but can still be
  // read by name, here as false.
  addPort(*model, "Flag", kConnectionNone);
  // The attribute exists, yet an integer one reads as null to the script, just as the name
  // "Missing" does.
  new QKAttributeInt("Count", model.get());
  // An empty attribute reads as null and not as its number, so a script can tell a gap from 0.
  auto* gap = new QKAttributeFloat("Gap", model.get());
  gap->setCanBeEmpty(true);
  gap->setEmpty(true);
  QKCompound container(hero, nullptr, nullptr);
  run(container, 0);
  // "Checker" is the model's own name, set by the script() helper and readable like the added
  // attributes. Wrong arguments throw errors the script can catch; an unknown attribute name does
  // not.
  EXPECT_EQ(scriptLines(),
            (std::vector<std::string>{"error first argument is not a string",
                                      "error expecting 2 arguments - name, value", "error expecting 0 arguments", "In",
                                      "Out", "false", "null", "null", "Checker", "null"}));
}

// A package's colour is whatever it holds: channels beyond the byte range come held to it.
TEST_F(ComponentScripts, AColourAttributeBeyondTheByteRangeIsReadHeldToIt) {
  std::shared_ptr<QKModelComponentScript> model =
      script("Painter", "function start() { var c = this.attribute('Tint'); log([c.r, c.g, c.b, c.a].join()); }");
  auto* tint = new QKAttributeColor("Tint", model.get());
  // The four channels cover each case: 300 is held to 255, -5 to 0, NaN becomes 0, and 128.5 lies
  // in range and comes as the whole number 128.
  tint->setValue(engine::Color4F(300.0f, -5.0f, std::nanf(""), 128.5f), true);
  QKCompound container(hero, nullptr, nullptr);
  run(container, 0);
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"255,0,0,128"}));
}

TEST_F(ComponentScripts, AFloatAttributeWithAVariablePartIsSampledOnEveryRead) {
  // The readings serve as keys of an object, so equal ones fall together. More than one key after
  // 20 reads means that the value is drawn at each read and not once per component; the range of
  // the samples is not checked.
  std::shared_ptr<QKModelComponentScript> model =
      script("Sampler",
             "function start() {\n"
             "  var seen = {};\n"
             "  for (var i = 0; i < 20; i++) seen[this.attribute('Speed')] = true;\n"
             "  log(Object.keys(seen).length > 1);\n"
             "}");
  auto* speed = new QKAttributeFloat("Speed", model.get());
  speed->setValue(10.0f, true);
  speed->setVariableValue(5.0f, true);
  QKCompound container(hero, nullptr, nullptr);
  run(container, 0);
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"true"}));
}

TEST_F(ComponentScripts, OneWindowResizeGivesOneScreenResizeBeforeThatFramesUpdate) {
  engine::GLView* view = engine::GLView::createHeadless("test", engine::Size(1136, 640));
  // The view has to be in place before the container is started, as the start records the window's
  // size.
  engine::Director::getInstance()->setOpenGLView(view);
  script("Watcher",
         "function screenResize(w, h) { log('resize ' + w + ' ' + h); }\nfunction update(dt) { log('update'); }");
  QKCompound container(hero, nullptr, nullptr);
  // The first update sees the size recorded at the start, 1136 by 640, so it logs no resize.
  run(container, 1);
  view->setFrameSize(800, 600);
  container.updateComponents(1.0f / 60.0f);
  container.updateComponents(1.0f / 60.0f);
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"update", "resize 800 600", "update", "update"}));
  // A start records the size of its start: a window put back before the next update has
  // resized for the script, though the container saw that size at its last update.
  log.clear();
  view->setFrameSize(1024, 768);
  // Starting again records 1024 by 768, so the 800 by 600 found at the next update counts as a
  // change, though the update before also saw 800 by 600.
  container.startComponents();
  view->setFrameSize(800, 600);
  container.updateComponents(1.0f / 60.0f);
  // Resized and put back between two updates: nothing to report.
  view->setFrameSize(640, 480);
  view->setFrameSize(800, 600);
  container.updateComponents(1.0f / 60.0f);
  // Sizes are compared when an update runs, not when the window changes: the detour over 640 by
  // 480 leaves no line.
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"resize 800 600", "update", "update"}));
  // The Director holds the view made here, so it is destroyed to keep both from reaching later
  // tests.
  engine::Director::destroyInstance();
}

TEST_F(ComponentScripts, AScenesOwnComponentReachesTheScenesScriptObjectButNoEntity) {
  // This lets the scene make its own component container when it is created below; the maker is
  // taken out again at the end.
  installComponents();
  std::shared_ptr<QKModelScene> space = QKModelScene::create();
  controller()->addModel(space, QKModel::kAppend);
  // entity() of a scene's component fails without a message: nothing after it runs.
  script("Reporter", "function start() { log(this.scene() instanceof Scene); log(this.entity()); log('after'); }",
         space);
  engine::RefPtr<QKScreenScene3D> scene(QKScreenScene3D::create(space));
  // The scene has its script object as soon as it is created, which is what this.scene() hands to
  // the script.
  ASSERT_NE(scene->jsObject(), nullptr);
  scene->components().initComponents();
  scene->components().startComponents();
  // Only the first log() is reached: entity() ends start() before its own line and "after" are
  // written. The loop below checks that this happens without an error line.
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"true"}));
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("JS Error"), std::string::npos) << line;
  // The clean-up runs from the outside in: first the maker, then the test's own reference, then
  // whatever the pool still holds, and the Director last.
  installComponentContainerMaker(nullptr);
  scene.reset();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  engine::Director::destroyInstance();
}

TEST_F(ComponentScripts, TouchesAreOfferedWithTheOriginAtTheTopLeftUnlessTheEntityIsHidden) {
  engine::Director::getInstance()->setOpenGLView(engine::GLView::createHeadless("test", engine::Size(1136, 640)));
  installComponents();
  // The handlers are set from init() on the component object instead of being declared as hooks.
  // The variable answer is undefined until a signal sets it, so the same script first gives no
  // answer and later gives false.
  script(
      "Toucher",
      "function init() {\n"
      "  this.enableTouch(true);\n"
      "  component.touchBegan = function (at, id) { log('began ' + at.x + ' ' + at.y + ' ' + id); return answer; };\n"
      "  component.touchEnded = function (at, id) { log('ended ' + id); };\n"
      "}\n"
      "var answer;\n"
      "function signal(name, value) { answer = value; }");
  std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
  // The entity takes its components from the asset it refers to, so the script attached to hero
  // runs on it.
  entityModel->setAsset(hero);
  engine::RefPtr<QKEntityAssetCc> entity(QKEntityAssetCc::create(entityModel, nullptr));
  // The container was made by the maker that installComponents() put in place, which is why it can
  // be taken as a QKCompound.
  auto& container = static_cast<QKCompound&>(entity->components());
  ASSERT_EQ(container.componentCount(), 1u);
  auto* component = dynamic_cast<QKComponentScript*>(container.components().front());
  ASSERT_NE(component, nullptr);
  // Spawning runs the script's init(), which enables touch; the listener checked next exists only
  // because of that.
  entity->onSpawn();
  ASSERT_NE(component->touchListener(), nullptr);
  EXPECT_TRUE(component->touchListener()->isSwallowTouches());

  engine::Touch touch;
  // Both points are the same spot in a window 640 high: 600 from the top is 40 from the bottom.
  // The script must log 600, the distance from the top.
  touch.begin(7, engine::Vec2(100, 600), engine::Vec2(100, 40));
  // No answer from the script claims the touch; false lets it pass.
  EXPECT_TRUE(component->onTouchBegan(&touch, nullptr));
  component->onTouchEnded(&touch, nullptr);
  std::shared_ptr<QKModelComponentScript> sender = QKModelComponentScript::create();
  QKBaseAttribute* out = addPort(*sender, "Out", kConnectionOutput);
  out->connect(addPort(*component->model(), "Answer", kConnectionInput), true);
  // The port was added after the container was built, so it has to be made known to the container
  // by hand before a signal can reach the script.
  container.registerInput(component->model()->findAttribute("Answer"), component);
  container.sendBool(out, false);
  // The script is still asked and logs the touch a second time, but its false now leaves the touch
  // unclaimed.
  EXPECT_FALSE(component->onTouchBegan(&touch, nullptr));
  entity->setVisible(false);
  // A hidden entity refuses the touch without asking the script: the expected lines hold two
  // "began", not three.
  EXPECT_FALSE(component->onTouchBegan(&touch, nullptr));
  EXPECT_EQ(scriptLines(), (std::vector<std::string>{"began 100 600 7", "ended 7", "began 100 600 7"}));
  // The maker is removed before the entity and the pool are released, so that later tests do not
  // create containers through it.
  installComponentContainerMaker(nullptr);
  entity.reset();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  engine::Director::destroyInstance();
}

}  // namespace
