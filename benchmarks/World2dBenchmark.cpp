// One frame of a 2D world with 500 awake bodies that carry sprites (the game field's update,
// with its input tracking, camera, physics step, object updates and deletion tests, plus the
// draw) against the least a program can do for the same: the raw Box2D step of the same bodies,
// the sprites moved to their bodies, and the engine's batched draw of the same sprites. Both
// bodies fall into one pile on a ground; sleeping is off on both sides, so every body stays
// awake.
//
// Runs without a display on SDL's offscreen driver (set when SDL_VIDEODRIVER is not).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelSpriteContainers.h"
#include "package/QKModelController.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKSceneTransitionController.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPScreenScene.h"

namespace {

using engine::Director;

constexpr int kBodyCount = 500;
constexpr float kWidth = 1136.0f;
constexpr float kHeight = 640.0f;
constexpr float kBox = 20.0f;  // design pixels
constexpr float kScale = 0.05f;

// Where body i starts: a grid over the window, above the ground.
engine::Vec2 startOf(int i) { return engine::Vec2(60.0f + (i % 40) * 25.0f, 80.0f + (i / 40) * 40.0f); }

engine::Sprite* tile(int i) {
  const char* frames[] = {"tile_red", "tile_green", "tile_blue", "tile_yellow"};
  engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(frames[i % 4]);
  sprite->setScale(kBox / sprite->getContentSize().width);
  return sprite;
}

void BM_GameFieldFrame(benchmark::State& state) {
  Director* director = Director::getInstance();
  QKModelController::getInstance()->clear();
  std::shared_ptr<QKModelScreenScene> model = QKModelScreenScene::create();
  model->findAttributeOfType<QKAttributeString>("Key")->setValue("bench", true);
  // Box2D's default friction, as the raw side has: without it the pile slides apart and
  // boxes leave the play area.
  model->findAttributeOfType<QKAttributeFloat>("Friction")->setValue(0.2f, true);
  // The pile spreads past the back edge in time; with the edges off every body stays, as on
  // the raw side (the deletion test still runs for every object).
  model->findAttributeOfType<QKAttributeFloat>("Back Deletion Threshold")->setValue(-1.0f, true);
  model->findAttributeOfType<QKAttributeFloat>("Sides Deletion Threshold")->setValue(-1.0f, true);
  QKModelController::getInstance()->addModel(model, QKModel::kAppend);
  QKPScreenManager::getInstance()->resetForScene("bench");
  engine::RefPtr<engine::Scene> scene(QKPScreenScene::scene());
  auto* screen = static_cast<QKPScreenScene*>(scene->getChildByTag(0));
  director->replaceScene(scene.get());
  director->runFrame(0.0f);

  // A unit without an idle animation gets no body: both assets have one, without frames (the
  // sprites are the benchmark's own children of the boxes).
  std::shared_ptr<QKModelAssetObstacle> groundAsset = QKModelAssetObstacle::create();
  groundAsset->setCollisionBox(engine::Size(kWidth * 2.0f, 20.0f), engine::Vec2::ZERO);
  groundAsset->setIdleAnimation(QKModelAnimation::create());
  std::shared_ptr<QKModelObjectAssetUnit> groundModel = QKModelObjectAssetUnit::create();
  groundModel->setAsset(groundAsset);
  groundModel->setCollisionType("kCharacterCollision");
  groundModel->setPosition(engine::Vec2(kWidth / 2.0f, 10.0f));
  screen->adoptIntoWorld(QKPObjectAssetUnit::create(groundModel), nullptr);

  std::shared_ptr<QKModelAssetObstacle> boxAsset = QKModelAssetObstacle::create();
  boxAsset->setCollisionBox(engine::Size(kBox, kBox), engine::Vec2::ZERO);
  boxAsset->setIdleAnimation(QKModelAnimation::create());
  for (int i = 0; i < kBodyCount; ++i) {
    std::shared_ptr<QKModelObjectAssetUnit> unit = QKModelObjectAssetUnit::create();
    unit->setAsset(boxAsset);
    unit->setMovementType("kMovementPhysics");
    unit->setCollisionType("kCharacterCollision");
    unit->setPosition(startOf(i));
    QKPObjectAssetUnit* object = QKPObjectAssetUnit::create(unit);
    object->addChild(tile(i));
    screen->adoptIntoWorld(object, nullptr);
  }
  // The ground and the 500 boxes: a world that lost bodies would measure less than it claims.
  const int bodies = screen->box2dWorld()->GetBodyCount();
  if (bodies < kBodyCount + 1) state.SkipWithError("the game field did not take every body");
  for (auto _ : state) {
    director->runFrame(1.0f / 60.0f);
    glFinish();
    if (screen->box2dWorld()->GetBodyCount() != bodies) {
      state.SkipWithError("the game field lost bodies during the run");
      break;
    }
  }
  state.counters["bodies"] = static_cast<double>(screen->box2dWorld()->GetBodyCount());
  state.counters["awake"] = [&] {
    int awake = 0;
    for (const b2Body* body = screen->box2dWorld()->GetBodyList(); body; body = body->GetNext()) {
      if (body->IsAwake() && body->GetType() == b2_dynamicBody) ++awake;
    }
    return static_cast<double>(awake);
  }();
  director->replaceScene(engine::Scene::create());
  director->runFrame(0.0f);
  scene = nullptr;
  director->runFrame(0.0f);
  QKSceneTransitionController::destroyInstance();
  QKPScreenManager::destroyInstance();
  QKModelController::getInstance()->clear();
}

void BM_RawStepAndDraw(benchmark::State& state) {
  Director* director = Director::getInstance();
  engine::RefPtr<engine::Scene> scene(engine::Scene::create());
  b2World world(b2Vec2(0.0f, -50.0f));
  b2BodyDef groundDefinition;
  groundDefinition.position.Set(kWidth / 2.0f * kScale, 10.0f * kScale);
  b2PolygonShape groundShape;
  groundShape.SetAsBox(kWidth * kScale, 10.0f * kScale);
  world.CreateBody(&groundDefinition)->CreateFixture(&groundShape, 0.0f);
  b2PolygonShape boxShape;
  boxShape.SetAsBox(kBox / 2.0f * kScale, kBox / 2.0f * kScale);
  std::vector<std::pair<b2Body*, engine::Sprite*>> pairs;
  for (int i = 0; i < kBodyCount; ++i) {
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    definition.allowSleep = false;
    const engine::Vec2 start = startOf(i);
    definition.position.Set(start.x * kScale, start.y * kScale);
    b2Body* body = world.CreateBody(&definition);
    b2FixtureDef fixture;
    fixture.shape = &boxShape;
    fixture.density = 0.1f;
    body->CreateFixture(&fixture);
    engine::Sprite* sprite = tile(i);
    scene->addChild(sprite, 1000);
    pairs.emplace_back(body, sprite);
  }
  director->replaceScene(scene.get());
  director->runFrame(0.0f);
  for (auto _ : state) {
    world.Step(1.0f / 60.0f, 6, 6);
    for (const auto& [body, sprite] : pairs) {
      const b2Vec2& position = body->GetPosition();
      sprite->setPosition(position.x / kScale, position.y / kScale);
      sprite->setRotation(-body->GetAngle() * 57.29578f);
    }
    director->runFrame(1.0f / 60.0f);
    glFinish();
  }
  state.counters["bodies"] = static_cast<double>(world.GetBodyCount());
  director->replaceScene(engine::Scene::create());
  director->runFrame(0.0f);
}

// Alternating, so that both see the same machine load.
BENCHMARK(BM_RawStepAndDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_GameFieldFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  engine::FileUtils::getInstance()->setResourceRoot(QK_DEMO_RESOURCES);
  engine::GLViewImpl* view = engine::GLViewImpl::createWithRect("benchmark", engine::Rect(0, 0, kWidth, kHeight));
  if (view == nullptr) return 1;
  view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
  Director::getInstance()->setOpenGLView(view);
  engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("demo_atlas.plist");
  installScreens();
  installWorld2d();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  Director::destroyInstance();
  return 0;
}
