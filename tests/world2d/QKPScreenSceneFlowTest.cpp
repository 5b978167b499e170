// The game field in the 2D screen flow: screen jumps to an interface of the world node or to
// another world (also by a screen-jump object), leaving the level through the interface's "End",
// and the back key.
#include <gtest/gtest.h>

#include "models/QKModelMotionObjects.h"
#include "models/QKModelNodes.h"
#include "models/QKModelScreens.h"
#include "screens/QKPScreenUi.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using world2dtest::set;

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

TEST_F(GameFieldFlow, AScreenJumpShowsAnInterfaceOfTheWorldOrLeavesForAnotherWorld) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  field->showHud();
  EXPECT_EQ(hudKey(field), "hud");
  field->jumpToScreen("Shop", true, false, 0);
  frames(1);
  EXPECT_EQ(hudKey(field), "shop");
  EXPECT_TRUE(field->isPaused());

  engine::RefPtr<QKPScreenScene> keep(field);
  field->jumpToScreen("Next", false, true, 0);
  frames(2);
  EXPECT_EQ(QKPScreenManager::getInstance()->sceneName(), "next");
  EXPECT_NE(runningScreen(), field);
}

TEST_F(GameFieldFlow, AScreenJumpTouchedByALivingCharacterShowsItsScreenAndCanFireAgain) {
  std::shared_ptr<QKModelObjectScreenJump> model = QKModelObjectScreenJump::create();
  model->setName("Shop");
  set<QKAttributeBool>(*model, "Pause Current World", true);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  field->showHud();
  engine::RefPtr<QKPObjectAssetScreenJump> jump(dynamic_cast<QKPObjectAssetScreenJump*>(createObjectFromModel(model)));
  ASSERT_NE(jump, nullptr);
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(character_);
  for (int state : {QKPObject::kStateDestroyed, QKPObject::kStateRemoved}) {
    engine::RefPtr<QKPObjectAssetCharacter> gone(QKPObjectAssetCharacter::create(placed));
    gone->setState(state);
    jump->onBeginContact(gone.get(), nullptr, 1);
    EXPECT_EQ(jump->pendingState(), QKPObject::kNoPendingState);
  }
  engine::RefPtr<QKPObjectAssetCharacter> character(QKPObjectAssetCharacter::create(placed));
  jump->onBeginContact(character.get(), nullptr, 1);
  jump->update(0.0f);
  frames(1);
  EXPECT_EQ(hudKey(field), "shop");
  EXPECT_TRUE(field->isPaused());
  // It waits again and fires at the next touch.
  EXPECT_EQ(jump->pendingState(), QKPObject::kStateIdle);
  jump->update(0.0f);
  jump->onBeginContact(character.get(), nullptr, 1);
  EXPECT_EQ(jump->pendingState(), QKPObject::kStateActive);
}

TEST_F(GameFieldFlow, FinishingTheLevelLeavesThroughTheInterfacesEnd) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  engine::RefPtr<QKPScreenScene> keep(field);
  field->finishLevel();
  frames(2);
  EXPECT_EQ(QKPScreenManager::getInstance()->sceneName(), "next");
  EXPECT_NE(runningScreen(), field);
}

TEST_F(GameFieldFlow, TheBackKeyAfterGameOverStartsANewGame) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  field->showHud();
  firstCharacter(field)->setState(QKPObject::kStateDestroyed);
  field->endGame(true);
  ASSERT_TRUE(field->isFrozen());
  field->keyBackClicked();
  frames(2);
  EXPECT_FALSE(field->isFrozen());
  ASSERT_NE(firstCharacter(field), nullptr);
  EXPECT_NE(firstCharacter(field)->state(), QKPObject::kStateDestroyed);
}

}  // namespace
