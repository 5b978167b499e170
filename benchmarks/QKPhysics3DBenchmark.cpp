// The physics of one 3D scene frame with 500 awake rigid bodies (boxes that never sleep, resting
// on one static floor, so every box has a contact every frame): the scene's step of its dynamics
// world, its contact dispatch to the physics components and the components' contact bookkeeping
// in their update. Against it, in the same run, the raw btDiscreteDynamicsWorld::stepSimulation
// of the same bodies (same shapes, places, masses and materials, no motion states). Run by hand:
//   build/benchmarks/qk_physics3d_benchmark
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "QKBenchmarkBodies.h"
#include "QKBenchmarkHost.h"
#include "components/QKComponentPhysics3D.h"
#include "components/QKCompound.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScene3DSeams.h"
#include "world3d/QKScreenScene3D.h"

namespace {

constexpr int kBoxes = 500;
constexpr int kRow = 25;
constexpr float kSpacing = 1.5f;
constexpr float kStep = 1.0f / 60.0f;
// Frames run before measuring, so that both piles rest on their floors.
constexpr int kSettleFrames = 120;
const btVector3 kFloorHalf(40.0f, 0.5f, 40.0f);

btVector3 boxPlace(int i) {
  return {(static_cast<float>(i % kRow) - kRow / 2) * kSpacing, 0.6f,
          (static_cast<float>(i / kRow) - kBoxes / kRow / 2) * kSpacing};
}

std::shared_ptr<QKModelAssetUnitActor> bodyAsset(const char* name,
                                                 const std::shared_ptr<QKModelComponentPhysics3D>& body) {
  std::shared_ptr<QKModelAssetUnitActor> asset = QKModelAssetUnitActor::create();
  asset->setName(name);
  asset->addChild(body, true);
  QKModelController::getInstance()->addModel(asset, QKModel::kAppend);
  return asset;
}

// The scene: a floor entity and 500 box entities, attached, started and settled.
struct PhysicsBenchScene {
  QKScreenScene3D* scene = nullptr;
  std::vector<QKComponentPhysics3D*> bodies;

  bool build() {
    QKModelController* controller = QKModelController::getInstance();
    std::shared_ptr<QKModelScene> model = QKModelScene::create();
    controller->addModel(model, QKModel::kAppend);
    auto floor =
        bodyAsset("Floor", benchmarkBoxBody("kStatic", engine::Vec3(kFloorHalf.x(), kFloorHalf.y(), kFloorHalf.z())));
    auto box = bodyAsset("Box", benchmarkBoxBody("kDynamic", engine::Vec3(0.5f, 0.5f, 0.5f)));
    std::shared_ptr<QKModelEntityAsset> floorEntity = QKModelEntityAsset::create();
    floorEntity->setAsset(floor);
    floorEntity->setPosition(engine::Vec3(0, -kFloorHalf.y(), 0));
    model->addChild(floorEntity, true);
    for (int i = 0; i < kBoxes; ++i) {
      std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
      entity->setAsset(box);
      const btVector3 at = boxPlace(i);
      entity->setPosition(engine::Vec3(at.x(), at.y(), at.z()));
      model->addChild(entity, true);
    }
    scene = QKScreenScene3D::create(model);
    scene->retain();
    if (!scene->init()) return false;
    scene->update(kStep);  // attaches, sets up and starts the entities
    for (QKEntityCc* entity : scene->entities()) {
      auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
      auto* container = asset != nullptr ? dynamic_cast<QKCompound*>(&asset->components()) : nullptr;
      if (container == nullptr) continue;
      for (QKComponent* component : container->components()) {
        if (auto* physics = dynamic_cast<QKComponentPhysics3D*>(component)) bodies.push_back(physics);
      }
    }
    if (bodies.size() != kBoxes + 1) return false;
    for (int i = 0; i < kSettleFrames; ++i) frame();
    return true;
  }

  // The physics of one frame: the components' update (which closes the contacts of the last
  // dispatch), the step and the dispatch.
  void frame() {
    for (QKComponentPhysics3D* body : bodies) body->update(kStep);
    QKScenePhysicsWorld* physics = scene->physicsWorld();
    physics->step(kStep);
    physics->dispatchContacts();
  }
};

// The same bodies in a plain Bullet world.
struct RawBenchWorld {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btBoxShape floorShape{kFloorHalf};
  btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  RawBenchWorld() {
    world.setGravity(btVector3(0, -9.8f, 0));
    add(0.0f, floorShape, btVector3(0, -kFloorHalf.y(), 0));
    for (int i = 0; i < kBoxes; ++i) add(1.0f, boxShape, boxPlace(i));
    for (int i = 0; i < kSettleFrames; ++i) world.stepSimulation(kStep, 1, kStep);
  }
  ~RawBenchWorld() {
    for (auto& body : bodies) world.removeRigidBody(body.get());
  }
  void add(float mass, btBoxShape& shape, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    info.m_friction = 0.5f;
    info.m_restitution = 0.1f;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    bodies.back()->forceActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(bodies.back().get());
  }
};

PhysicsBenchScene* gScene = nullptr;
RawBenchWorld* gRaw = nullptr;

void BM_ScenePhysicsFrame(benchmark::State& state) {
  for (auto _ : state) gScene->frame();
  for (QKComponentPhysics3D* body : gScene->bodies) {
    if (body->type() == "kStatic") state.counters["on the floor"] = static_cast<double>(body->contacts().size());
  }
}

void BM_RawStepSimulation(benchmark::State& state) {
  for (auto _ : state) gRaw->world.stepSimulation(kStep, 1, kStep);
  state.counters["manifolds"] = static_cast<double>(gRaw->dispatcher.getNumManifolds());
}

BENCHMARK(BM_ScenePhysicsFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_RawStepSimulation)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!startBenchmarkHost()) return 1;
  PhysicsBenchScene scene;
  if (!scene.build()) return 1;
  RawBenchWorld raw;
  gScene = &scene;
  gRaw = &raw;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
