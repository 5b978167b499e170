#include "engine/audio/AudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/QKDebugLog.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/EffectChannels.h"
#include "engine/audio/LoopPassWatch.h"
#include "engine/audio/SoundCache.h"
#include "engine/audio/SoundFileOpener.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

constexpr int kInitialChannels = 32;

// SDL_mixer's channel-finished hook takes no context, so it reaches the table of the
// live player through this pointer.
std::atomic<EffectChannels*> gChannelsForHook{nullptr};

void SDLCALL onChannelFinished(int channel) {
  if (EffectChannels* channels = gChannelsForHook.load(std::memory_order_acquire)) channels->channelEnded(channel);
}

int mixerVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

// The effects of one opening of the audio output: what plays on which channel, and the
// decoded sounds.
class EffectPlayer {
 public:
  EffectPlayer() : deviceOpen_(AudioDevice::acquire()) {
    if (!deviceOpen_) return;
    growChannels(kInitialChannels);
    gChannelsForHook.store(&channels_, std::memory_order_release);
    Mix_ChannelFinished(onChannelFinished);
  }

  ~EffectPlayer() {
    if (deviceOpen_) {
      stopAll();
      Mix_ChannelFinished(nullptr);
      gChannelsForHook.store(nullptr, std::memory_order_release);
      sounds_.clear();
    }
    AudioDevice::release();
  }

  EffectPlayer(const EffectPlayer&) = delete;
  EffectPlayer& operator=(const EffectPlayer&) = delete;

  int play(const std::string& filePath, bool loop, float volume);
  void setLoop(int id, bool loop);
  void setVolume(int id, float volume);
  void pause(int id);
  void resume(int id);
  void stop(int id);
  void stopAll();
  void deliverEnds();
  bool isDelivering() const { return delivering_; }

  struct Effect {
    std::string filePath;
    int channel = -1;
    bool loop = false;
    bool startedLooping = false;
    float volume = 1.0f;
    AudioEngine::AudioState state = AudioEngine::AudioState::PLAYING;
    AudioEngine::FinishCallback onFinish;
  };
  Effect* find(int id) {
    auto found = effects_.find(id);
    return found == effects_.end() ? nullptr : &found->second;
  }
  const std::unordered_map<int, Effect>& effects() const { return effects_; }

 private:
  int freeChannel();
  void growChannels(int count);
  int nextId();
  // Unbinds before halting, so that the end the halt reports is dropped.
  void halt(int id, const Effect& effect);

  bool deviceOpen_;
  EffectChannels channels_;
  std::vector<std::unique_ptr<LoopPassWatch>> watches_;  // one per channel
  SoundCache sounds_;
  std::unordered_map<int, Effect> effects_;
  int lastId_ = -1;
  std::vector<int> endedScratch_;  // reused every frame
  bool delivering_ = false;
};

int EffectPlayer::play(const std::string& filePath, bool loop, float volume) {
  if (!deviceOpen_) return AudioEngine::INVALID_AUDIO_ID;
  std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
  if (fullPath.empty()) {
    refuseSoundFile(filePath, SoundUse::kEffect, "not a resource name");
    return AudioEngine::INVALID_AUDIO_ID;
  }
  Mix_Chunk* sound = sounds_.get(fullPath);
  if (sound == nullptr) return AudioEngine::INVALID_AUDIO_ID;

  int channel = freeChannel();
  if (channel < 0) {
    debugLogWhole("[AudioEngine] cannot play sound %s: no free channel", fullPath.c_str());
    return AudioEngine::INVALID_AUDIO_ID;
  }
  int id = nextId();
  channels_.bind(channel, id);
  Mix_Volume(channel, mixerVolume(volume));
  if (loop) {
    LoopPassWatch* watch = watches_[static_cast<std::size_t>(channel)].get();
    watch->start(id, static_cast<int>(sound->alen), &channels_);
    Mix_RegisterEffect(channel, &LoopPassWatch::onMix, nullptr, watch);
  }
  if (Mix_PlayChannel(channel, sound, loop ? -1 : 0) < 0) {
    debugLogWhole("[AudioEngine] cannot play sound %s: %s", fullPath.c_str(), Mix_GetError());
    channels_.unbind(channel);
    Mix_UnregisterAllEffects(channel);
    return AudioEngine::INVALID_AUDIO_ID;
  }
  Effect& effect = effects_[id];
  effect.filePath = filePath;
  effect.channel = channel;
  effect.loop = effect.startedLooping = loop;
  effect.volume = std::clamp(volume, 0.0f, 1.0f);
  return id;
}

// A channel is ours to use when no effect is bound to it and SDL_mixer has finished
// with it (a halt reports the end before the channel goes quiet).
int EffectPlayer::freeChannel() {
  int count = channels_.channelCount();
  for (int channel = 0; channel < count; ++channel) {
    if (channels_.isFree(channel) && Mix_Playing(channel) == 0) return channel;
  }
  growChannels(count * 2);
  return channels_.channelCount() > count ? count : -1;
}

void EffectPlayer::growChannels(int count) {
  count = Mix_AllocateChannels(count);
  channels_.resize(count);
  while (watches_.size() < static_cast<std::size_t>(count)) watches_.push_back(std::make_unique<LoopPassWatch>());
}

int EffectPlayer::nextId() {
  do {
    lastId_ = lastId_ == std::numeric_limits<int>::max() ? 0 : lastId_ + 1;
  } while (effects_.contains(lastId_));
  return lastId_;
}

void EffectPlayer::setLoop(int id, bool loop) {
  Effect* effect = find(id);
  // Only an effect started looping carries a watch; SDL_mixer cannot extend a one-shot.
  if (effect == nullptr || effect->loop == loop || !effect->startedLooping) return;
  watches_[static_cast<std::size_t>(effect->channel)]->setEndAfterPass(!loop);
  effect->loop = loop;
}

void EffectPlayer::setVolume(int id, float volume) {
  Effect* effect = find(id);
  if (effect == nullptr) return;
  effect->volume = std::clamp(volume, 0.0f, 1.0f);
  if (channels_.isBoundTo(effect->channel, id)) Mix_Volume(effect->channel, mixerVolume(volume));
}

void EffectPlayer::pause(int id) {
  Effect* effect = find(id);
  if (effect == nullptr || effect->state != AudioEngine::AudioState::PLAYING) return;
  if (channels_.isBoundTo(effect->channel, id)) Mix_Pause(effect->channel);
  effect->state = AudioEngine::AudioState::PAUSED;
}

void EffectPlayer::resume(int id) {
  Effect* effect = find(id);
  if (effect == nullptr || effect->state != AudioEngine::AudioState::PAUSED) return;
  if (channels_.isBoundTo(effect->channel, id)) Mix_Resume(effect->channel);
  effect->state = AudioEngine::AudioState::PLAYING;
}

void EffectPlayer::halt(int id, const Effect& effect) {
  if (!channels_.isBoundTo(effect.channel, id)) return;  // it already ended by itself
  channels_.unbind(effect.channel);
  Mix_HaltChannel(effect.channel);
}

void EffectPlayer::stop(int id) {
  auto found = effects_.find(id);
  if (found == effects_.end()) return;
  halt(id, found->second);
  channels_.forgetEnded(id);
  effects_.erase(found);
}

void EffectPlayer::stopAll() {
  for (const auto& [id, effect] : effects_) halt(id, effect);
  channels_.clear();
  effects_.clear();
}

void EffectPlayer::deliverEnds() {
  // A finish callback that pumps again would reuse the scratch list under our feet.
  if (delivering_) return;
  channels_.takeEnded(endedScratch_);
  if (endedScratch_.empty()) return;
  delivering_ = true;
  for (int id : endedScratch_) {
    auto found = effects_.find(id);
    if (found == effects_.end()) continue;  // stopped after it ended
    // Forget the effect before its callback runs: the callback may play, stop or query.
    Effect effect = std::move(found->second);
    effects_.erase(found);
    halt(id, effect);  // a looping effect that played its last pass still holds its channel
    if (effect.onFinish) effect.onFinish(id, effect.filePath);
  }
  delivering_ = false;
}

std::unique_ptr<EffectPlayer> gPlayer;
// end() called by a finish callback: the player goes once the delivery is over.
bool gEndAfterDelivery = false;

// The player, created with the audio output on first use.
EffectPlayer& player() {
  if (!gPlayer) {
    // Ends are delivered by the frame loop, and the output goes back at the program's exit.
    addFrameHook(&AudioEngine::pumpCallbacks);
    addShutdownHook(&AudioEngine::end);
    gPlayer = std::make_unique<EffectPlayer>();
  }
  return *gPlayer;
}

}  // namespace

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume) {
  return player().play(filePath, loop, volume);
}

void AudioEngine::setLoop(int audioId, bool loop) {
  if (gPlayer) gPlayer->setLoop(audioId, loop);
}

bool AudioEngine::isLoop(int audioId) {
  const EffectPlayer::Effect* effect = gPlayer ? gPlayer->find(audioId) : nullptr;
  return effect != nullptr && effect->loop;
}

void AudioEngine::setVolume(int audioId, float volume) {
  if (gPlayer) gPlayer->setVolume(audioId, volume);
}

float AudioEngine::getVolume(int audioId) {
  const EffectPlayer::Effect* effect = gPlayer ? gPlayer->find(audioId) : nullptr;
  return effect != nullptr ? effect->volume : 0.0f;
}

void AudioEngine::pause(int audioId) {
  if (gPlayer) gPlayer->pause(audioId);
}

void AudioEngine::resume(int audioId) {
  if (gPlayer) gPlayer->resume(audioId);
}

void AudioEngine::pauseAll() {
  if (!gPlayer) return;
  for (const auto& [id, effect] : gPlayer->effects()) gPlayer->pause(id);
}

void AudioEngine::resumeAll() {
  if (!gPlayer) return;
  for (const auto& [id, effect] : gPlayer->effects()) gPlayer->resume(id);
}

void AudioEngine::stop(int audioId) {
  if (gPlayer) gPlayer->stop(audioId);
}

void AudioEngine::stopAll() {
  if (gPlayer) gPlayer->stopAll();
}

AudioEngine::AudioState AudioEngine::getState(int audioId) {
  const EffectPlayer::Effect* effect = gPlayer ? gPlayer->find(audioId) : nullptr;
  return effect != nullptr ? effect->state : AudioState::ERROR;
}

void AudioEngine::setFinishCallback(int audioId, FinishCallback callback) {
  if (EffectPlayer::Effect* effect = gPlayer ? gPlayer->find(audioId) : nullptr) effect->onFinish = std::move(callback);
}

void AudioEngine::pumpCallbacks() {
  if (!gPlayer) return;
  gPlayer->deliverEnds();
  if (gEndAfterDelivery && !gPlayer->isDelivering()) {
    gEndAfterDelivery = false;
    gPlayer.reset();
  }
}

void AudioEngine::end() {
  if (gPlayer && gPlayer->isDelivering()) {
    gPlayer->stopAll();
    gEndAfterDelivery = true;
    return;
  }
  gPlayer.reset();
}

}  // namespace engine
