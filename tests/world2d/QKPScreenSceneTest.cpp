// The game field: one fixed step per frame whatever the frame's length, the distance score that
// counts only new ground, the flash, the end after the countdown, its own objects in the design
// frame, the input controller left behind, leaving the level through the interface's "End", and
// what a collected power-up of each type does to the running world.
#include <gtest/gtest.h>

#include <vector>

#include "engine/2d/Sprite.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "model/QKAttributePoint.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelObjectButtons.h"
#include "support/StandInCharacter.h"
#include "world2d/GameFieldTestSupport.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;
using GameField = world2dtest::GameField;
using GameFieldFlow = world2dtest::GameFieldFlow;

TEST_F(GameField, OneStepPerFrameWhateverTheFrameLength) {
  std::shared_ptr<QKModelScreenScene> model = worldModel();
  set<QKAttributeFloat>(*model, "Time Warp", 0.5f);
  for (float dt : {0.1f, 1.0f / 60.0f}) {
    QKPScreenScene* screen = open();
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    b2Body* body = screen->box2dWorld()->CreateBody(&definition);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1.0f);
    for (int frame = 0; frame < 60; ++frame) screen->update(dt);
    EXPECT_NEAR(body->GetLinearVelocity().y, -25.0f, 1e-4f) << dt;
    if (dt > 0.05f) {
      EXPECT_FLOAT_EQ(screen->stepAccumulator(), 0.071428575f);
    } else {
      EXPECT_FLOAT_EQ(screen->stepAccumulator(), 0.0f);
    }
  }
}

TEST_F(GameField, DistanceScoresOnlyNewGroundAndTwiceInTheGlobalRecord) {
  worldModel();
  QKPScreenScene* screen = open();
  StandInCharacter* character = StandInCharacter::create();
  screen->inputController()->addCharacter(character);
  const float path[] = {100, 150, 120, 140, 200};
  for (float x : path) {
    character->setPosition(Vec2(x, 300));
    screen->update(1.0f / 60.0f);
  }
  // The mark starts at 100; 120 and 140 are ground already covered.
  const QKScoreRecord& record = scoresForWorld("");
  EXPECT_FLOAT_EQ(record.distance.current, 2.0f * (200.0f - 100.0f));
  EXPECT_FLOAT_EQ(record.distance.best, 200.0f);
  EXPECT_FLOAT_EQ(screen->lastDistanceMark(), 200.0f);
}

TEST_F(GameField, FlashFadesAndAZeroFlashHidesAtOnce) {
  worldModel();
  QKPScreenScene* screen = open();
  screen->flash(1.0f);
  screen->update(0.5f);
  EXPECT_EQ(screen->flashOverlay()->getOpacity(), 255);
  screen->update(0.5f);
  EXPECT_EQ(screen->flashOverlay()->getOpacity(), 127);
  screen->flash(0.0f);
  EXPECT_EQ(screen->flashOverlay()->getOpacity(), 0);
}

TEST_F(GameField, WithoutCharactersTheGameEndsAfterTheCountdown) {
  worldModel();
  QKPScreenScene* screen = open();
  StandInCharacter* character = StandInCharacter::create();
  screen->inputController()->addCharacter(character);
  character->currentState = 4;
  EXPECT_FLOAT_EQ(screen->endCountdown(), 1.0f);  // no selected character: 1 second
  for (int i = 0; i < 9; ++i) screen->update(0.1f);
  EXPECT_FALSE(screen->isFrozen());
  screen->update(0.11f);
  screen->update(0.1f);
  EXPECT_TRUE(screen->isFrozen());
}

// A window taller than the design (1600 × 1200 at a fixed width: 1136 × 852 points). The world
// stays in window coordinates, from the bottom edge; the world's own buttons (and labels) stand in
// the design frame centred in the window, as the interface screens show theirs, so that one kept
// at an edge keeps its distance to it and one in the middle stays in the middle.
TEST_F(GameField, ItsOwnObjectsStandInTheDesignFrameCentredInATallerWindow) {
  engine::GLView* view = director()->getOpenGLView();
  view->setFrameSize(1600, 1200);
  view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::FIXED_WIDTH);
  ASSERT_NEAR(director()->getWinSize().height, 852.0f, 1.0f);
  std::shared_ptr<QKModelScreenScene> model = worldModel();
  struct Case {
    const char* name;
    bool stuck;
    Vec2 place;
    Vec2 seen;
  };
  const Case cases[] = {
      {"top right, kept at the edges", true, Vec2(1040, 515), Vec2(1040, 727)},
      {"bottom left, kept at the edges", true, Vec2(200, 100), Vec2(200, 100)},
      {"in the middle", true, Vec2(568, 320), Vec2(568, 426)},
      {"top, placed as designed", false, Vec2(568, 540), Vec2(568, 646)},
  };
  std::vector<std::shared_ptr<QKModelObjectButton>> buttons;
  for (const Case& one : cases) {
    std::shared_ptr<QKModelObjectButton> button = QKModelObjectButton::create();
    set<QKAttributeString>(*button, "Name", std::string(one.name));
    set<QKAttributePoint>(*button, "Position", one.place);
    set<QKAttributeBool>(*button, "Stick To Edge", one.stuck);
    model->addChild(button, true);
    QKModelController::getInstance()->addModel(button, QKModel::kAppend);
    buttons.push_back(button);
  }
  QKPScreenScene* screen = open();
  ASSERT_NE(screen, nullptr);
  screen->update(0.0f);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    engine::Node* node = screen->objectFor(buttons[i]);
    ASSERT_NE(node, nullptr);
    const Vec2 seen = node->getParent()->convertToWorldSpace(node->getPosition());
    EXPECT_NEAR(seen.x, cases[i].seen.x, 0.5f);
    EXPECT_NEAR(seen.y, cases[i].seen.y, 0.5f);
  }
  // The level's origin is the window's bottom-left corner.
  EXPECT_EQ(screen->camera()->convertToWorldSpace(Vec2::ZERO), Vec2::ZERO);
}

TEST_F(GameField, LeavingTheWorldLeavesACurrentInputController) {
  worldModel();
  QKPInputController::getInstance();  // the screens' controller, with the keyboard listener
  QKPScreenScene* screen = open();
  QKPInputController* own = screen->inputController();
  EXPECT_EQ(QKPInputController::currentInstance(), own);
  screen_ = nullptr;
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  ASSERT_NE(QKPInputController::currentInstance(), nullptr);
  EXPECT_TRUE(QKPInputController::currentInstance()->characters().empty());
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

}  // namespace
