// The player's start-up and its navigation, on the sample game, drawn on Mesa llvmpipe through
// SDL's offscreen driver:
//
//   BM_LaunchToFirstFrame   from the window's creation to the loading screen's first frame on
//                           the screen (the entry's steps, the package's loading-screen packs,
//                           the launch with the loading thread started, one frame, glFinish);
//                           the process's own start (exec, dynamic linking) is not counted.
//   BM_NavigationFrames     100 navigations between the menu and the second screen, one frame
//                           each (the frame that builds the new screen and switches the scene,
//                           then the frame that releases the old one); the worst, the 99th
//                           percentile and the median frame, against what building and releasing
//                           the two screens costs without navigating and what a frame costs
//                           without a navigation (its median and its worst).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "QKBuildSettings.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"
#include "package/QKProjectLoad.h"
#include "player/QKPAppDelegate.h"
#include "player/QKPlayerEntry.h"
#include "qkpack/QKPackCommands.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The sample game with its media, built once into a folder of the scratch folder that becomes the
// resource root.
std::filesystem::path makeSampleGame(const std::filesystem::path& scratch) {
  const std::filesystem::path game = scratch / "game";
  std::filesystem::create_directories(game);
  std::ifstream in(std::filesystem::path(QK_SAMPLE_GAME_DIR) / "game.json");
  buildGame(QKJson::parse(in), game, QKPackBuildOptions{});
  std::filesystem::copy(std::filesystem::path(QK_SAMPLE_GAME_DIR) / "media", game,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  QKModelController::getInstance()->clear();
  return game;
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto delegate = std::make_unique<QKPAppDelegate>();
    QKPlayerOptions options;
    options.storedPassword = qk::buildsettings::kStoredPackagePassword;
    std::string failure;
    if (!preparePlayer(*delegate, options, failure)) {
      state.SkipWithError(failure.c_str());
      break;
    }
    delegate->applicationDidFinishLaunching();
    engine::Director::getInstance()->mainLoop();
    glFinish();
    state.SetIterationTime(secondsOf(Clock::now() - start));
    while (!delegate->loadingThreadEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delegate.reset();
    shutDownPlayer();
  }
}

// One frame as the run loop makes it, waiting for the GPU.
double timedFrame() {
  const Clock::time_point start = Clock::now();
  engine::Director::getInstance()->mainLoop();
  glFinish();
  return secondsOf(Clock::now() - start);
}

void BM_NavigationFrames(benchmark::State& state) {
  engine::GLViewImpl* view = engine::GLViewImpl::createWithRect("benchmark", engine::Rect(0, 0, 1136, 640));
  if (view == nullptr) {
    state.SkipWithError("no window");
    return;
  }
  view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::FIXED_HEIGHT);
  engine::Director* director = engine::Director::getInstance();
  director->setOpenGLView(view);
  QKModelController* controller = QKModelController::getInstance();
  if (!loadProjectWhole(*controller, qk::buildsettings::kStoredPackagePassword)) {
    state.SkipWithError("the sample game did not load");
    return;
  }
  engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("data/atlases/atlas_ID80.plist");
  for (const auto& button : controller->modelsOfKind<QKModelObjectButton>()) button->resetIntervalCounter();
  std::shared_ptr<QKModelScreen> menu = controller->getModel<QKModelScreen>(7);
  std::shared_ptr<QKModelScreen> second = controller->getModel<QKModelScreen>(20);
  QKSceneTransitionController* transitions = QKSceneTransitionController::getInstance();
  transitions->navigate(menu);
  for (int i = 0; i < 10; ++i) timedFrame();

  std::vector<double> navigationFrames;
  std::vector<double> plainFrames;
  std::vector<double> buildAndRelease;
  for (auto _ : state) {
    navigationFrames.clear();
    for (int i = 0; i < 100; ++i) {
      const Clock::time_point start = Clock::now();
      transitions->navigate(i % 2 == 0 ? second : menu);
      const double switching = secondsOf(Clock::now() - start) + timedFrame();
      navigationFrames.push_back(switching);
      navigationFrames.push_back(timedFrame());  // the old screen goes here
      plainFrames.push_back(timedFrame());
    }
    state.SetIterationTime(std::accumulate(navigationFrames.begin(), navigationFrames.end(), 0.0));
    // The two screens built and released without navigating.
    const Clock::time_point start = Clock::now();
    for (const auto& model : {menu, second}) {
      auto* screen = new QKPScreenUi(model);
      screen->init();
      screen->release();
    }
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    buildAndRelease.push_back(secondsOf(Clock::now() - start));
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const auto worst = std::max_element(navigationFrames.begin(), navigationFrames.end());
  state.counters["worst_frame_ms"] = *worst * 1000.0;
  std::vector<double> sorted = navigationFrames;
  std::sort(sorted.begin(), sorted.end());
  state.counters["p99_frame_ms"] = sorted[sorted.size() * 99 / 100] * 1000.0;
  state.counters["median_frame_ms"] = median(navigationFrames) * 1000.0;
  state.counters["plain_frame_ms"] = median(plainFrames) * 1000.0;
  state.counters["worst_plain_ms"] = *std::max_element(plainFrames.begin(), plainFrames.end()) * 1000.0;
  state.counters["build_release_ms"] = median(buildAndRelease) * 1000.0;
  QKSceneTransitionController::destroyInstance();
  shutDownPlayer();
}

BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_NavigationFrames)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  // A scratch folder of this run's own, for the game and for the save data the player keeps: runs
  // side by side (other builds, other users) share nothing, and the user's own saves stay as they are.
  std::string pattern = (std::filesystem::temp_directory_path() / "qk-player-benchmark-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path scratch = pattern;
  std::filesystem::create_directories(scratch / "data");
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  installPlayerLayers();
  const std::filesystem::path game = makeSampleGame(scratch);
  engine::FileUtils::getInstance()->setResourceRoot(game.string());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch);
  return 0;
}
