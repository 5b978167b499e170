// Sounds on SDL_mixer's dummy driver, from MP3 files laid out as a game ships them, and the
// mute buttons' controller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "app/sound/QKSound.h"
#include "app/sound/QKSoundController.h"
#include "engine/EngineTestSupport.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/platform/UserDefault.h"
#include "model/QKAttributeFundamental.h"
#include "models/QKModelResources.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"
#include "support/SoundFiles.h"

namespace {

// A mute button that shows what it was told.
class FakeMuteButton final : public QKMuteButton {
 public:
  void showSelected(bool selected) override { shownSelected = selected; }
  void setClickAction(std::function<void()> action) override { click = std::move(action); }
  bool shownSelected = false;
  // Empty until the controller binds the button, so a test must call bind() before it clicks:
  // calling an empty std::function throws.
  std::function<void()> click;
};

// A screen with its mute buttons and a music of its own.
class FakeScreen {
 public:
  void stopMusic() {
    ++stops;
    engine::SimpleAudioEngine::getInstance()->stopBackgroundMusic(false);
  }
  void playMusic() {
    // Counted before the null check, so `plays` tells how often the screen was asked for its
    // music, not how often something started.
    ++plays;
    if (music) QKSound::playOnce(music, 0, true, true);
  }
  // Hands out pointers into this object, so the screen must stay in place while a controller holds
  // them. An action it does not know gets an empty list.
  std::vector<QKMuteButton*> muteButtons(const std::string& action) const {
    if (action == "kMuteAllSound") return {const_cast<FakeMuteButton*>(&all)};
    if (action == "kMuteSoundEffects") return {const_cast<FakeMuteButton*>(&effects)};
    if (action == "kMuteBackgroundMusic") return {const_cast<FakeMuteButton*>(&musicButton)};
    return {};
  }
  FakeMuteButton all;
  FakeMuteButton effects;
  FakeMuteButton musicButton;
  std::shared_ptr<QKModelSound> music;
  int stops = 0;
  int plays = 0;
};

// The model controller, the settings, the saved defaults and the audio engines are process-wide,
// so they are reset around each test; otherwise one test's mute flags or sounds would reach the
// next.
class Sounds : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    controller()->clear();
    files_ = std::make_unique<SoundFiles>();
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
    engine::UserDefault::purgeSharedUserDefault();
  }
  void TearDown() override {
    // The true flag deletes what is still live under key 0, which would be wrong for a sound on
    // the stack. Those are gone by now, since the test body's scope ends before TearDown.
    stopAllSounds(0, true);
    engine::AudioEngine::end();
    engine::SimpleAudioEngine::end();
    QKPSettingsController::destroyInstance();
    // Left on by a test, this would let later mute clicks write the settings file.
    dataLoadedFlag = false;
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
    engine::UserDefault::purgeSharedUserDefault();
    files_.reset();
    enginetest::HeadlessEngineTest::TearDown();
    controller()->clear();
  }

  static QKModelController* controller() { return QKModelController::getInstance(); }
  static QKPSettingsController* settings() { return QKPSettingsController::getInstance(); }

  std::shared_ptr<QKModelSound> sound(const char* fixture) const { return files_->sound(fixture); }

  // Runs frames until `done` holds (or 3 s pass); true when it held.
  static bool framesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The condition is asked before the clock and before the first frame, so one that already
    // holds returns true without running a frame. The short sleep gives time to work that runs
    // beside the frames.
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  static bool musicPlaying() { return engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying(); }

 private:
  std::unique_ptr<SoundFiles> files_;
};

TEST_F(Sounds, MusicAndEffectsDecodeFromMp3) {
  QKSound effect(sound("blip.mp3"), 0);
  // The first argument is the loop flag, the second chooses music over effect. playOnce takes the
  // same two after the model and the owner key.
  effect.play(true, false);
  EXPECT_EQ(effect.state(), QKSound::kPlaying);
  EXPECT_NE(effect.effectId(), -1);
  EXPECT_TRUE(effect.isLooping());
  effect.pause();
  // Asks the engine rather than the QKSound, to see that the pause reached the playing effect.
  EXPECT_EQ(engine::AudioEngine::getState(effect.effectId()), engine::AudioEngine::AudioState::PAUSED);
  effect.resume();
  effect.setVolume(0.5f);
  EXPECT_FLOAT_EQ(effect.volume(), 0.5f);
  effect.stop();
  EXPECT_EQ(effect.state(), QKSound::kStopped);
  // A stopped sound reports volume 0, not the 0.5 set above.
  EXPECT_FLOAT_EQ(effect.volume(), 0.0f);

  QKSound music(sound("tune.mp3"), 0);
  music.play(false, true);
  EXPECT_TRUE(musicPlaying());
  EXPECT_EQ(currentMusicSound(), &music);
  EXPECT_FALSE(music.isLooping());
}

TEST_F(Sounds, AMutedKindDoesNotPlay) {
  settings()->setEffectsMuted(true);
  QKSound effect(sound("blip.mp3"), 0);
  effect.play(false, false);
  EXPECT_EQ(effect.state(), QKSound::kStopped);
  EXPECT_EQ(QKSound::playOnce(effect.model(), 0, false, false), nullptr);
  // The one left is `effect`, which counts as live from its construction even though it never
  // played; the refused playOnce added nothing.
  EXPECT_EQ(liveSounds().size(), 1u);

  settings()->setMusicMuted(true);
  QKSound music(sound("tune.mp3"), 0);
  music.play(true, true);
  EXPECT_FALSE(musicPlaying());
  EXPECT_EQ(currentMusicSound(), nullptr);
}

TEST_F(Sounds, ASecondMusicStopsTheFirst) {
  std::shared_ptr<QKModelSound> tune = sound("tune.mp3");
  QKSound first(tune, 0);
  QKSound second(sound("blip.mp3"), 0);
  first.play(true, true);
  second.play(true, true);
  EXPECT_EQ(currentMusicSound(), &second);
  EXPECT_EQ(first.state(), QKSound::kStopped);
  EXPECT_EQ(second.state(), QKSound::kPlaying);
  // Playing the same sound again starts it over and keeps it the music.
  second.play(false, true);
  EXPECT_EQ(currentMusicSound(), &second);
  EXPECT_FALSE(second.isLooping());
  // A delete-when-done music frees itself when the next one replaces it.
  QKSound* once = QKSound::playOnce(tune, 0, true, true);
  ASSERT_NE(once, nullptr);
  // This frees `once`, so the pointer must not be used from here on. The new sound may even get
  // the same address, which is why live sounds are counted below instead of comparing pointers.
  QKSound::playOnce(tune, 0, true, true);
  // `first`, `second` and the newest playOnce sound; a replaced one that failed to free itself
  // would make it 4.
  EXPECT_EQ(liveSounds().size(), 3u);
  EXPECT_NE(currentMusicSound(), &second);
}

TEST_F(Sounds, AFinishedDeleteWhenDoneEffectLeavesTheLiveSounds) {
  std::shared_ptr<QKModelSound> blip = sound("blip.mp3");
  int completions = 0;
  QKSound* once = QKSound::playOnce(blip, 0, false, false);
  ASSERT_NE(once, nullptr);
  once->setCompletion([&completions] { ++completions; });
  QKSound kept(blip, 0);
  kept.play(false, false);
  ASSERT_EQ(liveSounds().size(), 2u);
  // `kept` stays in the list when it finishes, so the count alone would not show its end and its
  // state is asked as well.
  ASSERT_TRUE(framesUntil([&] { return liveSounds().size() == 1u && kept.state() == QKSound::kStopped; }));
  EXPECT_EQ(liveSounds().front(), &kept);
  EXPECT_EQ(completions, 1);
  // A file that cannot be played frees its delete-when-done sound once it is refused (its check
  // runs beside the frames), and at once when it is known to be refused.
  std::shared_ptr<QKModelSound> missing = QKModelSound::create();
  controller()->addModel(missing, QKModel::kAppend);
  // The result is not checked: the file's refusal is not known yet, so a live sound may come back
  // here, unlike in the second call below.
  QKSound::playOnce(missing, 0, false, false);
  EXPECT_TRUE(framesUntil([] { return liveSounds().size() == 1u; }));
  EXPECT_EQ(QKSound::playOnce(missing, 0, false, false), nullptr);
  EXPECT_EQ(liveSounds().size(), 1u);
}

TEST_F(Sounds, ALoopEndsAfterItsPassOnceWatched) {
  // Allocated with new and never deleted here, because with delete-when-done set it frees itself
  // at the end of its pass.
  auto* looping = new QKSound(sound("blip.mp3"), 1);
  looping->setDeleteWhenDone(true);
  looping->play(true, false);
  looping->watchLoopEnd();
  // The loop flag drops at once, while the sound leaves the live list only when its pass has
  // ended.
  EXPECT_FALSE(looping->isLooping());
  EXPECT_TRUE(framesUntil([] { return liveSounds().empty(); }));
}

TEST_F(Sounds, TheAllSoundsOperationsActPerOwnerKey) {
  std::shared_ptr<QKModelSound> blip = sound("blip.mp3");
  QKSound interface(blip, 0);
  // On the heap because stopAllSounds(1, true) below deletes it; `interface` can live on the stack
  // as only key 1 is stopped that way.
  auto* world = new QKSound(blip, 1);
  QKSound* worldOnce = QKSound::playOnce(blip, 1, true, false);
  ASSERT_NE(worldOnce, nullptr);
  interface.play(true, false);
  world->play(true, false);

  pauseAllSounds(1);
  EXPECT_EQ(interface.state(), QKSound::kPlaying);
  EXPECT_EQ(world->state(), QKSound::kPaused);
  EXPECT_EQ(worldOnce->state(), QKSound::kPaused);
  resumeAllSounds(1);
  EXPECT_EQ(world->state(), QKSound::kPlaying);
  pauseAllSounds(0);
  EXPECT_EQ(interface.state(), QKSound::kPaused);
  resumeAllSounds(0);

  // With false, sounds are stopped but not deleted, so `world` can be played again below.
  // `worldOnce` frees itself and its pointer is dead from here.
  stopAllSounds(1, false);
  EXPECT_EQ(interface.state(), QKSound::kPlaying);
  EXPECT_EQ(world->state(), QKSound::kStopped);
  // The delete-when-done one freed itself; the owned one waits for its owner.
  EXPECT_EQ(liveSounds().size(), 2u);
  world->play(true, false);
  stopAllSounds(1, true);
  EXPECT_EQ(liveSounds(), std::vector<QKSound*>{&interface});
}

class MuteButtons : public Sounds {
 protected:
  // Called by each test after it has prepared its flags and models, since binding is what makes
  // the buttons show the current flags. The callbacks look at `screen` when they run, not when
  // they are bound.
  void bind() {
    soundController = std::make_unique<QKSoundController>(
        QKSoundScreen{[this] { screen.stopMusic(); }, [this] { screen.playMusic(); },
                      [this](const std::string& action) { return screen.muteButtons(action); }});
    soundController->bindMuteButtons();
  }
  FakeScreen screen;
  // Declared after `screen` so that it is destroyed first, while the screen its callbacks reach
  // still exists.
  std::unique_ptr<QKSoundController> soundController;
};

TEST_F(MuteButtons, TheButtonsShowTheFlagsAndMuteAllMutesBothWhenOnlyEffectsAreMuted) {
  settings()->setEffectsMuted(true);
  bind();
  EXPECT_TRUE(screen.effects.shownSelected);
  EXPECT_FALSE(screen.musicButton.shownSelected);
  EXPECT_FALSE(screen.all.shownSelected);

  // From a mixed state the click sets both flags instead of flipping each: effects on and music
  // off become on and on, not off and on. Only from on and on does the next click clear both.
  screen.all.click();
  EXPECT_TRUE(settings()->isEffectsMuted());
  EXPECT_TRUE(settings()->isMusicMuted());
  EXPECT_TRUE(screen.all.shownSelected);
  EXPECT_TRUE(screen.musicButton.shownSelected);
  screen.all.click();
  EXPECT_FALSE(settings()->isEffectsMuted());
  EXPECT_FALSE(settings()->isMusicMuted());
  EXPECT_FALSE(screen.all.shownSelected);
  EXPECT_FALSE(screen.effects.shownSelected);
}

TEST_F(MuteButtons, UnmutingRestartsTheSameTrackWithItsLoopFlag) {
  std::shared_ptr<QKModelSound> tune = sound("tune.mp3");
  screen.music = sound("blip.mp3");
  bind();
  // A different track from the screen's own `blip`, so the model found after unmuting tells which
  // of the two was restarted.
  QKSound::playOnce(tune, 0, true, true);
  screen.musicButton.click();
  EXPECT_EQ(screen.stops, 1);
  EXPECT_FALSE(musicPlaying());
  screen.musicButton.click();
  ASSERT_NE(currentMusicSound(), nullptr);
  EXPECT_EQ(currentMusicSound()->model(), tune);
  EXPECT_TRUE(currentMusicSound()->isLooping());
  EXPECT_TRUE(musicPlaying());
  EXPECT_EQ(screen.plays, 0);

  // Without a track to restart, the screen's own music plays.
  stopAllSounds(0, true);
  // This click mutes while no music is playing, so the unmuting click after it has no track to go
  // back to and asks the screen.
  screen.musicButton.click();
  screen.musicButton.click();
  EXPECT_EQ(screen.plays, 1);
  EXPECT_EQ(currentMusicSound()->model(), screen.music);
}

TEST_F(MuteButtons, WithoutAnyMusicOnScreenTheGamesFirstScreenMusicPlays) {
  // Comes first but has no music, so the search has to pass over it to reach `menu`.
  std::shared_ptr<QKModelScreen> silent = QKModelScreen::create();
  controller()->addModel(silent, QKModel::kAppend);
  std::shared_ptr<QKModelScreen> menu = QKModelScreen::create();
  menu->setMusic(sound("tune.mp3"));
  // Turned off so that the isLooping check below shows the flag is taken from the screen's
  // attribute. The lookup is by name and its result is used unchecked.
  menu->findAttributeOfType<QKAttributeBool>("Loop Music")->setValue(false, true);
  controller()->addModel(menu, QKModel::kAppend);
  bind();
  screen.musicButton.click();
  screen.musicButton.click();
  ASSERT_NE(currentMusicSound(), nullptr);
  EXPECT_EQ(currentMusicSound()->model(), menu->music());
  EXPECT_FALSE(currentMusicSound()->isLooping());
}

TEST_F(MuteButtons, MutingEffectsStopsThemAndFreesTheOnesThatFreeThemselves) {
  std::shared_ptr<QKModelSound> blip = sound("blip.mp3");
  QKSound kept(blip, 0);
  kept.play(true, false);
  // Under another owner key than `kept`, so the final list shows that muting effects reaches both
  // keys.
  QKSound::playOnce(blip, 1, true, false);
  bind();
  screen.effects.click();
  EXPECT_EQ(kept.state(), QKSound::kStopped);
  EXPECT_EQ(liveSounds(), std::vector<QKSound*>{&kept});
}

TEST_F(MuteButtons, TheChoiceIsSavedWhenTheButtonIsClickedOnceLoadingHasFinished) {
  bind();
  screen.effects.click();
  EXPECT_FALSE(std::filesystem::exists(engine::UserDefault::getXMLFilePath()));
  dataLoadedFlag = true;
  // Saves both flags, including the effects choice made before loading had finished, which wrote
  // no file at the time.
  screen.musicButton.click();
  // Drops the values held in memory, so the checks below read what was written to the file.
  engine::UserDefault::purgeSharedUserDefault();
  EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey("QKP_muteEffectsSound"));
  EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey("QKP_muteBackgroundSound"));
}

}  // namespace
