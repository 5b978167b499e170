// Shared set-up of the audio tests: SDL's dummy driver, the sound fixtures as the
// resource root, the build's module check, and a frame loop that pumps the finish callbacks.
#pragma once

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/ModuleCheck.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "support/ScopedEnv.h"

class AudioTest : public ::testing::Test {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs frames (a pump of the finish callbacks every 2 ms) until `done` holds or
  // `timeout` passes; true when it held.
  static bool runFramesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      engine::AudioEngine::pumpCallbacks();
      engine::SimpleAudioEngine::pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  static void runFramesFor(std::chrono::milliseconds duration) {
    runFramesUntil([] { return false; }, duration);
  }
  // Plays the effect and runs frames until its file is ready, as a click's frames would: its
  // id while it plays, INVALID_AUDIO_ID when it was refused.
  static int playReady(const std::string& path, bool loop = false, float volume = 1.0f) {
    const int id = engine::AudioEngine::play2d(path, loop, volume);
    if (id == engine::AudioEngine::INVALID_AUDIO_ID) return id;
    runFramesUntilReady([id] { return !engine::AudioEngine::isWaiting(id); });
    return engine::AudioEngine::getState(id) == engine::AudioEngine::AudioState::ERROR
               ? engine::AudioEngine::INVALID_AUDIO_ID
               : id;
  }
  // Plays the music and runs frames until its file is ready, or was refused.
  static void playMusicReady(const char* path, bool loop = false) {
    engine::SimpleAudioEngine::getInstance()->playBackgroundMusic(path, loop);
    runFramesUntilReady([] { return !engine::SimpleAudioEngine::getInstance()->isBackgroundMusicWaiting(); });
  }
  // Frames until `ready` holds, looked at right after each frame: a short sound started by a
  // frame is still playing when this returns.
  static void runFramesUntilReady(const std::function<bool()>& ready) {
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!ready() && Clock::now() < deadline) {
      engine::AudioEngine::pumpCallbacks();
      engine::SimpleAudioEngine::pump();
      if (ready()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 protected:
  // The driver SDL is told to use; the fallback test names one that does not exist.
  virtual const char* audioDriver() const { return "dummy"; }

  void SetUp() override {
    driver_ = std::make_unique<ScopedEnv>("SDL_AUDIODRIVER", audioDriver());
    // The player finds it beside itself.
    engine::setModuleCheckProgram(QK_MODULE_CHECK_PROGRAM);
    engine::setModuleCheckClock(std::chrono::seconds(engine::kModuleCheckClockSeconds));
    previousRoot_ = engine::FileUtils::getInstance()->getResourceRoot();
    engine::FileUtils::getInstance()->setResourceRoot(QK_TEST_SOURCE_DIR "/engine/fixtures");
  }
  void TearDown() override {
    engine::AudioEngine::end();
    engine::SimpleAudioEngine::end();
    engine::FileUtils::getInstance()->setResourceRoot(previousRoot_);
    driver_.reset();
  }

 private:
  std::unique_ptr<ScopedEnv> driver_;
  std::string previousRoot_;
};

// The loudest sample the output mixed (16-bit, as it is opened) since it was cleared, and how many
// buffers it mixed in all.
class OutputPeak {
 public:
  OutputPeak() { Mix_SetPostMix(&OutputPeak::mixed, this); }
  ~OutputPeak() { Mix_SetPostMix(nullptr, nullptr); }
  OutputPeak(const OutputPeak&) = delete;
  OutputPeak& operator=(const OutputPeak&) = delete;

  int peak() const { return peak_.load(); }
  void clear() { peak_ = 0; }
  int mixes() const { return mixes_.load(); }

 private:
  static void SDLCALL mixed(void* self, Uint8* stream, int length) {
    auto& output = *static_cast<OutputPeak*>(self);
    int peak = 0;
    for (int at = 0; at + 1 < length; at += 2) {
      Sint16 sample;
      std::memcpy(&sample, stream + at, sizeof sample);
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    // This buffer's peak only: a clear while it was mixed is not undone by an earlier one's.
    for (int held = output.peak_.load(); peak > held && !output.peak_.compare_exchange_weak(held, peak);) {
    }
    ++output.mixes_;
  }

  std::atomic<int> peak_{0};
  std::atomic<int> mixes_{0};
};
