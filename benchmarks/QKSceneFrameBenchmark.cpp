// One frame of a 3D scene of 1,000 asset entities, each with two components (a script whose
// `update` counts frames, and a component of a kind that does nothing of its own) and a
// position curve, against the raw cost of the same work: 1,000 JS_CallFunctionName calls of
// the same function with the realm entered once, and the same 1,000 node transforms. Both in
// one run. Each side reads its scripts' frame counts back after its run and fails unless every
// frame called every script once; the scene side also reports its allocations per frame (through
// operator new). Run by hand:
//   build/benchmarks/qk_scene_frame_benchmark --benchmark_repetitions=5
//   --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <js/CallAndConstruct.h>
#include <js/PropertyAndElement.h>
#include <js/ValueArray.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <msgpack.hpp>
#include <new>
#include <utility>
#include <vector>

#include "QKBenchmarkHost.h"
#include "components/QKComponentScript.h"
#include "components/QKCompound.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "model/QKPackedMap.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelComponentScript.h"
#include "models/components/QKModelFlowComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

// Counts the program's allocations through operator new, so that a frame's own can be reported.
std::size_t gAllocations = 0;

}  // namespace

// GCC takes the free of memory from the replaced operator new for a mismatch once it inlines both.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int kEntities = 1000;
constexpr float kStep = 1.0f / 60.0f;
// `count` is how the benchmark reads the frames back; `start` runs once, before any frame.
constexpr const char* kScript =
    "var frames = 0;\nfunction update(dt) { frames++; }\n"
    "function start() { this.count = function () { return frames; }; }\n";

// The scene of the benchmark, attached and started.
QKScreenScene3D* gScene = nullptr;

std::shared_ptr<QKModelComponentScript> scriptModel() {
  std::shared_ptr<QKModelComponentScript> model = QKModelComponentScript::create();
  rebuildKeyDictionary({{"script", 0}});
  msgpack::zone zone;
  msgpack::object map;
  map.type = msgpack::type::MAP;
  map.via.map.size = 1;
  map.via.map.ptr = static_cast<msgpack::object_kv*>(zone.allocate_align(sizeof(msgpack::object_kv)));
  map.via.map.ptr[0].key = msgpack::object(0u);
  map.via.map.ptr[0].val = msgpack::object(std::string(kScript), zone);
  const std::uint32_t id = model->id();
  model->unpackAttributes(QKPackedMap::fromObject(map));
  model->setId(id);
  return model;
}

QKScreenScene3D* buildScene() {
  QKModelController* controller = QKModelController::getInstance();
  std::shared_ptr<QKModelAssetUnitActor> asset = QKModelAssetUnitActor::create();
  asset->setName("Counter");
  controller->addModel(asset, QKModel::kAppend);
  std::shared_ptr<QKModelComponentScript> script = scriptModel();
  controller->addModel(script, QKModel::kAppend);
  asset->addChild(script, true);
  // A delay with nothing pending does nothing of its own (a timer would fire every frame).
  asset->addChild(QKModelComponentDelay::create(), true);
  std::shared_ptr<QKModelScene> scene = QKModelScene::create();
  controller->addModel(scene, QKModel::kAppend);
  for (int i = 0; i < kEntities; ++i) {
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    entity->addPositionKeyframe(engine::Vec3(0, 0, 0), 0.0f);
    entity->addPositionKeyframe(engine::Vec3(1, 2, 3), 1.0f);
    scene->addChild(entity, true);
  }
  QKScreenScene3D* screen = QKScreenScene3D::create(scene);
  screen->retain();
  if (!screen->init()) return nullptr;
  screen->update(kStep);  // attaches, sets up and starts the entities
  return screen;
}

// The sum of `count()` over the objects; -1 when one cannot be read.
template <class Objects>
double sumOfCounts(const Objects& objects) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedObject object(cx);
  JS::RootedValue count(cx);
  double sum = 0.0;
  for (std::size_t i = 0; i < objects.length(); ++i) {
    object = objects[i];
    if (!host->callMethod(object, "count", JS::HandleValueArray::empty(), &count, false) || !count.isNumber()) {
      return -1.0;
    }
    sum += count.toNumber();
  }
  return sum;
}

// Fails the run unless the scripts counted one call each per frame; reports the counts.
void checkCalls(benchmark::State& state, std::size_t entities, double before, double after) {
  const double calls = after - before;
  const double expected = static_cast<double>(state.iterations()) * static_cast<double>(entities);
  state.counters["entities"] = static_cast<double>(entities);
  state.counters["calls"] = calls;
  if (before < 0.0 || after < 0.0 || entities != static_cast<std::size_t>(kEntities) || calls != expected) {
    state.SkipWithError("the scripts did not count one update per entity and frame");
  }
}

// The sum of `count()` over the script objects of the entities' script components; their
// number in `found`.
double sumOfSceneCounts(std::size_t* found) {
  JS::RootedObjectVector objects(QKScriptController::getInstance()->context());
  for (QKEntityCc* entity : gScene->entities()) {
    auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
    auto* compound = asset != nullptr ? dynamic_cast<QKCompound*>(&asset->components()) : nullptr;
    if (compound == nullptr) continue;
    for (QKComponent* component : compound->components()) {
      if (dynamic_cast<QKComponentScript*>(component) != nullptr && !objects.append(component->jsObject())) return -1.0;
    }
  }
  *found = objects.length();
  return sumOfCounts(objects);
}

void BM_SceneFrame(benchmark::State& state) {
  std::size_t found = 0;
  const double before = sumOfSceneCounts(&found);
  const std::size_t allocations = gAllocations;
  for (auto _ : state) gScene->update(kStep);
  state.counters["allocations_per_frame"] =
      static_cast<double>(gAllocations - allocations) / static_cast<double>(state.iterations());
  checkCalls(state, found, before, sumOfSceneCounts(&found));
}

// The raw side: per entity, the same script object (its own `frames` and `update`) and a node.
struct RawSide {
  JS::PersistentRootedObjectVector objects;
  std::vector<engine::RefPtr<engine::Node>> nodes;
  float time = 0.0f;

  explicit RawSide(JSContext* cx) : objects(cx) {}

  // Made once: every entry that uses it works on the same objects.
  static RawSide& get() {
    static RawSide* made = nullptr;
    if (made != nullptr) return *made;
    QKScriptController* host = QKScriptController::getInstance();
    JSContext* cx = host->context();
    JSAutoRealm realm(cx, host->globalObject());
    made = new RawSide(cx);
    JS::RootedObject global(cx, host->globalObject());
    host->evaluateScript(
        "var rawObjects = []; for (var i = 0; i < 1000; i++) { (function () { var frames = 0; "
        "rawObjects.push({update: function (dt) { frames++; }, count: function () { return frames; }}); })(); }");
    JS::RootedValue list(cx);
    JS_GetProperty(cx, global, "rawObjects", &list);
    JS::RootedObject array(cx, &list.toObject());
    for (int i = 0; i < kEntities; ++i) {
      JS::RootedValue element(cx);
      JS_GetElement(cx, array, static_cast<std::uint32_t>(i), &element);
      if (!made->objects.append(&element.toObject())) std::abort();
    }
    for (int i = 0; i < kEntities; ++i) made->nodes.emplace_back(engine::Node::create());
    return *made;
  }

  // One frame: every object's `update` called by name, every node given its transform. The
  // realm is entered by the caller. False when a call fails.
  bool frame(JSContext* cx, JS::HandleValueArray arguments, JS::MutableHandleValue result,
             JS::MutableHandleObject object) {
    time += kStep;
    const engine::Vec3 position(time * 50.0f, time * 100.0f, time * 150.0f);
    bool called = true;
    for (int i = 0; i < kEntities; ++i) {
      object.set(objects[i]);
      called = JS_CallFunctionName(cx, object, "update", arguments, result) && called;
      engine::Node* node = nodes[static_cast<std::size_t>(i)].get();
      node->setPosition3D(position);
      node->setRotationQuat(engine::Quaternion::identity());
      node->setScaleX(1.0f);
      node->setScaleY(1.0f);
      node->setScaleZ(1.0f);
    }
    return called;
  }
};

void BM_RawFrame(benchmark::State& state) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  RawSide& raw = RawSide::get();
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedValueArray<1> arguments(cx);
  arguments[0].setDouble(kStep);
  JS::RootedValue result(cx);
  JS::RootedObject object(cx);
  const double before = sumOfCounts(raw.objects);
  for (auto _ : state) {
    if (!raw.frame(cx, arguments, &result, &object)) state.SkipWithError("call failed");
  }
  checkCalls(state, raw.objects.length(), before, sumOfCounts(raw.objects));
}

// One turn of each side, the side that goes first changing every turn; `firstFirst` says whether
// `first` goes first this time. Each side's figure, first's then second's.
template <class First, class Second>
std::pair<double, double> bothInTurn(bool& firstFirst, First first, Second second) {
  std::pair<double, double> figures;
  if (firstFirst) {
    figures.first = first();
    figures.second = second();
  } else {
    figures.second = second();
    figures.first = first();
  }
  firstFirst = !firstFirst;
  return figures;
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Each side's figure of every turn, and their ratios: reported as the count of turns, each side's
// median figure under its counter's name and the median of the turns' ratios.
struct Turns {
  std::vector<double> player;
  std::vector<double> raw;
  std::vector<double> ratios;

  void add(const std::pair<double, double>& figures) {
    player.push_back(figures.first);
    raw.push_back(figures.second);
    ratios.push_back(figures.first / figures.second);
  }
  void report(benchmark::State& state, const char* playerName, const char* rawName) const {
    state.counters["turns"] = static_cast<double>(ratios.size());
    state.counters[playerName] = medianOf(player);
    state.counters[rawName] = medianOf(raw);
    state.counters["turns' ratio"] = medianOf(ratios);
  }
};

// Both sides in turns of a few frames each, the side that goes first changing every turn: a
// machine whose speed changes from one second to the next (other programs, other guests of the
// same host) changes both sides' frames alike, where the separate entries above each see their
// own second. A turn's first frame is not timed: it finds the caches holding the other side's
// memory. Reports each side's median frame over its turns and the median of the turns' ratios.
void BM_FramesInTurns(benchmark::State& state) {
  constexpr int kTurnFrames = 8;
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  RawSide& raw = RawSide::get();
  std::size_t found = 0;
  const double sceneBefore = sumOfSceneCounts(&found);
  const double rawBefore = sumOfCounts(raw.objects);
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedValueArray<1> arguments(cx);
  arguments[0].setDouble(kStep);
  JS::RootedValue result(cx);
  JS::RootedObject object(cx);
  Turns turns;
  bool called = true;
  const auto sceneTurn = [&] {
    gScene->update(kStep);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kTurnFrames; ++frame) gScene->update(kStep);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kTurnFrames;
  };
  const auto rawTurn = [&] {
    called = raw.frame(cx, arguments, &result, &object) && called;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kTurnFrames; ++frame) called = raw.frame(cx, arguments, &result, &object) && called;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kTurnFrames;
  };
  bool sceneFirst = true;
  for (auto _ : state) turns.add(bothInTurn(sceneFirst, sceneTurn, rawTurn));
  turns.report(state, "scene frame us", "raw frame us");
  const double frames = static_cast<double>(state.iterations()) * (kTurnFrames + 1);
  const double sceneCalls = sumOfSceneCounts(&found) - sceneBefore;
  const double rawCalls = sumOfCounts(raw.objects) - rawBefore;
  if (!called || sceneBefore < 0.0 || rawBefore < 0.0 || found != static_cast<std::size_t>(kEntities) ||
      sceneCalls != frames * kEntities || rawCalls != frames * kEntities) {
    state.SkipWithError("the scripts did not count one update per entity and frame");
  }
}

// --- 1,000 entities made in a frame ---

// A scene of its own, empty, and an asset without components: the cheapest entity, so that what
// a script's request adds to the making shows the most.
QKScreenScene3D* gMaker = nullptr;
std::shared_ptr<QKModelAssetUnitActor> gSpeck;
constexpr int kMade = 1000;

QKScreenScene3D* buildMakerScene() {
  QKModelController* controller = QKModelController::getInstance();
  gSpeck = QKModelAssetUnitActor::create();
  gSpeck->setName("Speck");
  controller->addModel(gSpeck, QKModel::kAppend);
  std::shared_ptr<QKModelScene> scene = QKModelScene::create();
  controller->addModel(scene, QKModel::kAppend);
  QKScreenScene3D* screen = QKScreenScene3D::create(scene);
  screen->retain();
  if (!screen->init()) return nullptr;
  screen->update(kStep);
  return screen;
}

// One side's turn: 1,000 entities made, and the frame that attaches and sets them up, timed; then
// the frame that takes them out again, not timed. Milliseconds, or -1 when the scene did not
// hold the 1,000 (and, for the scripts' path, charge them and give their share back).
double makeTurn(bool scriptsPath) {
  const std::size_t before = gMaker->heldEntityCount();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMade; ++i) {
    if (scriptsPath) {
      if (gMaker->createEntityFromModel(gSpeck, nullptr, false) == nullptr) return -1.0;
    } else {
      std::shared_ptr<QKModelEntityAsset> model = QKModelEntityAsset::create();
      model->setAsset(gSpeck);
      if (gMaker->createEntityTree(model, gMaker, 0, false) == nullptr) return -1.0;
    }
  }
  gMaker->update(kStep);
  const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The scripts' path charged each of its entities.
  bool done = gMaker->entities().size() == before + kMade &&
              gMaker->scriptEntityCount() == (scriptsPath ? static_cast<std::size_t>(kMade) : 0u) &&
              (gMaker->scriptEntityBytes() > 0) == scriptsPath;
  for (QKEntityCc* entity : gMaker->entities()) entity->markRemoved();
  gMaker->update(kStep);
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  done = done && gMaker->entities().empty() && gMaker->scriptEntityCount() == 0 && gMaker->scriptEntityBytes() == 0;
  return done ? took : -1.0;
}

// Both sides in turns, the side that goes first changing every turn (see BM_FramesInTurns): each
// side's median turn and the median of the turns' ratios.
void BM_MakingInTurns(benchmark::State& state) {
  Turns turns;
  bool done = true;
  bool scriptsFirst = true;
  for (auto _ : state) {
    const std::pair<double, double> figures = bothInTurn(
        scriptsFirst, [] { return makeTurn(true); }, [] { return makeTurn(false); });
    done = done && figures.first > 0.0 && figures.second > 0.0;
    turns.add(figures);
  }
  turns.report(state, "scripts ms", "raw ms");
  state.counters["made"] = done ? kMade : 0;
  if (!done) state.SkipWithError("a side did not make, attach and remove its 1,000 entities");
}

BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_FramesInTurns)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_MakingInTurns)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Classes are installed before the host starts: one installed later is refused.
  installComponentScriptClass();
  if (!startBenchmarkHost()) return 1;
  gScene = buildScene();
  if (gScene == nullptr || gScene->entities().size() != static_cast<std::size_t>(kEntities)) return 1;
  gMaker = buildMakerScene();
  if (gMaker == nullptr) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
