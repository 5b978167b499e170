// Level-section streaming: a 3D scene (headless, release build) whose scene path keeps placing
// sections of 200 asset entities (each with one timer component, which at its default period
// fires every frame) ahead of a camera that follows the path, and purges the sections left behind. In one run
// the frames that place a section (building its path and creating its 200 entities, which the
// next frame attaches and starts) and the frames that place none are timed one by one over 100
// placed sections; the run reports the median of each, the median and the worst of all frames,
// and whether any frame took more than twice the median. Run by hand:
//   build/benchmarks/qk_streaming_benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "QKBenchmarkHost.h"
#include "components/QKCompound.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelLogicComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLevelPaths.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKScreenScene3D.h"

namespace {

constexpr int kStreamEntitiesPerSection = 200;
constexpr int kStreamSections = 100;
// Model units of one section, down -z; its entities are spread along it.
constexpr float kStreamSectionLength = 20.0f;
// Scene units the path advances a frame: a section (1,000 scene units) every 12.5 frames.
constexpr float kStreamSpeed = 80.0f;
constexpr float kStreamStep = 1.0f / 60.0f;

std::shared_ptr<QKModelLevelSection> streamSection(const std::string& name,
                                                   const std::shared_ptr<QKModelAssetUnitActor>& asset) {
  QKModelController* controller = QKModelController::getInstance();
  std::shared_ptr<QKModelLevelSection> section = QKModelLevelSection::create();
  section->setName(name);
  for (int type = 0; type < 2; ++type) {
    std::shared_ptr<QKModelLevelBorder> border = QKModelLevelBorder::create();
    border->findAttributeOfType<QKAttributeInt>("Border Type")->setValue(type, true);
    border->findAttributeOfType<QKAttributeInt>("Border Index")->setValue(type * 255, true);
    border->findAttributeOfType<QKAttributeVector3D>("Position")
        ->setValue(engine::Vec3(0, 0, -kStreamSectionLength * static_cast<float>(type)), true);
    section->addChild(border, true);
  }
  for (int i = 0; i < kStreamEntitiesPerSection; ++i) {
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    const float along = kStreamSectionLength * static_cast<float>(i) / kStreamEntitiesPerSection;
    entity->setPosition(engine::Vec3(static_cast<float>(i % 5) - 2.0f, 0.5f, -along));
    section->addChild(entity, true);
  }
  controller->addModel(section, QKModel::kAppend);
  return section;
}

// The scene model: a camera riding on the path, a start section and one more that the random
// order always draws (it never draws the first).
std::shared_ptr<QKModelScene> streamSceneModel() {
  QKModelController* controller = QKModelController::getInstance();
  QKModelGeneralSettings::getInstance()
      ->findAttributeOfType<QKAttributeBool>("Scenes Randomized")
      ->setValue(true, true);
  std::shared_ptr<QKModelAssetUnitActor> asset = QKModelAssetUnitActor::create();
  asset->setName("Block");
  asset->addChild(QKModelComponentTimer::create(), true);
  controller->addModel(asset, QKModel::kAppend);
  std::shared_ptr<QKModelScene> scene = QKModelScene::create();
  scene->setName("Stream");
  scene->findAttributeOfType<QKAttributeInt>("Adding Threshold")->setValue(2000, true);
  scene->findAttributeOfType<QKAttributeInt>("Deletion Threshold")->setValue(1000, true);
  controller->addModel(scene, QKModel::kAppend);
  std::shared_ptr<QKModelCamera> camera = QKModelCamera::create();
  camera->findAttributeOfType<QKAttributeStringList>("Projection")->setValue("kPerspective", true);
  camera->findAttributeOfType<QKAttributeStringList>("Position Follow")->setValue("-1", true);
  camera->findAttributeOfType<QKAttributeStringList>("Rotation Follow")->setValue("-1", true);
  scene->addChild(camera, true);
  scene->addChild(streamSection("Start", asset), true);
  scene->addChild(streamSection("Block", asset), true);
  return scene;
}

// The figures of one run, in microseconds.
struct StreamRun {
  std::vector<double> adding;
  std::vector<double> plain;
  double median = 0.0;
  double worst = 0.0;
  double entities = 0.0;  // the mean number of the scene's entities over the timed frames
};

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// Frames until 100 sections have been placed after the start; each frame is the scene's update
// and the autorelease pool's drain, as the director's frame runs them.
bool runStream(const std::shared_ptr<QKModelScene>& model, StreamRun& run) {
  engine::PoolManager* pools = engine::PoolManager::getInstance();
  QKScreenScene3D* scene = QKScreenScene3D::create(model);
  engine::RefPtr<QKScreenScene3D> keep(scene);
  if (!scene->init() || scene->scenePath() == nullptr) return false;
  scene->setSpeed(kStreamSpeed);
  pools->getCurrentPool()->clear();
  QKScenePath* path = scene->scenePath();
  const auto lastKey = [path]() { return path->sections().empty() ? 0 : path->sections().back().key; };
  // Settle: the start section attached and the path filled up to its threshold.
  for (int i = 0; i < 60; ++i) {
    scene->update(kStreamStep);
    pools->getCurrentPool()->clear();
  }
  const int firstKey = lastKey();
  std::vector<double> all;
  while (lastKey() - firstKey < kStreamSections) {
    const int before = lastKey();
    const auto start = std::chrono::steady_clock::now();
    scene->update(kStreamStep);
    pools->getCurrentPool()->clear();
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    (lastKey() != before ? run.adding : run.plain).push_back(micros);
    all.push_back(micros);
    run.entities += static_cast<double>(scene->entities().size());
    if (all.size() > 100000) return false;  // the path stopped streaming
  }
  run.entities /= static_cast<double>(all.size());
  run.median = medianOf(all);
  run.worst = *std::max_element(all.begin(), all.end());
  return true;
}

std::shared_ptr<QKModelScene> gStreamScene;

void BM_StreamHundredSections(benchmark::State& state) {
  StreamRun run;
  for (auto _ : state) {
    run = StreamRun{};
    if (!runStream(gStreamScene, run)) state.SkipWithError("the scene did not stream");
  }
  state.counters["adding frames"] = static_cast<double>(run.adding.size());
  state.counters["plain frames"] = static_cast<double>(run.plain.size());
  state.counters["entities"] = run.entities;
  state.counters["adding median us"] = medianOf(run.adding);
  state.counters["plain median us"] = medianOf(run.plain);
  state.counters["median us"] = run.median;
  state.counters["worst us"] = run.worst;
  state.counters["worst / median"] = run.median > 0.0 ? run.worst / run.median : 0.0;
  state.counters["within 2x"] = run.worst <= 2.0 * run.median ? 1.0 : 0.0;
  // The sections among themselves: whether placing the hundredth costs what placing the first did.
  const double addingMedian = medianOf(run.adding);
  const double addingWorst = run.adding.empty() ? 0.0 : *std::max_element(run.adding.begin(), run.adding.end());
  state.counters["worst adding us"] = addingWorst;
  state.counters["worst adding / adding median"] = addingMedian > 0.0 ? addingWorst / addingMedian : 0.0;
  state.counters["adding within 2x"] = addingWorst <= 2.0 * addingMedian ? 1.0 : 0.0;
}

BENCHMARK(BM_StreamHundredSections)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!startBenchmarkHost()) return 1;
  gStreamScene = streamSceneModel();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gStreamScene.reset();
  return 0;
}
