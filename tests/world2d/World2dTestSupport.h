// A headless engine for the 2D world: a director with the 1136 × 640 design, no GL context,
// every program-wide table the world touches reset around each test, and builders of the
// models a world is made of.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/input/QKInputHandler.h"
#include "app/input/QKPInputController.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "engine/EngineTestSupport.h"
#include "engine/base/Random.h"
#include "engine/platform/UserDefault.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKSceneTransitionController.h"
#include "support/SetAttribute.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObject.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPObjectComponent.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/QKPWorldChanges.h"

namespace world2dtest {

using modeltest::set;

class World2dTest : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    resetGlobals();
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
    engine::UserDefault::purgeSharedUserDefault();
    QKModelGeneralSettings::getInstance()
        ->findAttributeOfType<QKAttributeSize>("Design Size")
        ->setValue(engine::Size(1136, 640), true);
    installScreens();
    world_ = std::make_unique<b2World>(b2Vec2(0.0f, -50.0f));
    QKPWorldChanges::registerWorld(world_.get());
  }
  void TearDown() override {
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    QKPWorldChanges::unregisterWorld(world_.get());
    world_.reset();
    resetGlobals();
    enginetest::HeadlessEngineTest::TearDown();
    QKModelController::getInstance()->clear();
  }
  static void resetGlobals() {
    stopAllSounds(0, true);
    installComponentFactory(nullptr);
    engine::setRand15SourceForTesting(nullptr);
    QKSceneTransitionController::destroyInstance();
    QKPScreenManager::destroyInstance();
    QKPInputController::destroyInstance();
    QKInputHandler::destroyInstance();
    QKPObjectAccelerometer::destroyInstance();
    QKPSettingsController::destroyInstance();
    QKPGameplaySettings::destroyInstance();
    QKNavigationHost::install(nullptr);
    dataLoadedFlag = false;
    scoreRecords.clear();
    checkpointRecords.clear();
    lockStates().clear();
    QKModelController::getInstance()->clear();
  }

  // An obstacle asset with a box collision shape of that size and an idle animation without
  // frames (a unit without an idle animation gets no body).
  static std::shared_ptr<QKModelAssetObstacle> obstacle(engine::Size box = engine::Size(40, 40)) {
    std::shared_ptr<QKModelAssetObstacle> asset = QKModelAssetObstacle::create();
    asset->setCollisionBox(box, engine::Vec2::ZERO);
    asset->setIdleAnimation(QKModelAnimation::create());
    return asset;
  }
  // A unit placing the asset at the position.
  static std::shared_ptr<QKModelObjectAssetUnit> unit(const std::shared_ptr<QKModelAsset>& asset,
                                                      engine::Vec2 position = engine::Vec2::ZERO) {
    std::shared_ptr<QKModelObjectAssetUnit> model = QKModelObjectAssetUnit::create();
    model->setAsset(asset);
    model->setPosition(position);
    return model;
  }

  b2World* world() const { return world_.get(); }
  // A dynamic ball of radius 0.5 (Box2D units) at `at`, to touch what lies there at the next step.
  b2Body* ballAt(const b2Vec2& at) const {
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    definition.position = at;
    b2Body* ball = world_->CreateBody(&definition);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    ball->CreateFixture(&circle, 1.0f);
    return ball;
  }

 private:
  std::unique_ptr<b2World> world_;
};

// A world screen "run" as the running scene: a start section 2000 wide with a ground along it
// and a character (with a health component) standing at x = 100.
class World2dRunTest : public World2dTest {
 protected:
  void SetUp() override {
    World2dTest::SetUp();
    world_ = QKModelScreenScene::create();
    set<QKAttributeString>(*world_, "Key", std::string("run"));
    QKModelController::getInstance()->addModel(world_, QKModel::kAppend);
    installWorld2d();
    QKPScreenManager::getInstance()->resetForScene("run");

    character_ = QKModelAssetCharacter::create();
    character_->setCollisionBox(engine::Size(20, 20), engine::Vec2::ZERO);
    QKModelController::getInstance()->addModel(character_, QKModel::kAppend);
    health_ = QKModelComponentHealth::create();
    character_->addChild(health_, true);

    start_ = QKModelLevelSection::create();
    set<QKAttributeFloat>(*start_, "Width", 2000.0f);
    set<QKAttributeBool>(*start_, "Init Section", true);
    std::shared_ptr<QKModelObjectAssetUnit> ground = unit(obstacle(engine::Size(2000, 40)), engine::Vec2(1000, 0));
    ground->setCollisionType("kCharacterCollision");
    start_->addChild(ground, true);
    std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
    placed->setAsset(character_);
    placed->setPosition(engine::Vec2(100, 40));
    start_->addChild(placed, true);
    QKModelController::getInstance()->addModel(start_, QKModel::kAppend);
    world_->addChild(start_, true);
  }

  // Runs the world as the running scene, as the 2D screen manager shows it, and answers its
  // game field.
  QKPScreenScene* run() {
    QKPScreenManager::getInstance()->resetForScene("run");
    engine::Scene* scene = QKPScreenManager::getInstance()->currentScene();
    EXPECT_NE(scene, nullptr);
    if (scene == nullptr) return nullptr;
    director()->runWithScene(scene);
    frames(1);
    return dynamic_cast<QKPScreenScene*>(runningScreen());
  }
  static QKPObjectAssetCharacter* firstCharacter(QKPScreenScene* field) {
    for (engine::Node* child : field->camera()->getChildren()) {
      if (auto* character = dynamic_cast<QKPObjectAssetCharacter*>(child)) return character;
    }
    return nullptr;
  }

  std::shared_ptr<QKModelScreenScene> world_;
  std::shared_ptr<QKModelAssetCharacter> character_;
  std::shared_ptr<QKModelComponentHealth> health_;
  std::shared_ptr<QKModelLevelSection> start_;
};

// A component that records what its object asks of it.
class RecordingComponent final : public QKPObjectComponent {
 public:
  explicit RecordingComponent(bool move = false, bool health = false) : move_(move), health_(health) {}
  void setNode(QKPObject* object) override { object_ = object; }
  void update(float /*dt*/) override {
    calls.push_back("update in state " + std::to_string(object_ != nullptr ? object_->state() : -1));
  }
  void onStateChanged() override { calls.push_back("state"); }
  void onReset() override { calls.push_back("reset"); }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool isEnabled() const override { return enabled_; }
  bool isMoveComponent() const override { return move_; }
  void setMoveEnabled(bool enabled, bool /*switchAnimation*/) override {
    enabled_ = enabled;
    calls.push_back(enabled ? "move on" : "move off");
  }
  bool isHealthComponent() const override { return health_; }
  void objectHook(int damage, float delay) override {
    calls.push_back("hit " + std::to_string(damage) + " " + std::to_string(static_cast<int>(delay * 10)));
  }

  std::vector<std::string> calls;
  QKPObject* object_ = nullptr;

 private:
  bool enabled_ = true;
  bool move_;
  bool health_;
};

}  // namespace world2dtest
