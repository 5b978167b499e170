/*
 * Checks that a running director delivers the finish callbacks of sounds and that destroying it
 * silences them. The fixture adds a headless director to the audio set-up; after a sound is ready,
 * tests advance it only through director frames. Deliveries must come on the thread that runs
 * those frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"

namespace {

using namespace std::chrono_literals;
using engine::AudioEngine;
using engine::Director;

// Sound with a director running frames: nobody pumps the finish callbacks by hand.
class AudioInTheFrameLoop : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Director::getInstance()->setOpenGLView(engine::GLView::createHeadless("audio", engine::Size(100, 100)));
  }
  // Autoreleased objects go first, while the director still exists; the director goes next, and
  // the base class then ends audio and restores the resource root.
  void TearDown() override {
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    Director::destroyInstance();
    AudioTest::TearDown();
  }
  // Director frames of 1/60 s, 2 ms apart, until `done` or 3 s.
  static bool directorFramesUntil(const std::function<bool()>& done) {
    auto deadline = Clock::now() + 3s;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      Director::getInstance()->runFrame(1.0f / 60.0f);
      // The sound plays in real time, whatever step the frame is given, so the loop has to let
      // time pass instead of spinning.
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
};

TEST_F(AudioInTheFrameLoop, FinishCallbacksArriveInTheFramesOnTheMainThread) {
  int calls = 0;
  std::thread::id thread;
  int id = AudioTest::playReady("audio/blip.wav");
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  // playReady has pumped by hand up to here. Attached only now, the callback can be reached by
  // nothing but the director's frames.
  AudioEngine::setFinishCallback(id, [&](int, const std::string&) {
    ++calls;
    thread = std::this_thread::get_id();
  });
  ASSERT_TRUE(directorFramesUntil([&] { return calls > 0; }));
  EXPECT_EQ(thread, std::this_thread::get_id());
  for (int i = 0; i < 10; ++i) Director::getInstance()->runFrame(1.0f / 60.0f);
  EXPECT_EQ(calls, 1);
}

TEST_F(AudioInTheFrameLoop, TheDirectorsEndStopsTheSoundWithoutCallbacks) {
  int calls = 0;
  // A loop has no end of its own, so any callback counted later could only come from the shutdown.
  int id = AudioTest::playReady("audio/tick.wav", true);
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
  Director::destroyInstance();
  EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::ERROR);

  // A new director (a test's next one) plays and delivers again.
  Director::getInstance()->setOpenGLView(engine::GLView::createHeadless("again", engine::Size(100, 100)));
  int again = AudioTest::playReady("audio/blip.wav");
  ASSERT_NE(again, AudioEngine::INVALID_AUDIO_ID);
  bool finished = false;
  AudioEngine::setFinishCallback(again, [&](int, const std::string&) { finished = true; });
  EXPECT_TRUE(directorFramesUntil([&] { return finished; }));
  // Checked last, so that it also covers the second director's frames: the first effect's callback
  // must not survive into them.
  EXPECT_EQ(calls, 0);
}

}  // namespace
