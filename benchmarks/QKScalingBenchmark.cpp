// Paths whose cost must grow with their work and no faster, each run at a size N and at 8N (or
// 10N) in one run, reporting the cost per item at both sizes (headless, release build):
// - a 3D frame with K boxes resting inside one trigger sensor, against the same frame with the
//   sensor switched off (K = 200 and 1,600; per box);
// - one frame that removes every entity of a 3D scene (1,000 and 10,000 entities, with and
//   without a physics body, and with bodies each joined to the next by a linker; per entity);
// - the depth sort of a 2D group whose members are half of the world's objects (1,000 and
//   8,000 objects; per object);
// - the follow component's trail while its entity runs on, a new trail point every frame
//   (1,000 and 8,000 frames; per frame, with the trail's length at the end).
// Next to the removals and the sort, the same work done by the dependencies alone at the same
// sizes, timed the same way (the "Raw" rows): Bullet's bodies on one floor, with and without
// point joints, in Bullet's stock world and in the world as a scene builds it; plain engine
// nodes, each with a scheduled update; plain objects whose keys are read into a list and sorted.
// Where a raw row's cost per item grows as much as the player's, the growth is the memory's.
// Run by hand:
//   build/benchmarks/qk_scaling_benchmark
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "QKBenchmarkBodies.h"
#include "QKBenchmarkHost.h"
#include "components/QKComponentCollision.h"
#include "components/QKCompound.h"
#include "components/QKPathComponents.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/MostlySorted.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKModelAssets.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelLogicComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLinker.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPObjectGroup.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKPhysicsWorld.h"
#include "world3d/QKScene3DSeams.h"
#include "world3d/QKScenePhysics.h"
#include "world3d/QKScreenScene3D.h"

namespace {

constexpr float kScaleStep = 1.0f / 60.0f;

void drainPool() { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }

template <class T>
T* firstComponent(QKEntityCc* entity) {
  auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
  auto* container = asset != nullptr ? dynamic_cast<QKCompound*>(&asset->components()) : nullptr;
  if (container == nullptr) return nullptr;
  for (QKComponent* component : container->components()) {
    if (auto* found = dynamic_cast<T*>(component)) return found;
  }
  return nullptr;
}

std::shared_ptr<QKModelAssetUnitActor> assetWith(const char* name, const std::vector<std::shared_ptr<QKModel>>& parts) {
  std::shared_ptr<QKModelAssetUnitActor> asset = QKModelAssetUnitActor::create();
  asset->setName(name);
  for (const std::shared_ptr<QKModel>& part : parts) asset->addChild(part, true);
  QKModelController::getInstance()->addModel(asset, QKModel::kAppend);
  return asset;
}

std::shared_ptr<QKModelEntityAsset> place(const std::shared_ptr<QKModelScene>& scene,
                                          const std::shared_ptr<QKModelAssetUnitActor>& asset, const engine::Vec3& at) {
  std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
  entity->setAsset(asset);
  entity->setPosition(at);
  scene->addChild(entity, true);
  return entity;
}

// A scene of the model, initialised, its entities attached and started by a first frame.
engine::RefPtr<QKScreenScene3D> openScene(const std::shared_ptr<QKModelScene>& model) {
  QKModelController::getInstance()->addModel(model, QKModel::kAppend);
  engine::RefPtr<QKScreenScene3D> scene(QKScreenScene3D::create(model));
  if (!scene->init()) return {};
  scene->update(kScaleStep);
  drainPool();
  return scene;
}

// --- a trigger sensor with many boxes inside ---

constexpr float kGridSpacing = 1.5f;

// K boxes resting in a square grid on a floor, all inside one sensor that covers the grid.
engine::RefPtr<QKScreenScene3D> sensorScene(int boxes) {
  int row = 1;
  while (row * row < boxes) ++row;
  const float half = static_cast<float>(row) * kGridSpacing / 2.0f + 2.0f;
  std::shared_ptr<QKModelScene> model = QKModelScene::create();
  place(model, assetWith("Floor", {benchmarkBoxBody("kStatic", engine::Vec3(half, 0.5f, half))}),
        engine::Vec3(0, -0.5f, 0));
  std::shared_ptr<QKModelComponentCollision> sensor = QKModelComponentCollision::create();
  sensor->findAttributeOfType<QKAttributeBool>("Enabled")->setValue(true, true);
  sensor->findAttributeOfType<QKAttributeStringList>("Affected Asset")->setValue("0", true);
  sensor->findAttributeOfType<QKAttributeStringList>("Collision Shape")->setValue("kCubeShape", true);
  // Over the boxes' height and clear of the floor, which it does not count.
  sensor->findAttributeOfType<QKAttributeVector3D>("Scale")->setValue(engine::Vec3(half, 0.5f, half), true);
  place(model, assetWith("Zone", {sensor}), engine::Vec3(0, 0.6f, 0));
  std::shared_ptr<QKModelAssetUnitActor> box =
      assetWith("Box", {benchmarkBoxBody("kDynamic", engine::Vec3(0.5f, 0.5f, 0.5f))});
  for (int i = 0; i < boxes; ++i) {
    place(model, box,
          engine::Vec3((static_cast<float>(i % row) - static_cast<float>(row) / 2.0f) * kGridSpacing, 0.6f,
                       (static_cast<float>(i / row) - static_cast<float>(row) / 2.0f) * kGridSpacing));
  }
  return openScene(model);
}

// The scene's whole fixed update: components, entities, the step and the contact dispatch.
void BM_SensorWithBoxesInside(benchmark::State& state) {
  const int boxes = static_cast<int>(state.range(0));
  const bool sensorOn = state.range(1) != 0;
  engine::RefPtr<QKScreenScene3D> scene = sensorScene(boxes);
  QKComponentCollision* sensor = nullptr;
  for (QKEntityCc* entity : scene ? scene->entities() : std::vector<QKEntityCc*>{}) {
    if ((sensor = firstComponent<QKComponentCollision>(entity)) != nullptr) break;
  }
  if (sensor == nullptr) {
    state.SkipWithError("no sensor");
    return;
  }
  sensor->setEnabled(sensorOn);
  for (int i = 0; i < 30; ++i) scene->update(kScaleStep);
  for (auto _ : state) scene->update(kScaleStep);
  drainPool();
  state.counters["inside"] = static_cast<double>(sensor->inside().size());
  state.counters["per box"] = benchmark::Counter(
      static_cast<double>(boxes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (sensorOn && sensor->inside().size() != static_cast<std::size_t>(boxes)) {
    state.SkipWithError("not every box is inside the sensor");
  }
}

// --- removing every entity of a scene in one frame ---

// Has the C library's allocator merge the small freed blocks it keeps apart for reuse (its fast
// bins), the work a free leaves to some later call: glibc does that first in every mallopt call,
// here one that sets the bins' limit to its default (64 * sizeof(size_t) / 4 bytes). Unlike
// malloc_trim it hands no page back to the system, which the player never asks for (with the
// GLIBC_TUNABLES benchmarks/ratios.py runs the benchmarks with, the allocator does not do it on
// its own).
void mergeFreedBlocks() { mallopt(M_MXFAST, static_cast<int>(64 * sizeof(std::size_t) / 4)); }

// Timed, once a repetition: every entity is marked removed, the scene's update takes them out,
// the autorelease pool's drain lets them go, and the next update takes out the linkers whose
// joints held their bodies. With linkers, each entity's body is joined to the next entity's.
// The C library's allocator defers part of the work of a free (merging small freed blocks) to
// some later call, which falls inside the timed part at one size and after it at another: that
// work is done before the timed part, and the timed part ends by doing what was deferred, so
// that every size pays for the blocks it freed (mergeFreedBlocks).
void BM_RemoveEveryEntity(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool bodies = state.range(1) != 0;
  const bool linkers = state.range(2) != 0;
  std::shared_ptr<QKModelAssetUnitActor> asset;
  std::shared_ptr<QKModelScene> model = QKModelScene::create();
  if (bodies) {
    place(model, assetWith("Floor", {benchmarkBoxBody("kStatic", engine::Vec3(200, 0.5f, 200))}),
          engine::Vec3(0, -0.5f, 0));
    asset = assetWith("Enemy",
                      {benchmarkBoxBody("kDynamic", engine::Vec3(0.5f, 0.5f, 0.5f)), QKModelComponentTimer::create()});
  } else {
    asset = assetWith("Enemy", {QKModelComponentTimer::create()});
  }
  const auto spot = [](int i) {
    return engine::Vec3(static_cast<float>(i % 100) * 2.0f - 100.0f, 0.6f, static_cast<float>(i / 100) * 2.0f - 100.0f);
  };
  std::vector<std::shared_ptr<QKModelEntityAsset>> placed;
  for (int i = 0; i < count; ++i) {
    placed.push_back(place(model, asset, spot(i)));
  }
  for (int i = 0; linkers && i < count; ++i) {
    const int next = (i + 1) % count;
    std::shared_ptr<QKModelEntityLinker> linker = QKModelEntityLinker::create();
    linker->findAttributeOfType<QKAttributeStringList>("Type")->setValue("kPoint", true);
    linker->setPosition((spot(i) + spot(next)) * 0.5f);
    model->addChild(linker, true);
    linker->setEntities(placed[i], placed[next]);
  }
  std::size_t left = 0;
  double takenOut = 0.0;  // the frame that takes them out of the scene, in microseconds
  double letGo = 0.0;     // the drain, the next frame and the allocator's deferred work
  double merge = 0.0;     // of which the closing merge
  for (auto _ : state) {
    state.PauseTiming();
    engine::RefPtr<QKScreenScene3D> scene = openScene(model);
    scene->update(kScaleStep);
    std::vector<QKEntityCc*> enemies;
    for (QKEntityCc* entity : scene->entities()) {
      auto* holder = dynamic_cast<QKEntityAssetCc*>(entity);
      if (holder != nullptr && holder->entityAssetModel() && holder->entityAssetModel()->asset() == asset) {
        enemies.push_back(entity);
      }
    }
    if (enemies.size() != static_cast<std::size_t>(count)) {
      state.SkipWithError("the scene did not build every entity");
      break;
    }
    mergeFreedBlocks();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (QKEntityCc* enemy : enemies) enemy->markRemoved();
    scene->update(kScaleStep);
    const auto taken = std::chrono::steady_clock::now();
    drainPool();
    scene->update(kScaleStep);
    const auto drained = std::chrono::steady_clock::now();
    mergeFreedBlocks();
    const auto released = std::chrono::steady_clock::now();
    state.PauseTiming();
    takenOut += std::chrono::duration<double, std::micro>(taken - start).count();
    letGo += std::chrono::duration<double, std::micro>(released - taken).count();
    merge += std::chrono::duration<double, std::micro>(released - drained).count();
    left = scene->entities().size();
    scene = nullptr;
    drainPool();
    state.ResumeTiming();
  }
  state.counters["entities left"] = static_cast<double>(left);
  const double runs = static_cast<double>(state.iterations()) * static_cast<double>(count);
  state.counters["frame ns per entity"] = runs > 0.0 ? takenOut * 1000.0 / runs : 0.0;
  state.counters["after ns per entity"] = runs > 0.0 ? letGo * 1000.0 / runs : 0.0;
  state.counters["merge ns per entity"] = runs > 0.0 ? merge * 1000.0 / runs : 0.0;
  state.counters["per entity"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- the same removals, done by the dependencies alone ---

// Runs the work between two merges of the allocator's freed blocks, timed, as the player's
// removals are; adds the work's time and the closing merge's to the two sums (microseconds).
struct MergedTimes {
  double work = 0.0;
  double merge = 0.0;
  // The two as counters per item of the run.
  void report(benchmark::State& state, int items) const {
    const double runs = static_cast<double>(state.iterations()) * static_cast<double>(items);
    state.counters["work ns per item"] = runs > 0.0 ? work * 1000.0 / runs : 0.0;
    state.counters["merge ns per item"] = runs > 0.0 ? merge * 1000.0 / runs : 0.0;
  }
};

template <class Work>
void timedBetweenMerges(benchmark::State& state, MergedTimes& times, Work&& work) {
  mergeFreedBlocks();
  state.ResumeTiming();
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto worked = std::chrono::steady_clock::now();
  mergeFreedBlocks();
  const auto merged = std::chrono::steady_clock::now();
  state.PauseTiming();
  times.work += std::chrono::duration<double, std::micro>(worked - start).count();
  times.merge += std::chrono::duration<double, std::micro>(merged - worked).count();
}

// Bullet's own world, built as a scene builds its own but with Bullet's stock pair cache and
// lists, which look for what leaves by scanning them.
class StockBulletWorld {
 public:
  StockBulletWorld() {
    configuration_ = std::make_unique<btDefaultCollisionConfiguration>(sceneCollisionConstructionInfo());
    dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), &broadphase_, &solver_, configuration_.get());
    world_->setGravity(btVector3(0.0f, -9.8f, 0.0f));
  }
  btDiscreteDynamicsWorld& world() { return *world_; }

 private:
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
};

// A box body with its own shape and motion state, as a physics component makes one.
btRigidBody* rawBox(const btVector3& halfSize, const btVector3& at, float mass) {
  auto* shape = new btBoxShape(halfSize);
  btVector3 inertia(0, 0, 0);
  if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
  auto* motion = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), at));
  auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motion, shape, inertia));
  if (mass > 0.0f) body->setActivationState(DISABLE_DEACTIVATION);
  return body;
}

void deleteRawBox(btRigidBody* body) {
  delete body->getMotionState();
  delete body->getCollisionShape();
  delete body;
}

// N boxes resting on one static floor (in the player's grid, each touching the floor), stepped
// once; timed: every joint taken out of the world and deleted (with joints: each box held to
// the next by a point joint), then every box taken out and deleted with its shape and motion
// state. In Bullet's stock world, or in the world a scene builds (its pair cache visits only a
// leaving object's own pairs, and its lists know each body's and joint's place).
void BM_RawBulletRemoval(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool joints = state.range(1) != 0;
  const bool stock = state.range(2) != 0;
  std::size_t bodiesPresent = 0;
  std::size_t touching = 0;
  MergedTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<StockBulletWorld> stockWorld;
    std::unique_ptr<QKScenePhysics> sceneWorld;
    btDiscreteDynamicsWorld* world = nullptr;
    if (stock) {
      stockWorld = std::make_unique<StockBulletWorld>();
      world = &stockWorld->world();
    } else {
      sceneWorld = std::make_unique<QKScenePhysics>(nullptr);
      world = &sceneWorld->dynamicsWorld();
    }
    btRigidBody* floor = rawBox(btVector3(200, 0.5f, 200), btVector3(0, -0.5f, 0), 0.0f);
    world->addRigidBody(floor);
    std::vector<btRigidBody*> boxes;
    const auto spot = [](int i) {
      return btVector3(static_cast<float>(i % 100) * 2.0f - 100.0f, 0.5f, static_cast<float>(i / 100) * 2.0f - 100.0f);
    };
    for (int i = 0; i < count; ++i) {
      boxes.push_back(rawBox(btVector3(0.5f, 0.5f, 0.5f), spot(i), 1.0f));
      world->addRigidBody(boxes.back());
    }
    std::vector<btTypedConstraint*> links;
    for (int i = 0; joints && i < count; ++i) {
      const int next = (i + 1) % count;
      const btVector3 middle = (spot(i) + spot(next)) * 0.5f;
      links.push_back(new btPoint2PointConstraint(*boxes[i], *boxes[next], middle - spot(i), middle - spot(next)));
      world->addConstraint(links.back(), false);
    }
    world->stepSimulation(kScaleStep, 1, kScaleStep);
    touching = static_cast<std::size_t>(world->getDispatcher()->getNumManifolds());
    bodiesPresent = static_cast<std::size_t>(world->getNumCollisionObjects()) - 1;
    timedBetweenMerges(state, times, [&] {
      for (btTypedConstraint* link : links) {
        world->removeConstraint(link);
        delete link;
      }
      for (btRigidBody* box : boxes) {
        world->removeRigidBody(box);
        deleteRawBox(box);
      }
    });
    if (world->getNumCollisionObjects() != 1 || world->getNumConstraints() != 0) {
      state.SkipWithError("a body or a joint stayed in the world");
      break;
    }
    world->removeRigidBody(floor);
    deleteRawBox(floor);
    state.ResumeTiming();
  }
  times.report(state, count);
  state.counters["bodies present"] = static_cast<double>(bodiesPresent);
  state.counters["touching"] = static_cast<double>(touching);
  state.counters["per body"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (touching < static_cast<std::size_t>(count)) state.SkipWithError("not every box touches the floor");
}

// N plain nodes under one parent, each with a scheduled update; timed: every node taken out of
// its parent (which lets it go) one by one, as the scene takes out its entities' nodes.
void BM_RawNodeRemoval(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::size_t left = 0;
  MergedTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    engine::RefPtr<engine::Node> parent(engine::Node::create());
    std::vector<engine::Node*> nodes;
    for (int i = 0; i < count; ++i) {
      engine::Node* node = engine::Node::create();
      parent->addChild(node);
      node->scheduleUpdate();
      nodes.push_back(node);
    }
    drainPool();
    timedBetweenMerges(state, times, [&] {
      for (engine::Node* node : nodes) node->removeFromParent();
    });
    left = parent->getChildrenCount();
    state.ResumeTiming();
  }
  times.report(state, count);
  state.counters["nodes left"] = static_cast<double>(left);
  state.counters["per node"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- the depth sort of a 2D group ---

// Every repetition times the same number of object-frames at both sizes: an iteration is
// 64,000 (64 frames at 1,000 objects, 8 at 8,000), long enough that a neighbour's burst on
// the machine shares itself between the sizes instead of falling on one of them.
constexpr int kSortObjectFrames = 64000;
// Frames run before the timing: the first sorts start from the depths the objects were made
// with.
constexpr int kSortWarmUpFrames = 4;

// Whether the keys, taken in the order of their depths, go the way the group sorts them, with
// every depth different.
bool depthsFollowKeys(std::vector<std::pair<int, float>> depthAndKey, bool ascending) {
  std::sort(depthAndKey.begin(), depthAndKey.end());
  for (std::size_t i = 1; i < depthAndKey.size(); ++i) {
    if (depthAndKey[i].first == depthAndKey[i - 1].first) return false;
    const float before = depthAndKey[i - 1].second;
    const float after = depthAndKey[i].second;
    if (ascending ? after > before : after < before) return false;
  }
  return true;
}

// Whether the children stand in draw order (depth, then arrival) with their places numbered.
template <class Child, class Depth, class Arrival, class Place>
bool inDrawOrder(const std::vector<Child*>& children, Depth depth, Arrival arrival, Place place) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (place(children[i]) != i) return false;
    if (i == 0) continue;
    const Child* a = children[i - 1];
    const Child* b = children[i];
    if (depth(a) > depth(b) || (depth(a) == depth(b) && arrival(a) >= arrival(b))) return false;
  }
  return true;
}

// A frame: one object in fifty moves, the group sorts, the draw orders the children.
[[gnu::noinline]] void groupSortFrame(const std::vector<QKPObject*>& moving, float step, QKPObjectGroup& sorter,
                                      engine::Node& field) {
  for (QKPObject* object : moving) object->setPositionY(object->getPositionY() + step);
  sorter.update(kScaleStep);
  field.sortAllChildren();
}

// Half of the objects are the group's members, sorted by y; every object on the field has a
// local z from 0 to 6. After the last frame every member must have its own depth in the order
// of its y, and the field's children must stand in draw order.
void BM_GroupDepthSort(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const int frames = kSortObjectFrames / objects;
  std::mt19937 random(45);
  std::uniform_real_distribution<float> along(0.0f, 4000.0f);
  engine::RefPtr<engine::Node> field(engine::Node::create());
  std::shared_ptr<QKModelObjectGroup> group = QKModelObjectGroup::create();
  group->findAttributeOfType<QKAttributeBool>("Auto Depth Sorting")->setValue(true, true);
  group->findAttributeOfType<QKAttributeStringList>("Sort Direction")->setValue("gAxisX", true);
  std::shared_ptr<QKModelAssetObstacle> obstacle = QKModelAssetObstacle::create();
  obstacle->setCollisionBox(engine::Size(20, 20), engine::Vec2::ZERO);
  std::vector<QKPObject*> members;
  std::vector<QKPObject*> moving;
  for (int i = 0; i < objects; ++i) {
    std::shared_ptr<QKModelObjectAssetUnit> unit = QKModelObjectAssetUnit::create();
    unit->setAsset(obstacle);
    unit->setPosition(engine::Vec2(along(random), along(random)));
    if (i % 2 == 0) group->addChild(unit, true);
    QKPObject* object = QKPObjectAssetUnit::create(unit);
    field->addChild(object, i % 7);
    if (i % 2 == 0) members.push_back(object);
    if (i % 50 == 0) moving.push_back(object);
  }
  engine::RefPtr<QKPObjectGroup> sorter(QKPObjectGroup::create(group));
  sorter->setGameField(field.get());
  drainPool();
  float step = 1.0f;
  for (int i = 0; i < kSortWarmUpFrames; ++i, step = -step) groupSortFrame(moving, step, *sorter, *field);
  for (auto _ : state) {
    for (int i = 0; i < frames; ++i, step = -step) groupSortFrame(moving, step, *sorter, *field);
  }
  std::vector<std::pair<int, float>> depths;
  for (const QKPObject* member : members) {
    if (member->getParent() == field.get()) depths.emplace_back(member->getLocalZOrder(), member->getPositionY());
  }
  state.counters["members"] = static_cast<double>(depths.size());
  if (depths.size() != members.size() || !depthsFollowKeys(depths, group->sortOrder() == "gSortAsc")) {
    state.SkipWithError("the members do not stand in the order of their positions");
  }
  if (!inDrawOrder(
          field->getChildren(), [](const engine::Node* n) { return n->getLocalZOrder(); },
          [](const engine::Node* n) { return n->getOrderOfArrival(); },
          [](const engine::Node* n) { return n->getIndexInParent(); })) {
    state.SkipWithError("the field's children are not in draw order");
  }
  state.counters["per object"] =
      benchmark::Counter(static_cast<double>(objects) * frames,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The group's sort done on plain objects, as the group and the draw do it: each object a heap
// block made after blocks standing for its model and attributes (as a world's objects are made
// with theirs), half of them members kept in a list of slots. A frame moves one object in fifty,
// reads each member's key, place and depth (at the front of the object, as in a node) into its
// slot, sorts the slots (kept in last frame's order) when they are out of order, numbers the
// members and gives each its number in slot order with a new arrival, then sorts the objects by
// number and arrival (kept in last frame's order), telling those that move their new place.
// Compact: an object of 40 bytes, one block of 32 bytes between; player-sized: an object of
// about a world object's size (928 bytes; a world's object is 960) and sixteen blocks of 48
// bytes between.
template <bool PlayerSized>
struct RawSortObject {
  std::size_t place = 0;
  std::uint64_t arrival = 0;
  int z = 0;
  float x = 0.0f;
  float y = 0.0f;
  std::array<char, PlayerSized ? 900 : 12> rest{};
};

// The plain objects, the members' slots and the children, as the group and the field keep them.
template <bool PlayerSized>
class RawSortWorld {
 public:
  using Object = RawSortObject<PlayerSized>;

  explicit RawSortWorld(int count) {
    const int between = PlayerSized ? 16 : 1;
    const std::size_t blockBytes = PlayerSized ? 48 : 32;
    std::mt19937 random(45);
    std::uniform_real_distribution<float> along(0.0f, 4000.0f);
    for (int i = 0; i < count; ++i) {
      for (int b = 0; b < between; ++b) blocks_.push_back(std::make_unique<char[]>(blockBytes));
      auto object = std::make_unique<Object>();
      object->x = along(random);
      object->y = along(random);
      object->z = i % 7;
      object->arrival = arrivals_++;
      objects_.push_back(std::move(object));
    }
    for (const auto& object : objects_) children_.push_back(object.get());
    std::sort(children_.begin(), children_.end(), drawOrder);
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->place = i;
    for (int i = 0; i < count; ++i) {
      Object* object = objects_[static_cast<std::size_t>(i)].get();
      if (i % 2 == 0) {
        order_.push_back(static_cast<std::uint32_t>(members_.size()));
        members_.push_back({0.0f, 0, 0, object});
      }
      if (i % 50 == 0) moving_.push_back(object);
    }
  }

  [[gnu::noinline]] void frame(float step) {
    for (Object* object : moving_) object->y += step;
    int smallest = 10000;
    for (Member& member : members_) {
      member.key = member.object->y;
      member.place = member.object->place;
      smallest = std::min(smallest, member.object->z);
    }
    const auto before = [this](std::uint32_t a, std::uint32_t b) {
      const Member& m = members_[a];
      const Member& n = members_[b];
      return m.key != n.key ? m.key < n.key : m.place < n.place;
    };
    engine::sortMostlySorted(order_.begin(), order_.end(), before);
    int z = smallest;
    for (std::uint32_t slot : order_) members_[slot].z = z++;
    for (const Member& member : members_) {
      member.object->z = member.z;
      member.object->arrival = arrivals_++;
    }
    engine::sortMostlySorted(children_.begin(), children_.end(), drawOrder, [](std::ptrdiff_t index, Object* child) {
      const auto place = static_cast<std::size_t>(index);
      if (child->place != place) child->place = place;
    });
  }

  // The members' depths and keys.
  std::vector<std::pair<int, float>> memberDepths() const {
    std::vector<std::pair<int, float>> depths;
    for (const Member& member : members_) depths.emplace_back(member.object->z, member.object->y);
    return depths;
  }
  bool childrenInDrawOrder() const {
    return inDrawOrder(
        children_, [](const Object* o) { return o->z; }, [](const Object* o) { return o->arrival; },
        [](const Object* o) { return o->place; });
  }

 private:
  static bool drawOrder(const Object* a, const Object* b) {
    return a->z != b->z ? a->z < b->z : a->arrival < b->arrival;
  }
  struct Member {
    float key;
    int z;
    std::size_t place;
    Object* object;
  };
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<Object*> children_;
  std::vector<Member> members_;
  std::vector<std::uint32_t> order_;
  std::vector<Object*> moving_;
  std::uint64_t arrivals_ = 0;
};

template <bool PlayerSized>
void BM_RawGroupSort(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int frames = kSortObjectFrames / count;
  RawSortWorld<PlayerSized> world(count);
  float step = 1.0f;
  for (int i = 0; i < kSortWarmUpFrames; ++i, step = -step) world.frame(step);
  for (auto _ : state) {
    for (int i = 0; i < frames; ++i, step = -step) world.frame(step);
  }
  const std::vector<std::pair<int, float>> depths = world.memberDepths();
  if (!depthsFollowKeys(depths, false)) state.SkipWithError("the members do not stand in the order of their keys");
  if (!world.childrenInDrawOrder()) state.SkipWithError("the children are not in draw order");
  state.counters["object bytes"] = static_cast<double>(sizeof(RawSortObject<PlayerSized>));
  state.counters["members"] = static_cast<double>(depths.size());
  state.counters["per object"] = benchmark::Counter(
      static_cast<double>(count) * frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- the follow component's trail ---

void BM_FollowTrail(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  std::shared_ptr<QKModelComponentFollow> follow = QKModelComponentFollow::create();
  follow->findAttributeOfType<QKAttributeFloat>("Copies")->setValue(3.0f, true);
  follow->findAttributeOfType<QKAttributeFloat>("Space")->setValue(50.0f, true);
  std::shared_ptr<QKModelScene> model = QKModelScene::create();
  place(model, assetWith("Runner", {follow}), engine::Vec3());
  std::size_t trail = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::RefPtr<QKScreenScene3D> scene = openScene(model);
    QKComponentFollow* component = nullptr;
    QKEntityCc* runner = nullptr;
    for (QKEntityCc* entity : scene->entities()) {
      if ((component = firstComponent<QKComponentFollow>(entity)) != nullptr) {
        runner = entity;
        break;
      }
    }
    if (component == nullptr) {
      state.SkipWithError("no follow component");
      break;
    }
    state.ResumeTiming();
    // 250 units a frame: a new trail point every frame.
    for (int i = 0; i < frames; ++i) {
      runner->setPosition3D(engine::Vec3(0, 0, -250.0f * static_cast<float>(i + 1)));
      scene->update(kScaleStep);
    }
    state.PauseTiming();
    trail = component->trail().size();
    scene = nullptr;
    drainPool();
    state.ResumeTiming();
  }
  state.counters["trail points"] = static_cast<double>(trail);
  state.counters["per frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SensorWithBoxesInside)
    ->ArgsProduct({{200, 1600}, {0, 1}})
    ->ArgNames({"boxes", "sensor"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(3);
// Removals: three timed removals a repetition, three repetitions.
void removalRuns(benchmark::internal::Benchmark* runs) {
  runs->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
}

// Sorts at 1,000 and 8,000 objects: 400 iterations (25.6 million object-frames, about a tenth
// of a second) a repetition, nine repetitions, of which the median is read.
void sortRuns(benchmark::internal::Benchmark* runs) {
  runs->Arg(1000)->Arg(8000)->ArgName("objects")->Unit(benchmark::kMicrosecond)->Iterations(400)->Repetitions(9);
  runs->DisplayAggregatesOnly(true);
}

BENCHMARK(BM_RemoveEveryEntity)
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0}})
    ->Args({1000, 1, 1})
    ->Args({10000, 1, 1})
    ->ArgNames({"entities", "bodies", "linkers"})
    ->Apply(removalRuns);
BENCHMARK(BM_RawBulletRemoval)
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}})
    ->ArgNames({"bodies", "joints", "stock"})
    ->Apply(removalRuns);
BENCHMARK(BM_RawNodeRemoval)->Arg(1000)->Arg(10000)->ArgName("nodes")->Apply(removalRuns);
BENCHMARK(BM_GroupDepthSort)->Apply(sortRuns);
BENCHMARK_TEMPLATE(BM_RawGroupSort, false)->Apply(sortRuns);
BENCHMARK_TEMPLATE(BM_RawGroupSort, true)->Apply(sortRuns);
BENCHMARK(BM_FollowTrail)->Arg(1000)->Arg(8000)->ArgName("frames")->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!startBenchmarkHost()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
