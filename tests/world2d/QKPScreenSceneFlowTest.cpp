// The game field in the 2D screen flow: screen jumps to an interface of the world node or to
// another world (also by a screen-jump object), leaving the level through the interface's "End",
// the back key, and the world's own new game after the game over.
#include <gtest/gtest.h>

#include "models/QKAttributeAnimation.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScreens.h"
#include "screens/QKPObjectButton.h"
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

// A power-up model of a new asset of the type and duration, with an idle animation without
// frames.
std::shared_ptr<QKModelObjectAssetPowerup> flowPowerup(const std::string& type, float duration, engine::Vec2 position) {
  std::shared_ptr<QKModelAssetPowerup> asset = QKModelAssetPowerup::create();
  asset->setCollisionBox(engine::Size(30, 30), engine::Vec2::ZERO);
  asset->findAttributeOfType<QKAttributeAnimation>("Idle Animation")
      ->setReferencedModel(QKModelAnimation::create(), true);
  set<QKAttributeStringList>(*asset, "Powerup Type", type);
  set<QKAttributeFloat>(*asset, "Duration", duration);
  set<QKAttributeFloat>(*asset, "Appearance Chance", 100.0f);
  std::shared_ptr<QKModelObjectAssetPowerup> model = QKModelObjectAssetPowerup::create();
  model->setAsset(asset);
  model->setPosition(position);
  return model;
}

// What a collected power-up of each type does to the running world: a coin within the magnet's
// reach comes to the hero while a magnet runs, the visible enemies that a collision destroys
// die (and no other unit), a restart rebuilds the world from its checkpoint with the HUD, and
// the end of the game leaves through the interface's "End".
TEST_F(GameFieldFlow, CollectedPowerupsPullKillRestartOrEndAsTheirTypeSays) {
  struct PowerupEffectCase {
    const char* type;
    bool magnet;    // the magnet runs while the power-up does, and stops with it
    bool kills;     // the enemy dies
    bool restarts;  // the world is rebuilt and the HUD shows
    bool ends;      // the game leaves for "End"
  };
  const PowerupEffectCase cases[] = {
      {"kPowerupMagnet", true, false, false, false},
      {"kPowerupKillAllEnemies", false, true, false, false},
      {"kPowerupRestartCheckpoint", false, false, true, false},
      {"kPowerupEndGame", false, false, false, true},
  };
  auto unitOf = [this](const char* objectType, const char* destroy, float x) {
    std::shared_ptr<QKModelObjectAssetUnit> model = unit(obstacle(), engine::Vec2(x, 40));
    set<QKAttributeStringList>(*model, "Object Type", std::string(objectType));
    model->setDestroyType(destroy);
    start_->addChild(model, true);
    return model;
  };
  std::shared_ptr<QKModelObjectAssetUnit> enemy = unitOf("kEnemyObjectType", "kDestroyCollision", 700);
  // Neither dies: a platform, and an enemy that no collision destroys.
  std::shared_ptr<QKModelObjectAssetUnit> platform = unitOf("kPlatformObjectType", "kDestroyCollision", 800);
  std::shared_ptr<QKModelObjectAssetUnit> armoured = unitOf("kEnemyObjectType", "kDestroyNo", 900);
  std::shared_ptr<QKModelObjectAssetPowerup> coin = flowPowerup("kPowerupCoin", 0.0f, engine::Vec2(300, 40));
  start_->addChild(coin, true);

  for (const PowerupEffectCase& c : cases) {
    SCOPED_TRACE(c.type);
    engine::RefPtr<QKPScreenScene> field(run());
    ASSERT_NE(field, nullptr);
    field->showHud();
    frames(2);
    auto objectOf = [&field](const std::shared_ptr<QKModel>& model) -> engine::RefPtr<QKPObject> {
      for (engine::Node* child : field->camera()->getChildren()) {
        if (child->getTag() == static_cast<int>(model->id()))
          return engine::RefPtr<QKPObject>(dynamic_cast<QKPObject*>(child));
      }
      return engine::RefPtr<QKPObject>();
    };
    engine::RefPtr<QKPObject> enemyObject = objectOf(enemy);
    engine::RefPtr<QKPObject> platformObject = objectOf(platform);
    engine::RefPtr<QKPObject> armouredObject = objectOf(armoured);
    engine::RefPtr<QKPObject> coinObject = objectOf(coin);
    ASSERT_TRUE(enemyObject && platformObject && armouredObject && coinObject);
    ASSERT_TRUE(enemyObject->isPrepared());
    const float coinX = coinObject->getPositionX();
    QKPObjectAssetCharacter* hero = firstCharacter(field.get());
    ASSERT_NE(hero, nullptr);
    engine::RefPtr<QKPObjectAssetPowerup> powerup(
        QKPObjectAssetPowerup::create(flowPowerup(c.type, 0.5f, engine::Vec2(150, 40))));
    field->adoptIntoWorld(powerup.get(), nullptr);
    powerup->onBeginContact(hero, nullptr, 1);
    frames(3);

    EXPECT_EQ(field->isMagnetActive(), c.magnet);
    // Pulled in, or already collected on its way; a rebuilt world's coin is another one.
    const bool pulled = coinObject->getParent() != nullptr &&
                        (coinObject->state() != QKPObject::kStateIdle || coinObject->getPositionX() < coinX - 1.0f);
    EXPECT_EQ(pulled, c.magnet) << coinObject->getPositionX();
    EXPECT_EQ(enemyObject->state() == QKPObject::kStateDestroyed || enemyObject->state() == QKPObject::kStateRemoved,
              c.kills || c.restarts);
    for (const engine::RefPtr<QKPObject>& survivor : {platformObject, armouredObject}) {
      EXPECT_NE(survivor->state(), QKPObject::kStateDestroyed);
    }
    // A rebuilt world is made of new objects.
    EXPECT_EQ(platformObject->getParent() == nullptr, c.restarts);
    if (c.restarts) {
      EXPECT_EQ(runningScreen(), field.get());
      EXPECT_EQ(hudKey(field.get()), "hud");
      EXPECT_TRUE(objectOf(platform));
    }
    EXPECT_EQ(runningScreen() != field.get(), c.ends);
    if (c.ends) {
      frames(2);
      EXPECT_EQ(QKPScreenManager::getInstance()->sceneName(), "next");
      continue;
    }
    // The effect ends with its time; the magnet stops with it.
    frames(40);
    EXPECT_FALSE(field->isMagnetActive());
  }
}

TEST_F(GameFieldFlow, TheWorldsOwnNewGameAfterTheGameOverGivesAWorldWhoseHudAndKeysAnswer) {
  set<QKAttributeFloat>(*health_, "Lives", 2.0f);
  std::shared_ptr<QKModelObjectButton> again = QKModelObjectButton::create();
  set<QKAttributeString>(*again, "Name", std::string("Again"));
  set<QKAttributeStringList>(*again, "Action", std::string("kRestartButton"));
  world_->addChild(again, true);
  QKModelController::getInstance()->addModel(again, QKModel::kAppend);
  std::shared_ptr<QKModelObjectButton> jump = QKModelObjectButton::create();
  set<QKAttributeString>(*jump, "Name", std::string("Jump"));
  hudNode_->screenModel()->addChild(jump, true);
  QKModelController::getInstance()->addModel(jump, QKModel::kAppend);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPScreenUi* hud = field->hudScreen();
  ASSERT_NE(hud, nullptr);

  // The last life ends: the world freezes, the HUD and the keyboard no longer answer.
  health_->setLivesLeft(1);
  firstCharacter(field)->setState(QKPObject::kStateDestroyed);
  field->endGame(true);
  ASSERT_TRUE(field->isFrozen());
  auto* hudButton = dynamic_cast<QKPObjectButton*>(hud->objectFor(jump));
  ASSERT_NE(hudButton, nullptr);
  EXPECT_FALSE(hudButton->isEnabled());
  EXPECT_FALSE(field->inputController()->isInputEnabled());

  auto* newGame = dynamic_cast<QKPObjectButton*>(field->objectFor(again));
  ASSERT_NE(newGame, nullptr);
  newGame->activate();
  frames(1);
  EXPECT_FALSE(field->isFrozen());
  ASSERT_NE(firstCharacter(field), nullptr);
  EXPECT_NE(firstCharacter(field)->state(), QKPObject::kStateDestroyed);
  EXPECT_EQ(field->hudScreen(), hud);
  EXPECT_TRUE(hudButton->isEnabled());
  EXPECT_TRUE(field->inputController()->isInputEnabled());
  EXPECT_EQ(health_->livesLeft(), 2);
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
