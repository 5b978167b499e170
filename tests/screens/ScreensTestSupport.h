// A headless engine with the screens' seams installed, and builders of screen, button and
// navigation-node models for the screens tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/input/QKInputHandler.h"
#include "app/input/QKPInputController.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "engine/2d/Scene.h"
#include "engine/EngineTestSupport.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UserDefault.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelResources.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"
#include "support/SetAttribute.h"

namespace screenstest {

using modeltest::set;

// A registered font model whose file (the engine tests' font) lies in a temporary resource
// root, removed again with the object. The engine test's tear-down restores the root.
class TestFont {
 public:
  TestFont() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qk-screens-font-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    root_ = pattern;
    engine::FileUtils::getInstance()->setResourceRoot(root_.string());
    model_ = QKModelFont::create();
    QKModelController::getInstance()->addModel(model_, QKModel::kAppend);
    const fs::path fonts = std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures/fonts";
    const fs::path file = root_ / model_->filePath();
    fs::create_directories(file.parent_path());
    fs::copy_file(fonts / "font.fnt", file);
    fs::copy_file(fonts / "font_page.png", file.parent_path() / "font_page.png");
  }
  ~TestFont() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TestFont(const TestFont&) = delete;
  TestFont& operator=(const TestFont&) = delete;

  const std::shared_ptr<QKModelFont>& model() const { return model_; }

 private:
  std::filesystem::path root_;
  std::shared_ptr<QKModelFont> model_;
};

// A window's shape and the policy that fits the design into it.
struct WindowShape {
  const char* name;
  float width;
  float height;
  engine::ResolutionPolicy policy;
};

// The design's own shape; 4:3 and a small portrait window, where the fixed width leaves room
// above and below the design area; 21:9 with a fixed height, room beside it.
inline const WindowShape kWindowShapes[] = {
    {"Design", 1136, 640, engine::ResolutionPolicy::FIXED_WIDTH},
    {"FourByThree", 800, 600, engine::ResolutionPolicy::FIXED_WIDTH},
    {"SmallPortrait", 360, 640, engine::ResolutionPolicy::FIXED_WIDTH},
    {"WideFixedHeight", 1280, 540, engine::ResolutionPolicy::FIXED_HEIGHT},
};

inline void PrintTo(const WindowShape& shape, std::ostream* out) { *out << shape.name; }

class ScreensTest : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    controller()->clear();
    // Every test starts from a first run.
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
    engine::UserDefault::purgeSharedUserDefault();
    // The design area is the window: positions on the visible screen are the models' own.
    setDesignSize(engine::Size(1136, 640));
    installScreens();
  }
  void TearDown() override {
    stopAllSounds(0, true);
    engine::AudioEngine::end();
    engine::SimpleAudioEngine::end();
    QKSceneTransitionController::destroyInstance();
    QKPScreenManager::destroyInstance();
    QKPInputController::destroyInstance();
    QKPInputController::installNavigator(nullptr);
    QKInputHandler::destroyInstance();
    QKPObjectAccelerometer::destroyInstance();
    QKPSettingsController::destroyInstance();
    QKNavigationHost::install(nullptr);
    dataLoadedFlag = false;
    scoreRecords.clear();
    checkpointRecords.clear();
    lockStates().clear();
    enginetest::HeadlessEngineTest::TearDown();
    controller()->clear();
  }

  static QKModelController* controller() { return QKModelController::getInstance(); }
  static void setDesignSize(const engine::Size& size) {
    QKModelGeneralSettings::getInstance()->findAttributeOfType<QKAttributeSize>("Design Size")->setValue(size, true);
  }
  // A window of the shape, the design fitted into it by the policy: the fixed policies widen (or
  // heighten) the director's window size to the window's shape.
  static void setWindowShape(float width, float height, engine::ResolutionPolicy policy) {
    engine::GLView* view = director()->getOpenGLView();
    view->setFrameSize(width, height);
    view->setDesignResolutionSize(1136, 640, policy);
  }
  // Where a design point of an interface screen shows in the window, in view coordinates
  // (design points from the window's top-left corner, y down): the screens centre the design
  // area in the window.
  static engine::Vec2 shownAt(const engine::Vec2& design) {
    const engine::Size window = director()->getWinSize();
    return {design.x + (window.width - 1136.0f) / 2.0f, window.height - (design.y + (window.height - 640.0f) / 2.0f)};
  }
  // The left button (the touch) pressed, moved or released at a point in view coordinates, as
  // the window hands it on.
  static void press(const engine::Vec2& view) {
    director()->getEventDispatcher()->onMouseButton(engine::MouseButton::LEFT, true, view);
  }
  static void moveTo(const engine::Vec2& view) { director()->getEventDispatcher()->onMouseMove(view); }
  static void release(const engine::Vec2& view) {
    director()->getEventDispatcher()->onMouseButton(engine::MouseButton::LEFT, false, view);
  }
  static void clickAt(const engine::Vec2& view) {
    press(view);
    release(view);
  }

  static QKSceneTransitionController* transitions() { return QKSceneTransitionController::getInstance(); }
  static QKPScreenManager* manager() { return QKPScreenManager::getInstance(); }
  // The model of the sound that plays as the music, or empty.
  static std::shared_ptr<QKModelSound> musicModel() {
    return currentMusicSound() != nullptr ? currentMusicSound()->model() : nullptr;
  }

  // A registered screen with its key and animation lengths (frames of 1/30 s).
  static std::shared_ptr<QKModelScreen> screen(const std::string& key, int closeFrames = 0, int openFrames = 0) {
    std::shared_ptr<QKModelScreen> model = QKModelScreen::create();
    set<QKAttributeString>(*model, "Key", key);
    set<QKAttributeString>(*model, "Name", key);
    set<QKAttributeInt>(*model, "Close Animation Frames", closeFrames);
    set<QKAttributeInt>(*model, "Open Animation Frames", openFrames);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }

  // A button on the screen (a transparent touch area without an image).
  static std::shared_ptr<QKModelObjectButton> button(const std::shared_ptr<QKModelScreen>& screen,
                                                     const std::string& name, engine::Vec2 position, int zDepth = 0,
                                                     const std::string& action = "") {
    std::shared_ptr<QKModelObjectButton> model = QKModelObjectButton::create();
    set<QKAttributeString>(*model, "Name", name);
    model->outputPort()->setName(name, true);
    set<QKAttributePoint>(*model, "Position", position);
    set<QKAttributeInt>(*model, "Z Depth", zDepth);
    if (!action.empty()) set<QKAttributeStringList>(*model, "Action", action);
    model->resetIntervalCounter();
    screen->addChild(model, true);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }

  // Connects the button's port (or any output) to the model's "Load".
  static void connect(QKModel& from, const std::string& port, QKModel& to) {
    from.findAttribute(port)->connect(to.findAttribute("Load"), true);
  }

  // A navigation node standing for the screen.
  template <class Node>
  static std::shared_ptr<Node> node(const std::shared_ptr<QKModelScreen>& screen) {
    std::shared_ptr<Node> model = Node::create();
    model->addChild(screen, true);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }

  // The running scene's screen of the 2D screen flow, or the transition controller's.
  static QKPScreenUi* shownScreen() {
    if (auto* flow = dynamic_cast<QKPScreenUi*>(runningScreen())) return flow;
    return transitions()->currentScreen();
  }
  static std::string shownKey() {
    QKPScreenUi* shown = shownScreen();
    return shown != nullptr && shown->model() ? shown->model()->key() : std::string("(none)");
  }
  static QKPObjectButton* buttonOf(QKPScreen* screen, const std::shared_ptr<QKModelObjectButton>& model) {
    return dynamic_cast<QKPObjectButton*>(screen->objectFor(model));
  }
};

}  // namespace screenstest
