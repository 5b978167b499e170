// The game field's test fixtures: a world screen of its own with sections of units, and a running
// world in the 2D screen flow with its interfaces.
#pragma once

#include <memory>
#include <string>

#include "models/QKModelNodes.h"
#include "models/QKModelScreens.h"
#include "screens/QKPScreenUi.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/World2dTestSupport.h"

namespace world2dtest {

using engine::Vec2;

class GameField : public world2dtest::World2dTest {
 protected:
  // A registered world screen with that key, made current for the 2D screen manager.
  std::shared_ptr<QKModelScreenScene> worldModel(const std::string& key = "world") {
    std::shared_ptr<QKModelScreenScene> model = QKModelScreenScene::create();
    set<QKAttributeString>(*model, "Key", key);
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    QKPScreenManager::getInstance()->resetForScene(key);
    return model;
  }
  QKPScreenScene* open() {
    screen_ = QKPScreenScene::create();
    EXPECT_NE(screen_.get(), nullptr);
    return screen_.get();
  }
  // A section of `count` units placed 10 apart.
  std::shared_ptr<QKModelLevelSection> section(int count, float width = 500.0f) {
    std::shared_ptr<QKModelLevelSection> model = QKModelLevelSection::create();
    set<QKAttributeFloat>(*model, "Width", width);
    std::shared_ptr<QKModelAssetObstacle> asset = obstacle();
    for (int i = 0; i < count; ++i) model->addChild(unit(asset, Vec2(10.0f * i, 100)), true);
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    return model;
  }
  // How many of the camera's children come from the section.
  int objectsOf(const std::shared_ptr<QKModelLevelSection>& model) const {
    int count = 0;
    for (engine::Node* child : screen_->camera()->getChildren()) {
      auto* asset = dynamic_cast<QKPObjectAsset*>(child);
      if (asset != nullptr && asset->sectionOf() == static_cast<int>(model->id())) ++count;
    }
    return count;
  }
  void TearDown() override {
    screen_ = nullptr;
    World2dTest::TearDown();
  }

  engine::RefPtr<QKPScreenScene> screen_;
};

class GameFieldFlow : public world2dtest::World2dRunTest {
 protected:
  // The world node of "run" with its interface "hud", an interface "shop" reached from the
  // world node, and a second world "next" reached from both.
  void SetUp() override {
    World2dRunTest::SetUp();
    worldNode_ = flowNode<QKNodeScene>(world_);
    hudNode_ = flowNode<QKNodeUI>(interfaceScreen("hud"));
    shopNode_ = flowNode<QKNodeUI>(interfaceScreen("shop"));
    std::shared_ptr<QKModelScreenScene> next = QKModelScreenScene::create();
    set<QKAttributeString>(*next, "Key", std::string("next"));
    QKModelController::getInstance()->addModel(next, QKModel::kAppend);
    nextNode_ = flowNode<QKNodeScene>(next);
    port(*worldNode_, "UI", *hudNode_);
    port(*worldNode_, "Shop", *shopNode_);
    port(*worldNode_, "Next", *nextNode_);
    port(*hudNode_, "End", *nextNode_);
  }
  static std::shared_ptr<QKModelScreen> interfaceScreen(const std::string& key) {
    std::shared_ptr<QKModelScreen> model = QKModelScreen::create();
    set<QKAttributeString>(*model, "Key", key);
    set<QKAttributeInt>(*model, "Close Animation Frames", 0);
    set<QKAttributeInt>(*model, "Open Animation Frames", 0);
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    return model;
  }
  template <class Node>
  static std::shared_ptr<Node> flowNode(const std::shared_ptr<QKModel>& screen) {
    std::shared_ptr<Node> model = Node::create();
    model->addChild(screen, true);
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    return model;
  }
  static void port(QKModel& from, const std::string& name, QKModel& to) {
    QKBaseAttribute* output = from.findAttribute(name);
    if (output == nullptr) {
      auto* made = new QKAttribute(name, &from);
      made->setConnectionKind(kConnectionOutput, true);
      output = made;
    }
    output->connect(to.findAttribute("Load"), true);
  }
  static std::string hudKey(QKPScreenScene* field) {
    return field->hudScreen() != nullptr && field->hudScreen()->model() ? field->hudScreen()->model()->key() : "";
  }

  std::shared_ptr<QKNodeScene> worldNode_;
  std::shared_ptr<QKNodeUI> hudNode_;
  std::shared_ptr<QKNodeUI> shopNode_;
  std::shared_ptr<QKNodeScene> nextNode_;
};

}  // namespace world2dtest
