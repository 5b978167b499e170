/*
 * Plays short sound fixtures through the audio engine on a driver that needs no device, and checks
 * how effects end, stop, pause, loop and fail. Most tests follow one path: play until the file is
 * ready, attach a finish callback to the id, then run frames that pump the callbacks while real
 * time passes. An end is delivered by a pump on the test's own thread, so a test that sleeps
 * instead of running frames holds a finished sound undelivered. Once an effect has finished or
 * been stopped, its id reports ERROR.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioTestSupport.h"
#include "support/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using engine::AudioEngine;
using State = AudioEngine::AudioState;

// Long enough for any fixture to end on a loaded machine; short tests never wait it out.
constexpr auto kEndTimeout = 3s;

// Counts the finish callbacks of one effect and notes where they ran.
struct FinishRecord {
  // Counted rather than flagged, so that a second delivery for the same effect shows up as 2.
  int calls = 0;
  int id = AudioEngine::INVALID_AUDIO_ID;
  std::string path;
  std::thread::id thread;

  // The returned callback holds a pointer to this record, so the record must neither move nor go
  // away while a pump can still deliver to it.
  AudioEngine::FinishCallback callback() {
    return [this](int audioId, const std::string& filePath) {
      ++calls;
      id = audioId;
      path = filePath;
      thread = std::this_thread::get_id();
    };
  }
};

struct AudioFormatCase {
  const char* name;
  const char* file;
  // Nominal clip length, used as a lower bound on playing time: 150 ms demands at least 112 ms,
  // 200 ms at least 150 ms.
  std::chrono::milliseconds length;
};

const AudioFormatCase kAudioFormatCases[] = {
    {"Wav16", "audio/blip.wav", 150ms},
    {"Wav8", "audio/blip8.wav", 150ms},
    {"Ogg", "audio/blip.ogg", 200ms},
    {"Mp3", "audio/blip.mp3", 200ms},
};

class EffectFormat : public AudioTest, public ::testing::WithParamInterface<AudioFormatCase> {};

TEST_P(EffectFormat, PlaysToItsEndAndFinishesOnceOnThePumpingThread) {
  const AudioFormatCase& c = GetParam();
  FinishRecord finish;
  // Taken before the play call, so loading time counts too. The measured time can only be longer
  // than the playing time, which suits a check for a minimum.
  auto started = Clock::now();
  int id = AudioTest::playReady(c.file);
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  // Attaching the callback after the sound has started loses nothing: no pump runs between the
  // return of playReady and this line.
  AudioEngine::setFinishCallback(id, finish.callback());
  EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);

  ASSERT_TRUE(runFramesUntil([&] { return finish.calls > 0; }, kEndTimeout));
  // The dummy driver plays in real time: an end much earlier than the clip's length
  // would mean nothing was played.
  EXPECT_GE(Clock::now() - started, c.length * 3 / 4);
  EXPECT_EQ(finish.id, id);
  EXPECT_EQ(finish.path, c.file);
  EXPECT_EQ(finish.thread, std::this_thread::get_id());
  EXPECT_EQ(AudioEngine::getState(id), State::ERROR);  // the id is spent

  // Keeps pumping after the first delivery, to give a repeated one the chance to show.
  runFramesFor(100ms);
  EXPECT_EQ(finish.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, EffectFormat, ::testing::ValuesIn(kAudioFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop is final: no finish callback afterwards, whether the sound was still playing,
// or had already ended on the audio thread but was not yet delivered.
struct StopCase {
  const char* name;
  // The clip lasts 150 ms, so 20 ms stops it while it sounds and 400 ms well after its end.
  std::chrono::milliseconds playBeforeStop;  // without pumping
  bool stopAll;
};

const StopCase kStopCases[] = {
    {"WhilePlaying", 20ms, false},
    {"AfterEndBeforeDelivery", 400ms, false},
    {"AllWhilePlaying", 20ms, true},
    {"AllAfterEndBeforeDelivery", 400ms, true},
};

class EffectStop : public AudioTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(EffectStop, NoFinishCallbackAfterAStop) {
  const StopCase& c = GetParam();
  FinishRecord finish;
  int id = AudioTest::playReady("audio/blip.wav");
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::setFinishCallback(id, finish.callback());
  // A plain sleep, not runFramesFor: frames would pump and deliver the end before the stop, and
  // the late cases would test nothing.
  std::this_thread::sleep_for(c.playBeforeStop);

  c.stopAll ? AudioEngine::stopAll() : AudioEngine::stop(id);
  EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
  // Twice the clip's length of pumping, enough for an end to surface whether it was already
  // pending or still to come.
  runFramesFor(300ms);
  EXPECT_EQ(finish.calls, 0);

  // The channel is free again and a new effect finishes normally.
  FinishRecord next;
  int nextId = AudioTest::playReady("audio/blip.wav");
  ASSERT_NE(nextId, AudioEngine::INVALID_AUDIO_ID);
  // A spent id is not handed out again, so a late end of the old effect cannot be mistaken for the
  // new one's.
  EXPECT_NE(nextId, id);
  AudioEngine::setFinishCallback(nextId, next.callback());
  EXPECT_TRUE(runFramesUntil([&] { return next.calls == 1; }, kEndTimeout));
  // Checked again after the new effect's end, which must reach its own callback and not the
  // stopped effect's.
  EXPECT_EQ(finish.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, EffectStop, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PauseCase {
  const char* name;
  // Chooses pauseAll and resumeAll over the calls that take an id; with one effect playing, both
  // must act alike.
  bool all;
};

class EffectPause : public AudioTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(EffectPause, APausedEffectHoldsItsEndUntilResumed) {
  const bool all = GetParam().all;
  FinishRecord finish;
  int id = AudioTest::playReady("audio/blip.wav");
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::setFinishCallback(id, finish.callback());
  all ? AudioEngine::pauseAll() : AudioEngine::pause(id);
  EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);

  runFramesFor(300ms);  // twice the clip
  EXPECT_EQ(finish.calls, 0);
  EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);

  all ? AudioEngine::resumeAll() : AudioEngine::resume(id);
  EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
  EXPECT_TRUE(runFramesUntil([&] { return finish.calls == 1; }, kEndTimeout));
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, EffectPause, ::testing::Values(PauseCase{"One", false}, PauseCase{"All", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, LoopingEffectEndsAfterItsPassOnceTheLoopIsTurnedOff) {
  FinishRecord finish;
  int id = AudioTest::playReady("audio/tick.wav", true);  // a 100 ms pass
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::setFinishCallback(id, finish.callback());
  EXPECT_TRUE(AudioEngine::isLoop(id));

  // Spans about three passes of the loop: the end of a single pass must not count as a finish.
  runFramesFor(350ms);
  EXPECT_EQ(finish.calls, 0);
  EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);

  // Does not cut the sound off: the current pass plays out and then ends like a one-shot, with a
  // single callback.
  AudioEngine::setLoop(id, false);
  EXPECT_FALSE(AudioEngine::isLoop(id));
  ASSERT_TRUE(runFramesUntil([&] { return finish.calls > 0; }, kEndTimeout));
  EXPECT_EQ(finish.id, id);
  EXPECT_EQ(finish.thread, std::this_thread::get_id());
  // Longer than two more passes, so a loop that kept running would be caught by the count.
  runFramesFor(250ms);
  EXPECT_EQ(finish.calls, 1);
}

TEST_F(AudioTest, LoopTurnedBackOnBeforeThePassEndsKeepsLooping) {
  FinishRecord finish;
  int id = AudioTest::playReady("audio/tick.wav", true);
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::setFinishCallback(id, finish.callback());
  // No pump runs between the two calls, so the loop is off only for a moment within a pass. The
  // 300 ms that follow cover about three passes, in which the effect must not finish.
  AudioEngine::setLoop(id, false);
  AudioEngine::setLoop(id, true);
  runFramesFor(300ms);
  EXPECT_EQ(finish.calls, 0);
  EXPECT_TRUE(AudioEngine::isLoop(id));
}

TEST_F(AudioTest, OneShotCannotBeTurnedIntoALoop) {
  FinishRecord finish;
  int id = AudioTest::playReady("audio/blip.wav");
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::setFinishCallback(id, finish.callback());
  // The request is ignored, not stored: isLoop stays false and the clip still finishes. Only an
  // effect started as a loop can have its loop switched off and on.
  AudioEngine::setLoop(id, true);
  EXPECT_FALSE(AudioEngine::isLoop(id));
  EXPECT_TRUE(runFramesUntil([&] { return finish.calls == 1; }, kEndTimeout));
}

// More effects than the mixer starts with channels: each gets its own id and its end.
TEST_F(AudioTest, ManyEffectsAtOnceEachFinishOnce) {
  constexpr int kCount = 40;
  // Sized once and never grown, because each callback points into its element and a reallocation
  // would leave it dangling.
  std::vector<FinishRecord> finishes(kCount);
  std::set<int> ids;
  for (FinishRecord& finish : finishes) {
    // Each playReady pumps while it waits, so early effects may finish before the last one starts.
    // They are still counted, since each callback is attached before the next play.
    int id = AudioTest::playReady("audio/blip.wav");
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    ids.insert(id);
    AudioEngine::setFinishCallback(id, finish.callback());
  }
  // A set drops duplicates, so 40 entries prove that no id was given twice, even if some effects
  // had already ended.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCount));
  auto allDone = [&] {
    for (const FinishRecord& finish : finishes)
      if (finish.calls == 0) return false;
    return true;
  };
  ASSERT_TRUE(runFramesUntil(allDone, kEndTimeout));
  runFramesFor(100ms);
  for (const FinishRecord& finish : finishes) EXPECT_EQ(finish.calls, 1);
}

TEST_F(AudioTest, VolumeIsKeptPerEffectWithinZeroToOne) {
  // Looped so that the effect cannot end by itself between the volume checks; an ended id would no
  // longer hold a volume.
  int id = AudioTest::playReady("audio/tick.wav", true, 0.5f);
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.5f);
  AudioEngine::setVolume(id, 2.0f);
  EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 1.0f);
  AudioEngine::setVolume(id, -1.0f);
  EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.0f);
  AudioEngine::stop(id);
  EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.0f);
}

// A finish callback may start the next sound, and the last one may even shut audio down.
TEST_F(AudioTest, FinishCallbackMayPlayAgainAndEndTheEngine) {
  // Both callbacks refer to these locals, so the locals must outlive the pumping below.
  int firstEnds = 0;
  int secondEnds = 0;
  int first = AudioTest::playReady("audio/blip.wav");
  ASSERT_NE(first, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::setFinishCallback(first, [&](int, const std::string&) {
    ++firstEnds;
    // Within a delivery: the sound starts at a later frame.
    int second = AudioEngine::play2d("audio/tick.wav");
    // The second sound is still waiting to start here, yet its id already accepts a callback.
    // play2d is used directly because playReady would pump from inside a delivery.
    AudioEngine::setFinishCallback(second, [&](int, const std::string&) {
      ++secondEnds;
      // Ends audio from within a callback that the pump is still delivering; the 50 ms of frames
      // afterwards check that pumping goes on without a further call.
      AudioEngine::end();
    });
  });
  ASSERT_TRUE(runFramesUntil([&] { return secondEnds > 0; }, kEndTimeout));
  runFramesFor(50ms);
  EXPECT_EQ(firstEnds, 1);
  EXPECT_EQ(secondEnds, 1);
  // A play after the end opens audio again.
  EXPECT_NE(AudioTest::playReady("audio/blip.wav"), AudioEngine::INVALID_AUDIO_ID);
}

struct BadFileCase {
  const char* name;
  const char* file;
  const char* logged;  // a fragment of the log line
};

// The log names a file under the resource root by its full path, but a path leading out of the
// root just as it was given.
const BadFileCase kBadFileCases[] = {
    {"Missing", "audio/missing.mp3", "cannot load sound " QK_TEST_SOURCE_DIR "/engine/fixtures/audio/missing.mp3"},
    {"NotASound", "audio/not-a-sound.wav",
     "cannot load sound " QK_TEST_SOURCE_DIR "/engine/fixtures/audio/not-a-sound.wav"},
    {"OutsideTheResources", "../../secret.wav", "cannot load sound ../../secret.wav"},
    {"Folder", "audio", "cannot load sound " QK_TEST_SOURCE_DIR "/engine/fixtures/audio"},
};

class EffectBadFile : public AudioTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(EffectBadFile, GivesAnInvalidIdAndNamesTheFile) {
  const BadFileCase& c = GetParam();
  // Captures from before the play, because the refusal may be logged at once or while playReady
  // pumps.
  LogCapture log;
  // playReady folds both kinds of refusal into one result: an invalid id straight from play2d, or
  // an id that turns to ERROR once its wait is over.
  EXPECT_EQ(AudioTest::playReady(c.file), AudioEngine::INVALID_AUDIO_ID);
  EXPECT_TRUE(log.containsFragment(c.logged)) << (log.lines().empty() ? "" : log.lines().back());
  // The engine goes on working.
  EXPECT_NE(AudioTest::playReady("audio/blip.wav"), AudioEngine::INVALID_AUDIO_ID);
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, EffectBadFile, ::testing::ValuesIn(kBadFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, UnknownIdsAreIgnored) {
  for (int round = 0; round < 2; ++round) {  // before audio is opened, then after
    // The invalid id, and a number no play in this test has returned.
    for (int id : {AudioEngine::INVALID_AUDIO_ID, 12345}) {
      AudioEngine::setLoop(id, true);
      AudioEngine::setVolume(id, 0.3f);
      AudioEngine::pause(id);
      AudioEngine::resume(id);
      AudioEngine::stop(id);
      // Fails the test if it is ever called; the pump at the end of each round gives a wrongly
      // kept callback its chance.
      AudioEngine::setFinishCallback(id, [](int, const std::string&) { FAIL(); });
      EXPECT_FALSE(AudioEngine::isLoop(id));
      EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.0f);
      EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
    }
    AudioEngine::pauseAll();
    AudioEngine::resumeAll();
    AudioEngine::stopAll();
    AudioEngine::pumpCallbacks();
    // Opens audio for the second round by playing a real effect, and stops it so that nothing is
    // left sounding.
    if (round == 0) AudioEngine::stop(AudioTest::playReady("audio/blip.wav"));
  }
}

// With a driver that cannot open, the player falls back to the dummy driver, says so,
// and effects still play and finish.
class AudioFallbackTest : public AudioTest {
 protected:
  // Read by the base SetUp, which runs on the finished object and so reaches this override before
  // any sound is played.
  const char* audioDriver() const override { return "no-such-driver"; }
};

TEST_F(AudioFallbackTest, FallsBackToTheDummyDriver) {
  // Must exist before the first play, during which the fallback message is expected.
  LogCapture log;
  FinishRecord finish;
  int id = AudioTest::playReady("audio/blip.wav");
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  EXPECT_TRUE(log.containsFragment("[Audio] no sound device"));
  AudioEngine::setFinishCallback(id, finish.callback());
  EXPECT_TRUE(runFramesUntil([&] { return finish.calls == 1; }, kEndTimeout));
}

}  // namespace
