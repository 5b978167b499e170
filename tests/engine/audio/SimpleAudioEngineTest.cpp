/*
 * Plays short fixture tracks through the music player on a real clock and checks when they sound,
 * stop, restart or give way to another. Each test starts a track with playMusicReady, acts on the
 * shared instance, then asks whether music is playing or runs frames until it is not. The sleeps
 * and time limits are chosen against the 0.44 s length of the tune, so a fixture of another length
 * would need them changed as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "support/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using engine::SimpleAudioEngine;

constexpr const char* kTune = "audio/tune.mp3";  // 0.44 s

// Looked up at each call and not stored, because SimpleAudioEngine::end() makes way for a new
// instance and a kept pointer would outlive the old one.
SimpleAudioEngine* music() { return SimpleAudioEngine::getInstance(); }

bool musicStopsWithin(std::chrono::milliseconds timeout) {
  return AudioTest::runFramesUntil([] { return !music()->isBackgroundMusicPlaying(); }, timeout);
}

using MusicTest = AudioTest;

TEST_F(MusicTest, OnePassEndsByItself) {
  AudioTest::playMusicReady(kTune, false);
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  auto started = Clock::now();
  ASSERT_TRUE(musicStopsWithin(3s));
  // Below the 0.44 s of the tune, since the clock starts only after playMusicReady returns, when
  // part of the pass may already have played.
  EXPECT_GE(Clock::now() - started, 300ms);
}

TEST_F(MusicTest, PauseResumeAndStopOfALoopingTrack) {
  AudioTest::playMusicReady(kTune, true);
  std::this_thread::sleep_for(700ms);  // longer than one pass
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());

  music()->pauseBackgroundMusic();
  EXPECT_FALSE(music()->isBackgroundMusicPlaying());
  music()->resumeBackgroundMusic();
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());

  music()->stopBackgroundMusic();
  EXPECT_FALSE(music()->isBackgroundMusicPlaying());
  music()->resumeBackgroundMusic();  // a stopped track stays stopped
  EXPECT_FALSE(music()->isBackgroundMusicPlaying());
}

// Kept or released, a stopped track plays again from the start; so does a paused one.
struct ReplayCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing; they reach the
  // player through music().
  void (*interrupt)();
};

const ReplayCase kReplayCases[] = {
    {"AfterStopKeepingData", [] { music()->stopBackgroundMusic(false); }},
    {"AfterStopReleasingData", [] { music()->stopBackgroundMusic(true); }},
    {"WhilePaused", [] { music()->pauseBackgroundMusic(); }},
    {"WhilePlaying", [] {}},
};

class MusicReplay : public AudioTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(MusicReplay, PlaysAgainFromTheStart) {
  AudioTest::playMusicReady(kTune, false);
  // With the 300 ms below this makes 500 ms: a tune carried on from here would end after another
  // 240 ms, while one started over still has about 140 ms left.
  std::this_thread::sleep_for(200ms);
  GetParam().interrupt();
  AudioTest::playMusicReady(kTune, false);
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  // Started over: still playing after the rest of the first start would have run out.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  EXPECT_TRUE(musicStopsWithin(3s));
}

INSTANTIATE_TEST_SUITE_P(SimpleAudioEngine, MusicReplay, ::testing::ValuesIn(kReplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicTest, AnotherTrackReplacesTheCurrentOne) {
  AudioTest::playMusicReady(kTune, true);
  AudioTest::playMusicReady("audio/blip.ogg", false);  // 0.2 s, once
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  EXPECT_TRUE(musicStopsWithin(3s));  // the looping track is gone
}

TEST_F(MusicTest, MissingTrackIsLoggedAndLeavesNoMusic) {
  // A looping track plays first, so the silence checked at the end shows that the failed load also
  // ended the earlier music.
  AudioTest::playMusicReady(kTune, true);
  LogCapture log;
  AudioTest::playMusicReady("audio/missing.mp3", true);
  EXPECT_TRUE(log.containsFragment("cannot load sound " QK_TEST_SOURCE_DIR "/engine/fixtures/audio/missing.mp3"));
  EXPECT_FALSE(music()->isBackgroundMusicPlaying());
}

TEST_F(MusicTest, VolumeIsKeptAcrossTracksWithinZeroToOne) {
  EXPECT_FLOAT_EQ(music()->getBackgroundMusicVolume(), 1.0f);
  music()->setBackgroundMusicVolume(0.25f);
  AudioTest::playMusicReady(kTune, false);
  EXPECT_FLOAT_EQ(music()->getBackgroundMusicVolume(), 0.25f);
  music()->setBackgroundMusicVolume(3.0f);
  EXPECT_FLOAT_EQ(music()->getBackgroundMusicVolume(), 1.0f);
}

// Music and effects share one output: ending one side leaves the other playing.
TEST_F(MusicTest, EffectsAndMusicShareTheOutput) {
  AudioTest::playMusicReady(kTune, true);
  // The effect loops, so it cannot run out by itself and a later PLAYING state does not depend on
  // timing.
  int effect = AudioTest::playReady("audio/tick.wav", true);
  ASSERT_NE(effect, engine::AudioEngine::INVALID_AUDIO_ID);
  engine::AudioEngine::end();
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  // Effects can be played again after their end, and this new one must then outlast the end of the
  // music.
  effect = AudioTest::playReady("audio/tick.wav", true);
  EXPECT_NE(effect, engine::AudioEngine::INVALID_AUDIO_ID);
  SimpleAudioEngine::end();
  EXPECT_EQ(engine::AudioEngine::getState(effect), engine::AudioEngine::AudioState::PLAYING);
  EXPECT_FALSE(music()->isBackgroundMusicPlaying());  // a new instance, nothing loaded
}

}  // namespace
