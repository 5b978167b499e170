#include "engine/audio/AudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/QKDebugLog.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/EffectChannels.h"
#include "engine/audio/LoopPassWatch.h"
#include "engine/audio/SoundCache.h"
#include "engine/audio/SoundFileOpener.h"
#include "engine/audio/SoundWork.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

constexpr int kInitialChannels = 32;
// Threads that check and decode effects' files: a screen's first entry may ask for many at once.
constexpr int kDecodeThreads = 2;

// SDL_mixer's channel-finished hook takes no context, so it reaches the table of the
// live player through this pointer.
std::atomic<EffectChannels*> gChannelsForHook{nullptr};

void SDLCALL onChannelFinished(int channel) {
  if (EffectChannels* channels = gChannelsForHook.load(std::memory_order_acquire)) channels->channelEnded(channel);
}

int mixerVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

// The effects of one opening of the audio output: what plays on which channel, and the
// decoded sounds. A file not decoded yet is checked and decoded beside the frame loop; its
// effects wait, and start at the first frame after it is ready.
class EffectPlayer {
 public:
  EffectPlayer() : deviceOpen_(AudioDevice::acquire()) {
    if (!deviceOpen_) return;
    growChannels(kInitialChannels);
    gChannelsForHook.store(&channels_, std::memory_order_release);
    Mix_ChannelFinished(onChannelFinished);
    workers_ = std::make_unique<SoundWorkers>(kDecodeThreads);
  }

  ~EffectPlayer() {
    // The decodes give up first: they need the output open.
    workers_.reset();
    for (Decoded& decoded : decoded_) {
      if (decoded.chunk != nullptr) Mix_FreeChunk(decoded.chunk);
    }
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
  // Starts the effects whose files are ready, and ends those whose files were refused.
  void startReady();
  bool isDelivering() const { return delivering_; }

  struct Effect {
    std::string filePath;
    std::string fullPath;
    bool waiting = false;  // for its file's decode; no channel yet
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
  // Unbinds before halting, so that the end the halt reports is dropped; lets the sound go, or
  // the wait end.
  void halt(int id, const Effect& effect);
  // Binds the effect to a free channel and plays the sound; false when it cannot.
  bool start(int id, Effect& effect, Mix_Chunk* sound);
  void decodeBeside(const std::string& fullPath);

  // A decode's outcome, from a worker: null when the file was refused or the decode given up.
  struct Decoded {
    std::string fullPath;
    Mix_Chunk* chunk = nullptr;
  };

  bool deviceOpen_;
  EffectChannels channels_;
  std::vector<std::unique_ptr<LoopPassWatch>> watches_;  // one per channel
  SoundCache sounds_;
  std::unordered_map<int, Effect> effects_;
  int lastId_ = -1;
  std::vector<int> endedScratch_;  // reused every frame
  bool delivering_ = false;
  // The files being decoded, each with the effects that wait for it.
  std::unordered_map<std::string, std::vector<int>> waiting_;
  std::mutex decodedLock_;
  std::vector<Decoded> decoded_;  // under decodedLock_
  std::atomic<bool> anyDecoded_{false};
  std::vector<Decoded> decodedScratch_;
  std::unique_ptr<SoundWorkers> workers_;
};

int EffectPlayer::play(const std::string& filePath, bool loop, float volume) {
  if (!deviceOpen_) return AudioEngine::INVALID_AUDIO_ID;
  std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
  if (fullPath.empty()) {
    refuseSoundFile(filePath, SoundUse::kEffect, "not a resource name");
    return AudioEngine::INVALID_AUDIO_ID;
  }
  if (soundFileRefused(fullPath, SoundUse::kEffect)) return AudioEngine::INVALID_AUDIO_ID;
  Effect effect;
  effect.filePath = filePath;
  effect.fullPath = fullPath;
  effect.loop = effect.startedLooping = loop;
  effect.volume = std::clamp(volume, 0.0f, 1.0f);
  const int id = nextId();
  if (Mix_Chunk* sound = sounds_.find(fullPath)) {
    if (!start(id, effect, sound)) return AudioEngine::INVALID_AUDIO_ID;
  } else {
    effect.waiting = true;
    decodeBeside(fullPath);
    waiting_[fullPath].push_back(id);
  }
  effects_.emplace(id, std::move(effect));
  return id;
}

bool EffectPlayer::start(int id, Effect& effect, Mix_Chunk* sound) {
  int channel = freeChannel();
  if (channel < 0) {
    debugLogWhole("[AudioEngine] cannot play sound %s: no free channel", effect.fullPath.c_str());
    return false;
  }
  channels_.bind(channel, id);
  Mix_Volume(channel, mixerVolume(effect.volume));
  if (effect.loop) {
    LoopPassWatch* watch = watches_[static_cast<std::size_t>(channel)].get();
    watch->start(id, static_cast<int>(sound->alen), &channels_);
    Mix_RegisterEffect(channel, &LoopPassWatch::onMix, nullptr, watch);
  }
  if (Mix_PlayChannel(channel, sound, effect.loop ? -1 : 0) < 0) {
    debugLogWhole("[AudioEngine] cannot play sound %s: %s", effect.fullPath.c_str(), Mix_GetError());
    channels_.unbind(channel);
    Mix_UnregisterAllEffects(channel);
    return false;
  }
  if (effect.state == AudioEngine::AudioState::PAUSED) Mix_Pause(channel);
  effect.channel = channel;
  effect.waiting = false;
  sounds_.hold(effect.fullPath);
  return true;
}

// One decode per file, whatever number of effects wait for it.
void EffectPlayer::decodeBeside(const std::string& fullPath) {
  if (waiting_.contains(fullPath)) return;
  workers_->post([this, fullPath] {
    Mix_Chunk* chunk = decodeEffectFile(fullPath);
    std::lock_guard lock(decodedLock_);
    decoded_.push_back(Decoded{fullPath, chunk});
    anyDecoded_.store(true, std::memory_order_release);
  });
}

void EffectPlayer::startReady() {
  if (!anyDecoded_.load(std::memory_order_acquire) || delivering_) return;
  {
    std::lock_guard lock(decodedLock_);
    decodedScratch_.swap(decoded_);
    anyDecoded_.store(false, std::memory_order_release);
  }
  delivering_ = true;
  for (Decoded& decoded : decodedScratch_) {
    if (decoded.chunk != nullptr) sounds_.add(decoded.fullPath, decoded.chunk);
    auto found = waiting_.find(decoded.fullPath);
    if (found == waiting_.end()) continue;
    const std::vector<int> ids = std::move(found->second);
    waiting_.erase(found);
    for (int id : ids) {
      auto effect = effects_.find(id);
      if (effect == effects_.end() || !effect->second.waiting) continue;
      if (decoded.chunk != nullptr && start(id, effect->second, decoded.chunk)) continue;
      // Refused (its line is written): the effect ends as one that played to its end, so that what
      // waits for it goes on.
      Effect ended = std::move(effect->second);
      effects_.erase(effect);
      if (ended.onFinish) ended.onFinish(id, ended.filePath);
    }
  }
  decodedScratch_.clear();
  delivering_ = false;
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
  if (effect != nullptr && effect->waiting) {
    effect->loop = effect->startedLooping = loop;
    return;
  }
  // Only an effect started looping carries a watch; SDL_mixer cannot extend a one-shot.
  if (effect == nullptr || effect->loop == loop || !effect->startedLooping) return;
  watches_[static_cast<std::size_t>(effect->channel)]->setEndAfterPass(!loop);
  effect->loop = loop;
}

void EffectPlayer::setVolume(int id, float volume) {
  Effect* effect = find(id);
  if (effect == nullptr) return;
  effect->volume = std::clamp(volume, 0.0f, 1.0f);
  if (!effect->waiting && channels_.isBoundTo(effect->channel, id)) Mix_Volume(effect->channel, mixerVolume(volume));
}

void EffectPlayer::pause(int id) {
  Effect* effect = find(id);
  if (effect == nullptr || effect->state != AudioEngine::AudioState::PLAYING) return;
  if (!effect->waiting && channels_.isBoundTo(effect->channel, id)) Mix_Pause(effect->channel);
  effect->state = AudioEngine::AudioState::PAUSED;
}

void EffectPlayer::resume(int id) {
  Effect* effect = find(id);
  if (effect == nullptr || effect->state != AudioEngine::AudioState::PAUSED) return;
  if (!effect->waiting && channels_.isBoundTo(effect->channel, id)) Mix_Resume(effect->channel);
  effect->state = AudioEngine::AudioState::PLAYING;
}

void EffectPlayer::halt(int id, const Effect& effect) {
  if (effect.waiting) {
    if (auto found = waiting_.find(effect.fullPath); found != waiting_.end()) std::erase(found->second, id);
    return;
  }
  if (channels_.isBoundTo(effect.channel, id)) {  // else it already ended by itself
    channels_.unbind(effect.channel);
    Mix_HaltChannel(effect.channel);
  }
  sounds_.release(effect.fullPath);
}

void EffectPlayer::stop(int id) {
  auto found = effects_.find(id);
  if (found == effects_.end()) return;
  halt(id, found->second);
  channels_.forgetEnded(id);
  effects_.erase(found);
}

void EffectPlayer::stopAll() {
  // The decodes go on; their sounds are kept for the next play.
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

bool AudioEngine::isWaiting(int audioId) {
  const EffectPlayer::Effect* effect = gPlayer ? gPlayer->find(audioId) : nullptr;
  return effect != nullptr && effect->waiting;
}

void AudioEngine::setFinishCallback(int audioId, FinishCallback callback) {
  if (EffectPlayer::Effect* effect = gPlayer ? gPlayer->find(audioId) : nullptr) effect->onFinish = std::move(callback);
}

void AudioEngine::pumpCallbacks() {
  if (!gPlayer) return;
  gPlayer->deliverEnds();
  gPlayer->startReady();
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
